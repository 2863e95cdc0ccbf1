#pragma once
// ControlledObject: the base of every object that acts on its own in a level (the scene objects and
// the scene itself). It carries a chain of controllers in descending priority, a 16-bit word of
// object flags and a queue of posted messages. Update is the one place where an object advances in
// time and fixes the order in which everything attached to it runs within a micro-step.

#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/base/Timer.h"
#include "Common/object/BaseController.h"
#include "Common/object/Name.h"

class ControlledMessage;
class Pose;
class ResourceHandle;
class SceneBase;
class VarArray;
struct InventoryAttachRequester;

class ControlledObject : public BaseTarget, public virtual Name
{
    VEK_DECLARE_ABSTRACT_CLASS(ControlledObject)

    // Object flags (mFlags). 0x0004, 0x0100 and 0x0200 belong to the scene and its entities.
    enum : u16
    {
        UPDATE_PENDING = 0x0001,  // still to be updated in the current micro-step
        IN_ANIM_LIST = 0x0002,    // on one of the scene's animation lists
        HAS_CHILDREN = 0x0008,    // carries at least one inventory child
        HAS_PARENT = 0x0010,      // is the inventory child of another object
        LEAVE_ANIM_LIST = 0x0020, // the animation lists drop the object at their next pass
        VISIBLE = 0x0040,         // passed the scene's visibility test in its last update
        WAS_VISIBLE = 0x0080,     // VISIBLE as it stood before the last update
    };

    // The frame tick every updating object posts to itself (broadcast, parameter: dt as a float).
    static constexpr u32 MSG_FRAME_TICK = 0x10001;

    ControlledObject();
    ~ControlledObject() override;

    // One step of the object (dt: the micro-step in seconds). Runs only while UPDATE_PENDING is
    // set, in this order: visibility, contribution and proximity (objects in a scene); constraints;
    // the controllers' done bits cleared; the frame tick posted to itself; the due messages; the
    // controllers' Animate; the object's own Animate; the controllers' PostAnimate; UPDATE_PENDING
    // cleared; Validate.
    void Update(float dt);

    // Identity, the old name field of early level files, the object flags. The controllers and the
    // queued messages are not part of the record.
    void Serialize(Archive& ar) override;
    // After a level is read and its handles bound: every controller's Fixup, then the inventory
    // links are repaired (ValidateAttach).
    virtual void Fixup(Archive& ar);
    // Leaves the inventory parent, lets every inventory child go, destroys every controller,
    // marks the object destroyed and drops its queued messages.
    void Destroy() override;
    // Passes a warp (a jump in place) on to every controller.
    virtual void NotifyWarp(bool b);
    // The object's own work of a step; nothing here.
    virtual void Animate(float dt) {}
    // Every controller's UpdateConstraints, in chain order.
    virtual void UpdateConstraints(float dt);
    virtual void Validate() {}
    // The object's own handler, last in every dispatch: true when it handled the message. It
    // answers the generic object messages (group 0x01); a few of them, whose values belong to
    // libraries above the object model, are answered by the handler registered for the ID
    // (ObjectMessageHandlers). A parameter array shorter than an ID reads leaves the message
    // unhandled.
    virtual bool MessageProc(const VarMessage& msg, Var*& result);
    // The scene of the object: a scene object's scene, a scene itself; null otherwise.
    virtual Handle<SceneBase> FindScene();

    // Starts a time bar on the object's scene (not on this object, so it outlives it); the
    // time-bar controller takes its parameter values from params. Repeat: the number of passes,
    // 0 for no end.
    void PlayTimeBar(const ResourceHandle& timeBar, VarArray& params, int repeat);
    // The last step of PlayTimeBar: hands the new time-bar controller its time bar, parameters
    // and repeat count and attaches it to the scene. Installed by the library that holds the
    // time-bar controller; without it the controller is released unused.
    typedef void (*TimeBarStarter)(Handle<BaseController> controller, Handle<SceneBase> scene,
                                   const ResourceHandle& timeBar, VarArray& params, int repeat);
    static TimeBarStarter InstallTimeBarStarter(TimeBarStarter starter);

