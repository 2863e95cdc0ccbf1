/*
 * Runs AIPathSearch's step-by-step weighted A* and its supports: a per-thread node pool, a
 * priority list that stays unordered until first popped, and a per-pass open-addressing table of
 * waypoint records. AStarSearch pops the open list's head, expands it through NodePushSuccessors
 * unless MayExpand refuses, and moves it to the closed list. Each node made is noted in the table
 * when first listed, so the table holds the lowest total each waypoint has had, which
 * NodePushSuccessors reads to drop costlier successors. All estimates draw from one shared
 * generator, so the order of Estimate calls decides each node's jitter.
 */
#include "Common/ai/AIPathSearch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "Common/actor/Actor.h"
#include "Common/ai/Waypoint.h"
#include "Common/base/Archive.h"
#include "Common/base/Timer.h"
#include "Common/math/Random.h"

namespace
{
// The estimate's weight and the share of an edge's cost leaving an ordinary waypoint.
constexpr f32 kEstimateWeight = 20.0f;
constexpr f32 kOrdinaryCostShare = 0.05f;
// The jitter: 80 % plus up to 19 % more.
constexpr u32 kJitterBase = 80;
constexpr u32 kJitterSpan = 20;
// A stored list entry: a null handle's class ID, then three floats.
constexpr u32 kMinEntryBytes = 4 + 3 * 4;

// Seeded with the game clock's milliseconds at first use, after the program has chosen its clock,
// so that a fixed-step run takes the same paths every time.
RandomNumberGenerator& Generator()
{
    // A function-local static, so it is seeded on the first call only; the reading in seconds is
    // scaled to milliseconds and truncated through s32 before becoming the u32 seed.
    static RandomNumberGenerator s_Generator(u32(s32(Timer::Read() * 1000.0)));
    return s_Generator;
}
}

RandomNumberGenerator& AIPathSearch_G_rnd()
{
    return Generator();
}

void AIPathSearch_Seed(u32 dwSeed)
{
    // Calling Generator() first still constructs the static from the clock, which is then
    // replaced; every later Estimate draws from the new seed.
    Generator() = RandomNumberGenerator(dwSeed);
}

u32 AIPathSearch_Jitter(u32 dwDraw)
{
    // The 64-bit product's top half maps the whole u32 range evenly onto 0..19: a draw of 0 gives
    // 80, a draw of 0x80000000 gives 80 + 10 = 90.
    return kJitterBase + u32((u64(dwDraw) * kJitterSpan) >> 32);
}

// ---------------------------------------------------------------------------------------------
// Nodes and lists

#if defined(__SANITIZE_ADDRESS__)
#define VEK_PLAIN_NODES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Here each node is a heap allocation of its own, so the sanitizer tracks each one; otherwise the
// pool below recycles them.
#define VEK_PLAIN_NODES 1
#endif
#endif

#ifndef VEK_PLAIN_NODES
namespace
{
// A node's memory while it is free: a link to the next free one.
struct FreeNode
{
    FreeNode* m_pNext;
};
// How many nodes the pool takes from the heap at a time; its blocks are kept for the next search.
constexpr std::size_t kNodesPerBlock = 256;
// One list per thread, so searches on different threads take nodes without locking; a node freed
// on another thread joins that thread's list.
thread_local FreeNode* t_pFreeNodes = nullptr;
}
#endif

void* AIPathSearchNode::operator new(std::size_t size)
{
#ifdef VEK_PLAIN_NODES
    return ::operator new(size);
#else
    // An empty free list takes one block of 256 node-sized slots and threads every slot onto the
    // list; blocks are kept, so the pool grows to the most nodes live at once on the thread.
    if (!t_pFreeNodes)
    {
        auto* block = static_cast<unsigned char*>(::operator new(kNodesPerBlock * size));
        for (std::size_t i = 0; i < kNodesPerBlock; ++i)
            t_pFreeNodes = new (block + i * size) FreeNode{t_pFreeNodes};
    }
    FreeNode* node = t_pFreeNodes;
    t_pFreeNodes = node->m_pNext;
    return node;
#endif
}

