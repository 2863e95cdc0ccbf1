#pragma once
// TargetLockonController (class 2021, stored and registered as "LockonController"): an actor's
// hold on what it is locked onto. The lock itself is a manipulate controller the target handed to
// the actor through the manipulate handshake (0x70001), or one made for a point of the landscape;
// this controller keeps it, names the target, tells the object when the lock is let go and locks
// onto another object when told to (0x60005). The AI locks on with it; the player's lock-on
// (PlayerLockonController) adds the aim. Its C++ name differs from its stored name because the
// actor's abstract base, through which the actor asks about its lock-on, carries that name.

#include "Common/actor/LockonController.h"

class BaseObject;

class TargetLockonController : public LockonController
{
    VEK_DECLARE_CLASS(TargetLockonController)

public:
    // The lock-on messages (group 0x06).
    enum : u32
    {
        MSG_EFFECT_ON = 0x60002,  // to the entity chosen by the player's aim
        MSG_EFFECT_OFF = 0x60003,
        MSG_UNLOCKED = 0x60004,   // [VarInt its state, VarGUID the actor] to the object let go
        MSG_RETARGET = 0x60005,   // VarGUID: lock onto that object instead
    };
    // Record gates (chunk versions): the old forms' skipped words from 61 and their flag from 62;
    // the lock's handle from 116.
    static constexpr u16 kFirstOldWord = 61;
    static constexpr u16 kFirstOldFlag = 62;
    static constexpr u16 kFirstHandleRecord = 116;

    // Joins the actor (which must be one; another owner is reported and joined) at the class's
    // default priority, then asks the entity (null: none yet) for a lock.
    void Init(Handle<Actor> owner, Handle<Entity> entity) override;
    // Lets go of any lock (destroyed once let go of, so that its end leaves this controller),
    // then asks the object for a new one (0x70001); nothing comes back from an object that offers
    // none, which leaves the controller unlocked.
    void RequestManipulate(Handle<BaseObject> object);
    // Holds h instead of the lock held, which is destroyed: first while still held (its end may
    // end this controller too) with bDestroyFirst, else after letting go of it.
    void SetManipulate(Handle<ManipulateController> h, bool bDestroyFirst) override;
    // The lock held; null when it is none or was destroyed.
    Handle<ManipulateController> GetManipulate() override;
    // The object manipulated, when it is an entity.
    Handle<Entity> GetTarget() override;
    // Tells an object with a state machine, manipulated through h, that the actor let go of it.
    void UnlockMessage(Handle<ManipulateController> h);
    // Re-targeting (0x60005); every other message goes to the base.
    bool MessageProc(const VarMessage& msg, Var*& result) override;
    // Leaves the chain, then destroys the lock.
    void Destroy() override;
    // The lock's handle (no base controller record); older forms are skipped.
    void Serialize(Archive& ar) override;

    Handle<ManipulateController> m_hManipulate;

protected:
    // The object the re-target message names, found in the owner's scene; null when none.
    Handle<BaseObject> RetargetObject(const VarMessage& msg) const;
};
