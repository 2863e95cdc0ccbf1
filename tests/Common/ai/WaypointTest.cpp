// Waypoints: made by the object factory, their record at the level versions its form changes at,
// who may pass an edge, the run-away point and the nearest passable edge.
#include <limits>
#include <set>
#include <string>

#include "Common/ai/AIPathGeometry.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/object/Inventory.h"
#include "Common/scene/SubSceneProxy.h"
#include "tests/Common/ai/PathTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/ByteWriter.h"

using namespace pathtest;

namespace
{
constexpr u32 kWaypointMagic = ArchiveMagic("GCXR");
constexpr u32 kTail = 0x5441494C; // "TAIL": the next record's first word
constexpr u32 kArchiveFlags = Archive::GameFormat | Archive::NoNameFields;

VEK_GUID Guid(u32 n)
{
    VEK_GUID g;
    g.Set(n, 0x57505453, 0, 0); // "WPTS"
    return g;
}

Bytes GuidBytes(const VEK_GUID& g)
{
    ByteWriter w;
    w.U32(g.Data1).U16(g.Data2).U16(g.Data3);
    for (const u8 b : g.Data4)
        w.U8(b);
    return w.bytes;
}

// What a stored waypoint holds.
struct Stored
{
    u32 flags = 0;
    u16 group = 0;
    u16 connectionFlags = 0;
    f32 cost = 0.0f;
    Vector3 normal{0.0f, 0.0f, 1.0f};
    f32 radius = 200.0f;
    u32 userData = 0;
    Vector3 position{10.0f, 20.0f, 30.0f};
};

// A waypoint record of identity 1 as a level of the version stores it: one connection, to itself,
// and the fields of s that the version has.
Bytes Record(u16 v, const Stored& s)
{
    ByteWriter w;
    w.U32(CLASS_WAYPOINT).Raw(GuidBytes(Guid(1))).U16(0).U32(0); // identity, object flags, scene data
    w.F32(s.position.x).F32(s.position.y).F32(s.position.z);
    const auto connection = [&] {
        w.U32(CLASS_WAYPOINT).Raw(GuidBytes(Guid(1)));
        if (v >= 101)
            w.U16(s.connectionFlags);
        if (v >= 106)
            w.F32(s.cost);
    };
    if (v < 131)
        w.U16(u16(s.flags)); // kept only before 45
    if (v < 45)
    {
        w.U16(1);
        connection();
    }
    else
    {
        if (v >= 179)
            w.U32(s.flags);
        else if (v >= 131)
            w.U16(u16(s.flags));
        if (v >= 134)
            w.U16(s.group);
        if (v < 117)
            w.U32(0xDEADBEEF); // dropped
        w.U16(1);
        connection();
    }
    if (v >= 160)
        w.F32(s.normal.x).F32(s.normal.y).F32(s.normal.z).F32(s.radius);
    if (v >= 165)
        w.U32(s.userData);
    return w.U32(kTail).bytes;
}

Bytes InChunk(u16 v, const Bytes& body)
{
    return ByteWriter().Chunk(kWaypointMagic, v, body).bytes;
}

// Reads one waypoint record; false when the archive failed or the tail was not next. The reason
// the archive gives for its failure goes into reason (when given).
bool ReadWaypoint(const Bytes& body, u16 v, Handle<Waypoint>& read, std::string* reason = nullptr)
{
    read = Handle<Waypoint>();
    read = BaseObject::Create(CLASS_WAYPOINT_2);
    const u16 versions[] = {v, 0};
    u32 tail = 0;
    const bool bClosed = ReadArchive(
        InChunk(v, body), kWaypointMagic, versions,
        [&](Archive& ar) {
            read->Serialize(ar);
            ar.Serialize(tail);
            if (reason)
                *reason = ar.FailureReason() ? ar.FailureReason() : "";
        },
        kArchiveFlags);
    return bClosed && tail == kTail;
}

Bytes WriteWaypoint(Waypoint& w)
{
    const Bytes file = WriteArchive(kArchiveFlags, kWaypointMagic, SceneVersions, [&](Archive& ar) {
        w.Serialize(ar);
        u32 tail = kTail;
        ar.Serialize(tail);
    });
    // The body: past the chunk header.
    return file.size() > 12 ? Bytes(file.begin() + 12, file.end()) : Bytes{};
}

using WaypointRecord = PathWorld;
using WaypointPass = PathWorld;
using WaypointQuery = PathWorld;
}

