#pragma once
// The span kernels: a triangle's covered pixels shaded row by row, a register's width of pixels
// at a time, each lane doing GXRaster::Shade's arithmetic in its order and precision (double
// weights and depth, float attributes, integer texture filter, modulation and blending), so the
// pixels are the same bit for bit. Lanes past the span's end or failing a test are computed but
// not written.
//
// Included by one source per instruction set (GXSpansSSE2.cpp, GXSpansAVX2.cpp), each compiled
// with its own target options; everything here has internal linkage, so no function built for
// one set is shared with the other. The lane count follows the set: four with SSE2's 16-byte
// registers, eight with AVX2's 32-byte ones, so each float or 32-bit integer vector is one
// register and each vector of doubles two. The arithmetic is written once on the compiler's
// vector types; the few steps those do not map onto the registers well (conversions from
// doubles, loads and stores of 3-byte pixels, texel look-ups, lane masks) are written for each set.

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
#if defined(__AVX2__)
constexpr int kLanes = 8;
#else
constexpr int kLanes = 4;
#endif
constexpr int kRegisterBytes = kLanes * 4;

typedef float Floats __attribute__((vector_size(kRegisterBytes)));
typedef std::int32_t Ints __attribute__((vector_size(kRegisterBytes)));
typedef double HalfDoubles __attribute__((vector_size(kRegisterBytes)));

// The lanes' doubles, the first half of the lanes in one register and the second in another.
struct Doubles
{
    HalfDoubles m_Low, m_High;
};

inline Doubles operator+(Doubles a, Doubles b)
{
    return {a.m_Low + b.m_Low, a.m_High + b.m_High};
}

inline Doubles operator-(Doubles a, Doubles b)
{
    return {a.m_Low - b.m_Low, a.m_High - b.m_High};
}

inline Doubles operator*(Doubles a, Doubles b)
{
    return {a.m_Low * b.m_Low, a.m_High * b.m_High};
}

constexpr std::int64_t kOne = std::int64_t(1) << GXRaster::kSubBits;

template <typename V, typename S>
inline V Splat(S value)
{
    V out = {};
    for (int i = 0; i < int(sizeof out / sizeof out[0]); ++i)
        out[i] = value;
    return out;
}

inline Doubles SplatDoubles(double value)
{
    return {Splat<HalfDoubles>(value), Splat<HalfDoubles>(value)};
}

// from, from + 1, ... in the vector's lanes.
template <typename V>
inline V Count(int from)
{
    V out = {};
    for (int i = 0; i < int(sizeof out / sizeof out[0]); ++i)
        out[i] = from + i;
    return out;
}

const Ints kLaneIndex = Count<Ints>(0);
const Doubles kLaneOffset = {Count<HalfDoubles>(0), Count<HalfDoubles>(kLanes / 2)};

// a where the mask's lane is set, b elsewhere.
template <typename V, typename M>
inline V Select(M mask, V a, V b)
{
    return (V)(((M)a & mask) | ((M)b & ~mask));
}

#if defined(__AVX2__)
// Each lane's double rounded to a float.
inline Floats ToFloat(Doubles value)
{
    return (Floats)_mm256_set_m128(_mm256_cvtpd_ps((__m256d)value.m_High), _mm256_cvtpd_ps((__m256d)value.m_Low));
}

// Each lane's double truncated to an integer.
inline Ints Truncate(Doubles value)
{
    return (Ints)_mm256_set_m128i(_mm256_cvttpd_epi32((__m256d)value.m_High), _mm256_cvttpd_epi32((__m256d)value.m_Low));
}

inline bool Any(Ints mask)
{
    return !_mm256_testz_si256((__m256i)mask, (__m256i)mask);
}

// The frame-buffer pixels (3 bytes each) of the lanes, red in the low byte, then green and blue.
inline Ints LoadRGB(const std::uint8_t* pixels)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + 16));
    return (Ints)_mm256_setr_m128i(_mm_shuffle_epi8(first, spread), _mm_shuffle_epi8(_mm_alignr_epi8(last, first, 12), spread));
}

