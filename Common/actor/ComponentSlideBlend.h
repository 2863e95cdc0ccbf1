#pragma once
// The slide blend: lets a character slide along and down a surface. It predicts the root's
// velocity over the coming segment (the velocity it had, gravity once it slides, the currents,
// the stick's steering and the surface's friction), moves the actor by it as a displacement,
// finds with three rays where the slide ends (on the surface ahead, short of an obstacle, or on a
// lower surface below the end) and makes that the next contact, weights the target's blend
// animations by the slope and turns the actor along the slide. When the rest of the chain rejects
// the slide it tries shorter ones, the last of them a stop where the actor stands.

#include "Common/actor/Component.h"
#include "Common/base/Flags.h"
#include "Common/math/Vector.h"

class ActorEventData;
class ActorEventMotionDisplace;
class RayCollisionContext;
struct FuserData;

class ComponentSlideBlend : public ComponentBlend
{
    VEK_DECLARE_CLASS(ComponentSlideBlend)

    // m_SlideFlags.
    enum : u8
    {
        DIRECTION_MASK = 0x3, // 0 forward, 1 backward, 2 either way; 3 acts as 0
        NO_STOP_ATTEMPT = 0x10,
    };
    enum : u8
    {
        FORWARD = 0,
        BACKWARD = 1,
        EITHER = 2,
    };

    ComponentSlideBlend() = default;
    // Base record; from project version 47 the flags, both blend pitches and the reserved value;
    // from 48 the least transition time and the steep slope with its friction angle; from 54 the
    // controller map; 55 the drop ray's scale; 61 the collision type; 63 the retries; 76 the
    // current mask; 77 the current's scale. An older record keeps the later fields' defaults.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentSlideBlend(*this); }
    // The slide for the rest of the chain, retried shorter when the rest rejects it. The
    // direction, the current contact's collision type and the transition time are given back when
    // it rejects in the end; the next contact and the target's weights are set again by whatever
    // evaluates next.
    EvalResult Evaluate(ComponentListContext& clc) const override;
    // Marks the current contact as the slide's, so that the slide's material effect starts anew
    // there and the last slide's contact hands its effects over.
    void Build(ComponentListContext& clc, ActorEventAction& action) const override;
    int LargestControllerMap() const override { return m_cControllerMap; }

    // The steps of the evaluation, in order. The velocity the actor had: the source motions'
    // estimate, else the source state's root velocity.
    Vector3 CalcPrevForce(ComponentListContext& clc) const;
    // Gravity over the transition once sliding (or from near rest), then the currents, which
    // raise the speed along them up to their own and never beyond.
    Vector3 CalcNewForce(const Vector3& vForce, ComponentListContext& clc) const;
    // The stick's turn rate by the controller map turns the slide toward the new direction (or
    // away from it), never by more than a quarter turn's share.
    Vector3 CalcUserForce(const Vector3& vForce, ComponentListContext& clc) const;
    // The part along the current contact's surface, slowed by its dynamic friction (capped on
    // steep slopes) to no less than 1.
    Vector3 CalcFrictionForce(const Vector3& vForce, ComponentListContext& clc) const;
    // The target's blend weights by the slide's pitch: negative downhill.
    void CalcAnimBlends(const Vector3& vForce, ComponentListContext& clc) const;
    // The new direction: along the slide, rolled across a steep slope.
    void CalcDirReorient(const ActorEventMotionDisplace& motion, ComponentListContext& clc) const;
    // The slide's stage, its end found by the rays, the next contact there, the transition time.
    void EvaluateSlide(ActorEventMotionDisplace& motion, ComponentListContext& clc) const;
    // The rays, each from the current contact along the stage (the drop ray down from its end).
    bool TestCheckRay(RayCollisionContext& ray, ActorEventMotionDisplace& motion, ComponentListContext& clc) const;
    bool TestCenterRay(RayCollisionContext& ray, ActorEventMotionDisplace& motion, ComponentListContext& clc) const;
    bool TestDropRay(RayCollisionContext& ray, ActorEventMotionDisplace& motion, ComponentListContext& clc) const;
    // Shorter slides after the rest of the chain rejected one: the chain's result.
    EvalResult TrySlideRetry(ActorEventMotionDisplace& motion, ActorEventData& data, ComponentListContext& clc) const;

    Flags8 m_SlideFlags{0};
    f32 m_afBlendPitch[2] = {1.5707964f, 0.7853982f}; // full weight of blend axis 0 and 1; <= 0 off
    f32 m_fReserved = 1.0f;                           // stored only
    f32 m_fMinTransTime = 0.15f;
    f32 m_fSteepSlope = 0.7853982f;
    f32 m_fSteepFrictionAngle = 0.34906584f;
    s8 m_cControllerMap = -1; // negative: no steering
    f32 m_fDropScale = 1.0f;
    s32 m_iCollisionType = 1; // negative: the contact's is left alone
    u8 m_nRetries = 4;
    Flags m_CurrentMask{0};
    f32 m_fCurrentScale = 1.0f;

private:
    ComponentSlideBlend(const ComponentSlideBlend&) = default;
    int DirectionMode() const;
    // The slide's rays: the fuser's filters for the actor, see-through faces passed.
    void SetUpRay(RayCollisionContext& ray, u32 dwQueryFlags, FuserData& fuser, ComponentListContext& clc) const;
};
