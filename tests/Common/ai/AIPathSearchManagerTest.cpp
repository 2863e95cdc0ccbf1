// The path search manager: the choice of the first pass's waypoints, the tie-up of a finished
// chain, searches step by step and at once, a search read back in the middle, the path clear tests
// and the path search controller's record.
#include "Common/ai/AIPath.h"
#include "Common/ai/AIPathSearchManager.h"
#include "tests/Common/ai/PathTestSupport.h"
#include "tests/support/ByteWriter.h"

using namespace pathtest;

namespace
{
// Waypoints 0-3 along x, 1000 apart; 4 just past 0; 5 behind 0. Radius 200.
class AIPathManager : public PathWorld
{
protected:
    void SetUp() override
    {
        PathWorld::SetUp();
        const Vector3 at[] = {{0, 0, 0}, {1000, 0, 0}, {2000, 0, 0}, {3000, 0, 0}, {100, 0, 0}, {-1000, 0, 0}};
        for (const Vector3& p : at)
            m_aW.push_back(Add(p));
    }
    void TearDown() override
    {
        m_aW.clear();
        PathWorld::TearDown();
    }
    // The waypoint of an index; null for -1.
    Handle<Waypoint> W(int i) const { return i < 0 ? Handle<Waypoint>() : m_aW[size_t(i)]; }
    int Index(const Handle<Waypoint>& w) const
    {
        for (size_t i = 0; i < m_aW.size(); ++i)
            if (m_aW[i] == w)
                return int(i);
        return -1;
    }
    std::vector<int> Indices(const AIPathSearchNode* end) const
    {
        std::vector<int> out;
        for (Waypoint* w : Route(end))
            out.push_back(Index(Handle<Waypoint>(w)));
        return out;
    }
    // A manager for the walker at p going to the goal, with its candidates.
    void SetUpManager(AIPathSearchManager& m, const Vector3& p, const Vector3& goal, const int (&s)[2],
                      const int (&e)[2])
    {
        Place(p);
        m.Init(Walker(), goal, 0);
        for (int i = 0; i < 2; ++i)
        {
            m.m_hStartCandidate[i] = W(s[i]);
            m.m_hEndCandidate[i] = W(e[i]);
        }
    }

    std::vector<Handle<Waypoint>> m_aW;
};
}

TEST_F(AIPathManager, TheFirstPassWaypointsFromTheCandidates)
{
    const struct
    {
        const char* what;
        int s[2], e[2];
        Vector3 p, goal;
        int start, end;
    } rows[] = {
        {"inside both start spheres: the first", {0, 4}, {2, 3}, {50, 0, 0}, {2000, 0, 0}, 0, 2},
        {"goal in the start's sphere: the other end", {0, 1}, {0, 1}, {0, 0, 0}, {50, 0, 0}, 0, 1},
        {"no sphere, disjoint pairs", {0, 1}, {2, 3}, {500, 500, 0}, {2500, 500, 0}, 0, 2},
        {"one pair, both nearer the second", {0, 1}, {0, 1}, {700, 500, 0}, {600, 500, 0}, 1, 0},
        {"one pair, equally near: the second", {0, 1}, {1, 0}, {500, 500, 0}, {500, -500, 0}, 1, 0},
        {"first start is first end", {0, 1}, {0, 2}, {500, 500, 0}, {2500, 500, 0}, 1, 2},
        {"first start is second end", {0, 1}, {2, 0}, {500, 500, 0}, {2500, 500, 0}, 1, 2},
        {"second start is first end", {0, 1}, {1, 2}, {500, 500, 0}, {2500, 500, 0}, 0, 2},
        {"second start is second end", {0, 1}, {2, 1}, {500, 500, 0}, {2500, 500, 0}, 0, 2},
        {"the start by its sphere, the end by the last rule", {0, 1}, {2, 3}, {1000, 50, 0}, {2500, 500, 0}, 1, 2},
    };
    for (const auto& row : rows)
    {
        AIPathSearchManager m;
        SetUpManager(m, row.p, row.goal, row.s, row.e);
        ASSERT_LT((m_hWalker->GetNextAnchorPos() - row.p).Length(), 1e-3f);
        m.DetermineFirstPassStartAndEndNodes();
        EXPECT_EQ(Index(m.m_hFirstPassStart), row.start) << row.what;
        EXPECT_EQ(Index(m.m_hFirstPassEnd), row.end) << row.what;
    }
}

