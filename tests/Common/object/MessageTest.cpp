#include <gtest/gtest.h>

#include <cmath>

#include "Common/base/Memory.h"
#include "Common/object/ControlledMessage.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/object/ObjectTestSupport.h"

namespace
{
using MessageTest = ObjectTest;

// The remaining delays of the object's queue, front first.
std::vector<float> Delays(const ControlledObject* object)
{
    std::vector<float> delays;
    for (const ControlledMessage* m = object->m_pMessages; m; m = m->m_pNext)
        delays.push_back(m->m_fTime);
    return delays;
}

// The value of an integer parameter or result (-1 for none or another kind).
int IntOf(const Var* v)
{
    const VarInt* i = v ? v->As<VarInt>() : nullptr;
    return i ? i->m_nInt : -1;
}

// A controller class that keeps the base MessageProc: it answers no message.
class Deaf : public BaseController
{
public:
    static inline const Class StaticClass = TestClass(2997, "Deaf", CLASSOF(BaseController));
    const Class* DynamicClass() const override { return &StaticClass; }
};

// Posts message id with no parameter and no sender.
void Post(ControlledObject* object, u32 id, float delay)
{
    object->MessagePost(Handle<ControlledObject>(), id, nullptr, false, delay);
}
}

TEST_F(MessageTest, QueueKeepsDelayOrderAndPostingOrderAmongEquals)
{
    Subject* object = MakeSubject();
    Post(object, 0xA, 0.5f);
    Post(object, 0xB, 0.25f);
    Post(object, 0xC, 0.5f);
    Post(object, 0xD, -1.0f);
    EXPECT_EQ(Delays(object), (std::vector<float>{-1.0f, 0.25f, 0.5f, 0.5f}));

    object->ProcessMessages(0.25f);
    EXPECT_EQ(Journal(), (Lines{"obj.Msg d", "obj.Msg b"}));
    EXPECT_EQ(Delays(object), (std::vector<float>{0.25f, 0.25f}));
    object->ProcessMessages(0.25f);
    EXPECT_EQ(Journal(), (Lines{"obj.Msg d", "obj.Msg b", "obj.Msg a", "obj.Msg c"}));
    EXPECT_EQ(object->m_pMessages, nullptr);
}

TEST_F(MessageTest, ZeroDelayIsDueAtTheNextAdvanceEvenWithZeroDt)
{
    Subject* object = MakeSubject();
    Post(object, 0x10, 0.0f);
    EXPECT_TRUE(Journal().empty());
    object->ProcessMessages(0.0f);
    EXPECT_EQ(Journal(), Lines{"obj.Msg 10"});
}

// A handler's post lands by the delays not yet advanced: in front it is looked at in the same
// call, further back it has dt taken off once before the call ends.
TEST_F(MessageTest, PostingWhileTheQueueAdvances)
{
    Subject* object = MakeSubject();
    object->m_answer = [&](const VarMessage& msg, Var*&) {
        if (msg.m_nID == 0x1)
        {
            Post(object, 0x3, 0.0f); // due at once, behind the due message 2
            Post(object, 0x4, 1.0f); // behind the waiting message 5
        }
        return true;
    };
    Post(object, 0x1, 0.0f);
    Post(object, 0x2, 0.0f);
    Post(object, 0x5, 0.5f);
    object->ProcessMessages(0.1f);
    EXPECT_EQ(Journal(), (Lines{"obj.Msg 1", "obj.Msg 2", "obj.Msg 3"}));
    EXPECT_EQ(Delays(object), (std::vector<float>{0.5f - 0.1f, 1.0f - 0.1f}));
}

