#include "Common/ai/Waypoint.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/ai/AIPathGeometry.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AIUtils.h"
#include "Common/anim/AIRecords.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/math/MathFunctions.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SubSceneProxy.h"
#include "Common/scene/VolumeBox.h"

VEK_DEFINE_CLASS(Waypoint, P_Object, CLASS_WAYPOINT, "Waypoint")

namespace
{
// Scene versions at which the record changed.
constexpr u16 kConnectionFlagsVersion = 101;
constexpr u16 kConnectionCostVersion = 106;
constexpr u16 kNewFormVersion = 45;
constexpr u16 kOldWordDroppedVersion = 117;
constexpr u16 kWideFlagsFirst16Version = 131;
constexpr u16 kGroupVersion = 134;
constexpr u16 kNormalVersion = 160;
constexpr u16 kUserDataVersion = 165;
constexpr u16 kWideFlagsVersion = 179;

// The fewest bytes a stored connection takes: a null handle's class ID.
constexpr u32 kMinConnectionBytes = 4;

// The nearest-edge search: how far a waypoint may lie from the position, and how the query box
// grows with the actor's size.
constexpr f32 kReach = 4000.0f;
constexpr f32 kReachPerActorWidth = 500.0f;
constexpr f32 kQueryHeightShare = 0.125f;

// A transition kind of the waypoint, in the order they are tested, and the attribute flag of
// the actor that closes it.
struct TransitionRule
{
    u32 m_dwKind;
    u16 m_wClosedBy;
};
constexpr TransitionRule kTransitionRules[] = {
    {0x2, 0x20}, {0x4, 0x4}, {0x8, 0x8}, {0x10, 0x10}, {0x200, 0x4},
};
// The actor attribute flag that keeps an actor off wall waypoints.
constexpr u16 kNoWallsAttribute = 0x2;
// The actor attribute flag that keeps volume boxes from changing the point to head for.
constexpr u16 kIgnoreVolumeBoxesAttribute = 0x40;

// The actor's AI attribute flags; none without an actor.
u16 AttributesOf(const Handle<Actor>& actor)
{
    return actor.IsValid() ? GetAttributeFlags(actor) : u16(0);
}

// Bit n of the groups, for a group index the 32 bits can hold.
bool InGroups(const Flags& groups, u16 index)
{
    return index < 32 && groups.TestFlags(1u << index);
}

// The state of FindClosestNode's scene queries.
struct ClosestSearch
{
    f32 m_fBestDistance = 3.4028235e38f;
    Handle<Waypoint> m_hClosest, m_hSecond;
    Vector3 m_vPosition; // the position asked about
    Vector3 m_vPoint;    // the point to head for on the best edge
    Waypoint::PassRules m_Rules; // of the actor asking
    f32 m_fAnchorDistance = 0.0f; // the actor's, by which the point to head for lies inside an edge
    bool m_bHeld = false;         // an edge holds the position: the waypoints are done
    std::vector<Handle<BaseTarget>> m_aVolumeBoxes; // met in the walk, in its order
};

// Slack for rounding between the bound below and the exact test.
constexpr f32 kBoundSlack = 1.0f;

// Whether the leg from w to next (with length) may hold the position or give a point nearer than
// the best so far; false spares the exact test of a leg that can do neither. A position outside
// the cone about the leg is not held, and the exact test's point then lies the cone excess plus
// the anchor distance from the position's foot on the leg's floor, or, when the leg does not hold
// that foot, inside the nearer waypoint's sphere by the anchor distance: the nearer of the two
// bounds how near it can be, and the second alone when the leg excludes the foot. The position's
// cone excess and foot are left for the exact test.
bool MayBeNearer(const ClosestSearch& search, LegShape& leg, const Waypoint& w, const Waypoint& next, f32& excess,
                 Vector3& foot)
{
    const Vector3& p = search.m_vPosition;
    excess = LegConeExcess(w, next, p, foot);
    if (!(excess > 0.0f))
        return true;
    const f32 g = search.m_fAnchorDistance;
    const Waypoint& end = (p - w.GetPosition()).Length() < (p - next.GetPosition()).Length() ? w : next;
    const f32 endBound = (p - end.GetPosition()).Length() - std::fabs(end.m_fRadius - g);
    const auto beyond = [&](f32 bound) { return bound - kBoundSlack >= search.m_fBestDistance; };
    if (beyond(std::min(std::fabs(excess + g), endBound)))
        return false;
    return !(beyond(endBound) && leg.Excludes(foot));
}

// The exact test of the connection from w, leading to a live next, when it may hold the position
// or beat the best so far; true when it holds the position (the search ends there).
bool TestEdge(ClosestSearch& search, const Handle<Waypoint>& w, PathConnection& connection, Waypoint& next)
{
    LegShape leg(*w, next, connection.m_Planes);
    Vector3 foot;
    f32 excess = 0.0f;
    if ((leg.HasLength() && !MayBeNearer(search, leg, *w, next, excess, foot)) ||
        !w->CanActorPass(search.m_Rules, next, true) || w->IsTransitionConnection(next))
        return false;
    Vector3 p;
    const bool bInside = leg.HasLength()
                             ? leg.ClosestPositionPastCone(search.m_Rules.m_hActor, search.m_vPosition, foot, excess, p)
                             : leg.ClosestPosition(search.m_Rules.m_hActor, search.m_vPosition, p);
    const f32 d = bInside ? 0.0f : (p - search.m_vPosition).Length();
    if (bInside || d < search.m_fBestDistance)
    {
        search.m_vPoint = p;
        search.m_fBestDistance = d;
        search.m_hClosest = w;
        search.m_hSecond = Handle<Waypoint>(&next);
    }
    return bInside;
}

Handle<BaseTarget> CheckDistanceOfNode(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pData)
{
    auto& search = *static_cast<ClosestSearch*>(pData);
    const Handle<Waypoint> w = HandleAs<Waypoint>(target);
    if (w.IsNull() || (w->GetPosition() - search.m_vPosition).Length() >= kReach)
        return Handle<BaseTarget>();
    for (int i = 0; i < w->GetNumConnections(); ++i)
    {
        PathConnection& connection = *w->GetConnection(i);
        Waypoint* next = connection.m_hNextPathNode.Ptr();
        if (next && !next->IsDestroyed() && TestEdge(search, w, connection, *next))
            return target;
    }
    return Handle<BaseTarget>();
}

// FindClosestNode's one walk of the scene: the waypoints until an edge holds the position, and
// every volume box, for the correction made once the edge is known (in the order a walk of the
// volume boxes alone would meet them).
Handle<BaseTarget> VisitNearbyObject(Handle<BaseTarget> target, const AxisAlignedBoundingBox* box, void* pData)
{
    auto& search = *static_cast<ClosestSearch*>(pData);
    if (target->IsA(CLASSOF(Waypoint)))
    {
        if (!search.m_bHeld)
            search.m_bHeld = CheckDistanceOfNode(target, box, pData).IsValid();
    }
    else if (target->IsA(CLASSOF(VolumeBox)))
        search.m_aVolumeBoxes.push_back(target);
    return Handle<BaseTarget>();
}

Handle<BaseTarget> CorrectForVolumeBoxes(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pData)
{
    auto& search = *static_cast<ClosestSearch*>(pData);
    const Handle<VolumeBox> box = HandleAs<VolumeBox>(target);
    if (box.IsNull() || !box->Inside(search.m_vPosition) ||
        !(box->Inside(search.m_hClosest->GetPosition()) || box->Inside(search.m_hSecond->GetPosition())))
        return Handle<BaseTarget>();
    search.m_vPoint = search.m_vPosition;
    return target;
}
}

