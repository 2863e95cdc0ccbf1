/*
 * Runs a controlled object's per-step update and keeps its chain of controllers. Update times the
 * step under a profiling entry chosen by exact class and, while UPDATE_PENDING is set, runs Step,
 * which fixes the order of visibility, constraints, the self-posted frame tick, the due messages
 * and the Animate and PostAnimate passes. The chain is kept in descending priority through each
 * controller's m_hNext handle, and every walk over it goes through ForEachController, whose
 * NextAfterCall and ControllerWalk keep the walk going when a call changes the chain. Destroy
 * tears down inventory links and controllers under a handle that keeps the object alive.
 */
#include "Common/object/ControlledObject.h"

#include "Common/base/Diagnostics.h"
#include "Common/object/ControlledMessage.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarTypes.h"

VEK_DEFINE_ABSTRACT_CLASS(ControlledObject, BaseTarget, "ControlledObject")

VEK_Timer sceneObjTimer[5];

namespace
{
// The profiling entry of an object by its exact class.
VEK_Timer& SceneObjTimer(u32 classID)
{
    switch (classID)
    {
    case 1007: // Actor
        return sceneObjTimer[0];
    case 1000: // Entity
        return sceneObjTimer[1];
    case 1019: // ParticleEmitter
        return sceneObjTimer[2];
    case 1003: // Trigger
        return sceneObjTimer[3];
    default:
        return sceneObjTimer[4];
    }
}
}

ControlledObject::ControlledObject() : mFlags(0), m_pMessages(nullptr)
{
}

// Messages still queued go with the object.
ControlledObject::~ControlledObject()
{
    DeleteMessages();
}

void ControlledObject::Update(float dt)
{
    // The switch compares exact IDs, so a subclass whose class has an ID of its own falls to the
    // last entry.
    VEK_Timer& timer = SceneObjTimer(DynamicClass()->m_dwID);
    timer.Start();
    // The timer starts before this test, so the entry also counts the check for objects with no
    // step pending.
    if (mFlags.TestFlag(UPDATE_PENDING))
        Step(dt);
    timer.Stop();
}

void ControlledObject::Step(float dt)
{
    UpdateVisibility();
    UpdateConstraints(dt);
    // Cleared before any pass runs, so the done bits that RunPass sets mark only this step.
    ClearControllerPasses();
    // Delay 0 puts the tick behind every queued message already at 0 or less. ProcessMessages
    // below then takes dt off it and handles it in this same step when dt is 0 or more.
    MessagePost(Handle<ControlledObject>(this), MSG_FRAME_TICK, new VarFloat(dt), true, 0.0f);
    ProcessMessages(dt);
    RunPass(BaseController::CONTROLLER_ANIMATED, &BaseController::Animate, dt);
    Animate(dt);
    RunPass(BaseController::CONTROLLER_POSTANIMATED, &BaseController::PostAnimate, dt);
    // Cleared only after all the passes, so a second Update in the same micro-step does nothing.
    mFlags.ClearFlags(UPDATE_PENDING);
    Validate();
}

void ControlledObject::UpdateVisibility()
{
    bool firstList = false;
    // Outside a scene, the visibility bits and the stored measures are left as they were.
    if (!InScene(firstList))
        return;
    const bool visible = firstList || !IsCulled();
    // WAS_VISIBLE must copy VISIBLE before VISIBLE is overwritten below. With the order swapped,
    // both bits would hold the new value.
    if (mFlags.TestFlag(VISIBLE))
        mFlags.SetFlags(WAS_VISIBLE);
    else
        mFlags.ClearFlags(WAS_VISIBLE);
    if (visible)
        mFlags.SetFlags(VISIBLE);
    else
        mFlags.ClearFlags(VISIBLE);
    // An object that is not visible stores 0 however much it covers. A contribution of 0.5 scales
    // to 127.5 and is stored as 127.
    const u8 contribution = visible ? ContributionByte(SceneContribution()) : 0;
    StoreSceneMeasures(contribution, firstList ? 0 : SceneProximity());
}

// Above the whole view the byte saturates at 255 instead of keeping the low 8 bits of the product:
// a larger share of the screen must never read as a smaller one.
u8 ControlledObject::ContributionByte(float contribution)
{
    const float scaled = contribution * 255.0f;
    // The negated test also sends NaN and negative products to 0.
    if (!(scaled > 0.0f))
        return 0;
    // A contribution of 1.2 scales to 306 and is stored as 255.
    return scaled >= 255.0f ? 255 : u8(scaled);
}

