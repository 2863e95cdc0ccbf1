// The companion follows the player: the arena run under PartyRun.pad through the actor trace, as
// `vek --level arena.gcx --pad tests/data/GameCube/PartyRun.pad --fixed-step=0.1` plays it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/ai/AITask.h"
#include "Common/anim/AIRecords.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
struct PartyStep
{
    int step = -1;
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
    int state = 0, anim = 0;
    float animTime = 0;
    return std::sscanf(line.c_str(), "%d t=%g guid=%39s state=%d anim=%d@%g base=%g,%g,%g", &out.step, &out.t,
                       out.guid, &state, &anim, &animTime, &out.x, &out.y, &out.z) == 9;
}

bool Parse(const std::string& line, PartyAIStep& out)
{
    const size_t at = line.find(" waypoint=");
    return std::sscanf(line.c_str(), "ai %d t=%g guid=%39s task=%d", &out.step, &out.t, out.guid, &out.task) == 4 &&
           at != std::string::npos && std::sscanf(line.c_str() + at, " waypoint=%39s", out.waypoint) == 1;
}
} // namespace

// The companion's brain orders the follow within its first second; its path passes the doorway's
// waypoint; and each time the player has stood a few seconds the companion stands within its
// success radius plus its gap of the player.
TEST(PartyRun, TheCompanionFollowsThePlayerAlongTheWaypoints)
{
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    const std::string pad = std::string(std::getenv("VEK_TEST_DATA")) + "/GameCube/PartyRun.pad";
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--pad", pad, "--frames", "150", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
    const std::string companion = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::kCompanionTag, 0));
    const std::string doorway = ActorTraceRunner::GuidText(SampleLevel::Identity(0x57505453, 4));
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
            if (s.guid == companion && std::getenv("PARTY_DUMP"))
                std::printf("%s\n", line.c_str());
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
    int firstFollow = -1;
    bool passedDoorway = false;
    for (size_t i = 0; i < aiSteps.size(); ++i)
    {
        if (firstFollow < 0 && aiSteps[i].task == AITask::CLASS_AITASK_FOLLOWLEADER)
            firstFollow = int(i);
        passedDoorway = passedDoorway || aiSteps[i].waypoint == doorway;
    }
    ASSERT_GE(firstFollow, 0);
    EXPECT_LT(aiSteps[size_t(firstFollow)].t - aiSteps.front().t, 1.0f);
    EXPECT_TRUE(passedDoorway);
    // The two waits: the player still from step 30 and from step 100 (10 a second); a few seconds on.
    const AISkeletonSetInfo set;
    const float reach = set.m_fSuccessfulFollowProximity + 250.0f;
    for (const int waitEnd : {79, 149})
    {
        const size_t i = std::min(size_t(waitEnd), playerSteps.size() - 1);
        const PartyStep& p = playerSteps[i];
        const PartyStep& c = companionSteps[i];
        const float apart = std::hypot(p.x - c.x, p.y - c.y);
        EXPECT_LT(apart, reach) << "step " << i << " player " << p.x << "," << p.y << " companion " << c.x << "," << c.y;
    }
}