void PathConnection::Serialize(Archive& ar)
{
    // A connection is the way to its next waypoint: one naming no waypoint cuts the network.
    m_hNextPathNode.Serialize(ar, {"one of its connections", true});
    if (ar.Version() >= kConnectionFlagsVersion)
        Flags16::Serialize(ar);
    if (ar.Version() < kConnectionCostVersion)
        return;
    ar.Serialize(m_fConnectionCost);
}

// No stored coordinate lies further out than kMaxStoredCoordinate, so no edge is longer: a cost
// beyond that below zero, or not a number, is damage.
bool PathConnection::CostIsSound() const
{
    return std::isfinite(m_fConnectionCost) && m_fConnectionCost >= -kMaxStoredCoordinate;
}

Waypoint::Waypoint()
    : m_Flags(0), m_fRadius(200.0f), m_vNormal(0.0f, 0.0f, 1.0f), m_dwUserData(0), m_apConnections(nullptr),
      m_nConnections(0), m_nGroupIndex(0)
{
}

Waypoint::~Waypoint()
{
    FreeConnections();
}

void Waypoint::FreeConnections()
{
    for (int i = m_nConnections - 1; i >= 0; --i)
        delete m_apConnections[i];
    S_Mem::Free(m_apConnections);
    m_apConnections = nullptr;
    m_nConnections = 0;
}

