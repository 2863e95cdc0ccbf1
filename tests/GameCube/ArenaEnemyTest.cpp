// The arena's enemy through the actor trace: the game started in this process as
// `vek --level arena.gcx --pad Arena.pad --fixed-step=0.1` starts it. The pad walks the player
// from its start, out of the enemy's sight, through the doorway into the enemy's view, and stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Common/actor/LockonController.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AITask.h"
#include "Common/scene/Scene.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
// One micro-step of an actor: its state and where it stands.
struct FighterStep
{
    int step = -1, state = -1;
    float x = 0, y = 0;
    char guid[40] = {};
};

bool ParseFighter(const std::string& line, FighterStep& out)
{
    float t = 0;
    return std::sscanf(line.c_str(), "%d t=%g guid=%39s state=%d anim=%*d@%*g base=%g,%g", &out.step, &t, out.guid,
                       &out.state, &out.x, &out.y) == 6;
}

// One micro-step of an AI controller: its task, its target and its brain's first integrator.
struct FighterAIStep
{
    int step = -1, task = -1;
    float value = 0, deaf = 0;
    char guid[40] = {}, target[40] = {};
};

bool ParseFighterAI(const std::string& line, FighterAIStep& out)
{
    float t = 0, angle = 0, magnitude = 0;
    int queue = 0, dead = 0;
    char status[8] = {};
    return std::sscanf(line.c_str(),
                       "ai %d t=%g guid=%39s task=%d status=%7s queue=%d stick=%g,%g dead=%d target=%39s brain=%g:%g",
                       &out.step, &t, out.guid, &out.task, status, &queue, &angle, &magnitude, &dead, out.target,
                       &out.value, &out.deaf) >= 10;
}

// The actor's controllers, counted by class.
std::map<u32, int> ControllersByClass(const Actor& actor)
{
    std::map<u32, int> counts;
    for (int i = 0; i < actor.NumControllers(); ++i)
        ++counts[actor.GetControllerByIndex(i)->DynamicClass()->m_dwID];
    return counts;
}

std::string CountsText(const std::map<u32, int>& counts)
{
    std::string text;
    for (const auto& [classID, count] : counts)
        text += " class " + std::to_string(classID) + " x" + std::to_string(count);
    return text;
}
} // namespace


// MILESTONE ENEMY. The enemy's senses take the player as their target; its brain stays at rest
// while the player is out of sight and, once the player comes into view, orders the enemy to
// fight it: the enemy's task becomes the fight task and stays so. The enemy chases the player
// until the distance between them has fallen to its attack band (within its fight range and the
// tenth beyond it that a started fight keeps), then attacks: it enters its attack state (macro
// state 8) at least once, and only within the band. Nothing is reported on the way.
TEST(ArenaEnemy, TheEnemyChasesThePlayerItSeesAndAttacks)
{
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    const std::string pad = TestDataFolder().string() + "/GameCube/Arena.pad";
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--pad", pad, "--frames", "90", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
    const std::string enemy = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::kEnemyTag, 0));
    VEK_GUID character;
    character.Set(0, 0x53414D50, 0x43485253, 0);
    const std::string player = ActorTraceRunner::GuidText(character);

    std::vector<FighterAIStep> brain;
    std::vector<FighterStep> enemySteps, playerSteps;
    for (const std::string& line : runner.Lines())
    {
        if (ActorTraceRunner::IsAILine(line))
        {
            FighterAIStep s;
            if (ParseFighterAI(line, s) && s.guid == enemy)
                brain.push_back(s);
        }
        else if (ActorTraceRunner::IsActorLine(line))
        {
            FighterStep s;
            if (ParseFighter(line, s) && s.guid == enemy)
                enemySteps.push_back(s);
            else if (s.guid == player)
                playerSteps.push_back(s);
        }
    }
    ASSERT_GE(brain.size(), 100u);
    ASSERT_EQ(enemySteps.size(), brain.size());
    ASSERT_EQ(playerSteps.size(), brain.size());
    for (const FighterAIStep& s : brain)
        EXPECT_EQ(s.target, player) << s.step;

    // Idle while the player is out of sight (its start, before the pad's run begins), fighting
    // from the order on.
    size_t ordered = 0;
    while (ordered < brain.size() && brain[ordered].task != AITask::CLASS_AITASK_FIGHT)
        ++ordered;
    ASSERT_LT(ordered, brain.size()) << "the enemy never fights";
    EXPECT_GT(ordered, 10u) << "the player's start is out of sight";
    for (size_t i = 0; i < ordered; ++i)
        EXPECT_EQ(brain[i].task, AITask::CLASS_AITASK_IDLE) << brain[i].step;
    for (size_t i = ordered; i < brain.size(); ++i)
        EXPECT_EQ(brain[i].task, AITask::CLASS_AITASK_FIGHT) << brain[i].step;

    // The chase closes the distance to the band; every attack lies within it.
    const float band = 1.1f * SampleAnimProject::kFightRange;
    const auto Distance = [&](size_t i) {
        return std::hypot(enemySteps[i].x - playerSteps[i].x, enemySteps[i].y - playerSteps[i].y);
    };
    const float start = Distance(ordered);
    EXPECT_GT(start, band) << "the enemy has a chase to run";
    size_t reached = ordered;
    while (reached < brain.size() && Distance(reached) > band)
        ++reached;
    ASSERT_LT(reached, brain.size()) << "the distance never falls to the band";
    int attacks = 0;
    for (size_t i = ordered; i < enemySteps.size(); ++i)
        if (enemySteps[i].state == SampleAnimProject::kAttackState)
        {
            ++attacks;
            EXPECT_LE(Distance(i), band) << enemySteps[i].step;
        }
    EXPECT_GT(attacks, 0) << "the enemy never attacks";
}

