#include <gtest/gtest.h>

#include "tests/Common/anim/AnimObjectTestSupport.h"
#include "tests/Common/anim/CameraInfoTestSupport.h"

using namespace animtest;

namespace
{
// A character standing at (100, 0, 0) turned a quarter to its right (facing -x), half-way
// through its run, which has carried its root 5 along its own -y.
class CameraInfo : public testing::Test
{
protected:
    void SetUp() override
    {
        FillCameraProject();
        m_hPuppet->mSkel = 0;
        m_Base.Qrot.FromEuler(Vector3(0.0f, 0.0f, VEK_HALF_PI));
    }
    void TearDown() override
    {
        m_hPuppet->Destroy();
        Skeletons.Free();
        EXPECT_TRUE(m_dialogs.Quiet());
    }
    bool Info(s16 anim, f32 weight)
    {
        return m_hPuppet->GetCameraInfo(Context(anim), m_Base, m_Pose, m_fZoom, m_fRoll, m_fFOV, weight);
    }
    bool Blended(s16 anim, f32 w0, f32 w1)
    {
        const f32 weights[2] = {w0, w1};
        return m_hPuppet->GetCameraInfoBlended(Context(anim), m_Base, m_Pose, m_fZoom, m_fRoll, m_fFOV, weights);
    }
    static AnimContext Context(s16 anim) { return AnimContext{0.5f, anim, Flags16(0)}; }
    void ExpectAt(const Vector3& p) const
    {
        EXPECT_NEAR(m_Pose.Pos.x, p.x, 1e-4f);
        EXPECT_NEAR(m_Pose.Pos.y, p.y, 1e-4f);
        EXPECT_NEAR(m_Pose.Pos.z, p.z, 1e-4f);
    }

    DialogRecorder m_dialogs;
    Handle<Puppet> m_hPuppet = BaseObject::Construct<Puppet>();
    Pose m_Base = Pose(Vector3(100, 0, 0), Quat::I);
    Pose m_Pose = Pose(Vector3(-1, -1, -1), Quat::I);
    f32 m_fZoom = 7.0f, m_fRoll = 0.0f, m_fFOV = 0.3f;
};
}

// The camera animation places the look-at point on the character's root where the run began:
// 5 back along the run (the root motion taken out), then (0, 5, 2) on: (0, 10, 2) in the
// character's frame, (10, 0, 2) in the world's.
TEST_F(CameraInfo, TheCameraAnimationIsPlacedOnTheBaseWithoutTheRootMotion)
{
    ASSERT_TRUE(Info(kRun, 1.0f));
    ExpectAt(Vector3(110, 0, 2));
    const Quat view = m_Base.Qrot * kRunCamera.m_qView;
    EXPECT_NEAR(std::fabs(m_Pose.Qrot.DotProduct(view)), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(m_fZoom, -300.0f);
    EXPECT_NEAR(m_fRoll, -2.5f, 1e-5f);
    EXPECT_FLOAT_EQ(m_fFOV, 1.0f);

    // A character twice the size: the root motion and the camera's offsets double.
    m_hPuppet->m_fScale = 2.0f;
    ASSERT_TRUE(Info(kRun, 1.0f));
    ExpectAt(Vector3(120, 0, 4));
    EXPECT_FLOAT_EQ(m_fZoom, -600.0f);
}

TEST_F(CameraInfo, AnAnimationWithoutACameraAnimationGivesNothing)
{
    EXPECT_FALSE(Info(kNoCamera, 1.0f));
    EXPECT_FALSE(Info(9, 1.0f)); // no such animation
    ExpectAt(Vector3(-1, -1, -1));
    EXPECT_EQ(m_fZoom, 7.0f);
    EXPECT_EQ(m_fFOV, 0.3f);
    EXPECT_FALSE(Blended(kNoCamera, 0.0f, 0.0f));
}

TEST_F(CameraInfo, ABlendPartnerMovesTheInformationTowardItsOwnByTheWeight)
{
    // The wide run's look-at point is 10 higher, its zoom 200 longer, its roll 3.0 (from -2.5 the
    // short way round is through pi) and its field of view 2.
    ASSERT_TRUE(Blended(kRun, 0.25f, 0.0f));
    ExpectAt(Vector3(110, 0, 4.5f));
    EXPECT_FLOAT_EQ(m_fZoom, -350.0f);
    EXPECT_NEAR(m_fRoll, -2.5f + 0.25f * (5.5f - 2.0f * VEK_PI), 1e-4f);
    EXPECT_FLOAT_EQ(m_fFOV, 1.25f);

    // No partner on the negative side, none on axis 1: the animation's own information.
    for (const auto& w : {std::pair{-0.5f, 0.0f}, std::pair{0.0f, 0.7f}})
    {
        ASSERT_TRUE(Blended(kRun, w.first, w.second));
        ExpectAt(Vector3(110, 0, 2));
        EXPECT_FLOAT_EQ(m_fZoom, -300.0f);
    }
}
