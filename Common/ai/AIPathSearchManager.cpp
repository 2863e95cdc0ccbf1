/*
 * Turns a goal position into an AIPath for one actor. SetUpSearch finds two candidate waypoints
 * around the actor's next anchor position and two around the goal, picks the first pass's start
 * and end among them, and starts AIPathSearch. CalculatePath then advances the search one step per
 * call, or CalculatePathInstantly runs it to the end. MakePath links the found chain forwards,
 * adds or trims end nodes in TieUpLooseEnds and builds the path. Init must come first; Serialize
 * keeps no candidates, and PathClear runs a throwaway manager to test a route.
 */
#include "Common/ai/AIPathSearchManager.h"

#include <memory>

#include "Common/actor/Actor.h"
#include "Common/ai/AIPath.h"
#include "Common/ai/AIPathGeometry.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/Waypoint.h"
#include "Common/base/Archive.h"
#include "Common/scene/Scene.h"
#include "Common/scene/VolumeBox.h"

VEK_DEFINE_CLASS(PathSearchController, BaseController, CLASS_PATH_SEARCH_CONTROLLER, "PathSearchController")

namespace
{
// Scene versions below which the record holds words it no longer uses.
constexpr u16 kNoOldWordVersion = 176;
constexpr u16 kNoOldPairVersion = 160;

// The box around a waypoint in which volume boxes are looked for.
const Vector3 kVolumeBoxReach(4000.0f, 4000.0f, 1000.0f);
// The actor attribute flag that keeps volume boxes from trimming the route.
constexpr u16 kIgnoreVolumeBoxesAttribute = 0x40;

// Strictly inside the waypoint's sphere.
bool InSphere(const Handle<Waypoint>& w, const Vector3& p)
{
    // A null handle counts as outside; a point on the sphere's surface is outside too.
    return w.IsValid() && (p - w->GetPosition()).Length() < w->m_fRadius;
}

f32 DistanceTo(const Handle<Waypoint>& w, const Vector3& p)
{
    return (p - w->GetPosition()).Length();
}

// Fills slot with the candidate when the slot is empty.
void Fill(Handle<Waypoint>& slot, const Handle<Waypoint>& candidate)
{
    if (slot.IsNull() && candidate.IsValid())
        slot = candidate;
}

// Of two candidates, the one nearer p (the second on a tie), unless it is taken: then the other.
const Handle<Waypoint>& Nearer(const Handle<Waypoint>& a, const Handle<Waypoint>& b, const Vector3& p,
                               const Handle<Waypoint>& taken)
{
    // If a is 3 away and b is 5, a is picked, but b when a is already taken as the other end.
    const bool bFirst = DistanceTo(a, p) < DistanceTo(b, p);
    const Handle<Waypoint>& nearer = bFirst ? a : b;
    return nearer == taken ? (bFirst ? b : a) : nearer;
}

// A plain volume box (not a float box, nor a box of a derived class) holding the point.
Handle<BaseTarget> InsidePlainVolumeBox(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pData)
{
    const Handle<VolumeBox> box = HandleAs<VolumeBox>(target);
    // Matching the exact class ID turns away derived box classes; any target that fails yields a
    // null handle.
    if (box.IsNull() || box->DynamicClass()->m_dwID != CLASS_VOLUME_BOX ||
        box->m_Flags.TestFlags(VolumeBox::FLOAT_VOLUME) || !box->Inside(*static_cast<const Vector3*>(pData)))
        return Handle<BaseTarget>();
    return target;
}

Handle<Scene> SceneOf(const Handle<Actor>& actor)
{
    return actor.IsValid() ? HandleAs<Scene>(actor->GetScene()) : Handle<Scene>();
}
}

void AIPathSearchManager::Init(Handle<Actor> hOwner, Vector3 goal, u32 goalRootID)
{
    VEK_ASSERT(hOwner.IsValid());
    m_hOwner = hOwner;
    m_vGoal = goal;
    m_dwGoalRootID = goalRootID;
    // Only the state is reset; any earlier search's nodes are freed in SetUpSearch.
    m_iSearchState = STATE_NOT_STARTED;
}

