// The companion follows the player: the arena run under PartyRun.pad through the actor trace, as
// `vek --level arena.gcx --pad tests/data/GameCube/PartyRun.pad --fixed-step=0.1` plays it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/ai/AIMovement.h"
#include "Common/ai/AIPathSearch.h"
#include "Common/ai/AITask.h"
#include "Common/ai/AITaskFollowLeader.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr u32 kSeed = 1;
struct PartyStep
{
    int step = -1, state = -1;
    float t = 0, x = 0, y = 0, z = 0;
    char guid[40] = {};
};

struct PartyAIStep
{
    int step = -1, task = -1;
    float t = 0;
    char guid[40] = {}, waypoint[40] = {};
};

bool Parse(const std::string& line, PartyStep& out)
{
    int anim = 0;
    float animTime = 0;
    return std::sscanf(line.c_str(), "%d t=%g guid=%39s state=%d anim=%d@%g base=%g,%g,%g", &out.step, &out.t,
                       out.guid, &out.state, &anim, &animTime, &out.x, &out.y, &out.z) == 9;
}

bool Parse(const std::string& line, PartyAIStep& out)
{
    const size_t at = line.find(" waypoint=");
    return std::sscanf(line.c_str(), "ai %d t=%g guid=%39s task=%d", &out.step, &out.t, out.guid, &out.task) == 4 &&
           at != std::string::npos && std::sscanf(line.c_str() + at, " waypoint=%39s", out.waypoint) == 1;
}

// How long the player must have stood before the companion is expected beside it.
constexpr float kWait = 3.0f;
} // namespace

// The pad runs the player from its start in the second room through the doorway into the first,
// where it stands, then about and back through the doorway into the second, where it stands
// again. The companion's brain orders the follow within its first second; its path passes the
// doorway's waypoint; and each time the player has stood a few seconds the companion stands
// within reach of the player (WalkReach).
TEST(PartyRun, TheCompanionFollowsThePlayerAlongTheWaypoints)
{
    DialogRecorder dialogs;
    // The AI's draws (the search's jitter, the stick's) seeded, so that the run repeats.
    AIPathSearch_Seed(kSeed);
    AIMovement_Seed(kSeed);
    ActorTraceRunner runner;
    const std::string pad = std::string(std::getenv("VEK_TEST_DATA")) + "/GameCube/PartyRun.pad";
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--pad", pad, "--frames", "180", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
    const std::string companion = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::kCompanionTag, 0));
    const std::string doorway =
        ActorTraceRunner::GuidText(SampleLevel::Identity(0x57505453, SampleLevel::Waypoints::kFirstRoom1));
    VEK_GUID character;
    character.Set(0, 0x53414D50, 0x43485253, 0);
    const std::string player = ActorTraceRunner::GuidText(character);
    std::vector<PartyStep> companionSteps, playerSteps;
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
        else if (ActorTraceRunner::IsActorLine(line))
        {
            PartyStep s;
            ASSERT_TRUE(Parse(line, s)) << line;
            if (s.guid == companion)
                companionSteps.push_back(s);
            else if (s.guid == player)
                playerSteps.push_back(s);
        }
    }
    ASSERT_FALSE(aiSteps.empty());
    ASSERT_EQ(companionSteps.size(), playerSteps.size());
    size_t firstFollow = 0;
    bool bDoorway = false;
    while (firstFollow < aiSteps.size() && aiSteps[firstFollow].task != AITask::CLASS_AITASK_FOLLOWLEADER)
        ++firstFollow;
    ASSERT_LT(firstFollow, aiSteps.size());
    EXPECT_LT(aiSteps[firstFollow].t - aiSteps.front().t, 1.0f);
    for (const PartyAIStep& s : aiSteps)
        bDoorway = bDoorway || s.waypoint == doorway;
    EXPECT_TRUE(bDoorway);

    // The ends of the player's waits: the last step of each stretch it has stood still kWait or
    // more; the pad makes two, one in each room.
    const float reach = SampleAnimProject::WalkReach(AITaskFollowLeader::kSlowDownRadius);
    std::vector<float> rooms;
    float stillSince = playerSteps.front().t;
    for (size_t i = 1; i < playerSteps.size(); ++i)
    {
        const PartyStep& p = playerSteps[i];
        const PartyStep& before = playerSteps[i - 1];
        if (p.x != before.x || p.y != before.y || p.state != SampleAnimProject::kStandState)
            stillSince = p.t;
        const bool bLast = i + 1 == playerSteps.size() || playerSteps[i + 1].x != p.x || playerSteps[i + 1].y != p.y;
        if (!bLast || p.t - stillSince < kWait)
            continue;
        const PartyStep& c = companionSteps[i];
        rooms.push_back(p.x);
        EXPECT_EQ(c.state, SampleAnimProject::kStandState) << "at " << p.t;
        EXPECT_LT(std::hypot(p.x - c.x, p.y - c.y), reach)
            << "at " << p.t << " player " << p.x << "," << p.y << " companion " << c.x << "," << c.y;
    }
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_LT(rooms[0], 0.0f) << "the first room";
    EXPECT_GT(rooms[1], 0.0f) << "the second room";
}
