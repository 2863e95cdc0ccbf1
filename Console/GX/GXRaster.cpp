/*
 * Rasterises window-space triangles, lines and points, whose positions are fixed point with
 * kSubBits fraction bits and whose pixel centres lie half a pixel in. Triangle set-up puts the
 * vertices in one winding, builds the edges and a scissor-cut box, and Triangle walks that box
 * with stepped edge values. Line steps along its major axis, and Point takes the pixel holding its
 * position; both check the scissor and band through Drawable. All three pass weights to Shade,
 * which interpolates depth and perspective-correct attributes, may modulate by a texel, then tests
 * depth and alpha, blends and counts the pixel.
 */
#include "Console/GX/GXRaster.h"

#include <algorithm>
#include <cmath>

namespace
{
// One pixel in fixed point; kHalf is the offset of a pixel centre.
constexpr std::int64_t kOne = std::int64_t(1) << GXRaster::kSubBits;
constexpr std::int64_t kHalf = kOne / 2;

bool Compare(std::uint8_t function, std::uint32_t value, std::uint32_t reference)
{
    switch (function)
    {
    case GX_NEVER:
        return false;
    case GX_LESS:
        return value < reference;
    case GX_EQUAL:
        return value == reference;
    case GX_LEQUAL:
        return value <= reference;
    case GX_GREATER:
        return value > reference;
    case GX_NEQUAL:
        return value != reference;
    case GX_GEQUAL:
        return value >= reference;
    default:
        // Any other function, GX_ALWAYS among them, passes.
        return true;
    }
}

// a x b / 255, rounded.
unsigned Scale(unsigned a, unsigned b)
{
    // Rounded to nearest; for example 255 x 128 + 127 = 32767, which divided by 255 gives 128.
    return (a * b + 127) / 255;
}

std::uint8_t ToByte(float value)
{
    // Written as a negated comparison so that NaN also gives 0.
    if (!(value > 0.0f))
        return 0;
    // Halves round up, so 127.5 gives 128.
    return value >= 255.0f ? 255 : std::uint8_t(value + 0.5f);
}

std::uint32_t ToDepth(double depth)
{
    // Maps 0..1 onto 0..kDeepest, with NaN and anything at or below 0 giving 0.
    if (!(depth > 0.0))
        return 0;
    return depth >= 1.0 ? GXFrameBuffer::kDeepest : std::uint32_t(depth * double(GXFrameBuffer::kDeepest) + 0.5);
}

int PixelFloor(std::int64_t fixed)
{
    // The arithmetic shift floors, so a coordinate just left of 0 gives pixel -1, not 0.
    return int(fixed >> GXRaster::kSubBits);
}

// The first pixel whose centre lies at or past the coordinate.
int FirstCentreFrom(std::int64_t fixed)
{
    // For a coordinate exactly on pixel 2's centre (2.5 pixels), adding half a pixel less one unit
    // gives just under 3, so pixel 2 is the first; any later coordinate gives 3.
    return PixelFloor(fixed + kHalf - 1);
}

// One past the last pixel whose centre lies at or before the coordinate.
int EndCentreTo(std::int64_t fixed)
{
    // At 2.5 pixels this is floor(2) + 1 = 3, so the half-open end includes pixel 2.
    return PixelFloor(fixed - kHalf) + 1;
}
}

void GXEdge::Set(const GXWindowVertex& a, const GXWindowVertex& b)
{
    m_nDX = b.m_nX - a.m_nX;
    m_nDY = b.m_nY - a.m_nY;
    // An edge value of exactly 0 counts as inside only where the bias is 0. An edge shared by two
    // triangles runs opposite ways in them, which flips dY or, when dY is 0, dX, so exactly one of
    // them gets bias 0 and a centre on the edge is drawn once.
    m_nBias = (m_nDY == 0 && m_nDX > 0) || m_nDY < 0 ? 0 : 1;
}

