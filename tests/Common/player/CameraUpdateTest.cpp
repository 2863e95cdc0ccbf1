#include <gtest/gtest.h>

#include <cmath>

#include "Common/anim/DOFcompositor.h"
#include "Common/player/CameraUpdate.h"
#include "tests/Common/player/CameraTestSupport.h"

using namespace cameratest;

namespace
{
CameraPose PoseAt(const Vector3& point, f32 yaw, f32 zoom, f32 roll = 0.0f, f32 fov = 1.0f)
{
    CameraPose pose{Pose(point, Quat::I), zoom, roll, fov};
    pose.m_TargetPose.Qrot.FromEuler(Vector3(0.0f, 0.0f, yaw));
    return pose;
}

// A controller that puts its own roll in place of the camera's.
class RollSetter : public BaseController
{
public:
    static inline const Class StaticClass = TestClass(2972, "RollSetter", CLASSOF(BaseController));
    const Class* DynamicClass() const override { return &StaticClass; }
    void CompositeDOF(DOFcompositor& dof) override
    {
        for (int i = 0; i < dof.m_nDOFs; ++i)
            if (dof.m_pDOFs[i].m_nType == DOFKind::kCameraRoll)
                *static_cast<f32*>(dof.m_pDOFs[i].m_pValue) = m_fRoll;
    }
    f32 m_fRoll = 0.0f;
};

// A camera on the camera skeleton, following an actor at the origin from 100 along +y (looking
// along -y), with the world tests on.
class CameraUpdateTest : public CameraScene
{
protected:
    void SetUp() override
    {
        FillCameraSkeletons();
        MakeCamera();
        m_hActor = AddActor(Pose::I);
        m_hCamera->AddTarget(m_hActor);
        m_hCamera->SetMode(Camera::MODE_FOLLOW, 0.0f);
        m_hCamera->SetFlags(Camera::WORLD_TESTS);
        LookAlongMinusY(Vector3::Zero);
        m_hScene->m_bRenderNext = 1;
    }
    void Step(f32 dt = 0.1f) { m_hCamera->Animate(dt); }

    Handle<Actor> m_hActor;
};
}

TEST(CameraBlend, TheMidpointOfLookAtPointAndEyeMovesInALine)
{
    // Equal views: the look-at point moves halfway.
    CameraPose blend = CameraUpdate::BlendPoses(PoseAt(Vector3::Zero, 0, 100), PoseAt(Vector3(10, 0, 0), 0, 100), 0.5f);
    ExpectNear(blend.m_TargetPose.Pos, Vector3(5, 0, 0));

    // From looking along -y to looking along -x about the same point: the midpoints (0, 50, 0) and
    // (50, 0, 0) meet at (25, 25, 0), and the look-at point swings out 50 along the halfway view.
    blend = CameraUpdate::BlendPoses(PoseAt(Vector3::Zero, 0, 100), PoseAt(Vector3::Zero, kPi / 2, 100), 0.5f);
    const f32 d = 50.0f * 0.70710678f;
    ExpectNear(blend.m_TargetPose.Pos, Vector3(25 - d, 25 - d, 0));
    ExpectNear(blend.m_TargetPose.Qrot.GetHeadingDirection(), Vector3(-0.70710678f, -0.70710678f, 0));

    // Zoom and field of view in a line; a roll from 3 to -3 turns the short way, through pi.
    blend = CameraUpdate::BlendPoses(PoseAt(Vector3::Zero, 0, 100, 3.0f, 1.0f), PoseAt(Vector3::Zero, 0, 200, -3.0f, 2.0f), 0.5f);
    EXPECT_FLOAT_EQ(blend.m_fZoom, 150.0f);
    EXPECT_FLOAT_EQ(blend.m_fFOV, 1.5f);
    EXPECT_NEAR(std::fabs(blend.m_fRoll), kPi, 1e-4f);
    blend = CameraUpdate::BlendPoses(PoseAt(Vector3::Zero, 0, 100, 3.0f), PoseAt(Vector3::Zero, 0, 100, -3.0f), 0.25f);
    EXPECT_NEAR(blend.m_fRoll, 3.0f + 0.25f * (2.0f * kPi - 6.0f), 1e-4f);
}