bool AIPathSearchManager::SetUpSearch()
{
    if (m_hOwner.IsNull())
        return false;
    const Handle<Scene> scene = SceneOf(m_hOwner);
    const unsigned long root = m_hOwner->SceneRootID();
    m_vStartPos = m_hOwner->GetNextAnchorPos();
    Waypoint::FindClosestNode(scene, root, m_hOwner, m_vStartPos, m_hStartCandidate[0], m_hStartCandidate[1]);
    m_vEndPos = m_vGoal;
    Waypoint::FindClosestNode(scene, root, m_hOwner, m_vEndPos, m_hEndCandidate[0], m_hEndCandidate[1]);
    // All four candidates are needed to choose the ends; a missing one fails the setup.
    for (const Handle<Waypoint>* w : {&m_hStartCandidate[0], &m_hStartCandidate[1], &m_hEndCandidate[0], &m_hEndCandidate[1]})
        if (w->IsNull())
            return false;
    DetermineFirstPassStartAndEndNodes();
    // Initialise does not free nodes, so an earlier search's nodes are freed first.
    m_Search.Reset();
    m_Search.Initialise(m_hOwner, m_hFirstPassStart, m_hFirstPassEnd, false);
    return true;
}

void AIPathSearchManager::DetermineFirstPassStartAndEndNodes()
{
    const Handle<Waypoint>&S0 = m_hStartCandidate[0], &S1 = m_hStartCandidate[1];
    const Handle<Waypoint>&E0 = m_hEndCandidate[0], &E1 = m_hEndCandidate[1];
    const Vector3 p = m_hOwner.IsValid() ? m_hOwner->GetNextAnchorPos() : m_vStartPos;
    Handle<Waypoint>& start = m_hFirstPassStart;
    Handle<Waypoint>& end = m_hFirstPassEnd;
    if (InSphere(S0, p))
        start = S0;
    else if (InSphere(S1, p))
        start = S1;
    // The end takes the candidate whose sphere holds the goal, or the other end candidate when
    // that one is already the start.
    if (InSphere(E0, m_vGoal))
        end = start == E0 ? E1 : E0;
    else if (InSphere(E1, m_vGoal))
        end = start == E1 ? E0 : E1;
    if (start.IsValid() && end.IsValid())
        return;
    // When one start candidate is also an end candidate and the pairs differ, empty ends take the
    // unshared ones: with S0 == E0, start gets S1 and end E1.
    if (S0 == E0 && !(S1 == E1))
        Fill(start, S1), Fill(end, E1);
    else if (S0 == E1 && !(S1 == E0))
        Fill(start, S1), Fill(end, E0);
    else if (S1 == E0 && !(S0 == E1))
        Fill(start, S0), Fill(end, E1);
    else if (S1 == E1 && !(S0 == E0))
        Fill(start, S0), Fill(end, E0);
    else if ((S0 == E0 && S1 == E1) || (S0 == E1 && S1 == E0))
    {
        // With the same pair on both sides, each empty end takes whichever candidate is nearer its
        // point and not already the other end.
        if (start.IsNull() && S0.IsValid() && S1.IsValid())
            start = Nearer(S0, S1, p, end);
        if (end.IsNull() && E0.IsValid() && E1.IsValid())
            end = Nearer(E0, E1, m_vGoal, start);
    }
    else
        Fill(start, S0), Fill(end, E0);
}

u8 AIPathSearchManager::MakePath(AIPathSearchNode* end, AIPath*& path)
{
    // A search that ran out of nodes in both passes ends on the most promising node it reached,
    // which no edge joins to the goal: there is no path.
    if (!(end->m_hNode == m_Search.m_hGoalNode))
        return RESULT_FAILED;
    TieUpLooseEnds(end);
    path = new AIPath;
    // path is set even when Initialise fails, so the caller owns and frees it either way.
    return path->Initialise(m_hOwner, end, m_vStartPos, m_vEndPos) ? RESULT_PATH : RESULT_FAILED;
}

