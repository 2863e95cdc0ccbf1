#pragma once
// The components that turn the direction the new state starts with: the alignment, towards what
// the interruption being answered points at (an attacker, a grappler), and the arc cutbacks,
// which try the rest of the chain turned by growing angles and with the segment cut back to a
// shrinking share of its time, nearest solution first. Each gives the direction (and the share)
// back when the rest of the chain rejects.

#include "Common/actor/Component.h"
#include "Common/math/Vector.h"

class ComponentAlignment : public Component
{
    VEK_DECLARE_CLASS(ComponentAlignment)

    enum : u32
    {
        TEST_ONLY = 0x20, // m_dwFlags: accept without turning
    };

    ComponentAlignment() = default;
    // Base record; from project version 95 the flags; then from 143 the angle and the width.
    // Older projects keep the angle in the two lowest flag bits (quarter turns) and store half
    // the width.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentAlignment(*this); }
    // Rejects outside an interruption, for an event that points nowhere, and for a position
    // outside the opening.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags m_dwFlags{0};
    f32 m_fAngle = 0.0f;       // the direction, from the facing, that is to point at the position
    f32 m_fWidth = 6.2831855f; // the full opening within which the position is accepted

private:
    ComponentAlignment(const ComponentAlignment&) = default;
};

class ComponentArcCutbackBase : public Component
{
    VEK_DECLARE_ABSTRACT_CLASS(ComponentArcCutbackBase)

    enum : u8
    {
        // m_ArcFlags: in a nested segment, turn from the transition's starting direction.
        FROM_TRANSITION = 0x1,
    };

    // Base record; from project version 25 the arc flags.
    void Serialize(Archive& ar) override;
    // The rest of the chain with the direction turned by the Euler angles (in its own frame) and
    // the cutback share scaled by the fraction; both are restored when it rejects.
    EvalResult TryArcCutback(const Vector3& vAngles, f32 fFraction, ComponentListContext& clc) const;

    Flags8 m_ArcFlags{0};

protected:
    // Takes no part in nested segments unless its record says so.
    ComponentArcCutbackBase();
    ComponentArcCutbackBase(const ComponentArcCutbackBase&) = default;
};

// Turns by steps up to a largest yaw either side (towards the actor's wanted direction first) and
// shrinks the segment by steps down to a smallest share; the whole segment before a shortened
// one, no turn before a turn, small turns before large ones.
class ComponentArcCutback : public ComponentArcCutbackBase
{
    VEK_DECLARE_CLASS(ComponentArcCutback)

    // Transition flags (m_dwTransFlags) that limit the search.
    enum : u32
    {
        NO_CUTBACK = 0x10000000, // the whole segment only
        NO_TURN = 0x20000000,    // no turns
    };

    ComponentArcCutback() = default;
    // Arc flags, then the cutback flags, the angles, the turn steps, the smallest share and the
    // share steps.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentArcCutback(*this); }
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_CutbackFlags{1};          // stored, not read
    f32 m_fMinFraction = 0.0f;
    s32 m_nFractionSteps = 0;
    Vector3 m_vMaxAngles = Vector3::Zero; // only z (the largest yaw) is read
    s32 m_nAngleSteps = 0;             // on each side

private:
    ComponentArcCutback(const ComponentArcCutback&) = default;
};

// Tries its listed turns and shares in order.
class ComponentArcCutbackArray : public ComponentArcCutbackBase
{
    VEK_DECLARE_CLASS(ComponentArcCutbackArray)

    struct ArcCutbackItem
    {
        // The angles, then the share.
        void Serialize(Archive& ar);

        Vector3 m_vAngles = Vector3::Zero; // Euler angles
        f32 m_fFraction = 1.0f;
    };

    ComponentArcCutbackArray() = default;
    // Arc flags, then the items.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentArcCutbackArray(*this); }
    // Items that cut back (transition flag 0x10000000) or turn (0x20000000) are skipped when the
    // transition forbids it.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    ReAllocArray<ArcCutbackItem> m_aItems;

private:
    ComponentArcCutbackArray(const ComponentArcCutbackArray&) = default;
};
