// The route of a path and its legs: building it from a search's chain, advancing leg by leg, the
// goal point of each leg (inside the corner of a turn), the description of the coming leg, and
// the stored record.

#include "Common/ai/AIPath.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIPathSearch.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/Waypoint.h"
#include "Common/anim/AIRecords.h"
#include "Common/base/Archive.h"
#include "Common/base/GeneralLog.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/Plane.h"
#include "Common/object/SceneBase.h"
#include "Common/scene/Entity.h"

namespace
{
// Scene versions at which the record grew.
constexpr u16 kFollowingStateVersion = 163;
constexpr u16 kSuccessRadiusVersion = 167;
// A stored route handle: at least its class ID.
constexpr u32 kMinHandleBytes = 4;

// A turn at the next waypoint below this is walked straight through it.
constexpr f32 kStraightTurn = VEK_PI / 8.0f;
// How far inside a turn's corner the goal lies without the owner's own distance.
constexpr f32 kDefaultAnchorDistance = 40.0f;

// The special legs: the current waypoint's transition kind and the leg's bit, in test order.
struct SpecialLeg
{
    // Transition-kind bit tested on the current waypoint.
    u32 m_dwKind;
    // PathInfo flag set when that kind matches.
    u32 m_dwBit;
};
// Tested in this order; the first kind the current waypoint has wins, and later ones are ignored.
constexpr SpecialLeg kSpecialLegs[] = {
    {0x2, PathInfo::SPECIAL_KIND_2},   {0x4, PathInfo::SPECIAL_KIND_4},     {0x8, PathInfo::SPECIAL_KIND_8},
    {0x10, PathInfo::SPECIAL_KIND_10}, {0x200, PathInfo::SPECIAL_KIND_200},
};
// At most one grab variant is added: the first in this order that matches.
constexpr SpecialLeg kGrabVariants[] = {
    {0x20, PathInfo::GRAB_20}, {0x40, PathInfo::GRAB_40}, {0x80, PathInfo::GRAB_80}, {0x100, PathInfo::GRAB_100},
};

// The bit of a change of waypoint type, going up or down: [current type][next type][up].
constexpr u32 kTypeChange[3][3][2] = {
    // from floor: to floor, wall, ceiling
    {{0, 0}, {PathInfo::FLOOR_TO_WALL_DOWN, PathInfo::FLOOR_TO_WALL_UP}, {PathInfo::FLOOR_TO_CEILING, PathInfo::FLOOR_TO_CEILING}},
    // from wall
    {{PathInfo::WALL_TO_FLOOR_DOWN, PathInfo::WALL_TO_FLOOR_UP}, {0, 0}, {PathInfo::WALL_TO_CEILING_DOWN, PathInfo::WALL_TO_CEILING_UP}},
    // from ceiling
    {{PathInfo::CEILING_TO_FLOOR, PathInfo::CEILING_TO_FLOOR}, {PathInfo::CEILING_TO_WALL_DOWN, PathInfo::CEILING_TO_WALL_UP}, {0, 0}},
};

// The normal of the plane through three points; with the third point offset from the second along
// a direction, it is a vector across the line a–b and perpendicular to that direction.
Vector3 PlaneNormal(const Vector3& a, const Vector3& b, const Vector3& c)
{
    Plane plane;
    plane.Set(a, b, c);
    return plane.Normal();
}

// A missing waypoint takes the fallback position, so the geometry that uses it sees a zero-length
// leg instead of reading a null handle.
Vector3 PositionOf(const Handle<Waypoint>& w, const Vector3& fallback)
{
    return w.IsValid() ? w->GetPosition() : fallback;
}
}

AIPath::AIPath()
    : m_fSuccessRadius(0.0f), m_iNumNodes(0), m_vPathGoalPos(Vector3::Zero), m_vGoalPos(Vector3::Zero),
      m_iCurrentNode(0), m_vEndPos(Vector3::Zero), m_bOutsidePath(0), m_bInPreviousLeg(0), m_iSpeedRequest(SPEED_NONE),
      m_bGiveUp(0), m_bJoystickMethodState(true), m_bStuck(0), m_iEscapeOption(0), m_fStuckTime(0.0f),
      m_vClosestPos(Vector3::Zero), m_vTurnPlaneNormal(Vector3::Zero), m_vFlock(Vector3::Zero),
      m_vSteerTarget(Vector3::Zero), m_vFuturePos(Vector3::Zero)
{
    // The corner arrays are filled only when CalculateGoalPosition meets a turn; they stay zero
    // until then.
    std::fill(std::begin(m_aCornerA), std::end(m_aCornerA), Vector3::Zero);
    std::fill(std::begin(m_aCornerB), std::end(m_aCornerB), Vector3::Zero);
}

