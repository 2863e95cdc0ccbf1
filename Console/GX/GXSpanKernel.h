#pragma once
// The span kernels: a triangle's covered pixels shaded row by row, eight at a time, each lane doing
// GXRaster::Shade's arithmetic in its order and precision (double weights and depth, float
// attributes, integer texture filter, modulation and blending), so the pixels are the same bit for
// bit. Lanes past the span's end or failing a test are computed but not written.
//
// Included by one source per instruction set (GXSpansSSE2.cpp, GXSpansAVX2.cpp), each compiled
// with its own target options; everything here has internal linkage, so no function built for
// one set is shared with the other. The lanes are the compiler's vector types: eight floats or
// 32-bit integers, and eight doubles for the weights and depth.

#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#else
#include <emmintrin.h>
#endif

#include "Console/GX/GXSpans.h"

namespace
{
typedef float F8 __attribute__((vector_size(32)));
typedef std::int32_t I8 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));

// Eight doubles as two halves of four (an AVX register each), which the compilers handle better
// than one vector of eight.
struct D8
{
    D4 m_Low, m_High;
};

inline D8 operator+(D8 a, D8 b)
{
    return {a.m_Low + b.m_Low, a.m_High + b.m_High};
}

inline D8 operator-(D8 a, D8 b)
{
    return {a.m_Low - b.m_Low, a.m_High - b.m_High};
}

inline D8 operator*(D8 a, D8 b)
{
    return {a.m_Low * b.m_Low, a.m_High * b.m_High};
}

constexpr int kLanes = 8;
constexpr std::int64_t kOne = std::int64_t(1) << GXRaster::kSubBits;
const I8 kLaneIndex = {0, 1, 2, 3, 4, 5, 6, 7};
const D8 kLaneOffset = {{0, 1, 2, 3}, {4, 5, 6, 7}};

template <typename V, typename S>
inline V Splat(S value)
{
    V out = {};
    for (int i = 0; i < int(sizeof out / sizeof out[0]); ++i)
        out[i] = value;
    return out;
}

inline D8 SplatD8(double value)
{
    return {Splat<D4>(value), Splat<D4>(value)};
}

inline I8 Join(I4 low, I4 high)
{
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

inline F8 ToFloat(D8 value)
{
    return __builtin_shufflevector(__builtin_convertvector(value.m_Low, F4), __builtin_convertvector(value.m_High, F4),
                                   0, 1, 2, 3, 4, 5, 6, 7);
}

// a where the mask's lane is set, b elsewhere.
template <typename V, typename M>
inline V Select(M mask, V a, V b)
{
    return (V)(((M)a & mask) | ((M)b & ~mask));
}

// One bit a lane, lane 0 lowest.
inline unsigned Bits(I8 mask)
{
#if defined(__AVX2__)
    return unsigned(_mm256_movemask_ps((__m256)mask));
#else
    __m128 low, high;
    std::memcpy(&low, &mask, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&mask) + sizeof low, sizeof high);
    return unsigned(_mm_movemask_ps(low) | _mm_movemask_ps(high) << 4);
#endif
}

// GXRaster's ToDepth: 0 unless positive, the deepest from 1 on.
inline I4 ToDepth(D4 depth)
{
    D4 held = Select(depth > Splat<D4>(0.0), depth, Splat<D4>(0.0));
    held = Select(held < Splat<D4>(1.0), held, Splat<D4>(1.0));
    return __builtin_convertvector(held * Splat<D4>(double(GXFrameBuffer::kDeepest)) + Splat<D4>(0.5), I4);
}

inline I8 ToDepth(D8 depth)
{
    return Join(ToDepth(depth.m_Low), ToDepth(depth.m_High));
}

// GXRaster's ToByte: 0 unless positive, 255 from 255 on, else rounded.
inline I8 ToByte(F8 value)
{
    F8 held = Select(value > Splat<F8>(0.0f), value, Splat<F8>(0.0f));
    held = Select(held < Splat<F8>(255.0f), held, Splat<F8>(255.0f));
    return __builtin_convertvector(held + Splat<F8>(0.5f), I8);
}

// a x b / 255 rounded, for a x b + 127 up to 65152 (x 32897 >> 23 divides those exactly).
inline I8 Scale(I8 a, I8 b)
{
    return ((a * b + Splat<I8>(127)) * Splat<I8>(32897)) >> 23;
}

