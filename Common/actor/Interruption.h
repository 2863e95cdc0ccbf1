#pragma once
// Interruptions: occurrences offered to an actor between anchor events (hit, grappled, made to
// recoil, a button pressed, told to play an animation, or left without any transition). Each
// state of the skeleton names interruption lists; each list holds rules. A rule that accepts the
// event names a state, and the actor forces an immediate transition out of that state's
// transition list, as if it stood in that state at an anchor event happening now. The first rule
// and anchor that yields a transition wins. The rules are read with the skeleton (the lists own
// them as data chunks; this library installs their maker); the events and contexts live for one
// evaluation. The actor's side (raising, evaluating, forcing) lies in Interruption.cpp too.

#include "Common/base/Flags.h"
#include "Common/math/Pose.h"
#include "Common/object/BaseCommon.h"
#include "Common/object/Handle.h"

class Actor;
class ActorAnchor;
class ActorCapturedPose;
struct AnimContext;
class AnimStateContext;
class BaseObject;
class Entity;
class Interruption;
class Vector3;

// One occurrence offered to the interruption lists. The overrides answer true when they set
// their output; an event overrides nothing by default.
class InterruptionEvent
{
public:
    virtual ~InterruptionEvent() = default;

    // The class of the rules that may accept it.
    virtual u32 GetInterruptionClassID() const = 0;
    virtual bool OverrideAnim(s16&) const { return false; }
    virtual bool OverrideMirror(AnimContext&) const { return false; }
    virtual bool OverrideTransTime(f32&) const { return false; }
    virtual bool OverrideNominate(Handle<Entity>&) const { return false; }
    virtual bool GetRealigmentPos(Vector3&) const { return false; }
};

// The state machine lost its way.
class InterruptionEventPanic : public InterruptionEvent
{
public:
    enum : u16
    {
        REASON_NO_TRANSITION = 1, // no transition at an anchor
        REASON_NO_ANCHOR = 2,     // a rule asking for it found no anchor
        REASON_NO_HEALTH = 16,    // health reached 0
    };
    static constexpr u32 kClassID = 14000;

    explicit InterruptionEventPanic(u16 wReason) : m_wReason(wReason) {}
    u32 GetInterruptionClassID() const override { return kClassID; }

    u16 m_wReason;
};

// A command button was pressed.
class InterruptionEventButton : public InterruptionEvent
{
public:
    static constexpr u32 kClassID = 14001;

    InterruptionEventButton(u32 dwButton, u32 dwUsedButtons) : m_dwButton(dwButton), m_dwUsedButtons(dwUsedButtons) {}
    u32 GetInterruptionClassID() const override { return kClassID; }

    u32 m_dwButton;      // the command bit pressed
    u32 m_dwUsedButtons; // the command bits offered since the actor last changed state
};

// A blow of the entity damage system. The side, kind, flags and conditions are the damage
// system's; the rules only compare them.
class InterruptionEventDamage : public InterruptionEvent
{
public:
    static constexpr u32 kClassID = 14002;

    u32 GetInterruptionClassID() const override { return kClassID; }
    // The attacker.
    bool OverrideNominate(Handle<Entity>& hEntity) const override;
    // The centre of the attacker's world bounds; false without an attacker.
    bool GetRealigmentPos(Vector3& vPos) const override;

    Handle<Actor> m_hAttacker;
    Handle<Entity> m_hSource;
    f32 m_fAmount = 0.0f;
    u32 m_dwDamageFlags = 0;
    u16 m_wSide = 0; // 0 none, 1 and 2 the two sides
    u8 m_nKind = 0;
    bool m_bCondition1 = false;
    bool m_bCondition2 = false;
    f32 m_fResult = 1.0f; // what a taken blow hands back to the damage system
};

// Nothing raises it; its rules can only meet an event of its own class.
class InterruptionEventCollision : public InterruptionEvent
{
public:
    static constexpr u32 kClassID = 14003;

    u32 GetInterruptionClassID() const override { return kClassID; }
};

// A script told the actor to play an animation.
class InterruptionEventActormation : public InterruptionEvent
{
public:
    static constexpr u32 kClassID = 14004;

    u32 GetInterruptionClassID() const override { return kClassID; }
    // Always the animation and the transition time held.
    bool OverrideAnim(s16& nAnim) const override;
    bool OverrideTransTime(f32& fTime) const override;

