#include "Common/object/ControlledMessage.h"

#include <cmath>

#include "Common/object/ControlledObject.h"

ControlledMessage::ControlledMessage(Handle<ControlledObject> sender, unsigned long id, Var* param,
                                     unsigned short flags, float delay)
    : VarMessage(sender, id, param, flags, delay), m_pNext(nullptr)
{
}

// The queue is sorted by remaining delay; a message goes behind every message due no later than
// itself, so equal delays keep their posting order. A delay that is not a number counts as 0: at
// the head of the queue it would hold back every message behind it for ever. A destroyed object
// is never updated again, so what is posted to it is dropped at once (kept, a message holding a
// handle to its own receiver would keep the object from ever being freed).
void ControlledObject::MessagePost(Handle<ControlledObject> sender, unsigned long id, Var* param, bool broadcast,
                                   float delay)
{
    if (IsDestroyed())
    {
        delete param;
        return;
    }
    if (std::isnan(delay))
        delay = 0.0f;
    Enqueue(new ControlledMessage(sender, id, param, broadcast ? VarMessage::Broadcast : 0, delay));
}

void ControlledObject::Enqueue(ControlledMessage* msg)
{
    ControlledMessage** link = &m_pMessages;
    while (*link && (*link)->m_fTime <= msg->m_fTime)
        link = &(*link)->m_pNext;
    msg->m_pNext = *link;
    *link = msg;
}

void ControlledObject::MessageSend(Handle<ControlledObject> sender, unsigned long id, Var* param, Var*& result,
                                   bool broadcast)
{
    ControlledMessage msg(sender, id, param, broadcast ? VarMessage::Broadcast : 0, 0.0f);
    result = ProcessMessage(&msg);
}

void ControlledObject::MessageSend(Handle<ControlledObject> sender, unsigned long id, Var* param, bool broadcast)
{
    Var* result = nullptr;
    MessageSend(sender, id, param, result, broadcast);
    delete result;
}

// A broadcast reaches every controller and then the object, and nobody's answer is kept.
// Otherwise the first controller that consumes the message ends the dispatch with its answer; when
// none does, the object's own handler answers.
Var* ControlledObject::ProcessMessage(ControlledMessage* msg)
{
    const bool broadcast = msg->m_Flags.TestFlag(VarMessage::Broadcast);
    Var* result = nullptr;
    bool consumed = false;
    if (SomeControllerHears())
        ForEachController(Successor::Saved, [&](BaseController& c) {
            result = nullptr;
            consumed = c.MessageProc(*msg, result) && !broadcast;
            if (!consumed)
                delete result;
            return consumed;
        });
    if (consumed)
        return result;
    result = nullptr;
    MessageProc(*msg, result);
    if (!broadcast)
        return result;
    delete result;
    return nullptr;
}

bool ControlledObject::SomeControllerHears() const
{
    for (const BaseController* c = mControllers.Ptr(); c; c = c->m_hNext.Ptr())
        if (!c->HearsNothing())
            return true;
    return false;
}

// Every message in the queue when the call ends has had dt taken off exactly once. A message
// posted by a handler during the call lands by the delays not yet advanced: at the head it is
// looked at in this call, further back it has dt taken off below.
void ControlledObject::ProcessMessages(float dt)
{
    while (m_pMessages)
    {
        ControlledMessage* msg = m_pMessages;
        msg->m_fTime -= dt;
        if (!(msg->m_fTime <= 0.0f))
            break;
        m_pMessages = msg->m_pNext;
        delete ProcessMessage(msg);
        delete msg;
    }
    if (!m_pMessages)
        return;
    for (ControlledMessage* msg = m_pMessages->m_pNext; msg; msg = msg->m_pNext)
        msg->m_fTime -= dt;
}

void ControlledObject::MessagePurge(unsigned long id)
{
    ControlledMessage** link = &m_pMessages;
    while (*link)
    {
        ControlledMessage* msg = *link;
        if (u32(msg->m_nID) != u32(id))
        {
            link = &msg->m_pNext;
            continue;
        }
        *link = msg->m_pNext;
        delete msg;
    }
}

void ControlledObject::DeleteMessages()
{
    while (m_pMessages)
    {
        ControlledMessage* msg = m_pMessages;
        m_pMessages = msg->m_pNext;
        delete msg;
    }
}
