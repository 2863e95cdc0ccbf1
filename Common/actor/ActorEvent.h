#pragma once
// ActorEvent: the common base of what a transition hands the actor to play over time: actions
// (how the old pose and animation blend into the new state, ActorEventAction.h), motions (how the
// root moves meanwhile, ActorEventMotion.h) and data (values handed on, ActorEventData.h). Events
// are singly chained: every event owns its successor, so deleting the head deletes the chain.
//
// An event is stored as its u32 class ID (0xFFFFFFFF for none) followed by its record, whose
// first part (tag, start time, animation) ends with the next event stored the same way; the
// rest of the record follows that. SerializePtr reads and writes a whole chain without recursion.

#include "Common/base/Types.h"
#include "Common/object/Handle.h"

class Actor;
class Archive;
class Matrix3;

namespace ActorEventClassID
{
enum : u32
{
    kTransition = 200,
    kCutback = 201,
    kMidblend = 202,
    kBallistic = 300,
    kSwim = 301,
    kLean = 302,
    kDisplace = 303,
    kData = 304,
    kNone = 0xFFFFFFFF, // the stored ID of no event
};
}

class ActorEvent
{
public:
    // What GetCategory answers: the family.
    enum : u32
    {
        CATEGORY_ACTION = 3,
        CATEGORY_MOTION = 4,
        CATEGORY_DATA = 5,
    };

    ActorEvent() = default;
    // Deletes the chain after the event, one event at a time.
    virtual ~ActorEvent();
    ActorEvent& operator=(const ActorEvent&) = delete;

    // A new event of the same class and values, without successor, start time or animation;
    // null where a class refuses to be cloned.
    virtual ActorEvent* Clone() const = 0;
    // The record's part after the chain link: each class its fields after its base's.
    virtual void Serialize(Archive& ar) {}
    virtual u32 GetClass() const = 0;
    virtual u32 GetCategory() const = 0;
    virtual const char* GetDescription() const = 0;
    virtual const char* GetDescriptionShort() const { return GetDescription(); }
    // The actor reaches the event's start; nothing here.
    virtual void OnStart(Handle<Actor>& hActor) {}
    // Gives every link tuple of the event the link matrix: with bToWorld the world values follow
    // it, otherwise the local values are re-derived. Nothing here.
    virtual void UpdateLinkTransform(Matrix3* pLink, bool bToWorld) {}

    // A new event of the class with its creation values, or null (nothing reported) for an ID
    // that names none.
    static ActorEvent* CreateActorEvent(u32 dwClassID);
    // Writes or reads an optional event with its whole chain. Reading an ID that names no event
    // is reported and fails the archive; a chain that fails the archive is deleted once the
    // archive has bound its handles, and the pointer is left null.
    static void SerializePtr(ActorEvent*& pHead, Archive& ar);
    // UpdateLinkTransform on the event and every event chained after it.
    static void UpdateLinkTransformAll(ActorEvent* pHead, Matrix3* pLink, bool bToWorld);

    ActorEvent* m_pNext = nullptr; // owned
    u32 m_dwTag = 0;
    f32 m_fStartTime = 0.0f; // an action's start in its animation
    s32 m_iAnim = -1;        // the animation m_fStartTime is measured in

protected:
    // For clones: the tag alone.
    ActorEvent(const ActorEvent& other) : m_dwTag(other.m_dwTag) {}

    // SerializePtr for a chain whose every event must be of the family (0: any): an event of
    // another family is reported and fails the archive.
    static void SerializeChain(ActorEvent*& pHead, Archive& ar, u32 dwCategory);
    // SerializeChain for a pointer of a family's type.
    template <class T>
    static void SerializeFamily(T*& pHead, Archive& ar, u32 dwCategory)
    {
        ActorEvent* p = pHead;
        SerializeChain(p, ar, dwCategory);
        pHead = static_cast<T*>(p);
    }
    // Unlinks e from the chain that starts at head (unchanged when e is not in it), clearing e's
    // successor link.
    static void Unlink(ActorEvent*& pHead, ActorEvent* e);
    template <class T>
    static void UnlinkFamily(T*& pHead, T* e)
    {
        ActorEvent* p = pHead;
        Unlink(p, e);
        pHead = static_cast<T*>(p);
    }
    // The successor when it is of the family, else null.
    ActorEvent* NextOf(u32 dwCategory) const
    {
        return m_pNext && m_pNext->GetCategory() == dwCategory ? m_pNext : nullptr;
    }

private:
    // The record's first part: tag, start time, animation.
    void SerializeHead(Archive& ar);
};

// An event that lasts: it keeps the time elapsed since it started.
class ActorEventWithDuration : public ActorEvent
{
public:
    ActorEventWithDuration() = default;

    // The actor reaches the event's end; nothing here.
    virtual void OnEnd(Handle<Actor>& hActor) {}
    // dt more elapsed.
    virtual void ElapseTime(f32 dt) { m_fElapsed += dt; }
    // The elapsed and reserved times.
    void Serialize(Archive& ar) override;

    f32 m_fElapsed = 0.0f;
    f32 m_fReserved = 0.0f; // stored only

protected:
    ActorEventWithDuration(const ActorEventWithDuration&) = default;
};
