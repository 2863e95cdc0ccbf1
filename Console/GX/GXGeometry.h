#pragma once
// The vertex stage of the software graphics processor: turns a closed batch into window-space
// triangles, lines and points for a primitive sink (a rasteriser). Per vertex: position by the
// current position matrix and normal by its normal matrix, colour channel 0, texture coordinate
// 0; per primitive: projection, clipping in homogeneous space (x and y within +-w, z/w within
// -1..0, w positive), the perspective divide and the viewport.

#include <cstdint>
#include <vector>

#include "Console/GX/GXRaster.h"
#include "Console/GX/GXState.h"

class GXGeometry
{
public:
    GXGeometry(const GXState& state, GXPrimitiveSink& raster);

    // Draws the batch's primitives; how many were dropped because a position was not finite
    // (before or after clipping), the rest being drawn.
    std::uint32_t Draw(std::uint8_t primitive, const std::vector<GXVertexIn>& vertices);

    // A vertex in clip space: x, y, z, w, then the rasteriser's attributes.
    struct ClipVertex
    {
        float m_af[4 + kGXAttributes];
    };

    // Vertices are lit a block at a time, one a lane: each lane does the one-vertex arithmetic in
    // its order (square roots and quotients round alike), so the colours are the same bit for
    // bit, and the long chain of roots and quotients of one vertex overlaps the others'.
    static constexpr int kBlock = 4;
    typedef float Block __attribute__((vector_size(kBlock * sizeof(float))));

private:
    // Up to kBlock vertices (count at least 1) to clip space.
    void Transform(const GXVertexIn* in, int count, ClipVertex* out) const;
    // Colour channel 0 of each lane's vertex, from its eye-space position.
    void Light(const GXVertexIn* const (&in)[kBlock], const Block (&eye)[3], float* const (&color)[kBlock]) const;
    // The lights' diffuse colours added to the lanes' ambient colours.
    void AddLights(const GXVertexIn* const (&in)[kBlock], const Block (&eye)[3], Block (&lit)[4]) const;
    void TexGen(const GXVertexIn& in, float* coordinates) const;
    // Each false when it drops the primitive for a position that is not finite.
    bool DrawTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c);
    bool DrawLine(const ClipVertex& a, const ClipVertex& b);
    bool DrawPoint(const ClipVertex& a);
    // The triangles of a convex polygon in window space, fanned from its first vertex.
    void DrawFan(const GXWindowVertex* polygon, int count);
    // False when the window position or depth is not finite (clipping can overflow to one).
    bool ToWindow(const ClipVertex& v, GXWindowVertex& out) const;

    const GXState& m_State;
    GXPrimitiveSink& m_Raster;
};
