/*
 * Checks where VarMessage::Run and RunConst deliver a message and what they return, using Receiver
 * objects that log each delivery. MessageRun places hA and hC in hScene, leaves hB outside any
 * scene, and gives hC and the scene known GUIDs. A message's object GUID is resolved in the
 * running object's scene through the installed TestScenes, whose search counter shows when the
 * cached target is reused. Without a GUID that names something, the Sender flag chooses between
 * self and other. Further tests cover cloning the parameter on each run, answers, log text and
 * copy assignment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/object/VarTestSupport.h"

namespace
{
// A controlled object that records every message it is sent and answers with a copy of
// m_pAnswer (when set).
class Receiver : public ControlledObject
{
public:
    static inline const Class StaticClass = {1403, "Receiver", "test receiver", 0,
                                             CLASSOF(ControlledObject), nullptr, nullptr, nullptr};
    const Class* DynamicClass() const override { return &StaticClass; }
    // The receiver owns m_pAnswer and deletes it, so a test that replaces the answer must delete
    // the old one first.
    ~Receiver() override { delete m_pAnswer; }

    struct Delivery
    {
        s32 id;
        // Taken from the message's object handle, which the tests expect to be the running self.
        BaseTarget* sender;
        // Only compared as a pointer, to show each run delivered its own clone; paramText keeps
        // its text after the clone is gone.
        const Var* param;
        std::string paramText;
        bool broadcast;
    };

    // Returning false means no answer; when answering, result gets a fresh clone that the caller
    // owns and frees.
    bool MessageProc(const VarMessage& msg, Var*& result) override
    {
        m_deliveries.push_back({msg.m_nID, msg.m_Object.m_hBT.Ptr(), msg.m_pParam,
                                msg.m_pParam ? LogText(*msg.m_pParam) : "",
                                msg.m_Flags.TestFlag(VarMessage::Broadcast)});
        if (!m_pAnswer)
            return false;
        result = m_pAnswer->Clone();
        return true;
    }

    Var* m_pAnswer = nullptr;
    std::vector<Delivery> m_deliveries;
};

class MessageRun : public ::testing::Test
{
protected:
    // hB is in no scene, so a delivery to hB can only come from the Sender flag.
    MessageRun()
    {
        scenes.MakeScene(hScene.Ptr());
        scenes.Place(hA.Ptr(), hScene.Ptr());
        scenes.Place(hC.Ptr(), hScene.Ptr());
        hC->m_GUID.Set(0xC, 0xC, 0xC, 0xC);
        hScene->m_GUID.Set(0x5, 0x5, 0x5, 0x5);
    }
    // A stored message naming the object of guid (the null GUID: none).
    static VarMessage Stored(s32 id, u16 flags, const VEK_GUID& guid = VEK_GUID::Null, Var* param = nullptr)
    {
        VarMessage msg;
        msg.m_nID = id;
        msg.m_Flags.m_dwFlags = flags;
        msg.m_Object.m_GUID = guid;
        msg.m_pParam = param;
        return msg;
    }

    TestScenes scenes;
    Handle<Receiver> hScene{new Receiver}, hA{new Receiver}, hB{new Receiver}, hC{new Receiver};
};
}

TEST_F(MessageRun, WithoutObjectGoesToSelfOrWithSenderFlagToOther)
{
    VarMessage msg = Stored(0x20001, 0);
    // hA has no answer set, so Run returns null.
    EXPECT_EQ(msg.Run(hA, hB), nullptr);
    ASSERT_EQ(hA->m_deliveries.size(), 1u);
    EXPECT_EQ(hA->m_deliveries[0].id, 0x20001);
    EXPECT_EQ(hA->m_deliveries[0].sender, hA.Ptr());

    // The Sender flag sends to the other party, hB, while the recorded sender is still hA.
    msg.m_Flags.SetFlags(VarMessage::Sender);
    msg.Run(hA, hB);
    ASSERT_EQ(hB->m_deliveries.size(), 1u);
    EXPECT_EQ(hB->m_deliveries[0].sender, hA.Ptr());
    EXPECT_EQ(hA->m_deliveries.size(), 1u);
}

TEST_F(MessageRun, GuidNamesTheTargetInSelfsSceneAndStaysCached)
{
    VarMessage msg = Stored(0x20002, VarMessage::Sender, hC->m_GUID);
    msg.Run(hA, hB);
    msg.Run(hA, hB);
    EXPECT_EQ(hC->m_deliveries.size(), 2u);
    // Two runs, one search: on the second run the cached hC is already in hA's scene.
    EXPECT_EQ(scenes.m_nSearches, 1);
    // A GUID that resolves wins over the Sender flag.
    EXPECT_TRUE(hB->m_deliveries.empty());

    // Run for an object in no scene: the cached object is used as it is.
    Handle<Receiver> loose(new Receiver);
    msg.Run(loose, hB);
    EXPECT_EQ(hC->m_deliveries.size(), 3u);
    EXPECT_EQ(hC->m_deliveries[2].sender, loose.Ptr());
}

TEST_F(MessageRun, TheScenesGuidNamesTheScene)
{
    VarMessage msg = Stored(0x20003, 0, hScene->m_GUID);
    msg.Run(hA, hB);
    EXPECT_EQ(hScene->m_deliveries.size(), 1u);
    EXPECT_TRUE(hA->m_deliveries.empty());
}

TEST_F(MessageRun, AGuidThatNamesNothingFallsBackToTheFlags)
{
    VEK_GUID unknown;
    unknown.Set(9, 9, 9, 9);
    VarMessage msg = Stored(0x20004, VarMessage::Sender, unknown);
    msg.Run(hA, hB);
    EXPECT_EQ(hB->m_deliveries.size(), 1u);
    // Neither the GUID nor the parties give a target, so nothing is delivered and Run returns
    // null.
    EXPECT_EQ(msg.Run(Handle<ControlledObject>(), Handle<ControlledObject>()), nullptr); // no target at all
}

TEST_F(MessageRun, RunConstIgnoresTheGuid)
{
    VarMessage msg = Stored(0x20005, 0, hC->m_GUID);
    msg.RunConst(hA, hB);
    msg.m_Flags.SetFlags(VarMessage::Sender);
    msg.RunConst(hA, hB);
    EXPECT_TRUE(hC->m_deliveries.empty());
    // RunConst leaves the GUID's cache empty and delivers by the flags alone: first to self, then
    // to other.
    EXPECT_TRUE(msg.m_Object.m_hBT.IsNull());
    EXPECT_EQ(hA->m_deliveries.size(), 1u);
    EXPECT_EQ(hB->m_deliveries.size(), 1u);
}

TEST_F(MessageRun, EachRunSendsItsOwnCloneOfTheParameterAndReturnsTheAnswer)
{
    hA->m_pAnswer = new VarFloat(1.5f);
    VarMessage msg = Stored(0x20006, VarMessage::Broadcast, VEK_GUID::Null, new VarInt(4));
    msg.m_fTime = 10.0f; // the delay plays no part in a run
    VarPtr first(msg.Run(hA, hB));
    VarPtr second(msg.Run(hA, hB));
    ASSERT_EQ(hA->m_deliveries.size(), 2u);
    for (const Receiver::Delivery& d : hA->m_deliveries)
    {
        // Each delivery saw a clone, never the stored parameter, which stays intact for later
        // runs.
        EXPECT_NE(d.param, msg.m_pParam);
        EXPECT_EQ(d.paramText, "Var Int 4");
        EXPECT_TRUE(d.broadcast);
    }
    // A broadcast drops the answers.
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(LogText(*msg.m_pParam), "Var Int 4");

    msg.m_Flags.ClearFlags(VarMessage::Broadcast);
    // Without Broadcast, Run hands back hA's answer as a new value that the caller owns.
    VarPtr answer(msg.Run(hA, hB));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(LogText(*answer), "Var Float 1.500");
    answer.reset();
    EXPECT_EQ(LogText(*msg.m_pParam), "Var Int 4");
}

TEST_F(MessageRun, AMessageSourceIsRunAndItsAnswerTaken)
{
    hA->m_pAnswer = new VarFloat(3.9f);
    VarMessage question = Stored(0x20007, 0);
    VarInt n;
    // The question goes to hA (no object, no Sender flag), and its answer 3.9 is truncated to 3 by
    // the int conversion.
    n.Evaluate(hA, hB, &question);
    EXPECT_EQ(n.m_nInt, 3);

    VarMessage target = Stored(0x20008, 0);
    target.Evaluate(hA, hB, &question); // run once; the message itself never changes
    // Two deliveries in all: one for n and one for target.
    EXPECT_EQ(hA->m_deliveries.size(), 2u);
    EXPECT_EQ(target.m_nID, 0x20008);

    delete hA->m_pAnswer;
    hA->m_pAnswer = nullptr;
    n.Evaluate(hA, hB, &question); // no answer: unchanged
    EXPECT_EQ(n.m_nInt, 3);
}

TEST(VarMessage, LogText)
{
    VarMessage msg;
    msg.m_nID = 0x10005;
    msg.m_Flags.m_dwFlags = VarMessage::Broadcast | VarMessage::Sender;
    // With no object the "from" part is empty, leaving two spaces; the ID prints as eight hex
    // digits and the flags by name.
    EXPECT_EQ(LogText(msg), "Var Message  ID 00010005 flags (Broadcast,Sender)");

    msg.m_Object.m_GUID.Set(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
    msg.m_Flags.m_dwFlags = VarMessage::EarlyExecute | VarMessage::Intercept;
    msg.m_fTime = 0.5f;
    msg.m_pParam = new VarInt(3);
    EXPECT_EQ(LogText(msg), "Var Message from 01020304-0506-0708-090a-0b0c0d0e0f10 ID 00010005 flags "
                            "(EarlyExecute,Intercept) time 0.500 parameters (Var Int 3)");
}

TEST(VarMessage, CopiesCloneTheParameterAndCountTheObject)
{
    Handle<VarTestObject> sender(new VarTestObject);
    VarMessage msg(sender, 0x30001, new VarInt(2), VarMessage::Sender, 0.25f);
    // The sender's GUID becomes the message's object GUID.
    EXPECT_EQ(msg.m_Object.m_GUID, sender->m_GUID);
    const u32 count = sender->m_RefCnt;

    VarMessage copy;
    copy = msg;
    EXPECT_EQ(LogText(copy), LogText(msg));
    // The copy owns its own clone of the parameter.
    EXPECT_NE(copy.m_pParam, msg.m_pParam);
    // The copy adds two counts on the sender, the same number the clone test in VarTest expects
    // for a message.
    EXPECT_EQ(sender->m_RefCnt, count + 2);
    // Self-assignment must keep the parameter; freeing it before cloning would lose it.
    copy = copy;
    EXPECT_EQ(LogText(copy), LogText(msg));

    // From a message inside its own parameter.
    VarMessage outer;
    outer.m_pParam = new VarMessage(sender, 0x30002, new VarInt(6), 0, 0.0f);
    // The source lives inside outer's own parameter, so it has to be copied before outer frees its
    // old parameter.
    outer = *static_cast<VarMessage*>(outer.m_pParam);
    EXPECT_EQ(outer.m_nID, 0x30002);
    EXPECT_EQ(LogText(*outer.m_pParam), "Var Int 6");

    VarMessage fromNobody(Handle<ControlledObject>(), 1, nullptr, 0, 0.0f);
    // A null sender gives the null GUID.
    EXPECT_TRUE(fromNobody.m_Object.m_GUID.IsNull());
}