// The lanes' low 3 bytes as frame-buffer pixels.
inline void StoreRGB(std::uint8_t* pixels, Ints rgb)
{
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i low = _mm_shuffle_epi8(_mm256_castsi256_si128((__m256i)rgb), pack);
    const __m128i high = _mm_shuffle_epi8(_mm256_extracti128_si256((__m256i)rgb, 1), pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_or_si128(low, _mm_slli_si128(high, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + 16), _mm_srli_si128(high, 4));
}

// The lanes' products, each factor within -32768..32767 and not both negative: one
// multiply-add of 16-bit halves, whose high halves' product is 0.
inline Ints Product(Ints a, Ints b)
{
    return (Ints)_mm256_madd_epi16((__m256i)a, (__m256i)b);
}

// The texels at the lanes' indices.
inline Ints Gather(const std::uint32_t* texels, Ints index)
{
    return (Ints)_mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), (__m256i)index, 4);
}

// The texels at the lanes' indices and those after them.
inline void GatherPairs(const std::uint32_t* texels, Ints index, Ints& first, Ints& second)
{
    // Each lane's two texels as one 8-byte element, four lanes a gather; then the lanes' first
    // and second texels apart, in lane order.
    const auto* pairs = reinterpret_cast<const long long*>(texels);
    const __m256 low = (__m256)_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128((__m256i)index), 4);
    const __m256 high = (__m256)_mm256_i32gather_epi64(pairs, _mm256_extracti128_si256((__m256i)index, 1), 4);
    first = (Ints)_mm256_permute4x64_epi64((__m256i)_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
    second = (Ints)_mm256_permute4x64_epi64((__m256i)_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)), _MM_SHUFFLE(3, 1, 2, 0));
}
#else
inline Floats ToFloat(Doubles value)
{
    return (Floats)_mm_movelh_ps(_mm_cvtpd_ps((__m128d)value.m_Low), _mm_cvtpd_ps((__m128d)value.m_High));
}

inline Ints Truncate(Doubles value)
{
    return (Ints)_mm_unpacklo_epi64(_mm_cvttpd_epi32((__m128d)value.m_Low), _mm_cvttpd_epi32((__m128d)value.m_High));
}

inline bool Any(Ints mask)
{
    return _mm_movemask_ps((__m128)mask) != 0;
}

inline Ints LoadRGB(const std::uint8_t* pixels)
{
    // Twelve bytes, read as eight and four; each pixel shifted down to its lane's start.
    std::int32_t last;
    std::memcpy(&last, pixels + 8, sizeof last);
    const __m128i bytes = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels)), _mm_cvtsi32_si128(last));
    const __m128i first = _mm_unpacklo_epi32(bytes, _mm_srli_si128(bytes, 3));
    const __m128i second = _mm_unpacklo_epi32(_mm_srli_si128(bytes, 6), _mm_srli_si128(bytes, 9));
    return (Ints)_mm_and_si128(_mm_unpacklo_epi64(first, second), _mm_set1_epi32(0xFFFFFF));
}

inline void StoreRGB(std::uint8_t* pixels, Ints rgb)
{
    // Pixels 0 and 1 closed up into the low 6 bytes of the first quadword, 2 and 3 into the second;
    // then the second's 6 bytes moved up against the first's.
    const __m128i lanes = (__m128i)rgb;
    const __m128i pairs = _mm_or_si128(_mm_and_si128(lanes, _mm_set1_epi64x(0xFFFFFF)),
                                       _mm_and_si128(_mm_srli_epi64(lanes, 8), _mm_set1_epi64x(0xFFFFFF000000)));
    const __m128i packed = _mm_or_si128(_mm_and_si128(pairs, _mm_set_epi64x(0, 0xFFFFFFFFFFFF)),
                                        _mm_and_si128(_mm_srli_si128(pairs, 2), _mm_set_epi64x(0xFFFFFFFF, std::int64_t(0xFFFF000000000000))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels), packed);
    const std::int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
    std::memcpy(pixels + 8, &last, sizeof last);
}

inline Ints Product(Ints a, Ints b)
{
    return (Ints)_mm_madd_epi16((__m128i)a, (__m128i)b);
}

