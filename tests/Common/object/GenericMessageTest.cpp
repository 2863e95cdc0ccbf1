/*
 * Tests the generic messages ControlledObject answers itself, sent through MessageSend with an ID
 * and a Var parameter. A parameter is either one value or an array whose elements are read by
 * position, and a VarMessage element runs as a message when it is read. The expected answers are
 * compared through LogText, and "" stands for no answer. RelayTest places objects in one scene so
 * that GUID elements can name a target for relayed messages. A probe records what reaches it in
 * the journal, which shows whether a stored message ran.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Common/object/BaseObject.h"
#include "Common/object/ControlledMessage.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/object/ObjectTestSupport.h"
#include "tests/Common/object/VarTestSupport.h"

namespace
{
using GenericMessageTest = ObjectTest;

// The answer of object to the message (sent by nobody), as text ("" for none).
std::string AnswerOf(Subject* object, u32 id, Var* param)
{
    // MessageSend fills result only when there is an answer, and VarPtr frees it once it has been
    // turned into text.
    Var* result = nullptr;
    // The null handle stands for "sent by nobody", and false asks for the answer rather than a
    // broadcast.
    object->MessageSend(Handle<ControlledObject>(), id, param, result, false);
    VarPtr answer(result);
    return answer ? LogText(*answer) : "";
}

// A stored message with the ID (and parameter) as a parameter element: reading the element runs it.
VarMessage* Stored(s32 id, Var* param = nullptr, u16 flags = 0)
{
    VarMessage* m = new VarMessage;
    m->m_nID = id;
    m->m_pParam = param;
    m->m_Flags.m_dwFlags = flags;
    return m;
}

constexpr s32 kProbeQuery = 0x7F0001; // answered by the probe with true
// Used in rows where comparing NaN with NaN must give different answers for different IDs.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
}

TEST_F(GenericMessageTest, ExpressionsAsATable)
{
    Subject* object = MakeSubject();
    const struct
    {
        u32 id;
        Var* param;
        const char* answer;
    } table[] = {
        {0x10002, MakeArray({new VarBool(true), new VarBool(true)}), "Var Bool true"},
        {0x10002, MakeArray({new VarBool(true), new VarBool(false)}), "Var Bool false"},
        {0x10003, MakeArray({new VarBool(false), new VarBool(true)}), "Var Bool true"},
        {0x10003, MakeArray({new VarBool(false), new VarBool(false)}), "Var Bool false"},
        {0x10004, MakeArray({new VarBool(true), new VarBool(true)}), "Var Bool false"},
        {0x10004, MakeArray({new VarBool(false), new VarBool(true)}), "Var Bool true"},
        {0x10005, MakeArray({new VarFloat(1.5f), new VarInt(2)}), "Var Float 3.500"},
        {0x10006, new VarBool(false), "Var Bool true"},
        {0x10007, MakeArray({new VarInt(2), new VarFloat(2.0f)}), "Var Bool true"},
        {0x10008, MakeArray({new VarFloat(kNaN), new VarFloat(kNaN)}), "Var Bool true"},
        {0x10007, MakeArray({new VarFloat(kNaN), new VarFloat(kNaN)}), "Var Bool false"},
        {0x10009, MakeArray({new VarFloat(1), new VarFloat(2)}), "Var Bool true"},
        {0x1000A, MakeArray({new VarFloat(2), new VarFloat(2)}), "Var Bool true"},
        {0x1000B, MakeArray({new VarFloat(3), new VarFloat(2)}), "Var Bool true"},
        {0x1000B, MakeArray({new VarFloat(2), new VarFloat(3)}), "Var Bool false"},
        {0x1000C, MakeArray({new VarFloat(2), new VarFloat(3)}), "Var Bool false"},
        {0x1000D, new VarFlags(0x0000FFFF), "Var Flags 4294901760"},
        {0x1000E, MakeArray({new VarFlags(0xC), new VarFlags(0xA)}), "Var Flags 8"},
        {0x1000F, MakeArray({new VarFlags(0xC), new VarFlags(0xA)}), "Var Flags 14"},
        {0x10010, MakeArray({new VarFlags(0xC), new VarFlags(0xA)}), "Var Flags 6"},
        {0x10011, new VarFloat(2.0f), "Var Float -2.000"},
        {0x10012, MakeArray({new VarFloat(3), new VarFloat(4)}), "Var Float 12.000"},
        {0x10013, MakeArray({new VarFloat(3), new VarFloat(4)}), "Var Float 0.750"},
        {0x10014, MakeArray({new VarFloat(3), new VarFloat(4)}), "Var Float -1.000"},
        {0x10028, MakeArray({new VarFlags(5), new VarFlags(5)}), "Var Bool true"},
        {0x10029, MakeArray({new VarFlags(5), new VarFlags(5)}), "Var Bool false"},
        {0x1002B, MakeArray({new VarFloat(2), new VarFloat(2)}), "Var Float 2.000"},
        // Not this class's: left unanswered.
        {0x10001, new VarFloat(0.1f), ""},
        {0x10019, nullptr, ""},
        {0x10024, nullptr, ""},
    };
    // Every row allocates its own parameter, so each send gets fresh values.
    for (const auto& row : table)
        EXPECT_EQ(AnswerOf(object, row.id, row.param), row.answer) << std::hex << row.id;
}

TEST_F(GenericMessageTest, DivisionByZeroIsNotReported)
{
    Subject* object = MakeSubject();
    Var* result = nullptr;
    object->MessageSend(Handle<ControlledObject>(), 0x10013, MakeArray({new VarFloat(1), new VarFloat(0)}), result,
                        false);
    ASSERT_NE(result, nullptr);
    // 1 divided by 0 yields an infinite float instead of a report or a missing answer.
    EXPECT_TRUE(std::isinf(result->As<VarFloat>()->m_fFloat));
    // MessageSend hands the answer back to the caller, which frees it here.
    delete result;
}

TEST_F(GenericMessageTest, LogicReadsItsSecondElementOnlyWhenItDecides)
{
    Subject* object = MakeSubject();
    Handle<Probe> probe = Attach(object, "probe", 1);
    // The probe answers only kProbeQuery, with true, and returns false for every other message, so
    // the tick and other messages pass by.
    probe->m_answer = [](const VarMessage& msg, Var*& result) {
        if (msg.m_nID != kProbeQuery)
            return false;
        result = new VarBool(true);
        return true;
    };
    const struct
    {
        u32 id;
        bool first;
        bool runsSecond;
        const char* answer;
    } cases[] = {
        {0x10002, false, false, "Var Bool false"},
        {0x10002, true, true, "Var Bool true"},
        {0x10003, true, false, "Var Bool true"},
        {0x10003, false, true, "Var Bool true"},
        {0x10004, true, true, "Var Bool false"},
    };
    for (const auto& c : cases)
    {
        Journal().clear();
        EXPECT_EQ(AnswerOf(object, c.id, MakeArray({new VarBool(c.first), Stored(kProbeQuery)})), c.answer);
        // A journal entry means the second element was read and run; for example ID 0x10002 with
        // first false answers false without running it.
        EXPECT_EQ(JournalOf("Msg 7f0001").size(), c.runsSecond ? 1u : 0u) << std::hex << c.id << c.first;
    }
}

// Elements are read by position: a shorter array, or element 1 of a relay that is no message,
// is not a message the object knows; nothing is run.
TEST_F(GenericMessageTest, ShortParametersAreNotHandled)
{
    Subject* object = MakeSubject();
    Handle<Probe> probe = Attach(object, "probe", 1);
    const struct
    {
        u32 id;
        Var* param;
    } cases[] = {
        {0x10002, MakeArray({Stored(kProbeQuery)})},
        {0x10005, new VarFloat(1)},
        {0x10005, nullptr},
        {0x10015, MakeArray({new VarInt(1)})},
        {0x1002D, MakeArray({new VarInt(1), new VarInt(1)})},
        {0x10016, MakeArray({new VarGUID})},
        {0x1001F, MakeArray({new VarGUID, new VarInt(3)})},
        {0x10020, MakeArray({new VarGUID})},
        {0x10021, MakeArray({new VarGUID, new VarFloat(1)})},
        {0x10027, MakeArray({new VarGUID, new VarInt(1)})},
        {0x1002B, MakeArray({Stored(kProbeQuery)})},
    };
    for (const auto& c : cases)
    {
        VarMessage msg(Handle<ControlledObject>(), c.id, c.param, 0, 0.0f);
        Var* result = nullptr;
        // The qualified call reaches ControlledObject's own handler directly, bypassing any
        // override in Subject.
        EXPECT_FALSE(object->ControlledObject::MessageProc(msg, result)) << std::hex << c.id;
        EXPECT_EQ(result, nullptr);
    }
    // None of the short parameters got far enough to run the stored query.
    EXPECT_TRUE(JournalOf("Msg 7f0001").empty());
}

TEST_F(GenericMessageTest, RandomValuesLieInTheirRange)
{
    Subject* object = MakeSubject();
    for (int i = 0; i < 50; ++i)
    {
        Var* result = nullptr;
        object->MessageSend(Handle<ControlledObject>(), 0x1002B, MakeArray({new VarFloat(1), new VarFloat(3)}),
                            result, false);
        const float f = result->As<VarFloat>()->m_fFloat;
        // Fifty draws with bounds 1 and 3 must each fall within that closed range.
        EXPECT_TRUE(f >= 1.0f && f <= 3.0f) << f;
        delete result;
    }
    // A range given backwards is reported and still used.
    const std::string reversed = AnswerOf(object, 0x1002B, MakeArray({new VarFloat(3), new VarFloat(1)}));
    // The backwards range is still drawn from and answered with a float, as the prefix check below
    // shows.
    EXPECT_EQ(TakeReports(), Lines{"fMin<=fMax"});
    EXPECT_EQ(reversed.rfind("Var Float ", 0), 0u);
}

TEST_F(GenericMessageTest, BroadcastsDropTheAnswer)
{
    Subject* object = MakeSubject();
    Var* result = nullptr;
    // The last argument, true, sends the message as a broadcast, which leaves result null even for
    // an ID that answers.
    object->MessageSend(Handle<ControlledObject>(), 0x10005, MakeArray({new VarFloat(1), new VarFloat(2)}), result,
                        true);
    EXPECT_EQ(result, nullptr);
}

namespace
{
// Objects placed in one scene, so that GUID elements name them.
class RelayTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // The target answers every message: 42 for 0x123 and 0 for anything else.
        m_pScene = MakeSubject("scene");
        m_pSender = MakeSubject("sender");
        m_pTarget = MakeSubject("target");
        m_scenes.MakeScene(m_pScene);
        m_scenes.Place(m_pSender, m_pScene);
        m_scenes.Place(m_pTarget, m_pScene);
        // A fixed GUID that a VarGUID element can name.
        m_pTarget->m_GUID.Set(0x7, 0x7, 0x7, 0x7);
        m_pTarget->m_answer = [](const VarMessage& msg, Var*& result) {
            result = new VarInt(msg.m_nID == 0x123 ? 42 : 0);
            return true;
        };
    }
    VarGUID* TargetGuid() const
    {
        // A fresh VarGUID for each call, so each array gets its own element.
        VarGUID* g = new VarGUID;
        g->m_GUID = m_pTarget->m_GUID;
        return g;
    }

    TestScenes m_scenes;
    Subject* m_pScene = nullptr;
    Subject* m_pSender = nullptr;
    Subject* m_pTarget = nullptr;
};
}

TEST_F(RelayTest, AnEarlyMessageIsSentAtOnceWithItsAnswer)
{
    const std::string answer =
        AnswerOf(m_pSender, 0x10027, MakeArray({TargetGuid(), Stored(0x123, new VarInt(5), VarMessage::EarlyExecute)}));
    EXPECT_EQ(answer, "Var Int 42");
    EXPECT_EQ(JournalOf("Msg 123"), Lines{"target.Msg 123"});
    EXPECT_EQ(m_pTarget->m_pMessages, nullptr);
}

TEST_F(RelayTest, OtherMessagesArePostedWithTheirDelay)
{
    VarMessage* stored = Stored(0x123, new VarInt(5));
    stored->m_fTime = 2.5f;
    // Without EarlyExecute the relay posts the message and gives no answer.
    EXPECT_EQ(AnswerOf(m_pSender, 0x10027, MakeArray({TargetGuid(), stored})), "");
    EXPECT_TRUE(JournalOf("Msg 123").empty());
    ASSERT_NE(m_pTarget->m_pMessages, nullptr);
    EXPECT_EQ(m_pTarget->m_pMessages->m_nID, 0x123);
    EXPECT_EQ(m_pTarget->m_pMessages->m_fTime, 2.5f);
    // The queued message keeps its delay, its parameter and the relaying object as its sender.
    EXPECT_EQ(m_pTarget->m_pMessages->m_Object.m_hBT.Ptr(), m_pSender);
    EXPECT_EQ(LogText(*m_pTarget->m_pMessages->m_pParam), "Var Int 5");
}

TEST_F(RelayTest, ATargetNamedByNoObjectIsReported)
{
    VarGUID* nobody = new VarGUID;
    nobody->m_GUID.Set(9, 9, 9, 9);
    EXPECT_EQ(AnswerOf(m_pSender, 0x10027, MakeArray({nobody, Stored(0x123, nullptr, VarMessage::EarlyExecute)})), "");
    // No object has the GUID 9,9,9,9, so the send is reported and nothing runs.
    EXPECT_EQ(TakeReports(), Lines{"COMSG::SendMessage : hCO is invalid... can't send message."});
    EXPECT_TRUE(JournalOf("Msg 123").empty());
}

TEST_F(RelayTest, GuidComparisonsDoNotResolve)
{
    VarGUID* a = TargetGuid();
    VarGUID* b = TargetGuid();
    // The GUIDs are compared as values; 1,2,3,4 names no object here, yet both comparisons answer.
    EXPECT_EQ(AnswerOf(m_pSender, 0x1001A, MakeArray({a, b})), "Var Bool true");
    VarGUID* c = new VarGUID;
    c->m_GUID.Set(1, 2, 3, 4);
    EXPECT_EQ(AnswerOf(m_pSender, 0x1001B, MakeArray({TargetGuid(), c})), "Var Bool true");
}

TEST_F(GenericMessageTest, TimeBarsOnTheObjectAreDestroyed)
{
    static const Class kTimeBar = TestClass(CLASS_TIME_BAR_CONTROLLER, "TimeBar", CLASSOF(Probe));
    Subject* object = MakeSubject();
    Handle<Probe> first = Attach(object, "first", 3);
    Handle<Probe> other = Attach(object, "other", 2);
    Handle<Probe> second = Attach(object, "second", 1);
    // Two of the three probes get the time-bar class; "other" keeps Probe and must survive.
    first->m_pClass = second->m_pClass = &kTimeBar;
    EXPECT_EQ(AnswerOf(object, 0x10023, nullptr), "");
    EXPECT_EQ(Chain(object), Lines{"other"});
    // The time bars are destroyed in chain order, and the message itself gets no answer.
    EXPECT_EQ(JournalOf("Destroy"), (Lines{"first.Destroy", "second.Destroy"}));
}
