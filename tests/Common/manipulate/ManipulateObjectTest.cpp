/*
 * Tests the lock an actor gets on an object: a ManipulateObjectController (MOC) holding the
 * object, a table, animation and anchor inside the object's ManipulateAnimController. The
 * fixture's lever offers one manipulation from its state machine, and the actor stands 200 to the
 * lever's -x side. LockOn makes a plain lock-on controller, whose Init runs the handshake, and
 * returns the MOC it obtained. The tests go from claiming a table slot through SetCurrent
 * (committed or ready), deferred and refused starts, out-of-range table indices, landscape locks
 * and destroying the lock.
 */
#include <gtest/gtest.h>

#include "Common/manipulate/TargetLockonController.h"
#include "tests/Common/manipulate/ManipulateTestSupport.h"

using namespace manipulatetest;

namespace
{
using MOC = ManipulateObjectController;
using MOD = ManipulateObjectData;
// An object with no tables answers a lock only with this flag set
// (AnObjectWithoutTablesIsManipulatedAtItsRoot).
constexpr u32 kAnyActorMayManipulate = 0x20;

class ManipulateObject : public ::testing::Test
{
protected:
    // The lever offers its one manipulation from its state machine: the actor's left pull with the
    // lever's own pull.
    void SetUp() override
    {
        m_World.SetManipulations({ManipulateWorld::Manipulation(
            {ManipulateWorld::Slot(kPullLeft), ManipulateWorld::ObjectSlot(m_Lever, kLeverPull, MOD::SLOTF_AUTO)})});
        m_World.OfferFromStateMachine();
    }
    // The actor locks onto the object; its lock.
    static Handle<MOC> LockOn(FixtureActor& actor, Entity& object)
    {
        Handle<TargetLockonController> lockon;
        lockon = BaseController::Create(CLASS_LOCKON_CONTROLLER);
        lockon->Init(Handle<Actor>(&actor), Handle<Entity>(&object));
        Handle<MOC> moc;
        moc = lockon->GetManipulate();
        return moc;
    }
    ManipulateAnimController* LeverMAC() const
    {
        // The lever's anim controller holds the tables the lock claims; callers assert it before
        // use.
        return static_cast<ManipulateAnimController*>(m_Lever.GetController(CLASS_MANIPULATE_ANIM_CONTROLLER).Ptr());
    }

    ManipulateWorld m_World;
    Lever& m_Lever = *m_World.m_hLever;
    // The actor waits beside the lever's left-pull start.
    Handle<FixtureActor> m_hActor = m_World.AddActor(m_Lever.m_BasePose.Pos + Vector3(-200.0f, 0.0f, 0.0f));
    DialogRecorder m_Dialogs;
};
} // namespace

TEST_F(ManipulateObject, TheHandshakeGivesTheActorItsTicketIntoTheNearestTable)
{
    const Handle<MOC> moc = LockOn(*m_hActor, m_Lever);
    ASSERT_TRUE(moc.IsValid());
    EXPECT_EQ(moc->GetOwner().Ptr(), m_hActor.Ptr());
    EXPECT_EQ(moc->m_Priority, u32(BaseController::PRIORITY_COMMON));
    EXPECT_EQ(moc->m_hManipObject.Ptr(), &m_Lever);
    // The lock names table 0, the actor's left pull and its anchor, placed at the lever's left
    // start.
    EXPECT_EQ(moc->m_nTable, 0);
    EXPECT_EQ(moc->m_nAnim, kPullLeft);
    EXPECT_EQ(moc->m_nAnchor, kPullAnchor);
    ExpectNearVector(moc->m_vPos, m_Lever.m_BasePose.Pos + kLeftStart);
    ManipulateAnimController* mac = LeverMAC();
    ASSERT_TRUE(mac);
    // The controller is in the state whose machine offered the manipulation, and the slot now
    // names this actor.
    EXPECT_EQ(mac->m_nState, 1) << "the state that offered it";
    EXPECT_EQ(mac->m_aTables[0].m_aData[0].m_hAO.Ptr(), m_hActor.Ptr()) << "claimed";

    ManipulateHeadingInfo heading;
    moc->GetHeading(heading, m_hActor->m_BasePose.Pos);
    ExpectNearVector(heading.m_vPos, m_Lever.m_BasePose.Pos + kLeftStart);
    // The anchor comes back as a bit mask: 1 << kPullAnchor.
    EXPECT_EQ(heading.m_dwAnchors, 1u << kPullAnchor);
    ManipulateInfo info;
    moc->GetManipulateInfo(info);
    EXPECT_EQ(info.m_nAnim, kPullLeft);
    // The blend time comes from the table.
    EXPECT_EQ(info.m_fBlendTime, 0.25f);
    ExpectNearVector(info.m_Pose.Pos, m_Lever.m_BasePose.Pos);
    Vector3 target;
    EXPECT_TRUE(m_hActor->GetLockonTarget(target));
    ExpectNearVector(target, m_Lever.m_BasePose.Pos + kLeftStart);
    EXPECT_TRUE(m_Dialogs.Quiet());
}