    // Inventory links: this object becomes the inventory child of parent (leaving any parent
    // first). Refused (reported) when parent is this object or is carried by it.
    void AttachMe(Handle<ControlledObject> parent, const InventoryAttachRequester& req);
    void AttachMe(Handle<ControlledObject> parent, int index, const Pose* pose);
    // Leaves the inventory parent; the parent is told with 0x10025.
    void UnAttachMe();
    Handle<ControlledObject> GetParent() const;
    // The i-th inventory child in chain order (the latest attached first), or null.
    Handle<ControlledObject> GetChild(int i) const;
    // The object with this GUID anywhere in the inventory tree below this object, or null. An
    // object met a second time on the way down (links from bad data) is not searched again.
    Handle<ControlledObject> FindChild(const VEK_GUID& guid);
    // After reading: drops the half links whose partner does not link back, and sets
    // HAS_PARENT and HAS_CHILDREN from the links that remain.
    void ValidateAttach();

    // The object's script variables, through its variable controller: true and the value when
    // variable id exists with the kind asked for.
    bool GetVarFlags(int id, Flags& value);
    bool GetVarInt(int id, int& value);
    bool GetVarFloat(int id, float& value);
    // Assigns the variable (converted to its kind); true whether or not it exists.
    bool SetVarFloat(int id, float value);
    bool HasVar(int id);

    // Takes the controller into the chain (out of its old owner's first): before every controller
    // of lower or equal priority.
    void AddController(Handle<BaseController> bc);
    // Takes the controller out of the chain; false when it is not in it.
    bool RemoveController(Handle<BaseController> bt);
    Handle<BaseController> GetFirstController() const { return mControllers; }
    // From start (or the first controller) on: the first of exactly that class, or null.
    Handle<BaseController> GetController(unsigned long classID) const;
    Handle<BaseController> GetController(unsigned long classID, Handle<BaseController> start) const;
    // The same for the class or a subclass of it.
    Handle<BaseController> GetControllerIsA(const Class* pClass) const;
    Handle<BaseController> GetControllerIsA(const Class* pClass, Handle<BaseController> start) const;
    int NumControllers() const;
    // Controller i of the chain (0 or less: the first); null at or past the end.
    Handle<BaseController> GetControllerByIndex(int i) const;

    // Messages. The receiver takes over param; a null sender is allowed.
    // Queues the message: handled in a later update once its delay has run out (dropped at once
    // when the object has been destroyed, as it is never updated again).
    void MessagePost(Handle<ControlledObject> sender, unsigned long id, Var* param, bool broadcast, float delay);
    // Handles the message at once; the caller owns the result (null when there is none).
    void MessageSend(Handle<ControlledObject> sender, unsigned long id, Var* param, Var*& result, bool broadcast);
    // The same, dropping any result.
    void MessageSend(Handle<ControlledObject> sender, unsigned long id, Var* param, bool broadcast);
    // Dispatches one message to the controllers and the object; msg stays the caller's.
    Var* ProcessMessage(ControlledMessage* msg);
    // Advances the queue by dt and handles every message that has become due, in queue order.
    void ProcessMessages(float dt);
    // Drops every queued message with this ID.
    void MessagePurge(unsigned long id);

    // The screen contribution (0 nothing, about 1 the whole view) as the byte objects keep.
    static u8 ContributionByte(float contribution);

    Handle<BaseController> mControllers; // the first controller; each holds the next in m_hNext
    Flags16 mFlags;
    ControlledMessage* m_pMessages; // the posted messages by remaining delay; owned

protected:
    // A handle that keeps the object through a call that may let go of its last handle; null
    // while the object is being deleted.
    Handle<ControlledObject> KeepAlive();

