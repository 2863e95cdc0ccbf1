#pragma once
// The modifier components: they change what the transition carries rather than test it. The
// residual carries the momentum into the new state as a displacement and hands it on; the data
// modifier copies chosen kinds of the current data into the new action and hides chosen kinds
// from the rest of the chain; the health modifier charges health for a hard loss of speed and
// refuses a transition the character would not survive.

#include "Common/actor/Component.h"
#include "Common/math/Vector.h"

class ComponentResidual : public Component
{
    VEK_DECLARE_CLASS(ComponentResidual)

    enum : u8
    {
        TAKE_NEW_HEADING = 0x1, // the residual keeps its speed, heading where the new state does
        OLD_FULL_BLEND = 0x2,   // projects before 133: the residual of the current state in full
    };

    ComponentResidual() = default;
    // Base record; from project version 123 the flags and both scales; from 133 the blend (an
    // older record takes 1 with flag 0x2, else 0, and drops the flag).
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentResidual(*this); }
    // A displacement at the residual velocity for the rest of the chain, and the same velocity as
    // the residual the next transition starts from.
    EvalResult Evaluate(ComponentListContext& clc) const override;
    // The residual velocity before scaling: the residual R of the current state blended by
    // m_fBlend w (2wR for 0 < w < 1, R at w = 1, zero at w = 0), or without one the source
    // velocity; turned to the new heading with TAKE_NEW_HEADING.
    Vector3 CalcResidualVel(ComponentListContext& clc) const;

    Flags8 m_ResidualFlags{TAKE_NEW_HEADING};
    f32 m_fScaleA = 0.9f;
    f32 m_fScaleB = 0.9f;
    f32 m_fBlend = 0.0f;

private:
    ComponentResidual(const ComponentResidual&) = default;
};

class ComponentData : public Component
{
    VEK_DECLARE_CLASS(ComponentData)

    ComponentData() = default;
    // Base record, the removal mask, the copy mask.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentData(*this); }
    // Copies of the current state's data events of the copied kinds join the new chain; those of
    // the removed kinds are hidden from the rest of the chain; both undone afterwards.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags m_dwRemove{0}; // bit k: kind k (0 to 31)
    Flags m_dwCopy{0};

private:
    ComponentData(const ComponentData&) = default;
};

class ComponentHealth : public Component
{
    VEK_DECLARE_CLASS(ComponentHealth)

    enum : u8
    {
        REFUSE_DAMAGE = 0x1, // any loss beyond the safe speed refuses the transition
    };
    // Rejection reasons.
    enum : u32
    {
        REASON_FATAL = 1,
        REASON_DAMAGE_REFUSED = 2,
    };

    ComponentHealth() = default;
    // Base record; from project version 84 the flags; from 80 the safe speed and damage scale.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentHealth(*this); }
    // Charges the actor's health for the speed lost beyond the safe speed while the rest of the
    // chain runs, keeping the charge only when it succeeds; a charge that leaves no health
    // rejects.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_HealthFlags{0};
    f32 m_fSafeSpeed = 800.0f;
    f32 m_fDamageScale = 0.01f;

private:
    ComponentHealth(const ComponentHealth&) = default;
};