inline I8 Compare(std::uint8_t function, I8 value, I8 reference)
{
    switch (function)
    {
    case GX_NEVER:
        return I8{};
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
        return Splat<I8>(-1);
    }
}

// The lanes that pass the depth compare; stored takes the depth where it passes and updates.
inline I8 PassesZ(const GXPixelState& pixel, I8 z, I8& stored, I8 live)
{
    const I8 pass = pixel.m_bZCompare ? live & Compare(pixel.m_byZFunction, z, stored) : live;
    if (pixel.m_bZUpdate)
        stored = Select(pass, z, stored);
    return pass;
}

inline I8 PassesAlpha(const GXPixelState& pixel, I8 alpha)
{
    const I8 first = Compare(pixel.m_abyAlphaCompare[0], alpha, Splat<I8>(pixel.m_abyAlphaRef[0]));
    const I8 second = Compare(pixel.m_abyAlphaCompare[1], alpha, Splat<I8>(pixel.m_abyAlphaRef[1]));
    switch (pixel.m_byAlphaOp)
    {
    case GX_AOP_AND:
        return first & second;
    case GX_AOP_OR:
        return first | second;
    case GX_AOP_XOR:
        return first ^ second;
    default:
        return ~(first ^ second);
    }
}

inline I8 Factor(std::uint8_t which, I8 other, I8 alpha)
{
    switch (which)
    {
    case GX_BL_ONE:
    case GX_BL_DSTALPHA:
        return Splat<I8>(255);
    case GX_BL_SRCCLR:
        return other;
    case GX_BL_INVSRCCLR:
        return Splat<I8>(255) - other;
    case GX_BL_SRCALPHA:
        return alpha;
    case GX_BL_INVSRCALPHA:
        return Splat<I8>(255) - alpha;
    default:
        return I8{};
    }
}

// GXRaster::Blend for one channel: the sum over 255, held at 255 (a sum from 65025 on gives 255).
inline I8 BlendChannel(const GXPixelState& pixel, I8 source, I8 destination, I8 alpha)
{
    I8 sum = source * Factor(pixel.m_byBlendSource, destination, alpha) +
             destination * Factor(pixel.m_byBlendDestination, source, alpha) + Splat<I8>(127);
    sum = Select(sum < Splat<I8>(65025), sum, Splat<I8>(65025));
    return (sum * Splat<I8>(32897)) >> 23;
}

// Eight frame-buffer pixels (24 bytes), red in the low byte, then green and blue.
inline I8 LoadRGB(const std::uint8_t* pixels)
{
#if defined(__AVX2__)
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + 16));
    return (I8)_mm256_setr_m128i(_mm_shuffle_epi8(first, spread), _mm_shuffle_epi8(_mm_alignr_epi8(last, first, 12), spread));
#else
    // Built in registers: lanes written one by one would pass through memory.
    std::int32_t lane[kLanes] = {};
    for (int i = 0; i < kLanes; ++i)
        std::memcpy(&lane[i], pixels + 3 * i, 3);
    return Join((I4)_mm_setr_epi32(lane[0], lane[1], lane[2], lane[3]), (I4)_mm_setr_epi32(lane[4], lane[5], lane[6], lane[7]));
#endif
}