TEST_F(ManipulateObject, AnObjectWithoutTablesIsManipulatedAtItsRoot)
{
    Handle<Lever> crate = m_World.Add<Lever>(Vector3(0.0f, 500.0f, 0.0f));
    crate->mSkel = u16(kObjectSkeleton);
    // Its skeleton offers no tables, and unflagged it gives no lock.
    EXPECT_FALSE(LockOn(*m_hActor, *crate).IsValid()) << "no flags: no answer";

    ManipulateWorld::SetVar(*crate, kObjectFlagsVar, new VarFlags(kAnyActorMayManipulate));
    const Handle<MOC> moc = LockOn(*m_hActor, *crate);
    ASSERT_TRUE(moc.IsValid());
    EXPECT_EQ(moc->m_nAnim, -1);
    EXPECT_EQ(moc->m_nTable, MOC::kNoTable);
    // With no table the lock points at the object's root matrix.
    ExpectNearVector(moc->m_vPos, crate->Matrices()[0].GetTranslation());
    moc->SetAnchorMask(0x6);
    crate->SetBasePosition(Vector3(0.0f, 600.0f, 0.0f));
    ManipulateHeadingInfo heading;
    moc->GetHeading(heading, Vector3::Zero);
    // The heading follows the object's current position, not where it was when locked, and reports
    // the anchor mask as set.
    ExpectNearVector(heading.m_vPos, Vector3(0.0f, 600.0f, 0.0f));
    EXPECT_EQ(heading.m_dwAnchors, 0x6u);
    ManipulateInfo info;
    info.m_fBlendTime = 9.0f;
    moc->GetManipulateInfo(info);
    EXPECT_EQ(info.m_nAnim, -1);
    // No table, so the caller's blend time stays.
    EXPECT_EQ(info.m_fBlendTime, 9.0f);
    moc->SetCurrent(true);
    moc->Start(false);
    moc->Manipulate();
    EXPECT_TRUE(moc->IsCurrent());
    // Nothing to wait for, so the actor is not held.
    EXPECT_FALSE(m_hActor->mMajorAnim.mFlags.TestFlags(AnimContext::Held)) << "nothing to wait for";
}

TEST_F(ManipulateObject, TheAnchorMaskAndTheCommitment)
{
    const Handle<MOC> moc = LockOn(*m_hActor, m_Lever);
    ASSERT_TRUE(moc.IsValid());
    ManipulateAnimController* mac = LeverMAC();
    // An anchor of 31 fits a 32-bit mask; 32 and 40 would shift past it and give an empty mask.
    for (const u32 anchor : {31u, 32u, 40u})
    {
        mac->m_aTables[0].m_aData[0].m_nAnchor = anchor;
        ManipulateHeadingInfo heading;
        moc->GetHeading(heading, Vector3::Zero);
        EXPECT_EQ(heading.m_dwAnchors, anchor < 32 ? 1u << anchor : 0u) << anchor;
    }
    // SetCurrent(false) commits the lock without marking the slot ready; SetCurrent(true) marks it
    // ready and records this lock in the slot.
    moc->SetCurrent(false);
    EXPECT_TRUE(moc->IsCurrent());
    EXPECT_FALSE(mac->m_aTables[0].m_aData[0].m_Flags.TestFlags(MOD::MODF_READY)) << "committed, not ready";
    moc->SetCurrent(true);
    EXPECT_TRUE(mac->m_aTables[0].m_aData[0].m_Flags.TestFlags(MOD::MODF_READY));
    EXPECT_EQ(mac->m_aTables[0].m_aData[0].m_hMOC, moc);
    m_World.Step({m_hActor.Ptr()});
    // Already blending in, the actor gets no 0xA0005 message.
    EXPECT_TRUE(ManipulateWorld::RecorderOf(*m_hActor).Of(0xA0005).empty()) << "blending in already: no transition";
}

