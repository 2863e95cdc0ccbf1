/*
 * Gives a scene object its manipulation controller on demand and records the manipulation asked
 * for, reached by a direct call or by a registered object message. Nothing here plays an
 * animation: the controller only keeps the last pair of values.
 */
#include "Common/player/ManipulateAnimController.h"

#include "Common/object/BaseObject.h"
#include "Common/object/ObjectMessageHandlers.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"

VEK_DEFINE_CLASS(ManipulateAnimController, BaseController, CLASS_MANIPULATE_ANIM_CONTROLLER,
                 "ManipulateAnimController")

namespace
{
// 0xF0003 [a, b] to a scene object: play manipulation (a, b) on it. An array shorter than two
// elements is not handled.
bool PlayManipulateMessage(ControlledObject& self, const VarMessage& msg, Var*& result)
{
    const VarArray* args = msg.m_pParam ? msg.m_pParam->As<VarArray>() : nullptr;
    // Only a scene object whose message carries an array of at least two elements is handled;
    // false leaves the message to other handlers.
    if (!self.IsA(CLASSOF(BaseObject)) || !args || args->Count() < 2)
        return false;
    const Handle<ControlledObject> owner(&self);
    // Elements 0 and 1 of the message are read as integers on behalf of the receiving object.
    const int a = VarInt(owner, msg, 0).m_nInt;
    const int b = VarInt(owner, msg, 1).m_nInt;
    ManipulateAnimController::PlayManipulate(Handle<BaseObject>(static_cast<BaseObject*>(&self)), a, b);
    return true;
}

// Built at static initialisation, tying the play-manipulation message to the handler above.
const ObjectMessageRegistrar s_PlayManipulate(BaseObject::MSG_PLAY_MANIPULATE, PlayManipulateMessage);
}

void ManipulateAnimController::PlayManipulate(Handle<BaseObject> obj, int a, int b)
{
    if (obj.IsNull())
        return;
    Handle<BaseController> c = obj->GetController(CLASS_MANIPULATE_ANIM_CONTROLLER);
    if (c.IsNull())
    {
        // The new controller joins the object's chain at the default priority, so a later call
        // finds it there instead of making another.
        c = Create(CLASS_MANIPULATE_ANIM_CONTROLLER);
        if (c.IsNull())
            return;
        c->SetOwner(Handle<ControlledObject>(obj), kDefaultPriority);
    }
    ManipulateAnimController* m = static_cast<ManipulateAnimController*>(c.Ptr());
    // A later request overwrites this pair; no earlier request is kept.
    m->m_iManipulate = a;
    m->m_iAnim = b;
}