inline void StoreRGB(std::uint8_t* pixels, I8 rgb)
{
#if defined(__AVX2__)
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i low = _mm_shuffle_epi8(_mm256_castsi256_si128((__m256i)rgb), pack);
    const __m128i high = _mm_shuffle_epi8(_mm256_extracti128_si256((__m256i)rgb, 1), pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_or_si128(low, _mm_slli_si128(high, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + 16), _mm_srli_si128(high, 4));
#else
    std::int32_t lane[kLanes];
    std::memcpy(lane, &rgb, sizeof lane);
    for (int i = 0; i < kLanes; ++i)
        std::memcpy(pixels + 3 * i, &lane[i], 3);
#endif
}

// The batch's texture as the lanes read it.
struct TextureLanes
{
    const std::uint32_t* m_pTexels;
    int m_nWidth, m_nHeight;
    int m_nMaskS, m_nMaskT;     // size - 1 for a power of two, else -1
    std::uint8_t m_byWrapS, m_byWrapT;
};

// GXTextureSampler's fixed-point texel coordinate: 8 fraction bits, held within 2^20 texels.
inline I8 FixedTexels(F8 texels)
{
    const F8 limit = Splat<F8>(float(1 << 20));
    texels = Select(texels > -limit, texels, -limit);
    texels = Select(texels > limit, limit, texels);
    const F8 scaled = texels * Splat<F8>(256.0f);
    const I8 truncated = __builtin_convertvector(scaled, I8);
    return truncated + (__builtin_convertvector(truncated, F8) > scaled);   // a set mask is -1: floored
}

// The coordinate's remainder modulo size (0..size - 1). The float quotient is off by at most one.
inline I8 Remainder(I8 coordinate, int size)
{
    const F8 quotient = __builtin_convertvector(coordinate, F8) / Splat<F8>(float(size));
    I8 whole = __builtin_convertvector(quotient, I8);
    whole += __builtin_convertvector(whole, F8) > quotient;
    const I8 n = Splat<I8>(size);
    I8 rest = coordinate - whole * n;
    rest = Select(rest < I8{}, rest + n, rest);
    return Select(rest >= n, rest - n, rest);
}

// GXTextureSampler::Wrap.
inline I8 Wrap(I8 coordinate, int size, int mask, std::uint8_t mode)
{
    const I8 n = Splat<I8>(size);
    if (mode == GX_CLAMP)
    {
        const I8 low = Select(coordinate < I8{}, I8{}, coordinate);
        return Select(low >= n, n - Splat<I8>(1), low);
    }
    if (mode == GX_REPEAT)
        return mask >= 0 ? coordinate & Splat<I8>(mask) : Remainder(coordinate, size);
    const I8 wrapped = mask >= 0 ? coordinate & Splat<I8>(2 * mask + 1) : Remainder(coordinate, 2 * size);
    return Select(wrapped < n, wrapped, n + n - Splat<I8>(1) - wrapped);
}

inline I8 Gather(const std::uint32_t* texels, I8 index)
{
#if defined(__AVX2__)
    return (I8)_mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), (__m256i)index, 4);
#else
    std::int32_t at[kLanes];
    std::memcpy(at, &index, sizeof at);
    const auto texel = [&](int i) { return std::int32_t(texels[at[i]]); };
    return Join((I4)_mm_setr_epi32(texel(0), texel(1), texel(2), texel(3)), (I4)_mm_setr_epi32(texel(4), texel(5), texel(6), texel(7)));
#endif
}

inline I8 Channel(I8 texels, int channel)
{
    return (texels >> (8 * channel)) & Splat<I8>(255);
}

// GXTextureSampler::Sample, nearest: the four channels of the texel holding s, t.
[[gnu::always_inline]] inline void SampleNearest(const TextureLanes& texture, F8 s, F8 t, I8 (&out)[4])
{
    const I8 x = FixedTexels(s * Splat<F8>(float(texture.m_nWidth))) >> 8;
    const I8 y = FixedTexels(t * Splat<F8>(float(texture.m_nHeight))) >> 8;
    const I8 at = Wrap(y, texture.m_nHeight, texture.m_nMaskT, texture.m_byWrapT) * Splat<I8>(texture.m_nWidth) +
                  Wrap(x, texture.m_nWidth, texture.m_nMaskS, texture.m_byWrapS);
    const I8 texels = Gather(texture.m_pTexels, at);
    for (int c = 0; c < 4; ++c)
        out[c] = Channel(texels, c);
}

