// The search against the reference it replaced (PathSearchReferenceSupport.h: sorted linked lists
// walked for every successor): thousands of seeded searches over generated graphs, some with
// goals no edge reaches and some laid out so that many totals are equal, each taken step by step
// beside the reference drawing the same jitter. Both take the same steps, hold the same head at
// each, end with the same route, and leave both lists with the same nodes in the same order.
#include <cmath>
#include <utility>
#include <vector>

#include "Common/math/Random.h"
#include "tests/Common/ai/PathSearchReferenceSupport.h"
#include "tests/Common/ai/PathTestSupport.h"

using namespace pathtest;

namespace
{
using AIPathSearchOrder = PathWorld;

// What is compared of a node: its waypoint and its total.
using ListEntry = std::pair<const Waypoint*, f32>;

std::vector<ListEntry> ListEntries(const AIPriorityList& list)
{
    std::vector<ListEntry> out;
    for (const AIPathSearchNode* n : list.InOrder())
        out.emplace_back(n->m_hNode.Ptr(), n->m_fTotal);
    return out;
}

std::vector<ListEntry> ListEntries(const pathref::List& list)
{
    std::vector<ListEntry> out;
    for (const pathref::Node* n : list.InOrder())
        out.emplace_back(n->m_pWaypoint, n->m_fTotal);
    return out;
}

ListEntry HeadEntry(const AIPriorityList& list)
{
    const AIPathSearchNode* n = list.Head();
    return n ? ListEntry(n->m_hNode.Ptr(), n->m_fTotal) : ListEntry(nullptr, 0.0f);
}

ListEntry HeadEntry(const pathref::List& list)
{
    const pathref::Node* n = list.Head();
    return n ? ListEntry(n->m_pWaypoint, n->m_fTotal) : ListEntry(nullptr, 0.0f);
}

std::vector<const Waypoint*> RouteWaypoints(const AIPathSearchNode* end)
{
    std::vector<const Waypoint*> route;
    for (; end; end = end->m_pParent)
        route.insert(route.begin(), end->m_hNode.Ptr());
    return route;
}

std::vector<const Waypoint*> RouteWaypoints(const pathref::Node* end)
{
    std::vector<const Waypoint*> route;
    for (; end; end = end->m_pParent)
        route.insert(route.begin(), end->m_pWaypoint);
    return route;
}

// A graph of generated waypoints: a grid of side x side, each linked to its right and lower
// neighbours (and in some cells the diagonal), some links one way only and some left out.
// Jittered: positions off the grid, costs of one to three times the distance, a few dangerous
// waypoints. Level: on the grid exactly, every cost 100, so that many totals are equal.
struct GraphShape
{
    int side;
    bool bLevel;
};

class GeneratedGraph
{
public:
    GeneratedGraph(AIPathSearchOrder& world, const GraphShape& shape, u32 seed) : m_Rnd(seed)
    {
        const int n = shape.side * shape.side;
        for (int i = 0; i < n; ++i)
        {
            Vector3 at(f32(i % shape.side) * 100.0f, f32(i / shape.side) * 100.0f, 0.0f);
            if (!shape.bLevel)
                at += Vector3(Spread(30.0f), Spread(30.0f), 0.0f);
            const bool bDangerous = !shape.bLevel && m_Rnd.GenerateUInt32() % 8 == 0;
            m_aW.push_back(world.Add(at, 60.0f, bDangerous ? u32(Waypoint::DANGEROUS) : 0u));
        }
        for (int i = 0; i < n; ++i)
        {
            const bool bRight = i % shape.side + 1 < shape.side;
            for (const int j : {bRight ? i + 1 : -1, i + shape.side, bRight && i % 5 == 0 ? i + shape.side + 1 : -1})
                if (j >= 0 && j < n && m_Rnd.GenerateUInt32() % 10 != 0)
                    Join(shape, i, j);
        }
        // A waypoint no edge leads to: a goal no search reaches.
        m_hLone = world.Add(Vector3(-500.0f, -500.0f, 0.0f));
    }

    const Handle<Waypoint>& Pick() { return m_aW[m_Rnd.GenerateUInt32() % m_aW.size()]; }
    const Handle<Waypoint>& Lone() const { return m_hLone; }
    RandomNumberGenerator& Rnd() { return m_Rnd; }

private:
    f32 Spread(f32 r) { return (f32(m_Rnd.GenerateUInt32() % 1000) / 500.0f - 1.0f) * r; }
    void Join(const GraphShape& shape, int i, int j)
    {
        const Handle<Waypoint>&a = m_aW[size_t(i)], &b = m_aW[size_t(j)];
        const f32 length = (a->GetPosition() - b->GetPosition()).Length();
        const f32 cost = shape.bLevel ? 100.0f : length * f32(1 + m_Rnd.GenerateUInt32() % 3);
        AIPathSearchOrder::Connect(a, b, cost);
        if (m_Rnd.GenerateUInt32() % 6 != 0)
            AIPathSearchOrder::Connect(b, a, cost);
    }

