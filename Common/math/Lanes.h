#pragma once
// Four floats worked on at once. Each lane does the plain float operations of one element in the
// same order (the build fuses no multiply into an add), so a result has the bits the
// one-element code gives.

#include <cstring>

#include "Common/base/Types.h"

typedef f32 Lanes4 __attribute__((vector_size(4 * sizeof(f32))));
typedef s32 LaneMask4 __attribute__((vector_size(4 * sizeof(s32))));

// Four floats from memory that need not be aligned.
inline Lanes4 LoadLanes(const f32* p)
{
    Lanes4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The float in every lane.
inline Lanes4 SplatLanes(f32 v)
{
    return Lanes4{v, v, v, v};
}