inline Ints Gather(const std::uint32_t* texels, Ints index)
{
    std::int32_t at[kLanes];
    std::memcpy(at, &index, sizeof at);
    return (Ints)_mm_setr_epi32(std::int32_t(texels[at[0]]), std::int32_t(texels[at[1]]), std::int32_t(texels[at[2]]),
                                std::int32_t(texels[at[3]]));
}

inline void GatherPairs(const std::uint32_t* texels, Ints index, Ints& first, Ints& second)
{
    // Each lane's two texels in one 8-byte load, then the lanes' first and second texels apart.
    std::int32_t at[kLanes];
    std::memcpy(at, &index, sizeof at);
    const auto pair = [&](int i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + at[i])); };
    const __m128i low = _mm_unpacklo_epi32(pair(0), pair(1)), high = _mm_unpacklo_epi32(pair(2), pair(3));
    first = (Ints)_mm_unpacklo_epi64(low, high);
    second = (Ints)_mm_unpackhi_epi64(low, high);
}
#endif

// GXRaster's ToDepth: 0 unless positive, the deepest from 1 on.
inline HalfDoubles DepthScaled(HalfDoubles depth)
{
    HalfDoubles held = Select(depth > Splat<HalfDoubles>(0.0), depth, Splat<HalfDoubles>(0.0));
    held = Select(held < Splat<HalfDoubles>(1.0), held, Splat<HalfDoubles>(1.0));
    return held * Splat<HalfDoubles>(double(GXFrameBuffer::kDeepest)) + Splat<HalfDoubles>(0.5);
}

inline Ints ToDepth(Doubles depth)
{
    return Truncate({DepthScaled(depth.m_Low), DepthScaled(depth.m_High)});
}

// GXRaster's ToByte: 0 unless positive, 255 from 255 on, else rounded.
inline Ints ToByte(Floats value)
{
    Floats held = Select(value > Splat<Floats>(0.0f), value, Splat<Floats>(0.0f));
    held = Select(held < Splat<Floats>(255.0f), held, Splat<Floats>(255.0f));
    return __builtin_convertvector(held + Splat<Floats>(0.5f), Ints);
}

// a x b / 255 rounded for bytes a and b (x 32897 >> 23 divides a x b + 127 exactly).
inline Ints Scale(Ints a, Ints b)
{
    return ((Product(a, b) + Splat<Ints>(127)) * Splat<Ints>(32897)) >> 23;
}

inline Ints Compare(std::uint8_t function, Ints value, Ints reference)
{
    switch (function)
    {
    case GX_NEVER:
        return Ints{};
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
        return Splat<Ints>(-1);
    }
}

// The lanes that pass the depth compare; stored takes the depth where it passes and updates.
inline Ints PassesZ(const GXPixelState& pixel, Ints z, Ints& stored, Ints live)
{
    const Ints pass = pixel.m_bZCompare ? live & Compare(pixel.m_byZFunction, z, stored) : live;
    if (pixel.m_bZUpdate)
        stored = Select(pass, z, stored);
    return pass;
}

