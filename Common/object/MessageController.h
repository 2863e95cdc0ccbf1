#pragma once
// MessageController (class 2036): the level designer's wiring between objects. A table of pairs,
// each an incoming message ID and the messages to send or post when the owner receives it. While
// it relays, the controller answers the queries 0xE0001-0xE0006 from the incoming message's
// parameter and object, so the relayed messages' parameters can refer back to them.

#include "Common/base/Array.h"
#include "Common/object/BaseController.h"
#include "Common/object/VarMessage.h"

class MessageController : public BaseController
{
    VEK_DECLARE_CLASS(MessageController)

    // The queries answered during a relay.
    enum : u32
    {
        QUERY_PARAM = 0xE0001,    // a copy of the incoming parameter
        QUERY_OBJECT = 0xE0002,   // a VarHandle of the incoming message's object
        QUERY_ELEMENT0 = 0xE0003, // 0xE0003-0xE0006: a copy of element 0-3 of the parameter
        QUERY_ELEMENT3 = 0xE0006,
    };

    struct MsgPair
    {
        // i32 ID, then the out-messages (u32 count and each message's record).
        void Serialize(Archive& ar);

        s32 m_nID = -1;
        OneAllocArray<VarMessage> m_aOut;
    };

    MessageController() = default;
    ~MessageController() override;

    // Joins owner's chain at the class's default priority.
    void Init(Handle<ControlledObject> owner);
    // The queries, or the relay of every pair whose ID is the message's. True only when an
    // out-message intercepted the message (its answer is in result).
    bool MessageProc(const VarMessage& msg, Var*& result) override;
    // A controller of the class with a copy of the table, in newOwner's chain.
    void Clone(Handle<ControlledObject> newOwner) override;
    void Destroy() override;
    // u32 pair count, then each pair; there is no base record. Reading needs an empty table.
    void Serialize(Archive& ar) override;

    // Relays are written to the general log (the game file's message-log preference).
    static void SetLogMessages(bool bLog) { sm_bLogMessages = bLog; }

    OneAllocArray<MsgPair> m_aPairs;
    Var* m_pCurrentParam = nullptr;     // owned copy of the relayed message's parameter
    Handle<BaseTarget> m_hCurrentObject; // the relayed message's object

private:
    bool Query(const VarMessage& msg, Var*& result) const;
    // Relays one pair; true when an out-message intercepted.
    bool Relay(MsgPair& pair, const VarMessage& incoming, Var*& result);
    // Sends or posts one out-message; true when it intercepted.
    bool RelayOut(VarMessage& out, const VarMessage& incoming, Var*& result);
    // The out-message's object, else with "Sender" the incoming message's, else the owner;
    // null when that is no controlled object.
    Handle<ControlledObject> TargetOf(VarMessage& out, const VarMessage& incoming) const;

    static bool sm_bLogMessages;
};
