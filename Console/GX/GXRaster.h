#pragma once
// The rasteriser and pixel stage of the software graphics processor, one pixel at a time: covers
// triangles, lines and points in window space and runs each covered pixel through the texture
// stage, alpha compare, depth compare and update, and blending into the frame buffer. It is the
// reference the span kernels (GXSpanKernel.h) match bit for bit, and it draws the lines and points
// of the fast path.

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

// Where the vertex stage sends its primitives.
class GXPrimitiveSink
{
public:
    virtual ~GXPrimitiveSink() = default;
    // A triangle; culling (GXCullMode) drops it by its winding on the screen.
    virtual void Triangle(const GXWindowVertex& v0, const GXWindowVertex& v1, const GXWindowVertex& v2, std::uint8_t cull) = 0;
    virtual void Line(const GXWindowVertex& v0, const GXWindowVertex& v1) = 0;
    virtual void Point(const GXWindowVertex& v) = 0;
};

// The edge from a to b, evaluated at a point: positive on the inside of a triangle whose
// vertices run clockwise on the screen.
struct GXEdge
{
    std::int64_t m_nDX, m_nDY;
    std::int64_t m_nBias;   // 0 for a top or left edge, 1 otherwise: centres on it are left out

    void Set(const GXWindowVertex& a, const GXWindowVertex& b);
    std::int64_t At(const GXWindowVertex& a, std::int64_t x, std::int64_t y) const
    {
        return m_nDX * (y - a.m_nY) - m_nDY * (x - a.m_nX);
    }
};

// A triangle ready to cover pixels: its vertices clockwise on the screen, the edge opposite each,
// and the box of pixels within the scissor its centres can lie in.
struct GXTriangle
{
    GXWindowVertex m_aVertex[3];
    GXEdge m_aEdge[3];      // 1 -> 2, 2 -> 0, 0 -> 1
    double m_fPerArea;      // 1 / twice the area: the edge values over it are the vertices' weights
    int m_nX0, m_nX1, m_nY0, m_nY1;   // the box, ends exclusive (empty when the scissor misses it or no centre lies in it)

    // False when the triangle has no area or the cull mode drops it.
    bool SetUp(const GXWindowVertex& v0, const GXWindowVertex& v1, const GXWindowVertex& v2, std::uint8_t cull,
               const int (&scissor)[4]);
    // The edge values at the centre of pixel x, y.
    void EdgesAt(int x, int y, std::int64_t (&w)[3]) const;
};

// Which rows a drawer may write: those of every count-th band of the given height, from the
// index-th on (all rows by default).
struct GXBandFilter
{
    int m_nRows = GXFrameBuffer::kHeight;
    int m_nCount = 1;
    int m_nIndex = 0;

    bool Owns(int y) const { return (y / m_nRows) % m_nCount == m_nIndex; }
};

class GXRaster : public GXPrimitiveSink
{
public:
    // Fixed-point window positions carry this many fraction bits.
    static constexpr int kSubBits = 8;

    // Texels come from the texture's image in memory, or from its level 0 decoded when given.
    GXRaster(GXFrameBuffer& frameBuffer, const GXPixelState& pixel, GXHostCounters& counters,
             const std::uint32_t* decoded = nullptr, GXBandFilter band = {});

    // Pixels whose centre lies inside are covered; a centre on an edge belongs to a top or left
    // edge only.
    void Triangle(const GXWindowVertex& v0, const GXWindowVertex& v1, const GXWindowVertex& v2, std::uint8_t cull) override;
    // A line one pixel wide: one pixel per column or row along its longer axis, the end's
    // pixel excluded.
    void Line(const GXWindowVertex& v0, const GXWindowVertex& v1) override;
    // The one pixel holding the point.
    void Point(const GXWindowVertex& v) override;

private:
    // Runs one covered pixel: weights are the vertices' barycentric weights (summing to 1).
    template <int N>
    void Shade(int x, int y, const GXWindowVertex* const (&vertices)[N], const double (&weights)[N]);
    bool Drawable(int x, int y) const;
    bool PassesZ(std::uint32_t& stored, std::uint32_t depth) const;
    bool PassesAlpha(std::uint8_t alpha) const;
    void Blend(std::uint8_t* pixel, const std::uint8_t* source) const;

    GXFrameBuffer& m_FrameBuffer;
    const GXPixelState& m_Pixel;
    GXHostCounters& m_Counters;
    GXTextureSampler m_Sampler;
    GXBandFilter m_Band;
    bool m_bTextured;
    bool m_bAlphaTested;    // false when the alpha compare passes every alpha
};

// The parts of a pixel state the pixel stage branches on.
bool GXTextured(const GXPixelState& pixel);
bool GXAlphaTested(const GXPixelState& pixel);
