// The movement modes' camera rules on the sample level as the game loads it: the character in
// "run" placed at spots of the second room, facing its walls, its doorway and its open floor,
// asked through its own state's mode (ballistic) and through an upright mode steering by the same
// map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Common/actor/Actor.h"
#include "Common/actor/MovementMode.h"
#include "Common/math/MathFunctions.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/SampleDataEngine.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr f32 kPitchAtAWall = 1.5533431f; // the lowest pitch with no tuning item: 89 degrees
constexpr f32 kTurn = 1.5707964f;        // a quarter turn

Handle<BaseTarget> TheCharacter(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void*)
{
    return target;
}

// The sample level loaded as the game loads it, and its character.
class SampleLevelSteering : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Engine.Start((std::filesystem::path(std::getenv("VEK_BINARY_DIR")) / "data").c_str()));
        m_hScene = SampleDataEngine::LoadLevel(SampleLevel::kName);
        ASSERT_TRUE(m_hScene.IsValid());
        m_hActor = m_hScene->ContainObjects(CLASSOF(Actor), &TheCharacter, nullptr, nullptr);
        ASSERT_TRUE(m_hActor.IsValid());
    }
    void TearDown() override
    {
        m_hActor = Handle<Actor>();
        m_Engine.Stop(m_hScene);
    }

    // The character in state iState at (x, y) on the floor, facing along yaw (0: -y, a quarter
    // turn: +x), its bones built.
    void Place(int iState, f32 x, f32 y, f32 yaw)
    {
        m_hActor->InitialiseState(iState);
        Quat q = Quat::I;
        q.Rotate(Z_AXIS, yaw);
        m_hActor->SetTransform(Pose(Vector3(x, y, 0.0f), q), false);
        m_hActor->m_qDirection = q;
        m_hActor->CalculateMatrices();
    }
    // An upright mode as the run would have it, asked on the character's behalf.
    const MovementModeUpright& Upright()
    {
        m_Upright.m_iControllerMap = SampleAnimProject::kControllerMap;
        return m_Upright;
    }

    SampleDataEngine m_Engine;
    MovementModeUpright m_Upright;
    Handle<Scene> m_hScene;
    Handle<Actor> m_hActor;
};
} // namespace

// The terrain search first casts from the root along the heading (100 units, level with the
// root): a wall of the second room within it gives the lowest pitch. With the walls beyond its
// reach the search goes on down to the floor ahead, which gives a pitch between the lowest and
// the highest.
TEST_F(SampleLevelSteering, CalcPitchGivesTheLowestPitchFacingAWallWithinReach)
{
    DialogRecorder dialogs;
    const struct
    {
        const char* what;
        f32 x, y, yaw;
        bool bWall;
    } rows[] = {
        {"the far wall 50 ahead", 250.0f, 0.0f, kTurn, true},
        {"the side wall 50 ahead", 150.0f, -100.0f, 0.0f, true},
        {"the other side wall 30 ahead", 200.0f, 120.0f, 2.0f * kTurn, true},
        {"the far wall 150 ahead", 150.0f, 0.0f, kTurn, false},
        {"the side wall 150 ahead", 150.0f, 0.0f, 0.0f, false},
    };
    for (const auto& row : rows)
    {
        Place(SampleAnimProject::kRunState, row.x, row.y, row.yaw);
        const f32 fPitch = Upright().CalcPitch(*m_hActor, 0.1f);
        if (row.bWall)
        {
            EXPECT_EQ(fPitch, kPitchAtAWall) << row.what;
        }
        else
        {
            EXPECT_NE(fPitch, kPitchAtAWall) << row.what;
            EXPECT_GE(fPitch, -kPitchAtAWall) << row.what; // the highest pitch with no tuning item
        }
    }
    EXPECT_TRUE(dialogs.Quiet());
}

// In "run" the camera's proposal turns by what the character still has to turn, and its pitch
// goes back toward level (no flight under way), damped and within the pitch rate (pi a second):
// facing the far wall too, where an upright mode would pitch it toward the terrain search's
// lowest pitch, looking up. In "stand" and "jump", which have no movement mode, the actor gives
// no answer and leaves the proposal alone.
TEST_F(SampleLevelSteering, GetCameraDirTurnsAndLevelsTheProposalInRunOnly)
{
    const f32 fDT = 0.1f;
    const f32 fStep = 3.14159265f * fDT;
    Place(SampleAnimProject::kRunState, 250.0f, 0.0f, kTurn);
    m_hActor->m_qDirection.Rotate(Z_AXIS, 0.5f); // still to turn by 0.5
    const Quat proposal = Quat::I;
    const Quat tilted = Quat().FromEuler(Vector3(0.5f, 0.0f, 0.0f)); // the camera's pitch now
    Quat q = proposal;
    ASSERT_TRUE(m_hActor->GetCameraDir(fDT, Vector3::Zero, tilted, q));
    EXPECT_NEAR(NormaliseAngle(q.GetEuler(Z_AXIS) - proposal.GetEuler(Z_AXIS)), 0.5f, 1e-4f);
    EXPECT_NEAR(q.GetEuler(X_AXIS), 0.5f - fStep, 1e-4f);

    Quat upright = proposal;
    ASSERT_TRUE(Upright().GetCameraDir(Handle<AnimObject>(m_hActor.Ptr()), fDT, Vector3::Zero, proposal, upright));
    EXPECT_NEAR(NormaliseAngle(upright.GetEuler(Z_AXIS) - proposal.GetEuler(Z_AXIS)), 0.5f, 1e-4f);
    EXPECT_NEAR(upright.GetEuler(X_AXIS), fStep, 1e-4f);

    for (const int state : {SampleAnimProject::kStandState, SampleAnimProject::kJumpState})
    {
        Place(state, 150.0f, 0.0f, 0.0f);
        Quat untouched = proposal;
        EXPECT_FALSE(m_hActor->GetCameraDir(fDT, Vector3::Zero, proposal, untouched)) << state;
        EXPECT_EQ(untouched.w, proposal.w);
    }
}
