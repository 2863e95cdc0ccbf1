#include <gtest/gtest.h>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/anim/AdditiveAnimController.h"
#include "Common/anim/PACWithTarget.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorFixture.h"

TEST(Actor, TheFactoryMakesActorsThatCountTheirTimeBars)
{
    DialogRecorder dialogs;
    Handle<BaseObject> made = BaseObject::Create(CLASS_ACTOR);
    ASSERT_TRUE(made.IsValid());
    ASSERT_TRUE(made->IsA(CLASSOF(Entity)));
    Actor* actor = static_cast<Actor*>(made.Ptr());
    EXPECT_EQ(actor->m_iTimebarRefCount, 0);
    actor->OnTimebarEnd(); // never below 0
    EXPECT_EQ(actor->m_iTimebarRefCount, 0);
    actor->OnTimebarStart();
    actor->OnTimebarStart();
    actor->OnTimebarEnd();
    EXPECT_EQ(actor->m_iTimebarRefCount, 1);
    EXPECT_TRUE(dialogs.Quiet());

    // At its limit the count is reported and stays: a wrap to 0 would end every time bar at once.
    actor->m_iTimebarRefCount = 255;
    actor->OnTimebarStart();
    EXPECT_EQ(actor->m_iTimebarRefCount, 255);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"m_iTimebarRefCount < 255"});
    made->Destroy();
}

// The actor fades its layers: overlays of exactly the overlay class (the additive one is left),
// within the time given when their own fade is longer, else with their own (0 removes at once);
// procedural controllers only of the kinds the mask names.
TEST(Actor, FadesItsOverlayAndProceduralLayers)
{
    Handle<Actor> actor = BaseObject::Construct<Actor>();
    const auto Attach = [&](Handle<BaseController> c) {
        c->SetOwner(Handle<ControlledObject>(actor), BaseController::kDefaultPriority);
    };
    struct Row
    {
        bool additive;
        f32 ownFade, t;
        bool gone;
        f32 fade;
    };
    const Row rows[] = {
        {false, 0.5f, 0.3f, false, 0.3f}, {false, 0.2f, 0.3f, false, 0.2f}, {false, 0.5f, 0.0f, true, 0.0f},
        {false, 0.0f, 0.0f, false, 0.0f}, {true, 0.5f, 0.3f, false, 0.5f},
    };
    for (const Row& row : rows)
    {
        Handle<OverlayAnimController> overlay = BaseController::Construct<OverlayAnimController>();
        if (row.additive)
            overlay = BaseController::Construct<AdditiveAnimController>();
        overlay->m_Context.mTime = 0.25f;
        overlay->m_fEndTime = 10.0f;
        overlay->m_fBlendOutTime = row.ownFade;
        Attach(overlay);
        EXPECT_EQ(actor->DestroyOverlayControllers(row.t), row.additive ? 0 : 1);
        EXPECT_EQ(overlay->IsDestroyed(), row.gone);
        if (!row.gone)
        {
            EXPECT_EQ(overlay->m_fEndTime, row.additive ? 10.0f : 0.25f);
            EXPECT_EQ(overlay->m_fBlendOutTime, row.fade);
            overlay->Destroy();
        }
    }

    Handle<PACLookAt> look = BaseController::Construct<PACLookAt>();
    Handle<PACPointAt> point = BaseController::Construct<PACPointAt>();
    look->m_nKind = 1;
    point->m_nKind = 2;
    for (Handle<ProceduralAnimController> pac :
         {Handle<ProceduralAnimController>(look), Handle<ProceduralAnimController>(point)})
    {
        pac->m_fTime = 1.0f;
        pac->m_fBlendOutTime = 0.5f;
        Attach(pac);
    }
    EXPECT_EQ(actor->DestroyProceduralControllers(0, 0.2f), 0u);
    EXPECT_EQ(actor->DestroyProceduralControllers(0x1 | 0x2, 0.2f), 0x2u);
    EXPECT_EQ(look->m_fDuration, 1.0f);
    EXPECT_EQ(look->m_fBlendOutTime, 0.2f);
    EXPECT_EQ(point->m_fDuration, -1.0f);
    actor->Destroy();
}

namespace
{
using namespace actorfixture;

// Skeleton 0: animation 0 a loop of 1 s moving its root 10 per second along -y; states 0 and 1
// play it, and state 1 allows the torso twist; the settings name state 1 initial.
class ActorLifeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AnimDesc walk;
        walk.m_vRootVelocity = Vector3(0.0f, -10.0f, 0.0f);
        m_skeleton.AddAnimation(walk);
        m_skeleton.AddState(StateDesc(0));
        StateDesc twisting(0);
        twisting.m_wProcedural = 0x1;
        m_skeleton.AddState(twisting);
        ASSERT_TRUE(m_skeleton.Build());
        Skeletons[0].m_pSettings->m_nInitialState = 1;
        m_actor = MakeActor(0, -1);
    }
    void TearDown() override
    {
        m_actor->Destroy();
        m_actor = Handle<FixtureActor>();
        Skeletons.Free();
        EXPECT_TRUE(m_dialogs.Quiet());
    }

    DialogRecorder m_dialogs;
    ActorSkeletonBuilder m_skeleton;
    Handle<FixtureActor> m_actor;
};

