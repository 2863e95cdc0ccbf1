// The companion follows the player: the arena run under PartyRun.pad through the actor trace, as
// `vek --level arena.gcx --pad tests/data/GameCube/PartyRun.pad --fixed-step=0.1` plays it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Common/ai/AIMovement.h"
#include "Common/ai/AIPathSearch.h"
#include "Common/ai/AITask.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/GameCube/CompanionSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr u32 kSeed = 1;
struct PartyAIStep
{
    int step = -1, task = -1;
    float t = 0;
    char guid[40] = {}, waypoint[40] = {};
};

bool Parse(const std::string& line, PartyAIStep& out)
{
    const size_t at = line.find(" waypoint=");
    return std::sscanf(line.c_str(), "ai %d t=%g guid=%39s task=%d", &out.step, &out.t, out.guid, &out.task) == 4 &&
           at != std::string::npos && std::sscanf(line.c_str() + at, " waypoint=%39s", out.waypoint) == 1;
}

// How long a stretch the player stands still counts as a wait, how long its last wait lasts, and
// how soon into that wait the companion stands beside it.
constexpr float kWait = 3.0f;
constexpr float kLastWait = 20.0f;
constexpr float kLastWaitArrival = 5.0f;
} // namespace

// The pad runs the player from its start in the second room through the doorway into the first,
// where it stands, then about and back through the doorway into the second, where it stands
// again for 20 s. The companion's brain orders the follow within its first second; its path passes
// the doorway's waypoint; and each time the player has stood a few seconds the companion stands
// within the success radius of its follow of the player, its stick let go.
TEST(PartyRun, TheCompanionFollowsThePlayerAlongTheWaypoints)
{
    DialogRecorder dialogs;
    // The AI's draws (the search's jitter, the stick's) seeded, so that the run repeats.
    AIPathSearch_Seed(kSeed);
    AIMovement_Seed(kSeed);
    ActorTraceRunner runner;
    std::vector<FollowMeasure> measures;
    runner.m_onStep = MeasureFollow(runner, measures);
    const std::string pad = TestDataFolder().string() + "/GameCube/PartyRun.pad";
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--pad", pad, "--frames", "370", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
    const std::string companion = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::kCompanionTag, 0));
    const std::string doorway = ActorTraceRunner::GuidText(
        SampleLevel::Identity(SampleLevel::Waypoints::kTag, SampleLevel::Waypoints::kFirstRoom1));
    std::vector<PartyAIStep> aiSteps;
    for (const std::string& line : runner.Lines())
    {
        if (ActorTraceRunner::IsAILine(line))
        {
            PartyAIStep s;
            ASSERT_TRUE(Parse(line, s)) << line;
            if (s.guid == companion)
                aiSteps.push_back(s);
        }
    }
    ASSERT_FALSE(aiSteps.empty());
    size_t firstFollow = 0;
    bool bDoorway = false;
    while (firstFollow < aiSteps.size() && aiSteps[firstFollow].task != AITask::CLASS_AITASK_FOLLOWLEADER)
        ++firstFollow;
    ASSERT_LT(firstFollow, aiSteps.size());
    EXPECT_LT(aiSteps[firstFollow].t - aiSteps.front().t, 1.0f);
    for (const PartyAIStep& s : aiSteps)
        bDoorway = bDoorway || s.waypoint == doorway;
    EXPECT_TRUE(bDoorway);

    // The player's waits: each stretch it stands still for kWait or more; the pad makes two, one
    // in each room, the second of 20 s. In each the companion comes within the success radius of
    // its follow (by the end of the first, within kLastWaitArrival of the start of the second) and
    // from then on stands there with its stick let go.
    const std::vector<CompanionStep> steps = CompanionSteps(runner.Lines(), measures);
    ASSERT_EQ(steps.size(), aiSteps.size());
    std::vector<float> rooms;
    size_t stillFrom = 0;
    for (size_t i = 1; i < steps.size(); ++i)
    {
        const CompanionStep& p = steps[i];
        const CompanionStep& before = steps[i - 1];
        if (p.playerX != before.playerX || p.playerY != before.playerY ||
            p.playerState != SampleAnimProject::kStandState)
            stillFrom = i;
        const bool bLast =
            i + 1 == steps.size() || steps[i + 1].playerX != p.playerX || steps[i + 1].playerY != p.playerY;
        if (!bLast || p.t - steps[stillFrom].t < kWait)
            continue;
        rooms.push_back(p.playerX);
        SCOPED_TRACE(rooms.size() == 1 ? "the first wait" : "the second wait");
        ExpectCompanionStandsBy(steps, stillFrom, i, rooms.size() == 1 ? p.t - steps[stillFrom].t : kLastWaitArrival);
        if (rooms.size() == 2)
        {
            EXPECT_GE(p.t - steps[stillFrom].t, kLastWait);
        }
    }
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_LT(rooms[0], 0.0f) << "the first room";
    EXPECT_GT(rooms[1], 0.0f) << "the second room";
}