TEST_F(CameraUpdateTest, ABlendRunsFromTheCapturedPoseToTheModesPoseOverItsTime)
{
    Camera& camera = *m_hCamera;
    camera.m_Parms.m_FixedPose = PoseAt(Vector3(40, 0, 0), 0, 100);
    camera.m_NextParms.m_FixedPose = camera.m_Parms.m_FixedPose;
    camera.SetMode(Camera::MODE_FIXED_POSE, 1.0f);
    Step(0.25f);
    EXPECT_FLOAT_EQ(camera.m_fBlend, 0.25f); // linear blends in this tuning
    ExpectNear(camera.m_FinalPose.m_TargetPose.Pos, Vector3(10, 0, 0));
    Step(0.5f);
    ExpectNear(camera.m_FinalPose.m_TargetPose.Pos, Vector3(30, 0, 0));
    Step(0.25f);
    EXPECT_EQ(camera.m_fBlend, 1.0f);
    EXPECT_FALSE(camera.TestFlags(Camera::BLENDING | Camera::BLEND_NOT_FOLLOW));
    ExpectNear(Eye(), Vector3(40, 100, 0));
}

TEST_F(CameraUpdateTest, OnlyACameraOnTheCameraSkeletonSteps)
{
    Camera& camera = *m_hCamera;
    camera.m_Parms.m_FixedPose = PoseAt(Vector3(40, 0, 0), 0, 100);
    camera.m_nMode = Camera::MODE_FIXED_POSE;
    camera.mSkel = 1; // another skeleton
    Step();
    ExpectNear(camera.m_CurPose.m_TargetPose.Pos, Vector3::Zero);
    camera.mSkel = 7; // none
    Step();
    ExpectNear(camera.m_CurPose.m_TargetPose.Pos, Vector3::Zero);
    camera.mSkel = 0;
    Step();
    ExpectNear(camera.m_CurPose.m_TargetPose.Pos, Vector3(40, 0, 0));
}

TEST_F(CameraUpdateTest, TheViewIsKeptLevelUnlessTheTargetMovesFreely)
{
    FakeActor answers;
    Camera& camera = *m_hCamera;
    camera.m_CurPose.m_TargetPose.Qrot.FromEuler(Vector3(0.2f, 0.5f, 1.0f));
    const struct
    {
        u32 m_dwMode;
        bool m_bLevel;
    } cases[] = {{10001, true}, {10002, false}, {0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_dwMode);
        answers.m_dwMovementMode = c.m_dwMode;
        answers.m_bBlend = false; // the follow step leaves the pose
        Step();
        EXPECT_EQ(camera.TestFlags(Camera::NO_ROLL) != 0, c.m_bLevel);
        const Vector3 euler = camera.m_FinalPose.m_TargetPose.Qrot.GetEuler();
        EXPECT_NEAR(euler.x, 0.2f, 1e-4f);
        EXPECT_NEAR(euler.y, c.m_bLevel ? 0.0f : 0.5f, 1e-4f);
        EXPECT_NEAR(euler.z, 1.0f, 1e-4f);
    }
    // A main target that is no actor leaves the rule as it was.
    *camera.m_NextParms.m_ahTarget.Append() = Handle<BaseObject>(&AddWall(Bounds(Vector3(-1, -1, -1), Vector3(1, 1, 1))));
    camera.SetMode(Camera::MODE_FOLLOW, 0.0f);
    camera.ClearFlags(Camera::NO_ROLL);
    Step();
    EXPECT_FALSE(camera.TestFlags(Camera::NO_ROLL));
}

TEST_F(CameraUpdateTest, TheCamerasControllersMayReplaceTheRollOfTheEyeButNotTheStoredRoll)
{
    Handle<RollSetter> setter = BaseController::Construct<RollSetter>();
    setter->m_fRoll = 0.5f;
    setter->SetOwner(Handle<ControlledObject>(m_hCamera), BaseController::kDefaultPriority);
    m_hCamera->m_CurPose.m_fRoll = 0.2f;
    m_hCamera->RecomputeMatrices();
    const Matrix3* m = m_hCamera->Matrices();
    // The eye frame is the look-at frame turned 0.5 about the view axis.
    EXPECT_NEAR(m[1].GetColumn(0).DotProduct(m[0].GetColumn(0)), std::cos(0.5f), 1e-5f);
    EXPECT_NEAR(m[1].GetColumn(1).DotProduct(m[0].GetColumn(1)), 1.0f, 1e-5f);
    EXPECT_EQ(m_hCamera->m_FinalPose.m_fRoll, 0.2f);
    setter->Destroy();
}

