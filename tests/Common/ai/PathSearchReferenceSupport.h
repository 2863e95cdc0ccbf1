#pragma once
// The A* search as it first stood, kept as the reference the search is checked against: its open
// and closed lists are singly linked lists sorted by total (a node goes ahead of later entries of
// equal total, never ahead of a head of equal total), and a successor is dropped when a node of
// its waypoint on either list has a lower total, found by walking the lists. The same estimate,
// edge costs, jitter draws, pass test and permissive pass as the search, and no bound on how often
// a waypoint is expanded: on a graph whose costs are finite and none below zero both make the same
// nodes in the same order and end the same way.

#include <cmath>
#include <vector>

#include "Common/ai/AIPathSearch.h"
#include "Common/ai/Waypoint.h"
#include "Common/math/Random.h"

namespace pathref
{
struct Node
{
    Waypoint* m_pWaypoint;
    f32 m_fCost, m_fTotal;
    Node* m_pParent;
};

// A sorted singly linked list of nodes it owns.
class List
{
public:
    ~List() { Clear(); }
    void Insert(Node* node)
    {
        auto* item = new Item{node, nullptr};
        if (!m_pHead || m_pHead->m_pNode->m_fTotal > node->m_fTotal)
        {
            item->m_pNext = m_pHead;
            m_pHead = item;
            return;
        }
        Item* before = m_pHead;
        while (before->m_pNext && before->m_pNext->m_pNode->m_fTotal < node->m_fTotal)
            before = before->m_pNext;
        item->m_pNext = before->m_pNext;
        before->m_pNext = item;
    }
    Node* PopHead()
    {
        if (!m_pHead)
            return nullptr;
        Item* item = m_pHead;
        Node* node = item->m_pNode;
        m_pHead = item->m_pNext;
        delete item;
        return node;
    }
    bool AnyBetter(const Node& node) const
    {
        for (const Item* i = m_pHead; i; i = i->m_pNext)
            if (i->m_pNode->m_pWaypoint == node.m_pWaypoint && i->m_pNode->m_fTotal < node.m_fTotal)
                return true;
        return false;
    }
    void Clear()
    {
        while (Node* node = PopHead())
            delete node;
    }
    Node* Head() const { return m_pHead ? m_pHead->m_pNode : nullptr; }
    std::vector<const Node*> InOrder() const
    {
        std::vector<const Node*> out;
        for (const Item* i = m_pHead; i; i = i->m_pNext)
            out.push_back(i->m_pNode);
        return out;
    }

private:
    struct Item
    {
        Node* m_pNode;
        Item* m_pNext;
    };
    Item* m_pHead = nullptr;
};

class Search
{
public:
    void Initialise(const Handle<Actor>& actor, Waypoint* start, Waypoint* goal, bool bPermissive)
    {
        m_hActor = actor;
        m_pStart = start;
        m_pGoal = goal;
        m_bPermissive = bPermissive;
        m_Open.Insert(Make(start, nullptr, 0.0f));
    }
    // One step, as AIPathSearch::AStarSearch takes it.
    bool Step(Node*& result)
    {
        if (Node* node = m_Open.PopHead())
        {
            const bool bGoal = node->m_pWaypoint == m_pGoal;
            if (!bGoal)
                PushSuccessors(node);
            m_Closed.Insert(node);
            result = bGoal ? node : nullptr;
            return true;
        }
        if (!m_Closed.Head())
            return false;
        if (m_bPermissive)
        {
            result = m_Closed.Head();
            return true;
        }
        m_Closed.Clear();
        Initialise(m_hActor, m_pStart, m_pGoal, true);
        result = nullptr;
        return true;
    }
    const List& OpenList() const { return m_Open; }
    const List& ClosedList() const { return m_Closed; }
    bool Permissive() const { return m_bPermissive; }

private:
    Node* Make(Waypoint* w, Node* parent, f32 cost) const
    {
        const f32 jitter = f32(AIPathSearch_Jitter(AIPathSearch_G_rnd().GenerateUInt32())) / 100.0f;
        const f32 d = w && m_pGoal ? (w->GetPosition() - m_pGoal->GetPosition()).Length() : 0.0f;
        const f32 estimate = 20.0f * d * jitter;
        return new Node{w, cost, cost + estimate, parent};
    }
    void PushSuccessors(Node* node)
    {
        Waypoint& here = *node->m_pWaypoint;
        const Waypoint::PassRules rules = Waypoint::RulesFor(m_hActor);
        for (int i = 0; i < here.GetNumConnections(); ++i)
        {
            const PathConnection& c = *here.GetConnection(i);
            Waypoint* next = c.m_hNextPathNode.Ptr();
            if (!next || next->IsDestroyed() || (node->m_pParent && next == node->m_pParent->m_pWaypoint) ||
                !here.CanActorPass(rules, *next, m_bPermissive))
                continue;
            const f32 factor = here.m_Flags.TestFlags(Waypoint::DANGEROUS) ? 1.0f : 0.05f;
            Node* successor = Make(next, node, node->m_fCost + c.m_fConnectionCost * factor);
            if (m_Closed.AnyBetter(*successor) || m_Open.AnyBetter(*successor))
                delete successor;
            else
                m_Open.Insert(successor);
        }
    }

    Handle<Actor> m_hActor;
    Waypoint* m_pStart = nullptr;
    Waypoint* m_pGoal = nullptr;
    bool m_bPermissive = false;
    List m_Open, m_Closed;
};
} // namespace pathref
