// The AI's paths over generated waypoint graphs: a jittered grid of waypoints, each linked both
// ways to about four neighbours at their distances.
//
// - Full searches on graphs of 100 to 10,000 waypoints from one corner to the other, by the A*
//   search against a plain A* over a binary heap with the same estimate, cost weights and jitter
//   (drawn from the same generator, one draw per node made, so both make the same nodes in the
//   same order): the routes and the nodes expanded must be equal before timing; the nodes
//   expanded are counted. And failing searches, to a waypoint no edge leads to: both run out of
//   nodes, the search in both its passes (the plain A* runs two passes too), expanding the same
//   number of nodes.
// - PathClear for 8 actors on a 500-waypoint graph, each once per frame.
// - The fighters' frame: 8 fighters on a 500-waypoint graph, each with the fight task's PathClear
//   to its opponent (and whether both stand in the path made) and its fight move's
//   MoveSpaceClear for a step to the side, against the same answers made with the plain A* in
//   place of the search's lists (the same candidates, tie-up and path tests): the answers must be
//   equal before timing.
// - FindClosestNode (a box query of the scene) against a scan of every waypoint: the same point on
//   an edge of the same waypoint (equally near edges tie, and each keeps the first it finds).
// - IsPathClear (a scene query for volume boxes at every sample) against a list of the volume
//   boxes near the current legs made once per leg: the same answers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <queue>
#include <vector>

#include "Common/ai/AIFightMove.h"
#include "Common/ai/AIPath.h"
#include "Common/ai/AIPathGeometry.h"
#include "Common/ai/AIPathSearch.h"
#include "Common/ai/AIPathSearchManager.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/Waypoint.h"
#include "Common/anim/AIRecords.h"
#include "Common/math/Random.h"
#include "tests/Common/scene/VolumeBoxTestSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/SlabScene.h"

using namespace actorfixture;

namespace
{
constexpr f32 kSpacing = 400.0f;
constexpr f32 kJitter = 120.0f;
constexpr u32 kSeed = 7;

// A scene holding a jittered grid of n waypoints (the waypoint's user data is its index), linked
// right and down with every tenth link left out and a diagonal in every seventh cell, and an actor
// whose skeleton has an AI section.
struct Graph
{
    explicit Graph(int n)
    {
        ActorSkeletonBuilder b;
        b.AddAnimation(AnimDesc{});
        b.AddState(StateDesc(0));
        b.Build(0);
        Skeletons[0].m_pAIStateInfoGroup = new AIStateInfoSetGroup;
        Skeletons[0].m_pAIStateInfoGroup->m_aSAAIS.Resize(1);
        scene = Handle<Scene>(new Scene);
        slabscene::AddOneRoot(*scene, {Vector3(-1e6f), Vector3(1e6f)});
        side = int(std::ceil(std::sqrt(f32(n))));
        RandomNumberGenerator rnd(kSeed);
        const auto jitter = [&] { return (f32(rnd.GenerateUInt32() % 1000) / 500.0f - 1.0f) * kJitter; };
        for (int i = 0; i < n; ++i)
        {
            Handle<Waypoint> w;
            w = BaseObject::Create(CLASS_WAYPOINT);
            w->SetPosition(Vector3(f32(i % side) * kSpacing + jitter(), f32(i / side) * kSpacing + jitter(), 0.0f));
            w->m_dwUserData = u32(i);
            w->AddToScene(Handle<SceneBase>(scene), 0);
            waypoints.push_back(w);
        }
        std::vector<std::vector<int>> links(static_cast<size_t>(n));
        int k = 0;
        for (int i = 0; i < n; ++i)
            for (const int j : {i % side + 1 < side ? i + 1 : -1, i + side, i % side + 1 < side ? i + side + 1 : -1})
            {
                const bool bDiagonal = j == i + side + 1;
                if (j < 0 || j >= n || (bDiagonal ? i % 7 != 0 : ++k % 10 == 0))
                    continue;
                links[size_t(i)].push_back(j);
                links[size_t(j)].push_back(i);
            }
        // A waypoint past the grid's far corner that no edge leads to: a goal no search reaches.
        lone = BaseObject::Create(CLASS_WAYPOINT);
        lone->SetPosition(Vector3(f32(side) * kSpacing, f32(side) * kSpacing, 0.0f));
        lone->m_dwUserData = u32(n);
        lone->AddToScene(Handle<SceneBase>(scene), 0);
        for (int i = 0; i < n; ++i)
        {
            Waypoint& w = *waypoints[size_t(i)];
            w.AllocConnections(int(links[size_t(i)].size()));
            for (size_t c = 0; c < links[size_t(i)].size(); ++c)
            {
                const Handle<Waypoint>& next = waypoints[size_t(links[size_t(i)][c])];
                w.GetConnection(int(c))->Init(next);
                w.GetConnection(int(c))->m_fConnectionCost = (next->GetPosition() - w.GetPosition()).Length();
            }
        }
    }
    ~Graph()
    {
        for (Handle<Actor>& a : actors)
            a->Destroy();
        for (Handle<Waypoint>& w : waypoints)
            w->Destroy();
        lone->Destroy();
        for (Handle<VolumeBoxGroup>& g : groups)
            g->Destroy();
        for (Handle<VolumeBox>& v : boxes)
            v->Destroy();
        scene->Destroy();
        Skeletons.Free();
    }
    Handle<Actor> AddActor(const Vector3& at)
    {
        Handle<Actor> a = BaseObject::Construct<Actor>();
        a->mSkel = 0;
        a->InitialiseState(0);
        a->SetBasePosition(at);
        a->AddToScene(Handle<SceneBase>(scene), 0);
        a->ForceValidate();
        actors.push_back(a);
        return a;
    }
    void AddVolumeBox(const AxisAlignedBoundingBox& span)
    {
        Handle<VolumeBoxGroup> group;
        boxes.push_back(VolumeBoxTest::SpanningBox(span, group));
        groups.push_back(group);
        for (BaseObject* o : {static_cast<BaseObject*>(group.Ptr()), static_cast<BaseObject*>(boxes.back().Ptr())})
            o->AddToScene(Handle<SceneBase>(scene), 0);
    }

