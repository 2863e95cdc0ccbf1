#pragma once
// ParticleEffectHooks: what the collision effects ask of particle emitters, which stand above
// the effects: find the system a running emitter keeps for some parameters, keep a contact's
// weight in it, start the emitter of a table entry at a contact, and let an emitter fade out and
// go. The particle library installs its calls at start-up; until it does, contacts start, renew
// and stop no emitter (their sounds still play).

#include "Common/base/Types.h"
#include "Common/object/BaseController.h"
#include "Common/object/BaseObject.h"
#include "Common/object/Handle.h"

class ResourceHandle;
struct MaterialEffectContext;
struct ParticleEffectInfo;

class ParticleEffectHooks
{
public:
    struct Hooks
    {
        // The particle system the object carries that runs these parameters; null when the
        // object is not an emitter or carries none.
        Handle<BaseController> (*pfnFindSystem)(BaseObject& object, const ResourceHandle& hParms) = nullptr;
        // Keeps a renewed contact's weight in its system (nothing reads it).
        void (*pfnKeepWeight)(BaseController& system, f32 fWeight) = nullptr;
        // A new emitter of the entry at the contact, running its system with the weight: a
        // continuous one rides on the contact's object at its bone until stopped, any other stops
        // after the entry's duration and goes once its particles have. Null when none was made.
        Handle<BaseObject> (*pfnStart)(const ParticleEffectInfo& info, const MaterialEffectContext& ctx, f32 fWeight,
                                       bool bContinuous) = nullptr;
        // The emitter fades out and then goes.
        void (*pfnStop)(BaseObject& emitter) = nullptr;
    };

    static Handle<BaseController> FindSystem(BaseObject& object, const ResourceHandle& hParms);
    static void KeepWeight(BaseController& system, f32 fWeight);
    static Handle<BaseObject> Start(const ParticleEffectInfo& info, const MaterialEffectContext& ctx, f32 fWeight,
                                    bool bContinuous);
    static void Stop(BaseObject& emitter);

    // Installs the calls (none for a default Hooks) and returns the ones they replace.
    static Hooks Install(const Hooks& hooks);

private:
    static Hooks sm_Hooks;
};