// The chain is linked forwards, extended past the goal and before the actor, and trimmed where it
// runs through volume boxes (plain ones) unless the actor's attribute flags have 0x40.
TEST_F(AIPathManager, TyingUpTheChain)
{
    enum Boxes
    {
        kNone,
        kEnd,      // around waypoints 2 and 3
        kEndFloat, // the same, a float box
        kStart,    // around waypoints 0 and 1
    };
    const struct
    {
        const char* what;
        std::vector<int> chain;
        int s[2], e[2];
        Vector3 p, goal;
        Boxes boxes;
        u16 attributes;
        std::vector<int> route;
    } rows[] = {
        {"goal past the end: the other end added", {0, 1, 2}, {0, 4}, {2, 3}, {0, 0, 0}, {2500, 0, 0}, kNone, 0, {0, 1, 2, 3}},
        {"arriving through the other end", {0, 3, 2}, {0, 4}, {2, 3}, {0, 0, 0}, {2500, 0, 0}, kNone, 0, {0, 3, 2}},
        {"goal inside the end", {0, 1, 2}, {0, 4}, {2, 3}, {0, 0, 0}, {2050, 0, 0}, kNone, 0, {0, 1, 2}},
        {"actor behind the first leg", {0, 1, 2}, {0, 5}, {2, 3}, {-500, 0, 0}, {2050, 0, 0}, kNone, 0, {5, 0, 1, 2}},
        {"behind, but the next is the other start", {0, 5, 2}, {0, 5}, {2, 3}, {500, 800, 0}, {2050, 0, 0}, kNone, 0, {0, 5, 2}},
        {"one waypoint holding the goal", {2}, {2, 3}, {2, 3}, {0, 0, 0}, {2050, 0, 0}, kNone, 0, {2}},
        {"end in a volume box", {0, 1, 2, 3}, {0, 4}, {3, 2}, {0, 0, 0}, {3050, 0, 0}, kEnd, 0, {0, 1, 2}},
        {"end in a float box", {0, 1, 2, 3}, {0, 4}, {3, 2}, {0, 0, 0}, {3050, 0, 0}, kEndFloat, 0, {0, 1, 2, 3}},
        {"end in a box, flag 0x40", {0, 1, 2, 3}, {0, 4}, {3, 2}, {0, 0, 0}, {3050, 0, 0}, kEnd, 0x40, {0, 1, 2, 3}},
        {"start in a volume box", {0, 1, 2, 3}, {0, 4}, {3, 2}, {2500, 0, 0}, {3050, 0, 0}, kStart, 0, {1, 2, 3}},
        {"start in a box, flag 0x40", {0, 1, 2, 3}, {0, 4}, {3, 2}, {500, 0, 0}, {3050, 0, 0}, kStart, 0x40, {0, 1, 2, 3}},
    };
    for (const auto& row : rows)
    {
        AIPathManager::TearDown();
        AIPathManager::SetUp();
        if (row.boxes == kEnd || row.boxes == kEndFloat)
            AddVolumeBox(Box3(1800, -300, -100, 3300, 300, 300), row.boxes == kEndFloat);
        if (row.boxes == kStart)
            AddVolumeBox(Box3(-300, -300, -100, 1300, 300, 300));
        WalkerSet().m_AttributeFlags = Flags16(row.attributes);
        AIPathSearchManager m;
        SetUpManager(m, row.p, row.goal, row.s, row.e);
        m.m_hFirstPassStart = W(row.chain.front());
        m.m_hFirstPassEnd = W(row.chain.back());
        AIPathSearchNode* end = nullptr;
        for (const int i : row.chain)
        {
            auto* n = new AIPathSearchNode;
            n->m_hNode = W(i);
            n->m_pParent = end;
            m.m_Search.AddToClosedList(n);
            end = n;
        }
        m.TieUpLooseEnds(end);
        EXPECT_EQ(Indices(end), row.route) << row.what;
        // Linked forwards up to the end (a node added past the end is its parent's child only by
        // its parent link).
        for (const AIPathSearchNode* n = end->m_pParent; n && n->m_pParent; n = n->m_pParent)
            EXPECT_EQ(n->m_pParent->m_pChild, n) << row.what;
    }
}

