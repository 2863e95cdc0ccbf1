// Arbitrary bytes as a sound sample's file (a WAV file): the console's sample reads its header as
// the resource system loads it, once as a loose file and once as a pack's entry declaring half the
// bytes (the pack's stream runs on past it); a loaded sample keeps nothing and reports no samples.

#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "GameCube/GCSoundDriver.h"
#include "fuzz/FuzzResource.h"

namespace
{
Resource* MakeConsoleSample()
{
    return GCSample::CreateObject();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    G_ResourceDirectory.Init();
    const Resource::Maker previous = Resource::InstallMaker(Sample::kClassID, MakeConsoleSample);
    ResourceTree* tree = G_ResourceDirectory.NewResourceTree(Sample::kClassID, "Sounds", 0);
    for (const bool packed : {false, true})
    {
        ResourceHandle hSample(tree->Add(packed ? "packed.wav" : "loose.wav"));
        if (packed)
        {
            hSample->m_Flags.SetFlags(Resource::Resolved);
            hSample->m_dwSize = u32(size / 2);
        }
        if (LoadFuzzResource(*hSample.m_pResource, data, size))
        {
            const Sample& sample = *static_cast<const Sample*>(hSample.m_pResource);
            if (sample.Samples() != 0 || sample.SamplesPerSecond() != 0)
                __builtin_trap();
            WriteBackResource(*hSample.m_pResource);
        }
    }
    G_ResourceDirectory.Terminate();
    Resource::InstallMaker(Sample::kClassID, previous);
    return 0;
}
