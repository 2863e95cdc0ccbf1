#include <gtest/gtest.h>

#include "Common/actor/ActorEventAction.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/object/VarController.h"
#include "Common/object/VarTypes.h"
#include "Common/player/CameraFollow.h"
#include "tests/Common/anim/CameraInfoTestSupport.h"
#include "tests/Common/player/CameraTestSupport.h"

using namespace cameratest;

namespace
{
// The heading a camera animation's rotation gives the camera: the camera looks along the
// animation's +y axis (its rotation is turned a half turn about its own z axis).
Vector3 CameraHeading(const Quat& animationRotation)
{
    return animationRotation.GetHeadingDirection() * -1.0f;
}

// A camera in the follow mode behind a character standing at (100, 0, 0) facing -x, half-way
// through its run. The run's camera animation puts the look-at point at (105, 0, 2) (see the
// camera information tests), 300 back, with a roll of -2.5 and a field of view of 1.
class CameraFollowTest : public CameraScene
{
protected:
    void SetUp() override
    {
        animtest::FillCameraProject();
        MakeCamera();
        m_hActor = AddActor(Pose(Vector3(100, 0, 0), Quat(0.0f, 0.0f, 0.70710678f, 0.70710678f)));
        m_hActor->mSkel = 0;
        Play(animtest::kRun);
        *m_hCamera->m_NextParms.m_ahTarget.Append() = m_hActor;
        m_hCamera->SetMode(Camera::MODE_FOLLOW, 0.0f);
        m_hCamera->m_CurPose = {Pose(Vector3(1, 2, 3), Quat(0.0f, 0.0f, 0.6f, 0.8f)), 77.0f, 0.3f, 0.9f};
    }
    void Play(s16 anim)
    {
        m_hActor->mMajorAnim = AnimContext{0.5f, anim, Flags16(0)};
        m_hActor->mGeneralFlags.ClearFlags(AnimObject::GF_MATRICES_VALID);
    }
    void Follow(bool bExtended = false) { CameraFollow::FollowTarget(*m_hCamera, 0.1f, bExtended); }
    const CameraPose& Current() const { return m_hCamera->m_CurPose; }
    Vector3 RunHeading() const
    {
        return CameraHeading(m_hActor->m_BasePose.Qrot * animtest::kRunCamera.m_qView);
    }

    FakeActor m_Answers;
    Handle<Actor> m_hActor;
};
}

TEST_F(CameraFollowTest, TheCameraTakesThePoseOfTheCameraAnimationOfTheCharactersAnimation)
{
    Follow();
    ExpectNear(Current().m_TargetPose.Pos, Vector3(105, 0, 2));
    ExpectNear(Current().m_TargetPose.Qrot.GetHeadingDirection(), RunHeading());
    EXPECT_FLOAT_EQ(Current().m_fZoom, 300.0f);
    EXPECT_NEAR(Current().m_fRoll, -2.5f, 1e-5f);
    EXPECT_FLOAT_EQ(Current().m_fFOV, 1.0f);

    // Told to keep its rotation, it does.
    m_hCamera->SetFlags(Camera::KEEP_ROTATION);
    m_hCamera->m_CurPose.m_TargetPose.Qrot = Quat::I;
    Follow();
    ExpectSameRotation(Current().m_TargetPose.Qrot, Quat::I);
}

TEST_F(CameraFollowTest, TheCharactersBlendAndRunningTransitionMoveTheInformation)
{
    // A quarter of the wide run, whose look-at point is 10 higher and zoom 200 longer.
    m_Answers.m_afBlend[0] = 0.25f;
    Follow();
    EXPECT_NEAR(Current().m_TargetPose.Pos.z, 4.5f, 1e-4f);
    EXPECT_FLOAT_EQ(Current().m_fZoom, 350.0f);

    // Half-way through a transition out of the wide run.
    m_Answers.m_afBlend[0] = 0.0f;
    m_Answers.m_Transition = FollowedActor::Transition{AnimContext{0.5f, animtest::kRunWide, Flags16(0)}, {0, 0}, 0.5f};
    m_hCamera->SetMode(Camera::MODE_FOLLOW, 0.0f);
    Follow();
    EXPECT_NEAR(Current().m_TargetPose.Pos.z, 7.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Current().m_fZoom, 400.0f);
    EXPECT_FLOAT_EQ(Current().m_fFOV, 1.5f);
}

