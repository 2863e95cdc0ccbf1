/*
 * Tests the static fly camera: Init builds it, Update turns the queued move, field-of-view and
 * turn inputs into its pose, and Terminate releases it. The fixture makes the fly camera the
 * scene's active camera. Update keeps its inputs queued while another camera is active or while it
 * is frozen. TearDown destroys the camera before calling Terminate.
 */
#include <gtest/gtest.h>

#include "Common/player/CameraFly.h"
#include "tests/Common/player/CameraTestSupport.h"

using namespace cameratest;

namespace
{
// The fly camera of a level, made active, looking along -y from (0, 2, 0) (zoom 2).
class CameraFlyTest : public CameraScene
{
protected:
    void SetUp() override
    {
        MakeCamera();
        // Init alone leaves the camera outside the scene and inactive (see the first test), so
        // SetUp activates it.
        CameraFly::Init(m_hScene);
        Camera& fly = *CameraFly::sm_hCamera;
        fly.m_CurPose.m_TargetPose = Pose::I;
        fly.RecomputeMatrices();
        m_hScene->SetActiveCamera(CameraFly::sm_hCamera);
    }
    void TearDown() override
    {
        CameraFly::sm_hCamera->Destroy();
        CameraFly::Terminate();
    }
    static Camera& Fly() { return *CameraFly::sm_hCamera; }
};
}

TEST_F(CameraFlyTest, AFlyCameraIsMadeWithItsViewButNeitherFiledNorActive)
{
    CameraFly::Init(m_hScene);
    EXPECT_NEAR(Fly().m_CurPose.m_fFOV, kPi / 2, 1e-6f);
    EXPECT_EQ(Fly().m_CurPose.m_fZoom, 2.0f);
    EXPECT_EQ(CameraFly::sm_fMoveScale, 100.0f);
    EXPECT_TRUE(Fly().GetScene().IsNull());
    EXPECT_NE(m_hScene->GetActiveCamera(), CameraFly::sm_hCamera);
}

TEST_F(CameraFlyTest, TheMoveOfAStepIsThatOfATenthOfASecondAtMost)
{
    // Each step is capped at 0.1 s. A 0.5 step moves the same 500 as a 0.1 step, and a 0.02 step
    // moves 100.
    for (const f32 dt : {0.5f, 0.1f, 0.02f})
    {
        SCOPED_TRACE(dt);
        // Reset on each pass, because Update moves the pose and zeroes sm_vMove.
        Fly().m_CurPose.m_TargetPose.Pos = Vector3::Zero;
        CameraFly::sm_vMove = Vector3(1, 0, 0);
        CameraFly::Update(dt);
        // The view's +x is the world's +x when looking along -y.
        ExpectNear(Fly().m_CurPose.m_TargetPose.Pos, Vector3(dt > 0.1f ? 500.0f : 5000.0f * dt, 0, 0), 1e-2f);
        EXPECT_EQ(CameraFly::sm_vMove.x, 0.0f) << "consumed";
    }
}

TEST_F(CameraFlyTest, TheFieldOfViewIsHeldToFiveTo175DegreesAndTheTurnsAreConsumed)
{
    const struct
    {
        f32 m_fIn, m_fOut;
    } cases[] = {{200.0f, 175.0f}, {1.0f, 5.0f}, {60.0f, 60.0f}};
    for (const auto& c : cases)
    {
        CameraFly::sm_fFOV = c.m_fIn;
        CameraFly::Update(0.1f);
        EXPECT_EQ(CameraFly::sm_fFOV, c.m_fOut);
        EXPECT_NEAR(Fly().m_CurPose.m_fFOV, c.m_fOut * kPi / 180.0f, 1e-6f);
    }
    // A quarter turn about the world's z axis, about the eye.
    const Vector3 eye = Fly().Matrices()[1].GetTranslation();
    CameraFly::sm_fZDeg = 90.0f;
    CameraFly::Update(0.1f);
    ExpectNear(Fly().Matrices()[1].GetTranslation(), eye);
    ExpectNear(Fly().m_CurPose.m_TargetPose.Qrot.GetHeadingDirection(), Vector3(-1, 0, 0));
    EXPECT_EQ(CameraFly::sm_fZDeg, 0.0f);
}

TEST_F(CameraFlyTest, WhileAnotherCameraIsActiveOrItIsFrozenItKeepsItsInputs)
{
    CameraFly::sm_vMove = Vector3(1, 0, 0);
    m_hScene->SetActiveCamera(m_hCamera);
    CameraFly::Update(0.1f);
    m_hScene->SetActiveCamera(CameraFly::sm_hCamera);
    // Each of these two updates keeps the queued move, so the pose stays at the origin.
    CameraFly::sm_bFrozen = 1;
    CameraFly::Update(0.1f);
    ExpectNear(Fly().m_CurPose.m_TargetPose.Pos, Vector3::Zero);
    EXPECT_EQ(CameraFly::sm_vMove.x, 1.0f);
    // It runs at the start of every camera's step.
    CameraFly::sm_bFrozen = 0;
    m_hCamera->Animate(0.1f);
    // The move queued before the two skipped updates is applied now: a 0.1 s step gives 500 along
    // x.
    ExpectNear(Fly().m_CurPose.m_TargetPose.Pos, Vector3(500, 0, 0), 1e-2f);
}

TEST(CameraFly, TerminatingBeforeInitialisingIsHarmless)
{
    // Terminate and Update with no camera made must not fault, and the handle stays null.
    CameraFly::Terminate();
    CameraFly::Update(0.1f);
    EXPECT_TRUE(CameraFly::sm_hCamera.IsNull());
}
