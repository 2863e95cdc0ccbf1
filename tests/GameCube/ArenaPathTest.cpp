// The arena's path network as the game loads it: the game started in this process as
// `vek --level arena.gcx --fixed-step` starts it. Its waypoints are in the level, linked both ways
// at their distances, and a search takes the companion from the first room through the doorway
// into the second.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "Common/ai/AIController.h"
#include "Common/ai/AIPath.h"
#include "Common/ai/AIPathSearch.h"
#include "Common/ai/AIPathSearchManager.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/Waypoint.h"
#include "Common/math/MathFunctions.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
namespace Waypoints = SampleLevel::Waypoints;

Handle<BaseTarget> Collect(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pFound)
{
    static_cast<std::vector<Handle<Waypoint>>*>(pFound)->push_back(HandleAs<Waypoint>(target));
    return Handle<BaseTarget>();
}

Handle<BaseTarget> FindActor(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pGuid)
{
    return target->m_GUID == *static_cast<const VEK_GUID*>(pGuid) ? target : Handle<BaseTarget>();
}

// The level's waypoints by their number in the network; empty when one is missing or foreign.
std::vector<Handle<Waypoint>> Network(Scene& scene)
{
    std::vector<Handle<Waypoint>> found, network(Waypoints::kCount);
    scene.ContainObjects(CLASSOF(Waypoint), &Collect, &found, nullptr);
    for (const Handle<Waypoint>& w : found)
        for (int i = 0; i < Waypoints::kCount; ++i)
            if (w->m_GUID == SampleLevel::Identity(Waypoints::kTag, u32(i)))
                network[size_t(i)] = w;
    const bool bWhole = found.size() == size_t(Waypoints::kCount) &&
                        std::none_of(network.begin(), network.end(), [](const Handle<Waypoint>& w) { return w.IsNull(); });
    return bWhole ? network : std::vector<Handle<Waypoint>>{};
}

Handle<Actor> Companion(Scene& scene)
{
    VEK_GUID id = SampleLevel::Identity(SampleLevel::kCompanionTag, 0);
    return HandleAs<Actor>(scene.ContainObjects(CLASSOF(Actor), &FindActor, &id, nullptr));
}

int IndexIn(const std::vector<Handle<Waypoint>>& network, const Handle<Waypoint>& w)
{
    const auto at = std::find(network.begin(), network.end(), w);
    return at == network.end() ? -1 : int(at - network.begin());
}
}

// What the test saw of a waypoint in the running level (the level's objects go with it).
struct Seen
{
    Vector3 m_vPosition, m_vNormal;
    f32 m_fRadius = 0.0f;
    u16 m_nGroup = 0xFFFF;
};

// The waypoints load with their places, radius, normal and group, and each link is an edge both
// ways at the distance between its waypoints. From the first room's far corner a search runs to
// the far side of the second room through the doorway.
TEST(ArenaPath, TheNetworkLoadsAndASearchCrossesTheDoorway)
{
    DialogRecorder dialogs;
    std::vector<Seen> seen;
    std::map<std::pair<int, int>, f32> edges;
    std::vector<int> route;
    u8 result = 0;
    ActorTraceRunner runner;
    runner.m_onStep = [&](Scene& scene) {
        if (!seen.empty())
            return;
        const std::vector<Handle<Waypoint>> network = Network(scene);
        for (size_t i = 0; i < network.size(); ++i)
        {
            const Waypoint& w = *network[i];
            seen.push_back({w.GetPosition(), w.GetNormal(), w.m_fRadius, w.m_nGroupIndex});
            for (int k = 0; k < w.GetNumConnections(); ++k)
                edges[std::make_pair(int(i), IndexIn(network, w.GetConnection(k)->GetNextPathNode()))] =
                    w.GetConnection(k)->m_fConnectionCost;
        }
        const Handle<Actor> companion = Companion(scene);
        if (network.empty() || companion.IsNull())
            return;
        companion->SetBasePosition(Waypoints::kPositions[0] + Vector3(50.0f, -50.0f, 0.0f));
        companion->ForceValidate();
        AIPathSearch_Seed(1);
        AIPathSearchManager manager;
        manager.Init(companion, Waypoints::kPositions[7] + Vector3(-30.0f, 0.0f, 0.0f), 0);
        AIPath* path = nullptr;
        result = manager.CalculatePathInstantly(path);
        for (int i = 0; path && i < path->m_iNumNodes; ++i)
            route.push_back(IndexIn(network, path->m_hNode[i]));
        delete path;
    };
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--frames", "2", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
    ASSERT_EQ(seen.size(), size_t(Waypoints::kCount));
    for (int i = 0; i < Waypoints::kCount; ++i)
    {
        EXPECT_LT((seen[size_t(i)].m_vPosition - Waypoints::kPositions[i]).Length(), 1e-3f) << i;
        EXPECT_EQ(seen[size_t(i)].m_fRadius, Waypoints::kRadius);
        EXPECT_EQ(seen[size_t(i)].m_vNormal.z, 1.0f);
        EXPECT_EQ(seen[size_t(i)].m_nGroup, 0);
    }
    EXPECT_EQ(edges.size(), 2 * std::size(Waypoints::kLinks));
    for (const Waypoints::Link& link : Waypoints::kLinks)
    {
        const f32 length = (Waypoints::kPositions[link.b] - Waypoints::kPositions[link.a]).Length();
        EXPECT_FLOAT_EQ((edges[{link.a, link.b}]), length) << link.a << "-" << link.b;
        EXPECT_FLOAT_EQ((edges[{link.b, link.a}]), length) << link.a << "-" << link.b;
    }
    EXPECT_EQ(result, AIPathSearchManager::RESULT_PATH);
    ASSERT_GE(route.size(), 3u);
    EXPECT_LT(route.front(), Waypoints::kFirstRoom1);
    EXPECT_GT(route.back(), Waypoints::kFirstRoom1);
    EXPECT_NE(std::find(route.begin(), route.end(), Waypoints::kFirstRoom1), route.end());
}