TEST(WaypointFactory, BothIdsMakeAWaypointWithItsDefaults)
{
    for (const u32 id : {1001u, 1026u})
    {
        Handle<Waypoint> w;
        w = BaseObject::Create(id);
        ASSERT_TRUE(w.IsValid()) << id;
        EXPECT_EQ(w->DynamicClass()->m_dwID, 1001u);
        EXPECT_EQ(w->m_Flags.m_dwFlags, 0u);
        EXPECT_EQ(w->m_fRadius, 200.0f);
        EXPECT_TRUE(Same(w->GetNormal(), Vector3(0.0f, 0.0f, 1.0f)));
        EXPECT_EQ(w->GetNumConnections(), 0);
        EXPECT_EQ(w->m_nGroupIndex, 0u);
        w->m_vPosition = Vector3(1, 2, 3);
        EXPECT_TRUE(Same(w->CalculateBounds().m_vecMin, Vector3(1, 2, 3)));
        EXPECT_TRUE(Same(w->CalculateBounds().m_vecMax, Vector3(1, 2, 3)));
        w->Destroy();
    }
}

// Each version stores what it stores; what it lacks keeps a new waypoint's values.
TEST_F(WaypointRecord, EachVersionReadsItsFields)
{
    const Stored s{0x10013, 7, 0x55, 100.0f, {1.0f, 0.0f, 0.0f}, 150.0f, 0xABCD};
    const struct
    {
        u16 v;
        u32 flags;
        u16 group;
        u16 connectionFlags;
        f32 cost;
        bool bShape; // normal and radius
        bool bUserData;
    } rows[] = {
        {44, 0x13, 0, 0, 0.0f, false, false},      {100, 0, 0, 0, 0.0f, false, false},
        {105, 0, 0, 0x55, 0.0f, false, false},     {116, 0, 0, 0x55, 100.0f, false, false},
        {130, 0, 0, 0x55, 100.0f, false, false},   {133, 0x13, 0, 0x55, 100.0f, false, false},
        {159, 0x13, 7, 0x55, 100.0f, false, false}, {164, 0x13, 7, 0x55, 100.0f, true, false},
        {178, 0x13, 7, 0x55, 100.0f, true, true},  {182, 0x10013, 7, 0x55, 100.0f, true, true},
    };
    for (const auto& row : rows)
    {
        DialogRecorder dialogs;
        Handle<Waypoint> w;
        ASSERT_TRUE(ReadWaypoint(Record(row.v, s), row.v, w)) << row.v;
        EXPECT_TRUE(dialogs.Quiet()) << row.v;
        EXPECT_TRUE(Same(w->GetPosition(), Vector3(10, 20, 30))) << row.v;
        EXPECT_EQ(w->m_Flags.m_dwFlags, row.flags) << row.v;
        EXPECT_EQ(w->m_nGroupIndex, row.group) << row.v;
        ASSERT_EQ(w->GetNumConnections(), 1) << row.v;
        const PathConnection& c = *w->GetConnection(0);
        EXPECT_EQ(c.m_dwFlags, row.connectionFlags) << row.v;
        EXPECT_EQ(c.m_fConnectionCost, row.cost) << row.v;
        EXPECT_EQ(c.GetNextPathNode().Ptr(), w.Ptr()) << row.v; // bound to itself
        EXPECT_TRUE(Same(w->GetNormal(), row.bShape ? s.normal : Stored{}.normal)) << row.v;
        EXPECT_EQ(w->m_fRadius, row.bShape ? s.radius : 200.0f) << row.v;
        EXPECT_EQ(w->m_dwUserData, row.bUserData ? s.userData : 0u) << row.v;
        w->Destroy();
    }
}

// The writer stores the newest layout, byte for byte as a level of 182 holds it, and reads back.
TEST_F(WaypointRecord, WrittenAtTheNewestLayoutAndReadBack)
{
    const Stored s{0x10013, 7, 0x55, 100.0f, {1.0f, 0.0f, 0.0f}, 150.0f, 0xABCD};
    Handle<Waypoint> w;
    ASSERT_TRUE(ReadWaypoint(Record(SceneVersions[0], s), SceneVersions[0], w));
    EXPECT_EQ(WriteWaypoint(*w), Record(SceneVersions[0], s));
    Handle<Waypoint> again;
    ASSERT_TRUE(ReadWaypoint(WriteWaypoint(*w), SceneVersions[0], again));
    EXPECT_EQ(again->m_Flags.m_dwFlags, s.flags);
    EXPECT_EQ(again->GetConnection(0)->m_fConnectionCost, s.cost);
    w->Destroy();
    again->Destroy();
}