    Handle<Scene> scene;
    int side = 0;
    std::vector<Handle<Waypoint>> waypoints;
    Handle<Waypoint> lone;
    std::vector<Handle<Actor>> actors;
    std::vector<Handle<VolumeBoxGroup>> groups;
    std::vector<Handle<VolumeBox>> boxes;
};

// ---- Full searches ----

// The route of a finished search, as waypoint indices from the start.
std::vector<u32> RouteOf(const AIPathSearchNode* end)
{
    std::vector<u32> route;
    for (; end; end = end->m_pParent)
        route.insert(route.begin(), end->m_hNode->m_dwUserData);
    return route;
}

// The search under test to its end, from the first waypoint to the goal; its route and the steps
// it took (an expansion each, and the start of the permissive pass when the first runs out).
std::vector<u32> Search(const Graph& g, const Handle<Waypoint>& goal, int& expanded)
{
    AIPathSearch_Seed(kSeed);
    AIPathSearch search;
    search.Initialise(Handle<Actor>(), g.waypoints.front(), goal, false);
    AIPathSearchNode* result = nullptr;
    expanded = 0;
    while (!result && search.AStarSearch(result))
        ++expanded;
    return RouteOf(result);
}

// The plain A*: nodes in one array, the open ones in a binary heap by total (the later made first
// among equal totals), and the lowest total made so far of each waypoint in place of the lists'
// similar-node walk (every node made and kept stays on one of the two lists until the search
// ends, so that is what the walk finds).
class HeapSearch
{
public:
    explicit HeapSearch(const Graph& g) : m_Graph(g), m_afBest(g.waypoints.size() + 1) {}

