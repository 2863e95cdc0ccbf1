// The arena's enemy off its path: placed just outside the sphere of the waypoint nearest it, behind
// the start of the leg that leads on toward the player, with the player standing out of its fight
// range, the fight task walks it back into the path and chases on. The game runs in this process as
// `vek --level arena.gcx --pad Arena.pad --fixed-step=0.1` starts it; once the enemy has seen the
// player and fights, the two are set down at their places.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AITask.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Scene.h"
#include "Console/DEMO.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr int kFramesASecond = 10; // --fixed-step=0.1
constexpr int kPlayerStops = 30;   // Arena.pad lets go of the stick

Handle<BaseTarget> FindEnemy(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pData)
{
    Handle<Actor> actor;
    actor = target;
    if (actor.IsValid() && actor->m_GUID == SampleLevel::Identity(SampleLevel::kEnemyTag, 0))
        *static_cast<Handle<Actor>*>(pData) = actor;
    return Handle<BaseTarget>();
}

int CurrentTask(const Actor& actor)
{
    const Handle<BaseController> ai = actor.GetController(CLASS_AI_CONTROLLER);
    return ai.IsValid() ? static_cast<const AIController&>(*ai).GetCurrentTaskID() : 0;
}

// Sets the actor down at the position, as the warp message does.
void Warp(const Handle<Actor>& actor, const Vector3& at)
{
    constexpr unsigned long kMsgWarpToPosition = 0x80003;
    actor->MessageSend(Handle<ControlledObject>(), kMsgWarpToPosition, new VarVector3(at), false);
}

// Where the enemy stood, step by step from its placing, in which frame, and its task there.
struct Placed
{
    int frame = 0;
    Vector3 at;
    int task = 0;
};
} // namespace

// 208 units north of the waypoint at the back of the second room (radius 200), behind the start of
// the leg to the waypoint south of it and a step beside that leg's line; the player stands some 720
// units west, beyond the enemy's fight range (600). The enemy walks back into its path, then on
// toward the player, its fight task working throughout: within ten seconds it has come well away
// from where it was set down.
TEST(ArenaEnemyReturn, AnEnemyOffItsPathWalksBackIntoItAndChasesOn)
{
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    const Vector3 kEnemyAt(1520.1f, 507.2f, 0.0f), kPlayerAt(799.0f, 525.0f, 0.0f);
    std::vector<Placed> steps;
    runner.m_onStep = [&](Scene& scene) {
        Handle<Actor> enemy;
        scene.ContainObjects(CLASSOF(Actor), &FindEnemy, &enemy, nullptr);
        const Handle<Actor> player = Actor::FindPlayerActor();
        if (enemy.IsNull() || player.IsNull())
            return;
        if (steps.empty() && CurrentTask(*enemy) == AITask::CLASS_AITASK_FIGHT && int(DEMOGetFrameCount()) > kPlayerStops)
        {
            Warp(enemy, kEnemyAt);
            Warp(player, kPlayerAt);
        }
        else if (steps.empty())
            return;
        steps.push_back({int(DEMOGetFrameCount()), enemy->Transform().Pos, CurrentTask(*enemy)});
    };
    const std::string pad = TestDataFolder().string() + "/GameCube/Arena.pad";
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--pad", pad, "--frames", "200", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
    ASSERT_FALSE(steps.empty()) << "the enemy never fought";
    float farthest = 0.0f;
    for (const Placed& step : steps)
    {
        if (step.frame - steps.front().frame > 10 * kFramesASecond)
            break;
        EXPECT_EQ(step.task, AITask::CLASS_AITASK_FIGHT) << "frame " << step.frame;
        farthest = std::max(farthest, (step.at - kEnemyAt).Length());
    }
    EXPECT_GT(farthest, 200.0f) << "the enemy stayed where it was set down";
}
