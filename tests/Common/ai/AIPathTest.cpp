// A path's route and legs: building it from a search's chain, advancing leg by leg, the goal point
// of each leg, the description of the coming leg, the distance to the end, and its record.
#include "Common/ai/AIPath.h"
#include "tests/Common/ai/PathTestSupport.h"
#include "tests/support/LogRecorder.h"

using namespace pathtest;

namespace
{
using AIPathRoute = PathWorld;
using AIPathRecord = PathWorld;

// A path over the waypoints for the walker (the whole route walkable); its first leg set up.
std::unique_ptr<AIPath> PathOver(const Handle<Actor>& owner, const std::vector<Handle<Waypoint>>& route,
                                 const Vector3& endPos)
{
    auto path = std::make_unique<AIPath>();
    const Chain chain(route);
    EXPECT_TRUE(path->Initialise(owner, chain.End(), route.front()->GetPosition(), endPos));
    PathInfo info;
    path->PathReInit(info);
    return path;
}
}

// The first 40 waypoints of a longer chain; one waypoint is its own leg; a pair the owner may not
// pass cuts the route before its first waypoint, and fewer than two left fails.
TEST_F(AIPathRoute, TheRouteFromAChain)
{
    std::vector<Handle<Waypoint>> line;
    for (int i = 0; i < 50; ++i)
        line.push_back(Add({f32(i) * 500.0f, 0, 0}, 200.0f, 0, u16(i == 3 ? 1 : 0)));
    AIPath longPath;
    ASSERT_TRUE(longPath.Initialise(Walker(), Chain(line).End(), Vector3::Zero, Vector3::Zero));
    ASSERT_EQ(longPath.m_iNumNodes, AIPath::kMaxNodes);
    for (int i = 0; i < AIPath::kMaxNodes; ++i)
        EXPECT_EQ(longPath.m_hNode[i], line[size_t(i)]) << i;
    EXPECT_EQ(longPath.m_hCurrentNode, line[0]);
    EXPECT_EQ(longPath.m_hNextNode, line[1]);
    EXPECT_EQ(longPath.m_hFollowingNode, line[2]);

    AIPath one;
    ASSERT_TRUE(one.Initialise(Walker(), Chain({line[7]}).End(), Vector3::Zero, Vector3::Zero));
    EXPECT_EQ(one.m_iNumNodes, 1);
    EXPECT_EQ(one.m_hCurrentNode, line[7]);
    EXPECT_EQ(one.m_hNextNode, line[7]);
    EXPECT_TRUE(one.m_hFollowingNode.IsNull());

    // Only group 0 for the walker: waypoint 3 (group 1) is refused from waypoint 2.
    actortest::GiveVars(*m_hWalker, {{Waypoint::kGroupsVar, new VarFlags(0x1)}});
    const struct
    {
        int first, count;
        bool made;
        int kept;
    } rows[] = {{0, 6, true, 2}, {1, 5, false, 1}, {2, 4, false, 0}, {4, 3, true, 3}};
    for (const auto& row : rows)
    {
        const std::vector<Handle<Waypoint>> route(line.begin() + row.first, line.begin() + row.first + row.count);
        AIPath path;
        EXPECT_EQ(path.Initialise(Walker(), Chain(route).End(), Vector3::Zero, Vector3::Zero), row.made) << row.first;
        EXPECT_EQ(path.m_iNumNodes, row.kept) << row.first;
    }
}

// A straight run aims at the next waypoint; a turn at a point inside its corner, the owner's anchor
// distance from where the two legs' inner edges meet; the last leg at the end position when that
// lies in the path, else at the last waypoint. A one-waypoint path aims at the end position inside
// its sphere.
TEST_F(AIPathRoute, TheGoalOfEachLeg)
{
    const Handle<Waypoint> a = Add({0, 0, 0}), b = Add({1000, 0, 0}), c = Add({2000, 100, 0}), d = Add({2000, 1100, 0});
    const std::unique_ptr<AIPath> path = PathOver(Walker(), {a, b, c, d}, {2000, 1150, 0});
    EXPECT_TRUE(Same(path->m_vGoalPos, b->GetPosition()));
    PathInfo info;
    ASSERT_TRUE(path->MoveToNextPath(info));
    const f32 g = WalkerSet().m_fSuccessfulAnchorDistanceFromGoal;
    // The legs b-c and c-d meet on their inner edges at (1800, ~280); the goal lies g from there
    // towards c.
    const Vector3 goal = path->m_vGoalPos;
    EXPECT_TRUE(Same(goal, path->m_vPathGoalPos));
    EXPECT_LT((goal - c->GetPosition()).Length(), c->m_fRadius);
    EXPECT_LT(goal.x, 2000.0f);
    EXPECT_GT(goal.y, 100.0f);
    const Vector3 h = goal - (c->GetPosition() - goal).GetNormalised() * g;
    EXPECT_NEAR(h.x, 1800.0f, 0.5f);
    ASSERT_TRUE(path->MoveToNextPath(info));
    EXPECT_TRUE(Same(path->m_vGoalPos, Vector3(2000, 1150, 0)));
    path->m_vEndPos = Vector3(2000, 1900, 0);
    path->CalculateGoalPosition();
    EXPECT_TRUE(Same(path->m_vGoalPos, d->GetPosition()));
    EXPECT_FALSE(path->MoveToNextPath(info));

    const std::unique_ptr<AIPath> one = PathOver(Walker(), {b}, {1100, 0, 0});
    EXPECT_TRUE(Same(one->m_vGoalPos, Vector3(1100, 0, 0)));
    one->m_vEndPos = Vector3(1500, 0, 0);
    one->CalculateGoalPosition();
    EXPECT_TRUE(Same(one->m_vGoalPos, b->GetPosition()));
}