void AIPathSearchNode::operator delete(void* p, std::size_t size)
{
#ifdef VEK_PLAIN_NODES
    ::operator delete(p);
#else
    // Deleting null does nothing; otherwise the freed memory becomes the new head of the free
    // list.
    if (p)
        t_pFreeNodes = new (p) FreeNode{t_pFreeNodes};
#endif
}

PathConnection* AIPathSearchNode::GetConnection(int i) const
{
    // Callers stay below GetNumConnections, which is 0 for a missing or destroyed waypoint, so
    // this is reached only for a live one.
    return m_hNode->GetConnection(i);
}

int AIPathSearchNode::GetNumConnections() const
{
    return m_hNode.IsValid() && !m_hNode->IsDestroyed() ? m_hNode->GetNumConnections() : 0;
}

u32 AIPriorityList::TotalOrder(f32 total)
{
    // NaN gets the largest key. Negatives have every bit flipped, so a larger magnitude sorts
    // lower; positives get the sign bit set, so they sort above all negatives: 1.0f (0x3F800000)
    // becomes 0xBF800000 and -1.0f (0xBF800000) becomes 0x407FFFFF.
    if (std::isnan(total))
        return ~0u;
    const u32 bits = std::bit_cast<u32>(total == 0.0f ? 0.0f : total);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

void AIPriorityList::Initialise()
{
    m_aEntries.clear();
    m_iHead = 0;
    m_bHeap = false;
    // The rank counter restarts, so ranks need only be unique between emptyings.
    m_nNextRank = ~0u;
}

void AIPriorityList::InsertItem(AIPathSearchNode* node)
{
    const u64 total = u64(TotalOrder(node->m_fTotal)) << 32;
    const u32 rank = m_nNextRank--;
    if (!m_aEntries.empty() && (m_aEntries[m_iHead].m_qKey >> 32) == (total >> 32))
        m_aEntries[m_iHead].m_qKey = total | m_nNextRank--; // still first: ranked below the new entry
    m_aEntries.push_back({total | rank, node});
    // Before the first PopHead only the head's index is tracked: a new entry with a smaller key
    // becomes the head.
    if (m_bHeap)
        std::push_heap(m_aEntries.begin(), m_aEntries.end(), After());
    else if (m_aEntries.back().m_qKey < m_aEntries[m_iHead].m_qKey)
        m_iHead = m_aEntries.size() - 1;
}

void AIPriorityList::RemoveItem(AIPathSearchNode* node)
{
    const auto at = std::find_if(m_aEntries.begin(), m_aEntries.end(), [&](const Entry& e) { return e.m_pNode == node; });
    if (at == m_aEntries.end())
        return;
    // Erasing shifts entries, so a heap is rebuilt; an unordered list finds its head again by
    // scanning for the smallest key (index 0 when now empty).
    m_aEntries.erase(at);
    if (m_bHeap)
        std::make_heap(m_aEntries.begin(), m_aEntries.end(), After());
    else
        m_iHead = std::size_t(std::min_element(m_aEntries.begin(), m_aEntries.end(),
                                               [](const Entry& a, const Entry& b) { return a.m_qKey < b.m_qKey; }) -
                              m_aEntries.begin());
}

AIPathSearchNode* AIPriorityList::PopHead()
{
    if (m_aEntries.empty())
        return nullptr;
    if (!m_bHeap)
    {
        // The first pop heapifies once in O(n); later pops cost O(log n). pop_heap moves the
        // smallest key to the back, where it is taken off.
        std::make_heap(m_aEntries.begin(), m_aEntries.end(), After());
        m_bHeap = true;
        m_iHead = 0;
    }
    std::pop_heap(m_aEntries.begin(), m_aEntries.end(), After());
    AIPathSearchNode* node = m_aEntries.back().m_pNode;
    m_aEntries.pop_back();
    return node;
}

std::vector<AIPriorityList::Entry> AIPriorityList::Sorted() const
{
    std::vector<Entry> sorted = m_aEntries;
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.m_qKey < b.m_qKey; });
    return sorted;
}

