// Arbitrary bytes as a particle-system file (".prt": a "PART" chunk of any version): the resource
// system loads it; loaded parameters are written back, then run by a system on emitters of each
// kind of volume shape in a scene of one room (a few updates, a stop and its fade), so that every
// count, range and flag the emission reads is used. The pre-run is left out: its length is bounded
// (and tested) but would make each input slow.

#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "Common/scene/Scene.h"
#include "fuzz/FuzzResource.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
struct Volume
{
    Vector3 size;
    u8 shape;
    u16 flags;
};
// A point, a line, a plane, a disc and each shape of volume with and without its flags.
const Volume kVolumes[] = {
    {{0, 0, 0}, 2, 0},  {{1, 0, 0}, 2, 0},  {{1, 1, 0}, 2, 0},  {{1, 1, 0}, 1, 0},   {{1, 1, 1}, 2, 0},
    {{1, 1, 1}, 2, 0x19}, {{1, 1, 1}, 1, 0x8}, {{1, 1, 1}, 1, 0x9}, {{1, 1, 1}, 0, 0}, {{1, 1, 1}, 0, 0x9},
};

void Run(const ResourceHandle& hParms, Handle<Scene> scene)
{
    static_cast<ParticleSystemParms*>(hParms.m_pResource)->m_nPreRunLifetimes = 0;
    for (const Volume& v : kVolumes)
    {
        Handle<ParticleEmitter> emitter;
        emitter = BaseObject::Create(CLASS_PARTICLE_EMITTER);
        emitter->m_vSize = v.size;
        emitter->m_nShape = v.shape;
        emitter->m_EmitFlags.m_dwFlags = v.flags;
        emitter->SetTransform(Pose(Vector3(0, 0, 50), Quat::I), false);
        emitter->AddToScene(scene, 0);
        emitter->Init(hParms, 1.0f, 0.3f, true);
        emitter->Start();
        for (int step = 0; step < 8 && !emitter->IsDestroyed(); ++step)
        {
            for (Handle<ParticleSystem> s = emitter->NextSystem({}); s.IsValid(); s = emitter->NextSystem(s))
                s->PostAnimate(0.05f);
            emitter->CalculateBounds();
        }
        if (!emitter->IsDestroyed())
            emitter->Destroy();
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    G_ResourceDirectory.Init();
    ResourceTree* tree = G_ResourceDirectory.NewResourceTree(ParticleSystemParms::kClassID, "Graphics\\Particles", 0);
    G_ResourceDirectory.NewResourceTree(Material::kClassID, "Graphics\\Materials", 0);
    {
        ResourceHandle hParms(tree->Add("fuzz.prt"));
        if (LoadFuzzResource(*hParms.m_pResource, data, size))
        {
            WriteBackResource(*hParms.m_pResource);
            Handle<Scene> scene = Scene::Create();
            if (SubScene* sub = SampleLevel::AddSubScene(scene))
                SampleLevel::AddRoom(*sub, {Vector3(-1000, -1000, -1000), Vector3(1000, 1000, 1000)});
            Run(hParms, scene);
            scene->Destroy();
        }
    }
    G_ResourceDirectory.Terminate();
    return 0;
}