bool IsIdentity(const Pose& p)
{
    return p.Pos.x == 0.0f && p.Pos.y == 0.0f && p.Pos.z == 0.0f && p.Qrot.x == 0.0f && p.Qrot.y == 0.0f &&
           p.Qrot.z == 0.0f && p.Qrot.w == 1.0f;
}
} // namespace

// A new actor is not dynamic, holds no state machine and has attribute 0; every pose it stores
// starts defined (the link-space base pose and the pose at linking too, which are stored with the
// actor before it first needs them).
TEST_F(ActorLifeTest, ANewActorHasNoStateMachineAndDefinedPoses)
{
    Handle<BaseObject> made = BaseObject::Create(CLASS_ACTOR);
    auto* actor = static_cast<Actor*>(made.Ptr());
    EXPECT_FALSE(actor->IsDynamic());
    EXPECT_EQ(actor->m_pCurrASC, nullptr);
    EXPECT_EQ(actor->GetAnimState(), -1);
    EXPECT_FALSE(actor->IsDead());
    for (ActorAnchor* a : {actor->m_pPreviousAnchor, actor->m_pActiveAnchor, actor->m_pNextAnchor})
        EXPECT_EQ(a, nullptr);
    EXPECT_EQ(actor->m_pAction, nullptr);
    EXPECT_TRUE(actor->m_Attribs.TestIdx(0));
    EXPECT_TRUE(IsIdentity(actor->m_BasePoseLS));
    EXPECT_TRUE(IsIdentity(actor->m_LinkBasePose));
    EXPECT_TRUE(IsIdentity(actor->m_LastCP));
    EXPECT_TRUE(IsIdentity(actor->m_mLinkDelta.GetTransform()));
    EXPECT_EQ(actor->m_CurrMapZone.m_iMap, -1);
    EXPECT_EQ(actor->m_fAnimSpeedUpScalar, 1.0f);
    made->Destroy();
}

// Entering a state makes the actor dynamic in it, playing its animation from 0; it leaves its
// inventory parent, forgets the buttons used and its velocities, keeps only the heading of its
// direction and starts the procedural layer the state allows.
TEST_F(ActorLifeTest, InitialiseStateStartsTheStateUprightAndDetached)
{
    Handle<FixtureActor> parent = MakeActor(0, -1);
    m_actor->AttachMe(Handle<ControlledObject>(parent), -1, nullptr);
    ASSERT_TRUE(m_actor->mFlags.TestFlag(ControlledObject::HAS_PARENT));
    m_actor->m_dwUserInterruptButtons = Flags(0x3);
    m_actor->m_vVelocity = Vector3(1.0f, 1.0f, 1.0f);
    m_actor->m_qDirection.FromEuler(Vector3(0.4f, 0.2f, 1.0f)); // pitched, rolled and turned
    m_actor->mMajorAnim.mTime = 0.7f;
    m_actor->InitialiseState(1);
    EXPECT_TRUE(m_actor->IsDynamic());
    EXPECT_EQ(m_actor->GetAnimState(), 1);
    EXPECT_EQ(m_actor->m_pCurrASC->m_pAC, &m_actor->mMajorAnim);
    EXPECT_EQ(m_actor->mMajorAnim.mAnim, 0);
    EXPECT_EQ(m_actor->mMajorAnim.mTime, 0.0f);
    EXPECT_FALSE(m_actor->mFlags.TestFlag(ControlledObject::HAS_PARENT));
    EXPECT_EQ(m_actor->m_dwUserInterruptButtons.m_dwFlags, 0u);
    EXPECT_EQ(m_actor->m_vVelocity.x, 0.0f);
    const Vector3 euler = m_actor->m_BasePose.Qrot.GetEuler();
    EXPECT_NEAR(euler.pitch, 0.0f, 1e-5f);
    EXPECT_NEAR(euler.roll, 0.0f, 1e-5f);
    EXPECT_NEAR(euler.yaw, 1.0f, 1e-5f);
    EXPECT_EQ(m_actor->m_aProceduralRequests, std::vector<int>{0});
    parent->Destroy();

    // Out of dynamic movement the state machine goes; the animation stays as it was.
    m_actor->MakeNonDynamic();
    EXPECT_FALSE(m_actor->IsDynamic());
    EXPECT_EQ(m_actor->m_pCurrASC, nullptr);
    EXPECT_EQ(m_actor->mMajorAnim.mAnim, 0);
    // A warp puts a dynamic actor into the initial state; a non-dynamic one stays as it is.
    m_actor->NotifyWarp(false);
    EXPECT_FALSE(m_actor->IsDynamic());
    m_actor->InitialiseState(0);
    m_actor->NotifyWarp(false);
    EXPECT_EQ(m_actor->GetAnimState(), 1);
    m_actor->NotifyWarp(true);
    EXPECT_EQ(m_actor->GetAnimState(), 1);

    // Without its skeleton an actor does neither.
    m_actor->mSkel = 7;
    m_actor->InitialiseState(0);
    m_actor->MakeNonDynamic();
    EXPECT_EQ(m_actor->GetAnimState(), 1);
}

