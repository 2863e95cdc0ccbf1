#pragma once
// The base of the tasks a computer-controlled actor carries out with one other actor, its
// partner: the heal task (the partner is the patient) and the partner-assist tasks (boost,
// throw-self, lift-up). Each is a machine of one-byte modes whose first three are the common
// UNINITIALISED, FAIL and SUCCEDED; it advances on the actor's macro-state changes (0x180001,
// forwarded by the senses) and drives the stick or a walk in between.
//
// None of them stores its mode or its partner: read back from a stored game such a task has
// nothing to carry on with, so it fails at its first evaluation and the controller moves on.

#include "Common/ai/AITask.h"

class AIPartnerTask : public AITask
{
public:
    // The actor entered an animation state; its VarInt parameter is the state's macro state.
    static constexpr u32 MSG_MACRO_STATE = 0x180001;

    using AITask::Init;
    // [VarInt priority, VarGUID partner] (resolved in the owner's scene); the sender becomes the
    // origin. Refused without a partner.
    bool Init(Handle<Actor> owner, const VarMessage& order) override;
    // With a partner: the base's Init, the partner, and the kind's first mode of its own (3);
    // without one the task fails and false is returned.
    bool Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<Actor> partner);
    // The task's record only; a task read back fails (see above).
    void Serialize(Archive& ar) override;
    // A macro-state change may change the mode; every message then goes to the action.
    bool MessageProc(const VarMessage& msg, Var*& result) override;

    // Nothing for the mode the task is in; otherwise the kind's steps for the new mode, then the
    // status of the mode (a mode beyond the kind's table is reported and keeps the status).
    void SetMode(u8 iMode);

    u8 m_Mode = AITASK_MODE_UNINITIALISED;
    Handle<Actor> m_hPartner; // the patient of the heal task

protected:
    // The kind's steps on entering iMode (the mode is still the old one).
    virtual void EnterMode(u8 iMode) = 0;
    // The kind's last mode; the report's source when a mode beyond it is asked for.
    virtual u8 LastMode() const = 0;
    // The mode a macro-state change leads to; the current one when it changes nothing.
    virtual u8 ModeOnMacroState(u8 iMacroState) const = 0;
    // Whether the partner is there (set and not destroyed).
    bool PartnerPresent() const;
};
