// The arena's enemy through the actor trace: the game started in this process as
// `vek --level arena.gcx --pad Arena.pad --fixed-step=0.1` starts it. The pad walks the player
// from its start, out of the enemy's sight, through the doorway into the enemy's view.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
struct EnemyStep
{
    int step = -1, task = -1, dead = -1;
    float t = 0, magnitude = 0, value = 0, deaf = 0;
    char guid[40] = {}, target[40] = {};
};

// An AI line with its target and its brain's first integrator (value and deaf time); false when
// the line has no brain.
bool ParseEnemy(const std::string& line, EnemyStep& out)
{
    float angle = 0;
    int queue = 0;
    char status[8] = {};
    return std::sscanf(line.c_str(),
                       "ai %d t=%g guid=%39s task=%d status=%7s queue=%d stick=%g,%g dead=%d target=%39s brain=%g:%g",
                       &out.step, &out.t, out.guid, &out.task, status, &queue, &angle, &out.magnitude, &out.dead,
                       out.target, &out.value, &out.deaf) == 12;
}

struct PlayerStep
{
    int step = -1;
    float x = 0, y = 0;
    char guid[40] = {};
};

bool ParsePlayer(const std::string& line, PlayerStep& out)
{
    float t = 0;
    return std::sscanf(line.c_str(), "%d t=%g guid=%39s state=%*d anim=%*d@%*g base=%g,%g", &out.step, &t, out.guid,
                       &out.x, &out.y) == 5;
}
} // namespace

// The enemy's senses take the player as their target; its brain stays at rest while the player is
// out of sight, builds up once the player comes into view through the doorway and fires: from
// then on the enemy's stick is pushed forward (its own command, 0x11000C, 0.6 ahead). The
// companion, which follows the player (PartyRunTest.cpp), is left out here.
TEST(ArenaEnemy, TheEnemySeesThePlayerComeThroughTheDoorwayAndItsBrainPushesItsStick)
{
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    const std::string pad = std::string(std::getenv("VEK_TEST_DATA")) + "/GameCube/Arena.pad";
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--pad", pad, "--frames", "50", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
    const std::string enemy = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::kEnemyTag, 0));
    const std::string companion = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::kCompanionTag, 0));
    VEK_GUID character;
    character.Set(0, 0x53414D50, 0x43485253, 0);
    const std::string player = ActorTraceRunner::GuidText(character);

    std::vector<EnemyStep> enemySteps;
    std::vector<PlayerStep> playerSteps;
    bool bCompanionSeen = false;
    for (const std::string& line : runner.Lines())
    {
        if (ActorTraceRunner::IsAILine(line))
        {
            EnemyStep s;
            const bool bBrain = ParseEnemy(line, s);
            if (std::string(s.guid) == companion)
            {
                bCompanionSeen = true;
                continue;
            }
            ASSERT_TRUE(bBrain) << line;
            EXPECT_EQ(s.guid, enemy) << line;
            enemySteps.push_back(s);
        }
        else if (ActorTraceRunner::IsActorLine(line))
        {
            PlayerStep s;
            if (ParsePlayer(line, s) && s.guid == player)
                playerSteps.push_back(s);
        }
    }
    EXPECT_TRUE(bCompanionSeen);
    ASSERT_GE(enemySteps.size(), 100u);
    ASSERT_EQ(playerSteps.size(), enemySteps.size());

    // The player is the target from the first scan on.
    EXPECT_EQ(enemySteps.front().target, player);
    for (const EnemyStep& s : enemySteps)
        EXPECT_EQ(s.target, player) << s.step;
    // At rest until the player comes into view: never while it stands at its start, before the
    // pad's run begins.
    size_t firstFeed = 0;
    while (firstFeed < enemySteps.size() && enemySteps[firstFeed].value == 0.0f && enemySteps[firstFeed].deaf == 0.0f)
        ++firstFeed;
    ASSERT_LT(firstFeed, enemySteps.size());
    EXPECT_GT(firstFeed, 10u) << "the player's start is out of sight";
    EXPECT_GT(enemySteps[firstFeed].t - enemySteps.front().t, 0.2f) << "not before the pad's run (frame 2)";
    for (size_t i = 0; i < firstFeed; ++i)
        EXPECT_EQ(enemySteps[i].dead, 1) << "nothing pushes the stick yet: " << i;
    // It fires within a few frames of sight: its deaf time rises and the stick goes forward.
    size_t firing = firstFeed;
    while (firing < enemySteps.size() && enemySteps[firing].deaf == 0.0f)
        ++firing;
    ASSERT_LT(firing, enemySteps.size());
    EXPECT_LE(firing - firstFeed, 10u);
    EXPECT_EQ(enemySteps[firing].value, 0.0f);
    bool bPushed = false;
    for (size_t i = firing; i < enemySteps.size() && i < firing + 4; ++i)
        bPushed = bPushed || (enemySteps[i].dead == 0 && enemySteps[i].magnitude == 0.6f);
    EXPECT_TRUE(bPushed);
}
