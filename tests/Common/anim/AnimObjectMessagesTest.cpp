/*
 * Sends a puppet its animation messages directly and checks the effect on its major animation, the
 * messages it sends itself (read from the journal through Seen()) and any reply. Each test sets
 * the major animation to a known walk first, clears the journal, then delivers; the fixture owns
 * the reply in m_pResult and frees it before the next delivery and at teardown. Other objects (an
 * actor with a probe, a mark to pose at) are built per test and destroyed at its end.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Common/object/VarArray.h"
#include "Common/object/VarController.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/anim/AnimObjectTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/Common/object/VarTestSupport.h"

using namespace animtest;

namespace
{
using Lines = std::vector<std::string>;




struct AnimObjectMessages : PuppetFixture
{
    // Hands the message straight to the object (the probe sees only what the object sends
    // itself); the answer whether it was handled, the reply in m_pResult.
    bool Deliver(u32 id, Var* param, Handle<ControlledObject> sender = {})
    {
        VarMessage msg;
        msg.m_nID = s32(id);
        msg.m_pParam = param;
        msg.m_Object.m_hBT = sender;
        // Frees the previous reply so each delivery starts from null and a test can tell "no
        // reply" from a stale one.
        delete m_pResult;
        m_pResult = nullptr;
        return m_hPuppet->MessageProc(msg, m_pResult);
    }
    void TearDown() override
    {
        // Releases the last delivery's reply, which no later Deliver call would free.
        delete m_pResult;
        PuppetFixture::TearDown();
    }

    Var* m_pResult = nullptr;
};
}

// The messages that start, pose or freeze an animation, each from the same running walk.
TEST_F(AnimObjectMessages, PlayingPosingAndFreezing)
{
    // One message case: its id, a factory for a fresh parameter, the expected major animation
    // afterwards and the expected self-sent lines.
    struct Row
    {
        const char* what;
        u32 id;
        std::function<Var*()> param;
        AnimContext after;
        Lines seen;
    } rows[] = {
        {"play", 0x30001, [] { return new VarAnim(0, kSway); }, {0.0f, kSway, Flags16(0)}, {"3000c", "3000d", "30002"}},
        {"play naming no skeleton", 0x30001, [] { return new VarAnim(0xFFFF, kSway); }, {0.25f, kWalk, Flags16(0)}, {}},
        {"play for another skeleton", 0x30001, [] { return new VarAnim(1, kSway); }, {0.25f, kWalk, Flags16(0)}, {}},
        {"play naming no animation", 0x30001, [] { return new VarAnim(0, -1); }, {0.25f, kWalk, Flags16(0)}, {}},
        {"play an animation the list lacks", 0x30001, [] { return new VarAnim(0, 9); }, {0.25f, kWalk, Flags16(0)}, {}},
        {"pose held", 0x3000A, [] { return MakeArray({new VarAnim(0, kSway), new VarBool(true)}); },
         {0.0f, kSway, Flags16(2)}, {"MakeNonDynamic", "30002"}},
        {"pose running", 0x3000A, [] { return MakeArray({new VarAnim(0, kSway), new VarBool(false)}); },
         {0.0f, kSway, Flags16(0)}, {"MakeNonDynamic", "30002"}},
        {"pose an animation the list lacks", 0x3000A, [] { return MakeArray({new VarAnim(0, 9), new VarBool(true)}); },
         {0.25f, kWalk, Flags16(0)}, {}},
        {"options: mirrored from 0.5, quiet, placed with a warp", 0x3000E,
         [] { return MakeArray({new VarAnim(0, kSway), new VarFloat(0.5f),
             new VarBool(true), new VarBool(false), new VarBool(true), new VarBool(false)}); },
         {0.5f, kSway, Flags16(1)}, {"MakeNonDynamic", "30002", "NotifyWarp"}},
        {"options: held, announced, re-anchored without a warp", 0x3000E,
         [] { return MakeArray({new VarAnim(0, kSway), new VarFloat(0.0f),
             new VarBool(false), new VarBool(true), new VarBool(false), new VarBool(true)}); },
         {0.0f, kSway, Flags16(2)}, {"MakeNonDynamic", "3000c", "3000d", "30002"}},
        {"options naming no animation", 0x3000E,
         [] { return MakeArray({new VarAnim(0, -1), new VarFloat(0.0f),
             new VarBool(false), new VarBool(false), new VarBool(false), new VarBool(false)}); },
         {0.25f, kWalk, Flags16(0)}, {}},
        {"first frame", 0x80009, [] { return new VarAnim(0, kSway); }, {0.0f, kSway, Flags16(2)},
         {"MakeNonDynamic", "30002", "NotifyWarp"}},
        {"first frame of an animation the list lacks", 0x80009, [] { return new VarAnim(0, 9); },
         {0.25f, kWalk, Flags16(0)}, {}},
    };
    // Every row starts from the same walk at 0.25 with no flags, so a rejected message shows as
    // that state unchanged.
    for (const Row& row : rows)
    {
        m_hPuppet->mMajorAnim = AnimContext{0.25f, kWalk, Flags16(0)};
        Journal().clear();
        // Even the rejected rows (no skeleton, another skeleton, an animation index of -1 or 9)
        // count as handled; they only leave the walk alone and send nothing.
        EXPECT_TRUE(Deliver(row.id, row.param())) << row.what;
        EXPECT_EQ(Seen(), row.seen) << row.what;
        EXPECT_EQ(m_hPuppet->mMajorAnim.mAnim, row.after.mAnim) << row.what;
        EXPECT_EQ(m_hPuppet->mMajorAnim.mTime, row.after.mTime) << row.what;
        EXPECT_EQ(m_hPuppet->mMajorAnim.mFlags.m_dwFlags, row.after.mFlags.m_dwFlags) << row.what;
        // None of these messages gives a reply.
        EXPECT_EQ(m_pResult, nullptr) << row.what;
    }
}

TEST_F(AnimObjectMessages, QueriesAndNotificationsPassedOn)
{
    m_hPuppet->mMajorAnim = AnimContext{0.25f, kWalk, Flags16(0)};
    // 0x30004 answers an int 0 here; 0x30005 answers the skeleton and the running animation.
    ASSERT_TRUE(Deliver(0x30004, nullptr));
    EXPECT_EQ(m_pResult->As<VarInt>()->m_nInt, 0);
    ASSERT_TRUE(Deliver(0x30005, nullptr));
    EXPECT_EQ(m_pResult->As<VarAnim>()->m_nSkel, 0);
    EXPECT_EQ(m_pResult->As<VarAnim>()->m_nAnim, kWalk);
    ASSERT_TRUE(Deliver(0x30009, nullptr));
    EXPECT_EQ(m_pResult->As<VarInt>()->m_nInt, -1) << "no state machine";
    // These three ids are not handled when delivered from outside, although the object sends
    // 0x30002 and 0x30003 to itself elsewhere.
    for (u32 id : {0x30002u, 0x30003u, 0x30008u})
        EXPECT_FALSE(Deliver(id, nullptr)) << std::hex << id;
    EXPECT_TRUE(Deliver(0x3000C, nullptr));
}

TEST_F(AnimObjectMessages, HoldingFreezesTheMajorAnimationAndReleasingLetsItRunOn)
{
    m_hPuppet->mMajorAnim = AnimContext{0.25f, kWalk, Flags16(0)};
    // Holding: both 0.5 steps leave the time at 0.25, each journaling 120010; released, one 0.5
    // step moves it to 0.75.
    EXPECT_TRUE(Deliver(0x3000B, new VarBool(true)));
    m_hPuppet->Animate(0.5f);
    m_hPuppet->Animate(0.5f);
    EXPECT_EQ(Seen(), (Lines{"120010", "120010"}));
    EXPECT_EQ(m_hPuppet->mMajorAnim.mTime, 0.25f);
    EXPECT_TRUE(Deliver(0x3000B, new VarBool(false)));
    m_hPuppet->Animate(0.5f);
    EXPECT_EQ(m_hPuppet->mMajorAnim.mTime, 0.75f);
}

// An actor asks an object without a state machine whether it may manipulate it: only an object
// whose variable 20 has bit 0x20 answers, with no animation and no table.
TEST_F(AnimObjectMessages, AManipulationRequestWithoutAStateMachine)
{
    Handle<Puppet> actor = BaseObject::Construct<Puppet>();
    // The probe journals what reaches the actor under the prefix "actor." and answers every
    // message by decoding the reply array, writing -2 for any missing part, and returning 5.
    Handle<Probe> heard = BaseController::Construct<Probe>();
    heard->m_name = "actor";
    heard->m_answer = [](const VarMessage& msg, Var*& result) {
        const VarArray* reply = msg.m_pParam ? msg.m_pParam->As<VarArray>() : nullptr;
        const VarAnim* anim = reply ? reply->Element(0)->As<VarAnim>() : nullptr;
        const VarInt* table = reply ? reply->Element(1)->As<VarInt>() : nullptr;
        Journal().push_back("reply " + std::to_string(anim ? anim->m_nSkel : -2) + " " +
                            std::to_string(anim ? anim->m_nAnim : -2) + " " + std::to_string(table ? table->m_nInt : -2));
        result = new VarInt(5);
        return true;
    };
    // Attaching the probe to the actor is what lets messages sent to the actor reach the journal.
    heard->SetOwner(Handle<ControlledObject>(actor), BaseController::kDefaultPriority);
    // A variable controller on the puppet holding variable 20 as flags, the variable whose bit
    // 0x20 decides whether the puppet replies.
    Handle<VarController> vars = BaseController::Construct<VarController>();
    vars->Init(Handle<ControlledObject>(m_hPuppet));
    ASSERT_TRUE(vars->m_aVars.Allocate(1));
    vars->m_aVars[0].m_nID = 20;
    auto* flags = new VarFlags(0x10);
    vars->m_aVars[0].m_pVar = flags;

    // What reached the actor.
    auto replies = [] {
        Lines seen;
        for (const std::string& line : Journal())
            if (line.rfind("actor.", 0) == 0 || line.rfind("reply", 0) == 0)
                seen.push_back(line);
        return seen;
    };
    // 0x10 lacks bit 0x20 and gets no reply; 0x30 has it and gets one.
    for (u32 bits : {0x10u, 0x30u})
    {
        flags->m_Flags = Flags(bits);
        const bool bReply = bits & 0x20;
        Journal().clear();
        EXPECT_TRUE(Deliver(0x70001, nullptr, Handle<ControlledObject>(actor)));
        // The reply carries skeleton 0xFFFF (the same no-skeleton value as a play row above),
        // animation -1 and table -1.
        EXPECT_EQ(replies(), bReply ? (Lines{"actor.Msg 70002", "reply 65535 -1 -1"}) : Lines{}) << bits;
        // The actor's answer to the reply is the request's result.
        EXPECT_EQ(m_pResult ? m_pResult->As<VarInt>()->m_nInt : 0, bReply ? 5 : 0) << bits;
        Journal().clear();
        // The same request with no sender handle has nobody to answer.
        EXPECT_TRUE(Deliver(0x70001, nullptr));
        EXPECT_TRUE(replies().empty()) << "no sender: no reply";
    }
    actor->Destroy();
}

// Posing at an object: the object takes the other's place, then freezes in the first frame of
// the named animation through the message it sends itself.
TEST_F(AnimObjectMessages, PosingAtAnObjectTakesItsPlaceAndFreezesInTheFirstFrame)
{
    Handle<Puppet> mark = BaseObject::Construct<Puppet>();
    const Pose at(Vector3(3, 4, 5), kQuarterZ);
    mark->SetTransform(at, true);
    // The GUID carries both the mark's id and a handle to it, so the pose message can find the
    // mark.
    auto* guid = new VarGUID;
    guid->m_GUID = mark->m_GUID;
    guid->m_hBT = Handle<BaseTarget>(mark);
    m_hPuppet->mMajorAnim = AnimContext{0.25f, kWalk, Flags16(0)};
    Journal().clear();

    // The snap journals MakeNonDynamic and NotifyWarp; the self-sent 80009 then journals the same
    // three lines as the first-frame row above.
    Deliver(0x30010, MakeArray({new VarAnim(0, kSway), guid}));
    // The snap leaves dynamic movement and warps; then the first frame is frozen.
    EXPECT_EQ(Seen(), (Lines{"MakeNonDynamic", "NotifyWarp", "80009", "MakeNonDynamic", "30002", "NotifyWarp"}));
    mathtest::ExpectNear(m_hPuppet->Transform().Pos, at.Pos);
    EXPECT_EQ(m_hPuppet->mMajorAnim.mAnim, kSway);
    EXPECT_EQ(m_hPuppet->mMajorAnim.mTime, 0.0f);
    EXPECT_EQ(m_hPuppet->mMajorAnim.mFlags.m_dwFlags, u32(AnimContext::Held));

    // An object that cannot be found leaves the place as it is; the frame is still frozen.
    m_hPuppet->SetTransform(Pose::I, true);
    // An empty GUID names no object.
    guid = new VarGUID;
    Deliver(0x30010, MakeArray({new VarAnim(0, kWalk), guid}));
    mathtest::ExpectNear(m_hPuppet->Transform().Pos, Vector3(0, 0, 0));
    EXPECT_EQ(m_hPuppet->mMajorAnim.mAnim, kWalk);
    mark->Destroy();
}
