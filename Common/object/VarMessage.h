#pragma once
// VarMessage: a message held as data. It is what travels through an object's message queue, the
// entry of a relay table, the action of a time-bar block or an animation event, and a value of
// its own, so a message can be the parameter of another message or the source of an evaluation.
// For a message built by a send or post, m_Object holds the sender; for a stored message it names
// the object to deliver to (found by GUID in the scene when the message is run), the null GUID
// leaving the choice to the flags.

#include "Common/base/Flags.h"
#include "Common/object/VarObject.h"

class VarMessage : public Var
{
    VEK_DECLARE_VAR(VarMessage)

    enum : u16
    {
        Broadcast = 0x1,    // every controller and then the object see it; answers dropped
        Sender = 0x2,       // run without a resolved object: goes to the other party, not to self
        EarlyExecute = 0x4, // a relayed stored message is sent at once instead of posted with its delay
        Intercept = 0x8,    // read by the message controller
    };

    // Flags 0, ID -1, no delay, no object, no parameter.
    VarMessage();
    // A message from sender (its GUID and a handle to it; both null for a null sender). The
    // message takes over param.
    VarMessage(Handle<ControlledObject> sender, unsigned long id, Var* param, unsigned short flags, float delay);
    // Copies: the same flags, ID, delay, GUID and cached handle, and a clone of the parameter.
    VarMessage(const VarMessage& src);
    VarMessage& operator=(const VarMessage& src);
    ~VarMessage() override;

    // Sends the message at once and returns the answer (the caller owns it; null for none). The
    // target is the object the GUID names in self's scene (resolved when self is placed in a
    // scene; otherwise the object cached before), else other with the "Sender" flag, else self.
    // A clone of the parameter goes with it, from self; the delay plays no part.
    Var* Run(Handle<ControlledObject> self, Handle<ControlledObject> other);
    // The same without the GUID: to other with the "Sender" flag, else to self.
    Var* RunConst(Handle<ControlledObject> self, Handle<ControlledObject> other) const;

    Flags16 m_Flags;
    s32 m_nID;      // group << 16 | index: the group names the receiving family
    f32 m_fTime;    // delay in seconds before a posted message is handled
    VarGUID m_Object;
    Var* m_pParam;  // owned; null for none

private:
    Var* SendTo(const Handle<ControlledObject>& target, const Handle<ControlledObject>& self) const;
    bool HasHandleForm(const Archive& ar) const;
    void SerializeObjectHandle(Archive& ar);
};

// The message text: its object's GUID, ID, flags, delay and parameter.
OutputStream& operator<<(OutputStream& os, const VarMessage& msg);