// The tick goes in front of messages still waiting, behind those already due, and every
// controller and then the object see it before any Animate of the step.
TEST_F(MessageTest, FrameTickInTheUpdate)
{
    Subject* object = MakeSubject();
    Handle<Probe> a = Attach(object, "a", 2);
    Handle<Probe> b = Attach(object, "b", 1);
    float tick = 0.0f;
    a->m_answer = [&](const VarMessage& msg, Var*&) {
        if (msg.m_nID != ControlledObject::MSG_FRAME_TICK)
            return false;
        EXPECT_EQ(msg.m_Object.m_hBT.Ptr(), static_cast<BaseTarget*>(object));
        EXPECT_TRUE(msg.m_Flags.TestFlag(VarMessage::Broadcast));
        tick = msg.m_pParam->As<VarFloat>()->m_fFloat;
        return true; // a broadcast cannot be consumed
    };
    Post(object, 0xA, 0.01f);
    Post(object, 0xB, 0.0f);
    object->mFlags.SetFlags(ControlledObject::UPDATE_PENDING);
    object->Update(0.033f);
    EXPECT_EQ(tick, 0.033f);
    const Lines expected = {"a.UpdateConstraints", "b.UpdateConstraints",                           //
                            "a.Msg b", "b.Msg b", "obj.Msg b",                                        //
                            "a.Msg 10001", "b.Msg 10001", "obj.Msg 10001",                            //
                            "a.Msg a", "b.Msg a", "obj.Msg a",                                        //
                            "a.Animate", "b.Animate", "obj.Animate", "a.PostAnimate", "b.PostAnimate", //
                            "obj.Validate"};
    EXPECT_EQ(Journal(), expected);
}

TEST_F(MessageTest, BroadcastReachesEveryoneAndDropsTheAnswers)
{
    Subject* object = MakeSubject();
    Handle<Probe> a = Attach(object, "a", 2);
    Handle<Probe> off = Attach(object, "off", 1);
    off->SetFlags(BaseController::CONTROLLER_OFF);
    const Answer consumeWithAnswer = [](const VarMessage&, Var*& result) {
        result = new VarInt(1);
        return true;
    };
    a->m_answer = off->m_answer = object->m_answer = consumeWithAnswer;

    const u32 blocks = S_Mem::Chunks;
    Var* result = nullptr;
    object->MessageSend(Handle<ControlledObject>(), 0x20, new VarInt(5), result, true);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(Journal(), (Lines{"a.Msg 20", "off.Msg 20", "obj.Msg 20"}));
    EXPECT_EQ(S_Mem::Chunks, blocks);
}

TEST_F(MessageTest, FirstControllerToConsumeAnswers)
{
    Subject* object = MakeSubject();
    Handle<Probe> a = Attach(object, "a", 3);
    Handle<Probe> b = Attach(object, "b", 2);
    Handle<Probe> c = Attach(object, "c", 1);
    a->m_answer = [](const VarMessage&, Var*& result) {
        result = new VarInt(1); // declined: freed by the dispatch
        return false;
    };
    b->m_answer = [](const VarMessage& msg, Var*& result) {
        if (IntOf(msg.m_pParam) != 5)
            return false;
        result = new VarInt(2);
        return true;
    };
    const u32 blocks = S_Mem::Chunks;
    Var* result = nullptr;
    object->MessageSend(Handle<ControlledObject>(object), 0x20, new VarInt(5), result, false);
    EXPECT_EQ(IntOf(result), 2);
    EXPECT_EQ(Journal(), (Lines{"a.Msg 20", "b.Msg 20"}));
    delete result;
    EXPECT_EQ(S_Mem::Chunks, blocks); // message, parameter and the declined answer are gone

    // Nobody consumes it: the object's answer comes back whatever it returned.
    Journal().clear();
    object->m_answer = [](const VarMessage&, Var*& result) {
        result = new VarInt(3);
        return false;
    };
    object->MessageSend(Handle<ControlledObject>(), 0x21, nullptr, result, false);
    EXPECT_EQ(IntOf(result), 3);
    EXPECT_EQ(Journal(), (Lines{"a.Msg 21", "b.Msg 21", "c.Msg 21", "obj.Msg 21"}));
    delete result;

    // The form without a result frees the answer.
    object->MessageSend(Handle<ControlledObject>(), 0x21, nullptr, false);
    EXPECT_EQ(S_Mem::Chunks, blocks);
}