// A connection cost that is not finite, or lies further below zero than any edge is long, can only
// be damage: the record is refused with a message, and the reason the archive gives (which the
// line refusing the level shows) names the waypoint. Other costs, negative ones within reach and
// huge positive ones included, are read as they stand.
TEST_F(WaypointRecord, ACostNoSearchCanAddUpIsRefusedNamingTheWaypoint)
{
    const struct
    {
        f32 cost;
        bool bRead;
    } rows[] = {
        {std::numeric_limits<f32>::quiet_NaN(), false}, {std::numeric_limits<f32>::infinity(), false},
        {-std::numeric_limits<f32>::infinity(), false}, {-2.0e6f, false},
        {-1.0e30f, false},                              {-5.0f, true},
        {0.0f, true},                                   {3.0e38f, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.cost);
        Stored s;
        s.cost = row.cost;
        DialogRecorder dialogs;
        Handle<Waypoint> w;
        std::string reason;
        EXPECT_EQ(ReadWaypoint(Record(SceneVersions[0], s), SceneVersions[0], w, &reason), row.bRead);
        EXPECT_EQ(dialogs.Saw("Bad waypoint connection cost in Waypoint::Serialize()"), !row.bRead);
        if (row.bRead)
        {
            EXPECT_EQ(w->GetConnection(0)->m_fConnectionCost, row.cost);
        }
        else
        {
            EXPECT_EQ(reason, "the connection cost of Waypoint 00000001-5750-5453-0000-000000000000 is not finite or "
                              "far below zero");
        }
        w->Destroy();
    }
}

// The tubes of a path are shaped by the normal and the radius of its waypoints: a normal that is
// not finite or has no direction, or a radius that is not a number or lies beyond any level's
// reach, can only be damage, and the record is refused with a reason naming the waypoint. A normal
// of any other length is read as it stands, and so is a radius of 0 or below (a sphere that holds
// nothing), up to the edge of reach.
TEST_F(WaypointRecord, AShapeNoTubeCanTakeIsRefusedNamingTheWaypoint)
{
    constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN(), kInf = std::numeric_limits<f32>::infinity();
    constexpr const char* kBadNormal = "the normal of W is not finite or of zero length";
    constexpr const char* kBadRadius = "the radius of W is not finite or too far out";
    const Vector3 up(0.0f, 0.0f, 1.0f);
    const struct
    {
        Vector3 normal;
        f32 radius;
        const char* refusal; // the reason, the waypoint named as "W"; null: read
    } rows[] = {
        {{kNaN, 0.0f, 1.0f}, 200.0f, kBadNormal},
        {{0.0f, kInf, 1.0f}, 200.0f, kBadNormal},
        {{0.0f, 0.0f, 0.0f}, 200.0f, kBadNormal},
        {{0.0f, 0.0f, 1.0e-30f}, 200.0f, kBadNormal},
        {{0.0f, 3.0f, -4.0f}, 200.0f, nullptr},
        {up, kNaN, kBadRadius},
        {up, kInf, kBadRadius},
        {up, -kInf, kBadRadius},
        {up, 2.0e6f, kBadRadius},
        {up, -2.0e6f, kBadRadius},
        {up, 1.0e6f, nullptr},
        {up, 0.0f, nullptr},
        {up, -1.0f, nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.normal.x) + " " + std::to_string(row.normal.y) + " " +
                     std::to_string(row.normal.z) + " radius " + std::to_string(row.radius));
        Stored s;
        s.normal = row.normal;
        s.radius = row.radius;
        DialogRecorder dialogs;
        Handle<Waypoint> w;
        std::string reason;
        EXPECT_EQ(ReadWaypoint(Record(SceneVersions[0], s), SceneVersions[0], w, &reason), !row.refusal);
        if (!row.refusal)
        {
            EXPECT_TRUE(dialogs.Texts().empty());
            EXPECT_TRUE(Same(w->GetNormal(), row.normal));
            EXPECT_EQ(w->m_fRadius, row.radius);
        }
        else
        {
            std::string expected = row.refusal;
            expected.replace(expected.find(" W "), 3, " Waypoint 00000001-5750-5453-0000-000000000000 ");
            EXPECT_EQ(reason, expected);
            EXPECT_EQ(dialogs.Texts().size(), 1u);
        }
        w->Destroy();
    }
}

