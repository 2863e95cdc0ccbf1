// The tube tests of paths: a point inside a leg, inside the path around the current leg (or in a
// volume box), an actor inside it, a straight line inside it, the nearest point inside a leg and
// where the actor will be a moment from now.

#include "Common/ai/AIPathGeometry.h"

#include <algorithm>
#include <cstring>

#include "Common/actor/Actor.h"
#include "Common/ai/AIPath.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/Waypoint.h"
#include "Common/anim/AIRecords.h"
#include "Common/math/Plane.h"
#include "Common/object/SceneBase.h"
#include "Common/scene/Scene.h"
#include "Common/scene/VolumeBox.h"

namespace
{
// The box around a point in which the volume boxes that may hold it are looked for.
const Vector3 kVolumeBoxReach(2000.0f, 2000.0f, 2000.0f * 0.25f);
// Example: p at (0, 0, 0) gives the box from (-2000, -2000, -500) to (2000, 2000, 500); the
// vertical reach is a quarter of the horizontal one.
AxisAlignedBoundingBox VolumeBoxQueryAbout(const Vector3& p)
{
    return {p - kVolumeBoxReach, p + kVolumeBoxReach};
}
// The actor attribute flag that keeps volume boxes from counting as inside the path.
constexpr u16 kIgnoreVolumeBoxesAttribute = 0x40;
// IsPathClear samples about this far apart, and at least three points.
constexpr f32 kSampleSpacing = 100.0f;
constexpr int kMinSampleSteps = 2;
// The future position lies along the facing by the speed over this.
constexpr f32 kFutureDivisor = 1.5f;

Plane PlaneThrough(const Vector3& a, const Vector3& b, const Vector3& c)
{
    Plane plane;
    plane.Set(a, b, c);
    return plane;
}

// Drops p onto the plane by taking off its signed distance along the normal: a point 5 above the
// plane comes down by 5.
Vector3 Project(const Plane& plane, const Vector3& p)
{
    return p - plane.Normal() * plane.DistanceToPoint(p);
}

// Inside b's sphere, else inside a's; dist from the last sphere tested.
bool InsideEitherSphere(const Waypoint& a, const Waypoint& b, const Vector3& p, f32& dist)
{
    // b is tested first, so when both spheres hold p, dist is b's (negative) excess; when neither
    // does, it is a's.
    dist = (p - b.GetPosition()).Length() - b.m_fRadius;
    if (dist < 0.0f)
        return true;
    dist = (p - a.GetPosition()).Length() - a.m_fRadius;
    return dist < 0.0f;
}

// A scene query's gatherer: every volume box (or box of a kind derived from it) it meets, into the
// vector data points to.
Handle<BaseTarget> GatherVolumeBoxes(Handle<BaseTarget> object, const AxisAlignedBoundingBox*, void* data)
{
    // Always returns a null handle, so nothing is reported as found and the boxes come back only
    // through data.
    const Handle<VolumeBox> box = HandleAs<VolumeBox>(object);
    if (box.IsValid())
        static_cast<std::vector<VolumeBox*>*>(data)->push_back(box.Ptr());
    return Handle<BaseTarget>();
}
}

bool LegHasLength(const Waypoint& a, const Waypoint& b)
{
    const Vector3 d = b.GetPosition() - a.GetPosition();
    // An exact test: only waypoints at the very same position make a leg without length, whose
    // cone LegConeExcess could not compute.
    return d.DotProduct(d) != 0.0f;
}

// foot is p's foot on the line through both waypoints, s its distance from a over the leg's
// length, and the radius blends from a's to b's. Example: a at the origin with radius 100, b at
// (1000, 0, 0) with radius 200, p at (500, 120, 0): foot (500, 0, 0), s 0.5, radius 150, result
// 120 - 150 = -30, inside by 30.
f32 LegConeExcess(const Waypoint& a, const Waypoint& b, const Vector3& p, Vector3& foot)
{
    const Vector3 A = a.GetPosition();
    const Vector3 d = b.GetPosition() - A;
    foot = A + d * ((p - A).DotProduct(d) / d.DotProduct(d));
    const f32 s = (foot - A).Length() / d.Length();
    return (p - foot).Length() - ((1.0f - s) * a.m_fRadius + s * b.m_fRadius);
}

bool PointInsideSpecificPathDefinedByNodes(Handle<Waypoint> a, Handle<Waypoint> b, Vector3 p, Vector3& closest,
                                           f32& dist)
{
    // A null handle at either end answers false and leaves closest and dist as they were.
    return a.IsValid() && b.IsValid() && LegShape(*a, *b).Holds(p, closest, dist);
}

