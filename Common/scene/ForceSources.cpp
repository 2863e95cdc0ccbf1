/*
 * Forwards gathering and force totals to a replaceable table of hooks; with no hook installed
 * Gather does nothing and Total returns false without touching force or displacement.
 */
#include "Common/scene/ForceSources.h"

#include "Common/scene/Scene.h"

ForceSources::Hooks ForceSources::sm_Hooks;
ForceSources::Masks ForceSources::sm_Masks;

void ForceSources::Gather(Handle<Scene> scene, const AxisAlignedBoundingBox& box)
{
    if (sm_Hooks.pfnGather)
        sm_Hooks.pfnGather(scene, box);
}

bool ForceSources::Total(u32 mask, const Vector3& position, f32 step, bool bWander, Vector3& force,
                         Vector3& displacement)
{
    return sm_Hooks.pfnTotal && sm_Hooks.pfnTotal(mask, position, step, bWander, force, displacement);
}

ForceSources::Hooks ForceSources::Install(const Hooks& hooks)
{
    // The former table is returned so the caller can put it back later.
    const Hooks previous = sm_Hooks;
    sm_Hooks = hooks;
    return previous;
}