// The companion, set down in the first room, left to a path of its own: a search to the far side
// of the second room, and each step CalculateStick on its controller's pad, live and held as a
// push holds it, until GetPathInfo says the end is reached. The sample skeleton's steering data
// set it off from standing; it runs through the doorway, never leaving the rooms, and ends within
// its success radius of the path's last goal.
TEST(ArenaPath, TheCompanionRunsItsRouteThroughTheDoorway)
{
    DialogRecorder dialogs;
    const Vector3 start = Waypoints::kPositions[2] + Vector3(200.0f, 60.0f, 0.0f);
    const Vector3 goal = Waypoints::kPositions[5] + Vector3(150.0f, -40.0f, 0.0f);
    std::unique_ptr<AIPath> path;
    std::vector<Vector3> walked;
    std::vector<u8> infos;
    u8 made = 0;
    f32 lastTime = 0.0f, endTime = -1.0f;
    Vector3 lastGoal;
    f32 successRadius = 0.0f;
    ActorTraceRunner runner;
    runner.m_onStep = [&](Scene& scene) {
        const Handle<Actor> companion = Companion(scene);
        if (companion.IsNull() || endTime >= 0.0f)
            return;
        const f32 dt = scene.m_fTotalTime - lastTime;
        lastTime = scene.m_fTotalTime;
        auto& ai = static_cast<AIController&>(*companion->GetController(CLASS_AI_CONTROLLER));
        if (walked.empty() && !path)
        {
            companion->AddToScene(companion->GetScene(), 0);
            // Set down facing along the first leg (+x).
            Quat alongX;
            alongX.FromEuler(Vector3(0.0f, 0.0f, -VEK_HALF_PI));
            companion->SetTransform(Pose(start, alongX), false);
            companion->m_qDirection = alongX;
            companion->ForceValidate();
            walked.push_back(start);
            return;
        }
        if (!path)
        {
            // The companion's own tasks rest: it follows the test's path alone.
            ai.m_bActive = 0;
            AIPathSearch_Seed(1);
            AIPathSearchManager manager;
            manager.Init(companion, goal, 0);
            AIPath* pMade = nullptr;
            made = manager.CalculatePathInstantly(pMade);
            path.reset(pMade);
            if (!path || made != AIPathSearchManager::RESULT_PATH)
            {
                endTime = 0.0f;
                return;
            }
            path->m_fSuccessRadius = successRadius = GetSuccessRadius(companion);
            PathInfo info;
            path->PathReInit(info);
        }
        walked.push_back(companion->GetActiveAnchorPos());
        path->CalculateStick(dt, ai.m_Input, false, true);
        ai.m_Input.m_Down.ClearFlags(INPUT_DEAD_STICK); // a pushed stick is live, as a move makes it
        ai.m_fStickHoldTime = 1.0f;
        PathInfo info;
        const u8 result = path->GetPathInfo(info);
        infos.push_back(result);
        lastGoal = path->m_vPathGoalPos;
        if (result == AIPath::PATH_END || result == AIPath::PATH_GIVE_UP)
            endTime = scene.m_fTotalTime;
    };
    ASSERT_TRUE(runner.Run({"--level", SampleLevel::kArenaName, "--frames", "80", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << (dialogs.Quiet() ? "" : DialogRecorder::Texts()[0]);
    ASSERT_EQ(made, AIPathSearchManager::RESULT_PATH);
    ASSERT_GT(endTime, 0.0f) << "the end not reached; at " << walked.back().x << "," << walked.back().y;
    EXPECT_EQ(infos.back(), AIPath::PATH_END);
    EXPECT_LT((walked.back() - lastGoal).Length(), successRadius);
    bool bThroughTheDoor = false;
    for (size_t i = 1; i < walked.size(); ++i)
    {
        const Vector3& p = walked[i];
        EXPECT_LT(std::fabs(p.y), SampleLevel::kRoomHalfWidth) << i;
        EXPECT_LT(std::fabs(p.x), SampleLevel::kRoomLength) << i;
        if (walked[i - 1].x < 0.0f && p.x >= 0.0f)
            bThroughTheDoor = std::fabs(p.y) < SampleLevel::kDoorHalfWidth;
    }
    EXPECT_TRUE(bThroughTheDoor);
}