// GXTextureSampler::Sample, bilinear: the four texels around s, t mixed by 8-bit weights.
[[gnu::always_inline]] inline void SampleBilinear(const TextureLanes& texture, F8 s, F8 t, I8 (&out)[4])
{
    const I8 u = FixedTexels(s * Splat<F8>(float(texture.m_nWidth)) - Splat<F8>(0.5f));
    const I8 v = FixedTexels(t * Splat<F8>(float(texture.m_nHeight)) - Splat<F8>(0.5f));
    const I8 fu = u & Splat<I8>(255), fv = v & Splat<I8>(255);
    const I8 one = Splat<I8>(1), width = Splat<I8>(texture.m_nWidth);
    const I8 x0 = Wrap(u >> 8, texture.m_nWidth, texture.m_nMaskS, texture.m_byWrapS);
    const I8 x1 = Wrap((u >> 8) + one, texture.m_nWidth, texture.m_nMaskS, texture.m_byWrapS);
    const I8 y0 = Wrap(v >> 8, texture.m_nHeight, texture.m_nMaskT, texture.m_byWrapT) * width;
    const I8 y1 = Wrap((v >> 8) + one, texture.m_nHeight, texture.m_nMaskT, texture.m_byWrapT) * width;
    const I8 four[4] = {Gather(texture.m_pTexels, y0 + x0), Gather(texture.m_pTexels, y0 + x1),
                        Gather(texture.m_pTexels, y1 + x0), Gather(texture.m_pTexels, y1 + x1)};
    const I8 full = Splat<I8>(256);
    const I8 weight[4] = {(full - fu) * (full - fv), fu * (full - fv), (full - fu) * fv, fu * fv};
    for (int c = 0; c < 4; ++c)
        out[c] = (Channel(four[0], c) * weight[0] + Channel(four[1], c) * weight[1] + Channel(four[2], c) * weight[2] +
                  Channel(four[3], c) * weight[3] + Splat<I8>(32768)) >> 16;
}

// What every chunk of a row shares: the pixel state and the triangle's values in every lane.
struct RowConstants
{
    const GXPixelState* m_pPixel;
    TextureLanes m_Texture;
    D8 m_PerArea;
    D8 m_aDepth[3];
    F8 m_aScreen[3][kGXScreenValues];

    RowConstants(const GXBatch& batch, const GXTriangle& triangle)
        : m_pPixel(&batch.m_Pixel), m_Texture(), m_PerArea(SplatD8(triangle.m_fPerArea))
    {
        for (int i = 0; i < 3; ++i)
        {
            m_aDepth[i] = SplatD8(triangle.m_aVertex[i].m_fDepth);
            for (int a = 0; a < kGXScreenValues; ++a)
                m_aScreen[i][a] = Splat<F8>(triangle.m_aVertex[i].m_afScreen[a]);
        }
        if (const GXTexels* texels = batch.m_pTexels.get())
        {
            const auto mask = [](int size) { return (size & (size - 1)) == 0 ? size - 1 : -1; };
            const GXTexObj& object = batch.m_Pixel.m_Texture;
            m_Texture = {texels->m_aTexels.data(), texels->m_nWidth, texels->m_nHeight, mask(texels->m_nWidth),
                         mask(texels->m_nHeight), object.m_byWrapS, object.m_byWrapT};
        }
    }

    // One interpolated screen value: weights f0..f2 summed in the vertices' order from 0.
    F8 Attribute(int a, F8 f0, F8 f1, F8 f2) const
    {
        return ((F8{} + f0 * m_aScreen[0][a]) + f1 * m_aScreen[1][a]) + f2 * m_aScreen[2][a];
    }
};

// Eight pixels from colour and depth on, the lanes in live covered; w holds each lane's edge
// values. Returns the pixels written.
template <bool kTextured, bool kBilinear, bool kBlend, bool kAlphaTest>
unsigned ShadeChunk(const RowConstants& row, const D8 (&w)[3], I8 live, std::uint8_t* color, std::uint32_t* depth)
{
    const GXPixelState& pixel = *row.m_pPixel;
    const D8 b0 = w[0] * row.m_PerArea, b1 = w[1] * row.m_PerArea, b2 = w[2] * row.m_PerArea;
    const I8 z = ToDepth(((SplatD8(0.0) + b0 * row.m_aDepth[0]) + b1 * row.m_aDepth[1]) + b2 * row.m_aDepth[2]);
    I8 stored;
    std::memcpy(&stored, depth, sizeof stored);
    I8 pass = live;
    if (pixel.m_bZBeforeTexture)
    {
        pass = PassesZ(pixel, z, stored, pass);
        std::memcpy(depth, &stored, sizeof stored);
        if (!Bits(pass))
            return 0;
    }

    // Perspective-correct: the attributes over w and 1 / w are linear on the screen.
    const F8 f0 = ToFloat(b0), f1 = ToFloat(b1), f2 = ToFloat(b2);
    const F8 unproject = Splat<F8>(1.0f) / row.Attribute(kGXAttributes, f0, f1, f2);
    I8 color4[4];
    for (int c = 0; c < 4; ++c)
        color4[c] = ToByte(row.Attribute(c, f0, f1, f2) * unproject);
    if constexpr (kTextured)
    {
        // s / q and t / q: the common 1 / w cancels.
        const F8 q = row.Attribute(6, f0, f1, f2);
        const F8 perQ = Select(q != F8{}, Splat<F8>(1.0f) / q, F8{});
        const F8 s = row.Attribute(4, f0, f1, f2) * perQ, t = row.Attribute(5, f0, f1, f2) * perQ;
        I8 texel[4];
        if constexpr (kBilinear)
            SampleBilinear(row.m_Texture, s, t, texel);
        else
            SampleNearest(row.m_Texture, s, t, texel);
        for (int c = 0; c < 4; ++c)
            color4[c] = Scale(color4[c], texel[c]);
    }
    if constexpr (kAlphaTest)
        pass &= PassesAlpha(pixel, color4[3]);
    if (!pixel.m_bZBeforeTexture)
    {
        pass = PassesZ(pixel, z, stored, pass);
        std::memcpy(depth, &stored, sizeof stored);
    }
    const unsigned lanes = Bits(pass);
    if (!lanes)
        return 0;
    const I8 destination = LoadRGB(color);
    if constexpr (kBlend)
    {
        // The destination's alpha reads as 255.
        for (int c = 0; c < 3; ++c)
            color4[c] = BlendChannel(pixel, color4[c], Channel(destination, c), color4[3]);
    }
    StoreRGB(color, Select(pass, color4[0] | color4[1] << 8 | color4[2] << 16, destination));
    return unsigned(__builtin_popcount(lanes));
}

