#pragma once
// Name-keyed binary search trees and the pool of shared resource names.
//
// StringKeyedTree works on any node type with m_pParent, m_pLeft and m_pRight links and a
// zero-terminated key member: a plain binary search tree ordered by strcmp (byte order), equal
// keys to the left, a node with two children replaced by its in-order successor on removal, no
// rebalancing. In-order walks visit the keys in ascending byte order.

#include <cstring>

#include "Common/core/Types.h"

template <typename Node, const char* Node::*Key>
struct StringKeyedTree
{
    static Node* Find(Node* root, const char* key)
    {
        while (root)
        {
            const int order = std::strcmp(key, root->*Key);
            if (order == 0)
                return root;
            root = order < 0 ? root->m_pLeft : root->m_pRight;
        }
        return nullptr;
    }

    static void Insert(Node*& root, Node* node)
    {
        node->m_pLeft = node->m_pRight = node->m_pParent = nullptr;
        Node** link = &root;
        while (*link)
        {
            node->m_pParent = *link;
            link = std::strcmp(node->*Key, (*link)->*Key) <= 0 ? &(*link)->m_pLeft : &(*link)->m_pRight;
        }
        *link = node;
    }

    static void Remove(Node*& root, Node* node)
    {
        if (node->m_pLeft && node->m_pRight)
        {
            Node* successor = First(node->m_pRight);
            Replace(root, successor, successor->m_pRight);
            successor->m_pLeft = node->m_pLeft;
            successor->m_pRight = node->m_pRight;
            if (successor->m_pLeft)
                successor->m_pLeft->m_pParent = successor;
            if (successor->m_pRight)
                successor->m_pRight->m_pParent = successor;
            Replace(root, node, successor);
        }
        else
            Replace(root, node, node->m_pLeft ? node->m_pLeft : node->m_pRight);
        node->m_pLeft = node->m_pRight = node->m_pParent = nullptr;
    }

    // The leftmost node below (and including) node; null for an empty tree.
    static Node* First(Node* node)
    {
        while (node && node->m_pLeft)
            node = node->m_pLeft;
        return node;
    }

    // The in-order successor of node, or null.
    static Node* Next(Node* node)
    {
        if (node->m_pRight)
            return First(node->m_pRight);
        while (node->m_pParent && node == node->m_pParent->m_pRight)
            node = node->m_pParent;
        return node->m_pParent;
    }

private:
    // Puts replacement (may be null) in node's place under node's parent.
    static void Replace(Node*& root, Node* node, Node* replacement)
    {
        Node* parent = node->m_pParent;
        if (!parent)
            root = replacement;
        else if (parent->m_pLeft == node)
            parent->m_pLeft = replacement;
        else
            parent->m_pRight = replacement;
        if (replacement)
            replacement->m_pParent = parent;
    }
};

struct StringKeyedRBNode
{
    const char* m_pszKey = nullptr;
    StringKeyedRBNode* m_pParent = nullptr;
    StringKeyedRBNode* m_pLeft = nullptr;
    StringKeyedRBNode* m_pRight = nullptr;
    u8 m_bRed = 0; // never set or read: the trees are not rebalanced
};

struct RCStringRBNode : StringKeyedRBNode
{
    u32 m_dwRefCnt = 0;
};

// Shared copies of strings, counted: every resource of the same name shares one string.
class StringPool
{
public:
    StringPool() = default;
    ~StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // The pooled copy of name, counted once more; null when no memory is left.
    const char* Add(const char* name);
    // Gives back one count of a pooled name; the last frees it.
    void Release(const char* name);

private:
    typedef StringKeyedTree<StringKeyedRBNode, &StringKeyedRBNode::m_pszKey> Tree;

    StringKeyedRBNode* m_pRoot = nullptr;
};
