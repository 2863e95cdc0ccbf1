#pragma once
// The swim motion component: a transition between swimming states carries a swim motion, its
// velocity kept from the momentum (decaying by how hard the new animation turns) and pointed where
// the new animation turns the body, its gear handed on from the last swim and changed or tested by
// the data, and its levelling and rolling as the data allows.

#include "Common/actor/Component.h"

class ComponentSwimMotion : public Component
{
    VEK_DECLARE_CLASS(ComponentSwimMotion)

    // m_SwimMode.
    enum : u8
    {
        VELOCITY_MASK = 0x0F, // VELOCITY_FROM_MOMENTUM computes a velocity; any other none
        SWIM_FLAG_0 = 0x10,   // sets bit 0 of the motion's swim flags
        MAY_LEVEL = 0x20,     // the motion levels (swim flag 1) when the blend and the pitch are near level
        ROLL_BUTTONS = 0x40,  // sets the motion's roll by buttons (swim flag 2)
    };
    static constexpr u8 VELOCITY_FROM_MOMENTUM = 3;
    // m_nGearOp.
    enum : u8
    {
        GEAR_KEEP = 0,
        GEAR_SET = 1,
        GEAR_ADD = 2,
        GEAR_REQUIRE = 3,
    };

    ComponentSwimMotion() = default;
    // Base record, the mode; from project version 35 the dead blend, the levelling pitch, the
    // least decay, from 39 the largest decay (before it the least one), then the velocity scale;
    // from 40 the gear operation, value and highest gear (before 41 the highest gear is 2).
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentSwimMotion(*this); }
    // The swim motion for the rest of the chain; a gear required that the last swim did not have
    // rejects.
    EvalResult Evaluate(ComponentListContext& clc) const override;
    // Changes the gear of the action's copy of the swim motion by the operation, within the
    // highest gear.
    void Build(ComponentListContext& clc, ActorEventAction& action) const override;

    Flags8 m_SwimMode{SWIM_FLAG_0 | MAY_LEVEL | ROLL_BUTTONS};
    u8 m_nGearOp = GEAR_KEEP;
    u8 m_nGearValue = 0;
    u8 m_nMaxGear = 2;
    f32 m_fBlendDead = 0.01f;
    f32 m_fLevelPitch = 1.0471976f; // 60 degrees
    f32 m_fDecayMin = 0.7f;
    f32 m_fDecayMax = 0.9f;
    f32 m_fVelocityScale = 0.25f;

private:
    ComponentSwimMotion(const ComponentSwimMotion&) = default;
};
