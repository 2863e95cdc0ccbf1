#pragma once
// RBTree<Node>: the name-keyed tree of resources and pooled strings: a plain binary search tree
// ordered by strcmp of the keys (byte order). Equal keys go left on insertion; removal replaces a
// node with two children by its in-order successor; there is no rebalancing (the red flag is
// never set or read). In-order walks visit keys in ascending byte order.
//
// Node: m_pParent, m_pLeft, m_pRight (Node*) and RBKey() giving its key. The tree links nodes
// and owns none.

#include <cstring>

struct StringKeyedRBNode
{
    const char* RBKey() const { return m_pszKey; }

    const char* m_pszKey = nullptr;
    StringKeyedRBNode* m_pParent = nullptr;
    StringKeyedRBNode* m_pLeft = nullptr;
    StringKeyedRBNode* m_pRight = nullptr;
    bool m_bRed = false;
};

template <class Node>
class RBTree
{
public:
    Node* Root() const { return m_pRoot; }

    Node* Find(const char* key) const
    {
        Node* n = m_pRoot;
        while (n)
        {
            const int c = std::strcmp(key, n->RBKey());
            if (c == 0)
                return n;
            n = static_cast<Node*>(c < 0 ? n->m_pLeft : n->m_pRight);
        }
        return nullptr;
    }

    void Insert(Node* node)
    {
        node->m_pLeft = node->m_pRight = nullptr;
        Node* parent = nullptr;
        Node** link = &m_pRoot;
        while (*link)
        {
            parent = *link;
            link = reinterpret_cast<Node**>(std::strcmp(node->RBKey(), parent->RBKey()) <= 0 ? &parent->m_pLeft
                                                                                              : &parent->m_pRight);
        }
        node->m_pParent = parent;
        *link = node;
    }

    void Remove(Node* node)
    {
        if (node->m_pLeft && node->m_pRight)
        {
            Node* successor = Leftmost(static_cast<Node*>(node->m_pRight));
            Replace(successor, static_cast<Node*>(successor->m_pRight));
            Replace(node, successor);
            successor->m_pLeft = node->m_pLeft;
            successor->m_pRight = node->m_pRight;
            Adopt(successor, static_cast<Node*>(successor->m_pLeft));
            Adopt(successor, static_cast<Node*>(successor->m_pRight));
        }
        else
            Replace(node, static_cast<Node*>(node->m_pLeft ? node->m_pLeft : node->m_pRight));
        node->m_pParent = node->m_pLeft = node->m_pRight = nullptr;
    }

    Node* First() const { return m_pRoot ? Leftmost(m_pRoot) : nullptr; }

    static Node* Next(Node* node)
    {
        if (node->m_pRight)
            return Leftmost(static_cast<Node*>(node->m_pRight));
        Node* parent = static_cast<Node*>(node->m_pParent);
        while (parent && node == parent->m_pRight)
        {
            node = parent;
            parent = static_cast<Node*>(node->m_pParent);
        }
        return parent;
    }

private:
    static Node* Leftmost(Node* n)
    {
        while (n->m_pLeft)
            n = static_cast<Node*>(n->m_pLeft);
        return n;
    }

    static void Adopt(Node* parent, Node* child)
    {
        if (child)
            child->m_pParent = parent;
    }

    // Puts `with` (or null) where `node` hangs; a node with at most one child is taken out so.
    void Replace(Node* node, Node* with)
    {
        Node* parent = static_cast<Node*>(node->m_pParent);
        if (!parent)
            m_pRoot = with;
        else if (parent->m_pLeft == node)
            parent->m_pLeft = with;
        else
            parent->m_pRight = with;
        if (with)
            with->m_pParent = parent;
    }

    Node* m_pRoot = nullptr;
};
