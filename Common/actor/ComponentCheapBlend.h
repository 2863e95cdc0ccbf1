#pragma once
// Two light blends. The cheap blend tilts the new state's direction so that the animation's
// anchor point meets the surface, found with one or two straight rays between where the point
// lands untilted and where a probe turn would put it. The same blend lets the new animation keep
// the blend weights of the current one and, optionally, the current anchor.

#include "Common/actor/Component.h"
#include "Common/math/Ray.h"

class ComponentCheapBlend : public ComponentBlend
{
    VEK_DECLARE_CLASS(ComponentCheapBlend)

    enum : u16
    {
        SWAP_PASSES = 0x1,  // the passes turn the other way, the mirror flip inverted, the tilt negated
        IGNORE_FOES = 0x4,  // the rays pass through the actor's foes too
        RAYS_BACK = 0xF0,   // either bit: both passes cast from the turned point back
        PROBE_PITCH = 0x100,
        PROBE_ROLL = 0x200,
        PROBE_YAW = 0x400,
    };

    ComponentCheapBlend() = default;
    // Base record; from project version 112 to 114 u8 flags (0x100 added), from 115 u16 flags;
    // from 112 the largest tilt.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentCheapBlend(*this); }
    // The first pass whose ray hits tilts the direction and places the next anchor on the hit for
    // the rest of the chain (the tilt undone when it rejects); no hit, a hit on an object that
    // cannot be walked on, a cutback without its event or target events that are not anchor
    // events reject.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags16 m_CheapFlags{PROBE_PITCH};
    f32 m_fAngle = 0.78714347f; // 45.1 degrees

private:
    ComponentCheapBlend(const ComponentCheapBlend&) = default;
    // The ray of pass p between the untilted landing a and the probe landing b.
    Ray PassRay(int p, const Vector3& a, const Vector3& b) const;
};

class ComponentSameBlend : public ComponentBlend
{
    VEK_DECLARE_CLASS(ComponentSameBlend)

    enum : u8
    {
        KEEP_ANCHOR = 0x1, // the current anchor becomes the next one
    };

    ComponentSameBlend() = default;
    // Base record, the flags.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentSameBlend(*this); }
    // The current state's weights for the target; with KEEP_ANCHOR the next anchor is the active
    // anchor moved by the chosen motions. Nothing is restored: only the rest of this chain and the
    // built action read them.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_SameFlags{KEEP_ANCHOR};

private:
    ComponentSameBlend(const ComponentSameBlend&) = default;
};
