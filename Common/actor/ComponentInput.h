#pragma once
// The input and direction tests among the motion components: whether a transition may be taken
// from what the pad (the player's or the AI's) does and from where the actor is heading. None
// builds anything: each rejects or passes the chain on. The stick-zone test also records the
// zone that matched, for the built action to hand to the actor; the button test consumes the
// presses it used once the whole chain has succeeded, so a press starts one transition only.

#include "Common/actor/Component.h"
#include "Common/base/Array.h"
#include "Common/input/ControllerMap.h"
#include "Common/math/Vector.h"

class ActorAnchor;
class Quat;

// The stick lies in a zone of one of the skeleton's controller maps (turned by the lock-on
// rotation unless told otherwise; the mirrored zone on a mirrored target).
class ComponentInputZone : public Component
{
    VEK_DECLARE_CLASS(ComponentInputZone)

    enum : u8
    {
        ACCEPT_NEAR = 0x1,   // a stick just outside the zone (across it, in its outer half) counts
        HEADING_ZERO = 0x2, // the zones keep the stick's own frame, not the lock-on rotation
    };

    ComponentInputZone() = default;
    // Base record, then the map and zone bytes, then the flags.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentInputZone(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;
    int LargestControllerMap() const override { return m_MapZone.m_iMap; }

    Flags8 m_ZoneFlags{0};
    InputMapZone m_MapZone; // a map that is none (or beyond the skeleton's) or zone 0: no test

private:
    ComponentInputZone(const ComponentInputZone&) = default;
};

// Buttons held and not held, and an unconsumed press within a window of time.
class ComponentInputButton : public Component
{
    VEK_DECLARE_CLASS(ComponentInputButton)

    // The window of a press when none is set, in seconds.
    static constexpr f32 kDefaultWindow = 1.0f;

    ComponentInputButton() = default;
    // Base record, the three button words, and from project version 37 the window.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentInputButton(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags m_dwPressButtons{0};    // a press of any of them is needed (then consumed); 0 none
    Flags m_dwHeldButtons{0};     // all must be down
    Flags m_dwExcludedButtons{0}; // none may be down
    f32 m_fWindow = 0.0f;         // seconds; 0 or less: kDefaultWindow

private:
    ComponentInputButton(const ComponentInputButton&) = default;
};

// The body's facing is turned from the wanted direction by more than an angle, on its side.
class ComponentTurnAngle : public Component
{
    VEK_DECLARE_CLASS(ComponentTurnAngle)

    enum : u8
    {
        MAGNITUDE_ONLY = 0x1, // either side counts
    };

    // Takes part in nested segments only when its record says so.
    ComponentTurnAngle();
    // Base record, from project version 139 the flags, then the angle.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentTurnAngle(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_TurnFlags{0};
    f32 m_fTurnAngle = 0.7853982f; // radians; its sign is the side, negated on a mirrored target

private:
    ComponentTurnAngle(const ComponentTurnAngle&) = default;
};

// The source's speed (from its velocity, its animation or its swim motion) lies in a range.
class ComponentVelocity : public Component
{
    VEK_DECLARE_CLASS(ComponentVelocity)

    // Which speeds are summed (as squares).
    enum : u8
    {
        SOURCE_VELOCITY = 0x1,
        ANIMATION_VELOCITY = 0x2,
        SWIM_VELOCITY = 0x4,
    };

    ComponentVelocity() = default;
    // Base record, the two speeds, and from project version 36 the flags (else the source's
    // velocity alone).
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentVelocity(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_VelocityFlags{SOURCE_VELOCITY};
    f32 m_fMinSpeed = 0.0f;
    f32 m_fMaxSpeed = 0.0f; // 0: no upper limit

private:
    ComponentVelocity(const ComponentVelocity&) = default;
};

// The slope of the surface under the current anchor (before evaluation) or the next one (during
// it) lies in a range; a two-sided surface may be taken from its back.
class ComponentHorizontal : public Component
{
    VEK_DECLARE_CLASS(ComponentHorizontal)

    enum : u8
    {
        TEST_CURRENT = 0x1, // the current anchor, in the rejection pass
        TEST_NEXT = 0x2,    // the next anchor, in the depth-first pass
    };

    ComponentHorizontal() = default;
    // Base record, the two slopes, and from project version 51 the flags.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentHorizontal(*this); }
    bool WillEvaluate(ComponentListContext& clc) const override;
    EvalResult Evaluate(ComponentListContext& clc) const override;
    bool WillReject(ComponentListContext& clc) const override;
    bool PreReject(ComponentListContext& clc) const override;

    // Whether the anchor's surface slope lies in the range; false without an anchor.
    bool SlopePasses(const ActorAnchor* pAnchor) const;

    Flags8 m_SlopeFlags{TEST_NEXT};
    f32 m_fMinSlope = 0.0f;       // radians from horizontal
    f32 m_fMaxSlope = 0.7853982f; // both ends belong to the range

private:
    ComponentHorizontal(const ComponentHorizontal&) = default;
};

// A flight's launch facing against the surface it lands on: cones around axes of the launch
// rotation, the first that holds the surface's reversed normal deciding.
class ComponentAngle : public Component
{
    VEK_DECLARE_CLASS(ComponentAngle)

    struct ConeItem
    {
        enum : u8
        {
            EXCLUDING = 0x1, // a direction within the cone rejects
        };

        // 0 when the reversed normal lies outside the cone (its axis turned by qRotation), else
        // -1 for an excluding cone and +1 for any other. bTwoSided is not used.
        s32 TestCone(const Vector3& vNormal, bool bTwoSided, const Quat& qRotation) const;
        // From project version 30: an unused vector (written as zeros), the axis, the flags and
        // the angle.
        void Serialize(Archive& ar);

        Vector3 m_vAxis{0.0f, 1.0f, 0.0f};
        f32 m_fMaxAngle = 0.7853982f; // radians
        Flags8 m_ConeFlags{0};
    };

    ComponentAngle() = default;
    // Base record, then the cones: from project version 30 a count and the cones; before it two
    // floats, the second the angle of one cone about +Y.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentAngle(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;

    ReAllocArray<ConeItem> m_aCones;

private:
    ComponentAngle(const ComponentAngle&) = default;
    void SerializeCones(Archive& ar);
};

// Lock-on and look-at conditions, tested before evaluation.
class ComponentLockon : public Component
{
    VEK_DECLARE_CLASS(ComponentLockon)

    // The lock-on condition (m_LockonFlags & LOCKON_MASK); 5 to 15 act as LOCKED_ON.
    enum : u8
    {
        LOCKON_MASK = 0x0F,
        NOT_LOCKED_ON = 1,
        LOCKED_ON = 2,
        LOCKED_ON_NOT_HOLDING = 3, // locked on, and the manipulation holds no object
        LOCKED_ON_HOLDING = 4,     // locked on, and the manipulation holds an object
    };
    // The look-at condition (m_LockonFlags & LOOKAT_MASK); 0 and 0x30 ask nothing.
    enum : u8
    {
        LOOKAT_MASK = 0x30,
        NOT_LOOKING_AT = 0x10,
        LOOKING_AT = 0x20,
    };

    ComponentLockon() = default;
    // Base record, then the flags.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentLockon(*this); }
    bool PreReject(ComponentListContext& clc) const override;

    Flags8 m_LockonFlags{0};

private:
    ComponentLockon(const ComponentLockon&) = default;
};