// Step by step: one call sets up, one expansion a call after it; at once: the same path. A missing
// candidate fails at once, and so does a state the manager does not know.
TEST_F(AIPathManager, SearchingStepByStepAndAtOnce)
{
    Link(W(0), W(1), 10.0f);
    Link(W(1), W(2), 10.0f);
    Link(W(2), W(3), 10.0f);
    Place({-100, 0, 0});
    AIPathSearchManager m;
    m.Init(Walker(), {2900, 0, 0}, 7);
    AIPath* path = nullptr;
    EXPECT_EQ(m.CalculatePath(path), AIPathSearchManager::RESULT_WORKING);
    EXPECT_EQ(m.m_iSearchState, AIPathSearchManager::STATE_SEARCHING);
    int calls = 1;
    u8 result = AIPathSearchManager::RESULT_WORKING;
    while (result == AIPathSearchManager::RESULT_WORKING && calls < 100)
    {
        result = m.CalculatePath(path);
        ++calls;
    }
    ASSERT_EQ(result, AIPathSearchManager::RESULT_PATH);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(calls, 1 + 4); // set-up, then 0, 1, 2, 3 expanded
    ASSERT_EQ(path->m_iNumNodes, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(path->m_hNode[i], W(i)) << i;
    delete path;
    path = nullptr;
    AIPathSearchManager atOnce;
    atOnce.Init(Walker(), {2900, 0, 0}, 7);
    EXPECT_EQ(atOnce.CalculatePathInstantly(path), AIPathSearchManager::RESULT_PATH);
    EXPECT_EQ(atOnce.m_iSearchState, AIPathSearchManager::STATE_NOT_STARTED);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->m_iNumNodes, 4);
    delete path;
    path = nullptr;
    AIPathSearchManager nowhere;
    nowhere.Init(Walker(), {0, 4500, 0}, 0);
    EXPECT_EQ(nowhere.CalculatePath(path), AIPathSearchManager::RESULT_FAILED);
    EXPECT_EQ(path, nullptr);
    AIPathSearchManager odd;
    odd.Init(Walker(), {2900, 0, 0}, 0);
    odd.m_iSearchState = 5;
    EXPECT_EQ(odd.CalculatePath(path), AIPathSearchManager::RESULT_FAILED);
}

// A route whose second edge only the permissive pass opens cannot be walked: the search fails and
// hands the path it made to the caller.
TEST_F(AIPathManager, ARouteTheActorMayNotWalkFails)
{
    Link(W(0), W(1), 10.0f);
    Link(W(1), W(2), 10.0f);
    Handle<Fighter> door = m_pWorld->AddFighter({0, 900, 0}, 0.0f, kStand, 2);
    actortest::GiveVars(*door, {{Waypoint::kObjectFlagsVar, new VarFlags(Waypoint::OBJECT_CLOSED)}});
    W(0)->AttachMe(Handle<ControlledObject>(door.Ptr()), -1, nullptr);
    Place({0, 0, 0});
    AIPathSearchManager m;
    m.Init(Walker(), {2050, 0, 0}, 0);
    AIPath* path = nullptr;
    EXPECT_EQ(m.CalculatePathInstantly(path), AIPathSearchManager::RESULT_FAILED);
    EXPECT_NE(path, nullptr);
    delete path;
    W(0)->UnAttachMe();
}

// A manager stored in the middle of its search starts it again when read back (its candidates and
// positions are not stored), and finds the whole route.
TEST_F(AIPathManager, ASearchReadInTheMiddleStartsAgain)
{
    Link(W(0), W(1), 10.0f);
    Link(W(1), W(2), 10.0f);
    Link(W(2), W(3), 10.0f);
    Place({-100, 0, 0});
    std::vector<BaseTarget*> known = {m_hWalker.Ptr()};
    for (const Handle<Waypoint>& w : m_aW)
        known.push_back(w.Ptr());
    Identify(known);
    AIPathSearchManager m;
    m.Init(Walker(), {2900, 0, 0}, 7);
    AIPath* path = nullptr;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(m.CalculatePath(path), AIPathSearchManager::RESULT_WORKING);
    const Bytes bytes = WriteRecord([&](Archive& ar) { m.Serialize(ar); });
    AIPathSearchManager read;
    ASSERT_TRUE(ReadRecord(bytes, known, [&](Archive& ar) { read.Serialize(ar); }));
    EXPECT_EQ(read.m_hOwner.Ptr(), m_hWalker.Ptr());
    EXPECT_EQ(read.m_dwGoalRootID, 7u);
    EXPECT_EQ(read.m_hFirstPassStart, W(0));
    EXPECT_EQ(read.m_hFirstPassEnd, W(3));
    EXPECT_EQ(read.m_iSearchState, AIPathSearchManager::STATE_NOT_STARTED);
    u8 result = AIPathSearchManager::RESULT_WORKING;
    for (int calls = 0; result == AIPathSearchManager::RESULT_WORKING && calls < 100; ++calls)
        result = read.CalculatePath(path);
    ASSERT_EQ(result, AIPathSearchManager::RESULT_PATH);
    EXPECT_EQ(path->m_iNumNodes, 4);
    delete path;
}

