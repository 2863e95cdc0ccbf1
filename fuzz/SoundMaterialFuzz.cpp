// Arbitrary bytes as a sound-material file (an "SMTL" chunk of any version): the resource system
// loads it; a loaded material is written back, and a scene sound chooses its components from it
// (each stage given a sample held in memory), so that every chance, weight and variance is used.

#include "Common/effects/Sample.h"
#include "Common/effects/SceneSound.h"
#include "Common/effects/SoundMaterial.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "fuzz/FuzzResource.h"

namespace
{
// A sample of a fixed rate and length that reads nothing.
class FuzzSample : public Sample
{
public:
    static inline const Class StaticClass = {Sample::kClassID, "FuzzSample", "fuzz sample", 0, CLASSOF(Sample),
                                             nullptr, nullptr, nullptr};
    const Class* DynamicClass() const override { return &StaticClass; }
    void Serialize(Archive&) override {}
    u32 SamplesPerSecond() const override { return 8000; }
    u32 Samples() const override { return 12000; }
};

Resource* MakeFuzzSample()
{
    return new FuzzSample;
}

void Choose(const ResourceHandle& hMaterial)
{
    SoundMaterial& material = *static_cast<SoundMaterial*>(hMaterial.m_pResource);
    for (ReAllocArray<SoundStageParms>* stages : {&material.m_aStages, &material.m_aAlternatives})
        for (int i = 0; i < stages->Count(); ++i)
            (*stages)[i].m_hSample = G_ResourceDirectory.NewDynamic(Sample::kClassID, "fuzz");
    Handle<SceneSound> sound;
    sound = BaseObject::Create(CLASS_SCENE_SOUND);
    if (sound.IsNull())
        return;
    sound->m_hMaterial = hMaterial;
    sound->ChooseComponents(false);
    sound->ChooseComponents(true);
    sound->Destroy();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    G_ResourceDirectory.Init();
    const Resource::Maker previous = Resource::InstallMaker(Sample::kClassID, MakeFuzzSample);
    G_ResourceDirectory.NewResourceTree(Sample::kClassID, "Sounds", 0);
    ResourceTree* tree = G_ResourceDirectory.NewResourceTree(SoundMaterial::kClassID, "SoundMaterials", 0);
    {
        ResourceHandle hMaterial(tree->Add("fuzz"));
        if (LoadFuzzResource(*hMaterial.m_pResource, data, size))
        {
            WriteBackResource(*hMaterial.m_pResource);
            Choose(hMaterial);
        }
    }
    G_ResourceDirectory.Terminate();
    Resource::InstallMaker(Sample::kClassID, previous);
    return 0;
}
