#pragma once
// What the level-geometry records share: refusing a record (the archive fails with a report) and
// the zeroed arrays from the engine allocator that geometry owns.

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"

inline bool RefuseRecord(Archive& ar, const char* text)
{
    ErrorDialog(text, __FILE__, __LINE__);
    ar.Fail();
    return false;
}

template <class T>
T* NewGeometryArray(u32 count)
{
    return count ? static_cast<T*>(S_Mem::Alloc((unsigned long)count * sizeof(T), true)) : nullptr;
}

template <class T>
void FreeGeometryArray(T*& p)
{
    S_Mem::Free(p);
    p = nullptr;
}