bool CalculateClosestPositionToPath(Handle<Actor> actor, const Vector3& p, Vector3& out, Handle<Waypoint> a,
                                    Handle<Waypoint> b)
{
    // Without both ends there is no leg: p itself is given back, reported as not inside.
    if (a.IsNull() || b.IsNull())
    {
        out = p;
        return false;
    }
    return LegShape(*a, *b).ClosestPosition(actor, p, out);
}

// Uses planes of its own that start unmade, so there is nothing to check against the waypoints and
// Planes never compares.
LegShape::LegShape(const Waypoint& a, const Waypoint& b)
    : m_A(a), m_B(b), m_bLength(LegHasLength(a, b)), m_bChecked(true), m_Planes(m_Own)
{
}

// Uses planes kept by the caller; the first Planes call checks once that they were made for these
// waypoints.
LegShape::LegShape(const Waypoint& a, const Waypoint& b, LegPlanes& kept)
    : m_A(a), m_B(b), m_bLength(LegHasLength(a, b)), m_bChecked(false), m_Planes(kept)
{
}

LegPlanes& LegShape::Planes()
{
    if (m_bChecked)
        return m_Planes;
    m_bChecked = true;
    // Compared bit for bit: planes made from equal inputs are the same to the last bit.
    const std::array<Vector3, 4> inputs = {m_A.GetPosition(), m_B.GetPosition(), m_A.GetNormal(), m_B.GetNormal()};
    // Any change in either waypoint's position or normal clears the kept planes so the caps and
    // floor are rebuilt; a bit difference with equal values, such as -0 and 0, costs only a
    // rebuild.
    if (std::memcmp(&inputs, &m_Planes.m_aMadeFor, sizeof inputs) != 0)
    {
        m_Planes = LegPlanes();
        m_Planes.m_aMadeFor = inputs;
    }
    return m_Planes;
}

bool LegShape::Holds(const Vector3& p, Vector3& closest, f32& dist)
{
    if (!m_bLength)
    {
        // No leg between them: the spheres alone.
        closest = m_A.GetPosition();
        return InsideEitherSphere(m_A, m_B, p, dist);
    }
    // LegConeExcess leaves the foot in closest, which ClosestPosition later needs.
    dist = LegConeExcess(m_A, m_B, p, closest);
    return HoldsGivenCone(p, dist);
}

bool LegShape::Excludes(const Vector3& x)
{
    f32 dist = 0.0f;
    // Unlike Holds, the cone is not consulted: a point counts as excluded only when it is in
    // neither sphere and not between the caps.
    return !InsideEitherSphere(m_A, m_B, x, dist) && !BetweenCaps(x);
}

bool LegShape::HoldsGivenCone(const Vector3& p, f32& dist)
{
    // Outside the cone dist keeps the cone excess; past this test it is overwritten by the sphere
    // tests' excess, even when the caps decide.
    if (dist > 0.0f)
        return false;
    return InsideEitherSphere(m_A, m_B, p, dist) || BetweenCaps(p);
}

bool LegShape::BetweenCaps(const Vector3& p)
{
    LegPlanes& planes = Planes();
    if (!planes.m_bCaps)
    {
        const Vector3 A = m_A.GetPosition(), B = m_B.GetPosition();
        // side is normal to the plane of the leg and a's normal; each cap plane holds its
        // waypoint's normal and this side direction, so it cuts across the leg at that end.
        const Vector3 side = PlaneThrough(A, A + m_A.GetNormal(), B).Normal();
        planes.m_EndCap = PlaneThrough(B, B + m_B.GetNormal(), B + side);
        planes.m_StartCap = PlaneThrough(A, A + m_A.GetNormal(), A + side);
        planes.m_bCaps = true;
    }
    // A point on the end cap counts between, one on the start cap does not.
    return planes.m_EndCap.DistanceToPoint(p) >= 0.0f && planes.m_StartCap.DistanceToPoint(p) < 0.0f;
}

bool LegShape::ClosestPosition(const Handle<Actor>& actor, const Vector3& p, Vector3& out)
{
    Vector3 foot;
    f32 excess = 0.0f;
    const bool bInside = Holds(p, foot, excess);
    return Closest(actor, p, bInside, foot, excess, out);
}

bool LegShape::ClosestPositionPastCone(const Handle<Actor>& actor, const Vector3& p, const Vector3& foot, f32 excess,
                                       Vector3& out)
{
    // For callers that already have the cone's foot and excess, so the cone is not computed again.
    const bool bInside = HoldsGivenCone(p, excess);
    return Closest(actor, p, bInside, foot, excess, out);
}