AIPath::~AIPath() = default;

// Any index outside the filled route or the array gives a null handle, so callers can probe past
// either end.
Handle<Waypoint> AIPath::NodeAt(int i) const
{
    return i >= 0 && i < m_iNumNodes && i < kMaxNodes ? m_hNode[i] : Handle<Waypoint>();
}

const Handle<Waypoint>& AIPath::Relevant(int i) const
{
    // Returned by reference for unknown indices, so it must outlive every call.
    static const Handle<Waypoint> s_none;
    switch (i)
    {
    case NODE_PREVIOUS:
        return m_hPreviousNode;
    case NODE_CURRENT:
        return m_hCurrentNode;
    case NODE_NEXT:
        return m_hNextNode;
    case NODE_FOLLOWING:
        return m_hFollowingNode;
    default:
        return s_none;
    }
}

u8 AIPath::CalculateWaypointType(const Handle<Waypoint>& waypoint)
{
    // A missing waypoint counts as floor when indexing the type-change table.
    return waypoint.IsValid() ? waypoint->GetType() : u8(Waypoint::TYPE_FLOOR);
}

bool AIPath::Initialise(Handle<Actor> owner, AIPathSearchNode* end, Vector3 startPos, Vector3 endPos)
{
    // A null chain asserts and fails without touching the path.
    if (!VEK_ASSERT(end))
        return false;
    m_hOwner = owner;
    // The goal starts at the start position; GetPathInfoData measures a special leg's direction
    // from it.
    m_vGoalPos = startPos;
    m_vEndPos = endPos;
    m_iNumNodes = 0;
    m_iCurrentNode = 0;
    m_bOutsidePath = m_bInPreviousLeg = 0;
    int count = 0;
    for (const AIPathSearchNode* n = end; n; n = n->m_pParent)
        ++count;
    int i = 0;
    // The chain runs from end to start, and this loop writes it reversed so that slot 0 is the
    // start; a chain longer than kMaxNodes keeps only the waypoints nearest the start. Example: a
    // chain of three that fits puts the end in slot 2, its parent in slot 1 and the root in slot
    // 0.
    for (const AIPathSearchNode* n = end; n; n = n->m_pParent, ++i)
        if (i >= count - kMaxNodes)
            m_hNode[count - i - 1] = n->m_hNode;
    m_iNumNodes = std::min(count, int(kMaxNodes));
    // A single waypoint is both current and next, has no following one, and skips the pass checks.
    if (m_iNumNodes == 1)
    {
        m_hCurrentNode = m_hNextNode = m_hNode[0];
        m_hFollowingNode = Handle<Waypoint>();
        return true;
    }
    // Stops at the first null handle; a refused pair shortens the route, and when fewer than two
    // waypoints remain Initialise fails.
    for (int k = 0; k < m_iNumNodes - 1; ++k)
    {
        if (m_hNode[k].IsNull() || m_hNode[k + 1].IsNull())
            break;
        if (!m_hNode[k]->CanActorPassPathNode(owner, m_hNode[k + 1], false))
        {
            // The refused pair's first waypoint goes too.
            m_iNumNodes = k;
            if (m_iNumNodes < 2)
                return false;
            break;
        }
    }
    DetermineRelevantNodes();
    return true;
}

void AIPath::DetermineRelevantNodes()
{
    // At the first waypoint there is no earlier one, so the previous handle keeps whatever it
    // held.
    if (m_iCurrentNode > 0)
        m_hPreviousNode = NodeAt(m_iCurrentNode - 1);
    m_hCurrentNode = NodeAt(m_iCurrentNode);
    m_hNextNode = NodeAt(m_iCurrentNode + 1);
    // Following stays null on the last leg, and CalculateGoalPosition reads that as the final leg.
    m_hFollowingNode = m_iCurrentNode + 2 < m_iNumNodes ? NodeAt(m_iCurrentNode + 2) : Handle<Waypoint>();
}

