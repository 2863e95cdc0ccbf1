#pragma once
// Handlers of the generic object messages whose values or services belong to libraries above the
// object model (resources, time bars, sound materials, animated objects, manipulation). Each
// such library registers its handler for the ID before main; ControlledObject::MessageProc hands
// it the IDs it does not answer itself. Without a handler the message is not handled.

#include "Common/base/Types.h"

class ControlledObject;
class Var;
class VarMessage;

// True when it handled the message; a result it leaves belongs to the sender.
typedef bool (*ObjectMessageHandler)(ControlledObject& self, const VarMessage& msg, Var*& result);

class ObjectMessageHandlers
{
public:
    static constexpr int kMaxHandlers = 16;

    // Registers the handler of an ID; an ID takes one handler (a second one is reported).
    static void Register(u32 id, ObjectMessageHandler handler);
    // The handler of the ID, or null.
    static ObjectMessageHandler Find(u32 id);
};

// Registers a handler from a static initialiser.
struct ObjectMessageRegistrar
{
    ObjectMessageRegistrar(u32 id, ObjectMessageHandler handler) { ObjectMessageHandlers::Register(id, handler); }
};