bool Waypoint::AllocConnections(int n)
{
    FreeConnections();
    if (n <= 0)
        return true;
    m_apConnections = static_cast<PathConnection**>(S_Mem::Alloc(u32(n) * sizeof(PathConnection*), false));
    if (!m_apConnections)
        return false;
    for (; m_nConnections < n; ++m_nConnections)
        m_apConnections[m_nConnections] = new PathConnection;
    return true;
}

void Waypoint::Destroy()
{
    FreeConnections();
    P_Object::Destroy();
}

void Waypoint::Serialize(Archive& ar)
{
    P_Object::Serialize(ar);
    const u16 v = ar.Version();
    if (v < kWideFlagsFirst16Version)
    {
        Flags16 old(0);
        old.Serialize(ar);
        m_Flags.SetFlags(old.m_dwFlags);
    }
    if (v < kNewFormVersion)
        SerializeOldWaypoint(ar);
    else
    {
        if (v < kWideFlagsFirst16Version)
            m_Flags = Flags(0);
        else if (v < kWideFlagsVersion)
        {
            Flags16 narrow(u16(m_Flags.m_dwFlags));
            narrow.Serialize(ar);
            m_Flags.SetFlags(narrow.m_dwFlags);
        }
        else
            m_Flags.Serialize(ar);
        if (v >= kGroupVersion)
            ar.Serialize(m_nGroupIndex);
        if (v < kOldWordDroppedVersion)
            SerializeOld(ar);
        SerializeOldWaypoint(ar);
    }
    if (v >= kNormalVersion)
    {
        m_vNormal.Serialize(ar);
        ar.Serialize(m_fRadius);
    }
    if (ar.IsLoading() && !ar.IsFailed() && !CheckShape(ar))
        return;
    if (v >= kUserDataVersion)
        ar.Serialize(m_dwUserData);
}

bool Waypoint::CheckShape(Archive& ar) const
{
    // The tube tests and the corner point take their planes through the normal and scale by the
    // radius: a normal that is not finite or has no direction, or a radius that is not a number
    // or lies beyond any level's reach, can only be damage.
    if (!InReach(m_vNormal) || m_vNormal.DotProduct(m_vNormal) == 0.0f)
        return Refuse(ar, "normal", "is not finite or of zero length");
    return InReach(m_fRadius) || Refuse(ar, "radius", "is not finite or too far out");
}

bool Waypoint::Refuse(Archive& ar, const char* what, const char* fault) const
{
    const std::string reason = std::string("the ") + what + " of " + IdentityText() + " " + fault;
    ErrorDialog(("Bad waypoint " + std::string(what) + " in Waypoint::Serialize()").c_str(), __FILE__, __LINE__);
    ar.FailWith(reason);
    return false;
}

void Waypoint::SerializeOld(Archive& ar)
{
    u32 dropped = 0;
    ar.Serialize(dropped);
}

void Waypoint::SerializeOldWaypoint(Archive& ar)
{
    u16 count = m_nConnections;
    ar.Serialize(count);
    if (ar.IsLoading() && !(ar.CheckCount(count, kMinConnectionBytes) && AllocConnections(count)))
    {
        FreeConnections();
        ar.Fail();
        return;
    }
    for (int i = 0; i < m_nConnections && !ar.IsFailed(); ++i)
    {
        m_apConnections[i]->Serialize(ar);
        if (ar.IsLoading() && !ar.IsFailed() && !m_apConnections[i]->CostIsSound())
            Refuse(ar, "connection cost", "is not finite or far below zero");
    }
}

u8 Waypoint::GetType() const
{
    const f32 pitch = m_vNormal.Pitch();
    if (pitch > VEK_PI * 0.25f)
        return TYPE_FLOOR;
    return pitch < -VEK_PI * 0.25f ? TYPE_CEILING : TYPE_WALL;
}

bool Waypoint::IsTransitionConnection(const Handle<Waypoint>& next) const
{
    return next.IsValid() && IsTransitionConnection(*next);
}

bool Waypoint::IsTransitionConnection(const Waypoint& next) const
{
    return next.m_Flags.TestFlags(TRANSITION_END) && m_Flags.TestFlags(TRANSITION_KINDS);
}