// A leg is done within the success radius of its goal, or once the actor stands in the next leg;
// the last leg's end gives 1, never 3; a raised give-up is reported once.
TEST_F(AIPathRoute, AdvancingLegByLeg)
{
    const Handle<Waypoint> a = Add({0, 0, 0}), b = Add({1000, 0, 0}), c = Add({2000, 0, 0});
    Place({0, 0, 0});
    const std::unique_ptr<AIPath> path = PathOver(Walker(), {a, b, c}, {2050, 0, 0});
    path->m_fSuccessRadius = 100.0f;
    PathInfo info;
    EXPECT_EQ(path->GetPathInfo(info), AIPath::PATH_FOLLOWING);
    path->m_bOutsidePath = 1;
    EXPECT_EQ(path->GetPathInfo(info), AIPath::PATH_OUTSIDE);
    path->m_bOutsidePath = 0;
    path->m_bGiveUp = 1;
    EXPECT_EQ(path->GetPathInfo(info), AIPath::PATH_GIVE_UP);
    EXPECT_EQ(path->GetPathInfo(info), AIPath::PATH_FOLLOWING);
    Place({1250, 0, 0}); // in the next leg, outside the success radius
    EXPECT_EQ(path->GetPathInfo(info), AIPath::PATH_NEXT_LEG);
    EXPECT_EQ(path->m_iCurrentNode, 1);
    EXPECT_EQ(path->m_hPreviousNode, a);
    EXPECT_EQ(path->m_hCurrentNode, b);
    EXPECT_EQ(path->m_hNextNode, c);
    EXPECT_TRUE(path->m_hFollowingNode.IsNull());
    EXPECT_EQ(path->GetPathInfo(info), AIPath::PATH_FOLLOWING);
    Place({2030, 0, 0});
    EXPECT_EQ(path->GetPathInfo(info), AIPath::PATH_END);
}

// A skeleton without AI data is asked about at every step along a path; the log says so once,
// not every step. The line is said once a process: the steps are taken in a process started anew
// for them (an earlier test of this one may have said it already), which ends with the number of
// lines said, or 100 when the path stopped being followed.
TEST_F(AIPathRoute, MissingAIDataIsSaidOnce)
{
    const Handle<Waypoint> a = Add({0, 0, 0}), b = Add({1000, 0, 0}), c = Add({2000, 0, 0});
    Place({0, 0, 0});
    const std::unique_ptr<AIPath> path = PathOver(Walker(), {a, b, c}, {2050, 0, 0});
    delete Skeletons[0].m_pAIStateInfoGroup;
    Skeletons[0].m_pAIStateInfoGroup = nullptr;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LogRecorder* log = LogRecorder::Install();
            PathInfo info;
            for (int step = 0; step < 5; ++step)
                if (path->GetPathInfo(info) != AIPath::PATH_FOLLOWING)
                    std::_Exit(100);
            std::_Exit(log->Count("NO AI DATA IN PROJECT!!!!"));
        },
        testing::ExitedWithCode(1), "");
}