TEST_F(MessageTest, PostedAnswersAreFreed)
{
    Subject* object = MakeSubject();
    object->m_answer = [](const VarMessage&, Var*& result) {
        result = new VarInt(1);
        return true;
    };
    const u32 blocks = S_Mem::Chunks;
    object->MessagePost(Handle<ControlledObject>(), 0x30, new VarInt(1), false, 0.0f);
    object->ProcessMessages(0.02f);
    EXPECT_EQ(Journal(), Lines{"obj.Msg 30"});
    EXPECT_EQ(S_Mem::Chunks, blocks);
}

TEST_F(MessageTest, ObjectWithoutControllersOnlyAsksItself)
{
    Subject* object = MakeSubject();
    object->MessageSend(Handle<ControlledObject>(), 0x40, nullptr, false);
    EXPECT_EQ(Journal(), Lines{"obj.Msg 40"});
}

TEST_F(MessageTest, ControllerLeavingDuringDispatch)
{
    Subject* object = MakeSubject();
    Handle<Probe> a = Attach(object, "a", 3);
    Handle<Probe> b = Attach(object, "b", 2);
    Attach(object, "c", 1);
    a->m_answer = [&](const VarMessage&, Var*&) {
        a->Destroy();
        b->Destroy();
        return false;
    };
    object->MessageSend(Handle<ControlledObject>(), 0x50, nullptr, false);
    // a and its successor left at once: the walk looks from the head for the first controller it
    // has not asked yet, so c still sees the message, and then the object.
    EXPECT_EQ(Journal(), (Lines{"a.Msg 50", "a.Destroy", "b.Destroy", "c.Msg 50", "obj.Msg 50"}));
    Journal().clear();
    object->MessageSend(Handle<ControlledObject>(), 0x51, nullptr, false);
    EXPECT_EQ(Journal(), (Lines{"c.Msg 51", "obj.Msg 51"}));
}

TEST_F(MessageTest, PurgeDropsQueuedCopiesOnly)
{
    Subject* object = MakeSubject();
    object->m_answer = [&](const VarMessage& msg, Var*&) {
        if (msg.m_nID == 0x7)
            object->MessagePurge(0x7);
        return true;
    };
    Post(object, 0x7, 0.0f);
    Post(object, 0x8, 0.0f);
    Post(object, 0x7, 0.0f);
    Post(object, 0x9, 0.5f);
    Post(object, 0x7, 0.6f);
    object->ProcessMessages(0.0f);
    EXPECT_EQ(Journal(), (Lines{"obj.Msg 7", "obj.Msg 8"}));
    EXPECT_EQ(Delays(object), std::vector<float>{0.5f});

    object->MessagePost(Handle<ControlledObject>(object), ControlledObject::MSG_FRAME_TICK, nullptr, true, 0.0f);
    Post(object, 0xA, 0.7f);
    object->MessagePurge(ControlledObject::MSG_FRAME_TICK);
    EXPECT_EQ(Delays(object), (std::vector<float>{0.5f, 0.7f}));
}

// A delay that is not a number counts as none: it must not hold the queue up.
TEST_F(MessageTest, NotANumberDelayDoesNotBlockTheQueue)
{
    Subject* object = MakeSubject();
    Post(object, 0x1, std::nanf(""));
    Post(object, 0x2, 0.0f);
    object->ProcessMessages(0.02f);
    EXPECT_EQ(Journal(), (Lines{"obj.Msg 1", "obj.Msg 2"}));
}