// A connection count the chunk cannot hold fails the read with the archive's report; a connection
// to an object that is not in the level (or not a waypoint) holds no waypoint.
TEST_F(WaypointRecord, BadCountsFailAndMissingWaypointsAreNull)
{
    ByteWriter w;
    w.U32(CLASS_WAYPOINT).Raw(GuidBytes(Guid(1))).U16(0).U32(0).F32(0).F32(0).F32(0).U32(0).U16(0);
    w.U16(0xFFFF).U32(0).U32(0);
    {
        DialogRecorder dialogs;
        Handle<Waypoint> read;
        EXPECT_FALSE(ReadWaypoint(w.bytes, SceneVersions[0], read));
        EXPECT_TRUE(dialogs.Saw("Count in archive larger than the data left"));
        EXPECT_EQ(read->GetNumConnections(), 0);
        read->Destroy();
    }
    Stored s;
    Bytes body = Record(SceneVersions[0], s);
    // The connection names identity 2, which nothing has.
    const Bytes self = GuidBytes(Guid(1)), other = GuidBytes(Guid(2));
    const auto at = std::search(body.begin() + 20, body.end(), self.begin(), self.end());
    ASSERT_NE(at, body.end());
    std::copy(other.begin(), other.end(), at);
    Handle<Waypoint> read;
    ASSERT_TRUE(ReadWaypoint(body, SceneVersions[0], read));
    EXPECT_TRUE(read->GetConnection(0)->GetNextPathNode().IsNull());
    read->Destroy();
}

// Groups, walls, transition kinds and the object a waypoint is attached to.
TEST_F(WaypointPass, WhoMayTakeAnEdge)
{
    const Handle<Waypoint> a = Add({0, 0, 0}), b = Add({500, 0, 0}, 200.0f, 0, 3), c = Add({0, 500, 0}, 200.0f, 0, 3);
    const Handle<Waypoint> end = Add({0, -500, 0}, 200.0f, Waypoint::TRANSITION_END, 3);
    a->m_nGroupIndex = 3;
    // Without variable 21 every group; with only bit 3 only group 3; a group of 32 never.
    EXPECT_TRUE(a->CanActorPassPathNode(Walker(), b, false));
    actortest::GiveVars(*m_hWalker, {{Waypoint::kGroupsVar, new VarFlags(0x8)}});
    EXPECT_TRUE(b->CanActorPassPathNode(Walker(), c, false));
    c->m_nGroupIndex = 0;
    EXPECT_FALSE(b->CanActorPassPathNode(Walker(), c, true));
    c->m_nGroupIndex = 32;
    EXPECT_FALSE(b->CanActorPassPathNode(Walker(), c, true));
    // A wall waypoint is closed to actors with attribute flag 0x2.
    a->m_vNormal = Vector3(1, 0, 0);
    EXPECT_TRUE(a->CanActorPassPathNode(Walker(), b, false));
    WalkerSet().m_AttributeFlags = Flags16(0x2);
    EXPECT_FALSE(a->CanActorPassPathNode(Walker(), b, false));
    a->m_vNormal = Vector3(0, 0, 1);
    // Transition kinds into a transition end: the first kind the waypoint has decides.
    const struct
    {
        u32 kinds;
        u16 attributes;
        bool pass;
    } rows[] = {
        {0x200, 0x4, false}, {0x200, 0x8, true}, {0x2, 0x20, false}, {0x2 | 0x200, 0x4, true},
        {0x8, 0x8, false},   {0x10, 0x10, false}, {0x4, 0x20, true},
    };
    for (const auto& row : rows)
    {
        a->m_Flags = Flags(row.kinds);
        WalkerSet().m_AttributeFlags = Flags16(row.attributes);
        EXPECT_EQ(a->CanActorPassPathNode(Walker(), end, false), row.pass) << row.kinds << " " << row.attributes;
        EXPECT_TRUE(a->IsTransitionConnection(end));
        EXPECT_FALSE(end->IsTransitionConnection(a));
        // Into a waypoint that ends no transition, the kinds do not matter.
        EXPECT_TRUE(a->CanActorPassPathNode(Walker(), b, false));
    }
}