TEST_F(CameraUpdateTest, AWallBetweenTargetAndEyeBringsTheEyeInFrontOfItUntilItGoes)
{
    Wall& wall = AddWall(Bounds(Vector3(-50, 49, -50), Vector3(50, 51, 50)));
    Step();
    // The first slab (of 100 / 64) from the look-at point that touches the wall, from 48.4375 to
    // 50: the eye at its near side, in front of the wall's face at 49, not inside the wall.
    constexpr f32 kNearSide = 100.0f * 31.0f / 64.0f;
    EXPECT_NEAR(m_hCamera->m_fClippedZoom, kNearSide + 10.0f, 1e-3f) << "then grows back by the recovery";
    ExpectNear(Eye(), Vector3(0, kNearSide, 0));
    wall.MoveTo(Bounds(Vector3(200, 49, -50), Vector3(300, 51, 50)));
    for (const f32 eye : {kNearSide + 10.0f, kNearSide + 20.0f, kNearSide + 30.0f, kNearSide + 40.0f,
                          kNearSide + 50.0f, 100.0f, 100.0f})
    {
        Step();
        ExpectNear(Eye(), Vector3(0, eye, 0));
    }
}

TEST_F(CameraUpdateTest, TheWorldIsTestedOnlyInThePlainFollowModeOnStepsThatRender)
{
    AddWall(Bounds(Vector3(-50, 49, -50), Vector3(50, 51, 50)));
    const struct
    {
        const char* m_pWhat;
        int m_nMode;
        bool m_bRenderNext;
        u32 m_dwFlags;
    } cases[] = {{"a step without a render", Camera::MODE_FOLLOW, false, Camera::WORLD_TESTS},
                 {"the extended follow", Camera::MODE_FOLLOW_EXTENDED, true, Camera::WORLD_TESTS},
                 {"world tests off", Camera::MODE_FOLLOW, true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        m_hCamera->m_nMode = c.m_nMode;
        m_hCamera->m_dwFlags = c.m_dwFlags;
        m_hScene->m_bRenderNext = c.m_bRenderNext;
        m_hCamera->m_Parms.m_FixedPose.m_fZoom = 100.0f;
        LookAlongMinusY(Vector3::Zero);
        Step();
        ExpectNear(Eye(), Vector3(0, 100, 0));
        EXPECT_EQ(m_hCamera->TestFlags(Camera::RENDER_NEXT) != 0, c.m_bRenderNext);
    }
}

TEST_F(CameraUpdateTest, ABlendIntoFollowingSearchesFromTheTargetsDepthWhenItIsInFrontOfTheEye)
{
    AddWall(Bounds(Vector3(-50, 49, -50), Vector3(50, 51, 50)));
    const struct
    {
        const char* m_pWhat;
        f32 m_fTargetY;
        f32 m_fEyeY;
    } cases[] = {{"behind the eye: no clipping", 150.0f, 100.0f},
                 {"between the wall and the eye: nothing in the way", 70.0f, 100.0f},
                 {"beyond the wall: clipped, measured from the look-at point", 20.0f, 48.75f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        m_hCamera->SetMode(Camera::MODE_FIXED_POSE, 0.0f);
        LookAlongMinusY(Vector3::Zero);
        m_hCamera->SetMode(Camera::MODE_FOLLOW, 10.0f);
        m_hActor->SetTransform(Pose(Vector3(0, c.m_fTargetY, 0), Quat::I), true);
        m_hActor->ForceValidate();
        Step();
        ExpectNear(Eye(), Vector3(0, c.m_fEyeY, 0));
    }
}

// Visibility is decided from the camera's node: it follows the main target's root, then the
// portals between the target and the eye; without a target, the portals its eye moved through.
TEST_F(CameraUpdateTest, TheCameraIsFiledWhereItsTargetIsAndOnTheSideOfThePortalsItsEyeLies)
{
    // Room 1 beyond a doorway at x = 0, its node on the +x side of the portal.
    SceneGraphNode& room1 = m_World.AddRoot(*m_pSubScene, Bounds(Vector3(0, -100, -100), Vector3(100, 100, 100)));
    // (the doorway listed in each room)
    for (SceneGraphNode* in : {&room1, m_pRoot0})
        World::AddPortal(*m_pSubScene, *in, 0.0f, Bounds(Vector3(0, -100, -100), Vector3(0, 100, 100)), &room1, m_pRoot0,
                         ScenePortal::PORTAL_ON | ScenePortal::PASS_BEHIND | ScenePortal::PASS_IN_FRONT);
    Wall& target = AddWall(Bounds(Vector3(49, -1, -1), Vector3(51, 1, 1)), 1);
    ASSERT_EQ(target.SceneRootID(), 1u);
    *m_hCamera->m_NextParms.m_ahTarget.Append() = Handle<BaseObject>(&target);
    m_hCamera->SetMode(Camera::MODE_FIXED_POSE, 0.0f);
    const auto lookAtTarget = [&](f32 yaw, f32 zoom) {
        m_hCamera->m_CurPose = PoseAt(Vector3(50, 0, 0), yaw, zoom);
        m_hCamera->RecomputeMatrices();
    };
    lookAtTarget(kPi / 2, 30.0f); // from (80, 0, 0)
    EXPECT_EQ(m_hCamera->SceneRootID(), 1u);
    lookAtTarget(-kPi / 2, 100.0f); // from (-50, 0, 0), through the doorway
    EXPECT_EQ(m_hCamera->SceneRootID(), 0u);

    // Without a target the eye carries the camera through the doorway.
    m_hCamera->SetMode(Camera::MODE_FIXED_POSE, 0.0f);
    m_hCamera->RemoveAllTargets();
    m_hCamera->SetEyePosition(Vector3(80, 0, 0));
    EXPECT_EQ(m_hCamera->SceneRootID(), 1u);
    m_hCamera->SetEyePosition(Vector3(-50, 0, 0));
    EXPECT_EQ(m_hCamera->SceneRootID(), 0u);
}

// The camera is filed in the room that holds its eye, the frame being drawn from there: where the
// line from its target's centre to the eye passes beside the doorway, through its wall, the camera
// goes on from the room that line leaves it in into the room across the doorway whose region holds
// the eye. So with the look-at point's line to the eye through the doorway and the target's line
// beside it, and with a target astride the doorway whose centre lies across it, beside its edge.
TEST_F(CameraUpdateTest, TheCameraIsFiledInTheRoomWhoseRegionHoldsItsEye)
{
    // Room 0 up to x = 0; room 1 beyond a doorway at x = 0, from y = -100 to 100, its node on the
    // +x side of the portal.
    m_pRoot0->m_Box = Bounds(Vector3(-1000, -1000, -1000), Vector3(0, 1000, 1000));
    SceneGraphNode& room1 = m_World.AddRoot(*m_pSubScene, Bounds(Vector3(0, -1000, -1000), Vector3(1000, 1000, 1000)));
    for (SceneGraphNode* in : {&room1, m_pRoot0})
        World::AddPortal(*m_pSubScene, *in, 0.0f, Bounds(Vector3(0, -100, -100), Vector3(0, 100, 100)), &room1, m_pRoot0,
                         ScenePortal::PORTAL_ON | ScenePortal::PASS_BEHIND | ScenePortal::PASS_IN_FRONT);
    const struct
    {
        const char* m_pWhat;
        Vector3 m_vTarget; // the target's centre
        bool m_bAstride;   // the target astride the doorway (else in room 1)
        Vector3 m_vLookAt, m_vEye;
        u32 m_dwRoot; // the eye's
    } cases[] = {
        // The look-at point's line to the eye passes the doorway at y = 30, the centre's at y = 130.
        {"the eye through the doorway, the target's line to it beside the doorway", Vector3(30, 260, 0), false,
         Vector3(30, 60, 0), Vector3(-30, 0, 0), 0},
        // The centre's line to the eye passes the wall at y = 105.
        {"the target astride the doorway, its centre across it", Vector3(-5, 98, 0), true, Vector3(60, 150, 0),
         Vector3(10, 120, 0), 1},
        {"the eye in the target's room", Vector3(30, 0, 0), false, Vector3(30, 60, 0), Vector3(60, 90, 0), 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        Actor& target = *m_hActor;
        if (c.m_bAstride)
        {
            // Bounds across the doorway, filed as the scene files a moving object.
            const Vector3 before = target.m_Bounds.Center();
            target.m_Bounds = Bounds(c.m_vTarget - Vector3(10, 10, 10), c.m_vTarget + Vector3(10, 10, 10));
            m_hScene->SGMoveBaseObject(m_hActor, before, target.SceneRootID());
            ASSERT_EQ(Scene::RootIndex(u32(target.SceneRootID())), Scene::kPortalRootIndex);
        }
        else
        {
            target.m_Bounds = Bounds(c.m_vTarget, c.m_vTarget);
            m_hScene->SGAddBaseObject(m_hActor, 1);
        }
        const Vector3 d = c.m_vLookAt - c.m_vEye;
        CameraPose pose{Pose(c.m_vLookAt, Quat::I), d.Length(), 0.0f, 1.0f};
        pose.m_TargetPose.Qrot.FromEuler(Vector3(0.0f, 0.0f, std::atan2(-d.x, -d.y)));
        m_hCamera->m_CurPose = pose;
        m_hCamera->m_fClippedZoom = pose.m_fZoom;
        Step();
        ExpectNear(Eye(), c.m_vEye);
        EXPECT_EQ(u32(m_hCamera->SceneRootID()), c.m_dwRoot);
    }
}