void ControlledObject::ClearControllerPasses()
{
    for (BaseController* c = mControllers.Ptr(); c; c = c->m_hNext.Ptr())
        c->ClearFlags(BaseController::CONTROLLER_ANIMATED | BaseController::CONTROLLER_POSTANIMATED);
}

void ControlledObject::RunPass(u32 doneBit, void (BaseController::*hook)(float), float dt)
{
    // Setting the done bit before the call means a re-entered pass skips this controller rather
    // than running it twice.
    const u32 skip = BaseController::CONTROLLER_OFF | doneBit;
    // With the saved successor, a controller that the hook inserts right behind the caller is not
    // reached in this pass.
    ForEachController(Successor::Saved, [skip, doneBit, hook, dt](BaseController& c) {
        if (!c.TestFlags(skip))
        {
            c.SetFlags(doneBit);
            (c.*hook)(dt);
        }
        return false;
    });
}

void ControlledObject::UpdateConstraints(float dt)
{
    // With the present successor, a controller that joins right behind the one just called is
    // reached in this same walk.
    ForEachController(Successor::Present, [dt](BaseController& c) {
        c.UpdateConstraints(dt);
        return false;
    });
}

void ControlledObject::NotifyWarp(bool b)
{
    ForEachController(Successor::Present, [b](BaseController& c) {
        c.NotifyWarp(b);
        return false;
    });
}

BaseController* ControlledObject::NextAfterCall(const BaseController& called, BaseController* saved,
                                                Successor successor) const
{
    bool stayed = InChain(&called);
    if (stayed && saved && InChain(saved))
    {
        // Still in the chain, but it may have left and come back elsewhere: then the controller
        // that followed it is no longer behind it.
        const BaseController* c = called.m_hNext.Ptr();
        // Follows the chain on from called. Reaching its end without meeting saved means called
        // was moved somewhere behind saved.
        while (c && c != saved)
            c = c->m_hNext.Ptr();
        stayed = c == saved;
    }
    if (successor == Successor::Present && stayed)
        return called.m_hNext.Ptr();
    // Otherwise the walk restarts at the head, and FirstNotReached passes over the controllers
    // already visited. A null saved ends the walk.
    if (!saved || InChain(saved))
        return saved;
    return mControllers.Ptr();
}

bool ControlledObject::ControllerWalk::Reach(BaseController* controller)
{
    // Only a walk that reaches more than kInPlace controllers touches the heap.
    if (m_nInPlace < kInPlace)
    {
        m_aInPlace[m_nInPlace++].SetHandle(controller);
        return true;
    }
    // A null from Append makes the caller stop the walk, rather than go on without a record of a
    // controller it might then visit twice.
    Handle<BaseController>* more = m_aMore.Append();
    if (more)
        more->SetHandle(controller);
    return more != nullptr;
}

bool ControlledObject::ControllerWalk::Reached(const BaseController* controller) const
{
    for (int i = 0; i < m_nInPlace; ++i)
        if (m_aInPlace[i].Ptr() == controller)
            return true;
    for (int i = 0; i < m_aMore.Count(); ++i)
        if (m_aMore[i].Ptr() == controller)
            return true;
    return false;
}

BaseController* ControlledObject::ControllerWalk::FirstNotReached(BaseController* controller) const
{
    // Example: in the chain A B C with A and B reached, starting at A returns C.
    while (controller && Reached(controller))
        controller = controller->m_hNext.Ptr();
    return controller;
}

void ControlledObject::Fixup(Archive& ar)
{
    ForEachController(Successor::Saved, [&ar](BaseController& c) {
        c.Fixup(ar);
        return false;
    });
    ValidateAttach();
}

// A partner or controller let go of here may hold the object's last handle: the object is kept
// until the end.
void ControlledObject::Destroy()
{
    const Handle<ControlledObject> self = KeepAlive();
    UnAttachMe();
    DetachChildren();
    // Each pass destroys the current head, so the loop ends only once the chain is empty.
    while (mControllers.IsValid())
    {
        Handle<BaseController> first = mControllers;
        first->Destroy();
        // A controller whose Destroy left it in the chain would hold this loop for ever.
        if (mControllers == first)
            RemoveController(first);
    }
    // The object is marked destroyed before the queue is emptied, so a message posted from here on
    // is dropped by MessagePost. Messages posted earlier, while the controllers were destroyed,
    // are deleted just below.
    Target::Destroy();
    DeleteMessages();
}