inline Ints PassesAlpha(const GXPixelState& pixel, Ints alpha)
{
    const Ints first = Compare(pixel.m_abyAlphaCompare[0], alpha, Splat<Ints>(pixel.m_abyAlphaRef[0]));
    const Ints second = Compare(pixel.m_abyAlphaCompare[1], alpha, Splat<Ints>(pixel.m_abyAlphaRef[1]));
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

inline Ints Factor(std::uint8_t which, Ints other, Ints alpha)
{
    switch (which)
    {
    case GX_BL_ONE:
    case GX_BL_DSTALPHA:
        return Splat<Ints>(255);
    case GX_BL_SRCCLR:
        return other;
    case GX_BL_INVSRCCLR:
        return Splat<Ints>(255) - other;
    case GX_BL_SRCALPHA:
        return alpha;
    case GX_BL_INVSRCALPHA:
        return Splat<Ints>(255) - alpha;
    default:
        return Ints{};
    }
}

// GXRaster::Blend for one channel: the sum over 255, held at 255 (a sum from 65025 on gives 255).
inline Ints BlendChannel(const GXPixelState& pixel, Ints source, Ints destination, Ints alpha)
{
    Ints sum = Product(source, Factor(pixel.m_byBlendSource, destination, alpha)) +
               Product(destination, Factor(pixel.m_byBlendDestination, source, alpha)) + Splat<Ints>(127);
    sum = Select(sum < Splat<Ints>(65025), sum, Splat<Ints>(65025));
    return (sum * Splat<Ints>(32897)) >> 23;
}

// The batch's texture as the lanes read it.
struct TextureLanes
{
    const std::uint32_t* m_pTexels;
    int m_nWidth, m_nHeight;    // at most 1024: a row times the width is a Product
    int m_nMaskS, m_nMaskT;     // size - 1 for a power of two, else -1
    std::uint8_t m_byWrapS, m_byWrapT;
};

// GXTextureSampler's fixed-point texel coordinate: 8 fraction bits, held within 2^20 texels.
inline Ints FixedTexels(Floats texels)
{
    const Floats limit = Splat<Floats>(float(1 << 20));
    texels = Select(texels > -limit, texels, -limit);
    texels = Select(texels > limit, limit, texels);
    const Floats scaled = texels * Splat<Floats>(256.0f);
    const Ints truncated = __builtin_convertvector(scaled, Ints);
    return truncated + (__builtin_convertvector(truncated, Floats) > scaled);   // a set mask is -1: floored
}

// The coordinate's remainder modulo size (0..size - 1). The float quotient is off by at most one.
inline Ints Remainder(Ints coordinate, int size)
{
    const Floats quotient = __builtin_convertvector(coordinate, Floats) / Splat<Floats>(float(size));
    Ints whole = __builtin_convertvector(quotient, Ints);
    whole += __builtin_convertvector(whole, Floats) > quotient;
    const Ints n = Splat<Ints>(size);
    Ints rest = coordinate - whole * n;
    rest = Select(rest < Ints{}, rest + n, rest);
    return Select(rest >= n, rest - n, rest);
}

// GXTextureSampler::Wrap.
inline Ints Wrap(Ints coordinate, int size, int mask, std::uint8_t mode)
{
    const Ints n = Splat<Ints>(size);
    if (mode == GX_CLAMP)
    {
        const Ints low = Select(coordinate < Ints{}, Ints{}, coordinate);
        return Select(low >= n, n - Splat<Ints>(1), low);
    }
    if (mode == GX_REPEAT)
        return mask >= 0 ? coordinate & Splat<Ints>(mask) : Remainder(coordinate, size);
    const Ints wrapped = mask >= 0 ? coordinate & Splat<Ints>(2 * mask + 1) : Remainder(coordinate, 2 * size);
    return Select(wrapped < n, wrapped, n + n - Splat<Ints>(1) - wrapped);
}

inline Ints Channel(Ints texels, int channel)
{
    return (texels >> (8 * channel)) & Splat<Ints>(255);
}

// GXTextureSampler::Sample, nearest: the four channels of the texel holding s, t.
[[gnu::always_inline]] inline void SampleNearest(const TextureLanes& texture, Floats s, Floats t, Ints (&out)[4])
{
    const Ints x = FixedTexels(s * Splat<Floats>(float(texture.m_nWidth))) >> 8;
    const Ints y = FixedTexels(t * Splat<Floats>(float(texture.m_nHeight))) >> 8;
    const Ints at = Product(Wrap(y, texture.m_nHeight, texture.m_nMaskT, texture.m_byWrapT), Splat<Ints>(texture.m_nWidth)) +
                    Wrap(x, texture.m_nWidth, texture.m_nMaskS, texture.m_byWrapS);
    const Ints texels = Gather(texture.m_pTexels, at);
    for (int c = 0; c < 4; ++c)
        out[c] = Channel(texels, c);
}

// a + (b - a) x f / 256, times 256: a and b mixed by the 8-bit fraction f, exact in integers.
inline Ints Mix(Ints a, Ints b, Ints f)
{
    return (a << 8) + (b - a) * f;
}

// Mix for bytes a and b.
inline Ints MixBytes(Ints a, Ints b, Ints f)
{
    return (a << 8) + Product(b - a, f);
}

// GXTextureSampler::Sample, bilinear: the four texels around s, t mixed by 8-bit weights. Its sum
// of each texel times its weight, (256 - fu)(256 - fv), fu (256 - fv), (256 - fu) fv and fu fv,
// is taken as a mix across of two mixes along: the same whole number, with fewer products.
[[gnu::always_inline]] inline void SampleBilinear(const TextureLanes& texture, Floats s, Floats t, Ints (&out)[4])
{
    const Ints u = FixedTexels(s * Splat<Floats>(float(texture.m_nWidth)) - Splat<Floats>(0.5f));
    const Ints v = FixedTexels(t * Splat<Floats>(float(texture.m_nHeight)) - Splat<Floats>(0.5f));
    const Ints fu = u & Splat<Ints>(255), fv = v & Splat<Ints>(255);
    const Ints one = Splat<Ints>(1), width = Splat<Ints>(texture.m_nWidth);
    const Ints x0 = Wrap(u >> 8, texture.m_nWidth, texture.m_nMaskS, texture.m_byWrapS);
    const Ints x1 = Wrap((u >> 8) + one, texture.m_nWidth, texture.m_nMaskS, texture.m_byWrapS);
    const Ints y0 = Product(Wrap(v >> 8, texture.m_nHeight, texture.m_nMaskT, texture.m_byWrapT), width);
    const Ints y1 = Product(Wrap((v >> 8) + one, texture.m_nHeight, texture.m_nMaskT, texture.m_byWrapT), width);
    Ints four[4];
    if (Any(x1 != x0 + one))   // a lane at the wrap or clamp edge
    {
        four[0] = Gather(texture.m_pTexels, y0 + x0), four[1] = Gather(texture.m_pTexels, y0 + x1);
        four[2] = Gather(texture.m_pTexels, y1 + x0), four[3] = Gather(texture.m_pTexels, y1 + x1);
    }
    else
    {
        GatherPairs(texture.m_pTexels, y0 + x0, four[0], four[1]);
        GatherPairs(texture.m_pTexels, y1 + x0, four[2], four[3]);
    }
    for (int c = 0; c < 4; ++c)
    {
        const Ints top = MixBytes(Channel(four[0], c), Channel(four[1], c), fu);
        const Ints bottom = MixBytes(Channel(four[2], c), Channel(four[3], c), fu);
        out[c] = (Mix(top, bottom, fv) + Splat<Ints>(32768)) >> 16;
    }
}

// What every chunk of a row shares: the pixel state and the triangle's values in every lane.
struct RowConstants
{
    const GXPixelState* m_pPixel;
    TextureLanes m_Texture;
    Doubles m_PerArea;
    Doubles m_aDepth[3];
    Floats m_aScreen[3][kGXScreenValues];

    RowConstants(const GXBatch& batch, const GXTriangle& triangle)
        : m_pPixel(&batch.m_Pixel), m_Texture(), m_PerArea(SplatDoubles(triangle.m_fPerArea))
    {
        for (int i = 0; i < 3; ++i)
        {
            m_aDepth[i] = SplatDoubles(triangle.m_aVertex[i].m_fDepth);
            for (int a = 0; a < kGXScreenValues; ++a)
                m_aScreen[i][a] = Splat<Floats>(triangle.m_aVertex[i].m_afScreen[a]);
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
    Floats Attribute(int a, Floats f0, Floats f1, Floats f2) const
    {
        return ((Floats{} + f0 * m_aScreen[0][a]) + f1 * m_aScreen[1][a]) + f2 * m_aScreen[2][a];
    }
};

// A chunk's pixels from colour and depth on, the lanes in live covered; w holds each lane's edge
// values. Returns the lanes written.
template <bool kTextured, bool kBilinear, bool kBlend, bool kAlphaTest>
Ints ShadeChunk(const RowConstants& row, const Doubles (&w)[3], Ints live, std::uint8_t* color, std::uint32_t* depth)
{
    const GXPixelState& pixel = *row.m_pPixel;
    const Doubles b0 = w[0] * row.m_PerArea, b1 = w[1] * row.m_PerArea, b2 = w[2] * row.m_PerArea;
    const Ints z = ToDepth(((SplatDoubles(0.0) + b0 * row.m_aDepth[0]) + b1 * row.m_aDepth[1]) + b2 * row.m_aDepth[2]);
    Ints stored;
    std::memcpy(&stored, depth, sizeof stored);
    Ints pass = live;
    if (pixel.m_bZBeforeTexture)
    {
        pass = PassesZ(pixel, z, stored, pass);
        std::memcpy(depth, &stored, sizeof stored);
        if (!Any(pass))
            return pass;
    }

    // Perspective-correct: the attributes over w and 1 / w are linear on the screen.
    const Floats f0 = ToFloat(b0), f1 = ToFloat(b1), f2 = ToFloat(b2);
    const Floats unproject = Splat<Floats>(1.0f) / row.Attribute(kGXAttributes, f0, f1, f2);
    Ints color4[4];
    for (int c = 0; c < 4; ++c)
        color4[c] = ToByte(row.Attribute(c, f0, f1, f2) * unproject);
    if constexpr (kTextured)
    {
        // s / q and t / q: the common 1 / w cancels.
        const Floats q = row.Attribute(6, f0, f1, f2);
        const Floats perQ = Select(q != Floats{}, Splat<Floats>(1.0f) / q, Floats{});
        const Floats s = row.Attribute(4, f0, f1, f2) * perQ, t = row.Attribute(5, f0, f1, f2) * perQ;
        Ints texel[4];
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
    if (!Any(pass))
        return pass;
    const Ints destination = LoadRGB(color);
    if constexpr (kBlend)
    {
        // The destination's alpha reads as 255.
        for (int c = 0; c < 3; ++c)
            color4[c] = BlendChannel(pixel, color4[c], Channel(destination, c), color4[3]);
    }
    StoreRGB(color, Select(pass, color4[0] | color4[1] << 8 | color4[2] << 16, destination));
    return pass;
}

template <bool kTextured, bool kBilinear, bool kBlend, bool kAlphaTest>
std::uint32_t ShadeRows(const GXBatch& batch, const GXTriangle& triangle, int firstRow, int lastRow, GXFrameBuffer& frameBuffer)
{
    const RowConstants row(batch, triangle);
    double perPixel[3];
    Doubles step[3];
    for (int i = 0; i < 3; ++i)
    {
        perPixel[i] = double(triangle.m_aEdge[i].m_nDY * kOne);
        step[i] = SplatDoubles(perPixel[i] * kLanes);
    }
    // Each lane counts the pixels it wrote down from 0 (a written lane's mask is -1).
    Ints written = {};
    for (int y = firstRow; y < lastRow; ++y)
    {
        int first, last;
        std::int64_t edges[3];
        if (!triangle.Span(y, first, last, edges))
            continue;
        // Chunks start at multiples of the lane count, so none crosses the row's end; the lanes
        // before the span's first pixel or from its last on keep their pixels (the row is the
        // same worker's).
        const int start = first - first % kLanes;
        const Ints from = Splat<Ints>(first - start), to = Splat<Ints>(last - start);
        // Edge values are whole numbers below 2^53: stepping them in doubles is exact.
        Doubles w[3];
        for (int i = 0; i < 3; ++i)
            w[i] = SplatDoubles(double(edges[i])) - SplatDoubles(perPixel[i]) * (kLaneOffset - SplatDoubles(double(first - start)));
        const std::size_t rowStart = std::size_t(y) * GXFrameBuffer::kWidth;
        for (int x = start; x < last; x += kLanes)
        {
            const Ints lane = kLaneIndex + Splat<Ints>(x - start);
            written -= ShadeChunk<kTextured, kBilinear, kBlend, kAlphaTest>(row, w, (lane >= from) & (lane < to),
                                                                            frameBuffer.Color() + (rowStart + std::size_t(x)) * 3,
                                                                            frameBuffer.Depth() + rowStart + std::size_t(x));
            for (int i = 0; i < 3; ++i)
                w[i] = w[i] - step[i];
        }
    }
    std::uint32_t pixels = 0;
    for (int i = 0; i < kLanes; ++i)
        pixels += std::uint32_t(written[i]);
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
