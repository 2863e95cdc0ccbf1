// The A* search: its sorted lists, the cost of edges leaving dangerous waypoints, routes on small
// hand-drawn graphs (dangerous waypoints, groups, the permissive pass), and its record.
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Common/base/ArchiveVersions.h"
#include "Common/base/HandleFixup.h"
#include "Common/math/Random.h"
#include "tests/Common/ai/PathTestSupport.h"

using namespace pathtest;

namespace
{
using AIPathSearchRun = PathWorld;

// A loose node of the total (and waypoint).
AIPathSearchNode* Node(f32 total, const Handle<Waypoint>& w = Handle<Waypoint>())
{
    auto* n = new AIPathSearchNode;
    n->m_fTotal = total;
    n->m_hNode = w;
    return n;
}

std::vector<AIPathSearchNode*> Entries(const AIPriorityList& list)
{
    return list.InOrder();
}

// Runs the search to its end, or to the limit of calls; the result (null when it ended without one,
// or at the limit) and the calls made.
AIPathSearchNode* RunToEnd(AIPathSearch& search, int& calls, int limit = 1000)
{
    calls = 0;
    AIPathSearchNode* result = nullptr;
    while (!result && ++calls < limit)
        if (!search.AStarSearch(result))
            return nullptr;
    return result;
}
}

TEST(AIPriorityList, SortedByTotalLaterEqualsFirstButNeverAheadOfTheHead)
{
    AIPriorityList list;
    AIPathSearchNode* a = Node(5.0f);
    AIPathSearchNode* b = Node(5.0f);
    AIPathSearchNode* c = Node(1.0f);
    AIPathSearchNode* d = Node(5.0f);
    AIPathSearchNode* e = Node(9.0f);
    list.InsertItem(a);
    list.InsertItem(b); // equal to the head: behind it
    EXPECT_EQ(Entries(list), (std::vector<AIPathSearchNode*>{a, b}));
    list.InsertItem(c); // lower: the new head
    list.InsertItem(d); // equal to later entries: ahead of them
    list.InsertItem(e);
    EXPECT_EQ(Entries(list), (std::vector<AIPathSearchNode*>{c, d, a, b, e}));
    EXPECT_EQ(list.Count(), 5u);
    // Removal is by the very node; a node the list does not hold changes nothing.
    AIPathSearchNode stranger;
    list.RemoveItem(&stranger);
    EXPECT_EQ(list.Count(), 5u);
    list.RemoveItem(a);
    EXPECT_EQ(Entries(list), (std::vector<AIPathSearchNode*>{c, d, b, e}));
    EXPECT_EQ(list.Count(), 4u);
    delete a;
    // Taking heads off, inserting and removing go on in the same order.
    EXPECT_EQ(list.PopHead(), c);
    AIPathSearchNode* f = Node(5.0f);
    list.InsertItem(f); // equal to the head d: behind it, ahead of b
    EXPECT_EQ(Entries(list), (std::vector<AIPathSearchNode*>{d, f, b, e}));
    list.RemoveItem(f);
    delete f;
    EXPECT_EQ(list.PopHead(), d);
    EXPECT_EQ(list.Head(), b);
    delete c;
    delete d;
    list.DeleteAll();
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(AIPathSearchRun, SimilarNodesAreBetterOnlyWhenCheaperOnTheSameWaypoint)
{
    const Handle<Waypoint> w = Add({0, 0, 0}), v = Add({100, 0, 0});
    AIPriorityList list;
    list.InsertItem(Node(10.0f, w));
    AIPathSearchNode same, other;
    same.m_hNode = w;
    other.m_hNode = v;
    const struct
    {
        AIPathSearchNode* node;
        f32 total;
        bool better;
    } rows[] = {{&same, 10.0f, false}, {&same, 10.5f, true}, {&same, 9.0f, false}, {&other, 20.0f, false}};
    for (const auto& row : rows)
    {
        row.node->m_fTotal = row.total;
        EXPECT_EQ(list.AnySimlarNodesAreBetter(row.node), row.better) << row.total;
    }
    list.DeleteAll();
}

// Jitter 80-99 %; an edge of cost 100 adds 5 leaving an ordinary waypoint, 100 leaving a dangerous
// one; a node whose one edge leads back to its parent has no successors.
TEST_F(AIPathSearchRun, EstimatesAndEdgeCosts)
{
    EXPECT_EQ(AIPathSearch_Jitter(0), 80u);
    EXPECT_EQ(AIPathSearch_Jitter(0xFFFFFFFFu), 99u);
    EXPECT_EQ(AIPathSearch_Jitter(0x80000000u), 90u);
    const Handle<Waypoint> start = Add({0, 0, 0}), next = Add({1000, 0, 0});
    Connect(start, next, 100.0f);
    Connect(next, start, 100.0f);
    for (const bool bDangerous : {false, true})
    {
        start->m_Flags = Flags(bDangerous ? u32(Waypoint::DANGEROUS) : 0u);
        AIPathSearch search;
        search.Initialise(Walker(), start, next, false);
        AIPathSearchNode* result = nullptr;
        ASSERT_TRUE(search.AStarSearch(result));
        ASSERT_EQ(result, nullptr);
        const AIPathSearchNode* successor = search.OpenList().Head();
        ASSERT_NE(successor, nullptr);
        EXPECT_EQ(successor->m_fCost, bDangerous ? 100.0f : 5.0f);
        EXPECT_EQ(successor->m_fEstimate, 0.0f); // at the goal
        EXPECT_EQ(successor->m_pParent, search.ClosedList().Head());
        // Expanding it: its one edge leads back to its parent.
        ASSERT_TRUE(search.AStarSearch(result));
        EXPECT_EQ(result, successor);
    }
    AIPathSearch search;
    RandomNumberGenerator draws(kSeed);
    AIPathSearch_Seed(kSeed);
    search.Initialise(Walker(), next, start, false);
    const f32 jitter = f32(AIPathSearch_Jitter(draws.GenerateUInt32())) / 100.0f;
    EXPECT_FLOAT_EQ(search.OpenList().Head()->m_fEstimate, 20.0f * 1000.0f * jitter);
    search.Reset();
    AIPathSearchNode parentNode;
    parentNode.m_hNode = start;
    AIPathSearchNode child;
    child.m_hNode = next;
    child.m_pParent = &parentNode;
    search.NodePushSuccessors(&child);
    EXPECT_EQ(search.OpenList().Count(), 0u);
}

// The start is the goal: the first call returns it. A search never started returns false and
// leaves the result alone.
TEST_F(AIPathSearchRun, TrivialSearches)
{
    const Handle<Waypoint> w = Add({0, 0, 0});
    AIPathSearch idle;
    AIPathSearchNode marker;
    AIPathSearchNode* result = &marker;
    EXPECT_FALSE(idle.AStarSearch(result));
    EXPECT_EQ(result, &marker);
    AIPathSearch search;
    search.Initialise(Walker(), w, w, false);
    ASSERT_TRUE(search.AStarSearch(result));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Route(result), (std::vector<Waypoint*>{w.Ptr()}));
}

