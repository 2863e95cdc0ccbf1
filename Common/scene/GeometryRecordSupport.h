#pragma once
// What the level-geometry records share: refusing a record (the archive fails with a report),
// the check of the coordinates just read, and the zeroed arrays from the engine allocator that
// geometry owns.

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/math/MathFunctions.h"

// The reason, when given, is the one the line refusing the level shows.
inline bool RefuseRecord(Archive& ar, const char* text, const char* reason = nullptr)
{
    ErrorDialog(text, __FILE__, __LINE__);
    ar.Fail(reason);
    return false;
}

// Reading: the n floats from p, just read, are coordinates (positions, normals, planes, texture
// coordinates); one that is not finite or lies beyond any level's reach can only be damage, and
// the record is refused, as a model's would be. False once the archive has failed.
inline bool CheckCoordinates(Archive& ar, const f32* p, u64 n)
{
    if (ar.IsLoading() && !ar.IsFailed() && !AllInReach(p, n))
        return RefuseRecord(ar, "Bad coordinate (not finite or too far out) in level geometry",
                            "a coordinate of its geometry is not finite or too far out");
    return !ar.IsFailed();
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