bool GXTriangle::SetUp(const GXWindowVertex& v0, const GXWindowVertex& v1, const GXWindowVertex& v2, std::uint8_t cull,
                       const int (&scissor)[4])
{
    // Twice the signed area, positive when the vertices run clockwise with y downward.
    const std::int64_t area = (v1.m_nX - v0.m_nX) * (v2.m_nY - v0.m_nY) - (v2.m_nX - v0.m_nX) * (v1.m_nY - v0.m_nY);
    // Zero area is degenerate and never drawn; front culling drops positive (clockwise) areas and
    // back culling drops negative ones.
    if (area == 0 || (cull == GX_CULL_FRONT && area > 0) || (cull == GX_CULL_BACK && area < 0))
        return false;
    m_aVertex[0] = v0;
    // Swapping v1 and v2 for negative areas makes every stored triangle run the same way, so one
    // sign test in Triangle serves both windings.
    m_aVertex[1] = area > 0 ? v1 : v2;
    m_aVertex[2] = area > 0 ? v2 : v1;
    const GXWindowVertex* v = m_aVertex;
    m_aEdge[0].Set(v[1], v[2]);
    m_aEdge[1].Set(v[2], v[0]);
    m_aEdge[2].Set(v[0], v[1]);
    // The reciprocal of the absolute area turns edge values into vertex weights.
    m_fPerArea = 1.0 / double(area > 0 ? area : -area);
    const std::int64_t minX = std::min({v[0].m_nX, v[1].m_nX, v[2].m_nX});
    const std::int64_t maxX = std::max({v[0].m_nX, v[1].m_nX, v[2].m_nX});
    const std::int64_t minY = std::min({v[0].m_nY, v[1].m_nY, v[2].m_nY});
    const std::int64_t maxY = std::max({v[0].m_nY, v[1].m_nY, v[2].m_nY});
    // Only pixels whose centres lie within the vertices' range can be covered, so the box holds
    // those alone: a triangle ending on a row or band boundary reaches no row past it.
    m_nX0 = std::max(FirstCentreFrom(minX), scissor[0]);
    // The scissor's right and bottom are exclusive ends, as in Drawable.
    m_nX1 = std::min(EndCentreTo(maxX), scissor[2]);
    m_nY0 = std::max(FirstCentreFrom(minY), scissor[1]);
    m_nY1 = std::min(EndCentreTo(maxY), scissor[3]);
    return true;
}

void GXTriangle::EdgesAt(int x, int y, std::int64_t (&w)[3]) const
{
    // The pixel's centre in fixed point.
    const std::int64_t cx = std::int64_t(x) * kOne + kHalf, cy = std::int64_t(y) * kOne + kHalf;
    w[0] = m_aEdge[0].At(m_aVertex[1], cx, cy);
    w[1] = m_aEdge[1].At(m_aVertex[2], cx, cy);
    w[2] = m_aEdge[2].At(m_aVertex[0], cx, cy);
}

bool GXTextured(const GXPixelState& pixel)
{
    // Only modulation by texture map 0 with a texture loaded samples at all.
    return pixel.m_byTevMode == GX_MODULATE && pixel.m_byTevMap == GX_TEXMAP0 && pixel.m_bTextureLoaded;
}

bool GXAlphaTested(const GXPixelState& pixel)
{
    // AND of two always-passing compares cannot fail, so only that setting skips the alpha test.
    return !(pixel.m_byAlphaOp == GX_AOP_AND && pixel.m_abyAlphaCompare[0] == GX_ALWAYS &&
             pixel.m_abyAlphaCompare[1] == GX_ALWAYS);
}

// The textured and alpha-tested flags are worked out once, at construction.
GXRaster::GXRaster(GXFrameBuffer& frameBuffer, const GXPixelState& pixel, GXHostCounters& counters,
                   const std::uint32_t* decoded, GXBandFilter band)
    : m_FrameBuffer(frameBuffer), m_Pixel(pixel), m_Counters(counters), m_Sampler(pixel.m_Texture, decoded), m_Band(band),
      m_bTextured(GXTextured(pixel)), m_bAlphaTested(GXAlphaTested(pixel))
{
}