    std::vector<u32> Run(const Waypoint& goal, int& expanded)
    {
        AIPathSearch_Seed(kSeed);
        return Run(*m_Graph.waypoints.front(), goal, Handle<Actor>(), expanded);
    }
    // To a goal it cannot reach: it runs out of nodes twice, as the search's two passes do, and
    // counts the steps the search takes: both passes' expansions, the step between them and the
    // one that hands back the most promising node.
    int RunOut(const Waypoint& goal)
    {
        AIPathSearch_Seed(kSeed);
        int first = 0, second = 0;
        Run(*m_Graph.waypoints.front(), goal, Handle<Actor>(), first);
        Run(*m_Graph.waypoints.front(), goal, Handle<Actor>(), second);
        return first + second + 2;
    }
    // From start to goal for the actor, drawing the jitter from where the generator stands.
    std::vector<u32> Run(const Waypoint& start, const Waypoint& goal, const Handle<Actor>& actor, int& expanded)
    {
        m_aNodes.clear();
        m_Open = {};
        std::fill(m_afBest.begin(), m_afBest.end(), 3.4e38f);
        Make(start, -1, 0.0f, goal);
        expanded = 0;
        while (!m_Open.empty())
        {
            const int n = m_Open.top().second;
            m_Open.pop();
            ++expanded;
            const Waypoint& here = *m_Graph.waypoints[m_aNodes[size_t(n)].m_iWaypoint];
            if (&here == &goal)
                return Route(n);
            const int parent = m_aNodes[size_t(n)].m_iParent;
            for (int i = 0; i < here.GetNumConnections(); ++i)
            {
                const PathConnection& c = *here.GetConnection(i);
                const Waypoint& next = *c.m_hNextPathNode;
                if ((parent >= 0 && u32(m_aNodes[size_t(parent)].m_iWaypoint) == next.m_dwUserData) ||
                    !here.CanActorPassPathNode(actor, c.m_hNextPathNode, false))
                    continue;
                const f32 factor = here.m_Flags.TestFlags(Waypoint::DANGEROUS) ? 1.0f : 0.05f;
                Make(next, n, m_aNodes[size_t(n)].m_fCost + c.m_fConnectionCost * factor, goal);
            }
        }
        return {};
    }

private:
    struct Node
    {
        int m_iWaypoint, m_iParent;
        f32 m_fCost;
    };

    void Make(const Waypoint& w, int parent, f32 cost, const Waypoint& goal)
    {
        const f32 jitter = f32(AIPathSearch_Jitter(AIPathSearch_G_rnd().GenerateUInt32())) / 100.0f;
        const f32 total = cost + 20.0f * (w.GetPosition() - goal.GetPosition()).Length() * jitter;
        f32& best = m_afBest[w.m_dwUserData];
        if (parent >= 0 && best < total)
            return;
        best = std::min(best, total);
        m_aNodes.push_back({int(w.m_dwUserData), parent, cost});
        m_Open.push({total, int(m_aNodes.size()) - 1});
    }
    std::vector<u32> Route(int n) const
    {
        std::vector<u32> route;
        for (; n >= 0; n = m_aNodes[size_t(n)].m_iParent)
            route.insert(route.begin(), u32(m_aNodes[size_t(n)].m_iWaypoint));
        return route;
    }

    // Lowest total first; of equal totals the later made.
    struct Later
    {
        bool operator()(const std::pair<f32, int>& a, const std::pair<f32, int>& b) const
        {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        }
    };

    const Graph& m_Graph;
    std::vector<f32> m_afBest;
    std::vector<Node> m_aNodes;
    std::priority_queue<std::pair<f32, int>, std::vector<std::pair<f32, int>>, Later> m_Open;
};

// Both searches must find the same route expanding the same nodes before either is timed.
bool SameSearches(const Graph& g, int& expanded)
{
    int heapExpanded = 0;
    HeapSearch heap(g);
    const std::vector<u32> a = Search(g, g.waypoints.back(), expanded), b = heap.Run(*g.waypoints.back(), heapExpanded);
    return !a.empty() && a == b && expanded == heapExpanded;
}

// Both must run out expanding the same number of nodes; the search then ends at a node short of
// the goal.
bool SameFailures(const Graph& g, int& expanded)
{
    const std::vector<u32> a = Search(g, g.lone, expanded);
    return !a.empty() && a.back() != g.lone->m_dwUserData && HeapSearch(g).RunOut(*g.lone) == expanded;
}

void Report(benchmark::State& state, int expanded)
{
    state.counters["expanded"] = f64(expanded);
    state.counters["per_expansion"] =
        benchmark::Counter(f64(expanded), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Times a search over a graph of state.range(0) waypoints, to the far corner or (bFailing) to the
// waypoint no edge reaches, by the search or (bHeap) the plain A*, once both are checked to agree.
void TimeSearch(benchmark::State& state, bool bFailing, bool bHeap)
{
    const Graph g(int(state.range(0)));
    int expanded = 0;
    if (!(bFailing ? SameFailures(g, expanded) : SameSearches(g, expanded)))
    {
        state.SkipWithError("the searches differ");
        return;
    }
    HeapSearch heap(g);
    const Handle<Waypoint>& goal = bFailing ? g.lone : g.waypoints.back();
    for (auto _ : state)
    {
        int n = 0;
        if (!bHeap)
            benchmark::DoNotOptimize(Search(g, goal, n));
        else if (bFailing)
            benchmark::DoNotOptimize(heap.RunOut(*goal));
        else
            benchmark::DoNotOptimize(heap.Run(*goal, n));
    }
    Report(state, expanded);
}

void BM_Search(benchmark::State& state)
{
    TimeSearch(state, false, false);
}
void BM_SearchHeap(benchmark::State& state)
{
    TimeSearch(state, false, true);
}
void BM_SearchFailing(benchmark::State& state)
{
    TimeSearch(state, true, false);
}
void BM_SearchFailingHeap(benchmark::State& state)
{
    TimeSearch(state, true, true);
}

BENCHMARK(BM_Search)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchHeap)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchFailing)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchFailingHeap)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ---- PathClear, 8 actors a frame ----

