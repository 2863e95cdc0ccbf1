/*
 * Drives a message controller attached to a test owner through its table of pairs, each mapping an
 * incoming message ID to out-messages. Sending that ID to the owner relays the matching
 * out-messages to their targets, by sending or posting, before the owner's own handler sees the
 * message. The fixture fills the table directly, sends from a sender subject and compares the
 * journal of handled messages. Tests cover target lookup, intercepts, posting, queries, nested
 * relays, destruction mid-relay, logging, cloning and the stored record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/base/ArchiveVersions.h"
#include "Common/object/ControlledMessage.h"
#include "Common/object/MessageController.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/object/ObjectTestSupport.h"
#include "tests/Common/object/VarTestSupport.h"
#include "tests/support/LogLines.h"

namespace
{
// The journal prints IDs in hex, so kIn shows as 40001 and kOut as 50001; kSend marks an
// out-message to be sent at once and answered, while one without it is posted.
constexpr u32 kIn = 0x40001;
constexpr u32 kOut = 0x50001;
constexpr u16 kSend = VarMessage::EarlyExecute;

// A stored out-message: ID, flags, delay, parameter (taken over) and the GUID it names.
VarMessage Out(u32 id, u16 flags, Var* param = nullptr, const VEK_GUID& guid = VEK_GUID::Null, float delay = 0.0f)
{
    VarMessage m(Handle<ControlledObject>(), id, param, flags, delay);
    // Only the GUID is stored; the handle stays null until a relay resolves the target and caches
    // it.
    m.m_Object.m_GUID = guid;
    return m;
}

struct Pair
{
    s32 id;
    std::vector<VarMessage> out;
};

// An owner with a message controller, a sender, and a door placed in the owner's scene.
class MessageControllerTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        m_pOwner = MakeSubject("owner");
        m_pSender = MakeSubject("sender");
        m_pDoor = MakeSubject("door");
        m_pScene = MakeSubject("scene");
        m_pDoor->m_GUID.Set(0xD, 0, 0, 1);
        m_Scenes.MakeScene(m_pScene);
        m_Scenes.Place(m_pOwner, m_pScene);
        m_Scenes.Place(m_pDoor, m_pScene);
        m_hController = BaseController::Create(CLASS_MESSAGE_CONTROLLER);
        // Init hooks the controller onto the owner, so a message sent to the owner goes through
        // the table before the owner's own handler logs it.
        Controller().Init(Handle<ControlledObject>(m_pOwner));
    }
    void TearDown() override
    {
        m_hController->Destroy();
        ObjectTest::TearDown();
    }

    MessageController& Controller() const { return static_cast<MessageController&>(*m_hController); }

    void Table(const std::vector<Pair>& pairs)
    {
        MessageController& c = Controller();
        c.m_aPairs.Free();
        ASSERT_TRUE(c.m_aPairs.Allocate(int(pairs.size())));
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            c.m_aPairs[int(i)].m_nID = pairs[i].id;
            ASSERT_TRUE(c.m_aPairs[int(i)].m_aOut.Allocate(int(pairs[i].out.size())));
            for (size_t j = 0; j < pairs[i].out.size(); ++j)
                c.m_aPairs[int(i)].m_aOut[int(j)] = pairs[i].out[j];
        }
    }

    // The sender sends id with param to the owner; the answer, if any.
    VarPtr Incoming(u32 id, Var* param = nullptr)
    {
        Var* result = nullptr;
        m_pOwner->MessageSend(Handle<ControlledObject>(m_pSender), id, param, result, false);
        return VarPtr(result);
    }

    TestScenes m_Scenes;
    Subject* m_pOwner = nullptr;
    Subject* m_pSender = nullptr;
    Subject* m_pDoor = nullptr;
    Subject* m_pScene = nullptr;
    Handle<BaseController> m_hController;
};

// A GUID that names no object.
VEK_GUID Nowhere()
{
    VEK_GUID guid;
    guid.Set(0xBAD, 0, 0, 0);
    return guid;
}
}

TEST_F(MessageControllerTest, OutMessagesGoToTheirTargets)
{
    // A pair of another ID relays nothing; a GUID resolves to the door; the Sender flag picks the
    // incoming message's object even when its GUID names nothing; an unresolved GUID falls back to
    // the owner; two pairs of one ID both relay, first row first.
    const struct
    {
        const char* what;
        std::vector<Pair> table;
        Lines journal;
    } cases[] = {
        {"no pair: the owner alone sees it", {{kIn + 1, {Out(kOut, kSend)}}}, {"owner.Msg 40001"}},
        {"a GUID names the target", {{s32(kIn), {Out(kOut, kSend, nullptr, m_pDoor->m_GUID)}}},
         {"door.Msg 50001", "owner.Msg 40001"}},
        {"\"Sender\": the incoming message's object", {{s32(kIn), {Out(kOut, kSend | VarMessage::Sender, nullptr, Nowhere())}}},
         {"sender.Msg 50001", "owner.Msg 40001"}},
        {"no target found: the owner", {{s32(kIn), {Out(kOut, kSend, nullptr, Nowhere())}}},
         {"owner.Msg 50001", "owner.Msg 40001"}},
        {"two pairs of one ID relay in table order",
         {{s32(kIn), {Out(kOut, kSend, nullptr, m_pDoor->m_GUID)}}, {s32(kIn), {Out(kOut + 1, kSend | VarMessage::Sender)}}},
         {"door.Msg 50001", "sender.Msg 50002", "owner.Msg 40001"}},
    };
    for (const auto& c : cases)
    {
        Table(c.table);
        Journal().clear();
        // No out-message here intercepts, so the sender gets no answer, and in every case the
        // owner's own entry comes last in the journal.
        EXPECT_EQ(Incoming(kIn), nullptr) << c.what;
        EXPECT_EQ(Journal(), c.journal) << c.what;
    }
    // The target found stays cached in the table.
    Table({{s32(kIn), {Out(kOut, kSend, nullptr, m_pDoor->m_GUID)}}});
    Incoming(kIn);
    EXPECT_EQ(Controller().m_aPairs[0].m_aOut[0].m_Object.m_hBT.Ptr(), m_pDoor);
}

TEST_F(MessageControllerTest, InterceptingAnswersStopTheRelay)
{
    const u16 kIntercept = kSend | VarMessage::Intercept;
    // The door answers only the first out-message. Of these cases, only a VarBool true on an
    // out-message flagged Intercept stops the relay, skipping the second out-message and the
    // owner's handling and returning the answer to the sender; every other case relays on and
    // returns nothing.
    const struct
    {
        const char* what;
        u16 flags;
        Var* (*answer)();
        bool intercepted;
    } cases[] = {
        {"true intercepts", kIntercept, [] { return static_cast<Var*>(new VarBool(true)); }, true},
        {"false does not", kIntercept, [] { return static_cast<Var*>(new VarBool(false)); }, false},
        {"an int 0 does not", kIntercept, [] { return static_cast<Var*>(new VarInt(0)); }, false},
        {"no answer does not", kIntercept, [] { return static_cast<Var*>(nullptr); }, false},
        {"without intercept a true answer is dropped", kSend, [] { return static_cast<Var*>(new VarBool(true)); },
         false},
    };
    for (const auto& c : cases)
    {
        Table({{s32(kIn), {Out(kOut, c.flags, nullptr, m_pDoor->m_GUID), Out(kOut + 1, kSend, nullptr, m_pDoor->m_GUID)}}});
        m_pDoor->m_answer = [&](const VarMessage& msg, Var*& result) {
            if (u32(msg.m_nID) == kOut)
                result = c.answer();
            return false;
        };
        Journal().clear();
        const VarPtr result = Incoming(kIn);
        const Lines relayed = {"door.Msg 50001", "door.Msg 50002", "owner.Msg 40001"};
        EXPECT_EQ(Journal(), c.intercepted ? Lines{"door.Msg 50001"} : relayed) << c.what;
        EXPECT_EQ(result != nullptr, c.intercepted) << c.what;
        // The current parameter and object are cleared after every relay, including one an
        // intercept cut short.
        EXPECT_EQ(Controller().m_pCurrentParam, nullptr);
        EXPECT_TRUE(Controller().m_hCurrentObject.IsNull());
    }
    m_pDoor->m_answer = nullptr;
}

TEST_F(MessageControllerTest, PostedOutMessagesWaitTheirDelay)
{
    // "Intercept" without "EarlyExecute" changes nothing: a posted message has no answer.
    Table({{s32(kIn), {Out(kOut, VarMessage::Intercept | VarMessage::Broadcast, new VarInt(3), m_pDoor->m_GUID, 0.5f)}}});
    EXPECT_EQ(Incoming(kIn), nullptr);
    EXPECT_EQ(Journal(), Lines{"owner.Msg 40001"});
    // Without EarlyExecute the out-message is queued on the door instead of handled, so the
    // journal holds only the owner's entry.
    ASSERT_NE(m_pDoor->m_pMessages, nullptr);
    const ControlledMessage& posted = *m_pDoor->m_pMessages;
    EXPECT_EQ(u32(posted.m_nID), kOut);
    EXPECT_EQ(posted.m_fTime, 0.5f);
    EXPECT_TRUE(posted.m_Flags.TestFlag(VarMessage::Broadcast));
    // The queued message names the owner as its object and keeps the stored 0.5 as its remaining
    // delay.
    EXPECT_EQ(posted.m_Object.m_hBT.Ptr(), m_pOwner);
    ASSERT_NE(posted.m_pParam, nullptr);
    // The queued parameter is a separate VarInt with the same value, so the table keeps its own.
    EXPECT_NE(posted.m_pParam, Controller().m_aPairs[0].m_aOut[0].m_pParam);
    EXPECT_EQ(posted.m_pParam->As<VarInt>()->m_nInt, 3);
}

TEST_F(MessageControllerTest, QueriesAnswerFromTheRelayedMessage)
{
    // The door asks the owner's controller about the message being relayed.
    std::vector<std::string> answers;
    m_pDoor->m_answer = [&](const VarMessage&, Var*&) {
        // Six queries, QUERY_PARAM through QUERY_ELEMENT3 in ID order, go to the owner while the
        // door handles the relayed message; each answer is logged and freed here.
        for (u32 query = MessageController::QUERY_PARAM; query <= MessageController::QUERY_ELEMENT3; ++query)
        {
            Var* answer = nullptr;
            m_pOwner->MessageSend(Handle<ControlledObject>(), query, nullptr, answer, false);
            answers.push_back(answer ? LogText(*answer) : "none");
            delete answer;
        }
        return false;
    };
    Table({{s32(kIn), {Out(kOut, kSend, nullptr, m_pDoor->m_GUID)}}});
    // Per case: the whole parameter, a handle set during the relay, then the elements in order;
    // the array gives two then none, a plain float answers as its own first element, and a null
    // parameter gives only the handle.
    const struct
    {
        Var* param;
        std::vector<std::string> answers;
    } cases[] = {
        {MakeArray({new VarInt(1), new VarFloat(2.5f)}),
         {LogText(*VarPtr(MakeArray({new VarInt(1), new VarFloat(2.5f)}))), "Var Handle true", LogText(VarInt(1)),
          LogText(VarFloat(2.5f)), "none", "none"}},
        {new VarFloat(4), {LogText(VarFloat(4)), "Var Handle true", LogText(VarFloat(4)), "none", "none", "none"}},
        {nullptr, {"none", "Var Handle true", "none", "none", "none", "none"}},
    };
    for (const auto& c : cases)
    {
        answers.clear();
        Incoming(kIn, c.param);
        EXPECT_EQ(answers, c.answers);
    }
    // Between relays there is nothing to answer from.
    m_pDoor->m_answer = nullptr;
    Var* answer = nullptr;
    m_pOwner->MessageSend(Handle<ControlledObject>(), MessageController::QUERY_OBJECT, nullptr, answer, false);
    ASSERT_NE(answer, nullptr);
    // Outside a relay the query still answers, with a handle that is not set, rather than leaving
    // answer null.
    EXPECT_EQ(LogText(*answer), "Var Handle false");
    delete answer;
}

// A relay that makes the owner relay again replaces the outer relay's parameter and object (the
// outer copy is freed) and clears them when it ends: the outer one's later out-messages find
// neither.
TEST_F(MessageControllerTest, ANestedRelayReplacesTheOuterOnesMessageAndClearsIt)
{
    std::vector<std::string> answers;
    m_pDoor->m_answer = [&](const VarMessage& msg, Var*&) {
        for (u32 query : {u32(MessageController::QUERY_PARAM), u32(MessageController::QUERY_OBJECT)})
        {
            Var* answer = nullptr;
            m_pOwner->MessageSend(Handle<ControlledObject>(), query, nullptr, answer, false);
            answers.push_back(MessageLine("door", msg) + " " + (answer ? LogText(*answer) : "none"));
            delete answer;
        }
        return false;
    };
    // Row kIn first sends kIn+1 with VarInt(9) to the owner (no GUID, so it lands there), starting
    // the inner relay of row kIn+1 to the door; kIn's second out-message follows after it ends.
    Table({{s32(kIn), {Out(kIn + 1, kSend, new VarInt(9)), Out(kOut, kSend, nullptr, m_pDoor->m_GUID)}},
           {s32(kIn + 1), {Out(kOut + 1, kSend, nullptr, m_pDoor->m_GUID)}}});
    Incoming(kIn, new VarInt(7));
    // Inside the inner relay the door sees 9 and a set handle; the outer relay's later out-message
    // sees no parameter and an unset handle, though it began with VarInt(7).
    EXPECT_EQ(answers, (Lines{"door.Msg 50002 " + LogText(VarInt(9)), "door.Msg 50002 Var Handle true",
                              "door.Msg 50001 none", "door.Msg 50001 Var Handle false"}));
    EXPECT_EQ(Controller().m_pCurrentParam, nullptr);
    m_pDoor->m_answer = nullptr;
}

TEST_F(MessageControllerTest, AControllerDestroyedByItsRelayStops)
{
    m_pDoor->m_answer = [&](const VarMessage&, Var*&) {
        m_hController->Destroy();
        return false;
    };
    // The door's first answer destroys the controller, so neither the first row's second
    // out-message nor the second row of the same ID is relayed; the owner still handles kIn
    // afterwards.
    Table({{s32(kIn), {Out(kOut, kSend, nullptr, m_pDoor->m_GUID), Out(kOut + 1, kSend, nullptr, m_pDoor->m_GUID)}},
           {s32(kIn), {Out(kOut + 2, kSend, nullptr, m_pDoor->m_GUID)}}});
    Incoming(kIn, new VarInt(7));
    EXPECT_EQ(Journal(), (Lines{"door.Msg 50001", "owner.Msg 40001"}));
    m_pDoor->m_answer = nullptr;
}

TEST_F(MessageControllerTest, RelaysAreLoggedOnlyWhenAsked)
{
    Table({{s32(kIn), {Out(kOut, kSend | VarMessage::Intercept, nullptr, m_pDoor->m_GUID), Out(kOut + 1, 0)}}});
    m_pDoor->m_answer = [](const VarMessage&, Var*& result) {
        result = new VarInt(0);
        return false;
    };
    // The false pass logs nothing; the true pass logs the In ID in decimal (262145 is 0x40001), a
    // send line with the out-message's GUID and flags, the VarInt(0) answer that did not
    // intercept, and a post line naming no GUID.
    for (bool bLog : {false, true})
    {
        LogLines log;
        MessageController::SetLogMessages(bLog);
        Incoming(kIn);
        MessageController::SetLogMessages(false);
        const Lines expected = {"Message In: 262145",
                                "   Message Out send: from 0000000d-0000-0000-0000-000000000001 ID 00050001 "
                                "flags (EarlyExecute,Intercept)",
                                "      Intercept return: " + LogText(VarInt(0)),
                                "   Message Out post:  ID 00050002"};
        EXPECT_EQ(log.Lines(), bLog ? expected : Lines{});
    }
    m_pDoor->m_answer = nullptr;
}

TEST_F(MessageControllerTest, ClonesCopyTheTableIntoTheNewOwnersChain)
{
    Table({{s32(kIn), {Out(kOut, kSend, new VarInt(4), m_pDoor->m_GUID)}}, {7, {}}});
    Subject* other = MakeSubject("other");
    Controller().Clone(Handle<ControlledObject>(other));
    ASSERT_EQ(other->NumControllers(), 1);
    const MessageController& copy = static_cast<const MessageController&>(*other->GetFirstController());
    EXPECT_EQ(copy.DynamicClass()->m_dwID, CLASS_MESSAGE_CONTROLLER);
    // The copy has the expected priority, both rows in order, the door's GUID and a parameter of
    // the same value held in a separate object.
    EXPECT_EQ(copy.m_Priority, 0x10000u);
    ASSERT_EQ(copy.m_aPairs.Count(), 2);
    EXPECT_EQ(copy.m_aPairs[1].m_nID, 7);
    ASSERT_EQ(copy.m_aPairs[0].m_aOut.Count(), 1);
    const VarMessage& out = copy.m_aPairs[0].m_aOut[0];
    EXPECT_EQ(out.m_Object.m_GUID, m_pDoor->m_GUID);
    ASSERT_NE(out.m_pParam, nullptr);
    EXPECT_NE(out.m_pParam, Controller().m_aPairs[0].m_aOut[0].m_pParam);
    EXPECT_EQ(out.m_pParam->As<VarInt>()->m_nInt, 4);
}

TEST_F(MessageControllerTest, RecordRoundTripsAndRefusesAFilledTable)
{
    Table({{s32(kIn), {Out(kOut, kSend | VarMessage::Sender, new VarInt(4), m_pDoor->m_GUID, 1.5f), Out(kOut + 1, 0)}},
           {-3, {}}});
    // Bytes 12 to 23 are little-endian: u32 2 for two rows, the ID 0x40001 as 01 00 04 00, and u32
    // 2 for that row's out-messages.
    const Bytes stored = WriteArchive(0, kGame, kVarTestVersions, [&](Archive& ar) { Controller().Serialize(ar); });
    // Pair count, then the first pair's ID and out-message count.
    EXPECT_EQ(Bytes(stored.begin() + 12, stored.begin() + 24), (Bytes{2, 0, 0, 0, 1, 0, 4, 0, 2, 0, 0, 0}));
    Handle<BaseController> read = BaseController::Create(CLASS_MESSAGE_CONTROLLER);
    ASSERT_TRUE(ReadArchive(stored, kGame, kVarTestVersions, [&](Archive& ar) { read->Serialize(ar); }));
    EXPECT_EQ(WriteArchive(0, kGame, kVarTestVersions, [&](Archive& ar) { read->Serialize(ar); }), stored);
    // Reading again into the now-filled table fails and reports the broken requirement that the
    // array be empty.
    EXPECT_FALSE(ReadArchive(stored, kGame, kVarTestVersions, [&](Archive& ar) { read->Serialize(ar); }));
    EXPECT_EQ(TakeReports(), Lines{"this->m_paElement == 0 and this->m_nElements == 0"});
    read->Destroy();
}