u8 AIPathSearchManager::CalculatePath(AIPath*& rpaiPath)
{
    VEK_ASSERT(!rpaiPath);
    // The first call only sets up and reports RESULT_WORKING; each later call runs one AStarSearch
    // step.
    if (m_iSearchState == STATE_NOT_STARTED)
    {
        if (!SetUpSearch())
            return RESULT_FAILED;
        m_iSearchState = STATE_SEARCHING;
        return RESULT_WORKING;
    }
    if (m_iSearchState != STATE_SEARCHING)
        return RESULT_FAILED;
    AIPathSearchNode* node = nullptr;
    if (!m_Search.AStarSearch(node))
        return RESULT_FAILED;
    return node ? MakePath(node, rpaiPath) : u8(RESULT_WORKING);
}

u8 AIPathSearchManager::CalculatePathInstantly(AIPath*& path)
{
    if (!SetUpSearch())
        return RESULT_FAILED;
    AIPathSearchNode* node = nullptr;
    while (!node)
        if (!m_Search.AStarSearch(node))
            return RESULT_FAILED;
    return MakePath(node, path);
}

bool AIPathSearchManager::NodeIsInsideVolumeBox(const AIPathSearchNode* node) const
{
    const Handle<Scene> scene = SceneOf(m_hOwner);
    if (scene.IsNull() || node->m_hNode.IsNull())
        return false;
    Vector3 at = node->m_hNode->GetPosition();
    const AxisAlignedBoundingBox box = {at - kVolumeBoxReach, at + kVolumeBoxReach};
    // Only boxes met by a query box reaching 4000 on the horizontal axes and 1000 on the vertical
    // from the waypoint are looked at; the callback keeps a plain volume box holding the
    // waypoint's position.
    return scene->ContainObjects(CLASSOF(VolumeBox), &InsidePlainVolumeBox, &at, &box).IsValid();
}

void AIPathSearchManager::TieUpLooseEnds(AIPathSearchNode*& end)
{
    // Child links let the chain be walked forwards from its first node.
    for (AIPathSearchNode* n = end; n->m_pParent; n = n->m_pParent)
        n->m_pParent->m_pChild = n;
    // The last leg runs past the goal when the goal lies outside the end waypoint.
    const Handle<Waypoint>& altEnd = m_hFirstPassEnd == m_hEndCandidate[0] ? m_hEndCandidate[1] : m_hEndCandidate[0];
    // The added node comes after the end unless the chain already arrives from that candidate; on
    // the closed list, it is freed with the search's nodes.
    if (m_hFirstPassEnd.IsValid() && DistanceTo(m_hFirstPassEnd, m_vGoal) > m_hFirstPassEnd->m_fRadius &&
        (!end->m_pParent || !(end->m_pParent->m_hNode == altEnd)))
    {
        auto* added = new AIPathSearchNode;
        added->m_hNode = altEnd;
        added->m_pParent = end;
        m_Search.AddToClosedList(added);
        end = added;
    }
    const bool bTrim = !m_hOwner.IsValid() || !(GetAttributeFlags(m_hOwner) & kIgnoreVolumeBoxesAttribute);
    if (bTrim)
        for (AIPathSearchNode* n = end; n->m_pParent && NodeIsInsideVolumeBox(n); n = n->m_pParent)
            end = n;
    AIPathSearchNode* first = end;
    while (first->m_pParent)
        first = first->m_pParent;
    if (bTrim)
        while (first->m_pChild && first->m_pChild->m_pChild && NodeIsInsideVolumeBox(first))
        {
            first->m_pParent = nullptr;
            first = first->m_pChild;
        }
    // The first leg starts behind the actor when the actor is not inside it.
    if (!first->m_pChild || m_hOwner.IsNull())
        return;
    const Handle<Waypoint>& altStart =
        m_hFirstPassStart == m_hStartCandidate[0] ? m_hStartCandidate[1] : m_hStartCandidate[0];
    Vector3 closest;
    f32 dist = 0.0f;
    // The actor's anchor is tested against the first leg; when outside it, the other start
    // candidate goes in front unless the second node already is that candidate.
    if (!PointInsideSpecificPathDefinedByNodes(first->m_hNode, first->m_pChild->m_hNode, m_hOwner->GetNextAnchorPos(),
                                               closest, dist) &&
        !(first->m_pChild->m_hNode == altStart))
    {
        auto* added = new AIPathSearchNode;
        added->m_hNode = altStart;
        added->m_pChild = first;
        first->m_pParent = added;
        m_Search.AddToClosedList(added);
    }
}

