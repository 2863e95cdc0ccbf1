/*
 * Forwards each emitter call to its installed function, doing nothing while that slot is null;
 * Install swaps all three slots at once and hands back the old set for restoring.
 */
#include "Common/scene/EmitterHooks.h"

EmitterHooks::Hooks EmitterHooks::sm_Hooks;

void EmitterHooks::StartEmitter(AnimObject& emitter, const ResourceHandle& hParms)
{
    if (sm_Hooks.pfnStart)
        sm_Hooks.pfnStart(emitter, hParms);
}

void EmitterHooks::StopEmitter(AnimObject& emitter)
{
    if (sm_Hooks.pfnStop)
        sm_Hooks.pfnStop(emitter);
}

void EmitterHooks::LateSpawn(MeshGeometry& mesh)
{
    if (sm_Hooks.pfnLateSpawn)
        sm_Hooks.pfnLateSpawn(mesh);
}

EmitterHooks::Hooks EmitterHooks::Install(const Hooks& hooks)
{
    const Hooks previous = sm_Hooks;
    sm_Hooks = hooks;
    return previous;
}