TEST_F(WaypointPass, AttachedWaypointsFollowTheirObject)
{
    const Handle<Waypoint> a = Add({0, 0, 0}), b = Add({500, 0, 0});
    Handle<Fighter> plain = BaseObject::Construct<Fighter>(); // an entity without variables
    Handle<SubSceneProxy> proxy;
    proxy = BaseObject::Create(CLASS_SUB_SCENE_PROXY);
    Block& block = m_pWorld->m_World.AddBlock(Box3(-1, -1, -1, 1, 1, 1), 0);
    const auto withFlags = [&](u32 flags) {
        Handle<Fighter> f = m_pWorld->AddFighter({900, 900, 0}, 0.0f, kStand, 2);
        actortest::GiveVars(*f, {{Waypoint::kObjectFlagsVar, new VarFlags(flags)}});
        return Handle<ControlledObject>(f.Ptr());
    };
    const struct
    {
        const char* what;
        Handle<ControlledObject> parent;
        bool strict, permissive;
    } rows[] = {
        {"none", Handle<ControlledObject>(), true, true},
        {"not an entity", Handle<ControlledObject>(&block), false, false},
        {"sub-scene proxy", Handle<ControlledObject>(proxy.Ptr()), true, true},
        {"no variable 20", Handle<ControlledObject>(plain.Ptr()), false, false},
        {"passable", withFlags(0x4), true, true},
        {"closed", withFlags(0x8), false, true},
        {"closed and manipulable", withFlags(0x8 | 0x20), false, true},
        {"manipulable", withFlags(0x20), true, true},
        {"nothing offered", withFlags(0), false, true},
    };
    for (const auto& row : rows)
    {
        if (row.parent.IsValid())
            a->AttachMe(row.parent, -1, nullptr);
        EXPECT_EQ(a->CanActorPassPathNode(Walker(), b, false), row.strict) << row.what;
        EXPECT_EQ(a->CanActorPassPathNode(Walker(), b, true), row.permissive) << row.what;
        a->UnAttachMe();
    }
    proxy->Destroy();
    plain->Destroy();
}

TEST_F(WaypointQuery, TheRunAwayPointIsTheLastFartherNeighbour)
{
    const Handle<Waypoint> here = Add({0, 0, 0});
    const Vector3 danger(-100, 0, 0);
    EXPECT_EQ(here->GetBestRunAwayPoint(danger).Ptr(), here.Ptr());
    const Handle<Waypoint> far = Add({900, 0, 0}), farther = Add({300, 0, 0}), nearer = Add({-90, 0, 0});
    Connect(here, far, 1.0f);
    Connect(here, farther, 1.0f);
    Connect(here, nearer, 1.0f);
    EXPECT_EQ(here->GetBestRunAwayPoint(danger).Ptr(), farther.Ptr());
}

// The nearest passable edge: a position inside a leg ends the search with its two waypoints and
// the position on the leg's floor; outside every leg the point lies inside the nearest; waypoints
// 4000 away or more, and transition edges, are not considered.
TEST_F(WaypointQuery, TheNearestPassableEdge)
{
    const Handle<Waypoint> a = Add({0, 0, 0}, 100.0f), b = Add({1000, 0, 0}, 100.0f);
    Link(a, b, 10.0f);
    Handle<Waypoint> closest, second;
    Vector3 p(400, 50, 30);
    Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
    // Either direction of the leg, whichever the scene offers first.
    EXPECT_EQ((std::set<Waypoint*>{closest.Ptr(), second.Ptr()}), (std::set<Waypoint*>{a.Ptr(), b.Ptr()}));
    EXPECT_NEAR((p - Vector3(400, 50, 0)).Length(), 0.0f, 1e-3f);
    // Beside the leg: brought inside it by the walker's anchor distance (100).
    p = Vector3(400, 300, 0);
    Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
    EXPECT_NEAR(p.y, 0.0f, 1e-3f);
    EXPECT_NEAR(p.x, 400.0f, 1e-3f);
    // Beyond the end: into the nearer waypoint's sphere.
    p = Vector3(-500, 0, 0);
    Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    // Out of reach: nothing, and the position stays.
    p = Vector3(5000, 0, 0);
    Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
    EXPECT_TRUE(closest.IsNull());
    EXPECT_TRUE(second.IsNull());
    EXPECT_TRUE(Same(p, Vector3(5000, 0, 0)));
    // A waypoint exactly 4000 away is not considered; just nearer, it is.
    p = Vector3(1000, 4000, 0);
    Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
    EXPECT_TRUE(closest.IsNull());
    p = Vector3(1000, 3999, 0);
    Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
    EXPECT_EQ(closest.Ptr(), b.Ptr());
    // A transition edge is not a place to join the network.
    a->m_Flags = Flags(0x2);
    b->m_Flags = Flags(Waypoint::TRANSITION_END);
    p = Vector3(400, 0, 0);
    Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
    EXPECT_EQ(closest.Ptr(), b.Ptr());
    EXPECT_EQ(second.Ptr(), a.Ptr());
}