void BM_PathClearFrame(benchmark::State& state)
{
    Graph g(500);
    constexpr int kActors = 8;
    RandomNumberGenerator rnd(kSeed);
    std::vector<Vector3> goals;
    for (int i = 0; i < kActors; ++i)
    {
        const auto near = [&] {
            const Vector3 at = g.waypoints[rnd.GenerateUInt32() % g.waypoints.size()]->GetPosition();
            return at + Vector3(50.0f, -30.0f, 0.0f);
        };
        g.AddActor(near());
        goals.push_back(near());
    }
    AIPathSearch_Seed(kSeed);
    int clear = 0;
    for (auto _ : state)
        for (int i = 0; i < kActors; ++i)
            clear += AIPathSearchManager::PathClear(g.actors[size_t(i)], goals[size_t(i)]);
    benchmark::DoNotOptimize(clear);
}
BENCHMARK(BM_PathClearFrame)->Unit(benchmark::kMicrosecond);

// ---- The fighters' frame ----

// PathClear with the plain A*: the manager's candidates and first pass, the route by HeapSearch,
// then the manager's tie-up and the same path tests; the path made stays in path (null: none).
bool PlainPathClear(const Graph& g, const Handle<Actor>& actor, const Vector3& goal, std::unique_ptr<AIPath>& path)
{
    path.reset();
    AIPathSearchManager manager;
    manager.Init(actor, goal, u32(actor->SceneRootID()));
    manager.m_vStartPos = actor->GetNextAnchorPos();
    manager.m_vEndPos = goal;
    Waypoint::FindClosestNode(g.scene, 0, actor, manager.m_vStartPos, manager.m_hStartCandidate[0], manager.m_hStartCandidate[1]);
    Waypoint::FindClosestNode(g.scene, 0, actor, manager.m_vEndPos, manager.m_hEndCandidate[0], manager.m_hEndCandidate[1]);
    for (const Handle<Waypoint>& w : {manager.m_hStartCandidate[0], manager.m_hStartCandidate[1],
                                      manager.m_hEndCandidate[0], manager.m_hEndCandidate[1]})
        if (w.IsNull())
            return false;
    manager.DetermineFirstPassStartAndEndNodes();
    HeapSearch heap(g);
    int expanded = 0;
    const std::vector<u32> route = heap.Run(*manager.m_hFirstPassStart, *manager.m_hFirstPassEnd, actor, expanded);
    if (route.empty())
        return false;
    // The route as a chain of search nodes, which the tie-up extends (its own nodes are the
    // manager's) and the path copies.
    std::vector<std::unique_ptr<AIPathSearchNode>> nodes;
    AIPathSearchNode* end = nullptr;
    for (const u32 i : route)
    {
        nodes.push_back(std::make_unique<AIPathSearchNode>());
        nodes.back()->m_hNode = g.waypoints[i];
        nodes.back()->m_pParent = end;
        end = nodes.back().get();
    }
    manager.TieUpLooseEnds(end);
    path = std::make_unique<AIPath>();
    if (!path->Initialise(actor, end, manager.m_vStartPos, manager.m_vEndPos))
        return false;
    path->CalculateGoalPosition();
    path->m_fSuccessRadius = GetSuccessRadius(actor);
    Vector3 closest;
    return path->IsPathClear(CalcNearestAnchor(actor, goal), goal) && path->ActorInsidePath(actor, closest);
}

