// A party order and its call-and-response in the arena, through the actor trace: the game run in
// this process as `vek --level arena.gcx --pad tests/data/GameCube/PlayerLock.pad --fixed-step=0.1`
// runs it. The pad locks the player onto the post; then the test gives the party order Goto to the
// companion as the command menu does (GroupLeaderController::SendCommand). The sample skeleton's
// response set holds the leader's call and the companion's answer to a Goto object order and,
// last, the companion's arrival response (the order's success, which its walk plays once its path
// is made). The project stores no resolved actors, so in a call between two actors only the set's
// last item plays: the call and the answer stay silent, the arrival response starts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/actor/LockonController.h"
#include "Common/ai/AIController.h"
#include "Common/ai/GroupControllers.h"
#include "Common/resource/TimeBarController.h"
#include "Common/scene/Scene.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"
#include "tools/sampledata/SampleTimeBar.h"

namespace
{
// PlayerLock.pad lets the lock-on button go at 2.7 seconds; the order follows once the lock holds,
// and the companion walks to the post.
constexpr int kFrames = 150;
// How much nearer to the post the companion comes, and how near it ends (centre to centre).
constexpr float kWalked = 80.0f, kBeside = 220.0f;

template <class T>
Handle<T> Find(Scene& scene, u32 dwTag)
{
    Handle<T> found;
    found = scene.FindObject(SampleLevel::Identity(dwTag, 0));
    return found;
}

// The names of the time bars playing on the scene.
std::set<std::string> PlayingBars(Scene& scene)
{
    std::set<std::string> names;
    for (int i = 0; i < scene.NumControllers(); ++i)
    {
        const Handle<BaseController> h = scene.GetControllerByIndex(i);
        const auto* pBar = h.IsValid() && h->IsA(CLASSOF(TimeBarController)) ? static_cast<TimeBarController*>(h.Ptr())
                                                                              : nullptr;
        if (pBar && pBar->m_hTimeBar.IsValid())
            names.insert(pBar->m_hTimeBar->m_pszName);
    }
    return names;
}
}

TEST(ArenaResponses, TheGotoOrderSendsTheCompanionToThePostWithItsResponse)
{
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    int step = 0, orderStep = -1, arriveStep = -1;
    std::set<std::string> started;
    float fStartGap = 0.0f, fLeastGap = 1e9f;
    int gotoSteps = 0;
    runner.m_onStep = [&](Scene& scene) {
        ++step;
        const Handle<Actor> player = Find<Actor>(scene, SampleLevel::kCharacterTag);
        const Handle<Actor> companion = Find<Actor>(scene, SampleLevel::kCompanionTag);
        const Handle<Entity> post = Find<Entity>(scene, SampleLevel::Post::kTag);
        ASSERT_TRUE(player.IsValid() && companion.IsValid() && post.IsValid());
        for (const std::string& name : PlayingBars(scene))
            if (started.insert(name).second && name == "arrive.tmb")
                arriveStep = step;
        const f32 fGap = (companion->Center() - post->Center()).Length();
        if (orderStep < 0)
        {
            const auto lockon = HandleAs<LockonController>(player->GetController(LockonController::kPlayerLockonClassID));
            if (lockon.IsNull() || lockon->GetTarget() != post)
                return;
            GroupLeaderController* pLeader = GroupLeaderController::On(Handle<ControlledObject>(player));
            ASSERT_NE(pLeader, nullptr) << "the player leads the arena's party";
            const auto member = HandleAs<GroupMemberController>(companion->GetController(CLASS_GROUP_MEMBER_CONTROLLER));
            ASSERT_TRUE(member.IsValid());
            pLeader->SendCommand(member, GroupLeaderController::ORDER_GOTO);
            orderStep = step;
            fStartGap = fGap;
            EXPECT_TRUE(player->GetController(LockonController::kPlayerLockonClassID).IsNull()) << "the order ends the lock-on";
            return;
        }
        const auto ai = HandleAs<AIController>(companion->GetController(CLASS_AI_CONTROLLER));
        ASSERT_TRUE(ai.IsValid());
        if (ai->GetCurrentTaskID() == AITask::CLASS_AITASK_GOTOOBJECT)
            ++gotoSteps;
        fLeastGap = std::min(fLeastGap, fGap);
    };
    const std::string pad = TestDataFolder().string() + "/GameCube/PlayerLock.pad";
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--pad", pad, "--frames", std::to_string(kFrames),
                            "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);

    ASSERT_GT(orderStep, 0) << "the player locked onto the post";
    // The order's own call (type 1) reaches only the set's last item, which answers type 6.
    EXPECT_EQ(started.count("call.tmb"), 0u);
    EXPECT_EQ(started.count("answer.tmb"), 0u);
    // The companion's walk makes its path and plays its response as it sets off.
    ASSERT_GT(arriveStep, orderStep);
    EXPECT_LT(arriveStep - orderStep, 20);
    EXPECT_GT(gotoSteps, 5) << "the companion walked under the goto task";
    // It walks up to the post and stands beside it (the centres 130 apart in height).
    EXPECT_LT(fLeastGap, fStartGap - kWalked) << fStartGap;
    EXPECT_LT(fLeastGap, kBeside);
}
