#pragma once
// LockonController: the base of the controllers that lock an actor onto a target (player
// control's lock-on, class 2021, and the player's own, 2030). The actor asks what is locked, the
// manipulation held, and for the player's lock-on its aim. Player control implements them above
// the actor; until a lock-on controller is registered, no actor is locked on.

#include "Common/actor/ManipulateController.h"

class Actor;
class Entity;

class LockonController : public BaseController
{
    VEK_DECLARE_ABSTRACT_CLASS(LockonController)

    // The controller classes the actor looks for, the player's first.
    static constexpr u32 kPlayerLockonClassID = 2030;
    static constexpr u32 kLockonClassID = 2021;

    // Attaches the controller to the actor and locks it onto the target (null: none yet), asking
    // for the target's manipulation.
    virtual void Init(Handle<Actor> hActor, Handle<Entity> hTarget) = 0;
    // The entity locked on.
    virtual Handle<Entity> GetTarget() = 0;
    // The manipulation held; null when none.
    virtual Handle<ManipulateController> GetManipulate() = 0;
    // Holds h instead of the manipulation held (the AI's manipulate task hands over its own), which
    // is destroyed; lock-ons that hold nothing of their own ignore it.
    virtual void SetManipulate(Handle<ManipulateController> h, bool bDestroyFirst) {}
    // The player's lock-on's aim: a land point (bLand) or an entity, with the aimed pose. Other
    // lock-ons aim at nothing of their own: outputs untouched.
    virtual void GetEffectTarget(bool& bLand, Handle<Entity>& hEntity, Pose& pose);
};
