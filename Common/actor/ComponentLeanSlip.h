#pragma once
// The lean and slip: reacts to the change of velocity a transition asks of the character (the
// force delta: the target's root velocity less the one it has, less the currents' push). It leans
// the character into it (tilting the new state's direction, and with a lean motion whose rotation
// undoes the tilt for the camera), and lets the feet slip along the surface when its friction
// cannot hold the push (a displacement checked against the ground along its path). A slip too
// steep or too long rejects the transition, noted with its reason.

#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Component.h"
#include "Common/base/Flags.h"
#include "Common/math/Vector.h"

class ActorEventMotionLean;

class ComponentLeanSlip : public Component
{
    VEK_DECLARE_CLASS(ComponentLeanSlip)

    // m_LeanSlipFlags.
    enum : u16
    {
        ROLL_LEAN = 0x001,  // from the force across the heading
        PITCH_LEAN = 0x002, // from the force along it
        SLIP = 0x004,
        COUNTER_ROLL = 0x010, // the lean motion undoes the roll
        COUNTER_PITCH = 0x020,
        STORED_ONLY = 0x040, // cleared when reading records before project version 44
        NO_PATH_CHECK = 0x080,
        NO_DISTANCE_LIMIT = 0x100,
        NO_STEEPNESS_LIMIT = 0x200,
    };
    // The reasons of the noted rejections.
    enum : int
    {
        REASON_TOO_STEEP = 0,
        REASON_TOO_LONG = 1,
    };

    ComponentLeanSlip() = default;
    // Base record; the flags (a byte before project version 56, else 16 bits), the four lean
    // values; from 45 the slip's scale and greatest distance; from 61 the collision type; from 76
    // the current mask; from 77 the current's scale.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentLeanSlip(*this); }
    // Without lean or slip bits the chain goes on unchanged. The direction and the current
    // contact's collision type are given back when the transition is rejected.
    EvalResult Evaluate(ComponentListContext& clc) const override;
    // A slip marks the current contact for its material effect.
    void Build(ComponentListContext& clc, ActorEventAction& action) const override;

    // The horizontal change of velocity the transition asks for.
    Vector3 CalcForceDelta(ComponentListContext& clc) const;
    // Tilts the direction into the force; true when it also fills the lean motion (a lean of at
    // least a degree with a counter bit). Sets no reason.
    bool EvaluateLean(const Vector3& vForce, ComponentListContext& clc, ActorEventMotionLean& lean, int& iReason) const;
    // True when the surface lets the feet slip and the slip fits the limits (else a reason, or
    // none when friction holds); fills the displacement.
    bool EvaluateSlip(const Vector3& vForce, ComponentListContext& clc, ActorEventMotionDisplace& slip,
                      int& iReason) const;
    // Whether the slip's way over time t is clear and ends on ground; a way blocked part way
    // shortens the stage.
    bool EvalauteSlipPath(ComponentListContext& clc, ActorEventMotionDisplace::DisplaceStage& stage, f32 t) const;

    Flags16 m_LeanSlipFlags{0x37};
    f32 m_fMaxPitchLean = 0.34906584f;
    f32 m_fMaxRollLean = 0.34906584f;
    f32 m_fPitchLeanForce = 1000.0f;
    f32 m_fRollLeanForce = 1000.0f;
    f32 m_fSlipScale = 1.0f;
    f32 m_fMaxSlipDistance = 50.0f;
    s32 m_iCollisionType = 1; // negative: the contact's is left alone
    Flags m_CurrentMask{0};
    f32 m_fCurrentScale = 1.0f;

private:
    ComponentLeanSlip(const ComponentLeanSlip&) = default;
};
