// The tube tests of paths: a point inside a leg, inside the path around the current leg (or in a
// volume box), an actor inside it, a straight line inside it, the nearest point inside a leg and
// where the actor will be a moment from now.

#include "Common/ai/AIPathGeometry.h"

#include <algorithm>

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

Vector3 Project(const Plane& plane, const Vector3& p)
{
    return p - plane.Normal() * plane.DistanceToPoint(p);
}

// Inside b's sphere, else inside a's; dist from the last sphere tested.
bool InsideEitherSphere(const Waypoint& a, const Waypoint& b, const Vector3& p, f32& dist)
{
    dist = (p - b.GetPosition()).Length() - b.m_fRadius;
    if (dist < 0.0f)
        return true;
    dist = (p - a.GetPosition()).Length() - a.m_fRadius;
    return dist < 0.0f;
}
}

bool LegHasLength(const Waypoint& a, const Waypoint& b)
{
    const Vector3 d = b.GetPosition() - a.GetPosition();
    return d.DotProduct(d) != 0.0f;
}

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
    if (a.IsNull() || b.IsNull())
        return false;
    const Vector3 A = a->GetPosition(), B = b->GetPosition();
    if (!LegHasLength(*a, *b))
    {
        // No leg between them: the spheres alone.
        closest = A;
        return InsideEitherSphere(*a, *b, p, dist);
    }
    dist = LegConeExcess(*a, *b, p, closest);
    if (dist > 0.0f)
        return false;
    if (InsideEitherSphere(*a, *b, p, dist))
        return true;
    const Vector3 side = PlaneThrough(A, A + a->GetNormal(), B).Normal();
    const Plane endCap = PlaneThrough(B, B + b->GetNormal(), B + side);
    const Plane startCap = PlaneThrough(A, A + a->GetNormal(), A + side);
    return endCap.DistanceToPoint(p) >= 0.0f && startCap.DistanceToPoint(p) < 0.0f;
}

bool CalculateClosestPositionToPath(Handle<Actor> actor, const Vector3& p, Vector3& out, Handle<Waypoint> a,
                                    Handle<Waypoint> b)
{
    if (a.IsNull() || b.IsNull())
    {
        out = p;
        return false;
    }
    const Vector3 A = a->GetPosition(), B = b->GetPosition();
    const Vector3 side = PlaneThrough(A, B, B + b->GetNormal()).Normal();
    const Vector3 q = Project(PlaneThrough(A, B, B + side), p);
    Vector3 foot;
    f32 excess = 0.0f;
    if (PointInsideSpecificPathDefinedByNodes(a, b, p, foot, excess))
    {
        out = q;
        return true;
    }
    const AISkeletonSetInfo* pAISSI = actor.IsValid() ? GetSkeletonSetInfo(actor) : nullptr;
    VEK_ASSERT(pAISSI);
    const f32 g = pAISSI ? pAISSI->m_fSuccessfulAnchorDistanceFromGoal : 0.0f;
    Vector3 unused;
    f32 footExcess = 0.0f;
    if (!PointInsideSpecificPathDefinedByNodes(a, b, foot, unused, footExcess))
    {
        // Beyond an end of the leg: into the nearer end's sphere.
        const Waypoint& w = (p - A).Length() < (p - B).Length() ? *a : *b;
        out = w.GetPosition() + (q - w.GetPosition()).GetNormalised() * (w.m_fRadius - g);
        return false;
    }
    out = q - (q - foot).GetNormalised() * (excess + g);
    return false;
}

Handle<BaseTarget> InsideVolumeBoxCallback(Handle<BaseTarget> object, const AxisAlignedBoundingBox*, void* data)
{
    const Handle<VolumeBox> box = HandleAs<VolumeBox>(object);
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
    m_bInPreviousLeg = 0;
    if (VolumeBoxesCount())
    {
        const Handle<SceneBase> scene = m_hOwner->GetScene();
        const AxisAlignedBoundingBox box = {p - kVolumeBoxReach, p + kVolumeBoxReach};
        if (scene.IsValid() && scene->ContainObjects(CLASSOF(VolumeBox), &InsideVolumeBoxCallback, &p, &box).IsValid())
            return true;
    }
    if (PointInsideSpecificPath(p, closest, dist, NODE_CURRENT, NODE_NEXT))
        return true;
    Vector3 otherClosest;
    f32 otherDist = 0.0f;
    bool bInside = m_iCurrentNode < m_iNumNodes - 2 &&
                   PointInsideSpecificPath(p, otherClosest, otherDist, NODE_NEXT, NODE_FOLLOWING);
    if (!bInside && m_iCurrentNode > 0 &&
        PointInsideSpecificPath(p, otherClosest, otherDist, NODE_PREVIOUS, NODE_CURRENT))
    {
        bInside = true;
        m_bInPreviousLeg = 1;
    }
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
    f32 dist = 0.0f;
    const bool bInside = PointInsidePath(actor->GetActiveAnchorPos(), m_vClosestPos, dist) &&
                         PointInsidePath(actor->GetNextAnchorPos(), m_vClosestPos, dist);
    closest = m_vClosestPos;
    return bInside;
}

bool AIPath::ActorInsideNextPath() const
{
    if (m_hOwner.IsNull() || m_hCurrentNode.IsNull())
        return false;
    const Vector3 at = m_hCurrentNode->GetPosition();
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
    Vector3 closest;
    f32 dist = 0.0f;
    for (int i = 0; i <= n; ++i)
        if (!PointInsidePath(from + along * (f32(i) * (1.0f / f32(n))), closest, dist))
            return false;
    return true;
}

Vector3 AIPath::CalculateFuturePosition(const Vector3& pos, f32 speed) const
{
    if (m_hOwner.IsNull())
        return pos;
    const Vector3 moved = pos + m_hOwner->m_qDirection.GetHeadingDirection() * (speed / kFutureDivisor);
    if (m_hCurrentNode.IsNull() || m_hNextNode.IsNull())
        return moved;
    const Vector3 c = m_hCurrentNode->GetPosition(), n = m_hNextNode->GetPosition();
    const Vector3 side = (n - c).CrossProduct(m_hCurrentNode->GetNormal());
    return Project(PlaneThrough(c, c + side, n), moved);
}
