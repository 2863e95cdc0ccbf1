#pragma once
// Records read in part and refused may hold handle slots the archive has noted: it writes into
// them when it binds its handles (also when the load failed), so such records are deleted only
// after that, by a callback the archive runs once its handles are bound.

#include "Common/base/Archive.h"

template <class T>
void DeleteOnceHandlesBound(Archive& ar, T* p)
{
    if (!p)
        return;
    // Without room for the callback the archive fails and the record is left, never freed early.
    ar.RegisterReferenceCallback([](void* data) { delete static_cast<T*>(data); }, p);
}
