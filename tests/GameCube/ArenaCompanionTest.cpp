// The arena level through the actor trace: the game started in this process as
// `vek --level arena.gcx --fixed-step` starts it, with no pad script, so the player stands while
// the companion, driven only by its AI controller, comes to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/ai/AIMovement.h"
#include "Common/ai/AIPathSearch.h"
#include "Common/ai/AITask.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/GameCube/CompanionSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleCharacter.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr u32 kSeed = 1;
// The run: the companion's first seconds to come to the player, then 20 s for it to stand there.
constexpr float kComingTime = 8.0f;
constexpr const char* kComeAndStandFrames = "280";
struct ActorStep
{
    int step = -1, state = -2;
    float t = 0, x = 0, y = 0, z = 0;
    char guid[40] = {};
};

struct AIStep
{
    int step = -1, task = -1, queue = -1, dead = -1;
    float t = 0, angle = 0, magnitude = 0;
    char guid[40] = {}, status[8] = {}, waypoint[40] = {};
};

bool Parse(const std::string& line, ActorStep& out)
{
    int anim = 0;
    float animTime = 0;
    return std::sscanf(line.c_str(), "%d t=%g guid=%39s state=%d anim=%d@%g base=%g,%g,%g", &out.step, &out.t,
                       out.guid, &out.state, &anim, &animTime, &out.x, &out.y, &out.z) == 9;
}

bool Parse(const std::string& line, AIStep& out)
{
    const size_t at = line.find(" waypoint=");
    return std::sscanf(line.c_str(), "ai %d t=%g guid=%39s task=%d status=%7s queue=%d stick=%g,%g dead=%d", &out.step,
                       &out.t, out.guid, &out.task, out.status, &out.queue, &out.angle, &out.magnitude,
                       &out.dead) == 9 &&
           at != std::string::npos && std::sscanf(line.c_str() + at, " waypoint=%39s", out.waypoint) == 1;
}
} // namespace

// The arena loads, with the project at its version, without a report. The companion's controller
// runs its idle task from the first frame; its brain sees its ally and orders itself, within its
// first second, to follow its party's leader, the player: a self-order, so the queue stays empty.
// It walks to the player along a path and stands within the success radius of its follow,
// its stick let go, while the player stands in "stand" where it was placed. The enemy (ArenaEnemyTest.cpp) is left out here.
TEST(ArenaCompanion, TheCompanionComesToTheStandingPlayer)
{
    DialogRecorder dialogs;
    // The AI's draws (the search's jitter, the stick's) seeded, so that the run repeats.
    AIPathSearch_Seed(kSeed);
    AIMovement_Seed(kSeed);
    ActorTraceRunner runner;
    std::vector<FollowMeasure> measures;
    runner.m_onStep = MeasureFollow(runner, measures);
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--frames", kComeAndStandFrames, "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
    const std::string companion = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::kCompanionTag, 0));
    VEK_GUID character;
    character.Set(0, 0x53414D50, 0x43485253, 0);
    const std::string player = ActorTraceRunner::GuidText(character);
    const std::string enemy = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::kEnemyTag, 0));
    std::vector<ActorStep> companionSteps, playerSteps;
    std::vector<AIStep> aiSteps;
    for (const std::string& line : runner.Lines())
    {
        if (ActorTraceRunner::IsAILine(line))
        {
            AIStep s;
            ASSERT_TRUE(Parse(line, s)) << line;
            if (s.guid != enemy)
                aiSteps.push_back(s);
            EXPECT_TRUE(s.guid == companion || s.guid == enemy) << line;
        }
        else if (ActorTraceRunner::IsActorLine(line))
        {
            ActorStep s;
            ASSERT_TRUE(Parse(line, s)) << line;
            if (s.guid != enemy)
                (s.guid == companion ? companionSteps : playerSteps).push_back(s);
        }
    }
    ASSERT_GE(companionSteps.size(), 100u);
    ASSERT_EQ(aiSteps.size(), companionSteps.size());
    ASSERT_EQ(playerSteps.size(), companionSteps.size());
    // Idle first, then the follow from the brain's self-order; nothing queued.
    EXPECT_EQ(aiSteps.front().task, 1);
    size_t firstFollow = 0;
    while (firstFollow < aiSteps.size() && aiSteps[firstFollow].task != AITask::CLASS_AITASK_FOLLOWLEADER)
        ++firstFollow;
    ASSERT_LT(firstFollow, aiSteps.size());
    EXPECT_LT(aiSteps[firstFollow].t - aiSteps.front().t, 1.0f);
    bool bPath = false;
    for (size_t i = 0; i < aiSteps.size(); ++i)
    {
        EXPECT_EQ(aiSteps[i].queue, 0) << i;
        EXPECT_STREQ(aiSteps[i].status, "2") << i;
        EXPECT_EQ(aiSteps[i].task, i < firstFollow ? 1 : AITask::CLASS_AITASK_FOLLOWLEADER) << i;
        bPath = bPath || std::string(aiSteps[i].waypoint) != "-";
    }
    EXPECT_TRUE(bPath) << "it went along a path";
    // It set off (walking or running), and within a few seconds stands by the player, who stands
    // throughout, as near as its follow asks; it stands there, its stick let go, for the rest of
    // the run.
    const ActorStep& start = companionSteps.front();
    EXPECT_NEAR(start.x, SampleLevel::kCompanionPosition.x, 1e-3f);
    EXPECT_NEAR(start.y, SampleLevel::kCompanionPosition.y, 1e-3f);
    bool bMoved = false;
    for (const ActorStep& s : companionSteps)
        bMoved = bMoved || s.state == SampleAnimProject::kRunState || s.state == SampleAnimProject::kWalkState;
    EXPECT_TRUE(bMoved);
    const std::vector<CompanionStep> steps = CompanionSteps(runner.Lines(), measures);
    ASSERT_EQ(steps.size(), companionSteps.size());
    ExpectCompanionStandsBy(steps, 0, steps.size() - 1, kComingTime);
    for (const ActorStep& s : playerSteps)
    {
        EXPECT_EQ(s.state, SampleAnimProject::kStandState) << s.step;
        EXPECT_LT((Vector3(s.x, s.y, s.z) - SampleCharacter::kPosition).Length(), 1e-3f) << s.step;
    }
}
