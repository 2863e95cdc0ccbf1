/*
 * Steps a puppet's animations and checks the self-sent messages and event lines journaled each
 * step, where the time ends and whether the held flag is set. Further tests cover starting an
 * animation (notifications and re-anchoring the base pose on bone 0), reading a version-one
 * archive record, and snapping the base pose onto another object. Each test clears the journal
 * before the call it examines and reads it back through Seen().
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/Common/anim/AnimObjectTestSupport.h"

using namespace animtest;

namespace
{
using Lines = std::vector<std::string>;
using AnimObjectPlay = PuppetFixture;

// Compares each axis within 1e-4 and labels any failure with the row or case it came from.
void ExpectNear(const Vector3& v, const Vector3& e, const char* what)
{
    EXPECT_NEAR(v.x, e.x, 1e-4f) << what;
    EXPECT_NEAR(v.y, e.y, 1e-4f) << what;
    EXPECT_NEAR(v.z, e.z, 1e-4f) << what;
}
}

// The major animation's updates: what the object tells itself and which events fire, step by
// step, and where the time ends.
TEST_F(AnimObjectPlay, UpdatesAcrossTheEndOfTheMajorAnimation)
{
    // One play case; steps and seen are parallel, seen[i] being the lines expected from steps[i].
    struct Row
    {
        const char* what;
        s16 anim;
        bool pause;
        std::vector<f32> steps;
        std::vector<Lines> seen; // per step
        f32 time;
        bool held;
    } rows[] = {
        {"held at the end: the end event fires in the span that ends it",
         kWalk,
         true,
         {0.6f, 0.6f, 0.3f},
         {{"event 0 after 0.6", "event 0.5 after 0.1"}, {"12000d", "30003", "event 1 after 0"}, {"120010"}},
         1.0f,
         true},
        {"landing exactly on the end fires the end event once",
         kWalk,
         true,
         {0.5f, 0.5f, 0.25f, 0.25f},
         {{"event 0 after 0.5"}, {"event 0.5 after 0.5", "event 1 after 0"}, {"12000d", "30003"}, {"120010"}},
         1.0f,
         true},
        {"without a pause at the end the time runs on and the end repeats",
         kWalk,
         false,
         {0.6f, 0.6f, 0.3f},
         {{"event 0 after 0.6", "event 0.5 after 0.1"}, {"12000d", "30003", "event 1 after 0.2"}, {"12000d", "30003"}},
         1.5f,
         false},
        {"a loop restarts at exactly 0 through a new start, the overshoot dropped",
         kSway,
         true,
         {1.0f, 1.0f, 0.25f},
         {{"event 0 after 1"}, {"12000d", "30003", "event 1.5 after 0.5", "3000c", "3000d", "30002"}, {"event 0 after 0.25"}},
         0.25f,
         false},
    };
    for (const Row& row : rows)
    {
        // Each row resets the pause setting and starts its animation at 0 with no flags.
        m_hPuppet->m_bPause = row.pause;
        m_hPuppet->mMajorAnim = AnimContext{0.0f, row.anim, Flags16(0)};
        for (size_t i = 0; i < row.steps.size(); ++i)
        {
            Journal().clear();
            m_hPuppet->Animate(row.steps[i]);
            EXPECT_EQ(Seen(), row.seen[i]) << row.what << ", step " << i;
        }
        EXPECT_FLOAT_EQ(m_hPuppet->mMajorAnim.mTime, row.time) << row.what;
        EXPECT_EQ(m_hPuppet->mMajorAnim.mFlags.TestFlags(AnimContext::Held) != 0, row.held) << row.what;
    }
}

TEST_F(AnimObjectPlay, ALoopingContextBesideTheMajorOneSimplyRestarts)
{
    m_hPuppet->mMajorAnim = AnimContext{0.0f, kWalk, Flags16(0)};
    AnimContext side{1.0f, kSway, Flags16(0)};
    // A side context at 1.0 stepped by 1.0 passes the sway's 1.5 event and restarts at 0, with no
    // start notifications and no change to the major context.
    m_hPuppet->UpdateAnimContext(side, 1.0f);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"event 1.5 after 0.5"}));
    EXPECT_EQ(side.mTime, 0.0f);
    EXPECT_EQ(m_hPuppet->mMajorAnim.mTime, 0.0f);
}

TEST_F(AnimObjectPlay, NothingMovesWithoutAnAnimationThatLoads)
{
    // Indices for no animation, an empty one, one past the list and the largest s16.
    for (s16 anim : {s16(-1), s16(kEmpty), s16(3), s16(0x7FFF)})
    {
        m_hPuppet->mMajorAnim = AnimContext{0.25f, anim, Flags16(0)};
        // Built before stepping, so the check below shows that a 5-second step leaves both the
        // time and the valid matrices alone.
        m_hPuppet->Matrices();
        m_hPuppet->Animate(5.0f);
        EXPECT_EQ(m_hPuppet->mMajorAnim.mTime, 0.25f) << anim;
        EXPECT_TRUE(m_hPuppet->mGeneralFlags.TestFlags(AnimObject::GF_MATRICES_VALID)) << anim;
    }
    EXPECT_TRUE(Seen().empty());
}

// The end of an object-state animation steps the machine on (0x30007, which fetches the machine
// from variable 2) and clears the bit.
TEST_F(AnimObjectPlay, TheEndOfAStateAnimationContinuesTheMachine)
{
    // From 0.9 a 0.2 step crosses the walk's end at 1.0.
    m_hPuppet->mMajorAnim = AnimContext{0.9f, kWalk, Flags16(0)};
    m_hPuppet->mGeneralFlags.SetFlags(AnimObject::GF_STATE_ANIM);
    m_hPuppet->Animate(0.2f);
    EXPECT_EQ(Seen(), (std::vector<std::string>{"12000d", "30003", "30007", "20001", "event 1 after 0"}));
    EXPECT_FALSE(m_hPuppet->mGeneralFlags.TestFlags(AnimObject::GF_STATE_ANIM));
}

// Starting an animation: the notifications in order, and where the base pose goes. Bone 0 of the
// walk's last frame stands at (0,2,0) on the turned base pose; re-anchored, the sway's first frame
// puts bone 0 there.
TEST_F(AnimObjectPlay, StartingAnAnimationNotifiesAndReAnchors)
{
    struct Row
    {
        const char* what;
        bool quiet, rebase, child;
        Lines seen;
        bool moved;
    } rows[] = {
        {"announced: the object re-anchors on 0x3000D", false, false, false, {"3000c", "3000d", "30002"}, true},
        {"quiet", true, false, false, {"30002"}, false},
        {"quiet with rebase re-anchors directly", true, true, false, {"30002"}, true},
        {"an inventory child keeps its base pose", false, false, true, {"3000c", "3000d", "30002"}, false},
    };
    // Each row starts from this turned base pose with the walk held at its end (time 1.0).
    const Pose base(Vector3(10, 0, 0), kQuarterZ);
    for (const Row& row : rows)
    {
        m_hPuppet->SetBasePose(base);
        m_hPuppet->mMajorAnim = AnimContext{1.0f, kWalk, Flags16(AnimContext::Held)};
        // The parent flag makes the puppet an inventory child, which keeps its base pose.
        if (row.child)
            m_hPuppet->mFlags.SetFlags(ControlledObject::HAS_PARENT);
        // Bone 0's matrix before the switch, compared below with the sway's first frame.
        const Matrix3 before = m_hPuppet->Matrices()[0];
        Journal().clear();
        m_hPuppet->PlayAnimation(AnimContext{0.0f, kSway, Flags16(0)}, true, row.quiet, row.rebase);
        EXPECT_EQ(Seen(), row.seen) << row.what;
        EXPECT_EQ(m_hPuppet->mMajorAnim.mAnim, kSway);
        EXPECT_FALSE(m_hPuppet->mMajorAnim.mFlags.TestFlags(AnimContext::Held)) << row.what;
        const Matrix3 after = m_hPuppet->Matrices()[0];
        if (row.moved)
        {
            // The origin and two axis points together check both the place and the turn of bone 0.
            for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)})
                ExpectNear(after.TransformPoint(p), before.TransformPoint(p), row.what);
        }
        else
            ExpectNear(m_hPuppet->m_BasePose.Pos, base.Pos, row.what);
        // Cleared so the next row is not a child.
        m_hPuppet->mFlags.ClearFlags(ControlledObject::HAS_PARENT);
    }
}

TEST_F(AnimObjectPlay, AVersionOneRecordTakesItsCentrePoseFromTheAnimationsFirstFrame)
{
    m_hPuppet->m_BasePose = Pose(Vector3(10, 0, 0), Quat::I);
    m_hPuppet->mMajorAnim = AnimContext{0.7f, kSway, Flags16(0)};
    // The archive is written at scale 2, and the reading object is given the same scale.
    m_hPuppet->m_fScale = 2.0f;
    Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { m_hPuppet->AnimObject::Serialize(ar); });
    // Drops the last 28 bytes (seven 4-byte values) and writes 1 into the leading u32, so the
    // stream reads as a version-one record.
    bytes.resize(bytes.size() - 7 * 4);
    const u32 dwVersion = 1;
    std::memcpy(bytes.data(), &dwVersion, 4);
    Handle<Puppet> read = BaseObject::Construct<Puppet>();
    read->m_fScale = 2.0f;
    ASSERT_TRUE(ReadArchive(bytes, 0, nullptr, [&](Archive& ar) { read->AnimObject::Serialize(ar); }, Archive::Headerless));
    // The sway starts with bone 0 at (1,0,0), scaled by the object's scale, turned a quarter.
    ExpectNear(read->m_CapturedCentrePose.Pos, Vector3(12, 0, 0), "centre position");
    EXPECT_NEAR(read->m_CapturedCentrePose.Qrot.z, kQuarterZ.z, 1e-5f);
    EXPECT_NEAR(read->m_CapturedCentrePose.Qrot.w, kQuarterZ.w, 1e-5f);
    read->Destroy();
}

TEST_F(AnimObjectPlay, SnappingOntoAnotherObject)
{
    Handle<Puppet> other = BaseObject::Construct<Puppet>();
    other->SetBasePose(Pose(Vector3(1, 2, 3), kQuarterZ));
    m_hPuppet->SetBasePose(Pose(Vector3(7, 7, 7), Quat::I));
    Journal().clear();
    // Snapping onto itself or onto a null handle does nothing: no journal lines and the base pose
    // still at x = 7.
    m_hPuppet->SnapToObject(Handle<BaseObject>(m_hPuppet));
    m_hPuppet->SnapToObject(Handle<BaseObject>());
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(m_hPuppet->m_BasePose.Pos.x, 7.0f);

    // A real snap copies the other's base pose into both the base and the captured centre pose,
    // journaling MakeNonDynamic and then NotifyWarp.
    m_hPuppet->SnapToObject(Handle<BaseObject>(other));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"MakeNonDynamic", "NotifyWarp"}));
    ExpectNear(m_hPuppet->m_BasePose.Pos, Vector3(1, 2, 3), "snapped");
    EXPECT_NEAR(m_hPuppet->m_BasePose.Qrot.w, kQuarterZ.w, 1e-6f);
    ExpectNear(m_hPuppet->m_CapturedCentrePose.Pos, Vector3(1, 2, 3), "centre");
    other->Destroy();
}
