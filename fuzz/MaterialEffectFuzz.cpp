// Arbitrary bytes as the material-effect table (a "MES" chunk of any version): the resource system
// loads it; a loaded table is written back and every pair and sound looked up.

#include "Common/effects/MaterialEffect.h"
#include "Common/effects/SoundMaterial.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "fuzz/FuzzResource.h"

namespace
{
// Every class against every class and one beyond, every effect for every collision type and one
// beyond; an effect found is looked up as the run-time code does.
int LookUp(const MaterialEffect& table)
{
    int found = 0;
    const int nTypes = table.m_aCollisionTypes.Count();
    for (int a = 0; a < table.m_aClasses.Count(); ++a)
        for (int b = -1; b <= table.m_aClasses.Count(); ++b)
        {
            const int e = table.m_aClasses[a].FindEffectID(b);
            if (e < 0 || e >= table.m_aEffects.Count())
                continue;
            for (int t = -1; t <= nTypes; ++t)
                found += table.m_aEffects[e].FindSoundEffectInfoIndex(t) >= 0;
        }
    return found;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    G_ResourceDirectory.Init();
    G_ResourceDirectory.NewResourceTree(SoundMaterial::kClassID, "SoundMaterials", 0);
    G_ResourceDirectory.NewResourceTree(8008, "Graphics\\Particles", 0);
    ResourceTree* tree = G_ResourceDirectory.NewResourceTree(MaterialEffect::kClassID, "Graphics\\Materials", 0);
    {
        ResourceHandle hTable(tree->Add("MaterialEffects.mes"));
        if (LoadFuzzResource(*hTable.m_pResource, data, size))
        {
            WriteBackResource(*hTable.m_pResource);
            LookUp(*static_cast<MaterialEffect*>(hTable.m_pResource));
        }
    }
    G_ResourceDirectory.Terminate();
    return 0;
}