// Moved as an animated object (no relink, or not dynamic) the link delta stays; moved with its
// link space, the delta is the move since linking and the events and anchors in force follow it.
TEST_F(ActorLifeTest, SetTransformMovesTheLinkSpaceOnlyWhenAskedOfADynamicActor)
{
    m_actor->InitialiseState(0);
    m_actor->SetTransform(Pose(Vector3(5.0f, 0.0f, 0.0f), Quat::I), false);
    EXPECT_EQ(m_actor->m_BasePose.Pos.x, 5.0f);
    EXPECT_TRUE(IsIdentity(m_actor->m_mLinkDelta.GetTransform()));

    m_actor->SetBasePoseWS(Pose(Vector3(5.0f, 0.0f, 0.0f), Quat::I));
    m_actor->m_LinkBasePose = m_actor->m_BasePose;
    m_actor->m_pActiveAnchor = new ActorAnchor(0, -1);
    m_actor->m_pActiveAnchor->m_Pos.SetWorld(Vector3(6.0f, 0.0f, 0.0f));
    auto* pending = new ActorEventActionMidblend;
    pending->m_ToPose.SetWorld(Pose(Vector3(7.0f, 0.0f, 0.0f), Quat::I));
    m_actor->m_pAction = pending;
    // The platform carries the actor 2 along +y and turns it a quarter about z.
    const Quat quarter(0.0f, 0.0f, 0.70710678f, 0.70710678f);
    m_actor->SetTransform(Pose(Vector3(5.0f, 2.0f, 0.0f), quarter), true);
    const Vector3 moved = m_actor->m_mLinkDelta.TransformPoint(Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_NEAR(moved.x, 5.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 2.0f, 1e-5f);
    EXPECT_NEAR(m_actor->m_BasePose.Pos.y, 2.0f, 1e-5f);
    // Points stay where they were relative to the actor: one along +x turned onto -y, two along
    // +x likewise.
    const Vector3 anchor = m_actor->m_pActiveAnchor->m_Pos.m_vWorld;
    EXPECT_NEAR(anchor.x, 5.0f, 1e-5f);
    EXPECT_NEAR(anchor.y, 1.0f, 1e-5f);
    EXPECT_NEAR(m_actor->m_pActiveAnchor->m_vDisplacement.x, -1.0f, 1e-5f);
    EXPECT_NEAR(m_actor->m_pActiveAnchor->m_vDisplacement.y, 1.0f, 1e-5f);
    EXPECT_NEAR(pending->m_ToPose.m_World.Pos.x, 5.0f, 1e-5f);
    EXPECT_NEAR(pending->m_ToPose.m_World.Pos.y, 0.0f, 1e-5f);
}

// The blocked time is the animation's time through its time blocks; 0 for an animation the
// skeleton lacks.
TEST_F(ActorLifeTest, TheBlockedTimeNeedsALoadedAnimation)
{
    EXPECT_EQ(m_actor->GetBlockedTime(AnimContext{0.4f, 0, Flags16(0)}), 0.4f);
    EXPECT_EQ(m_actor->GetBlockedTime(AnimContext{0.4f, 3, Flags16(0)}), 0.0f);
    EXPECT_EQ(m_actor->GetBlockedTime(AnimContext{0.4f, -1, Flags16(0)}), 0.0f);
}

// Destroying the actor frees its state machine (never the major animation its current context
// plays) and its extra-animation processor.
TEST_F(ActorLifeTest, DestroyFreesTheStateMachine)
{
    m_actor->InitialiseState(0);
    m_actor->m_pNextAnchor = new ActorAnchor(0, 1);
    m_actor->m_pData = new ActorEventData;
    m_actor->Destroy();
    EXPECT_EQ(m_actor->m_pCurrASC, nullptr);
    EXPECT_EQ(m_actor->m_pNextAnchor, nullptr);
    EXPECT_EQ(m_actor->m_pData, nullptr);
    EXPECT_EQ(m_actor->m_pEAProcessor, nullptr);
}