// The same, read from the character's own state machine: its current context's composed weights,
// and a started transition whose state left is seen at the start and gives way as it runs out.
TEST_F(CameraFollowTest, TheCharactersStateMachineGivesItsBlendAndTransition)
{
    const FollowedActor* fake = FollowedActor::Install(nullptr);
    Actor& actor = *m_hActor;
    actor.m_pCurrASC = new AnimStateContext;
    actor.m_pCurrASC->m_afBlend[0] = 1.0f; // only the composed weights count
    actor.m_pCurrASC->m_afBlendAdjusted[0] = 0.25f;
    Follow();
    EXPECT_NEAR(Current().m_TargetPose.Pos.z, 4.5f, 1e-4f);
    EXPECT_FLOAT_EQ(Current().m_fZoom, 350.0f);

    actor.m_pCurrASC->m_afBlendAdjusted[0] = 0.0f;
    auto* transition = new ActorEventActionTransition;
    actor.m_pAction = transition;
    transition->m_fDuration = 0.4f;
    transition->m_nState = ActorEventAction::STATE_STARTED;
    transition->m_pFromASC = new AnimStateContext;
    transition->m_pFromASC->CreateAC(AnimContext{0.5f, animtest::kRunWide, Flags16(0)});
    struct Case
    {
        f32 fElapsed;
        f32 fZ, fZoom; // what the camera shows
    };
    // At the start the wide run's view (z 12, zoom 500), at the end the run's (z 2, zoom 300).
    for (const Case& c : {Case{0.0f, 12.0f, 500.0f}, Case{0.2f, 7.0f, 400.0f}, Case{0.4f, 2.0f, 300.0f}})
    {
        transition->m_fElapsed = c.fElapsed;
        m_hCamera->SetMode(Camera::MODE_FOLLOW, 0.0f);
        Follow();
        EXPECT_NEAR(Current().m_TargetPose.Pos.z, c.fZ, 1e-4f) << c.fElapsed;
        EXPECT_NEAR(Current().m_fZoom, c.fZoom, 1e-3f) << c.fElapsed;
    }

    // Not a running transition: built, of no duration, a midblend, or leaving no animation.
    transition->m_fElapsed = 0.2f;
    auto expectRunsView = [&](const char* what) {
        m_hCamera->SetMode(Camera::MODE_FOLLOW, 0.0f);
        Follow();
        EXPECT_NEAR(Current().m_TargetPose.Pos.z, 2.0f, 1e-4f) << what;
    };
    transition->m_nState = ActorEventAction::STATE_BUILT;
    expectRunsView("built");
    transition->m_nState = ActorEventAction::STATE_STARTED;
    transition->m_fDuration = 0.0f;
    expectRunsView("no duration");
    transition->m_fDuration = 0.4f;
    transition->m_pFromASC->m_pAC->mAnim = -1;
    expectRunsView("no animation left");
    delete actor.m_pAction;
    auto* midblend = new ActorEventActionMidblend;
    actor.m_pAction = midblend;
    midblend->m_fDuration = 0.4f;
    midblend->m_nState = ActorEventAction::STATE_STARTED;
    expectRunsView("midblend");
    FollowedActor::Install(fake);
}

// An animation without a camera animation must not hand the follow mode values nothing wrote.
TEST_F(CameraFollowTest, WithoutACameraAnimationTheCameraKeepsItsPose)
{
    Play(animtest::kNoCamera);
    const CameraPose before = Current();
    Follow();
    ExpectNear(Current().m_TargetPose.Pos, before.m_TargetPose.Pos);
    ExpectSameRotation(Current().m_TargetPose.Qrot, before.m_TargetPose.Qrot);
    EXPECT_FLOAT_EQ(Current().m_fZoom, 77.0f);
    EXPECT_FLOAT_EQ(Current().m_fRoll, 0.3f);
    EXPECT_FLOAT_EQ(Current().m_fFOV, 0.9f);
}