void AIPath::FollowCurrentRoot()
{
    // Does nothing without an owner or a current waypoint, or when the waypoint's root ID is all
    // ones; otherwise it re-adds the owner to its scene under that root.
    if (m_hOwner.IsNull() || m_hCurrentNode.IsNull() || m_hCurrentNode->SceneRootID() == 0xFFFFFFFFul)
        return;
    m_hOwner->AddToScene(m_hOwner->GetScene(), m_hCurrentNode->SceneRootID());
}

bool AIPath::MoveToNextPath(PathInfo& info)
{
    // Example with three waypoints: from 0 the index becomes 1 and a leg to 2 remains; from 1 it
    // becomes 2, which equals count - 1, so the path ends with the relevant handles unchanged.
    ++m_iCurrentNode;
    if (m_iCurrentNode >= m_iNumNodes - 1)
        return false;
    // Order matters: the handles come first, then the leg's description, then the goal, which
    // reads the new handles.
    DetermineRelevantNodes();
    GetPathInfoData(info);
    CalculateGoalPosition();
    FollowCurrentRoot();
    return true;
}

u8 AIPath::GetPathInfo(PathInfo& info)
{
    // A give-up raised by GetPathInfoData is reported once and then cleared.
    if (m_bGiveUp)
    {
        m_bGiveUp = 0;
        return PATH_GIVE_UP;
    }
    if (m_hOwner.IsNull())
        return PATH_OUTSIDE;
    const Vector3& anchor = m_hOwner->GetActiveAnchorPos();
    bool bReached = false;
    // Simple movement skips the radius test and advances only by being inside the coming leg.
    if (!m_hOwner->mGeneralFlags.TestFlags(Actor::GF_SIMPLE_MOVEMENT))
    {
        // SayNoAIData is called while more than one leg remains and the owner has no macro state
        // record.
        if (m_iCurrentNode < m_iNumNodes - 2 && !GetMacroStateInfo(m_hOwner))
            SayNoAIData();
        // With a success radius of 0 this test never passes.
        bReached = (m_vPathGoalPos - anchor).Length() < m_fSuccessRadius;
    }
    // Already standing inside the coming leg, from next to following, also counts as reaching the
    // goal.
    if (!bReached && m_iCurrentNode + 2 < m_iNumNodes)
    {
        Vector3 closest;
        f32 dist = 0.0f;
        bReached = PointInsideSpecificPath(anchor, closest, dist, NODE_NEXT, NODE_FOLLOWING);
    }
    // Either the outside flag or the previous-leg flag reports the actor off the path.
    if (!bReached)
        return m_bOutsidePath || m_bInPreviousLeg ? PATH_OUTSIDE : PATH_FOLLOWING;
    return MoveToNextPath(info) ? PATH_NEXT_LEG : PATH_END;
}

void AIPath::PathReInit(PathInfo& info)
{
    GetPathInfoData(info);
    CalculateGoalPosition();
}

