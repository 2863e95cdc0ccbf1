#pragma once
// The components that decide where the new animation meets the world: the ray-hit blend fits the
// target animation to where rays its joining anchor event defines hit the world (a climb to the
// height of the ledge that is there), the hit becoming the next contact; the no-blend keeps the
// current contact, carried by the running motion; the manipulate blend starts a manipulation the
// actor's manipulation controllers offer, building the transition into its animation itself.

#include "Common/actor/Component.h"

class ComponentRayHitBlend : public ComponentBlend
{
    VEK_DECLARE_CLASS(ComponentRayHitBlend)

    // m_RayFlags.
    enum : u8
    {
        SWAP_SIDES = 0x1,       // each side's ray uses the other side's point; the weight negated
        WITHOUT_ANIM_TURN = 0x2, // the target animation's own turn is taken out of the rays' frame
        IGNORE_FOES = 0x4,
        IGNORE_NOMINATED = 0x8,
        THROUGH_NON_TRAVERSABLE = 0x10, // the rays pass objects that cannot be walked through
    };

    ComponentRayHitBlend() = default;
    // Base record; from project version 79 the ray flags; then the blend axis.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentRayHitBlend(*this); }
    // The rays of the axis's two sides (each where the target has its blend animation) between
    // the joining anchor event's ray origin and its ray points, placed on the current contact as
    // the motions carry it and turned by the direction: the first hit sets the axis's weight and
    // the next contact, then the rest of the chain decides. No hit, a hit on an object that
    // cannot be walked through (unless the rays pass them), no target animation, anchor events
    // that are not, a wanted cutback without its event, or an axis beyond the two: rejected.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_RayFlags{0};
    u8 m_nBlendAxis = 0;

private:
    ComponentRayHitBlend(const ComponentRayHitBlend&) = default;
};

class ComponentNoBlend : public ComponentBlend
{
    VEK_DECLARE_CLASS(ComponentNoBlend)

    enum : u8
    {
        CARRY_ANCHOR = 0x1, // m_NoBlendFlags
    };

    ComponentNoBlend() = default;
    // Base record; from project version 28 the flags (older ones carry the anchor).
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentNoBlend(*this); }
    // With CARRY_ANCHOR the next contact is the current one, moved by what the motions predict
    // to the next anchor event (unless that is under a thousandth squared); never rejects.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_NoBlendFlags{CARRY_ANCHOR};

private:
    ComponentNoBlend(const ComponentNoBlend&) = default;
};

class ComponentManipulateBlend : public ComponentBlend
{
    VEK_DECLARE_CLASS(ComponentManipulateBlend)

    // A manipulation may start from the mirrored anchor only this close (squared) to its place.
    static constexpr f32 kMirroredReachSq = 100.0f;

    ComponentManipulateBlend() = default;
    // Base record, then the largest distance.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentManipulateBlend(*this); }
    // The first of the actor's manipulation controllers (in chain order) whose manipulation may
    // start from the current contact within the largest distance, the way to its start pose
    // clear: a transition into its animation in the state dynamic movement resumes in, marking the
    // controller current. It ends the chain (nothing after it is evaluated). None: rejected.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    f32 m_fMaxDistance = 400.0f;

private:
    ComponentManipulateBlend(const ComponentManipulateBlend&) = default;
};