// The coming leg: the change of surface, a special leg with its grab variant, an object the actor
// may use, and an object that closes the path.
TEST_F(AIPathRoute, TheComingLeg)
{
    const Vector3 floor(0, 0, 1), wall(1, 0, 0), ceiling(0, 0, -1);
    const struct
    {
        const char* what;
        Vector3 fromNormal, toNormal;
        f32 toZ;
        u32 fromFlags, toFlags, bits;
    } rows[] = {
        {"floor to wall, up", floor, wall, 300, 0, 0, PathInfo::FLOOR_TO_WALL_UP},
        {"floor to wall, down", floor, wall, -300, 0, 0, PathInfo::FLOOR_TO_WALL_DOWN},
        {"wall to ceiling, up", wall, ceiling, 300, 0, 0, PathInfo::WALL_TO_CEILING_UP},
        {"ceiling to floor", ceiling, floor, 300, 0, 0, PathInfo::CEILING_TO_FLOOR},
        {"floor to floor", floor, floor, 300, 0, 0, 0},
        {"special 0x200 with its grab", floor, wall, 300, 0x200 | 0x40 | 0x80 | 0x800, Waypoint::TRANSITION_END,
         PathInfo::SPECIAL_KIND_200 | PathInfo::GRAB_40 | PathInfo::SPECIAL_EXTRA},
        {"the first special kind", floor, floor, 0, 0x4 | 0x10, Waypoint::TRANSITION_END, PathInfo::SPECIAL_KIND_4},
        {"a kind without the end is no special leg", floor, wall, 300, 0x4, 0, PathInfo::FLOOR_TO_WALL_UP},
    };
    const Handle<Waypoint> from = Add({0, 0, 0}), to = Add({1000, 0, 0});
    for (const auto& row : rows)
    {
        from->m_vNormal = row.fromNormal;
        from->m_Flags = Flags(row.fromFlags);
        to->m_vNormal = row.toNormal;
        to->m_Flags = Flags(row.toFlags);
        to->m_vPosition.z = row.toZ;
        const std::unique_ptr<AIPath> path = PathOver(Walker(), {from, to}, to->GetPosition());
        PathInfo info;
        path->GetPathInfoData(info);
        EXPECT_EQ(info.m_dwFlags, row.bits) << row.what;
    }
    to->m_vPosition.z = 0.0f;
    from->m_Flags = to->m_Flags = Flags(0);
    from->m_vNormal = to->m_vNormal = floor;
    const auto attachedWith = [&](u32 flags) {
        Handle<Fighter> f = m_pWorld->AddFighter({900, 900, 0}, 0.0f, kStand, 2);
        actortest::GiveVars(*f, {{Waypoint::kObjectFlagsVar, new VarFlags(flags)}});
        to->AttachMe(Handle<ControlledObject>(f.Ptr()), -1, nullptr);
        const std::unique_ptr<AIPath> path = PathOver(Walker(), {from, to}, to->GetPosition());
        EXPECT_EQ(path->GetManipulateObject().Ptr(), f.Ptr());
        PathInfo info;
        path->GetPathInfoData(info);
        to->UnAttachMe();
        return std::make_pair(info.m_dwFlags, path->m_bGiveUp);
    };
    EXPECT_EQ(attachedWith(0x20), std::make_pair(u32(PathInfo::USABLE_OBJECT), u8(0)));
    EXPECT_EQ(attachedWith(0x4 | 0x20), std::make_pair(u32(0), u8(0)));
    EXPECT_EQ(attachedWith(0x8).second, 1);
}

// From a point to the next waypoint, then along every leg to the end; a leg leaving a wall
// waypoint counts twice.
TEST_F(AIPathRoute, TheDistanceToTheEnd)
{
    const Handle<Waypoint> a = Add({0, 0, 0}), b = Add({1000, 0, 0}), c = Add({1000, 0, 400}), d = Add({1000, 300, 400});
    c->m_vNormal = Vector3(0, -1, 0); // a wall
    const std::unique_ptr<AIPath> path = PathOver(Walker(), {a, b, c, d}, d->GetPosition());
    EXPECT_FLOAT_EQ(path->CalculateDistanceToPathEnd({500, 0, 0}), 500.0f + 400.0f + 2.0f * 300.0f);
    EXPECT_TRUE(Same(path->PathEndPos(), d->GetPosition()));
    PathInfo info;
    while (path->MoveToNextPath(info))
    {
    }
    EXPECT_FLOAT_EQ(path->CalculateDistanceToPathEnd({1000, 300, 400}), 0.0f);
}