TEST_F(ManipulateObject, AHeldStartIsDeferredUntilTheOrderStartsIt)
{
    const Handle<MOC> moc = LockOn(*m_hActor, m_Lever);
    ASSERT_TRUE(moc.IsValid());
    // MOCF_HOLD makes Manipulate defer the start and hold the actor on its last frame.
    moc->m_Flags.SetFlags(MOC::MOCF_HOLD);
    moc->SetCurrent(false);
    moc->Manipulate();
    EXPECT_TRUE(moc->m_Flags.TestFlags(MOC::MOCF_DEFERRED));
    EXPECT_TRUE(m_hActor->mMajorAnim.mFlags.TestFlags(AnimContext::Held)) << "the actor holds its last frame";
    EXPECT_FALSE(LeverMAC()->m_Flags.TestFlags(ManipulateAnimController::MACF_PLAYING));

    m_hActor->mMajorAnim.mFlags.ClearFlags(AnimContext::Held);
    // Start clears both flags and starts the lever playing; the actor hears the 0xA0005 message
    // once, on the next step.
    moc->Start(false);
    EXPECT_FALSE(moc->m_Flags.TestFlags(MOC::MOCF_HOLD | MOC::MOCF_DEFERRED));
    EXPECT_TRUE(LeverMAC()->m_Flags.TestFlags(ManipulateAnimController::MACF_PLAYING));
    m_World.Step({m_hActor.Ptr()});
    EXPECT_EQ(ManipulateWorld::RecorderOf(*m_hActor).Of(0xA0005).size(), 1u) << "the order's start is a transition";
}

TEST_F(ManipulateObject, ARefusedStartPausesTheActorUntilEverybodyIsReady)
{
    Handle<FixtureActor> partner = m_World.AddActor(m_Lever.m_BasePose.Pos + Vector3(200.0f, 0.0f, 0.0f));
    // The second slot is the right pull for the partner, named by its GUID.
    m_World.SetManipulations({ManipulateWorld::Manipulation(
        {ManipulateWorld::Slot(kPullLeft), ManipulateWorld::Slot(kPullRight, 0, kActorSkeleton, -1, partner->m_GUID)})});
    const Handle<MOC> moc = LockOn(*m_hActor, m_Lever);
    ASSERT_TRUE(moc.IsValid());
    moc->SetCurrent(true);
    // With the partner not ready, the start is refused: the actor is held and the lever waits.
    moc->Manipulate();
    EXPECT_TRUE(m_hActor->mMajorAnim.mFlags.TestFlags(AnimContext::Held));
    EXPECT_FALSE(LeverMAC()->m_Flags.TestFlags(ManipulateAnimController::MACF_PLAYING));
    const Handle<MOC> other = LockOn(*partner, m_Lever);
    ASSERT_TRUE(other.IsValid());
    other->SetCurrent(true);
    // Once the partner is ready, the lever starts playing.
    other->Manipulate();
    EXPECT_TRUE(LeverMAC()->m_Flags.TestFlags(ManipulateAnimController::MACF_PLAYING));
}

// The table index 0xFFFF (a lock on an object whose tables offer the actor nothing) and any other
// index outside the tables find nothing and start nothing.
TEST_F(ManipulateObject, AnIndexOutsideTheTablesFindsNothingAndStartsNothing)
{
    const Handle<MOC> moc = LockOn(*m_hActor, m_Lever);
    ASSERT_TRUE(moc.IsValid());
    ManipulateAnimController* mac = LeverMAC();
    const Handle<Actor> actor(m_hActor);
    for (const int table : {int(MOC::kNoTable), 1, -1})
    {
        // Sentinel values that a failed lookup must leave as they are.
        u32 anchor = 77;
        Vector3 at(1.0f, 2.0f, 3.0f);
        EXPECT_FALSE(mac->GetPosition(table, actor, anchor, at)) << table;
        EXPECT_EQ(anchor, 77u) << table;
        EXPECT_EQ(mac->GetAnimation(Handle<AnimObject>(actor), table), -1) << table;
        EXPECT_FALSE(mac->Ready(actor, table, Handle<BaseController>(moc), true)) << table;
        EXPECT_FALSE(mac->PlayManipulate(actor, table, true)) << table;
        EXPECT_FALSE(mac->Manipulate(actor, table, true)) << table;
        Handle<Actor> lead;
        EXPECT_FALSE(mac->FindMatchSlot(Handle<AnimObject>(actor), table, false, lead)) << table;
        // Quitting a bad table leaves the controller alive.
        mac->ActorQuit(table, actor);
        EXPECT_FALSE(mac->IsDestroyed()) << table;

        // u16(-1) wraps to 0xFFFF, so the -1 case stores kNoTable too.
        moc->m_nTable = u16(table);
        ManipulateInfo info;
        info.m_Pose = Pose(Vector3(7.0f, 7.0f, 7.0f), Quat::I);
        moc->GetManipulateInfo(info);
        EXPECT_EQ(info.m_nAnim, -1) << table;
        ExpectNearVector(info.m_Pose.Pos, Vector3(7.0f, 7.0f, 7.0f));
        moc->SetAnimation(kPullLeft);
        // SetAnimation on a bad table falls back to the root position.
        ExpectNearVector(moc->m_vPos, m_Lever.Matrices()[0].GetTranslation());
        moc->SetCurrent(true);
        moc->Manipulate();
        EXPECT_TRUE(m_hActor->mMajorAnim.mFlags.TestFlags(AnimContext::Held)) << "a refused start" << table;
        EXPECT_FALSE(mac->m_Flags.TestFlags(ManipulateAnimController::MACF_PLAYING)) << table;
    }
    // Table 0's slot was never made ready by any of these.
    EXPECT_FALSE(mac->m_aTables[0].m_aData[0].m_Flags.TestFlags(MOD::MODF_READY));
}