template <bool kTextured, bool kBilinear, bool kBlend, bool kAlphaTest>
std::uint32_t ShadeRows(const GXBatch& batch, const GXTriangle& triangle, int firstRow, int lastRow, GXFrameBuffer& frameBuffer)
{
    const RowConstants row(batch, triangle);
    double perPixel[3];
    D8 step[3];
    for (int i = 0; i < 3; ++i)
    {
        perPixel[i] = double(triangle.m_aEdge[i].m_nDY * kOne);
        step[i] = SplatD8(perPixel[i] * kLanes);
    }
    std::uint32_t pixels = 0;
    for (int y = firstRow; y < lastRow; ++y)
    {
        int first, last;
        std::int64_t edges[3];
        if (!triangle.Span(y, first, last, edges))
            continue;
        // Chunks start at multiples of eight, so none crosses the row's end; the lanes before the
        // span's first pixel or from its last on keep their pixels (the row is the same worker's).
        const int start = first - first % kLanes;
        const I8 from = Splat<I8>(first - start), to = Splat<I8>(last - start);
        // Edge values are whole numbers below 2^53: stepping them in doubles is exact.
        D8 w[3];
        for (int i = 0; i < 3; ++i)
            w[i] = SplatD8(double(edges[i])) - SplatD8(perPixel[i]) * (kLaneOffset - SplatD8(double(first - start)));
        const std::size_t rowStart = std::size_t(y) * GXFrameBuffer::kWidth;
        for (int x = start; x < last; x += kLanes)
        {
            const I8 lane = kLaneIndex + Splat<I8>(x - start);
            pixels += ShadeChunk<kTextured, kBilinear, kBlend, kAlphaTest>(row, w, (lane >= from) & (lane < to),
                                                                           frameBuffer.Color() + (rowStart + std::size_t(x)) * 3,
                                                                           frameBuffer.Depth() + rowStart + std::size_t(x));
            for (int i = 0; i < 3; ++i)
                w[i] = w[i] - step[i];
        }
    }
    return pixels;
}

template <bool kTextured, bool kBilinear>
GXSpanShader ChooseBlendAndAlpha(const GXPixelState& pixel)
{
    const bool alpha = GXAlphaTested(pixel);
    if (pixel.m_bBlend)
        return alpha ? ShadeRows<kTextured, kBilinear, true, true> : ShadeRows<kTextured, kBilinear, true, false>;
    return alpha ? ShadeRows<kTextured, kBilinear, false, true> : ShadeRows<kTextured, kBilinear, false, false>;
}

GXSpanShader ChooseSpanShader(const GXPixelState& pixel)
{
    if (!GXTextured(pixel))
        return ChooseBlendAndAlpha<false, false>(pixel);
    if (pixel.m_Texture.m_byMagFilter == GX_LINEAR)
        return ChooseBlendAndAlpha<true, true>(pixel);
    return ChooseBlendAndAlpha<true, false>(pixel);
}
}
