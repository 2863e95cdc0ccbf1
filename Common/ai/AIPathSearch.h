#pragma once
// AIPathSearch: the A* search of one actor's route over the level's waypoints. It is incremental
// (each AStarSearch expands at most one node, so a search can be spread over frames) and strongly
// goal-directed: edge costs leaving ordinary waypoints count a twentieth, while the distance
// estimate is weighted by 20 and jittered at random (80-99 %), so routes vary from search to
// search. When the first pass runs out of nodes the search starts once more in a permissive pass
// that opens waypoints closed by their objects; a permissive pass that runs out returns the most
// promising node it expanded, so a search with a start node always ends with a result.
//
// The open and closed lists keep their nodes in order of total (AIPriorityList); every node lives
// until its list is emptied (a new pass, or the search's end), so a result's parent chain stays
// valid as long as the search does. A costlier node of a waypoint stays on the closed list when a
// cheaper one of the same waypoint is found. Whether a node of a successor's waypoint on either
// list is cheaper is answered from a table of the lowest total each waypoint has had in the pass:
// nodes only move from the open list to the closed one, so that is the lowest on the lists.
//
// Three things can keep a pass making new nodes of the same waypoints for ever: costs below zero or
// not a number (a loop of costs falling without bound), totals that are not finite (an infinite
// cost, or an estimate from a position that is not a number or lies far out), which no node of the
// waypoint is ever cheaper than, and ways that only tie the lowest total of their waypoint (a knot
// of edges of no cost, whose equal totals would be taken again and again). A node reached over an
// edge of such a cost, whose total is not finite, or whose total ties its waypoint's lowest on the
// lists, is marked, and so are the nodes made from it; marked nodes expand a waypoint no more than
// kMaxExpansionsPerWaypoint times in a pass (one that would is closed without successors), so none
// of these keeps a pass going. A waypoint is still expanded as often as a cheaper way to it turns
// up, and a tie is still taken: only its expansions are counted.

#include <cstddef>
#include <vector>

#include "Common/object/Handle.h"

class Actor;
class Archive;
class PathConnection;
class RandomNumberGenerator;
class Waypoint;

// One node of a search: a waypoint reached along a chain of parents. Searches make and free them
// by the thousand, so they come from a pool of this thread's own (plain allocations in the
// sanitizers' builds, which check each one).
class AIPathSearchNode
{
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    Handle<Waypoint> GetNode() const { return m_hNode; }
    void SetNode(Handle<Waypoint> node) { m_hNode = node; }
    // The waypoint's connections (none without a live waypoint).
    PathConnection* GetConnection(int i) const;
    int GetNumConnections() const;

    Handle<Waypoint> m_hNode;
    f32 m_fCost = 0.0f;     // from the start along the parents (g)
    f32 m_fEstimate = 0.0f; // weighted estimate to the goal (h)
    f32 m_fTotal = 0.0f;    // g + h, the lists' order
    bool m_bBounded = false; // marked: reached over a cost below zero or not a number, or its total not finite or a tie
    AIPathSearchNode* m_pParent = nullptr;
    AIPathSearchNode* m_pChild = nullptr; // set when a finished chain is linked forwards
};

// Nodes by ascending total; of equal totals the one inserted later comes first, except that
// nothing goes ahead of a head of equal total. The list owns, through DeleteAll, the nodes it
// holds. Each entry has a key: its total's order in the high half and a rank in the low half, each
// rank below every earlier one, and an entry of the head's total lowers the head's rank below its
// own, so that the keys keep the list's order. The entries lie in the order they came, the head
// known, until the head is first taken off; from then on they are a binary heap by key. (A total
// that is not a number, which only damaged data can make, comes after every number.)
class AIPriorityList
{
public:
    AIPriorityList() = default;
    AIPriorityList(const AIPriorityList&) = delete;
    AIPriorityList& operator=(const AIPriorityList&) = delete;

    // Forgets the entries without freeing their nodes.
    void Initialise();
    void InsertItem(AIPathSearchNode* node);
    // Takes the entry holding that very node off the list (the node is not freed); nothing when
    // absent.
    void RemoveItem(AIPathSearchNode* node);
    // Some entry of the node's waypoint has a lower total (a walk of the list).
    bool AnySimlarNodesAreBetter(const AIPathSearchNode* node) const;
    // Frees every entry's node.
    void DeleteAll();
    // The count, then each entry's waypoint, cost, estimate and total in order. Read nodes have
    // no parent and are ordered as they are inserted; a count that cannot fit fails the read.
    void Serialize(Archive& ar);