std::vector<AIPathSearchNode*> AIPriorityList::InOrder() const
{
    std::vector<AIPathSearchNode*> nodes;
    nodes.reserve(m_aEntries.size());
    for (const Entry& e : Sorted())
        nodes.push_back(e.m_pNode);
    return nodes;
}

bool AIPriorityList::AnySimlarNodesAreBetter(const AIPathSearchNode* node) const
{
    for (const Entry& e : m_aEntries)
        if (e.m_pNode->m_hNode == node->m_hNode && e.m_pNode->m_fTotal < node->m_fTotal)
            return true;
    return false;
}

void AIPriorityList::DeleteAll()
{
    for (const Entry& e : m_aEntries)
        delete e.m_pNode;
    Initialise();
}

void AIPriorityList::Serialize(Archive& ar)
{
    // Writing stores Count(); reading overwrites count with the stored value.
    u32 count = Count();
    ar.Serialize(count);
    if (ar.IsWriting())
    {
        for (AIPathSearchNode* node : InOrder())
        {
            node->m_hNode.Serialize(ar);
            ar.Serialize(node->m_fCost);
            ar.Serialize(node->m_fEstimate);
            ar.Serialize(node->m_fTotal);
        }
        return;
    }
    // The list is emptied before the count is checked, so a refused count leaves it empty.
    DeleteAll();
    if (!ar.CheckCount(count, kMinEntryBytes))
        return;
    // Reading stops after the first failed field; the node being read then is still inserted.
    for (u32 i = 0; i < count && !ar.IsFailed(); ++i)
    {
        // Inserted before its handle is bound: the total orders it, and the node stays put.
        auto* node = new AIPathSearchNode;
        node->m_hNode.Serialize(ar);
        ar.Serialize(node->m_fCost);
        ar.Serialize(node->m_fEstimate);
        ar.Serialize(node->m_fTotal);
        InsertItem(node);
    }
}

// ---------------------------------------------------------------------------------------------
// The pass's records

AIPathSearch::WaypointRecord& AIPathSearch::WaypointTable::Find(const Waypoint* waypoint)
{
    // Growing before an insert would pass half full keeps a free slot for SlotOf's probe to stop
    // on: 256 slots take at most 128 records, and the 129th grows the table to 512. An empty table
    // gets its first 256 here.
    if (2 * (m_nUsed + 1) > m_aSlots.size())
        Grow();
    Slot& slot = m_aSlots[SlotOf(waypoint)];
    if (!slot.m_bUsed)
    {
        // An infinite best total lets any first Note lower it.
        slot = Slot{waypoint, true, WaypointRecord{std::numeric_limits<f32>::infinity(), 0}};
        ++m_nUsed;
    }
    return slot.m_Record;
}

const AIPathSearch::WaypointRecord* AIPathSearch::WaypointTable::Seek(const Waypoint* waypoint) const
{
    // With no slots, SlotOf's mask would wrap, so an empty table answers null first.
    if (m_aSlots.empty())
        return nullptr;
    const Slot& slot = m_aSlots[SlotOf(waypoint)];
    return slot.m_bUsed ? &slot.m_Record : nullptr;
}

void AIPathSearch::WaypointTable::Clear()
{
    std::fill(m_aSlots.begin(), m_aSlots.end(), Slot{});
    m_nUsed = 0;
}