TEST_F(CameraFollowTest, ACharacterWithoutAPlayingAnimationBonesOrABlendLeavesThePose)
{
    const CameraPose before = Current();
    const auto expectUnchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        Follow();
        ExpectNear(Current().m_TargetPose.Pos, before.m_TargetPose.Pos);
        EXPECT_EQ(Current().m_fZoom, 77.0f);
    };
    m_Answers.m_bBlend = false;
    expectUnchanged("no blend");
    m_Answers.m_bBlend = true;
    Play(-1);
    expectUnchanged("no animation");
    Play(animtest::kRun);
    m_hActor->mSkel = AnimObject::kNoSkeleton;
    expectUnchanged("no bones");
    m_hActor->mSkel = 0;

    // A target that is no character: only the look-at point goes to its centre.
    Wall& wall = AddWall(Bounds(Vector3(4, 4, 4), Vector3(6, 8, 10)));
    *m_hCamera->m_NextParms.m_ahTarget.Append() = Handle<BaseObject>(&wall);
    m_hCamera->SetMode(Camera::MODE_FOLLOW, 0.0f);
    Follow();
    ExpectNear(Current().m_TargetPose.Pos, Vector3(5, 6, 7));
    EXPECT_EQ(Current().m_fZoom, 77.0f);
}

// After a change of mode the history is empty: the first step must start from the character's
// point, not pull toward the origin.
TEST_F(CameraFollowTest, TheFirstStepAfterAChangeOfModeStartsTheTrailAtTheCharacter)
{
    Camera::sm_Tuning.m_fTargetDamping = 0.5f;
    Follow();
    ExpectNear(Current().m_TargetPose.Pos, Vector3(105, 0, 2));
    EXPECT_EQ(m_hCamera->m_FollowData.m_bValidPrev, 1);
    // The character steps 10 along x: the point trails halfway.
    m_hActor->SetTransform(Pose(Vector3(110, 0, 0), m_hActor->m_BasePose.Qrot), true);
    Follow();
    ExpectNear(Current().m_TargetPose.Pos, Vector3(110, 0, 2));
    ExpectNear(m_hCamera->m_FollowData.m_vTargetPrev, Vector3(110, 0, 2));
}

TEST_F(CameraFollowTest, TheMovementModeMayTurnTheViewAndKeepsItsPitchForTheNextStep)
{
    Quat direction;
    direction.FromEuler(Vector3(0.3f, 0.0f, 1.0f));
    m_Answers.m_Direction = direction;
    Follow();
    ExpectSameRotation(Current().m_TargetPose.Qrot, direction);
    EXPECT_NEAR(m_hCamera->m_FollowData.m_fPitchPrev, 0.3f, 1e-5f);
    Follow();
    EXPECT_NEAR(m_Answers.m_qPreviousAsked.GetEuler(X_AXIS), 0.3f, 1e-5f);
    m_Answers.m_Direction.reset();
    Follow();
    EXPECT_EQ(m_hCamera->m_FollowData.m_fPitchPrev, 0.0f);
    ExpectNear(Current().m_TargetPose.Qrot.GetHeadingDirection(), RunHeading());
}

TEST_F(CameraFollowTest, TheExtendedFollowFramesTheSecondTargetFromTheSideChosenFirst)
{
    Camera& camera = *m_hCamera;
    camera.m_NextParms.m_FixedPose.m_fZoom = 60.0f;
    camera.m_NextParms.m_FixedPose.m_fFOV = 0.7f;
    camera.m_NextParms.m_fFollowExDistance = 40.0f;
    camera.m_NextParms.m_fFollowExHeightOffset = 10.0f;

    // One target: the plain follow with the fixed pose's zoom and field of view.
    camera.SetMode(Camera::MODE_FOLLOW_EXTENDED, 0.0f);
    Follow(true);
    ExpectNear(Current().m_TargetPose.Pos, Vector3(105, 0, 2));
    EXPECT_EQ(Current().m_fZoom, 60.0f);
    EXPECT_EQ(Current().m_fFOV, 0.7f);

    Handle<Actor> second = AddActor(Pose(Vector3(205, 50, 2), Quat::I));
    second->mSkel = AnimObject::kNoSkeleton; // its reference point is its position
    *camera.m_NextParms.m_ahTarget.Append() = m_hActor;
    *camera.m_NextParms.m_ahTarget.Append() = second;
    camera.SetMode(Camera::MODE_FOLLOW_EXTENDED, 0.0f);
    Follow(true);
    // 40 to the side of the line to the second target, 10 up, looking at it.
    const Vector3 offset = Current().m_TargetPose.Pos - Vector3(105, 0, 2);
    const Vector3 toSecond(100, 50, 0);
    EXPECT_NEAR(offset.z, 10.0f, 1e-4f);
    EXPECT_NEAR(Vector3(offset.x, offset.y, 0).Length(), 40.0f, 1e-3f);
    EXPECT_NEAR(offset.DotProduct(toSecond), 0.0f, 1e-2f);
    ExpectNear(Current().m_TargetPose.Qrot.GetHeadingDirection(),
               (Vector3(205, 50, 2) - Current().m_TargetPose.Pos).GetNormalised());
    EXPECT_TRUE(camera.TestFlags(Camera::SIDE_CHOSEN));
    const u32 side = camera.TestFlags(Camera::SIDE_MINUS);

    // The second target crosses to the other side of the view: the side stays.
    second->SetTransform(Pose(Vector3(205, -50, 2), Quat::I), true);
    Follow(true);
    EXPECT_EQ(camera.TestFlags(Camera::SIDE_MINUS), side);
    const Vector3 offset2 = Current().m_TargetPose.Pos - Vector3(105, 0, 2);
    const Vector3 toSecond2(100, -50, 0);
    EXPECT_NEAR(offset2.DotProduct(toSecond2), 0.0f, 1e-2f);
    // The offset lies on the same hand of the line to the second target as before.
    const f32 hand = toSecond.x * offset.y - toSecond.y * offset.x;
    const f32 hand2 = toSecond2.x * offset2.y - toSecond2.y * offset2.x;
    EXPECT_GT(hand * hand2, 0.0f);
}