// An edge keeps the planes of its leg for the searches: a waypoint moved or turned after a search
// is met where it now stands, as the leg's free test sees it. The first search, held by the leg
// between the spheres, makes the floor and the caps.
TEST_F(WaypointQuery, AnEdgeFollowsItsWaypointsAfterASearch)
{
    const Handle<Waypoint> a = Add({0, 0, 0}, 100.0f), b = Add({1000, 0, 0}, 100.0f);
    Connect(a, b, 10.0f);
    const struct
    {
        const char* what;
        Vector3 at, normal;
        Vector3 p;
    } rows[] = {
        // Its caps now square to y: held.
        {"moved", {0, 1000, 0}, {0, 0, 1}, {-50, 500, 0}},
        // Its floor now the plane y = 0: brought down the side of the leg.
        {"turned", {1000, 0, 0}, {0, 1, 0}, {400, 50, 300}},
    };
    for (const auto& row : rows)
    {
        b->SetPosition({1000, 0, 0});
        b->m_vNormal = {0, 0, 1};
        Handle<Waypoint> closest, second;
        Vector3 p(500, 50, 0);
        Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
        ASSERT_EQ(closest.Ptr(), a.Ptr()) << row.what;
        b->SetPosition(row.at);
        b->m_vNormal = row.normal;
        Vector3 expected;
        const bool bHeld = CalculateClosestPositionToPath(Walker(), row.p, expected, a, b);
        p = row.p;
        Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
        EXPECT_EQ(bHeld, row.normal.z == 1.0f) << row.what;
        EXPECT_EQ(closest.Ptr(), a.Ptr()) << row.what;
        EXPECT_EQ(second.Ptr(), b.Ptr()) << row.what;
        EXPECT_TRUE(Same(p, expected)) << row.what;
    }
}

// The query box reaches 500 times the actor's width, at least 4000, and an eighth of that up
// and down.
TEST_F(WaypointQuery, TheQueryBoxGrowsWithTheActor)
{
    const Handle<Waypoint> a = Add({0, 0, 560}, 100.0f), b = Add({100, 0, 560}, 100.0f);
    Link(a, b, 1.0f);
    const struct
    {
        f32 width;
        bool found;
    } rows[] = {{4.0f, false}, {10.0f, true}};
    for (const auto& row : rows)
    {
        m_hWalker->m_vLow = Vector3(-row.width / 2, -1, 0);
        m_hWalker->m_vHigh = Vector3(row.width / 2, 1, 180);
        m_hWalker->ForceValidate();
        Handle<Waypoint> closest, second;
        Vector3 p(0, 0, 0);
        Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
        EXPECT_EQ(closest.IsValid(), row.found) << row.width;
    }
}

// An actor standing in a volume box with one of the edge's waypoints keeps its own position,
// unless its attribute flags have 0x40.
TEST_F(WaypointQuery, AVolumeBoxSharedWithTheEdgeKeepsThePosition)
{
    const Handle<Waypoint> a = Add({0, 0, 0}, 100.0f), b = Add({1000, 0, 0}, 100.0f);
    Link(a, b, 1.0f);
    AddVolumeBox(Box3(-200, 200, -50, 200, 600, 200));
    const Vector3 asked(0, 400, 0);
    Handle<Waypoint> closest, second;
    Vector3 p = asked;
    Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
    EXPECT_FALSE(Same(p, asked)); // a is not in the box
    AddVolumeBox(Box3(-200, -100, -50, 200, 200, 200));
    AddVolumeBox(Box3(-400, 200, -50, -200, 600, 200));
    p = asked;
    Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
    EXPECT_FALSE(Same(p, asked)); // two boxes, neither holding both
    AddVolumeBox(Box3(-300, -150, -50, 300, 500, 200));
    p = asked;
    Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
    EXPECT_TRUE(Same(p, asked));
    WalkerSet().m_AttributeFlags = Flags16(0x40);
    p = asked;
    Waypoint::FindClosestNode(TheScene(), 0, Walker(), p, closest, second);
    EXPECT_FALSE(Same(p, asked));
}
