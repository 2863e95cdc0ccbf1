#include "Console/GX/GXGeometry.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

namespace
{
// Clipping planes as coefficients of x, y, z, w: inside where the dot product is not negative.
// The last keeps w away from 0 where z and w both vanish.
constexpr int kPlanes = 7;
constexpr float kMinW = 1.0e-6f;
constexpr float kPlane[kPlanes][4] = {
    {1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 0}, {0, 0, 0, 1},
};
// Enough for a triangle cut by every plane.
constexpr int kMaxPolygon = 3 + kPlanes;
// Window positions are held this far outside the frame so fixed-point products cannot overflow.
constexpr double kWindowLimit = 65536.0;

using ClipVertex = GXGeometry::ClipVertex;

float Distance(const ClipVertex& v, int plane)
{
    const float* p = kPlane[plane];
    const float d = p[0] * v.m_af[0] + p[1] * v.m_af[1] + p[2] * v.m_af[2] + p[3] * v.m_af[3];
    return plane == kPlanes - 1 ? d - kMinW : d;
}

// The planes a finite vertex lies outside of. Each distance is the sum above without its zero
// terms: adding a zero changes at most a zero's sign, which the sign test does not see.
unsigned Outcode(const ClipVertex& v)
{
    const float x = v.m_af[0], y = v.m_af[1], z = v.m_af[2], w = v.m_af[3];
    const bool outside[kPlanes] = {x + w < 0.0f, w - x < 0.0f, y + w < 0.0f, w - y < 0.0f, z + w < 0.0f, z > 0.0f, w - kMinW < 0.0f};
    unsigned code = 0;
    for (int plane = 0; plane < kPlanes; ++plane)
        code |= unsigned(outside[plane]) << plane;
    return code;
}

ClipVertex Between(const ClipVertex& a, const ClipVertex& b, float t)
{
    ClipVertex out;
    for (int i = 0; i < 4 + kGXAttributes; ++i)
        out.m_af[i] = a.m_af[i] + (b.m_af[i] - a.m_af[i]) * t;
    return out;
}

// Cuts a convex polygon by the planes whose bits are set; returns the new vertex count.
int ClipPolygon(ClipVertex* polygon, int count, unsigned planes)
{
    ClipVertex scratch[kMaxPolygon];
    for (int plane = 0; plane < kPlanes && count > 0; ++plane)
    {
        if (!(planes & (1u << plane)))
            continue;
        int out = 0;
        for (int i = 0; i < count; ++i)
        {
            const ClipVertex& a = polygon[i];
            const ClipVertex& b = polygon[(i + 1) % count];
            const float da = Distance(a, plane), db = Distance(b, plane);
            if (da >= 0.0f)
                scratch[out++] = a;
            if ((da >= 0.0f) != (db >= 0.0f))
                scratch[out++] = Between(a, b, da / (da - db));
        }
        std::copy(scratch, scratch + out, polygon);
        count = out;
    }
    return count;
}

void MulPoint(const Mtx m, const float in[3], float w, float out[3])
{
    for (int row = 0; row < 3; ++row)
        out[row] = m[row][0] * in[0] + m[row][1] * in[1] + m[row][2] * in[2] + m[row][3] * w;
}

// std::llround for values within 2^50: adding a half is exact there, so truncating it rounds
// halves away from zero as llround does, without the library call.
std::int64_t Round(double value)
{
    return value < 0.0 ? -std::int64_t(-value + 0.5) : std::int64_t(value + 0.5);
}

std::int64_t ToFixed(double window)
{
    const double held = std::clamp(window, -kWindowLimit, kWindowLimit);
    return Round(held * double(1 << GXRaster::kSubBits));
}

bool Finite(const ClipVertex& v)
{
    return std::isfinite(v.m_af[0]) && std::isfinite(v.m_af[1]) && std::isfinite(v.m_af[2]) && std::isfinite(v.m_af[3]);
}

using Block = GXGeometry::Block;

using BlockInts = std::int32_t __attribute__((vector_size(sizeof(Block))));

// Each lane's square root, rounded as std::sqrt rounds.
Block SquareRoot(Block value)
{
    return (Block)_mm_sqrt_ps((__m128)value);
}

// Each lane's lit level: held within 0..255 and rounded, halves up, to a whole number (NaN to 0, as
// a maximum instruction gives it). The fraction left by truncating a held value is exact.
BlockInts Level(Block lit)
{
    const Block held = (Block)_mm_min_ps(_mm_max_ps((__m128)lit, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const BlockInts whole = __builtin_convertvector(held, BlockInts);
    return whole - (BlockInts)(held - __builtin_convertvector(whole, Block) >= 0.5f);
}

// (level x material + 127) / 255, whole numbers of at most 255 each: their product is one
// multiply-add of 16-bit halves whose high halves are 0, and the quotient of a sum of at most
// 65152 by 255 is the float quotient truncated, which lies at least 1/255 below the next whole
// number unless it is one.
Block Scaled(BlockInts level, BlockInts material)
{
    const BlockInts sum = (BlockInts)_mm_madd_epi16((__m128i)level, (__m128i)material) + 127;
    return __builtin_convertvector(__builtin_convertvector(__builtin_convertvector(sum, Block) / 255.0f, BlockInts), Block);
}
}

GXGeometry::GXGeometry(const GXState& state, GXPrimitiveSink& raster) : m_State(state), m_Raster(raster)
{
}

void GXGeometry::Light(const GXVertexIn* const (&in)[kBlock], const Block (&eye)[3], float* const (&color)[kBlock]) const
{
    const GXChannelState& channel = m_State.m_Channel;
    const bool vertexColor = m_State.m_byDesc & kAttrClr;
    if (channel.m_byCount == 0)
    {
        for (float* out : color)
            std::fill(out, out + 4, 255.0f);
        return;
    }
    // Each channel of the vertices' colours, material and lit colour, a vertex a lane.
    Block vertex[4];
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < kBlock; ++k)
            vertex[c][k] = vertexColor ? float(in[k]->m_dwColor >> (24 - 8 * c) & 0xFF) : 255.0f;
    const auto splat = [](const GXColor& rgba, Block (&out)[4]) {
        const float bytes[4] = {float(rgba.r), float(rgba.g), float(rgba.b), float(rgba.a)};
        for (int c = 0; c < 4; ++c)
            out[c] = bytes[c] - Block{};
    };
    Block material[4];
    if (channel.m_byMaterialSource == GX_SRC_VTX)
        std::copy(vertex, vertex + 4, material);
    else
        splat(channel.m_Material, material);
    for (int k = 0; k < kBlock; ++k)
        color[k][3] = vertex[3][k];
    if (!channel.m_bLit)
    {
        for (int k = 0; k < kBlock; ++k)
            for (int c = 0; c < 3; ++c)
                color[k][c] = material[c][k];
        return;
    }
    Block lit[4];
    if (channel.m_byAmbientSource == GX_SRC_VTX)
        std::copy(vertex, vertex + 4, lit);
    else
        splat(channel.m_Ambient, lit);
    AddLights(in, eye, lit);
    // The lit colour is quantised to a byte before it scales the material.
    for (int c = 0; c < 3; ++c)
    {
        const Block scaled = Scaled(Level(lit[c]), __builtin_convertvector(material[c], BlockInts));
        for (int k = 0; k < kBlock; ++k)
            color[k][c] = scaled[k];
    }
}

void GXGeometry::AddLights(const GXVertexIn* const (&in)[kBlock], const Block (&eye)[3], Block (&lit)[4]) const
{
    const GXChannelState& channel = m_State.m_Channel;
    const Mtx& nrm = m_State.m_amNrm[m_State.m_nCurrentMtx];
    Block given[3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < kBlock; ++k)
            given[i][k] = in[k]->m_afNrm[i];
    Block normal[3];
    for (int row = 0; row < 3; ++row)
        normal[row] = nrm[row][0] * given[0] + nrm[row][1] * given[1] + nrm[row][2] * given[2];
    const Block length = SquareRoot(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (int light = 0; light < 8; ++light)
    {
        if (!(channel.m_byLightMask & (1u << light)))
            continue;
        const GXLightObj& source = m_State.m_aLights[light];
        Block toLight[3];
        for (int i = 0; i < 3; ++i)
            toLight[i] = source.m_afPos[i] - eye[i];
        const Block distance = SquareRoot(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
        Block facing = 1.0f - Block{};
        if (channel.m_byDiffuse == GX_DF_CLAMP)
        {
            const Block dot = normal[0] * toLight[0] + normal[1] * toLight[1] + normal[2] * toLight[2];
            // The largest of 0 and the cosine (0 for NaN), where neither length is 0.
            const Block cosine = dot / (length * distance);
            const BlockInts positive = Block{} < cosine, lengths = (length > 0.0f) & (distance > 0.0f);
            facing = (Block)((BlockInts)cosine & positive & lengths);
        }
        lit[0] += float(source.m_Color.r) * facing;
        lit[1] += float(source.m_Color.g) * facing;
        lit[2] += float(source.m_Color.b) * facing;
    }
}

void GXGeometry::TexGen(const GXVertexIn& in, float* coordinates) const
{
    const GXTexGenState& gen = m_State.m_TexGen;
    coordinates[0] = coordinates[1] = 0.0f;
    coordinates[2] = 1.0f;
    if (gen.m_byCount == 0)
        return;
    float source[4] = {in.m_afTex[0], in.m_afTex[1], 1.0f, 1.0f};
    if (gen.m_bySource != GX_TG_TEX0)
    {
        const float* from = gen.m_bySource == GX_TG_POS ? in.m_afPos : in.m_afNrm;
        std::copy(from, from + 3, source);
    }
    if (gen.m_bySlot == GX_IDENTITY)
    {
        coordinates[0] = source[0];
        coordinates[1] = source[1];
        if (gen.m_byType == GX_TG_MTX3x4)
            coordinates[2] = source[2];
        return;
    }
    const Mtx& m = m_State.m_amTex[(gen.m_bySlot - GX_TEXMTX0) / 3];
    const int rows = gen.m_byType == GX_TG_MTX3x4 ? 3 : 2;
    for (int row = 0; row < rows; ++row)
        coordinates[row] = m[row][0] * source[0] + m[row][1] * source[1] + m[row][2] * source[2] + m[row][3] * source[3];
}

void GXGeometry::Transform(const GXVertexIn* in, int count, ClipVertex* out) const
{
    // Lanes past the count repeat the last vertex; their colours are dropped.
    const GXVertexIn* lane[kBlock];
    Block eye[3];
    float dropped[4];
    float* color[kBlock];
    const Mtx44& p = m_State.m_mProjection;
    for (int k = 0; k < kBlock; ++k)
    {
        lane[k] = &in[k < count ? k : count - 1];
        float position[3];
        MulPoint(m_State.m_amPos[m_State.m_nCurrentMtx], lane[k]->m_afPos, 1.0f, position);
        for (int i = 0; i < 3; ++i)
            eye[i][k] = position[i];
        color[k] = k < count ? out[k].m_af + 4 : dropped;
        if (k >= count)
            continue;
        for (int row = 0; row < 4; ++row)
            out[k].m_af[row] = p[row][0] * position[0] + p[row][1] * position[1] + p[row][2] * position[2] + p[row][3];
        TexGen(*lane[k], out[k].m_af + 8);
    }
    Light(lane, eye, color);
}

bool GXGeometry::ToWindow(const ClipVertex& v, GXWindowVertex& out) const
{
    const GXViewport& view = m_State.m_Viewport;
    const double invW = 1.0 / double(v.m_af[3]);
    const double x = view.m_fLeft + (double(v.m_af[0]) * invW + 1.0) * 0.5 * view.m_fWidth;
    const double y = view.m_fTop + (1.0 - double(v.m_af[1]) * invW) * 0.5 * view.m_fHeight;
    out.m_fDepth = view.m_fNear + (double(view.m_fFar) - view.m_fNear) * (1.0 + double(v.m_af[2]) * invW);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(out.m_fDepth))
        return false;
    out.m_nX = ToFixed(x);
    out.m_nY = ToFixed(y);
    for (int a = 0; a < kGXAttributes; ++a)
        out.m_afScreen[a] = float(double(v.m_af[4 + a]) * invW);
    out.m_afScreen[kGXAttributes] = float(invW);
    return true;
}

bool GXGeometry::DrawTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c)
{
    if (!Finite(a) || !Finite(b) || !Finite(c))
        return false;
    const unsigned ca = Outcode(a), cb = Outcode(b), cc = Outcode(c);
    if (ca & cb & cc)
        return true;
    GXWindowVertex window[kMaxPolygon];
    if ((ca | cb | cc) == 0)   // inside every plane: to the window as it is, without the clipper's copies
    {
        if (!ToWindow(a, window[0]) || !ToWindow(b, window[1]) || !ToWindow(c, window[2]))
            return false;
        DrawFan(window, 3);
        return true;
    }
    ClipVertex polygon[kMaxPolygon] = {a, b, c};
    const int count = ClipPolygon(polygon, 3, ca | cb | cc);
    if (count < 3)
        return true;
    for (int i = 0; i < count; ++i)
        if (!ToWindow(polygon[i], window[i]))
            return false;
    DrawFan(window, count);
    return true;
}

void GXGeometry::DrawFan(const GXWindowVertex* polygon, int count)
{
    for (int i = 1; i + 1 < count; ++i)
        m_Raster.Triangle(polygon[0], polygon[i], polygon[i + 1], m_State.m_byCull);
}

bool GXGeometry::DrawLine(const ClipVertex& a, const ClipVertex& b)
{
    if (!Finite(a) || !Finite(b))
        return false;
    const unsigned ca = Outcode(a), cb = Outcode(b);
    if (ca & cb)
        return true;
    ClipVertex ends[2] = {a, b};
    for (int plane = 0; plane < kPlanes; ++plane)
    {
        if (!((ca | cb) & (1u << plane)))
            continue;
        const float da = Distance(ends[0], plane), db = Distance(ends[1], plane);
        if (da < 0.0f && db < 0.0f)
            return true;
        if (da < 0.0f)
            ends[0] = Between(ends[0], ends[1], da / (da - db));
        else if (db < 0.0f)
            ends[1] = Between(ends[0], ends[1], da / (da - db));
    }
    GXWindowVertex window[2];
    if (!ToWindow(ends[0], window[0]) || !ToWindow(ends[1], window[1]))
        return false;
    m_Raster.Line(window[0], window[1]);
    return true;
}

bool GXGeometry::DrawPoint(const ClipVertex& a)
{
    if (!Finite(a))
        return false;
    GXWindowVertex window;
    if (Outcode(a) != 0)
        return true;
    if (!ToWindow(a, window))
        return false;
    m_Raster.Point(window);
    return true;
}

std::uint32_t GXGeometry::Draw(std::uint8_t primitive, const std::vector<GXVertexIn>& vertices)
{
    const std::size_t n = vertices.size();
    std::vector<ClipVertex> clip(n);
    for (std::size_t i = 0; i < n; i += kBlock)
        Transform(&vertices[i], int(std::min<std::size_t>(kBlock, n - i)), &clip[i]);
    std::uint32_t dropped = 0;
    switch (primitive)
    {
    case GX_TRIANGLES:
        for (std::size_t i = 0; i + 2 < n; i += 3)
            dropped += !DrawTriangle(clip[i], clip[i + 1], clip[i + 2]);
        break;
    case GX_TRIANGLESTRIP:
        // Every other triangle of a strip is turned round so that all keep the first's winding.
        for (std::size_t i = 0; i + 2 < n; ++i)
            dropped += !DrawTriangle(clip[i + (i & 1)], clip[i + 1 - (i & 1)], clip[i + 2]);
        break;
    case GX_TRIANGLEFAN:
        for (std::size_t i = 1; i + 1 < n; ++i)
            dropped += !DrawTriangle(clip[0], clip[i], clip[i + 1]);
        break;
    case GX_LINES:
        for (std::size_t i = 0; i + 1 < n; i += 2)
            dropped += !DrawLine(clip[i], clip[i + 1]);
        break;
    default:
        for (const ClipVertex& v : clip)
            dropped += !DrawPoint(v);
        break;
    }
    return dropped;
}
