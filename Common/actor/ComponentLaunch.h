#pragma once
// The flight components: the compress blend launches the character from the ground (the take-off
// states' component) and the ballistic blend carries a running flight on (the flight states').
// Each adds a ballistic motion, which flies the character, and a data event of kind 4 holding the
// velocity handed on, for the rest of the chain and the built action.

#include "Common/actor/Component.h"
#include "Common/input/ControllerMap.h"
#include "Common/math/Vector.h"

class ActorAnchor;

// The force a surface does not hold: of F, the part along the surface beyond what the static
// friction angle A of the contact's materials holds against the part into it, less what the
// dynamic angle B holds; zero while A holds it.
Vector3 CalcSlipForce(const Vector3& vForce, const ActorAnchor& anchor);

// The launch: a proposed velocity (the momentum kept, a run-up by the stick, a bounce off the
// surface, the jump), the slip the surface cannot hold and the velocity of a moving surface;
// classified forward, backward or vertical, it blends the take-off animation by its angle and is
// handed to a ballistic motion that starts when the take-off ends.
class ComponentCompressBlend : public ComponentBlend
{
    VEK_DECLARE_CLASS(ComponentCompressBlend)

    // m_CompressFlags.
    enum : u16
    {
        YAW_TO_VELOCITY = 0x001,    // the direction turns its yaw to the launch
        HORIZONTAL_MOMENTUM = 0x002, // the momentum kept loses its vertical part
        TURN_MOMENTUM = 0x004,      // the momentum kept turns from its heading into the direction
        JUMP_ALONG_NORMAL = 0x008,  // the jump follows the contact's normal, not +z
        NEEDS_BLEND = 0x010,        // no blend animation for the launch angle rejects (noted 9999)
        RUN_UP = 0x020,             // the stick adds a run-up
        KEEP_MOMENTUM = 0x040,
        NEAR_ZONE = 0x080,          // a stick just outside the zone counts as full
        KIND_MASK = 0x300,          // the launch kind required (below): 0 any
        WITHOUT_ANIM_TURN = 0x400,  // the take-off animation's own turn is taken out of the direction
        KIND_FORWARD = 0x100,
        KIND_BACKWARD = 0x200,
        KIND_VERTICAL = 0x300,
    };
    // The note of a launch without its blend animation.
    static constexpr u32 kNoBlendReason = 9999;

    ComponentCompressBlend() = default;
    // Base record; the flags (a byte before project version 52, then 16 bits; records before 25
    // keep the momentum, before 117 lose bits 0 and 3); the blend slot and the jump speed; from
    // 25 the run-up's shares and speed; from 26 the stick zone; before 117 three floats read and
    // dropped (written as 0), from 117 the bounce; from 120 the slip scale and the least speed.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentCompressBlend(*this); }
    // A launch slower than the least speed, of another kind than the one required, or (flag
    // NEEDS_BLEND) without a blend animation for its angle rejects. A blend slot beyond the two
    // axes rejects.
    EvalResult Evaluate(ComponentListContext& clc) const override;
    int LargestControllerMap() const override { return m_InputZone.m_iMap; }

    // The parts of the launch velocity.
    Vector3 CalcProposedVel(ComponentListContext& clc) const;
    Vector3 CalcPrevVel(ComponentListContext& clc) const;
    Vector3 CalcPostVel(ComponentListContext& clc) const;
    Vector3 CalcSlipVel(const Vector3& vDifference, ComponentListContext& clc) const;
    // The take-off's weight on the blend slot by the launch angle (-1 straight up, 1 straight
    // down); iReason becomes kNoBlendReason when a needed blend animation is missing.
    void CalcAnimBlends(const Vector3& vLaunch, ComponentListContext& clc, int& iReason) const;
    // The stick along the zone (0 to 1); 0 without a map, zone or input.
    f32 GetInputMag(ComponentListContext& clc) const;

    u8 m_iBlendSlot = 0;
    Flags16 m_CompressFlags{KEEP_MOMENTUM};
    f32 m_fJumpSpeed = 750.0f;     // times the square root of the actor's scale; 0 or less: none
    f32 m_fInputScaleMin = 0.5f;   // the run-up's share with the stick at rest
    f32 m_fInputScaleMax = 1.0f;   // and at full stick
    f32 m_fInputSpeed = 500.0f;    // the full run-up, times the actor's scale
    InputMapZone m_InputZone;
    f32 m_fBounce = 0.0f;          // share of the last launch reflected off the surface
    f32 m_fSlipScale = 1.0f;
    f32 m_fMinSpeedSq = 0.0f;

private:
    ComponentCompressBlend(const ComponentCompressBlend&) = default;
};

// A running flight carried on: the first of the angle ranges that holds the flight's angle from
// straight up (and whose blend animation the target has) sets the target's weight on the blend
// axis (-1 to 0 over the lower range, 0 to 1 over the upper), the direction pitched to the climb,
// and a new flight from the present velocity.
class ComponentBallisticBlend : public ComponentBlend
{
    VEK_DECLARE_CLASS(ComponentBallisticBlend)

    ComponentBallisticBlend() = default;
    // Base record, the blend axis, the three angles.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentBallisticBlend(*this); }
    // Without a flight among the source's motions, outside both ranges, or on an axis beyond the
    // two, rejects.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    u8 m_nBlendAxis = 0;
    f32 m_afAngle[3] = {0.0f, 0.0f, 0.0f}; // radians from straight up: the ranges' bounds

private:
    ComponentBallisticBlend(const ComponentBallisticBlend&) = default;
};