void GXRaster::Triangle(const GXWindowVertex& v0, const GXWindowVertex& v1, const GXWindowVertex& v2, std::uint8_t cull)
{
    GXTriangle triangle;
    if (!triangle.SetUp(v0, v1, v2, cull, m_Pixel.m_nScissor))
        return;
    // Counted once set-up accepts the triangle, even if its box holds no pixel.
    ++m_Counters.m_nTriangles;
    const GXWindowVertex* v[3] = {&triangle.m_aVertex[0], &triangle.m_aVertex[1], &triangle.m_aVertex[2]};
    const GXEdge& e12 = triangle.m_aEdge[0];
    const GXEdge& e20 = triangle.m_aEdge[1];
    const GXEdge& e01 = triangle.m_aEdge[2];
    for (int y = triangle.m_nY0; y < triangle.m_nY1; ++y)
    {
        std::int64_t w[3];
        triangle.EdgesAt(triangle.m_nX0, y, w);
        // One pixel to the right subtracts dY of one pixel from each edge value, so only each
        // row's first pixel evaluates the edges in full.
        for (int x = triangle.m_nX0; x < triangle.m_nX1; ++x, w[0] -= e12.m_nDY * kOne, w[1] -= e20.m_nDY * kOne, w[2] -= e01.m_nDY * kOne)
        {
            if (w[0] < e12.m_nBias || w[1] < e20.m_nBias || w[2] < e01.m_nBias)
                continue;
            // Each edge value over the area weighs the vertex opposite that edge: w[0], from edge
            // 1-2, weighs vertex 0.
            const double weights[3] = {double(w[0]) * triangle.m_fPerArea, double(w[1]) * triangle.m_fPerArea,
                                       double(w[2]) * triangle.m_fPerArea};
            Shade(x, y, v, weights);
        }
    }
}

void GXRaster::Line(const GXWindowVertex& v0, const GXWindowVertex& v1)
{
    const std::int64_t dx = v1.m_nX - v0.m_nX, dy = v1.m_nY - v0.m_nY;
    // Ties take x as the major axis.
    const bool alongX = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const std::int64_t start = alongX ? v0.m_nX : v0.m_nY, length = alongX ? dx : dy;
    // The major delta is at least the minor one, so a zero length means both ends coincide, and
    // nothing is drawn.
    if (length == 0)
        return;
    const std::int64_t minorStart = alongX ? v0.m_nY : v0.m_nX, minorLength = alongX ? dy : dx;
    // The pixel centres along the major axis from the start up to, not including, the end.
    const std::int64_t step = length > 0 ? 1 : -1;
    // The first centre at or past the start in the step's direction; a start of 2.5 pixels gives
    // pixel 2 either way.
    const std::int64_t first = length > 0 ? (start - kHalf + kOne - 1) >> kSubBits : (start - kHalf) >> kSubBits;
    const GXWindowVertex* v[2] = {&v0, &v1};
    for (std::int64_t i = first;; i += step)
    {
        const std::int64_t centre = i * kOne + kHalf;
        const std::int64_t along = (centre - start) * step;
        // The end centre is left out, so lines joined end to start draw their shared pixel once.
        if (along >= length * step)
            break;
        const double t = double(centre - start) / double(length);
        // The minor coordinate is taken at the same fraction t of the minor delta and floored to
        // its pixel.
        const std::int64_t minor = minorStart + std::int64_t(std::floor(t * double(minorLength)));
        const int x = int(alongX ? i : PixelFloor(minor)), y = int(alongX ? PixelFloor(minor) : i);
        // A pixel outside the scissor or band is skipped, but stepping goes on.
        if (!Drawable(x, y))
            continue;
        // t is 0 at v0 and rises towards v1.
        const double weights[2] = {1.0 - t, t};
        Shade(x, y, v, weights);
    }
}

void GXRaster::Point(const GXWindowVertex& v)
{
    const int x = PixelFloor(v.m_nX), y = PixelFloor(v.m_nY);
    if (!Drawable(x, y))
        return;
    const GXWindowVertex* vertices[1] = {&v};
    const double weight[1] = {1.0};
    Shade(x, y, vertices, weight);
}

bool GXRaster::Drawable(int x, int y) const
{
    // Left and top are inclusive, right and bottom exclusive; the band must also own the row.
    return x >= m_Pixel.m_nScissor[0] && x < m_Pixel.m_nScissor[2] && y >= m_Pixel.m_nScissor[1] &&
           y < m_Pixel.m_nScissor[3] && m_Band.Owns(y);
}

bool GXRaster::PassesZ(std::uint32_t& stored, std::uint32_t depth) const
{
    // With compare off every depth passes; the stored depth changes only on a pass with update on.
    if (m_Pixel.m_bZCompare && !Compare(m_Pixel.m_byZFunction, depth, stored))
        return false;
    if (m_Pixel.m_bZUpdate)
        stored = depth;
    return true;
}