// Two ways round a block: the one through a dangerous waypoint whose edges cost much is not taken;
// a group the walker may not use is not entered.
TEST_F(AIPathSearchRun, RoutesAvoidCostlyDangerAndForeignGroups)
{
    const Handle<Waypoint> s = Add({0, 0, 0}), a = Add({500, 300, 0}), b = Add({500, -300, 0}), g = Add({1000, 0, 0});
    Link(s, a, 100.0f);
    Link(s, b, 100.0f);
    Link(a, g, 100.0f);
    Link(b, g, 100000.0f);
    const auto route = [&] {
        AIPathSearch search;
        search.Initialise(Walker(), s, g, false);
        int calls = 0;
        return Route(RunToEnd(search, calls));
    };
    for (u32 seed = 1; seed < 20; ++seed)
    {
        AIPathSearch_Seed(seed);
        b->m_Flags = Flags(Waypoint::DANGEROUS);
        EXPECT_EQ(route(), (std::vector<Waypoint*>{s.Ptr(), a.Ptr(), g.Ptr()})) << seed;
        // Costs off ordinary waypoints count little: the way round b is as good as round a.
        b->m_Flags = Flags(0);
        a->m_nGroupIndex = 5;
        actortest::GiveVars(*m_hWalker, {{Waypoint::kGroupsVar, new VarFlags(0x1)}});
        EXPECT_EQ(route(), (std::vector<Waypoint*>{s.Ptr(), b.Ptr(), g.Ptr()})) << seed;
        actortest::GiveVars(*m_hWalker, {{Waypoint::kGroupsVar, new VarFlags(0xFFFFFFFF)}});
        a->m_nGroupIndex = 0;
    }
}