bool Waypoint::CanActorPassPathNode(Handle<Actor> actor, Handle<Waypoint> next, bool bPermissive) const
{
    return next.IsValid() && CanActorPass(RulesFor(actor), *next, bPermissive);
}

Waypoint::PassRules Waypoint::RulesFor(Handle<Actor> actor)
{
    PassRules rules;
    rules.m_hActor = actor;
    rules.m_bGrouped = actor.IsValid() && actor->GetVarFlags(kGroupsVar, rules.m_Groups);
    rules.m_wAttributes = AttributesOf(actor);
    return rules;
}

bool Waypoint::CanActorPass(const PassRules& rules, const Waypoint& next, bool bPermissive) const
{
    if (rules.m_bGrouped && !(InGroups(rules.m_Groups, m_nGroupIndex) && InGroups(rules.m_Groups, next.m_nGroupIndex)))
        return false;
    const u16 attributes = rules.m_wAttributes;
    if ((attributes & kNoWallsAttribute) && GetType() == TYPE_WALL)
        return false;
    if (next.m_Flags.TestFlags(TRANSITION_END))
        for (const TransitionRule& rule : kTransitionRules)
            if (m_Flags.TestFlags(rule.m_dwKind))
            {
                if (attributes & rule.m_wClosedBy)
                    return false;
                break;
            }
    const Handle<ControlledObject> parent = GetParent();
    if (parent.IsNull())
        return true;
    if (!parent->IsA(CLASSOF(Entity)))
        return false;
    if (parent->IsA(CLASSOF(SubSceneProxy)))
        return true;
    Flags objectFlags(0);
    if (!parent->GetVarFlags(kObjectFlagsVar, objectFlags))
        return false;
    if (objectFlags.TestFlags(OBJECT_PASSABLE) || bPermissive)
        return true;
    return !objectFlags.TestFlags(OBJECT_CLOSED) &&
           static_cast<Entity&>(*parent).CanManipulate(Handle<AnimObject>(rules.m_hActor));
}

Handle<Waypoint> Waypoint::GetBestRunAwayPoint(const Vector3& danger)
{
    const f32 d0 = (GetPosition() - danger).Length();
    Handle<Waypoint> best(this);
    for (int i = 0; i < m_nConnections; ++i)
    {
        Handle<Waypoint> next = m_apConnections[i]->GetNextPathNode();
        if (next.Validate() && (next->GetPosition() - danger).Length() > d0)
            best = next;
    }
    return best;
}

void Waypoint::FindClosestNode(Handle<Scene> scene, unsigned long, Handle<Actor> actor, Vector3& position,
                               Handle<Waypoint>& closest, Handle<Waypoint>& second)
{
    if (scene.IsNull())
        return;
    // The legs are measured by the actor's AI data: without it (a skeleton refused or missing) no
    // node is the actor's, no path is searched and the actor stands.
    const AISkeletonSetInfo* pSet = actor.IsValid() ? GetSkeletonSetInfo(actor) : nullptr;
    if (actor.IsValid() && !pSet)
        return SayNoAIData();
    f32 width = 0.0f;
    if (actor.IsValid())
    {
        const Vector3 extent = actor->m_Bounds.m_vecMax - actor->m_Bounds.m_vecMin;
        width = std::max(extent.x, extent.y);
    }
    const f32 h = std::max(kReachPerActorWidth * width, kReach);
    const Vector3 half(h, h, h * kQueryHeightShare);
    const AxisAlignedBoundingBox box = {position - half, position + half};
    ClosestSearch search;
    search.m_vPosition = position;
    search.m_vPoint = position;
    search.m_Rules = Waypoint::RulesFor(actor);
    search.m_fAnchorDistance = pSet ? pSet->m_fSuccessfulAnchorDistanceFromGoal : 0.0f;
    scene->ContainObjects(nullptr, &VisitNearbyObject, &search, &box);
    closest = search.m_hClosest;
    second = search.m_hSecond;
    if (closest.IsValid() && second.IsValid() && !(AttributesOf(actor) & kIgnoreVolumeBoxesAttribute))
        for (const Handle<BaseTarget>& volume : search.m_aVolumeBoxes)
            if (CorrectForVolumeBoxes(volume, &box, &search).IsValid())
                break;
    if (closest.IsValid())
        position = search.m_vPoint;
}