bool GXRaster::PassesAlpha(std::uint8_t alpha) const
{
    const bool first = Compare(m_Pixel.m_abyAlphaCompare[0], alpha, m_Pixel.m_abyAlphaRef[0]);
    const bool second = Compare(m_Pixel.m_abyAlphaCompare[1], alpha, m_Pixel.m_abyAlphaRef[1]);
    switch (m_Pixel.m_byAlphaOp)
    {
    case GX_AOP_AND:
        return first && second;
    case GX_AOP_OR:
        return first || second;
    case GX_AOP_XOR:
        return first != second;
    default:
        // Any other operation passes when both compares agree.
        return first == second;
    }
}

void GXRaster::Blend(std::uint8_t* pixel, const std::uint8_t* source) const
{
    if (!m_Pixel.m_bBlend)
    {
        // Without blending only red, green and blue are written, and the source alpha goes unused.
        std::copy(source, source + 3, pixel);
        return;
    }
    // The destination's alpha reads as 255.
    for (int c = 0; c < 3; ++c)
    {
        const unsigned s = source[c], d = pixel[c], sa = source[3];
        // other is the opposite colour: a source factor of GX_BL_SRCCLR gives the destination's
        // channel, and a destination factor gives the source's. Unlisted factors give 0.
        const auto factor = [&](std::uint8_t which, unsigned other) -> unsigned {
            switch (which)
            {
            case GX_BL_ZERO:
                return 0;
            case GX_BL_ONE:
                return 255;
            case GX_BL_SRCCLR:
                return other;
            case GX_BL_INVSRCCLR:
                return 255 - other;
            case GX_BL_SRCALPHA:
                return sa;
            case GX_BL_INVSRCALPHA:
                return 255 - sa;
            case GX_BL_DSTALPHA:
                return 255;
            default:
                return 0;
            }
        };
        // The two terms can exceed 255: with both factors GX_BL_ONE, 200 and 100 give 300, which
        // is clamped to 255.
        const unsigned sum = (s * factor(m_Pixel.m_byBlendSource, d) + d * factor(m_Pixel.m_byBlendDestination, s) + 127) / 255;
        pixel[c] = std::uint8_t(std::min(sum, 255u));
    }
}

template <int N>
void GXRaster::Shade(int x, int y, const GXWindowVertex* const (&vertices)[N], const double (&weights)[N])
{
    double depth = 0.0;
    for (int i = 0; i < N; ++i)
        depth += weights[i] * vertices[i]->m_fDepth;
    // Indexes the depth array directly and the colour array three bytes at a time.
    const std::size_t at = std::size_t(y) * GXFrameBuffer::kWidth + std::size_t(x);
    std::uint32_t& stored = m_FrameBuffer.Depth()[at];
    const std::uint32_t z = ToDepth(depth);
    // With depth tested first, a failing pixel skips the texture and alpha test, and a passing one
    // updates depth even if alpha later rejects it.
    if (m_Pixel.m_bZBeforeTexture && !PassesZ(stored, z))
        return;

    // Perspective-correct: the attributes over w and 1 / w are linear on the screen.
    float screen[kGXScreenValues] = {};
    for (int i = 0; i < N; ++i)
    {
        const float weight = float(weights[i]);
        for (int a = 0; a < kGXScreenValues; ++a)
            screen[a] += weight * vertices[i]->m_afScreen[a];
    }
    // screen[kGXAttributes] is the interpolated 1 / w.
    const float unproject = 1.0f / screen[kGXAttributes];
    // The first four attributes are red, green, blue and alpha.
    std::uint8_t color[4] = {ToByte(screen[0] * unproject), ToByte(screen[1] * unproject),
                             ToByte(screen[2] * unproject), ToByte(screen[3] * unproject)};
    if (m_bTextured)
    {
        // s / q and t / q: the common 1 / w cancels.
        const float q = screen[6];
        // A zero q samples at 0, 0.
        const float perQ = q != 0.0f ? 1.0f / q : 0.0f;
        const GXTextureSampler::Texel texel = m_Sampler.Sample(screen[4] * perQ, screen[5] * perQ);
        for (int c = 0; c < 4; ++c)
            color[c] = std::uint8_t(Scale(color[c], texel.m_abyC[c]));
    }
    // The test sees the alpha after texture modulation.
    if (m_bAlphaTested && !PassesAlpha(color[3]))
        return;
    // Here depth is tested after alpha, so a pixel rejected by alpha leaves the stored depth
    // unchanged.
    if (!m_Pixel.m_bZBeforeTexture && !PassesZ(stored, z))
        return;
    Blend(m_FrameBuffer.Color() + at * 3, color);
    // Only pixels that passed every test and were blended are counted.
    ++m_Counters.m_nPixels;
}