    s32 m_iAnim = -1;
    f32 m_fTransTime = 0.0f;
};

// Another actor grapples this one.
class InterruptionEventGrapple : public InterruptionEvent
{
public:
    static constexpr u32 kClassID = 14005;
    enum : u8
    {
        NO_OVERRIDE = 0x1, // m_bNoOverride: the time and mirroring are not overridden
    };

    u32 GetInterruptionClassID() const override { return kClassID; }
    // The grappler.
    bool OverrideNominate(Handle<Entity>& hEntity) const override;
    // Unless NO_OVERRIDE: the time held, and the mirroring of the grappler's animation (false
    // without a context or animation).
    bool OverrideTransTime(f32& fTime) const override;
    bool OverrideMirror(AnimContext& ac) const override;
    // The centre of the grappler's world bounds; false without a grappler.
    bool GetRealigmentPos(Vector3& vPos) const override;

    u8 m_bNoOverride = 0;
    u8 m_nKind = 0;
    Handle<Actor> m_hGrappler;
    AnimStateContext* m_pASC = nullptr; // the grappler's, not owned
    Pose m_Pose = Pose::I;
    f32 m_fTransTime = 0.0f;
    ActorAnchor* m_pAnchor = nullptr; // not owned
};

// The actor ran into something while striking.
class InterruptionEventRecoil : public InterruptionEvent
{
public:
    static constexpr u32 kClassID = 14006;

    u32 GetInterruptionClassID() const override { return kClassID; }
    // The source, when there is one.
    bool OverrideNominate(Handle<Entity>& hEntity) const override;

    Handle<BaseObject> m_hSource;
    bool m_bWeak = false;
};

// What the current animation allows at this moment: the window events open and the anchor event
// whose window the time lies in.
class InterruptionContext
{
public:
    // From the actor's state context at its animation's time; the mask 0 and no anchor when the
    // skeleton, the context, its animation context or the loaded animation is missing.
    void Init(Handle<Actor> hActor, AnimStateContext* pASC);

    u32 m_dwWindows = 0;  // bit i: window event i is open
    s32 m_iInAnchor = -1; // the anchor of the anchor event whose window holds the time; -1 none
    u8 m_bFirstPart = 0;  // the time lies between that event's start and mid time
    Handle<Actor> m_hActor;
    s32 m_iSkeleton = -1;
    u8 m_bMirrored = 0; // the animation plays mirrored
};

// One evaluation of the interruption lists: the actor's state context, the pose captured for
// the forced transition (owned unless a transition took it), the context of the animation's
// windows, the event and the rule being tried.
class InterruptionListContext
{
public:
    InterruptionListContext() = default;
    ~InterruptionListContext();
    InterruptionListContext(const InterruptionListContext&) = delete;
    InterruptionListContext& operator=(const InterruptionListContext&) = delete;

    AnimStateContext* m_pASC = nullptr;
    ActorCapturedPose* m_pCapturedPose = nullptr;
    InterruptionContext* m_pIC = nullptr;
    InterruptionEvent* m_pEvent = nullptr;
    const Interruption* m_pInterruption = nullptr;
};

// A rule of an interruption list (classes 14000-14006).
class Interruption : public BaseDataChunk
{
    VEK_DECLARE_ABSTRACT_CLASS(Interruption)

    // m_wFlags.
    enum : u16
    {
        MIRROR = 0x01,          // with ABSOLUTE_MIRROR clear: flip the current mirroring
        ABSOLUTE_MIRROR = 0x02, // MIRROR alone says whether the state is entered mirrored
        FIRST_PART = 0x04,      // only in the first part of an anchor window
        SECOND_PART = 0x08,     // only in the second part of an anchor window
        PANIC_WITHOUT_ANCHOR = 0x10, // no anchor gives a transition: a panic (reason 2)
        HIGHEST_FIRST = 0x20,   // the anchors from the highest index down
        NO_ANCHORS = 0x40,      // no material or link anchor is handed to the transition
    };

    Interruption() = default;
    Interruption& operator=(const Interruption&) = delete;

    // A new rule of the registered class; null after the report "Invalid ClassID in
    // ReAllocPtrArray::Serialize" for an ID that names no interruption class.
    static Interruption* CreateInterruption(u32 dwClassID);

