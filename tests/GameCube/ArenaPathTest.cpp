// The arena's path network as the game loads it: the game started in this process as
// `vek --level arena.gcx --fixed-step` starts it. Its waypoints are in the level, linked both ways
// at their distances, and a search takes the companion from the first room through the doorway
// into the second.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "Common/ai/AIPath.h"
#include "Common/ai/AIPathSearch.h"
#include "Common/ai/AIPathSearchManager.h"
#include "Common/ai/Waypoint.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
namespace Waypoints = SampleLevel::Waypoints;
constexpr u32 kWaypointTag = 0x57505453; // "WPTS"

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
            if (w->m_GUID == SampleLevel::Identity(kWaypointTag, u32(i)))
                network[size_t(i)] = w;
    const bool bWhole = found.size() == size_t(Waypoints::kCount) &&
                        std::none_of(network.begin(), network.end(), [](const Handle<Waypoint>& w) { return w.IsNull(); });
    return bWhole ? network : std::vector<Handle<Waypoint>>{};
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
        VEK_GUID companionId = SampleLevel::Identity(SampleLevel::kCompanionTag, 0);
        const Handle<Actor> companion = HandleAs<Actor>(scene.ContainObjects(CLASSOF(Actor), &FindActor, &companionId, nullptr));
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
