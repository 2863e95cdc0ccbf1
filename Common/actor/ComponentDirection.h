#pragma once
// The components that shape the direction and pace the new state starts with: the direction
// modifier aligns the direction to the joining contact's surface or strips parts of it; the
// direction-difference blend turns the turn from the body's facing to the wanted direction into
// the target's two blend weights, so that the animation performs the turn; the speed-up modifier
// sets the target's playback rate, from a stick zone when it names one.

#include "Common/actor/Component.h"
#include "Common/input/ControllerMap.h"
#include "Common/math/Quat.h"

class ComponentDirection : public Component
{
    VEK_DECLARE_CLASS(ComponentDirection)

    // m_DirectionFlags.
    enum : u8
    {
        MODE_MASK = 0x0F, // 0 none, 1 against the surface's normal, 2 (and 5 up) along it, 3 and 4
                          // the wanted heading laid into the surface
        ZERO_PITCH = 0x10,
        ZERO_ROLL = 0x20,
        ZERO_YAW = 0x40,
    };
    enum : u8
    {
        MODE_NONE = 0,
        MODE_AGAINST_NORMAL = 1,
        MODE_ALONG_NORMAL = 2,
        MODE_IN_PLANE_AGAINST = 3,
        MODE_IN_PLANE = 4,
    };

    ComponentDirection() = default;
    // Base record, then the flags; projects before version 33 with a mode of 1 to 3 have the
    // pitch and the roll zeroed too.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentDirection(*this); }
    // Changes the direction (kept for the rest of the chain and not given back), then the rest.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_DirectionFlags{0};

private:
    ComponentDirection(const ComponentDirection&) = default;
};

class ComponentDirDiffBlend : public Component
{
    VEK_DECLARE_CLASS(ComponentDirDiffBlend)

    // m_DiffFlags.
    enum : u8
    {
        DIAGONAL = 0x1,        // both weights from the sum and difference of the two fractions
        EXTENTS_FROM_ANIM = 0x2, // the turn extents from the target's blend animations
        NO_WEIGHTS = 0x4,      // weights and direction left alone (only the midblend correction)
        KEEP_AXIS_A = 0x8,     // the wanted direction's Euler angle m_iKeepAxisA is kept
        KEEP_ROLL = 0x10,
        KEEP_AXIS_B = 0x20,
    };

    ComponentDirDiffBlend() = default;
    // Base record, the flags; from project version 35 the two kept axes and the two extents.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentDirDiffBlend(*this); }
    // The weights of the turn, the direction turned back to the body's (the animation turns), the
    // rest of the chain; the direction is given back when the rest rejects.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    // The turn extents (pitch, 0, yaw) the weights are fractions of.
    Vector3 CalcBlendDiff(ComponentListContext& clc) const;
    // The target's weights for the turn a (negated: the turn from the wanted direction back to
    // the body) of the extents b.
    void CalcAnimBlends(const Vector3& a, const Vector3& b, ComponentListContext& clc) const;
    // The direction the new state starts with, once the animation performs the turn.
    void AdjustDirection(ComponentListContext& clc) const;

    s8 m_iKeepAxisA = 0; // Euler index: 0 pitch, 1 roll, 2 yaw; others keep nothing
    s8 m_iKeepAxisB = 2;
    Flags8 m_DiffFlags{0};
    f32 m_fPitchExtent = 0.7853982f; // radians
    f32 m_fYawExtent = 0.7853982f;

private:
    ComponentDirDiffBlend(const ComponentDirDiffBlend&) = default;
    // The root's rotation change the target's blend animation iSlot makes over one pass; null
    // without it.
    const Quat* BlendTurn(ComponentListContext& clc, int iSlot) const;
    // The extent of one Euler angle measured on the target blended fully toward the animation of
    // iSlot on the axis.
    f32 MeasuredExtent(ComponentListContext& clc, int iSlot, int iAxis, AXIS angle) const;
};

class ComponentAnimSpeedUp : public Component
{
    VEK_DECLARE_CLASS(ComponentAnimSpeedUp)

    // m_SpeedFlags.
    enum : u8
    {
        NEAR_ZONE_FULL = 0x1,  // a stick just outside the zone, half way along it or more, is full
        NEAR_ZONE_EMPTY = 0x2, // one half way or less is at its start
        NO_SCALAR = 0x4,       // the actor's speed-up scalar is not applied
    };

    ComponentAnimSpeedUp() = default;
    // Base record; from project version 41 the flags, the speed, the largest change, the zone's
    // two speeds and the stick zone.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentAnimSpeedUp(*this); }
    // With a largest change above 0, moves the target's rate toward the speed (or the stick's
    // place in the zone between the zone's speeds) by at most that change; the rate is not given
    // back after the rest of the chain. An actor without input is outside every zone.
    EvalResult Evaluate(ComponentListContext& clc) const override;
    int LargestControllerMap() const override { return m_MapZone.m_iMap; }

    Flags8 m_SpeedFlags{NEAR_ZONE_FULL | NEAR_ZONE_EMPTY};
    f32 m_fSpeed = 1.0f;
    f32 m_fMaxChange = 0.0f;
    f32 m_fZoneSpeedMin = 1.0f;
    f32 m_fZoneSpeedMax = 1.0f;
    InputMapZone m_MapZone;

private:
    ComponentAnimSpeedUp(const ComponentAnimSpeedUp&) = default;
    // The speed the stick's place in the zone asks for; false when it asks none.
    bool ZoneSpeed(ComponentListContext& clc, f32& fSpeed) const;
};
