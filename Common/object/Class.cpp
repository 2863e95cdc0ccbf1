#include "Common/object/Class.h"

#include "Common/base/Diagnostics.h"

const Class* Class::sm_pClass[kBuckets] = {};

void Class::Register(const Class* pClass)
{
    if (!VEK_ASSERT(pClass and not pClass->m_pNext))
        return;
    const Class*& head = sm_pClass[pClass->m_dwID & (kBuckets - 1)];
    if (!VEK_ASSERT(head != pClass))
        return;
    pClass->m_pNext = head;
    head = pClass;
}

const Class* Class::Find(unsigned long dwClassID)
{
    for (const Class* c = sm_pClass[dwClassID & (kBuckets - 1)]; c; c = c->m_pNext)
        if (c->m_dwID == dwClassID)
            return c;
    return nullptr;
}

bool Class::IsA(const Class* pClass) const
{
    for (const Class* c = this; c; c = c->m_pBase)
        if (c == pClass)
            return true;
    return false;
}