std::size_t AIPathSearch::WaypointTable::SlotOf(const Waypoint* waypoint) const
{
    // Fibonacci hashing of the address, then the next slot along until the waypoint's or a free
    // one (the table is never more than half full).
    const std::size_t mask = m_aSlots.size() - 1;
    // The mask picks slots only because the size is a power of two; probing wraps around through
    // it.
    std::size_t i = std::size_t((u64(reinterpret_cast<std::uintptr_t>(waypoint)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (m_aSlots[i].m_bUsed && m_aSlots[i].m_pWaypoint != waypoint)
        i = (i + 1) & mask;
    return i;
}

void AIPathSearch::WaypointTable::Grow()
{
    // Starts at kFirstSlots or doubles, then re-places every used slot by its address; m_nUsed
    // stays the same.
    std::vector<Slot> old(std::max<std::size_t>(kFirstSlots, 2 * m_aSlots.size()));
    old.swap(m_aSlots);
    for (const Slot& slot : old)
        if (slot.m_bUsed)
            m_aSlots[SlotOf(slot.m_pWaypoint)] = slot;
}

// ---------------------------------------------------------------------------------------------
// The search

AIPathSearch::~AIPathSearch()
{
    Reset();
}

void AIPathSearch::Reset()
{
    m_OpenList.DeleteAll();
    m_ClosedList.DeleteAll();
}

f32 AIPathSearch::DifficultyFactor(const Handle<Waypoint>& waypoint)
{
    // An edge of cost 100 leaving an ordinary waypoint adds 5, one leaving a dangerous waypoint
    // adds 100.
    return waypoint.IsValid() && waypoint->m_Flags.TestFlags(Waypoint::DANGEROUS) ? 1.0f : kOrdinaryCostShare;
}

f32 AIPathSearch::Estimate(const Waypoint* waypoint) const
{
    // One draw per call, so one waypoint's estimate differs from call to call: a jitter of 85 over
    // a distance of 10 gives 20 × 10 × 0.85 = 170. With no waypoint or no goal it is 0.
    const f32 jitter = f32(AIPathSearch_Jitter(AIPathSearch_G_rnd().GenerateUInt32())) / 100.0f;
    const Waypoint* goal = m_hGoalNode.Ptr();
    const f32 d = waypoint && goal ? (waypoint->GetPosition() - goal->GetPosition()).Length() : 0.0f;
    return kEstimateWeight * d * jitter;
}

AIPathSearchNode* AIPathSearch::MakeNode(const Handle<Waypoint>& waypoint, AIPathSearchNode* parent, f32 cost,
                                         f32 estimate)
{
    auto* node = new AIPathSearchNode;
    node->m_hNode = waypoint;
    node->m_pParent = parent;
    node->m_fCost = cost;
    node->m_fEstimate = estimate;
    node->m_fTotal = cost + estimate;
    return node;
}

void AIPathSearch::Initialise(Handle<Actor> actor, Handle<Waypoint> start, Handle<Waypoint> goal, bool bPermissive)
{
    m_hActor = actor;
    m_hStartNode = start;
    m_hGoalNode = goal;
    m_bPermissive = bPermissive;
    m_OpenList.Initialise();
    m_ClosedList.Initialise();
    m_Waypoints.Clear();
    m_bRecordsToRead = false;
    // The start node's total seeds the table, so a later node of the start waypoint must match or
    // beat it.
    AIPathSearchNode* first = MakeNode(start, nullptr, 0.0f, Estimate(start.Ptr()));
    m_OpenList.InsertItem(first);
    Note(first);
}

void AIPathSearch::Note(const AIPathSearchNode* node)
{
    f32& best = m_Waypoints.Find(node->m_hNode.Ptr()).m_fBestTotal;
    // A NaN total never lowers the best, since the comparison is false.
    if (node->m_fTotal < best)
        best = node->m_fTotal;
}

f32 AIPathSearch::LowestOnTheLists(const Waypoint* waypoint) const
{
    const WaypointRecord* record = m_Waypoints.Seek(waypoint);
    return record ? record->m_fBestTotal : std::numeric_limits<f32>::infinity();
}

void AIPathSearch::AddToClosedList(AIPathSearchNode* node)
{
    m_ClosedList.InsertItem(node);
    // Noted so that successors found later are measured against this node too.
    Note(node);
}

bool AIPathSearch::AStarSearch(AIPathSearchNode*& result)
{
    // Loaded lists are taken into the table at the first step, once handles are bound.
    if (m_bRecordsToRead)
        ReadRecords();
    if (AIPathSearchNode* node = m_OpenList.PopHead())
    {
        // The goal is recognised when popped, not when pushed, so the goal node with the lowest
        // total ends the search.
        const bool bGoal = node->m_hNode == m_hGoalNode;
        if (!bGoal && MayExpand(node))
            NodePushSuccessors(node);
        // Every popped node joins the closed list, expanded or not, so parent chains through it
        // stay valid.
        m_ClosedList.InsertItem(node);
        result = bGoal ? node : nullptr;
        return true;
    }
    if (m_ClosedList.Head())
    {
        // A strict pass that runs dry frees every node and starts again in permissive mode. A
        // permissive pass returns the closed list's lowest-total node.
        if (!m_bPermissive)
        {
            Reset();
            Initialise(m_hActor, m_hStartNode, m_hGoalNode, true);
            result = nullptr;
        }
        else
            result = m_ClosedList.Head();
        return true;
    }
    return false;
}

bool AIPathSearch::MayExpand(const AIPathSearchNode* node)
{
    // The count goes up before the compare, so a waypoint's 33rd marked expansion is the first
    // refused; unmarked nodes never touch the table.
    return !node->m_bBounded || ++m_Waypoints.Find(node->m_hNode.Ptr()).m_nExpansions <= kMaxExpansionsPerWaypoint;
}

void AIPathSearch::NodePushSuccessors(AIPathSearchNode* node)
{
    // Checked again because this can be called without AStarSearch.
    if (m_bRecordsToRead)
        ReadRecords();
    const Handle<Waypoint>& here = node->m_hNode;
    const int n = node->GetNumConnections();
    const Waypoint::PassRules rules = Waypoint::RulesFor(m_hActor);
    const Waypoint* parent = node->m_pParent ? node->m_pParent->m_hNode.Ptr() : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const PathConnection& connection = *node->GetConnection(i);
        const Handle<Waypoint>& next = connection.m_hNextPathNode;
        // Skips missing or destroyed waypoints, the parent's waypoint (a step straight back) and
        // waypoints the actor may not pass under this pass's permissiveness.
        if (next.IsNull() || next->IsDestroyed() || next.Ptr() == parent || !here->CanActorPass(rules, *next, m_bPermissive))
            continue;
        const f32 cost = node->m_fCost + connection.m_fConnectionCost * DifficultyFactor(here);
        const f32 estimate = Estimate(next.Ptr());
        const f32 lowest = LowestOnTheLists(next.Ptr());
        // A node of the waypoint on the lists that is strictly cheaper makes this one useless.
        if (!(lowest < cost + estimate))
        {
            AIPathSearchNode* successor = MakeNode(next, node, cost, estimate);
            // A mark passes down to every node made from a marked one.
            successor->m_bBounded = node->m_bBounded || !(connection.m_fConnectionCost >= 0.0f) ||
                                    !std::isfinite(successor->m_fTotal) || successor->m_fTotal == lowest;
            m_OpenList.InsertItem(successor);
            Note(successor);
        }
    }
}

void AIPathSearch::Serialize(Archive& ar)
{
    m_hActor.Serialize(ar);
    m_hStartNode.Serialize(ar);
    m_hGoalNode.Serialize(ar);
    ar.Serialize(m_bPermissive);
    m_OpenList.Serialize(ar);
    m_ClosedList.Serialize(ar);
    // The nodes read know their waypoints once the level's handles are bound: their lowest
    // totals are taken at the next step (their expansions are not stored).
    if (ar.IsLoading())
        m_bRecordsToRead = true;
}

void AIPathSearch::ReadRecords()
{
    m_Waypoints.Clear();
    // Expansion counts are not stored, so they restart at zero.
    for (const AIPriorityList* list : {&m_OpenList, &m_ClosedList})
        for (const AIPathSearchNode* node : list->InOrder())
            Note(node);
    m_bRecordsToRead = false;
}
