#pragma once
// The AI's general data: the few AI constants that belong to no skeleton, read with the game
// constants from the game file. Which command bits the AI presses for its virtual-pad commands,
// and three distances of the lift-up manoeuvre.

#include "Common/base/Types.h"

class Archive;

class AIGeneralData
{
public:
    static constexpr int kInputCommands = 5;

    AIGeneralData();

    // Stored inside the game chunk, gated on the chunk's version: from 19 a version word of its
    // own, then the command bytes (5 for AI version 1, 4 for version 0), then from 18 the
    // three distances.
    void Serialize(Archive& ar);

    // The data of the game file in use, which the game hands over as it applies the file (the
    // defaults until then); the lift-up task reads its distances here.
    static AIGeneralData sm_Applied;

    u8 m_AIInputComamnds[kInputCommands]; // command bit number of AI input command k
    f32 m_fPullupAbortDist;
    f32 m_fPullupMaxHorizDist;
    f32 m_fPullupMinVertDist;
};

// The version of the AI general data last read or written (0 until then).
extern u32 iAIGeneralDataVersionNo;
