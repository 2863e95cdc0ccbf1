/*
 * Holds an actor's lock as the handle m_hManipulate, the only state kept here. Init joins the
 * owner and calls RequestManipulate, which drops any held lock through SetManipulate and keeps
 * whatever handle the object's reply carries. GetManipulate and GetTarget read the lock back, and
 * a destroyed lock or object reads as null. UnlockMessage posts the animated object's state and
 * the owner's GUID to the object. MessageProc re-targets through RetargetObject and
 * RequestManipulate. Destroy and Serialize both act on the same handle.
 */
#include "Common/manipulate/TargetLockonController.h"

#include "Common/actor/Actor.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Entity.h"

VEK_DEFINE_NAMED_CLASS(TargetLockonController, LockonController, CLASS_LOCKON_CONTROLLER, "LockonController",
                       "Lockon controller")

namespace
{
constexpr u32 kMsgManipulateRequest = 0x70001;
}

void TargetLockonController::Init(Handle<Actor> owner, Handle<Entity> entity)
{
    // An owner that is null or not an actor raises the dialog but is still joined below.
    if (owner.IsNull() || !owner->IsA(CLASSOF(Actor)))
        AssertDialog("owner->IsA (CLASSOF (Actor))", "LockonController", 48);
    SetOwner(Handle<ControlledObject>(owner), kDefaultPriority);
    RequestManipulate(Handle<BaseObject>(entity));
}

void TargetLockonController::RequestManipulate(Handle<BaseObject> object)
{
    // Let go of before it is destroyed, so that its end does not end this controller too.
    SetManipulate(Handle<ManipulateController>(), false);
    const Handle<ControlledObject> owner = GetOwner();
    // Returning here comes after the old lock is gone, so a null or destroyed object leaves the
    // controller unlocked.
    if (object.IsNull() || object->IsDestroyed() || owner.IsNull())
        return;
    Var* result = nullptr;
    // Only a VarHandle reply becomes the lock; no reply or any other type leaves m_hManipulate
    // null.
    object->MessageSend(owner, kMsgManipulateRequest, nullptr, result, false);
    if (const VarHandle* lock = result ? result->As<VarHandle>() : nullptr)
        m_hManipulate = lock->m_hBT;
    // The reply is owned here and deleted whatever its type.
    delete result;
}

void TargetLockonController::SetManipulate(Handle<ManipulateController> h, bool bDestroyFirst)
{
    // Passing the handle already held destroys nothing.
    if (h == m_hManipulate)
        return;
    const Handle<ManipulateController> old = m_hManipulate;
    // Without bDestroyFirst the new handle is stored before old is destroyed, so old's end no
    // longer finds itself held; with it, old is still held while it is destroyed. Both paths store
    // h afterwards.
    if (!bDestroyFirst)
        m_hManipulate = h;
    if (old.IsValid() && !old->IsDestroyed())
        old->Destroy();
    m_hManipulate = h;
}

Handle<ManipulateController> TargetLockonController::GetManipulate()
{
    m_hManipulate.Validate();
    return m_hManipulate;
}

Handle<Entity> TargetLockonController::GetTarget()
{
    const Handle<ManipulateController> lock = GetManipulate();
    Handle<Entity> target;
    if (lock.IsValid())
        target = lock->GetManipObject();
    if (target.IsValid() && target->IsDestroyed())
        target.SetHandle(nullptr);
    return target;
}

void TargetLockonController::UnlockMessage(Handle<ManipulateController> h)
{
    const Handle<ControlledObject> owner = GetOwner();
    const Handle<ControlledObject> object = h.IsValid() ? h->GetManipObject() : Handle<ControlledObject>();
    // Only a live animated object with a state machine is told; every other case posts nothing.
    if (owner.IsNull() || object.IsNull() || object->IsDestroyed() || !object->IsA(CLASSOF(AnimObject)))
        return;
    AnimObject& animated = static_cast<AnimObject&>(*object);
    AnimObject::StateMachineContext ctx;
    if (!animated.GetStateMachine(ctx))
        return;
    VarArray* param = new VarArray;
    if (param->m_apVars.Resize(2))
    {
        // The payload order is fixed: the internal state first, then the owner's GUID.
        param->m_apVars[0] = new VarInt(AnimObject::GetInternalState(ctx.m_pSM));
        VarGUID* guid = new VarGUID;
        guid->m_GUID = owner->m_GUID;
        param->m_apVars[1] = guid;
    }
    object->MessagePost(owner, MSG_UNLOCKED, param, false, 0.0f);
}

Handle<BaseObject> TargetLockonController::RetargetObject(const VarMessage& msg) const
{
    const Handle<ControlledObject> owner = GetOwner();
    VarGUID guid;
    // The GUID parameter is read relative to the owner, with the owner as its implicit target.
    guid.EvaluateParam(owner, msg);
    guid.SetImplicit(Handle<BaseTarget>(owner));
    Handle<BaseObject> object;
    object = guid.m_hBT;
    return object;
}

bool TargetLockonController::MessageProc(const VarMessage& msg, Var*& result)
{
    // Returning false leaves every other message to the caller's handling.
    if (u32(msg.m_nID) != MSG_RETARGET)
        return false;
    // True is returned even when no object is found, and then the current lock stays.
    if (const Handle<BaseObject> object = RetargetObject(msg); object.IsValid())
        RequestManipulate(object);
    return true;
}

void TargetLockonController::Destroy()
{
    // The self handle keeps this controller alive while the base leaves the chain and the lock is
    // destroyed while still held.
    const Handle<BaseController> self = KeepAlive();
    BaseController::Destroy();
    SetManipulate(Handle<ManipulateController>(), true);
}

void TargetLockonController::Serialize(Archive& ar)
{
    const u16 version = ar.Version();
    // Loading clears the handle before it is read, so no earlier lock survives a load.
    if (version >= kFirstHandleRecord)
    {
        if (ar.IsLoading())
            m_hManipulate.SetHandle(nullptr);
        m_hManipulate.Serialize(ar);
        return;
    }
    // Older forms are only read and their values discarded. From 61 there is a word, from 62 a
    // flag, and a set flag adds a point and another word. Writing an old version writes nothing.
    if (ar.IsWriting() || version < kFirstOldWord)
        return;
    u32 skipped = 0;
    ar.Serialize(skipped);
    if (version < kFirstOldFlag)
        return;
    u8 flag = 0;
    ar.Serialize(flag);
    if (flag == 0)
        return;
    Vector3 point;
    point.Serialize(ar);
    ar.Serialize(skipped);
}
