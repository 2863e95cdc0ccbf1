#include "Common/particles/ParticleHooks.h"

#include "Common/particles/ParticleEmitter.h"
#include "Common/scene/EmitterHooks.h"

namespace
{
// The events reach emitters only (the animation code checks the class).
void StartEmitter(AnimObject& object, const ResourceHandle& hParms)
{
    if (auto* emitter = dynamic_cast<ParticleEmitter*>(&object))
        emitter->Setup(hParms);
}

void StopEmitter(AnimObject& object)
{
    if (auto* emitter = dynamic_cast<ParticleEmitter*>(&object))
        emitter->Stop(false);
}
}

void ParticleHooks::Install()
{
    EmitterHooks::Hooks hooks;
    hooks.pfnStart = &StartEmitter;
    hooks.pfnStop = &StopEmitter;
    hooks.pfnLateSpawn = &ParticleEmitter::LateSpawn;
    EmitterHooks::Install(hooks);
}

void ParticleHooks::Uninstall()
{
    EmitterHooks::Install(EmitterHooks::Hooks());
}
