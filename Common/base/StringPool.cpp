/*
 * Keeps one counted copy of each name in a tree ordered by strcmp. Add finds or makes the node and
 * counts it once more; Release counts it down and frees the node at zero. Each node and its string
 * share one allocation, with the string just past the node.
 */
#include "Common/base/StringPool.h"

#include <cstring>

#include <new>

#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"

namespace
{
// A node and its string in one block.
RCStringRBNode* NewNode(const char* name)
{
    const unsigned long length = std::strlen(name) + 1;
    void* block = S_Mem::Alloc(sizeof(RCStringRBNode) + length, false);
    if (!block)
        return nullptr;
    RCStringRBNode* node = new (block) RCStringRBNode;
    // node + 1 is the first byte after the node, where the extra length bytes were allocated.
    char* key = reinterpret_cast<char*>(node + 1);
    S_Mem::Copy(key, name, length);
    node->m_pszKey = key;
    return node;
}
}

StringPool::~StringPool()
{
    // Taking the root out again and again empties the tree whatever counts remain.
    while (RCStringRBNode* node = m_Tree.Root())
    {
        m_Tree.Remove(node);
        S_Mem::Free(node);
    }
}

const char* StringPool::Add(const char* name)
{
    if (!VEK_ASSERT(name))
        return nullptr;
    // Lookup is strcmp-based, so "Name" and "name" are kept as two entries.
    RCStringRBNode* node = m_Tree.Find(name);
    if (!node)
    {
        node = NewNode(name);
        if (!node)
            return nullptr;
        m_Tree.Insert(node);
    }
    ++node->m_dwRefCnt;
    return node->m_pszKey;
}

void StringPool::Release(const char* name)
{
    RCStringRBNode* pNode = name ? m_Tree.Find(name) : nullptr;
    // A name that was never added, or is already freed, asserts and changes nothing.
    if (!VEK_ASSERT(pNode))
        return;
    if (--pNode->m_dwRefCnt > 0)
        return;
    m_Tree.Remove(pNode);
    S_Mem::Free(pNode);
}
