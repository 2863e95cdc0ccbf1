// The movement modes' camera rules on the sample level as the game loads it: the character in
// "run" placed at spots of the second room, facing its walls, its doorway and its open floor,
// asked through its own state's mode (upright).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Common/actor/Actor.h"
#include "Common/actor/MovementMode.h"
#include "Common/math/MathFunctions.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/SampleDataEngine.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
// The lowest and middle pitches the test gives the run's tuning item for a while, set apart so
// that the search's outcome shows.
constexpr f32 kPitchAtAWall = 0.8f;
constexpr f32 kMiddlePitch = -0.2f;
// The search finds the floor to within one of the slabs it cuts its 200 units into (2^7 of
// them), which moves the pitch between the lowest and the middle by at most this much.
constexpr f32 kSearchResolution = (200.0f / 128.0f) / 100.0f * (kPitchAtAWall - kMiddlePitch);

const Vector3 kAlongX(1.0f, 0.0f, 0.0f);
const Vector3 kAlongY(0.0f, 1.0f, 0.0f);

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
        ASSERT_TRUE(m_Engine.Start(SampleDataFolder().c_str()));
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

    // The character in state iState at (x, y) on the floor, facing along heading, its bones built.
    void Place(int iState, f32 x, f32 y, const Vector3& heading)
    {
        m_hActor->InitialiseState(iState);
        Quat q;
        q.FromVectorVector(Vector3(0.0f, -1.0f, 0.0f), heading); // from the heading of no turn
        m_hActor->SetTransform(Pose(Vector3(x, y, 0.0f), q), false);
        m_hActor->m_qDirection = q;
        m_hActor->CalculateMatrices();
    }
    // The run's tuning item.
    static MMItemUpright& RunItem()
    {
        return static_cast<MMItemUpright&>(*Skeletons[0].m_pMMInfo->m_apItems[RunMode().m_iMMItem]);
    }
    // The run's own mode.
    static const MovementModeUpright& RunMode()
    {
        return static_cast<const MovementModeUpright&>(
            *Skeletons[0].AnimStates[SampleAnimProject::kRunState].m_pMovementMode);
    }

    SampleDataEngine m_Engine;
    Handle<Scene> m_hScene;
    Handle<Actor> m_hActor;
};
} // namespace

// The terrain search first casts from the root, at the character's centre height, along the
// heading (100 units, level): a wall of the second room within it gives the lowest pitch. With
// the walls beyond its reach the search goes on down to the floor ahead, met a centre height
// below: the middle pitch. The doorway is open: through it, the floor beyond. The run's tuning
// item makes both pitches level, so the camera stays level wherever the search ends; with them
// set apart the search's outcome shows.
TEST_F(SampleLevelSteering, CalcPitchGivesTheLowestPitchFacingAWallAndTheMiddleOverOpenFloor)
{
    DialogRecorder dialogs;
    MMItemUpright& item = RunItem();
    EXPECT_EQ(item.m_fPitchMin, 0.0f);
    EXPECT_EQ(item.m_fPitchMid, 0.0f);
    EXPECT_EQ(item.m_fPitchMax, 0.0f);
    Place(SampleAnimProject::kRunState, SampleLevel::kRoomLength - 50.0f, 0.0f, kAlongX);
    EXPECT_EQ(RunMode().CalcPitch(*m_hActor, 0.1f), 0.0f) << "level at a wall";
    item.m_fPitchMin = kPitchAtAWall;
    item.m_fPitchMid = kMiddlePitch;
    using SampleLevel::kRoomLength, SampleLevel::kRoomHalfWidth, SampleLevel::kDoorHalfWidth;
    const struct
    {
        const char* what;
        f32 x, y;
        Vector3 heading;
        f32 pitch;
    } rows[] = {
        {"the far wall 50 ahead", kRoomLength - 50.0f, 0.0f, kAlongX, kPitchAtAWall},
        {"the side wall 50 ahead", 1000.0f, 50.0f - kRoomHalfWidth, -kAlongY, kPitchAtAWall},
        {"the other side wall 30 ahead", 1000.0f, kRoomHalfWidth - 30.0f, kAlongY, kPitchAtAWall},
        {"the wall beside the doorway 50 ahead", 50.0f, kDoorHalfWidth + 100.0f, -kAlongX, kPitchAtAWall},
        {"the far wall 150 ahead", kRoomLength - 150.0f, 0.0f, kAlongX, kMiddlePitch},
        {"the side wall 150 ahead", 1000.0f, 150.0f - kRoomHalfWidth, -kAlongY, kMiddlePitch},
        {"open floor", 1000.0f, 0.0f, kAlongY, kMiddlePitch},
        {"the doorway 50 ahead", 50.0f, 100.0f, -kAlongX, kMiddlePitch},
    };
    for (const auto& row : rows)
    {
        Place(SampleAnimProject::kRunState, row.x, row.y, row.heading);
        EXPECT_NEAR(m_hActor->m_qDirection.GetHeadingDirection().DotProduct(row.heading), 1.0f, 1e-5f) << row.what;
        EXPECT_NEAR(RunMode().CalcPitch(*m_hActor, 0.1f), row.pitch, kSearchResolution) << row.what;
    }
    item.m_fPitchMin = item.m_fPitchMid = 0.0f;
    EXPECT_TRUE(dialogs.Quiet());
}

