/*
 * Builds events from class IDs, stores and loads whole event chains, and walks or splices them.
 * SerializeChain stores each event's class ID and head in chain order, closes that run with the
 * none ID, then lets every event store its record body in reverse order. A reader can therefore
 * build and link the whole chain before any body is read. Family wrappers pass a category so that
 * a chain of one family rejects events of another.
 */
#include "Common/actor/ActorEvent.h"

#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/ChainDeletion.h"
#include "Common/base/Archive.h"
#include "Common/base/Array.h"
#include "Common/base/Diagnostics.h"

// The successor is detached before the rest goes to DeleteChain, so this event no longer points
// into the chain being deleted.
ActorEvent::~ActorEvent()
{
    ActorEvent* pRest = m_pNext;
    m_pNext = nullptr;
    DeleteChain(pRest);
}

// No report is made here for an unknown ID; SerializeChain turns the null into a dialog and a
// failed archive. Example: 301 gives a new swim motion, 305 gives null.
ActorEvent* ActorEvent::CreateActorEvent(u32 dwClassID)
{
    switch (dwClassID)
    {
    case ActorEventClassID::kTransition:
        return new ActorEventActionTransition;
    case ActorEventClassID::kCutback:
        return new ActorEventActionCutback;
    case ActorEventClassID::kMidblend:
        return new ActorEventActionMidblend;
    case ActorEventClassID::kBallistic:
        return new ActorEventMotionBallistic;
    case ActorEventClassID::kSwim:
        return new ActorEventMotionSwim;
    case ActorEventClassID::kLean:
        return new ActorEventMotionLean;
    case ActorEventClassID::kDisplace:
        return new ActorEventMotionDisplace;
    case ActorEventClassID::kData:
        return new ActorEventData;
    default:
        return nullptr;
    }
}

void ActorEvent::SerializeHead(Archive& ar)
{
    ar.Serialize(m_dwTag);
    ar.Serialize(m_fStartTime);
    ar.Serialize(m_iAnim);
}

void ActorEvent::SerializePtr(ActorEvent*& pHead, Archive& ar)
{
    SerializeChain(pHead, ar, 0);
}

void ActorEvent::SerializeChain(ActorEvent*& pHead, Archive& ar, u32 dwCategory)
{
    // Each record's first part holds the next event, so the first parts of the chain come in
    // order and the rest of the records after them, last event first.
    ReAllocArray<ActorEvent*> events;
    // Example: chain A, B, C is stored as A's ID and head, B's, C's, the none ID, then the bodies
    // of C, B and A.
    if (ar.IsWriting())
    {
        for (ActorEvent* e = pHead; e; e = e->m_pNext)
        {
            u32 dwClassID = e->GetClass();
            ar.Serialize(dwClassID);
            e->SerializeHead(ar);
            if (ActorEvent** slot = events.Append())
                *slot = e;
        }
        u32 dwNone = ActorEventClassID::kNone;
        ar.Serialize(dwNone);
    }
    else
    {
        // Any chain held before reading is deleted whole, since its head owns its successors.
        delete pHead;
        pHead = nullptr;
        for (ActorEvent** link = &pHead; !ar.IsFailed();)
        {
            u32 dwClassID = ActorEventClassID::kNone;
            ar.Serialize(dwClassID);
            if (ar.IsFailed() || dwClassID == ActorEventClassID::kNone)
                break;
            ActorEvent* e = CreateActorEvent(dwClassID);
            const char* pszRefused = !e ? "Unknown ClassID in ActorEvent::SerializePtr"
                                     : dwCategory && e->GetCategory() != dwCategory
                                         ? "ActorEvent::SerializePtr: an event of another kind in the chain"
                                         : nullptr;
            // A refused event is never appended or linked, so it is deleted on its own here. An
            // Append that yields no slot fails the archive without a dialog.
            ActorEvent** slot = pszRefused ? nullptr : events.Append();
            if (!slot)
            {
                if (pszRefused)
                    ErrorDialog(pszRefused, __FILE__, __LINE__);
                delete e;
                ar.Fail();
                break;
            }
            *slot = e;
            *link = e;
            // Linking before the head is read keeps every built event reachable from pHead, which
            // the failure cleanup below hands on.
            link = &e->m_pNext;
            e->SerializeHead(ar);
        }
    }
    // This runs in both directions; after a failure no further bodies are read or written.
    for (int i = events.Count() - 1; i >= 0 && !ar.IsFailed(); --i)
        events[i]->Serialize(ar);
    if (ar.IsLoading() && ar.IsFailed())
    {
        DeleteOnceHandlesBound(ar, pHead);
        pHead = nullptr;
    }
}

// Only the first occurrence is spliced out. The walk holds a pointer to the link itself, so
// removing the first event updates pHead.
void ActorEvent::Unlink(ActorEvent*& pHead, ActorEvent* e)
{
    for (ActorEvent** link = &pHead; *link; link = &(*link)->m_pNext)
        if (*link == e)
        {
            *link = e->m_pNext;
            e->m_pNext = nullptr;
            return;
        }
}

void ActorEvent::UpdateLinkTransformAll(ActorEvent* pHead, Matrix3* pLink, bool bToWorld)
{
    for (ActorEvent* e = pHead; e; e = e->m_pNext)
        e->UpdateLinkTransform(pLink, bToWorld);
}

void ActorEventWithDuration::Serialize(Archive& ar)
{
    ar.Serialize(m_fElapsed);
    ar.Serialize(m_fReserved);
}
