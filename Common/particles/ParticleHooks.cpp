/*
 * Fills the three hook tables that lower layers call with functions that reach particle emitters
 * and their systems. Animation events set up or stop an emitter, and drawn models spawn through
 * LateSpawn. Contacts in the material-effects table find a system by its parameters, store a
 * weight in it, and start or stop a point emitter at the contact. Force users gather emitters
 * around a box and total their force at points. Install fills every table, while Uninstall empties
 * them and then frees the last gathering.
 */
#include "Common/particles/ParticleHooks.h"

#include <cfloat>

#include "Common/effects/CollisionEffects.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/effects/ParticleEffectHooks.h"
#include "Common/particles/ParticleEmitter.h"
#include "Common/particles/ParticleSystem.h"
#include "Common/scene/EmitterHooks.h"
#include "Common/scene/ForceSources.h"
#include "Common/scene/Scene.h"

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

// Only an object whose own class ID equals CLASS_PARTICLE_EMITTER counts, so any other object
// gives null.
ParticleEmitter* AsEmitter(BaseObject& object)
{
    return object.DynamicClass()->m_dwID == CLASS_PARTICLE_EMITTER ? dynamic_cast<ParticleEmitter*>(&object)
                                                                    : nullptr;
}

Handle<BaseController> FindSystem(BaseObject& object, const ResourceHandle& hParms)
{
    const ParticleEmitter* emitter = AsEmitter(object);
    // A non-emitter starts the walk with a null handle, so no system is found. Otherwise the first
    // system whose parameters match is returned.
    for (Handle<ParticleSystem> s = emitter ? emitter->NextSystem({}) : Handle<ParticleSystem>(); s.IsValid();
         s = emitter->NextSystem(s))
        if (s->Parms() == hParms)
            return Handle<BaseController>(s);
    return Handle<BaseController>();
}

void KeepWeight(BaseController& controller, f32 fWeight)
{
    // The weight goes into m_fSpare of a particle system, and any other controller ignores it.
    if (auto* system = dynamic_cast<ParticleSystem*>(&controller))
        system->m_fSpare = fWeight;
}

// A point emitter at the contact, facing along its normal.
Handle<BaseObject> StartEffect(const ParticleEffectInfo& info, const MaterialEffectContext& ctx, f32 fWeight,
                               bool bContinuous)
{
    Handle<ParticleEmitter> emitter;
    emitter = BaseObject::Create(CLASS_PARTICLE_EMITTER);
    if (emitter.IsNull())
        return Handle<BaseObject>();
    emitter->SetTransform(Pose(ctx.m_vPosition, ctx.m_qOrientation), false);
    emitter->m_nShape = ParticleEmitter::SHAPE_BOX;
    // A box of zero size makes the emitter a point at the contact.
    emitter->m_vSize = Vector3::Zero;
    emitter->m_EmitFlags.SetFlags(info.m_EmitFlags.m_dwFlags);
    // The emitter is put in the scene before Start, which puts it on the scene's animation lists.
    emitter->AddToScene(ctx.m_hScene, ctx.m_dwRootID);
    // A continuous effect never stops by time and is never destroyed on finishing. A one-shot
    // effect runs for its duration and then destroys the emitter.
    if (bContinuous)
    {
        // It rides on the object making the contact until the contact ends.
        emitter->Init(info.m_hParms, fWeight, FLT_MAX, false);
        if (ctx.m_hObject.IsValid())
            emitter->AttachMe(Handle<ControlledObject>(ctx.m_hObject), ctx.m_nBone, nullptr);
    }
    else
        emitter->Init(info.m_hParms, fWeight, info.m_fDuration, true);
    emitter->Start();
    return Handle<BaseObject>(emitter);
}

void StopEffect(BaseObject& object)
{
    if (ParticleEmitter* emitter = AsEmitter(object))
        emitter->Stop(true);
}
}

void ParticleHooks::Install()
{
    EmitterHooks::Hooks hooks;
    hooks.pfnStart = &StartEmitter;
    hooks.pfnStop = &StopEmitter;
    hooks.pfnLateSpawn = &ParticleEmitter::LateSpawn;
    EmitterHooks::Install(hooks);
    ParticleEffectHooks::Hooks effects;
    effects.pfnFindSystem = &FindSystem;
    effects.pfnKeepWeight = &KeepWeight;
    effects.pfnStart = &StartEffect;
    effects.pfnStop = &StopEffect;
    ParticleEffectHooks::Install(effects);
    ForceSources::Hooks forces;
    forces.pfnGather = &ParticleEmitter::TotalEffectInit;
    forces.pfnTotal = &ParticleEmitter::TotalEffect;
    ForceSources::Install(forces);
}

void ParticleHooks::Uninstall()
{
    EmitterHooks::Install(EmitterHooks::Hooks());
    ParticleEffectHooks::Install(ParticleEffectHooks::Hooks());
    ForceSources::Install(ForceSources::Hooks());
    // The tables are emptied first, so no hook gathers into sm_aEffects after it is freed.
    ParticleEmitter::TotalEffectClear();
}