// In "run" the camera's proposal turns by what the character still has to turn, and its pitch
// goes toward the terrain search's, damped and within the run's item's pitch rate (a quarter
// turn a second): back toward level over open floor and facing a wall alike. "stand" steers by the
// run's mode and answers too; in "jump", which has no movement mode, the actor gives no answer and
// leaves the proposal alone.
TEST_F(SampleLevelSteering, GetCameraDirTurnsTheProposalAndPitchesItByTheTerrainOnFoot)
{
    const f32 fDT = 0.1f;
    const f32 fStep = RunItem().m_fPitchRate * fDT;
    const Quat proposal = Quat::I;
    const struct
    {
        const char* what;
        f32 x;
        f32 pitchNow, pitchAfter;
    } rows[] = {
        {"over open floor", 1000.0f, 0.5f, 0.5f - fStep},
        {"facing the far wall", SampleLevel::kRoomLength - 50.0f, -0.5f, -0.5f + fStep},
    };
    for (const auto& row : rows)
    {
        Place(SampleAnimProject::kRunState, row.x, 0.0f, kAlongX);
        m_hActor->m_qDirection.Rotate(Z_AXIS, 0.5f); // still to turn by 0.5
        const Quat now = Quat().FromEuler(Vector3(row.pitchNow, 0.0f, 0.0f)); // the camera's pitch now
        Quat q = proposal;
        ASSERT_TRUE(m_hActor->GetCameraDir(fDT, Vector3::Zero, now, q)) << row.what;
        EXPECT_NEAR(NormaliseAngle(q.GetEuler(Z_AXIS) - proposal.GetEuler(Z_AXIS)), 0.5f, 1e-4f) << row.what;
        EXPECT_NEAR(q.GetEuler(X_AXIS), row.pitchAfter, 1e-4f) << row.what;
    }

    Place(SampleAnimProject::kStandState, 1000.0f, 0.0f, kAlongY);
    Quat standing = proposal;
    EXPECT_TRUE(m_hActor->GetCameraDir(fDT, Vector3::Zero, proposal, standing));
    Place(SampleAnimProject::kJumpState, 1000.0f, 0.0f, kAlongY);
    Quat untouched = proposal;
    EXPECT_FALSE(m_hActor->GetCameraDir(fDT, Vector3::Zero, proposal, untouched));
    EXPECT_EQ(untouched.w, proposal.w);
}

// A jump straight up from a stand: the launch pitches the base up by about a quarter turn (the
// flight's elevation) while the character keeps facing where it did, and the rising blend turns
// the root back against it; the root, which stands turned on its side in this skeleton (pointing
// straight down), then lies just short of or past straight down. In "flight" the camera's
// proposal keeps its yaw, the character having nothing left to turn, and stays level by the
// item the flight shares with the run, on either side.
TEST_F(SampleLevelSteering, AStraightUpFlightKeepsTheCameraBehindAndLevel)
{
    const f32 fDT = 0.1f;
    const Quat level = Quat::I;
    for (const f32 elevation : {1.55f, 1.562f, 0.5f * VEK_PI, 1.58f, 1.59f})
    {
        Place(SampleAnimProject::kFlightState, 1000.0f, 0.0f, kAlongX);
        f32* blend = m_hActor->GetCurrBlend();
        ASSERT_NE(blend, nullptr);
        blend[0] = -1.0f; // all rising
        blend[1] = 0.0f;
        const Quat facing = m_hActor->m_qDirection;
        Quat pitched;
        pitched.FromEuler(Vector3(elevation, 0.0f, facing.GetEuler(Z_AXIS)));
        m_hActor->SetTransform(Pose(m_hActor->m_BasePose.Pos, pitched), false);
        m_hActor->CalculateMatrices();
        EXPECT_NEAR(std::fabs(m_hActor->RootPose().Qrot.GetEuler(X_AXIS)), 0.5f * VEK_PI, 0.03f) << "straight down";
        Quat q = facing;
        ASSERT_TRUE(m_hActor->GetCameraDir(fDT, Vector3::Zero, level, q)) << elevation;
        EXPECT_NEAR(NormaliseAngle(q.GetEuler(Z_AXIS) - facing.GetEuler(Z_AXIS)), 0.0f, 1e-3f) << elevation;
        EXPECT_NEAR(q.GetEuler(X_AXIS), 0.0f, 1e-4f) << elevation;
    }
}
