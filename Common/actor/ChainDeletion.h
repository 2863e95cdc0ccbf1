#pragma once
// Deleting chained records. A record owns its successor (m_pNext), and a chain read from a file
// may be very long, so a chain is deleted one record at a time, never by recursion. Records read
// in part and refused may hold handle slots the archive has noted: it writes into them when it
// binds its handles (also when the load failed), so such records are deleted only after that, by
// a callback the archive runs once its handles are bound.

#include "Common/base/Archive.h"

template <class T>
void DeleteOnceHandlesBound(Archive& ar, T* p)
{
    if (!p)
        return;
    // Without room for the callback the archive fails and the record is left, never freed early.
    ar.RegisterReferenceCallback([](void* data) { delete static_cast<T*>(data); }, p);
}

// Deletes the record p and every record chained after it.
template <class T>
void DeleteChain(T* p)
{
    while (p)
    {
        T* next = static_cast<T*>(p->m_pNext);
        p->m_pNext = nullptr;
        delete p;
        p = next;
    }
}