// One fighter's frame: [clear to the opponent, fighter in the path, opponent in the path, room
// to the side].
using FighterAnswers = std::array<bool, 4>;

FighterAnswers FighterFrame(const Handle<Actor>& fighter, const Handle<Actor>& opponent, const AIFightMove& move)
{
    AIPath* path = nullptr;
    FighterAnswers a{};
    a[0] = AIPathSearchManager::PathClear(fighter, opponent, &path);
    Vector3 closest;
    a[1] = path && path->ActorInsidePath(fighter, closest);
    a[2] = path && path->ActorInsidePath(opponent, closest);
    delete path;
    a[3] = move.MoveSpaceClear(AIFightMove::CIRCLE_LEFT);
    return a;
}

// The same with the plain A*: the step's point as MoveSpaceClear makes it (150 to the left of the
// line to the opponent, the skeleton having no macro-state speed).
FighterAnswers PlainFighterFrame(const Graph& g, const Handle<Actor>& fighter, const Handle<Actor>& opponent)
{
    std::unique_ptr<AIPath> path;
    FighterAnswers a{};
    const Vector3 centre = fighter->Center();
    Vector3 closest;
    a[0] = PlainPathClear(g, fighter, opponent->Center(), path) && path->ActorInsidePath(opponent, closest);
    a[1] = path && path->ActorInsidePath(fighter, closest);
    a[2] = path && path->ActorInsidePath(opponent, closest);
    const Vector3 d = (opponent->Center() - centre).GetNormalised();
    a[3] = PlainPathClear(g, fighter, centre + Vector3(-d.y, d.x, 0.0f) * AIFightMove::kDefaultStepLength, path);
    return a;
}

