/*
 * Keeps counted, shared copies of strings in a name-keyed tree. Add finds a node or creates one
 * whose string sits right after it in the same block, then counts it up. Release counts a node
 * down and frees it at zero. The destructor frees whatever nodes are left.
 */
#include "Common/core/StringPool.h"

#include <new>

#include "Common/core/Diagnostics.h"
#include "Common/core/Memory.h"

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
    // The key is copied just past the node in the same block, so freeing the node also frees the
    // string.
    char* key = reinterpret_cast<char*>(node + 1);
    S_Mem::Copy(key, name, length);
    node->m_pszKey = key;
    return node;
}
}

StringPool::~StringPool()
{
    while (m_pRoot)
    {
        StringKeyedRBNode* node = m_pRoot;
        // Removing the root on each pass empties the tree without walking it, whatever its
        // remaining counts.
        Tree::Remove(m_pRoot, node);
        S_Mem::Free(node);
    }
}

const char* StringPool::Add(const char* name)
{
    if (!VEK_ASSERT(name))
        return nullptr;
    RCStringRBNode* node = static_cast<RCStringRBNode*>(Tree::Find(m_pRoot, name));
    if (!node)
    {
        node = NewNode(name);
        if (!node)
            return nullptr;
        Tree::Insert(m_pRoot, node);
    }
    ++node->m_dwRefCnt;
    return node->m_pszKey;
}

void StringPool::Release(const char* name)
{
    RCStringRBNode* pNode = name ? static_cast<RCStringRBNode*>(Tree::Find(m_pRoot, name)) : nullptr;
    if (!VEK_ASSERT(pNode))
        return;
    if (--pNode->m_dwRefCnt > 0)
        return;
    Tree::Remove(m_pRoot, pNode);
    S_Mem::Free(pNode);
}
