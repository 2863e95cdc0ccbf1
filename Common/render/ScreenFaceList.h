#pragma once
// The screen-space face rasteriser: faces projected, culled, lit, coloured and texture-mapped on
// the processor and written as screen vertices. One body serves the general member
// RenderSelect<0,0>, which reads every render-state bit at run time, and the members
// RenderSelect<1,N>, in which the five selector bits (0x1, 0x2, 0x4, 0x20, 0x200) are fixed by N:
// a selector bit in N counts as set, one missing from N as clear.

#include "Common/math/Vector.h"

// The vertex record of the screen-space passes and of the alpha cache in screen mode.
struct ScreenVertex
{
    Vector3 pos; // x, y, z times the reciprocal of w
    Vector4 tex; // u, v, 0, and the reciprocal of w (times q in projective layers)
    u32 diffuse;
};

static_assert(sizeof(ScreenVertex) == 32);

template <int A, int N>
struct RenderSelect
{
    static void Fn(void* context, int first, int count);
};