bool LegShape::Closest(const Handle<Actor>& actor, const Vector3& p, bool bInside, const Vector3& foot, f32 excess,
                       Vector3& out)
{
    const Vector3 A = m_A.GetPosition(), B = m_B.GetPosition();
    LegPlanes& planes = Planes();
    if (!planes.m_bFloor)
    {
        // The floor plane holds the leg and the direction across it that is normal to b's normal.
        const Vector3 side = PlaneThrough(A, B, B + m_B.GetNormal()).Normal();
        planes.m_Floor = PlaneThrough(A, B, B + side);
        planes.m_bFloor = true;
    }
    const Vector3 q = Project(planes.m_Floor, p);
    if (bInside)
    {
        out = q;
        return true;
    }
    const AISkeletonSetInfo* pAISSI = actor.IsValid() ? GetSkeletonSetInfo(actor) : nullptr;
    VEK_ASSERT(pAISSI);
    // g, the distance an anchor may stay from a goal, keeps the result that far in from the edge;
    // without skeleton info it is 0.
    const f32 g = pAISSI ? pAISSI->m_fSuccessfulAnchorDistanceFromGoal : 0.0f;
    Vector3 unused;
    f32 footExcess = 0.0f;
    // The foot lies outside the leg when p is beyond either end of it.
    if (!Holds(foot, unused, footExcess))
    {
        // Beyond an end of the leg: into the nearer end's sphere.
        const Waypoint& w = (p - A).Length() < (p - B).Length() ? m_A : m_B;
        // Example: radius 100 and g 10 give a point 90 from the nearer waypoint toward p's place
        // on the floor.
        out = w.GetPosition() + (q - w.GetPosition()).GetNormalised() * (w.m_fRadius - g);
        return false;
    }
    // Example: excess 30 and g 10 move the point 40 from p's place on the floor toward the leg's
    // line.
    out = q - (q - foot).GetNormalised() * (excess + g);
    return false;
}

Handle<BaseTarget> InsideVolumeBoxCallback(Handle<BaseTarget> object, const AxisAlignedBoundingBox*, void* data)
{
    const Handle<VolumeBox> box = HandleAs<VolumeBox>(object);
    // Answering the object makes the scene query's result valid, which PointInsidePath reads as
    // inside a box.
    return box.IsValid() && box->Inside(*static_cast<const Vector3*>(data)) ? object : Handle<BaseTarget>();
}

// ---------------------------------------------------------------------------------------------
// Along the path

bool AIPath::VolumeBoxesCount() const
{
    return m_hOwner.IsValid() && !(GetAttributeFlags(m_hOwner) & kIgnoreVolumeBoxesAttribute);
}

bool AIPath::PointInsideSpecificPath(Vector3 p, Vector3& closest, f32& dist, int i, int j) const
{
    return PointInsideSpecificPathDefinedByNodes(Relevant(i), Relevant(j), p, closest, dist);
}

bool AIPath::PointInsidePath(Vector3 p, Vector3& closest, f32& dist)
{
    // Cleared on each call, so it speaks only for the latest test; a volume box hit returns
    // without touching closest or dist.
    m_bInPreviousLeg = 0;
    if (VolumeBoxesCount())
    {
        const Handle<SceneBase> scene = m_hOwner->GetScene();
        const AxisAlignedBoundingBox box = VolumeBoxQueryAbout(p);
        if (scene.IsValid() && scene->ContainObjects(CLASSOF(VolumeBox), &InsideVolumeBoxCallback, &p, &box).IsValid())
            return true;
    }
    return PointInsideLegs(p, closest, dist);
}

std::vector<VolumeBox*> AIPath::VolumeBoxesAbout(std::span<const Vector3> points) const
{
    std::vector<VolumeBox*> boxes;
    const Handle<SceneBase> scene = VolumeBoxesCount() ? m_hOwner->GetScene() : Handle<SceneBase>();
    if (scene.IsNull() || points.empty())
        return boxes;
    // One box covering every point's query box, so a single scene walk serves all the points.
    AxisAlignedBoundingBox all = VolumeBoxQueryAbout(points[0]);
    for (const Vector3& p : points.subspan(1))
        all.Add(VolumeBoxQueryAbout(p));
    scene->ContainObjects(CLASSOF(VolumeBox), &GatherVolumeBoxes, &boxes, &all);
    return boxes;
}

bool AIPath::PointInsidePath(Vector3 p, Vector3& closest, f32& dist, const std::vector<VolumeBox*>& boxes)
{
    m_bInPreviousLeg = 0;
    // The bounds check keeps each point to the boxes its own query would have met before the exact
    // test.
    const AxisAlignedBoundingBox about = VolumeBoxQueryAbout(p);
    for (VolumeBox* box : boxes)
        if (box->m_Bounds.Intersect(about) && box->Inside(p))
            return true;
    return PointInsideLegs(p, closest, dist);
}