void AIPath::GetPathInfoData(PathInfo& info)
{
    // Without a next waypoint the info is left as it was, flags included.
    if (m_hNextNode.IsNull())
        return;
    info.m_dwFlags = 0;
    const Waypoint& next = *m_hNextNode;
    const Handle<Entity> object = HandleAs<Entity>(next.GetParent());
    Flags objectFlags(0);
    if (object.IsValid() && object->GetVarFlags(Waypoint::kObjectFlagsVar, objectFlags))
    {
        // A usable object is one that is neither passable nor closed and that the owner can
        // manipulate.
        if (!objectFlags.TestFlags(Waypoint::OBJECT_PASSABLE | Waypoint::OBJECT_CLOSED) &&
            object->CanManipulate(Handle<AnimObject>(m_hOwner)))
            info.m_dwFlags |= PathInfo::USABLE_OBJECT;
        // A closed object ends the description here, and the next GetPathInfo reports give-up.
        if (objectFlags.TestFlags(Waypoint::OBJECT_CLOSED))
        {
            m_bGiveUp = 1;
            return;
        }
    }
    const Flags current = m_hCurrentNode.IsValid() ? m_hCurrentNode->m_Flags : Flags(0);
    // A next waypoint that ends a transition makes this a special leg, whose kind is read from the
    // current waypoint; the leg's direction runs from the current goal to the next waypoint.
    if (next.m_Flags.TestFlags(Waypoint::TRANSITION_END))
        for (const SpecialLeg& leg : kSpecialLegs)
            if (current.TestFlags(leg.m_dwKind))
            {
                info.m_dwFlags |= leg.m_dwBit;
                info.m_vDirection = (next.GetPosition() - m_vGoalPos).GetNormalised();
                if (current.TestFlags(Waypoint::TRANSITION_EXTRA))
                    info.m_dwFlags |= PathInfo::SPECIAL_EXTRA;
                for (const SpecialLeg& grab : kGrabVariants)
                    if (current.TestFlags(grab.m_dwKind))
                    {
                        info.m_dwFlags |= grab.m_dwBit;
                        break;
                    }
                return;
            }
    // Without a current waypoint its position falls back to the next one's, so the change counts
    // as down. Example: floor to wall going up sets FLOOR_TO_WALL_UP, while floor to floor adds no
    // bit.
    const bool bUp = PositionOf(m_hCurrentNode, next.GetPosition()).z < next.GetPosition().z;
    info.m_dwFlags |= kTypeChange[CalculateWaypointType(m_hCurrentNode)][next.GetType()][bUp ? 1 : 0];
    // The direction faces into the next waypoint's surface.
    info.m_vDirection = -next.GetNormal();
}

// Builds the four edge corners of each leg's band: the leg from current to next goes in cornersA
// and the leg from next to following in cornersB. Each end is offset by its waypoint's radius both
// ways across the leg, perpendicular to up. Even indices lie on the plus side and odd ones on the
// minus side.
void AIPath::CalculateCylinderPlaneCornerPoints(Vector3 up, Vector3* cornersA, Vector3* cornersB)
{
    const Vector3 pc = PositionOf(m_hCurrentNode, Vector3::Zero);
    const Vector3 pn = PositionOf(m_hNextNode, pc);
    const Vector3 pf = PositionOf(m_hFollowingNode, pn);
    const f32 rc = m_hCurrentNode.IsValid() ? m_hCurrentNode->m_fRadius : 0.0f;
    const f32 rn = m_hNextNode.IsValid() ? m_hNextNode->m_fRadius : 0.0f;
    const f32 rf = m_hFollowingNode.IsValid() ? m_hFollowingNode->m_fRadius : 0.0f;
    const Vector3 s1 = PlaneNormal(pc, pn, pc + up);
    const Vector3 s2 = PlaneNormal(pn, pf, pn + up);
    cornersA[0] = pc + s1 * rc;
    cornersA[1] = pc - s1 * rc;
    cornersA[2] = pn + s1 * rn;
    cornersA[3] = pn - s1 * rn;
    cornersB[0] = pn + s2 * rn;
    cornersB[1] = pn - s2 * rn;
    cornersB[2] = pf + s2 * rf;
    cornersB[3] = pf - s2 * rf;
}

