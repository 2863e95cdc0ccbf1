#pragma once
// BasicCharacterController (2014): a minimal input controller without tasks. While its actor is
// locked on it walks the actor toward the target, slowing as it nears, and lets the lock-on go
// when close. Its class names BaseController as its base, so an actor, which takes input only
// from input controllers, never asks it for input; levels may still hold it.

#include "Common/input/InputState.h"
#include "Common/object/BaseController.h"

class Actor;
class BaseObject;
class Vector3;

class BasicCharacterController : public BaseController
{
    VEK_DECLARE_CLASS(BasicCharacterController)

    static constexpr f32 kStopDistance = 100.0f; // the lock-on ends within it
    static constexpr f32 kFullDistance = 1000.0f; // the stick is full from it on

    // The input state at dt: a dead stick, no changes.
    void Animate(float dt) override;
    // The state: null when the controller is switched off (flag 0x2) or the owner has a player
    // controller; otherwise the stick toward the lock-on target or the turn target.
    InputState* GetInput();
    void CalculateSpeedAndTurnRate(InputState& input);
    // The base record, then the speed, turn rate and stick magnitude.
    void Serialize(Archive& ar) override;
    void Destroy() override;

    static constexpr u32 kOffFlag = 0x2;

    InputState m_Input;
    f32 m_fSpeed = 0.0f;
    f32 m_fTurnRate = 0.0f;
    f32 m_fStickMagnitude = 0.0f;
    f32 m_afScratch[3] = {};
    Handle<BaseObject> m_hTarget; // turned toward; set by nothing, not stored
};

// The bearing of point from the actor's centre relative to its facing, in turns [0, 1].
f32 GetCurrentHeading(Handle<Actor> hActor, const Vector3& point);