bool AIPath::PointInsideLegs(Vector3 p, Vector3& closest, f32& dist)
{
    if (PointInsideSpecificPath(p, closest, dist, NODE_CURRENT, NODE_NEXT))
        return true;
    Vector3 otherClosest;
    f32 otherDist = 0.0f;
    // The next leg is tested only when a following waypoint exists: with 5 waypoints, index 2
    // tests it and index 3 does not.
    bool bInside = m_iCurrentNode < m_iNumNodes - 2 &&
                   PointInsideSpecificPath(p, otherClosest, otherDist, NODE_NEXT, NODE_FOLLOWING);
    if (!bInside && m_iCurrentNode > 0 &&
        PointInsideSpecificPath(p, otherClosest, otherDist, NODE_PREVIOUS, NODE_CURRENT))
    {
        bInside = true;
        m_bInPreviousLeg = 1;
    }
    // When no leg holds p, closest and dist keep whatever the current leg's test left.
    if (bInside)
    {
        closest = otherClosest;
        dist = otherDist;
    }
    return bInside;
}

bool AIPath::ActorInsidePath(Handle<Actor> actor, Vector3& closest)
{
    if (actor.IsNull())
        return false;
    const Vector3 anchors[] = {actor->GetActiveAnchorPos(), actor->GetNextAnchorPos()};
    const std::vector<VolumeBox*> boxes = VolumeBoxesAbout(anchors);
    f32 dist = 0.0f;
    // The second anchor is tested only when the first is inside, so then m_vClosestPos comes from
    // the first.
    const bool bInside = PointInsidePath(anchors[0], m_vClosestPos, dist, boxes) &&
                         PointInsidePath(anchors[1], m_vClosestPos, dist, boxes);
    closest = m_vClosestPos;
    return bInside;
}

Vector3 AIPath::ClosestPointInsideLeg(Handle<Actor> actor) const
{
    if (actor.IsNull())
        return Vector3::Zero;
    // Without a next waypoint there is no leg: the current waypoint's sphere serves, as on a path
    // of one waypoint (the leg's own test would give the anchor itself, outside the path).
    const Handle<Waypoint>& next = m_hNextNode.IsValid() ? m_hNextNode : m_hCurrentNode;
    Vector3 out;
    CalculateClosestPositionToPath(actor, actor->GetActiveAnchorPos(), out, m_hCurrentNode, next);
    return out;
}

bool AIPath::ActorInsideNextPath() const
{
    if (m_hOwner.IsNull() || m_hCurrentNode.IsNull())
        return false;
    const Vector3 at = m_hCurrentNode->GetPosition();
    // The owner's reference point as CalcRefPos picks it about the current waypoint's position.
    const Vector3 anchor = CalcRefPos(Handle<BaseObject>(m_hOwner), AIUtils_Ref_Nearest_Anchor, &at);
    Vector3 closest;
    f32 dist = 0.0f;
    return PointInsideSpecificPath(anchor, closest, dist, NODE_NEXT, NODE_FOLLOWING);
}

bool AIPath::InsidePathStartSphere() const
{
    return m_hOwner.IsValid() && m_hCurrentNode.IsValid() &&
           (m_hOwner->GetActiveAnchorPos() - m_hCurrentNode->GetPosition()).Length() - m_hCurrentNode->m_fRadius < 0.0f;
}

bool AIPath::InsidePathEndSphere() const
{
    return m_hOwner.IsValid() && m_hNextNode.IsValid() &&
           (m_hOwner->GetActiveAnchorPos() - m_hNextNode->GetPosition()).Length() - m_hNextNode->m_fRadius < 0.0f;
}

bool AIPath::IsPathClear(const Vector3& from, const Vector3& to)
{
    const Vector3 along = to - from;
    const int n = std::max(int(along.Length() / kSampleSpacing), kMinSampleSteps);
    std::vector<Vector3> samples(size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
        samples[size_t(i)] = from + along * (f32(i) * (1.0f / f32(n)));
    const std::vector<VolumeBox*> boxes = VolumeBoxesAbout(samples);
    Vector3 closest;
    f32 dist = 0.0f;
    for (const Vector3& p : samples)
        if (!PointInsidePath(p, closest, dist, boxes))
            return false;
    return true;
}

Vector3 AIPath::CalculateFuturePosition(const Vector3& pos, f32 speed) const
{
    if (m_hOwner.IsNull())
        return pos;
    // Example: speed 300 puts the point 200 ahead along the facing; without both waypoints it
    // stays off any plane.
    const Vector3 moved = pos + m_hOwner->m_qDirection.GetHeadingDirection() * (speed / kFutureDivisor);
    if (m_hCurrentNode.IsNull() || m_hNextNode.IsNull())
        return moved;
    const Vector3 c = m_hCurrentNode->GetPosition(), n = m_hNextNode->GetPosition();
    // side is across the leg, normal to the current waypoint's normal; the plane through c, c +
    // side and n is the leg's floor.
    const Vector3 side = (n - c).CrossProduct(m_hCurrentNode->GetNormal());
    return Project(PlaneThrough(c, c + side, n), moved);
}