TEST_F(CameraFollowTest, TheLookAtPointTrailsDampedAndOnALeash)
{
    const struct
    {
        f32 m_fDamping;
        f32 m_fLeash;
        Vector3 m_vExpected;
    } cases[] = {{0.0f, 1000.0f, Vector3(0, 0, 0)}, {0.5f, 1000.0f, Vector3(0, 100, 0)}, {1.0f, 50.0f, Vector3(0, 50, 0)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_fDamping);
        Camera::sm_Tuning.m_fTargetDamping = c.m_fDamping;
        Camera::sm_Tuning.m_fTargetLeash = c.m_fLeash;
        Vector3 point = Vector3::Zero;
        CameraFollow::LazyTarget(*m_hCamera, 0.1f, Vector3(0, 200, 0), point);
        ExpectNear(point, c.m_vExpected);
    }
}

TEST_F(CameraFollowTest, TheTrailStopsShortOfAWallButNotOfWhatTheCharacterCarriesOrTheCameraSeesThrough)
{
    Camera::sm_Tuning.m_fTargetDamping = 1.0f;
    m_hCamera->SetFlags(Camera::WORLD_TESTS);
    Wall& wall = AddWall(Bounds(Vector3(-50, 49, -50), Vector3(50, 51, 50)));
    const auto trail = [&] {
        Vector3 point = Vector3::Zero;
        CameraFollow::LazyTarget(*m_hCamera, 0.1f, Vector3(0, 100, 0), point);
        return point;
    };
    ExpectNear(trail(), Vector3(0, 49.0f * 0.99f, 0));
    m_hCamera->ClearFlags(Camera::WORLD_TESTS);
    ExpectNear(trail(), Vector3(0, 100, 0));
    m_hCamera->SetFlags(Camera::WORLD_TESTS);

    // Marked transparent to the camera in its flags variable.
    Handle<VarController> vars;
    vars = BaseController::Create(CLASS_VAR_CONTROLLER);
    vars->Init(Handle<ControlledObject>(&wall));
    ASSERT_TRUE(vars->m_aVars.Allocate(1));
    vars->m_aVars[0].m_nID = CameraFollow::kObjectFlagsVar;
    vars->m_aVars[0].m_pVar = new VarFlags(CameraFollow::kCameraTransparent);
    ExpectNear(trail(), Vector3(0, 100, 0));
    vars->Destroy();
    ExpectNear(trail(), Vector3(0, 49.0f * 0.99f, 0));

    // Carried by the character (itself carried by nothing).
    wall.AttachMe(Handle<ControlledObject>(m_hActor), 0, nullptr);
    ExpectNear(trail(), Vector3(0, 100, 0));
    Handle<BaseObject> followed(m_hActor);
    EXPECT_FALSE(CameraFollow::LazyTargetCollisionCB(followed, &followed));
    EXPECT_TRUE(CameraFollow::LazyTargetCollisionCB(Handle<BaseObject>(m_hCamera), &followed));
}