TEST_F(ManipulateObject, ALandscapeLockReportsItsPointAndIsCurrentWhateverItIsTold)
{
    Handle<ManipulateLandscapeController> land;
    land = BaseController::Create(CLASS_MANIPULATE_LANDSCAPE_CONTROLLER);
    land->Init(Handle<Actor>(m_hActor), Pose(Vector3(5.0f, 6.0f, 7.0f), actortest::Yaw(1.0f)));
    EXPECT_EQ(land->GetOwner().Ptr(), m_hActor.Ptr());
    EXPECT_FALSE(land->IsCurrent());
    // A landscape lock is current whatever SetCurrent is told.
    land->SetCurrent(false);
    EXPECT_TRUE(land->IsCurrent());
    ManipulateHeadingInfo heading;
    heading.m_dwAnchors = 0xFF;
    land->GetHeading(heading, Vector3::Zero);
    ExpectNearVector(heading.m_vPos, Vector3(5.0f, 6.0f, 7.0f));
    // It reports its point with no anchors, clearing the 0xFF given.
    EXPECT_EQ(heading.m_dwAnchors, 0u);
    ManipulateInfo info;
    info.m_nAnim = 4;
    info.m_fBlendTime = 3.0f;
    land->GetManipulateInfo(info);
    // No animation, and the caller's blend time stays.
    EXPECT_EQ(info.m_nAnim, -1);
    EXPECT_EQ(info.m_fBlendTime, 3.0f);
    EXPECT_TRUE(land->GetManipObject().IsNull());
}

// The ticket's end: the actor leaves the table (the manipulation ends with its last actor), and
// the lock-ons holding it go unless it is to keep them.
TEST_F(ManipulateObject, DestroyingTheTicketLeavesTheTableAndDropsItsLockOns)
{
    // Runs once without MOCF_KEEPLOCKON and once with it.
    for (const bool bKeep : {false, true})
    {
        Handle<TargetLockonController> lockon;
        lockon = BaseController::Create(CLASS_LOCKON_CONTROLLER);
        lockon->Init(Handle<Actor>(m_hActor), Handle<Entity>(m_World.m_hLever));
        Handle<MOC> moc;
        moc = lockon->GetManipulate();
        ASSERT_TRUE(moc.IsValid());
        // Taken before Destroy, so the table's fate can be checked after.
        const Handle<BaseController> mac(LeverMAC());
        if (bKeep)
            moc->m_Flags.SetFlags(MOC::MOCF_KEEPLOCKON);
        moc->Destroy();
        EXPECT_TRUE(moc->IsDestroyed());
        EXPECT_TRUE(moc->m_hManipObject.IsNull());
        // The actor was the table's last, so destroying its lock ends the lever's controller.
        EXPECT_TRUE(mac->IsDestroyed()) << "its last actor left";
        EXPECT_EQ(lockon->IsDestroyed(), !bKeep);
        if (bKeep)
        {
            EXPECT_TRUE(lockon->GetManipulate().IsNull()) << "the lock is gone";
            // The kept lock-on is destroyed by hand before the next pass.
            lockon->Destroy();
        }
    }
}