// Arg 0: the search's lists; 1: the plain A*. The frame's answers, fighter by fighter, must be
// equal before timing, and both frames seed the search's jitter alike.
void BM_FightersFrame(benchmark::State& state)
{
    Graph g(500);
    constexpr int kFighters = 8;
    RandomNumberGenerator rnd(kSeed + 3);
    std::vector<AIFightMove> moves(kFighters);
    for (int i = 0; i < kFighters; ++i)
    {
        const Vector3 at = g.waypoints[rnd.GenerateUInt32() % g.waypoints.size()]->GetPosition();
        g.AddActor(at + Vector3(40.0f, -20.0f, 0.0f));
        g.AddActor(at + Vector3(f32(rnd.GenerateUInt32() % 400), f32(rnd.GenerateUInt32() % 400), 0.0f));
    }
    for (int i = 0; i < kFighters; ++i)
        moves[size_t(i)].Init(g.actors[size_t(2 * i)], g.actors[size_t(2 * i + 1)]);
    const auto Frame = [&](bool bPlain, std::vector<FighterAnswers>& answers) {
        AIPathSearch_Seed(kSeed);
        answers.clear();
        for (int i = 0; i < kFighters; ++i)
        {
            const Handle<Actor>& fighter = g.actors[size_t(2 * i)];
            const Handle<Actor>& opponent = g.actors[size_t(2 * i + 1)];
            answers.push_back(bPlain ? PlainFighterFrame(g, fighter, opponent) : FighterFrame(fighter, opponent, moves[size_t(i)]));
        }
    };
    std::vector<FighterAnswers> lists, plain;
    Frame(false, lists);
    Frame(true, plain);
    if (lists != plain)
    {
        state.SkipWithError("the answers differ");
        return;
    }
    int clear = 0;
    for (const FighterAnswers& a : lists)
        clear += a[0] + a[3];
    const bool bPlain = state.range(0) != 0;
    std::vector<FighterAnswers> answers;
    for (auto _ : state)
    {
        Frame(bPlain, answers);
        benchmark::DoNotOptimize(answers.data());
    }
    state.counters["clear"] = f64(clear);
}
BENCHMARK(BM_FightersFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- The nearest edge ----

// FindClosestNode's choice made by walking every waypoint: the first edge found that holds the
// position, else the strictly nearest point found on a passable edge (no volume boxes here). True
// when an edge holds the position (which one depends on the order the waypoints are walked in).
bool ScanClosest(const Graph& g, const Handle<Actor>& actor, Vector3& position, Handle<Waypoint>& closest,
                 Handle<Waypoint>& second)
{
    f32 best = 3.4028235e38f;
    Vector3 point = position;
    for (const Handle<Waypoint>& w : g.waypoints)
    {
        if ((w->GetPosition() - position).Length() >= 4000.0f)
            continue;
        for (int i = 0; i < w->GetNumConnections(); ++i)
        {
            const Handle<Waypoint> next = w->GetConnection(i)->GetNextPathNode();
            if (!w->CanActorPassPathNode(actor, next, true) || w->IsTransitionConnection(next))
                continue;
            Vector3 p;
            const bool bInside = CalculateClosestPositionToPath(actor, position, p, w, next);
            const f32 d = bInside ? 0.0f : (p - position).Length();
            if (bInside || d < best)
            {
                best = d;
                point = p;
                closest = w;
                second = next;
            }
            if (bInside)
            {
                position = point;
                return true;
            }
        }
    }
    if (closest.IsValid())
        position = point;
    return false;
}

// Points over the graph that no edge holds, so that the nearest edge does not depend on the order
// in which the waypoints are walked.
std::vector<Vector3> QueryPoints(const Graph& g, const Handle<Actor>& actor, size_t n)
{
    RandomNumberGenerator rnd(kSeed + 1);
    std::vector<Vector3> points;
    const f32 extent = f32(g.side) * kSpacing;
    while (points.size() < n)
    {
        Vector3 p(f32(rnd.GenerateUInt32() % 10000) * 1e-4f * extent, f32(rnd.GenerateUInt32() % 10000) * 1e-4f * extent,
                  0.0f);
        Vector3 q = p;
        Handle<Waypoint> a, b;
        if (!ScanClosest(g, actor, q, a, b))
            points.push_back(p);
    }
    return points;
}

void BM_FindClosestNode(benchmark::State& state)
{
    Graph g(int(state.range(0)));
    const Handle<Actor> actor = g.AddActor(Vector3::Zero);
    const std::vector<Vector3> points = QueryPoints(g, actor, 64);
    const bool bScan = state.range(1) != 0;
    for (Vector3 p : points)
    {
        Vector3 q = p;
        Handle<Waypoint> a, b, c, d;
        Waypoint::FindClosestNode(g.scene, 0, actor, p, a, b);
        ScanClosest(g, actor, q, c, d);
        // Equally near edges (a link's two directions, or legs meeting at the waypoint nearest the
        // point) tie, and the first found is kept: the two must agree on the point and share a
        // waypoint of the edge.
        const bool bShared = a == c || a == d || b == c || b == d;
        if (!bShared || (p - q).Length() > 1e-3f)
        {
            state.SkipWithError("the scan finds another edge");
            return;
        }
    }
    for (auto _ : state)
        for (Vector3 p : points)
        {
            Handle<Waypoint> a, b;
            if (bScan)
                ScanClosest(g, actor, p, a, b);
            else
                Waypoint::FindClosestNode(g.scene, 0, actor, p, a, b);
            benchmark::DoNotOptimize(a);
        }
    state.counters["queries"] = f64(points.size());
}
BENCHMARK(BM_FindClosestNode)->Args({500, 0})->Args({500, 1})->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

// ---- A straight line inside the path ----

// IsPathClear with the volume boxes near the current legs listed once: a box whose bounds meet the
// bounds of the relevant waypoints' spheres. Answers as IsPathClear's for lines inside those
// bounds.
class CachedClear
{
public:
    CachedClear(AIPath& path, const Graph& g) : m_Path(path)
    {
        bool bFirst = true;
        for (const Handle<Waypoint>* w : {&path.m_hPreviousNode, &path.m_hCurrentNode, &path.m_hNextNode, &path.m_hFollowingNode})
            if (w->IsValid())
            {
                AxisAlignedBoundingBox sphere;
                sphere.Set((*w)->GetPosition(), (*w)->m_fRadius);
                if (bFirst)
                    m_Reach = sphere;
                else
                    m_Reach.Add(sphere);
                bFirst = false;
            }
        for (const Handle<VolumeBox>& box : g.boxes)
            if (box->m_Bounds.Intersect(m_Reach))
                m_aBoxes.push_back(box);
    }
    bool IsPathClear(const Vector3& from, const Vector3& to) const
    {
        const Vector3 along = to - from;
        const int n = std::max(int(along.Length() / 100.0f), 2);
        for (int i = 0; i <= n; ++i)
            if (!Inside(from + along * (f32(i) * (1.0f / f32(n)))))
                return false;
        return true;
    }
    AxisAlignedBoundingBox m_Reach;

private:
    bool Inside(const Vector3& p) const
    {
        for (const Handle<VolumeBox>& box : m_aBoxes)
            if (box->Inside(p))
                return true;
        Vector3 closest;
        f32 dist = 0.0f;
        return m_Path.PointInsideSpecificPath(p, closest, dist, AIPath::NODE_CURRENT, AIPath::NODE_NEXT) ||
               (m_Path.m_iCurrentNode < m_Path.m_iNumNodes - 2 &&
                m_Path.PointInsideSpecificPath(p, closest, dist, AIPath::NODE_NEXT, AIPath::NODE_FOLLOWING)) ||
               (m_Path.m_iCurrentNode > 0 &&
                m_Path.PointInsideSpecificPath(p, closest, dist, AIPath::NODE_PREVIOUS, AIPath::NODE_CURRENT));
    }

    AIPath& m_Path;
    std::vector<Handle<VolumeBox>> m_aBoxes;
};

void BM_IsPathClear(benchmark::State& state)
{
    Graph g(500);
    RandomNumberGenerator rnd(kSeed + 2);
    const f32 extent = f32(g.side) * kSpacing;
    for (int i = 0; i < 40; ++i)
    {
        const Vector3 at(f32(rnd.GenerateUInt32() % 1000) * 1e-3f * extent, f32(rnd.GenerateUInt32() % 1000) * 1e-3f * extent, -50.0f);
        g.AddVolumeBox({at, at + Vector3(300.0f, 200.0f, 300.0f)});
    }
    const Handle<Actor> actor = g.AddActor(g.waypoints.front()->GetPosition());
    AIPath* made = nullptr;
    AIPathSearch_Seed(kSeed);
    AIPathSearchManager manager;
    manager.Init(actor, g.waypoints.back()->GetPosition(), 0);
    if (manager.CalculatePathInstantly(made) != AIPathSearchManager::RESULT_PATH)
    {
        delete made;
        state.SkipWithError("no path");
        return;
    }
    const std::unique_ptr<AIPath> path(made);
    PathInfo info;
    path->PathReInit(info);
    if (!path->MoveToNextPath(info) || path->m_hFollowingNode.IsNull())
    {
        state.SkipWithError("a path too short");
        return;
    }
    const CachedClear cached(*path, g);
    // Lines between points about the previous, current and next legs, within the relevant legs'
    // reach.
    std::vector<std::pair<Vector3, Vector3>> lines;
    const Vector3 legs[] = {path->m_hPreviousNode->GetPosition(), path->m_hCurrentNode->GetPosition(),
                            path->m_hNextNode->GetPosition(), path->m_hFollowingNode->GetPosition()};
    const auto inReach = [&] {
        const int leg = int(rnd.GenerateUInt32() % 3);
        const f32 t = f32(rnd.GenerateUInt32() % 1000) * 1e-3f;
        const Vector3 off(f32(rnd.GenerateUInt32() % 600) - 300.0f, f32(rnd.GenerateUInt32() % 600) - 300.0f, 0.0f);
        Vector3 p = legs[leg] + (legs[leg + 1] - legs[leg]) * t + off;
        for (int a = 0; a < 3; ++a)
            p[a] = std::clamp(p[a], cached.m_Reach.m_vecMin[a], cached.m_Reach.m_vecMax[a]);
        return p;
    };
    int clear = 0;
    for (int i = 0; i < 64; ++i)
    {
        lines.emplace_back(inReach(), inReach());
        const bool a = path->IsPathClear(lines.back().first, lines.back().second);
        if (a != cached.IsPathClear(lines.back().first, lines.back().second))
        {
            state.SkipWithError("the answers differ");
            return;
        }
        clear += a;
    }
    const bool bCached = state.range(0) != 0;
    for (auto _ : state)
        for (const auto& [from, to] : lines)
            benchmark::DoNotOptimize(bCached ? cached.IsPathClear(from, to) : path->IsPathClear(from, to));
    state.counters["lines"] = f64(lines.size());
    state.counters["clear"] = f64(clear);
}
BENCHMARK(BM_IsPathClear)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