Handle<ControlledObject> ControlledObject::KeepAlive()
{
    // Destroy is also reached from the deletion that follows the last handle: no handle then.
    return Handle<ControlledObject>((m_RefCnt & ~1u) != 0 ? this : nullptr);
}

void ControlledObject::Serialize(Archive& ar)
{
    // The order fixes the record layout, and reading must follow the same order.
    BaseTarget::Serialize(ar);
    Name::Serialize(ar);
    mFlags.Serialize(ar);
}

void ControlledObject::AddController(Handle<BaseController> bc)
{
    if (!VEK_ASSERT(bc.IsValid() and bc->IsA(CLASSOF(BaseController))))
        return;
    // The local handle keeps the old owner alive while it lets go of the controller. When the old
    // owner is this object, the controller is taken out and put back by priority.
    const Handle<ControlledObject> oldOwner = bc->m_hOwner;
    if (oldOwner.IsValid())
        oldOwner->RemoveController(bc);
    bc->m_hOwner.SetHandle(this);
    // An equal priority goes in front. Example: the chain 5, 3 plus a new 3 gives 5, new 3, old 3.
    if (mControllers.IsNull() || mControllers->m_Priority <= bc->m_Priority)
    {
        bc->m_hNext = mControllers;
        mControllers = bc;
        return;
    }
    BaseController* prev = mControllers.Ptr();
    while (prev->m_hNext.IsValid() && prev->m_hNext->m_Priority > bc->m_Priority)
        prev = prev->m_hNext.Ptr();
    bc->m_hNext = prev->m_hNext;
    prev->m_hNext = bc;
}

bool ControlledObject::RemoveController(Handle<BaseController> bt)
{
    if (!VEK_ASSERT(bt.IsValid() and bt->IsA(CLASSOF(BaseController))))
        return false;
    if (mControllers.IsNull())
        return false;
    if (mControllers == bt)
        mControllers = bt->m_hNext;
    else
    {
        BaseController* prev = mControllers.Ptr();
        while (prev->m_hNext.IsValid() && !(prev->m_hNext == bt))
            prev = prev->m_hNext.Ptr();
        // The end of the chain was reached without finding bt, and the chain is left unchanged.
        if (prev->m_hNext.IsNull())
            return false;
        prev->m_hNext = bt->m_hNext;
    }
    // Both links are released, so the removed controller holds no handle into the chain and
    // InChain reports it as gone.
    bt->m_hNext.SetHandle(nullptr);
    bt->m_hOwner.SetHandle(nullptr);
    return true;
}

Handle<BaseController> ControlledObject::GetController(unsigned long classID) const
{
    return GetController(classID, mControllers);
}

Handle<BaseController> ControlledObject::GetController(unsigned long classID, Handle<BaseController> start) const
{
    BaseController* c = start.Ptr();
    while (c && c->DynamicClass()->m_dwID != classID)
        c = c->m_hNext.Ptr();
    return Handle<BaseController>(c);
}

Handle<BaseController> ControlledObject::GetControllerIsA(const Class* pClass) const
{
    return GetControllerIsA(pClass, mControllers);
}

Handle<BaseController> ControlledObject::GetControllerIsA(const Class* pClass, Handle<BaseController> start) const
{
    BaseController* c = start.Ptr();
    while (c && !c->IsA(pClass))
        c = c->m_hNext.Ptr();
    return Handle<BaseController>(c);
}

int ControlledObject::NumControllers() const
{
    int count = 0;
    for (const BaseController* c = mControllers.Ptr(); c; c = c->m_hNext.Ptr())
        ++count;
    return count;
}

Handle<BaseController> ControlledObject::GetControllerByIndex(int i) const
{
    BaseController* c = mControllers.Ptr();
    // Example: in the chain A B, i = 2 walks past B and gives null.
    for (; c && i > 0; --i)
        c = c->m_hNext.Ptr();
    return Handle<BaseController>(c);
}

Handle<SceneBase> ControlledObject::FindScene()
{
    // A plain controlled object returns an empty handle.
    return Handle<SceneBase>();
}
