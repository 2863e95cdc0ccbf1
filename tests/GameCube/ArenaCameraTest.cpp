// The arena's camera through the actor trace, as `vek --level arena.gcx --pad Arena.pad
// --fixed-step=0.1` plays it: the companion keeps near the player, and once the player stands
// facing the enemy it comes to stand between the player and the camera.
#include <gtest/gtest.h>

#include <string>

#include "Common/render/Transformer.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/GameCube/TraceViewSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleLevel.h"

// The camera sees through the companion: it keeps its distance behind the player rather than
// stopping short of the companion, so that the player's back would fill the view. Past the
// level's fade the player covers less than half the frame's height at every step.
TEST(ArenaCamera, TheCompanionBetweenThePlayerAndTheCameraDoesNotStopTheCamera)
{
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    float aspect = 1.0f;
    runner.m_onStep = [&aspect](Scene&) { aspect = Transformer::windowAspect; };
    const std::string pad = TestDataFolder().string() + "/GameCube/Arena.pad";
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--pad", pad, "--frames", "90", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
    const std::string player = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::kCharacterTag, 0));
    const auto [share, step] = LargestShareOfFrame(runner.Lines(), player, aspect);
    ASSERT_GE(step, 0) << "no step past the fade";
    EXPECT_LT(share, 0.5f) << "step " << step;
}