// Clear: the straight line to the point, and the actor, inside the path found. Not clear: around
// a corner, to a point no waypoint reaches, or to an actor outside the path.
TEST_F(AIPathManager, PathClear)
{
    const Handle<Waypoint> corner = Add({1000, 1000, 0});
    Link(W(0), W(1), 10.0f);
    Link(W(1), W(2), 10.0f);
    Link(W(1), corner, 10.0f);
    Place({0, 0, 0});
    EXPECT_TRUE(AIPathSearchManager::PathClear(Walker(), Vector3(1900, 0, 0)));
    EXPECT_FALSE(AIPathSearchManager::PathClear(Walker(), Vector3(1000, 950, 0)));
    EXPECT_FALSE(AIPathSearchManager::PathClear(Walker(), Vector3(0, 4500, 0)));
    Handle<Fighter> other = m_pWorld->AddFighter({1500, 0, 0}, 0.0f, kStand, 1);
    AIPath* path = nullptr;
    EXPECT_TRUE(AIPathSearchManager::PathClear(Walker(), Handle<Actor>(other.Ptr()), &path));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->m_fSuccessRadius, WalkerSet().m_fSuccessfulAnchorDistanceFromGoal);
    delete path;
    path = nullptr;
    // Its centre in the path but its anchors (its base) far below it.
    other->m_vLow = Vector3(-20, -20, 1000);
    other->m_vHigh = Vector3(20, 20, -1000);
    other->SetBasePosition({1500, 0, -900});
    other->ForceValidate();
    EXPECT_FALSE(AIPathSearchManager::PathClear(Walker(), Handle<Actor>(other.Ptr()), &path));
    delete path;
}

// A goal on an island of waypoints cut off from the actor's: the search runs out in both passes
// and ends on a node the goal is not joined to, so no path is made, step by step, at once or for
// PathClear. With a loop of edges whose costs fall without bound on the actor's side, the whole
// search still ends.
TEST_F(AIPathManager, AGoalCutOffFromTheActorsWaypointsFails)
{
    Link(W(0), W(1), 10.0f);
    Link(W(1), W(2), 10.0f);
    Link(Add({0, 9000, 0}), Add({1000, 9000, 0}), 10.0f);
    const Vector3 island(500, 9000, 0);
    for (const bool bLoop : {false, true})
    {
        if (bLoop)
        {
            Connect(W(1), W(4), -1.0e30f);
            Connect(W(4), W(5), -1.0e30f);
            Connect(W(5), W(1), -1.0e30f);
        }
        Place({0, 0, 0});
        AIPathSearchManager stepped;
        stepped.Init(Walker(), island, 0);
        AIPath* path = nullptr;
        u8 result = AIPathSearchManager::RESULT_WORKING;
        for (int calls = 0; result == AIPathSearchManager::RESULT_WORKING && calls < 100000; ++calls)
            result = stepped.CalculatePath(path);
        EXPECT_EQ(result, AIPathSearchManager::RESULT_FAILED) << bLoop;
        EXPECT_EQ(path, nullptr) << bLoop;
        AIPathSearchManager atOnce;
        atOnce.Init(Walker(), island, 0);
        EXPECT_EQ(atOnce.CalculatePathInstantly(path), AIPathSearchManager::RESULT_FAILED) << bLoop;
        EXPECT_EQ(path, nullptr) << bLoop;
        EXPECT_FALSE(AIPathSearchManager::PathClear(Walker(), island)) << bLoop;
    }
}

TEST(PathSearchControllerRecord, TheByteThenThePosition)
{
    Handle<PathSearchController> c = HandleAs<PathSearchController>(BaseController::Create(2015));
    ASSERT_TRUE(c.IsValid());
    c->m_iValue = 9;
    c->m_vPosition = Vector3(1, 2, 3);
    const Bytes bytes = WriteRecord([&](Archive& ar) { c->Serialize(ar); });
    ASSERT_GE(bytes.size(), 13u);
    const Bytes tail(bytes.end() - 13, bytes.end());
    EXPECT_EQ(tail, ByteWriter().U8(9).F32(1).F32(2).F32(3).bytes);
    Handle<PathSearchController> read = HandleAs<PathSearchController>(BaseController::Create(2015));
    ASSERT_TRUE(ReadRecord(bytes, {}, [&](Archive& ar) { read->Serialize(ar); }));
    EXPECT_EQ(read->m_iValue, 9);
    EXPECT_TRUE(Same(read->m_vPosition, Vector3(1, 2, 3)));
}
