#include "Common/object/Class.h"

#include <cstring>

#include "Common/base/Diagnostics.h"

const Class* Class::sm_pClass[kBuckets] = {};

namespace
{
bool InBucket(const Class* head, const Class* pClass)
{
    for (const Class* c = head; c; c = c->m_pNext)
        if (c == pClass)
            return true;
    return false;
}
}

// A descriptor already linked is refused, also the last one of its bucket, whose m_pNext is null
// too: linking it again would make the bucket a cycle.
void Class::Register(const Class* pClass)
{
    const Class** head = pClass ? &sm_pClass[pClass->m_dwID & (kBuckets - 1)] : nullptr;
    if (!pClass || pClass->m_pNext || InBucket(*head, pClass))
    {
        AssertDialog("pClass and not pClass->m_pNext", __FILE__, __LINE__);
        return;
    }
    pClass->m_pNext = *head;
    *head = pClass;
}

const Class* Class::Find(unsigned long dwClassID)
{
    if (dwClassID == 0)
        return nullptr;
    for (const Class* c = sm_pClass[dwClassID & (kBuckets - 1)]; c; c = c->m_pNext)
        if (c->m_dwID == dwClassID)
            return c;
    return nullptr;
}

const Class* Class::FindByName(const char* pszName)
{
    if (!pszName)
        return nullptr;
    for (const Class* head : sm_pClass)
        for (const Class* c = head; c; c = c->m_pNext)
            if (c->m_pszName && std::strcmp(c->m_pszName, pszName) == 0)
                return c;
    return nullptr;
}

