#pragma once
// ControlledMessage: a message in a controlled object's queue of posted messages (and the message
// a send builds): the message itself and the link to the next one in the queue.

#include "Common/object/VarMessage.h"

class ControlledMessage : public VarMessage
{
public:
    // flags: VarMessage::Broadcast or 0; delay: seconds before it is due.
    ControlledMessage(Handle<ControlledObject> sender, unsigned long id, Var* param, unsigned short flags, float delay);

    ControlledMessage* m_pNext; // the next message of the receiver's queue
};