void AIPath::CalculateGoalPosition()
{
    AIController::DebugInfo(m_hOwner, "new goal position calculated...");
    if (m_hNextNode.IsNull())
        return;
    const Vector3 pn = m_hNextNode->GetPosition();
    Vector3 goal = pn;
    // On the last leg the goal is the end position when it lies inside the path, and otherwise the
    // next waypoint itself.
    if (m_hFollowingNode.IsNull())
    {
        AIController::DebugInfo(m_hOwner, "... on last leg of path, so moving to last step");
        Vector3 closest;
        f32 dist = 0.0f;
        if (PointInsidePath(m_vEndPos, closest, dist))
            goal = m_vEndPos;
    }
    else
    {
        const Vector3 pc = PositionOf(m_hCurrentNode, pn);
        const Vector3 pf = m_hFollowingNode->GetPosition();
        // Only at sharper turns does the goal move off the next waypoint's position; otherwise it
        // stays at pn.
        if ((pn - pc).GetNormalised().AngleWithUnit((pf - pn).GetNormalised()) >= kStraightTurn)
        {
            // The corner point: the edge of the next waypoint's sphere on the side of the turn.
            Vector3 side = PlaneNormal(pc, pn, pn + m_hNextNode->GetNormal());
            // With TURN_IN_WAYPOINT_PLANE the side vector lies in the plane of the three waypoints
            // instead of across the waypoint's normal.
            if (m_hNextNode->m_Flags.TestFlags(Waypoint::TURN_IN_WAYPOINT_PLANE))
                side = PlaneNormal(pc, pn, pn + PlaneNormal(pc, pn, pf));
            const f32 rn = m_hNextNode->m_fRadius;
            const Vector3 plus = pn + side * rn, minus = pn - side * rn;
            // Of the two sphere edges, the one nearer the following waypoint marks the side of the
            // turn.
            const Vector3 x = (plus - pf).Length() < (minus - pf).Length() ? plus : minus;
            m_vTurnPlaneNormal = PlaneNormal(pc, pn, x);
            // Using the turn plane's normal as up puts both bands' side offsets in the turn plane.
            CalculateCylinderPlaneCornerPoints(m_vTurnPlaneNormal, m_aCornerA, m_aCornerB);
            // Where the two legs' inner edges meet.
            Plane edge;
            edge.Set(m_aCornerB[1], m_aCornerB[3], m_aCornerB[1] + m_vTurnPlaneNormal);
            // When the edges do not meet, h stays at the second leg's minus corner at the next
            // waypoint.
            Vector3 h = m_aCornerB[1];
            // Legs that meet in no point (a radius of 0, waypoints in one place or in line) ask
            // again for every new goal, up to every step: said once.
            static std::atomic_flag s_Told;
            if (!edge.RayIntersect(Ray{m_aCornerA[1], m_aCornerA[3] - m_aCornerA[1]}, h) && !s_Told.test_and_set())
                Common::M_Log << "Path Searching Algorithm for calculating next point has gone wrong.. tell dunmar..."
                              << endl;
            const AISkeletonSetInfo* pSet = m_hOwner.IsValid() ? GetSkeletonSetInfo(m_hOwner) : nullptr;
            // The goal moves from the meeting point toward the next waypoint by the skeleton set's
            // distance, or 40 without a set. Example: with h 100 units from the waypoint and a
            // distance of 40, the goal lies 60 units short of it.
            goal = h + (pn - h).GetNormalised() * (pSet ? pSet->m_fSuccessfulAnchorDistanceFromGoal
                                                        : kDefaultAnchorDistance);
        }
    }
    // Both goal fields take the result; GetPathInfo measures success against m_vPathGoalPos.
    m_vGoalPos = m_vPathGoalPos = goal;
}

Vector3 AIPath::PathEndPos() const
{
    // An empty route, or a null last handle, answers the end position given to Initialise.
    const Handle<Waypoint> last = NodeAt(m_iNumNodes - 1);
    if (last.IsNull())
        return m_vEndPos;
    // A last waypoint among the four relevant ones answers its position; one further on answers
    // its Center.
    for (int i = NODE_PREVIOUS; i <= NODE_FOLLOWING; ++i)
        if (Relevant(i) == last)
            return last->GetPosition();
    return last->Center();
}

f32 AIPath::CalculateDistanceToPathEnd(Vector3 pos) const
{
    if (m_hNextNode.IsNull())
        return 0.0f;
    // Starts from the next waypoint's Center, then adds each remaining leg between positions.
    // Example: a floor leg of 10 followed by a wall leg of 10 adds 10 and 20, because a leg
    // leaving a wall waypoint counts twice.
    f32 distance = (pos - m_hNextNode->Center()).Length();
    for (int i = m_iCurrentNode + 1; i < m_iNumNodes - 1; ++i)
    {
        const Handle<Waypoint> from = NodeAt(i), to = NodeAt(i + 1);
        // A null handle skips its leg instead of ending the sum.
        if (from.IsNull() || to.IsNull())
            continue;
        const f32 leg = (to->GetPosition() - from->GetPosition()).Length();
        distance += from->GetType() == Waypoint::TYPE_WALL ? 2.0f * leg : leg;
    }
    return distance;
}

