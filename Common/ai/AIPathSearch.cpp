#include "Common/ai/AIPathSearch.h"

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
    static RandomNumberGenerator s_Generator(u32(s32(Timer::Read() * 1000.0)));
    return s_Generator;
}

f32 Distance(const Handle<Waypoint>& a, const Handle<Waypoint>& b)
{
    return a.IsValid() && b.IsValid() ? (a->GetPosition() - b->GetPosition()).Length() : 0.0f;
}
}

RandomNumberGenerator& AIPathSearch_G_rnd()
{
    return Generator();
}

void AIPathSearch_Seed(u32 dwSeed)
{
    Generator() = RandomNumberGenerator(dwSeed);
}

u32 AIPathSearch_Jitter(u32 dwDraw)
{
    return kJitterBase + u32((u64(dwDraw) * kJitterSpan) >> 32);
}

// ---------------------------------------------------------------------------------------------
// Nodes and lists

PathConnection* AIPathSearchNode::GetConnection(int i) const
{
    return m_hNode->GetConnection(i);
}

int AIPathSearchNode::GetNumConnections() const
{
    return m_hNode.IsValid() && !m_hNode->IsDestroyed() ? m_hNode->GetNumConnections() : 0;
}

void AIPriorityList::InsertItem(AIPathSearchNode* node)
{
    auto* item = new AIPriorityListItem{node, nullptr};
    ++m_nCount;
    if (!m_pHead || m_pHead->m_pNode->m_fTotal > node->m_fTotal)
    {
        item->m_pNext = m_pHead;
        m_pHead = item;
        return;
    }
    AIPriorityListItem* before = m_pHead;
    while (before->m_pNext && before->m_pNext->m_pNode->m_fTotal < node->m_fTotal)
        before = before->m_pNext;
    item->m_pNext = before->m_pNext;
    before->m_pNext = item;
}

void AIPriorityList::RemoveItem(AIPathSearchNode* node)
{
    for (AIPriorityListItem** link = &m_pHead; *link; link = &(*link)->m_pNext)
        if ((*link)->m_pNode == node)
        {
            AIPriorityListItem* item = *link;
            *link = item->m_pNext;
            delete item;
            --m_nCount;
            return;
        }
}

AIPathSearchNode* AIPriorityList::PopHead()
{
    if (!m_pHead)
        return nullptr;
    AIPathSearchNode* node = m_pHead->m_pNode;
    AIPriorityListItem* item = m_pHead;
    m_pHead = item->m_pNext;
    delete item;
    --m_nCount;
    return node;
}

bool AIPriorityList::AnySimlarNodesAreBetter(const AIPathSearchNode* node) const
{
    for (const AIPriorityListItem* item = m_pHead; item; item = item->m_pNext)
        if (item->m_pNode->m_hNode == node->m_hNode && item->m_pNode->m_fTotal < node->m_fTotal)
            return true;
    return false;
}

void AIPriorityList::DeleteAll()
{
    while (AIPathSearchNode* node = PopHead())
        delete node;
    Initialise();
}

void AIPriorityList::Serialize(Archive& ar)
{
    u32 count = 0;
    for (const AIPriorityListItem* item = m_pHead; item; item = item->m_pNext)
        ++count;
    ar.Serialize(count);
    if (ar.IsWriting())
    {
        for (AIPriorityListItem* item = m_pHead; item; item = item->m_pNext)
        {
            AIPathSearchNode& node = *item->m_pNode;
            node.m_hNode.Serialize(ar);
            ar.Serialize(node.m_fCost);
            ar.Serialize(node.m_fEstimate);
            ar.Serialize(node.m_fTotal);
        }
        return;
    }
    DeleteAll();
    if (!ar.CheckCount(count, kMinEntryBytes))
        return;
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
    return waypoint.IsValid() && waypoint->m_Flags.TestFlags(Waypoint::DANGEROUS) ? 1.0f : kOrdinaryCostShare;
}

AIPathSearchNode* AIPathSearch::MakeNode(Handle<Waypoint> waypoint, AIPathSearchNode* parent, f32 cost) const
{
    auto* node = new AIPathSearchNode;
    const f32 jitter = f32(AIPathSearch_Jitter(AIPathSearch_G_rnd().GenerateUInt32())) / 100.0f;
    node->m_fEstimate = kEstimateWeight * Distance(waypoint, m_hGoalNode) * jitter;
    node->m_hNode = waypoint;
    node->m_pParent = parent;
    node->m_fCost = cost;
    node->m_fTotal = cost + node->m_fEstimate;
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
    m_Expansions.clear();
    m_OpenList.InsertItem(MakeNode(start, nullptr, 0.0f));
}

bool AIPathSearch::AStarSearch(AIPathSearchNode*& result)
{
    if (AIPathSearchNode* node = m_OpenList.PopHead())
    {
        const bool bGoal = node->m_hNode == m_hGoalNode;
        if (!bGoal && ++m_Expansions[node->m_hNode.Ptr()] <= kMaxExpansionsPerWaypoint)
            NodePushSuccessors(node);
        m_ClosedList.InsertItem(node);
        result = bGoal ? node : nullptr;
        return true;
    }
    if (m_ClosedList.m_pHead)
    {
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

void AIPathSearch::NodePushSuccessors(AIPathSearchNode* node)
{
    const Handle<Waypoint>& here = node->m_hNode;
    const int n = node->GetNumConnections();
    const Waypoint::PassRules rules = Waypoint::RulesFor(m_hActor);
    for (int i = 0; i < n; ++i)
    {
        Handle<Waypoint> next = node->GetConnection(i)->GetNextPathNode();
        if (!next.Validate() || (node->m_pParent && next == node->m_pParent->m_hNode) ||
            !here->CanActorPass(rules, *next, m_bPermissive))
            continue;
        const f32 cost = node->m_fCost + node->GetConnection(i)->m_fConnectionCost * DifficultyFactor(here);
        AIPathSearchNode* successor = MakeNode(next, node, cost);
        if (m_ClosedList.AnySimlarNodesAreBetter(successor) || m_OpenList.AnySimlarNodesAreBetter(successor))
            delete successor;
        else
            m_OpenList.InsertItem(successor);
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
}
