#pragma once
// Grapples: synchronised moves of two characters. The grappler's transition names a participant
// (an earlier component links a data event of kind 11), and its grapple interrupt offers the
// participant a grapple interruption at once: the participant's interruption lists answer it
// through a forced transition, whose grapple test and grapple blend read the grapple event (its
// animation placed and timed by the grappler's). Only when the participant accepted does the
// grappler's chain go on. The interrupt test accepts a transition only while the actor answers
// an interruption one of its rules accepts.

#include "Common/actor/Component.h"
#include "Common/math/Pose.h"
#include "Common/object/Handle.h"

class Actor;
class ActorAnchor;
class AnimStateContext;
class Interruption;

class ComponentGrappleInterrupt : public Component
{
    VEK_DECLARE_CLASS(ComponentGrappleInterrupt)

    enum : u8
    {
        // m_GrappleFlags: the participant reacts without synchronising, and the grappler keeps
        // playing its current events.
        ONE_SIDED = 0x1,
    };

    ComponentGrappleInterrupt() = default;
    // Base record, the flags and the grapple type.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentGrappleInterrupt(*this); }
    // Offers the grapple once per chain, at the segment that reaches a full anchor, with what the
    // first segment had: its state context, base pose, transition time and next anchor.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    // Offers the grapple to the participant (nothing is kept of the values handed over once the
    // call returns); when it accepts, the rest of the chain. A participant that is this actor, or
    // is itself evaluating a transition (its state must not change under the evaluation),
    // refuses.
    EvalResult EvaluateInterrupt(ComponentListContext& clc, Handle<Actor> hParticipant, AnimStateContext* pASC,
                                 const Pose& basePose, f32 fTransTime, ActorAnchor* pAnchor) const;
    // The actor the chain's first data event of kind 11 holds; null when it holds none or no actor.
    Handle<Actor> FindParticipant(ComponentListContext& clc) const;

    Flags8 m_GrappleFlags{0};
    u8 m_nGrappleType = 0; // handed to the participant; its tests select types 0 to 31

private:
    ComponentGrappleInterrupt(const ComponentGrappleInterrupt&) = default;
};

// What the first segment of a grapple transition hands the segment that reaches a full anchor.
class ComponentGrappleInterruptContext : public ComponentContext
{
public:
    explicit ComponentGrappleInterruptContext(ComponentListContext& clc) : ComponentContext(clc) {}
    u32 GetComponentClassID() const override { return ComponentClassID::kGrappleInterrupt; }

    Handle<Actor> m_hParticipant;
    AnimStateContext* m_pASC = nullptr; // the grappler's target state context; not owned
    Pose m_BasePose = Pose::I;          // the grappler's base pose at its current anchor
    f32 m_fTransTime = 0.0f;
    ActorAnchor* m_pAnchor = nullptr; // the grappler's next anchor; not owned
};

// Accepts a transition only during a grapple (flag 0x1) or only outside one, and only for the
// grapple types of the mask (bit t for type t; 0 accepts every type).
class ComponentGrappleTest : public Component
{
    VEK_DECLARE_CLASS(ComponentGrappleTest)

    enum : u8
    {
        DURING_GRAPPLE = 0x1, // m_GrappleFlags
    };

    ComponentGrappleTest() = default;
    // Base record, the flags; from project version 130 the types.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentGrappleTest(*this); }
    // A type of 32 or more has no bit: it never matches a mask that is not 0.
    bool PreReject(ComponentListContext& clc) const override;

    Flags8 m_GrappleFlags{0};
    Flags m_dwTypes{0};

private:
    ComponentGrappleTest(const ComponentGrappleTest&) = default;
};

// The participant's reaction in step with the grappler: the grappler's blend weights and rate,
// the grappler's base pose, and a next anchor that rides on the grappler's next anchor. A
// one-sided grapple leaves the participant's own.
class ComponentGrappleBlend : public ComponentBlend
{
    VEK_DECLARE_CLASS(ComponentGrappleBlend)

    ComponentGrappleBlend() = default;
    // Base record, then the flags.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentGrappleBlend(*this); }
    // Rejects outside a grapple.
    EvalResult Evaluate(ComponentListContext& clc) const override;

    Flags8 m_BlendFlags{0}; // stored, not read

private:
    ComponentGrappleBlend(const ComponentGrappleBlend&) = default;
};

// Accepts a transition only while the actor answers an interruption that one of its rules
// (interruption records of classes 14000-14006) accepts; an empty list accepts none.
class ComponentInterruptTest : public Component
{
    VEK_DECLARE_CLASS(ComponentInterruptTest)

    ComponentInterruptTest() = default;
    ComponentInterruptTest& operator=(const ComponentInterruptTest&) = delete;
    // Base record; from project version 149 the flags and the rules: a count, then each rule's
    // class ID (0xFFFFFFFF for none) and record. A class ID that names no interruption class is
    // reported and fails the archive: its record has no length, so nothing after it can be read.
    void Serialize(Archive& ar) override;
    Component* Clone() const override { return new ComponentInterruptTest(*this); }
    bool PreReject(ComponentListContext& clc) const override;

    Flags8 m_InterruptFlags{0}; // stored, not read
    ReAllocPtrArray<Interruption> m_apInterruptions; // owned; an entry may be null

private:
    // A copy with clones of the rules.
    ComponentInterruptTest(const ComponentInterruptTest& other);
    void SerializeRules(Archive& ar);
};