Handle<ControlledObject> AIPath::GetManipulateObject() const
{
    // The parent of the next waypoint, the object the actor may have to use; null without a next
    // waypoint.
    return m_hNextNode.IsValid() ? m_hNextNode->GetParent() : Handle<ControlledObject>();
}

void AIPath::CalculateMidAirGrabDirection(PathInfo& info)
{
    if (m_hNextNode.IsNull())
        return;
    const Vector3 pn = m_hNextNode->GetPosition();
    const Vector3 side = PlaneNormal(PositionOf(m_hCurrentNode, pn), pn, pn + m_hNextNode->GetNormal());
    // GRAB_40 faces across the leg one way, GRAB_80 the other way, and GRAB_100 reverses the
    // direction GetPathInfoData set; other flags leave it as it is.
    if (info.m_dwFlags & PathInfo::GRAB_40)
        info.m_vDirection = side;
    else if (info.m_dwFlags & PathInfo::GRAB_80)
        info.m_vDirection = -side;
    else if (info.m_dwFlags & PathInfo::GRAB_100)
        info.m_vDirection = -info.m_vDirection;
}

f32 AIPath::CalculateForcedMovementTolerance() const
{
    if (m_hCurrentNode.IsNull() || m_hNextNode.IsNull())
        return 0.0f;
    const Vector3 pc = m_hCurrentNode->GetPosition(), pn = m_hNextNode->GetPosition();
    const Vector3 side = PlaneNormal(pc, pn, pc + m_hCurrentNode->GetNormal());
    // The cosine of the angle between the leg and the line from the current waypoint to the side
    // edge of the next waypoint's sphere, so the result is how far the heading may stray and still
    // reach that sphere.
    const f32 x = (pn - pc).GetNormalised().DotProduct((pn + side * m_hNextNode->m_fRadius - pc).GetNormalised());
    VEK_ASSERT(std::fabs(x) <= 1.f);
    // The clamp keeps rounding just beyond ±1 from making acos return NaN.
    return std::acos(std::clamp(x, -1.0f, 1.0f));
}

void AIPath::Serialize(Archive& ar)
{
    u32 count = u32(m_iNumNodes);
    ar.Serialize(count);
    // Loading clears every handle and the owner first, so a short or failed read leaves no stale
    // handle behind.
    if (ar.IsLoading())
    {
        for (Handle<Waypoint>& h : m_hNode)
            h = Handle<Waypoint>();
        m_hPreviousNode = m_hCurrentNode = m_hNextNode = m_hFollowingNode = Handle<Waypoint>();
        m_hOwner = Handle<Actor>();
        // A count that CheckCount rejects, at kMinHandleBytes per handle, reads as an empty route.
        if (!ar.CheckCount(count, kMinHandleBytes))
            count = 0;
        m_iNumNodes = int(std::min(count, u32(kMaxNodes)));
    }
    // Saving writes m_iNumNodes handles, the same number the stored count gives.
    for (int i = 0; i < m_iNumNodes && !ar.IsFailed(); ++i)
        m_hNode[i].Serialize(ar);
    // A longer stored route keeps its first waypoints; the rest are read past.
    for (u32 i = kMaxNodes; ar.IsLoading() && i < count && !ar.IsFailed(); ++i)
        ar.SkipHandle();
    m_vGoalPos.Serialize(ar);
    ar.Serialize(m_iCurrentNode);
    m_hPreviousNode.Serialize(ar);
    m_hCurrentNode.Serialize(ar);
    m_hNextNode.Serialize(ar);
    m_hFollowingNode.Serialize(ar);
    m_hOwner.Serialize(ar);
    // The field order here is the stored layout; records from older versions lack the later
    // fields, and those fields keep their current values on load.
    if (ar.Version() >= kFollowingStateVersion)
    {
        m_vEndPos.Serialize(ar);
        m_vPathGoalPos.Serialize(ar);
        ar.Serialize(m_bStuck);
        ar.Serialize(m_iEscapeOption);
        ar.Serialize(m_fStuckTime);
        ar.Serialize(m_iSpeedRequest);
        ar.Serialize(m_bOutsidePath);
    }
    if (ar.Version() >= kSuccessRadiusVersion)
        ar.Serialize(m_fSuccessRadius);
}
