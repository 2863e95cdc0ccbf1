/*
 * Each call forwards a collision-effect request to the particle call installed in the shared hook
 * set, or does nothing (returning a null handle) when that call is absent. Install swaps the whole
 * set at once.
 */
#include "Common/effects/ParticleEffectHooks.h"

ParticleEffectHooks::Hooks ParticleEffectHooks::sm_Hooks;

Handle<BaseController> ParticleEffectHooks::FindSystem(BaseObject& object, const ResourceHandle& hParms)
{
    return sm_Hooks.pfnFindSystem ? sm_Hooks.pfnFindSystem(object, hParms) : Handle<BaseController>();
}

void ParticleEffectHooks::KeepWeight(BaseController& system, f32 fWeight)
{
    if (sm_Hooks.pfnKeepWeight)
        sm_Hooks.pfnKeepWeight(system, fWeight);
}

Handle<BaseObject> ParticleEffectHooks::Start(const ParticleEffectInfo& info, const MaterialEffectContext& ctx,
                                              f32 fWeight, bool bContinuous)
{
    return sm_Hooks.pfnStart ? sm_Hooks.pfnStart(info, ctx, fWeight, bContinuous) : Handle<BaseObject>();
}

void ParticleEffectHooks::Stop(BaseObject& emitter)
{
    if (sm_Hooks.pfnStop)
        sm_Hooks.pfnStop(emitter);
}

ParticleEffectHooks::Hooks ParticleEffectHooks::Install(const Hooks& hooks)
{
    // The old set is copied out before the swap, so a caller can later reinstall it and restore
    // the earlier calls.
    const Hooks previous = sm_Hooks;
    sm_Hooks = hooks;
    return previous;
}
