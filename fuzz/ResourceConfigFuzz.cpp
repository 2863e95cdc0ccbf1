// Arbitrary bytes as the resource configuration: each line names a pack to mount from its folder
// (an empty pack "a.pak" is there to be found).

#include "Common/resource/ResourceSystem.h"
#include "fuzz/FuzzDisc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char kEmptyPack[] = "CRSR\x04\x00\x02\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00";
    static FuzzDisc disc;
    disc.File("Resources/a.pak", kEmptyPack, sizeof kEmptyPack - 1);
    disc.File("Resources/GameCube.cfg", data, size);
    if (!disc.Insert())
        return 0;
    G_ResourceDirectory.Init();
    G_ResourceDirectory.SetRoot("");
    G_ResourceDirectory.AddResourceFilesFromConfig("\\Resources\\GameCube.cfg");
    G_ResourceDirectory.Terminate();
    return 0;
}
