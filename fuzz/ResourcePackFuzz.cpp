// Arbitrary bytes as the one resource pack the configuration names: the resource directory
// mounts it, then resolves and loads a few names of two classes out of it (stored or zlib).

#include "Common/resource/ResourceSystem.h"
#include "fuzz/FuzzDisc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzDisc disc;
    disc.File("Resources/GameCube.cfg", "fuzz.pak\n");
    disc.File("Resources/fuzz.pak", data, size);
    if (!disc.Insert())
        return 0;
    G_ResourceDirectory.Init();
    G_ResourceDirectory.SetRoot("");
    ResourceTree* textures = G_ResourceDirectory.NewResourceTree(8002, "Graphics\\Textures\\GC", 0x418);
    textures->SetExtension("s3t");
    ResourceTree* materials = G_ResourceDirectory.NewResourceTree(8003, "Graphics\\Materials", 0x28);
    G_ResourceDirectory.AddResourceFilesFromConfig("\\Resources\\GameCube.cfg");
    {
        ResourceHandle handles[] = {textures->Add("rock"), textures->Add("big"), materials->Add("stone.mat")};
        for (ResourceHandle& h : handles)
            if (h.IsValid())
                h->Lock();
    }
    G_ResourceDirectory.Terminate();
    return 0;
}