// A start whose object closes it: the first pass ends after one expansion, the permissive pass
// finds the way. With no way at all, the permissive pass ends at the most promising node
// expanded, here the start itself.
TEST_F(AIPathSearchRun, ThePermissivePass)
{
    const Handle<Waypoint> s = Add({0, 0, 0}), x = Add({500, 0, 0}), g = Add({1000, 0, 0});
    Link(s, x, 10.0f);
    Link(x, g, 10.0f);
    Handle<Fighter> door = m_pWorld->AddFighter({0, 900, 0}, 0.0f, kStand, 2);
    actortest::GiveVars(*door, {{Waypoint::kObjectFlagsVar, new VarFlags(Waypoint::OBJECT_CLOSED)}});
    s->AttachMe(Handle<ControlledObject>(door.Ptr()), -1, nullptr);
    AIPathSearch search;
    search.Initialise(Walker(), s, g, false);
    AIPathSearchNode* result = nullptr;
    ASSERT_TRUE(search.AStarSearch(result)); // s expanded: nothing passable
    EXPECT_EQ(search.OpenList().Count(), 0u);
    ASSERT_TRUE(search.AStarSearch(result)); // the permissive pass begins
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(search.m_bPermissive);
    EXPECT_EQ(search.ClosedList().Count(), 0u);
    int calls = 0;
    EXPECT_EQ(Route(RunToEnd(search, calls)), (std::vector<Waypoint*>{s.Ptr(), x.Ptr(), g.Ptr()}));
    EXPECT_EQ(calls, 3);
    s->UnAttachMe();
    // No edge at all from a lone start.
    const Handle<Waypoint> lone = Add({0, -2000, 0});
    AIPathSearch stuck;
    stuck.Initialise(Walker(), lone, g, false);
    EXPECT_EQ(Route(RunToEnd(stuck, calls)), (std::vector<Waypoint*>{lone.Ptr()}));
    EXPECT_EQ(calls, 4); // expand, second pass, expand, the closed list's head
}

// A loop of edges whose costs are not finite or fall without bound, or of waypoints whose positions
// are not finite or lie so far out that the estimates are not (as no level read can hold, but a
// search must not depend on its reader), ends all the same: no waypoint is expanded more than the
// bound allows in a pass. A goal past the loop is still reached; without one the permissive pass
// ends at the most promising node.
TEST_F(AIPathSearchRun, NoCostsOrPositionsMakeASearchEndless)
{
    constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN(), kInf = std::numeric_limits<f32>::infinity();
    const struct
    {
        f32 cost;  // of the loop's edges
        f32 place; // 0: the loop's waypoints where they stand; else every coordinate of theirs
    } rows[] = {
        {kNaN, 0.0f}, {kInf, 0.0f}, {-kInf, 0.0f}, {-1.0e30f, 0.0f},
        {10.0f, kNaN}, {10.0f, kInf}, {10.0f, 1.0e20f}, {10.0f, -1.0e20f},
    };
    for (const auto& row : rows)
        for (const bool bGoalPast : {true, false})
        {
            SCOPED_TRACE("edges of cost " + testing::PrintToString(row.cost) + ", waypoints at " +
                         testing::PrintToString(row.place) + (bGoalPast ? ", a goal past the loop" : ", no goal"));
            const auto at = [&](const Vector3& v) {
                return row.place == 0.0f ? v : Vector3(row.place, row.place, row.place);
            };
            const Handle<Waypoint> s = Add({0, 0, 0}), a = Add(at({500, 0, 0})), b = Add(at({500, 500, 0})),
                                   c = Add(at({0, 500, 0})), g = Add({2000, 0, 0});
            Connect(s, a, 10.0f);
            Connect(a, b, row.cost);
            Connect(b, c, row.cost);
            Connect(c, a, row.cost);
            if (bGoalPast)
                Connect(a, g, 10.0f);
            AIPathSearch search;
            search.Initialise(Walker(), s, g, false);
            int calls = 0;
            const AIPathSearchNode* result = RunToEnd(search, calls, 100000);
            EXPECT_NE(result, nullptr);
            EXPECT_LT(calls, 1000);
            if (result)
            {
                EXPECT_EQ(result->m_hNode == g, bGoalPast);
            }
        }
}

