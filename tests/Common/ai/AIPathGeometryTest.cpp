// The tube tests of paths: a point in a leg (cone, spheres and caps), a leg of no length, the path
// around the current leg on a bent route, volume boxes, straight lines inside the path, the nearest
// point inside a leg and the position a moment ahead.
#include "Common/ai/AIPath.h"
#include "Common/ai/AIPathGeometry.h"
#include "tests/Common/ai/PathTestSupport.h"

using namespace pathtest;

namespace
{
using AIPathGeometry = PathWorld;

bool Inside(const Handle<Waypoint>& a, const Handle<Waypoint>& b, const Vector3& p)
{
    Vector3 closest;
    f32 dist = 0.0f;
    return PointInsideSpecificPathDefinedByNodes(a, b, p, closest, dist);
}

// A path over the route for the walker, on its first leg.
std::unique_ptr<AIPath> PathOver(const Handle<Actor>& owner, const std::vector<Handle<Waypoint>>& route)
{
    auto path = std::make_unique<AIPath>();
    const Chain chain(route);
    EXPECT_TRUE(path->Initialise(owner, chain.End(), route.front()->GetPosition(), route.back()->GetPosition()));
    return path;
}
}

// A leg from radius 100 to radius 200: the cone between the caps, each waypoint's sphere beyond
// them; a leg whose two ends are one waypoint is its sphere alone.
TEST_F(AIPathGeometry, APointInALeg)
{
    const Handle<Waypoint> a = Add({0, 0, 0}, 100.0f), b = Add({1000, 0, 0}, 200.0f);
    const struct
    {
        const char* what;
        Vector3 p;
        bool inside;
    } rows[] = {
        {"halfway, 149 off the axis", {500, 149, 0}, true},
        {"halfway, 151 off the axis", {500, 0, 151}, false},
        {"past the end cap, in the end sphere", {1150, 50, 0}, true},
        {"past the end cap, outside the sphere", {1150, 190, 0}, false},
        {"behind the start cap, outside the start sphere", {-50, 95, 0}, false},
        {"behind the start cap, in the start sphere", {-50, 50, 0}, true},
        {"near the start, in the cone", {40, 101, 0}, true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Inside(a, b, row.p), row.inside) << row.what;
    EXPECT_FALSE(Inside(a, Handle<Waypoint>(), {0, 0, 0}));

    // One waypoint: no leg to divide by.
    Vector3 closest;
    f32 dist = 0.0f;
    EXPECT_TRUE(PointInsideSpecificPathDefinedByNodes(b, b, {1150, 100, 0}, closest, dist));
    EXPECT_FLOAT_EQ(dist, Vector3(150, 100, 0).Length() - 200.0f);
    EXPECT_TRUE(Same(closest, b->GetPosition()));
    EXPECT_FALSE(PointInsideSpecificPathDefinedByNodes(b, b, {1150, 150, 0}, closest, dist));
    EXPECT_FALSE(std::isnan(dist));
}

// On a bent route the path around the current leg takes in the next leg and, once past the first
// leg, the previous one (which the path remembers); the corner's outside is not in it.
TEST_F(AIPathGeometry, InsideThePathAroundTheCurrentLeg)
{
    const Handle<Waypoint> a = Add({0, 0, 0}), b = Add({1000, 0, 0}), c = Add({1000, 1000, 0}), d = Add({0, 1000, 0});
    const std::unique_ptr<AIPath> path = PathOver(Walker(), {a, b, c, d});
    Vector3 closest;
    f32 dist = 0.0f;
    EXPECT_TRUE(path->PointInsidePath({500, 100, 0}, closest, dist));
    EXPECT_TRUE(Same(closest, Vector3(500, 0, 0)));
    EXPECT_TRUE(path->PointInsidePath({1100, 600, 0}, closest, dist)); // the next leg
    EXPECT_FALSE(path->PointInsidePath({500, 900, 0}, closest, dist)); // the leg after it
    EXPECT_TRUE(Same(closest, Vector3(500, 0, 0)));                    // the current leg's foot
    EXPECT_FALSE(path->PointInsidePath({500, 500, 0}, closest, dist)); // inside the bend
    PathInfo info;
    ASSERT_TRUE(path->MoveToNextPath(info));
    EXPECT_TRUE(path->PointInsidePath({500, 900, 0}, closest, dist));
    EXPECT_FALSE(path->m_bInPreviousLeg);
    EXPECT_TRUE(path->PointInsidePath({300, -100, 0}, closest, dist));
    EXPECT_TRUE(path->m_bInPreviousLeg);
    EXPECT_TRUE(path->PointInsidePath({1000, 500, 0}, closest, dist));
    EXPECT_FALSE(path->m_bInPreviousLeg);

    // A straight line: clear along a leg and around the corner inside the tubes, not across the
    // bend.
    const std::unique_ptr<AIPath> fresh = PathOver(Walker(), {a, b, c, d});
    EXPECT_TRUE(fresh->IsPathClear({0, 0, 0}, {1000, 0, 0}));
    EXPECT_TRUE(fresh->IsPathClear({850, -50, 0}, {1050, 150, 0}));
    EXPECT_FALSE(fresh->IsPathClear({0, 0, 0}, {1000, 1000, 0}));
    EXPECT_FALSE(fresh->IsPathClear({500, 0, 0}, {500, 250, 0}));
}

// An actor standing in a volume box is inside the path wherever the box lies, unless its
// attribute flags have 0x40; the actor's anchors decide.
TEST_F(AIPathGeometry, VolumeBoxesAndActors)
{
    const Handle<Waypoint> a = Add({0, 0, 0}), b = Add({1000, 0, 0});
    AddVolumeBox(Box3(1900, 1900, -100, 2100, 2100, 300));
    const std::unique_ptr<AIPath> path = PathOver(Walker(), {a, b});
    Vector3 closest;
    f32 dist = 0.0f;
    EXPECT_TRUE(path->PointInsidePath({2000, 2000, 0}, closest, dist));
    Place({2000, 2000, 0});
    EXPECT_TRUE(path->ActorInsidePath(Walker(), closest));
    WalkerSet().m_AttributeFlags = Flags16(0x40);
    EXPECT_FALSE(path->PointInsidePath({2000, 2000, 0}, closest, dist));
    EXPECT_FALSE(path->ActorInsidePath(Walker(), closest));
    Place({500, 50, 0});
    EXPECT_TRUE(path->ActorInsidePath(Walker(), closest));
    EXPECT_FALSE(path->InsidePathStartSphere());
    EXPECT_FALSE(path->InsidePathEndSphere());
    Place({950, 0, 0});
    EXPECT_TRUE(path->InsidePathEndSphere());
}

// The nearest point inside a leg: a point inside is projected onto the leg's floor; one beside the
// leg is brought inside by the anchor distance; one beyond an end into that end's sphere.
TEST_F(AIPathGeometry, TheClosestPositionInALeg)
{
    const Handle<Waypoint> a = Add({0, 0, 0}), b = Add({1000, 0, 0});
    const f32 g = WalkerSet().m_fSuccessfulAnchorDistanceFromGoal;
    Vector3 out;
    EXPECT_TRUE(CalculateClosestPositionToPath(Walker(), {500, 100, 50}, out, a, b));
    EXPECT_TRUE(Same(out, Vector3(500, 100, 0)));
    EXPECT_FALSE(CalculateClosestPositionToPath(Walker(), {500, 500, 0}, out, a, b));
    EXPECT_NEAR(out.x, 500.0f, 1e-3f);
    EXPECT_NEAR(out.y, 200.0f - g, 1e-3f);
    EXPECT_FALSE(CalculateClosestPositionToPath(Walker(), {1500, 0, 0}, out, a, b));
    EXPECT_NEAR(out.x, 1000.0f + 200.0f - g, 1e-3f);
    EXPECT_FALSE(CalculateClosestPositionToPath(Walker(), {-400, 0, 0}, out, a, b));
    EXPECT_NEAR(out.x, -(200.0f - g), 1e-3f);
}

// The point of the current leg that an actor off the path walks back to lies inside the leg: from
// behind the start (outside the first waypoint's sphere, close beside the leg's line, where the
// inside test's closest point, the foot on the line, is outside the leg and only a step away), from
// beside the leg and beyond its end, by the anchor distance past the edge; from inside, the actor's
// own place. A path of one waypoint gives the point in its sphere, and so does a path whose next
// waypoint is gone, in its current waypoint's. An actor in mid-step across the edge (the anchor it
// stands on inside, the one its step leads to outside) is off the path, and its point is its own
// place on the leg's floor: the walk back ends at once, and the step under way carries it on to an
// anchor from which the point lies inside by the anchor distance.
TEST_F(AIPathGeometry, ThePointInsideTheLegAnActorWalksBackTo)
{
    const Handle<Waypoint> a = Add({0, 0, 0}), b = Add({1000, 0, 0}), lone = Add({0, 3000, 0});
    const f32 g = WalkerSet().m_fSuccessfulAnchorDistanceFromGoal;
    enum Route
    {
        kLeg,         // a to b
        kOneWaypoint, // lone alone
        kNoNextNode,  // a to b, b gone from the path
    };
    const struct
    {
        const char* where;
        Vector3 at;   // the anchor stood on
        Vector3 step; // from it to the anchor the step under way leads to
        Route route;
        bool bOnPath; // by the inside test of the path (which needs a next waypoint)
        f32 distance; // from the anchor stood on to the point
    } cases[] = {
        {"behind the start, beside the line", {-205, 14, 0}, {0, 0, 0}, kLeg, false, 205.48f - 200.0f + g},
        {"beside the leg", {500, 260, 0}, {0, 0, 0}, kLeg, false, 60.0f + g},
        {"beyond the end", {1300, 0, 0}, {0, 0, 0}, kLeg, false, 100.0f + g},
        {"inside", {500, 50, 0}, {0, 0, 0}, kLeg, true, 0.0f},
        {"in mid-step across the edge", {500, 150, 0}, {100, 100, 0}, kLeg, false, 0.0f},
        {"outside the one waypoint", {0, 3300, 0}, {0, 0, 0}, kOneWaypoint, false, 100.0f + g},
        {"inside the one waypoint", {50, 3000, 0}, {0, 0, 0}, kOneWaypoint, true, 0.0f},
        {"beside the leg, no next waypoint", {500, 260, 0}, {0, 0, 0}, kNoNextNode, false, 563.56f - 200.0f + g},
        {"inside the current waypoint, no next", {50, 50, 0}, {0, 0, 0}, kNoNextNode, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        const std::unique_ptr<AIPath> path =
            c.route == kOneWaypoint ? PathOver(Walker(), {lone}) : PathOver(Walker(), {a, b});
        if (c.route == kNoNextNode)
            path->m_hNextNode = Handle<Waypoint>();
        PlaceAnchors(c.at, c.at + c.step);
        const Vector3 anchor = Walker()->GetActiveAnchorPos();
        const Vector3 point = path->ClosestPointInsideLeg(Walker());
        const Handle<Waypoint>& start = c.route == kOneWaypoint ? lone : a;
        const Handle<Waypoint>& end = c.route == kLeg ? b : start;
        EXPECT_TRUE(Inside(start, end, point)) << c.where;
        EXPECT_NEAR((point - anchor).Length(), c.distance, 0.05f) << c.where;
        Vector3 foot;
        EXPECT_EQ(path->ActorInsidePath(Walker(), foot), c.bOnPath) << c.where;
        if (!Inside(start, end, anchor))
        {
            EXPECT_GT((point - anchor).Length(), g) << c.where << ": the walk back would end where it began";
        }
    }
}

// A moment ahead: along the facing by the speed over 1.5, down onto the leg's floor plane.
TEST_F(AIPathGeometry, TheFuturePosition)
{
    const Handle<Waypoint> a = Add({0, 0, 0}), b = Add({1000, 0, 0});
    const std::unique_ptr<AIPath> path = PathOver(Walker(), {a, b});
    const Vector3 ahead = m_hWalker->m_qDirection.GetHeadingDirection();
    const Vector3 future = path->CalculateFuturePosition({100, 0, 80}, 300.0f);
    EXPECT_NEAR(future.x, 100.0f + ahead.x * 200.0f, 1e-3f);
    EXPECT_NEAR(future.y, ahead.y * 200.0f, 1e-3f);
    EXPECT_NEAR(future.z, 0.0f, 1e-3f);
}