// A handler that destroys its own object: the rest of the queue goes and the advance ends.
TEST_F(MessageTest, DestroyWhileTheQueueAdvances)
{
    Subject* object = MakeSubject();
    Handle<Probe> a = Attach(object, "a", 1);
    object->m_answer = [&](const VarMessage&, Var*&) {
        object->Destroy();
        return true;
    };
    const u32 blocks = S_Mem::Chunks;
    object->MessagePost(Handle<ControlledObject>(), 0x1, new VarInt(1), false, 0.0f);
    object->MessagePost(Handle<ControlledObject>(), 0x2, new VarInt(2), false, 0.0f);
    object->MessagePost(Handle<ControlledObject>(), 0x3, new VarInt(3), false, 0.5f);
    object->ProcessMessages(0.02f);
    EXPECT_EQ(Journal(), (Lines{"a.Msg 1", "obj.Msg 1", "a.Destroy"}));
    EXPECT_EQ(object->m_pMessages, nullptr);
    EXPECT_EQ(S_Mem::Chunks, blocks);

    // Sent to a destroyed object, a message still reaches the object itself.
    Journal().clear();
    object->m_answer = nullptr;
    object->MessageSend(Handle<ControlledObject>(), 0x4, nullptr, false);
    EXPECT_EQ(Journal(), Lines{"obj.Msg 4"});
}

// Freeing an object frees its queued messages with their parameters; what is posted to an object
// after its Destroy is never handled and is dropped at once, even when it names its own receiver.
TEST_F(MessageTest, QueuedMessagesGoWithTheObject)
{
    const u32 blocks = S_Mem::Chunks;
    {
        Handle<Subject> object(new Subject);
        object->MessagePost(Handle<ControlledObject>(), 0x1, new VarInt(1), false, 0.5f);
        object->MessagePost(Handle<ControlledObject>(), 0x2, new VarInt(2), true, 0.0f);
    }
    EXPECT_EQ(S_Mem::Chunks, blocks);
    {
        Handle<Subject> object(new Subject);
        object->MessagePost(Handle<ControlledObject>(object), 0x1, new VarInt(1), false, 0.5f);
        object->Destroy();
        EXPECT_EQ(object->m_pMessages, nullptr);
        object->MessagePost(Handle<ControlledObject>(object), 0x2, new VarInt(2), false, 0.0f);
        EXPECT_EQ(object->m_pMessages, nullptr);
    }
    EXPECT_EQ(S_Mem::Chunks, blocks);
}

// A controller whose class answers no message is passed by once it has been handed one; the
// answers, the calls in their order and what is left allocated are those of the walk through it,
// also once a controller that answers joins the chain.
TEST_F(MessageTest, ControllersThatAnswerNoMessageArePassedBy)
{
    Subject* object = MakeSubject();
    Handle<BaseController> deaf = BaseController::Construct<Deaf>();
    deaf->SetOwner(Handle<ControlledObject>(object), 3);
    EXPECT_FALSE(deaf->HearsNothing());
    object->m_answer = [](const VarMessage& msg, Var*& result) {
        result = new VarInt(IntOf(msg.m_pParam) + 1);
        return true;
    };
    const auto send = [object](u32 id, bool broadcast) {
        Var* result = nullptr;
        object->MessageSend(Handle<ControlledObject>(), id, new VarInt(5), result, broadcast);
        const int answer = IntOf(result);
        delete result;
        return answer;
    };
    Handle<Probe> b = MakeProbe("b");
    b->m_answer = [](const VarMessage& msg, Var*& result) {
        if (msg.m_nID != 0x22)
            return false;
        result = new VarInt(9);
        return true;
    };
    const u32 blocks = S_Mem::Chunks;
    EXPECT_EQ(send(0x20, false), 6);
    EXPECT_TRUE(deaf->HearsNothing());
    EXPECT_EQ(send(0x20, false), 6);
    EXPECT_EQ(Journal(), (Lines{"obj.Msg 20", "obj.Msg 20"}));

    b->SetOwner(Handle<ControlledObject>(object), 1);
    Journal().clear();
    EXPECT_EQ(send(0x21, false), 6);
    EXPECT_EQ(send(0x22, false), 9);
    EXPECT_EQ(send(0x22, true), -1);
    EXPECT_EQ(Journal(), (Lines{"b.Msg 21", "obj.Msg 21", "b.Msg 22", "b.Msg 22", "obj.Msg 22"}));
    EXPECT_FALSE(b->HearsNothing());
    b->Destroy();
    EXPECT_EQ(S_Mem::Chunks, blocks);
}
