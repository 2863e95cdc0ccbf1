#pragma once
// The pool of shared resource names: every resource of the same name shares one counted string.

#include "Common/base/RBTree.h"
#include "Common/base/Types.h"

struct RCStringRBNode : StringKeyedRBNode
{
    u32 m_dwRefCnt = 0;
};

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
    RBTree<RCStringRBNode> m_Tree;
};
