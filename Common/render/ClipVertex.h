#pragma once
// One vertex of the renderer's software polygon clipper (Transformer::clipList): its position,
// which planes it lies outside of, its signed distance to each plane and the attributes that are
// interpolated when an edge is cut. Positions are homogeneous screen coordinates while screen
// clipping is on, otherwise plain positions with w = 1 in the space of the caller's planes.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"

class ClipVertex
{
public:
    // Plane numbers, which are also the outcode bits: 0 near, 1 to 4 the clip rectangle's sides,
    // 5 unused, 6 + i user plane i.
    static constexpr int kFirstUserPlane = 6;
    static constexpr int kMaxUserPlanes = 6;
    static constexpr int kPlaneSlots = kFirstUserPlane + kMaxUserPlanes;

    f32 rw;         // 1/w, kept for the emitters
    u32 outcode;    // one bit per plane the vertex lies outside of
    Vector4 pos;    // (x, y, z, w)
    f32 bc[kPlaneSlots]; // signed distance per plane, negative outside
    // The diffuse colour RGBA (0..1), then the specular colour, whose last float carries the fog
    // value.
    f32 afColor[8];
    f32 tex[15]; // texture coordinates of the render layers, then environment- and light-map pairs
    f32 dot[8];  // facing values of the facing-driven layers

    // Sets the position with its 1/w, the diffuse colour and the first texture pair: what
    // immediate drawing fills before handing a slot of the clip list on.
    void Set(const Vector4& p, const Vector4& colour, const Vector2& uv)
    {
        pos = p;
        rw = 1.0f / p.w;
        afColor[0] = colour.x;
        afColor[1] = colour.y;
        afColor[2] = colour.z;
        afColor[3] = colour.w;
        tex[0] = uv.x;
        tex[1] = uv.y;
    }

    // How many floats of afColor, tex and dot are live (copied and interpolated).
    static int sm_nCCount;
    static int sm_nTCount;
    static int sm_nDCount;
    // Where the environment-map and light-map pairs lie in tex.
    static int sm_nEMIdx;
    static int sm_nLMIdx;
    // The number of user planes set, 0 to 6.
    static int sm_nClipPlaneCount;
    // Positions are homogeneous screen coordinates: w is interpolated and rw recomputed.
    static bool sm_bScreenClip;
};
