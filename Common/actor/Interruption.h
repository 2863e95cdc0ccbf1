#pragma once
// Interruptions: occurrences offered to an actor between anchor events (a panic, a button press,
// and later damage, recoils, grapples and scripted animations). Each state of the skeleton names
// interruption lists whose rules may accept an event and force a transition. Here the events the
// frame update raises and the context of one evaluation; the rules and the forced transition come
// with the transition evaluation.

#include "Common/base/Types.h"
#include "Common/object/Handle.h"

class ActorCapturedPose;
struct AnimContext;
class AnimStateContext;
class Entity;
class Interruption;
class InterruptionContext;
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