// Written and read back at the newest version; the following state and the success radius only
// from the versions that store them; a stored route longer than 40 keeps 40 and reads past the
// rest; a count the bytes cannot hold fails.
TEST_F(AIPathRecord, WrittenAndReadBack)
{
    std::vector<Handle<Waypoint>> line;
    std::vector<BaseTarget*> known = {m_hWalker.Ptr()};
    for (int i = 0; i < 45; ++i)
    {
        line.push_back(Add({f32(i) * 500.0f, 0, 0}));
        known.push_back(line.back().Ptr());
    }
    Identify(known);
    const std::unique_ptr<AIPath> path = PathOver(Walker(), {line[0], line[1], line[2], line[3]}, {1600, 0, 0});
    PathInfo info;
    path->MoveToNextPath(info);
    path->m_bStuck = 1;
    path->m_iEscapeOption = 2;
    path->m_fStuckTime = 0.5f;
    path->m_iSpeedRequest = AIPath::SPEED_KEEP;
    path->m_bOutsidePath = 1;
    path->m_fSuccessRadius = 60.0f;
    const u16 v162[] = {162, 0}, v166[] = {166, 0};
    for (const u16* versions : {SceneVersions, v166, v162})
    {
        const Bytes bytes = WriteRecord([&](Archive& ar) { path->Serialize(ar); }, versions);
        AIPath read;
        ASSERT_TRUE(ReadRecord(bytes, known, [&](Archive& ar) { read.Serialize(ar); }, versions)) << versions[0];
        ASSERT_EQ(read.m_iNumNodes, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(read.m_hNode[i], line[size_t(i)]);
        EXPECT_EQ(read.m_iCurrentNode, 1);
        EXPECT_EQ(read.m_hPreviousNode, line[0]);
        EXPECT_EQ(read.m_hFollowingNode, line[3]);
        EXPECT_EQ(read.m_hOwner.Ptr(), m_hWalker.Ptr());
        EXPECT_TRUE(Same(read.m_vGoalPos, path->m_vGoalPos));
        const bool bState = versions[0] >= 163, bRadius = versions[0] >= 167;
        EXPECT_EQ(read.m_bStuck, bState ? 1 : 0) << versions[0];
        EXPECT_EQ(read.m_iEscapeOption, bState ? 2 : 0);
        EXPECT_EQ(read.m_fStuckTime, bState ? 0.5f : 0.0f);
        EXPECT_EQ(read.m_bOutsidePath, bState ? 1 : 0);
        EXPECT_TRUE(Same(read.m_vEndPos, bState ? Vector3(1600, 0, 0) : Vector3::Zero));
        EXPECT_EQ(read.m_fSuccessRadius, bRadius ? 60.0f : 0.0f);
        if (versions == SceneVersions)
        {
            EXPECT_EQ(WriteRecord([&](Archive& ar) { read.Serialize(ar); }), bytes);
        }
    }

    // A route of 45 stored: the first 40 kept, the record after the route read in its place.
    const std::vector<Handle<Waypoint>> first40(line.begin(), line.begin() + AIPath::kMaxNodes);
    const std::unique_ptr<AIPath> full = PathOver(Walker(), first40, {1600, 0, 0});
    full->m_fSuccessRadius = 75.0f;
    constexpr size_t kHeader = 12, kHandle = 20;
    Bytes bytes = WriteRecord([&](Archive& ar) {
        full->Serialize(ar);
        u32 tail = 0x5441494C;
        ar.Serialize(tail);
    });
    const size_t routeEnd = kHeader + 4 + AIPath::kMaxNodes * kHandle;
    for (int i = 40; i < 45; ++i)
    {
        const Bytes handle = WriteRecord([&](Archive& ar) { line[size_t(i)].Serialize(ar); });
        bytes.insert(bytes.begin() + std::ptrdiff_t(routeEnd + size_t(i - 40) * kHandle), handle.begin() + kHeader,
                     handle.end());
    }
    bytes[kHeader] = 45;
    const u32 size = u32(bytes.size() - kHeader);
    for (int k = 0; k < 4; ++k)
        bytes[8 + size_t(k)] = u8(size >> (8 * k));
    AIPath read;
    u32 tail = 0;
    ASSERT_TRUE(ReadRecord(bytes, known, [&](Archive& ar) {
        read.Serialize(ar);
        ar.Serialize(tail);
    }));
    EXPECT_EQ(tail, 0x5441494Cu);
    ASSERT_EQ(read.m_iNumNodes, AIPath::kMaxNodes);
    EXPECT_EQ(read.m_hNode[AIPath::kMaxNodes - 1], line[AIPath::kMaxNodes - 1]);
    EXPECT_EQ(read.m_fSuccessRadius, 75.0f);

    // A count past the bytes left.
    bytes[kHeader + 3] = 0x10;
    DialogRecorder dialogs;
    AIPath refused;
    EXPECT_FALSE(ReadRecord(bytes, known, [&](Archive& ar) { refused.Serialize(ar); }));
    EXPECT_TRUE(dialogs.Saw("Count in archive larger than the data left"));
    EXPECT_EQ(refused.m_iNumNodes, 0);
}
