/*
 * Reads and writes the AI general data inside the game chunk, gated on the archive's version. Its
 * own version passes through the global iAIGeneralDataVersionNo. Writing forces that global to the
 * current version, so the number of command bytes written matches the version word.
 */
#include "Common/ai/AIGeneralData.h"

#include "Common/base/Archive.h"

u32 iAIGeneralDataVersionNo = 0;

namespace
{
constexpr u16 kVersionWord = 19; // game chunks from this version carry the data's own version
constexpr u16 kPullup = 18;      // ... and from this one the lift-up distances
constexpr u32 kCurrentVersion = 1;
}

AIGeneralData AIGeneralData::sm_Applied;

AIGeneralData::AIGeneralData()
    : m_AIInputComamnds{}, m_fPullupAbortDist(3000.0f), m_fPullupMaxHorizDist(1500.0f), m_fPullupMinVertDist(250.0f)
{
}

void AIGeneralData::Serialize(Archive& ar)
{
    const u16 wVersion = ar.Version();
    if (wVersion >= kVersionWord)
    {
        if (ar.IsWriting())
            iAIGeneralDataVersionNo = kCurrentVersion;
        ar.Serialize(iAIGeneralDataVersionNo);
    }
    // Archives below version 19 carry no version word, so the last version read or written chooses
    // the count. A version other than 0 or 1 moves no command bytes.
    if (iAIGeneralDataVersionNo == 1)
        ar.Serialize(m_AIInputComamnds, 1, 5);
    else if (iAIGeneralDataVersionNo == 0)
        ar.Serialize(m_AIInputComamnds, 1, 4);
    if (wVersion >= kPullup)
    {
        ar.Serialize(m_fPullupAbortDist);
        ar.Serialize(m_fPullupMaxHorizDist);
        ar.Serialize(m_fPullupMinVertDist);
    }
}