    // What the update asks of an object placed in a scene; a plain controlled object is in none.
    // True when the object has a scene; firstList tells whether the scene is updating its first
    // animation list and camera (everything counts as visible and near then).
    virtual bool InScene(bool& firstList) const { return false; }
    // True when the object's bounds are outside the view (frustum, occluders, current portals).
    virtual bool IsCulled() const { return false; }
    // The object's screen contribution and the proximity class of its centre.
    virtual float SceneContribution() const { return 0.0f; }
    virtual u8 SceneProximity() const { return 0; }
    // Keeps the measures of this update (the previous ones move aside).
    virtual void StoreSceneMeasures(u8 contribution, u8 proximity) {}

private:
    // Where a walk of the chain goes on after a call: with the successor the controller had
    // before the call (Animate, PostAnimate, messages, fixup), or with the one it has after the
    // call, so that a controller joining right behind it is reached (constraints, warps).
    enum class Successor
    {
        Saved,
        Present
    };

    // The controllers one walk of the chain has reached. Each is held until the walk ends, so none
    // is mistaken for another made later at the same address. Chains are short: the first few are
    // kept in place, more on the heap.
    class ControllerWalk
    {
    public:
        // False when there is no memory left to note it: the walk ends there.
        bool Reach(BaseController* controller);
        // The first controller from this one on, along the chain, not reached yet; null at the end.
        BaseController* FirstNotReached(BaseController* controller) const;

    private:
        static constexpr int kInPlace = 16;
        bool Reached(const BaseController* controller) const;

        Handle<BaseController> m_aInPlace[kInPlace];
        int m_nInPlace = 0;
        ReAllocArray<Handle<BaseController>> m_aMore;
    };

    void Step(float dt);
    void UpdateVisibility();
    void ClearControllerPasses();
    // The Animate or PostAnimate pass: each controller that is neither off nor done gets the done
    // bit and the call.
    void RunPass(u32 doneBit, void (BaseController::*hook)(float), float dt);
    bool InChain(const BaseController* controller) const { return controller->m_hOwner.Ptr() == this; }
    // Calls visit for each controller in chain order until it returns true; none twice, and none
    // that the walk has passed, whatever the calls do to the chain. After a call the walk goes on
    // with the successor the rule names (the present one only while the controller called stays
    // where it was, else the saved one); when that successor has left the chain, with the first
    // controller not yet reached, sought from the head. Controllers already reached are passed.
    template <class Visit>
    void ForEachController(Successor successor, Visit visit);
    BaseController* NextAfterCall(const BaseController& called, BaseController* saved, Successor successor) const;
    void Enqueue(ControlledMessage* msg);
    // False when every controller of the chain is known to answer no message: a dispatch has
    // nothing to hand them (a call would leave the message, the answer and the chain as they are).
    bool SomeControllerHears() const;
    void DeleteMessages();

    // Generic messages (ObjectMessages.cpp).
    bool GenericMessage(u32 id, const VarMessage& msg, Var*& result);
    void DropChildren(bool bActorsOnly);
    void RelayToGroup(u32 id, const VarMessage& msg);
    bool IsInGroup(const VarMessage& msg);
    void RelayByGuid(const VarMessage& msg, Var*& result);
    int NumInventoryChildren() const;

    // Inventory (Inventory.cpp).
    // True when object is this one or lies in its inventory tree.
    bool Carries(const ControlledObject* object);
    void DetachChildren();
    Var* AskVar(unsigned long id, Var& param);
    // The same with the variable's ID as the parameter.
    Var* AskVar(unsigned long id, int varID);

    static TimeBarStarter sm_pfnStartTimeBar;
};

// Profiling of object updates by kind: Actor, Entity, ParticleEmitter, Trigger, any other.
extern VEK_Timer sceneObjTimer[5];

template <class Visit>
void ControlledObject::ForEachController(Successor successor, Visit visit)
{
    ControllerWalk walk;
    Handle<BaseController> cur = mControllers;
    while (cur.IsValid() && walk.Reach(cur.Ptr()))
    {
        const Handle<BaseController> saved = cur->m_hNext;
        if (visit(*cur))
            return;
        cur.SetHandle(walk.FirstNotReached(NextAfterCall(*cur, saved.Ptr(), successor)));
    }
}