    RandomNumberGenerator m_Rnd;
    std::vector<Handle<Waypoint>> m_aW;
    Handle<Waypoint> m_hLone;
};
// What a search did: the open list's head after each step, its route, and both lists at its end.
struct SearchTrace
{
    std::vector<ListEntry> heads;
    std::vector<const Waypoint*> route;
    std::vector<ListEntry> open, closed;
    bool operator==(const SearchTrace&) const = default;
};

// At most this many steps: every search here ends far sooner.
constexpr int kMaxSteps = 100000;

template <class Search, class Node>
SearchTrace TraceOf(Search& search, bool (Search::*pfnStep)(Node*&))
{
    SearchTrace trace;
    Node* result = nullptr;
    for (int steps = 0; !result && steps < kMaxSteps && (search.*pfnStep)(result); ++steps)
        trace.heads.push_back(HeadEntry(search.OpenList()));
    trace.route = RouteWaypoints(result);
    trace.open = ListEntries(search.OpenList());
    trace.closed = ListEntries(search.ClosedList());
    return trace;
}

// What the search and then the reference did from start to goal, each seeded with the seed.
std::pair<SearchTrace, SearchTrace> Traces(const Handle<Actor>& walker, const Handle<Waypoint>& start,
                                           const Handle<Waypoint>& goal, u32 seed)
{
    AIPathSearch search;
    AIPathSearch_Seed(seed);
    search.Initialise(walker, start, goal, false);
    const SearchTrace trace = TraceOf(search, &AIPathSearch::AStarSearch);
    pathref::Search reference;
    AIPathSearch_Seed(seed);
    reference.Initialise(walker, start.Ptr(), goal.Ptr(), false);
    return {trace, TraceOf(reference, &pathref::Search::Step)};
}
}

TEST_F(AIPathSearchOrder, TheSameStepsRoutesAndListsAsTheReference)
{
    const GraphShape shapes[] = {{6, false}, {10, false}, {14, false}, {8, true}, {12, true}};
    constexpr u32 kSearchesPerShape = 400;
    int failing = 0, tied = 0;
    for (const GraphShape& shape : shapes)
    {
        GeneratedGraph graph(*this, shape, u32(shape.side) * 31u + shape.bLevel);
        for (u32 seed = 0; seed < kSearchesPerShape; ++seed)
        {
            const Handle<Waypoint> start = graph.Pick();
            const bool bNowhere = graph.Rnd().GenerateUInt32() % 10 == 0;
            const Handle<Waypoint> goal = bNowhere ? graph.Lone() : graph.Pick();
            const auto [trace, expected] = Traces(Walker(), start, goal, seed);
            ASSERT_TRUE(trace == expected) << "shape " << shape.side << (shape.bLevel ? " level" : "") << " seed "
                                           << seed << ": " << trace.heads.size() << " steps against "
                                           << expected.heads.size();
            failing += trace.route.empty() || trace.route.back() != goal.Ptr();
            for (size_t i = 1; i < trace.closed.size(); ++i)
                tied += trace.closed[i].second == trace.closed[i - 1].second;
        }
    }
    // The searches took in goals no edge reaches and equal totals.
    EXPECT_GT(failing, 100);
    EXPECT_GT(tied, 400);
}

// Costs that cannot fall for ever set no bound on how often a waypoint is expanded. Every
// waypoint dangerous (costs counted whole); S joins P1..P40 at cost 0; Pi lies 100 x 1.25^i from
// the goal and joins W at cost 4 x (41 - i); W lies 1 from the goal and joins it at 1e8. Each Pi
// in turn finds W cheaper than the last, so W is expanded 40 times and the route runs through
// P40, as the reference's (no bound).
TEST_F(AIPathSearchOrder, ACheaperWayFoundAgainAndAgainIsFollowedToTheEnd)
{
    constexpr u32 kDangerous = u32(Waypoint::DANGEROUS);
    constexpr int kFans = 40;
    const Handle<Waypoint> goal = Add(Vector3(0, 0, 0), 60.0f, kDangerous);
    const Handle<Waypoint> w = Add(Vector3(-1, 0, 0), 60.0f, kDangerous);
    const Handle<Waypoint> s = Add(Vector3(0, -1000, 0), 60.0f, kDangerous);
    std::vector<Handle<Waypoint>> fans;
    for (int i = 1; i <= kFans; ++i)
    {
        fans.push_back(Add(Vector3(100.0f * std::pow(1.25f, f32(i)), 0, 0), 60.0f, kDangerous));
        Connect(s, fans.back(), 0.0f);
        Connect(fans.back(), w, 4.0f * f32(kFans + 1 - i));
    }
    Connect(w, goal, 1.0e8f);
    for (u32 seed = 0; seed < 20; ++seed)
    {
        const auto [trace, expected] = Traces(Walker(), s, goal, seed);
        EXPECT_EQ(trace.route, (std::vector<const Waypoint*>{s.Ptr(), fans.back().Ptr(), w.Ptr(), goal.Ptr()}))
            << "seed " << seed;
        EXPECT_TRUE(trace == expected) << "seed " << seed;
        // Each expansion of W put a node of the goal on the lists.
        int expansions = 0;
        for (const std::vector<ListEntry>* list : {&trace.open, &trace.closed})
            for (const ListEntry& e : *list)
                expansions += e.first == goal.Ptr();
        EXPECT_EQ(expansions, kFans) << "seed " << seed;
    }
}