// The enemy slides on the top of the sample level's ridge, with the player standing on the crest
// beside it: the slide never comes to rest on the ridge (no face the slide keeps sliding on holds
// it), so it carries the enemy down off the ridge, where the slide ends and the enemy, its stick
// live again, attacks the player. Once the level has loaded the test puts the enemy on the crest
// running (so that its next contact, leaning, starts a slide), the player a short way up the crest
// from it and the companion far off, out of the enemy's choice of target.
TEST(ArenaEnemyOnTheRidge, AnEnemySlidingOnTheCrestGetsOffAndAttacks)
{
    using namespace SampleLevel::Slope;
    constexpr int kFrames = 150;
    constexpr float kApart = 21.0f;
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    bool placed = false;
    runner.m_onStep = [&](Scene& scene) {
        if (placed)
            return;
        Handle<Actor> enemy, player, companion;
        enemy = scene.FindObject(SampleLevel::Identity(SampleLevel::kEnemyTag, 0));
        player = scene.FindObject(SampleLevel::Identity(SampleLevel::kCharacterTag, 0));
        companion = scene.FindObject(SampleLevel::Identity(SampleLevel::kCompanionTag, 0));
        ASSERT_TRUE(enemy.IsValid() && player.IsValid() && companion.IsValid());
        const f32 at = ProfilePoint(2).x + 0.5f * kCrest;
        const auto OnTheRidge = [](f32 s) { return Place(s, 0.0f, HeightAt(Place(s, 0.0f, 0.0f))); };
        companion->SetBasePosition(SampleLevel::kEnemyPosition);
        companion->ForceValidate();
        enemy->SetBasePosition(OnTheRidge(at));
        enemy->InitialiseState(SampleAnimProject::kRunState);
        enemy->ForceValidate();
        player->SetBasePosition(OnTheRidge(at - kApart));
        player->ForceValidate();
        placed = true;
    };
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--frames", std::to_string(kFrames), "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
    ASSERT_TRUE(placed);
    const std::string enemy = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::kEnemyTag, 0));
    std::vector<FighterStep> steps;
    for (const std::string& line : runner.Lines())
    {
        FighterStep s;
        if (ActorTraceRunner::IsActorLine(line) && ParseFighter(line, s) && s.guid == enemy)
            steps.push_back(s);
    }
    const auto sliding = [](const FighterStep& s) { return s.state == SampleAnimProject::kSlideState; };
    const auto slide = std::find_if(steps.begin(), steps.end(), sliding);
    ASSERT_NE(slide, steps.end()) << "the enemy slides on the crest";
    const auto off = std::find_if_not(slide, steps.end(), sliding);
    ASSERT_NE(off, steps.end()) << "the slide never ends";
    EXPECT_LT(HeightAt(Vector3(off->x, off->y, 0.0f)), 1.0f) << "the slide ends off the ridge, step " << off->step;
    EXPECT_TRUE(std::any_of(off, steps.end(), [](const FighterStep& s) {
        return s.state == SampleAnimProject::kAttackState;
    })) << "the enemy never attacks the player";
}

// The player stands within the fighting enemy's range for over a minute. The fight task locks the
// enemy onto the player every frame; a standing player offers no lock, and a lock it refuses
// leaves nothing behind: the enemy's chain stays a handful of controllers, never more than one of
// them a lock-on controller.
TEST(ArenaEnemyStand, AnEnemyFightingAStandingPlayerGathersNoLockOnControllers)
{
    constexpr int kFrames = 700; // the player stands from frame 30: 67 s at 10 frames a second
    constexpr int kHandful = 6;
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    int fightingSteps = 0, mostControllers = 0, mostLockons = 0;
    std::map<u32, int> mostSeen;
    runner.m_onStep = [&](Scene& scene) {
        Handle<Actor> enemy;
        enemy = scene.FindObject(SampleLevel::Identity(SampleLevel::kEnemyTag, 0));
        if (enemy.IsNull())
            return;
        const Handle<BaseController> ai = enemy->GetController(CLASS_AI_CONTROLLER);
        if (ai.IsNull() || static_cast<const AIController&>(*ai).GetCurrentTaskID() != AITask::CLASS_AITASK_FIGHT)
            return;
        ++fightingSteps;
        const std::map<u32, int> counts = ControllersByClass(*enemy);
        const auto lockons = counts.find(LockonController::kLockonClassID);
        mostLockons = std::max(mostLockons, lockons == counts.end() ? 0 : lockons->second);
        if (enemy->NumControllers() > mostControllers)
        {
            mostControllers = enemy->NumControllers();
            mostSeen = counts;
        }
    };
    const std::string pad = TestDataFolder().string() + "/GameCube/Arena.pad";
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--pad", pad, "--frames", std::to_string(kFrames),
                            "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
    EXPECT_GT(fightingSteps, 10 * 60) << "the enemy fights for a minute";
    EXPECT_LE(mostLockons, 1);
    EXPECT_LE(mostControllers, kHandful) << CountsText(mostSeen);
}
