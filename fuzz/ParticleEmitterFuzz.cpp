// Arbitrary bytes as a particle emitter's level record followed by its particle system's
// controller record: the first byte chooses the level version they are read at (one of the
// versions their forms change at), the rest is the body of a level chunk of that version. Records
// read whole are written back at the newest version and read again; the emitter then takes its
// bounds, updates and is destroyed with its systems.

#include <vector>

#include "Common/base/ArchiveVersions.h"
#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "fuzz/LevelRecordFuzz.h"

namespace
{
const u16 kVersions[] = {182, 171, 170, 100, 74, 73, 70, 57, 56, 55, 50, 35, 34, 20, 14, 13};

// The emitter and its system's controller as a level stores them.
void Records(Archive& ar, ParticleEmitter& emitter)
{
    emitter.Serialize(ar);
    Handle<ParticleSystem> system = emitter.NextSystem({});
    if (ar.IsLoading())
    {
        system = BaseController::Create(CLASS_PARTICLE_SYSTEM);
        system->SetOwner(Handle<ControlledObject>(&emitter), BaseController::kDefaultPriority);
    }
    if (system.IsValid())
        system->Serialize(ar);
}

Handle<ParticleEmitter> ReadEmitter(std::vector<u8>& chunk, u16 version)
{
    return LevelRecordFuzz::Read<ParticleEmitter>(chunk, version, CLASS_PARTICLE_EMITTER, &Records);
}

void Use(ParticleEmitter& emitter)
{
    emitter.CalculateBounds();
    emitter.DetectShape();
    emitter.Animate(0.1f);
    emitter.Destroy();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    G_ResourceDirectory.Init();
    G_ResourceDirectory.NewResourceTree(ParticleSystemParms::kClassID, "Graphics\\Particles", 0);
    G_ResourceDirectory.NewResourceTree(Material::kClassID, "Graphics\\Materials", 0);
    {
        const u16 version = kVersions[data[0] % std::size(kVersions)];
        std::vector<u8> chunk = LevelRecordFuzz::Chunk(version, data + 1, size - 1);
        const Handle<ParticleEmitter> emitter = ReadEmitter(chunk, version);
        if (emitter.IsValid())
        {
            std::vector<u8> written = LevelRecordFuzz::Write(*emitter, &Records);
            if (!written.empty())
                if (const Handle<ParticleEmitter> again = ReadEmitter(written, SceneVersions[0]); again.IsValid())
                    Use(*again);
            Use(*emitter);
        }
    }
    G_ResourceDirectory.Terminate();
    return 0;
}