// A knot of waypoints each joined to every other by edges that add nothing to the cost so far (of
// cost zero, or so small that the sum stays as it was): nodes of equal totals are taken again and
// again, and without a bound a pass with no way to its goal would never end. It ends; a goal past
// the knot is still reached.
TEST_F(AIPathSearchRun, AKnotOfEdgesAddingNothingEnds)
{
    constexpr int kKnot = 25;
    for (const f32 cost : {0.0f, 1.0e-30f})
        for (const bool bGoalPast : {true, false})
        {
            SCOPED_TRACE("edges of cost " + testing::PrintToString(cost) + (bGoalPast ? ", a goal past the knot" : ", no goal"));
            const Handle<Waypoint> s = Add({0, 0, 0}), g = Add({5000, 0, 0});
            std::vector<Handle<Waypoint>> knot;
            for (int i = 0; i < kKnot; ++i)
                knot.push_back(Add({1000.0f + 40.0f * f32(i % 5), 40.0f * f32(i / 5), 0}));
            for (const Handle<Waypoint>& a : knot)
                for (const Handle<Waypoint>& b : knot)
                    if (a != b)
                        Connect(a, b, cost);
            Connect(s, knot[0], 10.0f);
            if (bGoalPast)
                Connect(knot[kKnot - 1], g, 10.0f);
            AIPathSearch search;
            search.Initialise(Walker(), s, g, false);
            int calls = 0;
            const AIPathSearchNode* result = RunToEnd(search, calls, 200000);
            EXPECT_NE(result, nullptr);
            EXPECT_LT(calls, 2 * kKnot * kKnot * int(AIPathSearch::kMaxExpansionsPerWaypoint));
            if (result)
            {
                EXPECT_EQ(result->m_hNode == g, bGoalPast);
            }
        }
}

// The record: handles, the pass, the lists in order of their totals with no parents. A list count
// the chunk cannot hold fails the read.
TEST_F(AIPathSearchRun, RecordRoundTripAndBadCount)
{
    const Handle<Waypoint> s = Add({0, 0, 0}), x = Add({500, 0, 0}), g = Add({1000, 0, 0});
    Link(s, x, 10.0f);
    Link(x, g, 10.0f);
    const std::vector<BaseTarget*> known = {s.Ptr(), x.Ptr(), g.Ptr(), m_hWalker.Ptr()};
    Identify(known);
    AIPathSearch search;
    search.Initialise(Walker(), s, g, true);
    AIPathSearchNode* result = nullptr;
    search.AStarSearch(result);
    const auto write = [&](AIPathSearch& from) { return WriteRecord([&](Archive& ar) { from.Serialize(ar); }); };
    const Bytes bytes = write(search);
    AIPathSearch read;
    ASSERT_TRUE(ReadRecord(bytes, known, [&](Archive& ar) { read.Serialize(ar); }));
    EXPECT_EQ(read.m_hActor.Ptr(), m_hWalker.Ptr());
    EXPECT_EQ(read.m_hStartNode.Ptr(), s.Ptr());
    EXPECT_EQ(read.m_hGoalNode.Ptr(), g.Ptr());
    EXPECT_TRUE(read.m_bPermissive);
    ASSERT_EQ(read.OpenList().Count(), search.OpenList().Count());
    ASSERT_EQ(read.ClosedList().Count(), 1u);
    const std::vector<AIPathSearchNode*> before = Entries(search.OpenList()), after = Entries(read.OpenList());
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ(after[i]->m_hNode.Ptr(), before[i]->m_hNode.Ptr());
        EXPECT_EQ(after[i]->m_fTotal, before[i]->m_fTotal);
        EXPECT_EQ(after[i]->m_pParent, nullptr);
    }
    EXPECT_EQ(write(read), bytes);
    // The read search knows the totals of the nodes it read: a costly successor of x back to s,
    // dearer than s on the closed list, is dropped; one to g, on neither list, is kept.
    AIPathSearchNode far;
    far.m_hNode = x;
    far.m_fCost = 1.0e9f;
    const u32 open = read.OpenList().Count();
    read.NodePushSuccessors(&far);
    ASSERT_EQ(read.OpenList().Count(), open + 1);
    EXPECT_EQ(read.OpenList().InOrder().back()->m_hNode, g);
    // A count of entries that cannot be there.
    Bytes bad = bytes;
    const size_t countAt = 12 + 3 * 20 + 1; // header, three handles, the pass
    bad[countAt] = bad[countAt + 1] = bad[countAt + 2] = bad[countAt + 3] = 0xFF;
    DialogRecorder dialogs;
    AIPathSearch refused;
    EXPECT_FALSE(ReadRecord(bad, {}, [&](Archive& ar) { refused.Serialize(ar); }));
    EXPECT_TRUE(dialogs.Saw("Count in archive larger than the data left"));
    EXPECT_EQ(refused.OpenList().Count(), 0u);
}