void AIPathSearchManager::Serialize(Archive& ar)
{
    m_hOwner.Serialize(ar);
    ar.Serialize(m_iSearchState);
    m_Search.Serialize(ar);
    // Older records hold an extra word here, read and dropped.
    if (ar.Version() < kNoOldWordVersion)
    {
        u32 dropped = 0;
        ar.Serialize(dropped);
    }
    m_vGoal.Serialize(ar);
    ar.Serialize(m_dwGoalRootID);
    m_hFirstPassStart.Serialize(ar);
    m_hFirstPassEnd.Serialize(ar);
    if (ar.Version() < kNoOldPairVersion)
    {
        u32 dropped[2] = {};
        ar.Serialize(dropped, 4, 2);
    }
    // The candidates and the positions are not stored: a search read in the middle starts again
    // (its nodes are freed when it does, once the level's handles are bound).
    if (ar.IsLoading() && m_iSearchState == STATE_SEARCHING)
        m_iSearchState = STATE_NOT_STARTED;
}

bool AIPathSearchManager::PathClear(Handle<Actor> actor, Vector3 position, AIPath** ppPath)
{
    if (!VEK_ASSERT(actor.IsValid()))
        return false;
    // The manager and its search nodes are freed on return; only the path reaches the caller.
    auto manager = std::make_unique<AIPathSearchManager>();
    manager->Init(actor, position, u32(actor->SceneRootID()));
    const u8 result = manager->CalculatePathInstantly(*ppPath);
    if (result == RESULT_FAILED)
        return false;
    // An instant search ends only in a path or a failure, so any other result asserts.
    if (result != RESULT_PATH)
        return VEK_ASSERT(0);
    if (!VEK_ASSERT(*ppPath))
        return false;
    AIPath& path = **ppPath;
    // Goal and success radius are set before the tests; clear needs a clear stretch from the
    // actor's nearest anchor to the position, with the actor inside the path.
    path.CalculateGoalPosition();
    path.m_fSuccessRadius = GetSuccessRadius(actor);
    const Vector3 anchor = CalcNearestAnchor(actor, position);
    Vector3 closest;
    return path.IsPathClear(anchor, position) && path.ActorInsidePath(actor, closest);
}

bool AIPathSearchManager::PathClear(Handle<Actor> actor, Handle<Actor> other, AIPath** ppPath)
{
    if (!VEK_ASSERT(other.IsValid()))
        return false;
    // The other actor's bounds centre is the target; it must lie inside the path as well.
    const Vector3 centre = (other->m_Bounds.m_vecMin + other->m_Bounds.m_vecMax) * 0.5f;
    if (!PathClear(actor, centre, ppPath) || !VEK_ASSERT((*ppPath)))
        return false;
    Vector3 closest;
    return (*ppPath)->ActorInsidePath(other, closest);
}

bool AIPathSearchManager::PathClear(Handle<Actor> actor, Vector3 position)
{
    AIPath* path = nullptr;
    const bool bClear = PathClear(actor, position, &path);
    // The path is freed whether the route is clear or not; deleting null does nothing.
    delete path;
    return bClear;
}

void PathSearchController::Serialize(Archive& ar)
{
    // The base class's fields come first, and reads must follow the order of the writes.
    BaseController::Serialize(ar);
    ar.Serialize(m_iValue);
    m_vPosition.Serialize(ar);
}
