// Arbitrary bytes as the game file: the "GAME" chunk's constants (with the AI general data)
// and preferences, read and their unusable values put back as the game does at start-up.

#include "Common/base/ArchiveVersions.h"
#include "Common/game/GameFile.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size, 0, ArchiveMagic("GAME"), GameVersions);
    if (!input.m_bOpen)
        return 0;
    GameConstants consts;
    GamePreferences prefs;
    consts.Serialize(input.m_Archive);
    prefs.Serialize(input.m_Archive);
    if (input.m_Archive.Close())
    {
        consts.RestoreUnusableTuning();
        prefs.RestoreUnusable();
    }
    return 0;
}