    AIPathSearchNode* Head() const { return m_aEntries.empty() ? nullptr : m_aEntries[m_iHead].m_pNode; }
    // Takes the head entry off the list; its node, or null when empty.
    AIPathSearchNode* PopHead();
    u32 Count() const { return u32(m_aEntries.size()); }
    // The nodes in the list's order.
    std::vector<AIPathSearchNode*> InOrder() const;

private:
    struct Entry
    {
        u64 m_qKey; // ascending in the list's order
        AIPathSearchNode* m_pNode;
    };
    // The heap's ordering: the entry that comes first is its greatest.
    struct After
    {
        bool operator()(const Entry& a, const Entry& b) const { return a.m_qKey > b.m_qKey; }
    };
    // The total's order: a number's bits turned so that they sort as the numbers do (-0 as +0),
    // then every total that is not a number.
    static u32 TotalOrder(f32 total);
    // The entries sorted by key.
    std::vector<Entry> Sorted() const;

    std::vector<Entry> m_aEntries;
    std::size_t m_iHead = 0; // the head's entry: 0 in a heap
    bool m_bHeap = false;
    // Counts down from the top with each insertion (two for one that outranks the head); the
    // ranks of a list between emptyings cannot run out: that would take 64 GB of entries.
    u32 m_nNextRank = ~0u;
};

class AIPathSearch
{
public:
    // How often marked nodes (reached over a cost below zero or not a number, or totalling no
    // finite number or only their waypoint's lowest) may expand one waypoint in a pass. The first
    // such expansion of a waypoint puts all its successors on the open list, so the bound never
    // cuts a goal off.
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
    // One step: expands the open list's head (unless it is marked and its waypoint has been
    // expanded by marked nodes as often as a pass allows). False: nothing left to do and nothing
    // found. True with a null result: call again. True with a node: finished; the route is its
    // parent chain.
    bool AStarSearch(AIPathSearchNode*& result);
    void AddToClosedList(AIPathSearchNode* node);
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
    // What the pass knows of one waypoint: the lowest total of its nodes on the lists, and how
    // often marked nodes have expanded it.
    struct WaypointRecord
    {
        f32 m_fBestTotal;
        u32 m_nExpansions;
    };

    // The records of a pass by waypoint: open addressing on the waypoint's address.
    class WaypointTable
    {
    public:
        // The waypoint's record, made when it has none.
        WaypointRecord& Find(const Waypoint* waypoint);
        // Its record, null when it has none.
        const WaypointRecord* Seek(const Waypoint* waypoint) const;
        void Clear();

    private:
        static constexpr std::size_t kFirstSlots = 256;
        struct Slot
        {
            const Waypoint* m_pWaypoint = nullptr;
            bool m_bUsed = false;
            WaypointRecord m_Record{};
        };
        // The waypoint's slot, or the free one it would take.
        std::size_t SlotOf(const Waypoint* waypoint) const;
        void Grow();

        std::vector<Slot> m_aSlots; // a power of two of them, or none
        std::size_t m_nUsed = 0;
    };

    // The weighted distance from the waypoint to the goal, with a fresh draw of the jitter.
    f32 Estimate(const Waypoint* waypoint) const;
    static AIPathSearchNode* MakeNode(const Handle<Waypoint>& waypoint, AIPathSearchNode* parent, f32 cost,
                                      f32 estimate);
    // Whether the node may be expanded: unmarked ones always, marked ones while their waypoint's
    // count of marked expansions stays within the bound (the count goes up).
    bool MayExpand(const AIPathSearchNode* node);
    // The node goes onto a list: its waypoint's lowest total takes it in.
    void Note(const AIPathSearchNode* node);
    // The lowest total of the waypoint's nodes on either list; infinity when it has none.
    f32 LowestOnTheLists(const Waypoint* waypoint) const;
    // The records from the nodes on the lists.
    void ReadRecords();

    AIPriorityList m_OpenList;
    AIPriorityList m_ClosedList;
    WaypointTable m_Waypoints; // this pass's
    bool m_bRecordsToRead = false; // lists read from a record, their waypoints not yet taken in
};

// The generator every search draws its jitter from, seeded with the game clock's reading in
// milliseconds when the program starts (so runs under the fixed-step clock repeat).
RandomNumberGenerator& AIPathSearch_G_rnd();
// Seeds it (tests and benchmarks); its draws then go on from the seed.
void AIPathSearch_Seed(u32 dwSeed);
// The jitter of an estimate, 80-99 (percent), from one draw.
u32 AIPathSearch_Jitter(u32 dwDraw);