    // Flags, window mask, anchor mask and state; the classes' own fields follow, gated on the
    // project's version.
    void Serialize(Archive& ar) override;
    virtual Interruption* Clone() const = 0;
    // The base test every class runs first: the event's class, the windows, and the anchor
    // window part; then the class's own.
    virtual bool TestEvent(const InterruptionEvent& event, const InterruptionContext& ic) const;
    // The rule's forced transition was taken; nothing for every rule.
    virtual void OnSuccess(InterruptionEvent&) const {}

    Flags m_dwWindowMask{0};       // window events that must all be open; 0 none
    s16 m_nState = -1;             // whose transition list is evaluated
    Flags16 m_AnchorMask{0};       // the anchor points the forced transition may start at
    Flags16 m_wFlags{0};

protected:
    Interruption(const Interruption&) = default;
};

class InterruptionPanic : public Interruption
{
    VEK_DECLARE_CLASS(InterruptionPanic)

    Interruption* Clone() const override { return new InterruptionPanic(*this); }
    void Serialize(Archive& ar) override;
    bool TestEvent(const InterruptionEvent& event, const InterruptionContext& ic) const override;

    Flags16 m_Reasons{0}; // the reasons accepted; 0 all
};

class InterruptionButton : public Interruption
{
    VEK_DECLARE_CLASS(InterruptionButton)

    Interruption* Clone() const override { return new InterruptionButton(*this); }
    // The buttons; from project version 103 the excluded buttons.
    void Serialize(Archive& ar) override;
    bool TestEvent(const InterruptionEvent& event, const InterruptionContext& ic) const override;

    Flags m_dwButtons{0};         // must all be in the event's button
    Flags m_dwExcludedButtons{0}; // none may have been used already
};

class InterruptionDamage : public Interruption
{
    VEK_DECLARE_CLASS(InterruptionDamage)

    // m_Filter: bits 0-1 the first condition's test, bits 2-3 the second's, then allegiances.
    enum : u8
    {
        CONDITION1_MASK = 0x03, // 2 requires the first condition, 1 and 3 require it false
        CONDITION2_MASK = 0x0C, // 8 requires the second, 4 and 12 require it false
        SAME_ALLEGIANCE = 0x10,
        ALLEGIANCE_TEST = 0x20, // without SAME_ALLEGIANCE: the allegiances must differ
    };

    Interruption* Clone() const override { return new InterruptionDamage(*this); }
    // From project version 102 the filter; then sides, kinds, any and no flags; projects 101 to
    // 147 store one more float, read and ignored.
    void Serialize(Archive& ar) override;
    bool TestEvent(const InterruptionEvent& event, const InterruptionContext& ic) const override;

    Flags8 m_Filter{1};
    Flags m_dwSides{0}; // the sides accepted; 0 any
    Flags m_dwKinds{0}; // the kinds accepted; 0 any
    Flags m_dwAnyFlags{0};
    Flags m_dwNoFlags{0};
};

class InterruptionCollision : public Interruption
{
    VEK_DECLARE_CLASS(InterruptionCollision)

    Interruption* Clone() const override { return new InterruptionCollision(*this); }
};

class InterruptionActormation : public Interruption
{
    VEK_DECLARE_CLASS(InterruptionActormation)

    Interruption* Clone() const override { return new InterruptionActormation(*this); }
};

class InterruptionGrapple : public Interruption
{
    VEK_DECLARE_CLASS(InterruptionGrapple)

    Interruption* Clone() const override { return new InterruptionGrapple(*this); }
    void Serialize(Archive& ar) override;
    bool TestEvent(const InterruptionEvent& event, const InterruptionContext& ic) const override;

    Flags m_dwKinds{0}; // the kinds accepted; 0 any
};

class InterruptionRecoil : public Interruption
{
    VEK_DECLARE_CLASS(InterruptionRecoil)

    // m_dwFilter: each set bit rejects the events it names.
    enum : u32
    {
        NO_SOURCE = 0x01,
        ACTOR_SOURCE = 0x02,
        ENTITY_SOURCE = 0x04,
        SAME_ALLEGIANCE = 0x10,
        OTHER_ALLEGIANCE = 0x20,
        WEAK = 0x40,
        STRONG = 0x80,
    };

    Interruption* Clone() const override { return new InterruptionRecoil(*this); }
    // From project version 147 the filter.
    void Serialize(Archive& ar) override;
    bool TestEvent(const InterruptionEvent& event, const InterruptionContext& ic) const override;

    Flags m_dwFilter{0};
};
