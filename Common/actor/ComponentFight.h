#pragma once
// The other fight components: the defence (a transition taken only while an attack of a matching
// kind comes from the right direction), the damage scale of a reaction to a blow, and the
// nomination of the nearest opponent inside a box around the actor. The defence and the
// nomination name the opponent they chose to the rest of the chain (data kind 11). The attack is
// in ComponentFightAttack.h.

#include "Common/actor/Component.h"

class ComponentFightDefend : public Component
{
    VEK_DECLARE_CLASS(ComponentFightDefend)

    // m_DefendFlags.
    enum : u8
    {
        DEFEND_A = 0x1,     // reacts to assaults calling for defence A
        DEFEND_B = 0x2,     // ... and for defence B
        UNUSED = 0x4,       // stored, no effect
        ALL_ASSAULTS = 0x8, // considers every assault, not only the oldest
        FACE_BODY = 0x10 | 0x20, // either: the facing is the body's (the source centre), not the wanted direction
    };

    ComponentFightDefend() = default;
    // Base record; projects 98 to 143 store one word that must be 0 (a list no longer kept: any
    // other value is reported and fails the archive, as nothing after it could be read); from 144
    // the flags, the angle and the width.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentFightDefend(*this); }
    // The first assault considered whose kind matches and whose attacker stands within the
    // opening: the attacker named, the rest of the chain tried once. Rejects without one.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_DefendFlags{DEFEND_A | DEFEND_B | 0x10};
    f32 m_fAngle = 0.0f;       // the centre of the opening, added to the facing's yaw
    f32 m_fWidth = 3.1415927f; // the full opening, radians

private:
    ComponentFightDefend(const ComponentFightDefend&) = default;
};

// Scales the damage a reaction to a blow takes: the multiplier the blow's interruption hands back
// to the damage system. Outside an interruption it does nothing; it never rejects.
class ComponentFightDamage : public Component
{
    VEK_DECLARE_CLASS(ComponentFightDamage)

    ComponentFightDamage() = default;
    // Base record, then the scale.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentFightDamage(*this); }
    void Build(ComponentListContext& clc, ActorEventAction& action) const override;

    f32 m_fDamageScale = 1.0f;

private:
    ComponentFightDamage(const ComponentFightDamage&) = default;
};

// Names the nearest opponent actor (of no index) whose centre lies inside one of the skeleton's
// path boxes, placed around the actor and stretched along its velocity.
class ComponentNominate : public Component
{
    VEK_DECLARE_CLASS(ComponentNominate)

    // m_NominateFlags.
    enum : u8
    {
        // The frame of the box: 0 the source centre's, 1 the wanted direction, 2 along the
        // velocity. The other values name no frame and reject.
        ORIENTATION_MASK = 0x0F,
        STRETCH_X = 0x10, // stretch the box along its x (y, z) axis by the velocity
        STRETCH_Y = 0x20,
        STRETCH_Z = 0x40,
    };
    enum : u8
    {
        FRAME_SOURCE = 0,
        FRAME_DIRECTION = 1,
        FRAME_VELOCITY = 2,
    };

    ComponentNominate() = default;
    // Base record, the flags; from project version 136 the path box; from 153 the stretch.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentNominate(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_NominateFlags{0};
    u32 m_nPathBox = 0xFFFFFFFF; // in the skeleton's path boxes; none by default
    f32 m_fStretch = 0.5f;       // seconds of the velocity

private:
    ComponentNominate(const ComponentNominate&) = default;
};
