#pragma once
// AIPathSearch: the A* search of one actor's route over the level's waypoints. It is incremental
// (each AStarSearch expands at most one node, so a search can be spread over frames) and strongly
// goal-directed: edge costs leaving ordinary waypoints count a twentieth, while the distance
// estimate is weighted by 20 and jittered at random (80-99 %), so routes vary from search to
// search. When the first pass runs out of nodes the search starts once more in a permissive pass
// that opens waypoints closed by their objects; a permissive pass that runs out returns the most
// promising node it expanded, so a search with a start node always ends with a result.
//
// The open and closed lists are sorted singly linked lists; every node lives until its list is
// emptied (a new pass, or the search's end), so a result's parent chain stays valid as long as
// the search does. A costlier node of a waypoint stays on the closed list when a cheaper one of
// the same waypoint is found.
//
// No waypoint is expanded more than kMaxExpansionsPerWaypoint times in a pass (a node of one that
// has been is closed without successors), so a pass ends whatever the edges cost: costs that are
// not finite, or a loop of costs falling without bound, would otherwise keep making cheaper nodes
// of the same waypoints for ever.

#include <unordered_map>

#include "Common/object/Handle.h"

class Actor;
class Archive;
class PathConnection;
class RandomNumberGenerator;
class Waypoint;

// One node of a search: a waypoint reached along a chain of parents.
class AIPathSearchNode
{
public:
    Handle<Waypoint> GetNode() const { return m_hNode; }
    void SetNode(Handle<Waypoint> node) { m_hNode = node; }
    // The waypoint's connections (none without a live waypoint).
    PathConnection* GetConnection(int i) const;
    int GetNumConnections() const;

    Handle<Waypoint> m_hNode;
    f32 m_fCost = 0.0f;     // from the start along the parents (g)
    f32 m_fEstimate = 0.0f; // weighted estimate to the goal (h)
    f32 m_fTotal = 0.0f;    // g + h, the lists' order
    AIPathSearchNode* m_pParent = nullptr;
    AIPathSearchNode* m_pChild = nullptr; // set when a finished chain is linked forwards
};

struct AIPriorityListItem
{
    AIPathSearchNode* m_pNode;
    AIPriorityListItem* m_pNext;
};

// Nodes by ascending total. The list owns its entries and, through DeleteAll, their nodes.
class AIPriorityList
{
public:
    AIPriorityList() = default;
    AIPriorityList(const AIPriorityList&) = delete;
    AIPriorityList& operator=(const AIPriorityList&) = delete;

    void Initialise()
    {
        m_pHead = nullptr;
        m_nCount = 0;
    }
    // Before the first later entry whose total is not less (never ahead of a head of equal
    // total).
    void InsertItem(AIPathSearchNode* node);
    // Unlinks the entry holding that very node (the node is not freed); nothing when absent.
    void RemoveItem(AIPathSearchNode* node);
    // Some entry of the node's waypoint has a lower total.
    bool AnySimlarNodesAreBetter(const AIPathSearchNode* node) const;
    // Frees every entry and its node.
    void DeleteAll();
    // The count, then each entry's waypoint, cost, estimate and total. Read nodes have no parent
    // and are sorted as they are inserted; a count that cannot fit fails the read.
    void Serialize(Archive& ar);

    AIPathSearchNode* Head() const { return m_pHead ? m_pHead->m_pNode : nullptr; }
    // Takes the head entry off the list; its node, or null when empty.
    AIPathSearchNode* PopHead();

    AIPriorityListItem* m_pHead = nullptr;
    u32 m_nCount = 0;
};

class AIPathSearch
{
public:
    // How often a pass may expand one waypoint. Sound costs re-expand a waypoint only when a
    // cheaper way to it turns up, a handful of times at most. The first expansion of a waypoint
    // puts all its successors on the open list, so the bound never cuts a goal off.
    static constexpr u32 kMaxExpansionsPerWaypoint = 32;

    AIPathSearch() = default;
    ~AIPathSearch();
    AIPathSearch(const AIPathSearch&) = delete;
    AIPathSearch& operator=(const AIPathSearch&) = delete;

    // Starts a pass: the start node alone on the open list, no waypoint expanded. Nodes already
    // on the lists are not freed (Reset does that).
    void Initialise(Handle<Actor> actor, Handle<Waypoint> start, Handle<Waypoint> goal, bool bPermissive);
    // Frees every node of both lists.
    void Reset();
    // One step: expands the open list's head (unless its waypoint has been expanded as often as
    // a pass allows). False: nothing left to do and nothing found. True with a null result: call
    // again. True with a node: finished; the route is its parent chain.
    bool AStarSearch(AIPathSearchNode*& result);
    void AddToClosedList(AIPathSearchNode* node) { m_ClosedList.InsertItem(node); }
    // Full cost leaving a dangerous waypoint, a twentieth otherwise.
    static f32 DifficultyFactor(const Handle<Waypoint>& waypoint);
    // Puts the node's passable successors on the open list unless a node of the same waypoint
    // on either list is already better.
    void NodePushSuccessors(AIPathSearchNode* node);
    // The three handles, the pass, the open and the closed list (nodes without parents).
    void Serialize(Archive& ar);

    const AIPriorityList& OpenList() const { return m_OpenList; }
    const AIPriorityList& ClosedList() const { return m_ClosedList; }

    Handle<Actor> m_hActor;
    Handle<Waypoint> m_hStartNode;
    Handle<Waypoint> m_hGoalNode;
    u8 m_bPermissive = 0;

private:
    // A node of the waypoint with its estimate to the goal drawn.
    AIPathSearchNode* MakeNode(Handle<Waypoint> waypoint, AIPathSearchNode* parent, f32 cost) const;

    AIPriorityList m_OpenList;
    AIPriorityList m_ClosedList;
    std::unordered_map<const Waypoint*, u32> m_Expansions; // this pass's, by waypoint
};

// The generator every search draws its jitter from, seeded with the game clock's reading in
// milliseconds when the program starts (so runs under the fixed-step clock repeat).
RandomNumberGenerator& AIPathSearch_G_rnd();
// Seeds it (tests and benchmarks); its draws then go on from the seed.
void AIPathSearch_Seed(u32 dwSeed);
// The jitter of an estimate, 80-99 (percent), from one draw.
u32 AIPathSearch_Jitter(u32 dwDraw);
