// The arena level through the actor trace: the game started in this process as
// `vek --level arena.gcx --fixed-step` starts it, with no pad script, so the player stands while
// the companion, driven only by its AI controller, takes the time bar's stick pushes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleCharacter.h"
#include "tools/sampledata/SampleLevel.h"
#include "tools/sampledata/SampleTimeBar.h"

namespace
{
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
    char guid[40] = {}, status[8] = {};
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
    return std::sscanf(line.c_str(), "ai %d t=%g guid=%39s task=%d status=%7s queue=%d stick=%g,%g dead=%d", &out.step,
                       &out.t, out.guid, &out.task, out.status, &out.queue, &out.angle, &out.magnitude,
                       &out.dead) == 9;
}
} // namespace

// The arena loads, with the project at its version, without a report. The companion's controller
// runs its idle task from the first frame, with an empty queue; from the time bar's first push on
// it holds the stick forward (0.6, inside the run zone); the companion enters "run" and runs on
// along its heading, -y, at the run's speed, while the player's character stands in "stand" where
// it was placed. The enemy (ArenaEnemyTest.cpp) is left out here.
TEST(ArenaCompanion, TheCompanionRunsForwardUnderTheTimeBarsPushesWhileThePlayerStands)
{
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--frames", "20", "--fixed-step=0.1"}));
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
    ASSERT_GE(companionSteps.size(), 40u);
    ASSERT_EQ(aiSteps.size(), companionSteps.size());
    // The bar's first push comes as the level starts; from then on the stick stays pushed.
    int firstPush = -1;
    for (size_t i = 0; i < aiSteps.size(); ++i)
    {
        const AIStep& s = aiSteps[i];
        EXPECT_EQ(s.task, 1) << i;
        EXPECT_STREQ(s.status, "2") << i;
        EXPECT_EQ(s.queue, 0) << i;
        if (firstPush < 0 && s.dead == 0)
            firstPush = int(i);
        if (firstPush >= 0)
        {
            EXPECT_EQ(s.dead, 0) << i;
            EXPECT_FLOAT_EQ(s.magnitude, 0.6f) << i;
            EXPECT_EQ(s.angle, 0.0f) << i;
        }
    }
    ASSERT_GE(firstPush, 0);
    EXPECT_LE(firstPush, 3);
    // It runs: in "run" within a second, then forward along -y at the run's speed.
    const ActorStep& start = companionSteps.front();
    EXPECT_NEAR(start.x, SampleLevel::kCompanionPosition.x, 1e-3f);
    EXPECT_NEAR(start.y, SampleLevel::kCompanionPosition.y, 1e-3f);
    int firstRun = -1;
    for (size_t i = 0; i < companionSteps.size(); ++i)
        if (companionSteps[i].state == SampleAnimProject::kRunState)
        {
            firstRun = int(i);
            break;
        }
    ASSERT_GE(firstRun, 0);
    EXPECT_LT(companionSteps[firstRun].t - start.t, 1.0f);
    for (size_t i = size_t(firstRun); i < companionSteps.size(); ++i)
        EXPECT_EQ(companionSteps[i].state, SampleAnimProject::kRunState) << i;
    const ActorStep& last = companionSteps.back();
    const float ran = start.y - last.y;
    EXPECT_GT(ran, 0.5f * SampleAnimProject::kRunSpeed * (last.t - companionSteps[firstRun].t)) << ran;
    EXPECT_NEAR(last.x, start.x, 0.05f * ran);
    // The player stands.
    ASSERT_EQ(playerSteps.size(), companionSteps.size());
    for (const ActorStep& s : playerSteps)
    {
        EXPECT_EQ(s.state, SampleAnimProject::kStandState) << s.step;
        EXPECT_LT((Vector3(s.x, s.y, s.z) - SampleCharacter::kPosition).Length(), 1e-3f) << s.step;
    }
}
