#pragma once
// The rasteriser and pixel stage of the software graphics processor: covers triangles, lines and
// points in window space and runs each covered pixel through the texture stage, alpha compare,
// depth compare and update, and blending into the frame buffer.

#include <cstdint>

#include "Console/GX/GXFrameBuffer.h"
#include "Console/GX/GXState.h"
#include "Console/GX/GXTextureSampler.h"

// Attributes carried per vertex: red, green, blue, alpha (0..255), s, t, q.
constexpr int kGXAttributes = 7;
// What the rasteriser interpolates on the screen: the attributes over w, then 1 / w.
constexpr int kGXScreenValues = kGXAttributes + 1;

// A vertex after projection and the viewport.
struct GXWindowVertex
{
    std::int64_t m_nX, m_nY;            // window position in 1/256 pixel, y downward
    double m_fDepth;                    // 0 (near) .. 1 (deepest)
    float m_afScreen[kGXScreenValues];  // each attribute over clip w, then 1 / clip w
};

class GXRaster
{
public:
    // Fixed-point window positions carry this many fraction bits.
    static constexpr int kSubBits = 8;

    GXRaster(GXFrameBuffer& frameBuffer, const GXPixelState& pixel, GXHostCounters& counters);

    // A triangle; culling (GXCullMode) drops it by its winding on the screen. Pixels whose
    // centre lies inside are covered; a centre on an edge belongs to a top or left edge only.
    void Triangle(const GXWindowVertex& v0, const GXWindowVertex& v1, const GXWindowVertex& v2, std::uint8_t cull);
    // A line one pixel wide: one pixel per column or row along its longer axis, the end's
    // pixel excluded.
    void Line(const GXWindowVertex& v0, const GXWindowVertex& v1);
    // The one pixel holding the point.
    void Point(const GXWindowVertex& v);

private:
    // Runs one covered pixel: weights are the vertices' barycentric weights (summing to 1).
    template <int N>
    void Shade(int x, int y, const GXWindowVertex* const (&vertices)[N], const double (&weights)[N]);
    bool PassesZ(std::uint32_t& stored, std::uint32_t depth) const;
    bool PassesAlpha(std::uint8_t alpha) const;
    void Blend(std::uint8_t* pixel, const std::uint8_t* source) const;

    GXFrameBuffer& m_FrameBuffer;
    const GXPixelState& m_Pixel;
    GXHostCounters& m_Counters;
    GXTextureSampler m_Sampler;
    bool m_bTextured;
    bool m_bAlphaTested;    // false when the alpha compare passes every alpha
};
