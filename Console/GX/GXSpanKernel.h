#pragma once
// The span kernels: a triangle's covered pixels shaded row by row, a register's width of pixels
// at a time, each lane doing GXRaster::Shade's arithmetic in its order and precision (double
// weights and depth, float attributes, integer texture filter, modulation and blending), so the
// pixels are the same bit for bit. Lanes past the span's end or failing a test are computed but
// not written. Where a step is written otherwise than in GXRaster, it gives the same whole numbers
// or the same bits for every input, as its comment says.
//
// Included by one source per instruction set (GXSpansSSE2.cpp, GXSpansAVX2.cpp,
// GXSpansAVX512.cpp), each compiled with its own target options; everything here has internal
// linkage, so no function built for one set is shared with another. The lane count follows the
// set: four with SSE2's 16-byte registers, eight with AVX2's 32-byte ones, sixteen with AVX-512's
// 64-byte ones, so each float or 32-bit integer vector is one register and each vector of doubles
// two. The arithmetic is written once on the compiler's vector types; the few steps those do not
// map onto the registers well (conversions from doubles, minimum and maximum, loads and stores of
// 3-byte pixels, texel look-ups, lane masks) are written for each set. The larger steps a tile
// goes through are forced inline (gnu::always_inline) where the compiler would not inline them:
// a call in the tile loop clobbers every vector register, so the kernel would save and reload
// all it holds around it.

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "Console/GX/GXSpans.h"

namespace
{
#if defined(__AVX512F__)
constexpr int kLanes = 16;
#elif defined(__AVX2__)
constexpr int kLanes = 8;
#else
constexpr int kLanes = 4;
#endif
constexpr int kRegisterBytes = kLanes * 4;

typedef float Floats __attribute__((vector_size(kRegisterBytes)));
typedef std::int32_t Ints __attribute__((vector_size(kRegisterBytes)));
// Each lane's 32 bits as two 16-bit halves (a pixel's red and blue, or its green and alpha).
typedef std::uint16_t Halves __attribute__((vector_size(kRegisterBytes)));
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

// The value in every lane (x - 0 is x to the bit, a negative zero included).
inline Floats Splat(float value)
{
    return value - Floats{};
}

inline Ints Splat(std::int32_t value)
{
    return value - Ints{};
}

inline Doubles SplatDoubles(double value)
{
    return {value - HalfDoubles{}, value - HalfDoubles{}};
}

// A chunk is a tile of the frame buffer: four pixels across, one row of them a lane set of four,
// so two rows with AVX2 and four with AVX-512. Lane i is the pixel i % 4 across and i / 4 down.
// Square tiles fit small triangles better than a long run of one row.
constexpr int kTileColumns = 4;
constexpr int kTileRows = kLanes / kTileColumns;
constexpr std::size_t kColorStride = std::size_t(GXFrameBuffer::kWidth) * 3;
constexpr std::size_t kDepthStride = GXFrameBuffer::kWidth;

// Lanes from on: each one's column (divisor 1) or row (divisor kTileColumns) in the tile;
// constant, so no start-up code runs another set's instructions.
template <typename V, std::size_t... kIndex>
constexpr V Count(int from, int divisor, int modulus, std::index_sequence<kIndex...>)
{
    return V{decltype(V{}[0] + 0)((from + int(kIndex)) / divisor % modulus)...};
}

template <typename V>
constexpr V Count(int from, int divisor, int modulus)
{
    return Count<V>(from, divisor, modulus, std::make_index_sequence<sizeof(V) / sizeof(V{}[0])>());
}

constexpr Ints kColumn = Count<Ints>(0, 1, kTileColumns);
constexpr Ints kRow = Count<Ints>(0, kTileColumns, kTileRows);
constexpr Doubles kColumnOffset = {Count<HalfDoubles>(0, 1, kTileColumns), Count<HalfDoubles>(kLanes / 2, 1, kTileColumns)};
constexpr Doubles kRowOffset = {Count<HalfDoubles>(0, kTileColumns, kTileRows),
                                Count<HalfDoubles>(kLanes / 2, kTileColumns, kTileRows)};

// a where the mask's lane is set, b elsewhere.
template <typename V, typename M>
inline V Select(M mask, V a, V b)
{
    return (V)(((M)a & mask) | ((M)b & ~mask));
}

// The set's registers and the prefix of its intrinsics, for the steps that are one instruction in
// every set.
#if defined(__AVX512F__)
typedef __m512 FloatRegister;
typedef __m512d DoubleRegister;
typedef __m512i IntRegister;
#define VEK_GX_LANES(name) _mm512_##name
#elif defined(__AVX2__)
typedef __m256 FloatRegister;
typedef __m256d DoubleRegister;
typedef __m256i IntRegister;
#define VEK_GX_LANES(name) _mm256_##name
#else
typedef __m128 FloatRegister;
typedef __m128d DoubleRegister;
typedef __m128i IntRegister;
#define VEK_GX_LANES(name) _mm_##name
#endif

// GXRaster's held values: the value where it is above low, else low (NaN too), and high from
// high on; a maximum and a minimum instruction.
inline Floats Clamp(Floats value, Floats low, Floats high)
{
    return (Floats)VEK_GX_LANES(min_ps)(VEK_GX_LANES(max_ps)((FloatRegister)value, (FloatRegister)low), (FloatRegister)high);
}

inline HalfDoubles Clamp(HalfDoubles value, HalfDoubles low, HalfDoubles high)
{
    return (HalfDoubles)VEK_GX_LANES(min_pd)(VEK_GX_LANES(max_pd)((DoubleRegister)value, (DoubleRegister)low), (DoubleRegister)high);
}

// The lanes' products, each factor within -32768..32767 and not both negative: one multiply-add
// of 16-bit halves, whose high halves' product is 0.
inline Ints Product(Ints a, Ints b)
{
    return (Ints)VEK_GX_LANES(madd_epi16)((IntRegister)a, (IntRegister)b);
}

// The high 16 bits of the halves' products.
inline Halves HighProduct(Halves a, Halves b)
{
    return (Halves)VEK_GX_LANES(mulhi_epu16)((IntRegister)a, (IntRegister)b);
}

#if defined(__AVX512F__)
// Each lane's float rounded down to a whole number (within the integers' range): one conversion
// rounding down.
inline Ints Floor(Floats value)
{
    return (Ints)_mm512_cvt_roundps_epi32((__m512)value, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

// Each lane's double rounded to a float.
inline Floats ToFloat(Doubles value)
{
    return (Floats)_mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps((__m512d)value.m_Low)),
                                      _mm512_cvtpd_ps((__m512d)value.m_High), 1);
}

// Each lane's double truncated to an integer.
inline Ints Truncate(Doubles value)
{
    return (Ints)_mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32((__m512d)value.m_Low)),
                                    _mm512_cvttpd_epi32((__m512d)value.m_High), 1);
}

inline bool Any(Ints mask)
{
    return _mm512_test_epi32_mask((__m512i)mask, (__m512i)mask) != 0;
}

// The frame-buffer pixels (3 bytes each) of the tile's lanes, red in the low byte, then green and
// blue. Each row's 12 bytes are read under a mask, so nothing past them is touched.
inline Ints LoadRGB(const std::uint8_t* pixels)
{
    __m512i rows = _mm512_castsi128_si512(_mm_maskz_loadu_epi32(0x7, pixels));
    rows = _mm512_inserti32x4(rows, _mm_maskz_loadu_epi32(0x7, pixels + kColorStride), 1);
    rows = _mm512_inserti32x4(rows, _mm_maskz_loadu_epi32(0x7, pixels + 2 * kColorStride), 2);
    rows = _mm512_inserti32x4(rows, _mm_maskz_loadu_epi32(0x7, pixels + 3 * kColorStride), 3);
    const __m512i spread = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    return (Ints)_mm512_shuffle_epi8(rows, spread);
}

// The lanes' low 3 bytes as the tile's frame-buffer pixels.
inline void StoreRGB(std::uint8_t* pixels, Ints rgb)
{
    const __m512i pack = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m512i rows = _mm512_shuffle_epi8((__m512i)rgb, pack);
    _mm_mask_storeu_epi32(pixels, 0x7, _mm512_castsi512_si128(rows));
    _mm_mask_storeu_epi32(pixels + kColorStride, 0x7, _mm512_extracti32x4_epi32(rows, 1));
    _mm_mask_storeu_epi32(pixels + 2 * kColorStride, 0x7, _mm512_extracti32x4_epi32(rows, 2));
    _mm_mask_storeu_epi32(pixels + 3 * kColorStride, 0x7, _mm512_extracti32x4_epi32(rows, 3));
}

// The tile's depths.
inline Ints LoadDepth(const std::uint32_t* depth)
{
    __m512i rows = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depth)));
    rows = _mm512_inserti32x4(rows, _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + kDepthStride)), 1);
    rows = _mm512_inserti32x4(rows, _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + 2 * kDepthStride)), 2);
    rows = _mm512_inserti32x4(rows, _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + 3 * kDepthStride)), 3);
    return (Ints)rows;
}

inline void StoreDepth(std::uint32_t* depth, Ints values)
{
    const __m512i rows = (__m512i)values;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depth), _mm512_castsi512_si128(rows));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depth + kDepthStride), _mm512_extracti32x4_epi32(rows, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depth + 2 * kDepthStride), _mm512_extracti32x4_epi32(rows, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depth + 3 * kDepthStride), _mm512_extracti32x4_epi32(rows, 3));
}

// The texels at the lanes' indices.
inline Ints Gather(const std::uint32_t* texels, Ints index)
{
    return (Ints)_mm512_i32gather_epi32((__m512i)index, texels, 4);
}

// The texels at the lanes' indices and those after them.
inline void GatherPairs(const std::uint32_t* texels, Ints index, Ints& first, Ints& second)
{
    // Each lane's two texels as one 8-byte element, eight lanes a gather; then the lanes' first
    // and second texels apart, in lane order.
    const __m512i low = _mm512_i32gather_epi64(_mm512_castsi512_si256((__m512i)index), texels, 4);
    const __m512i high = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64((__m512i)index, 1), texels, 4);
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    first = (Ints)_mm512_permutex2var_epi32(low, even, high);
    second = (Ints)_mm512_permutex2var_epi32(low, _mm512_add_epi32(even, _mm512_set1_epi32(1)), high);
}

// The 16-byte blocks at lanes k, k + 4, k + 8 and k + 12's indices (in texels) into texels, in
// that order.
inline __m512i LoadBlocks(const std::uint32_t* texels, const std::int32_t (&index)[kLanes], int k)
{
    const auto load = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + index[i])); };
    __m512i blocks = _mm512_castsi128_si512(load(k));
    blocks = _mm512_inserti32x4(blocks, load(k + 4), 1);
    blocks = _mm512_inserti32x4(blocks, load(k + 8), 2);
    return _mm512_inserti32x4(blocks, load(k + 12), 3);
}
#elif defined(__AVX2__)
inline Ints Floor(Floats value)
{
    return (Ints)_mm256_cvttps_epi32(_mm256_round_ps((__m256)value, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

inline Floats ToFloat(Doubles value)
{
    return (Floats)_mm256_set_m128(_mm256_cvtpd_ps((__m256d)value.m_High), _mm256_cvtpd_ps((__m256d)value.m_Low));
}

inline Ints Truncate(Doubles value)
{
    return (Ints)_mm256_set_m128i(_mm256_cvttpd_epi32((__m256d)value.m_High), _mm256_cvttpd_epi32((__m256d)value.m_Low));
}

inline bool Any(Ints mask)
{
    return !_mm256_testz_si256((__m256i)mask, (__m256i)mask);
}

inline Ints LoadRGB(const std::uint8_t* pixels)
{
    const __m128i twelve = _mm_setr_epi32(-1, -1, -1, 0);
    const __m256i rows = _mm256_setr_m128i(_mm_maskload_epi32(reinterpret_cast<const int*>(pixels), twelve),
                                           _mm_maskload_epi32(reinterpret_cast<const int*>(pixels + kColorStride), twelve));
    const __m256i spread = _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    return (Ints)_mm256_shuffle_epi8(rows, spread);
}

inline void StoreRGB(std::uint8_t* pixels, Ints rgb)
{
    const __m128i twelve = _mm_setr_epi32(-1, -1, -1, 0);
    const __m256i pack = _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m256i rows = _mm256_shuffle_epi8((__m256i)rgb, pack);
    _mm_maskstore_epi32(reinterpret_cast<int*>(pixels), twelve, _mm256_castsi256_si128(rows));
    _mm_maskstore_epi32(reinterpret_cast<int*>(pixels + kColorStride), twelve, _mm256_extracti128_si256(rows, 1));
}

inline Ints LoadDepth(const std::uint32_t* depth)
{
    return (Ints)_mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(depth)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth + kDepthStride)));
}

inline void StoreDepth(std::uint32_t* depth, Ints values)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depth), _mm256_castsi256_si128((__m256i)values));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depth + kDepthStride), _mm256_extracti128_si256((__m256i)values, 1));
}

inline Ints Gather(const std::uint32_t* texels, Ints index)
{
    return (Ints)_mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), (__m256i)index, 4);
}

inline void GatherPairs(const std::uint32_t* texels, Ints index, Ints& first, Ints& second)
{
    // Each lane's two texels in one 8-byte load: eight loads measured quicker in the kernels than
    // two gathers of four pairs, whose many micro-operations hold up the tiles' other work. Lanes
    // 0, 1, 4 and 5 go in one register, 2, 3, 6 and 7 in the other, so that taking the lanes' first
    // and second texels apart within each 16-byte half leaves them in lane order.
    alignas(32) std::int32_t at[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), (__m256i)index);
    const auto pairs = [&](int i, int j) {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + at[i])),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + at[j])));
    };
    const __m256 low = (__m256)_mm256_setr_m128i(pairs(0, 1), pairs(4, 5));
    const __m256 high = (__m256)_mm256_setr_m128i(pairs(2, 3), pairs(6, 7));
    first = (Ints)_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    second = (Ints)_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

inline __m256i LoadBlocks(const std::uint32_t* texels, const std::int32_t (&index)[kLanes], int k)
{
    const auto load = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + index[i])); };
    return _mm256_setr_m128i(load(k), load(k + 4));
}
#else
inline Ints Floor(Floats value)
{
    // Truncated, then one less where that rounded up (a set mask is -1).
    const Ints truncated = __builtin_convertvector(value, Ints);
    return truncated + (__builtin_convertvector(truncated, Floats) > value);
}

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

inline Ints LoadDepth(const std::uint32_t* depth)
{
    return (Ints)_mm_loadu_si128(reinterpret_cast<const __m128i*>(depth));
}

inline void StoreDepth(std::uint32_t* depth, Ints values)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depth), (__m128i)values);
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

inline __m128i LoadBlocks(const std::uint32_t* texels, const std::int32_t (&index)[kLanes], int k)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + index[k]));
}
#endif

// The four texels of each lane's quad (see GXTexels' m_aQuads) at the lanes' quad indices: one
// 16-byte load a lane, then each lane's four turned into four registers of lanes (a transpose of
// each 16-byte block's four lanes), the lanes' upper left, upper right, lower left and lower right.
inline void FetchQuads(const std::uint32_t* quads, Ints index, Ints (&four)[4])
{
    alignas(kRegisterBytes) std::int32_t at[kLanes];
    const Ints texel = index << 2;
    std::memcpy(at, &texel, sizeof at);
    IntRegister block[4];
    for (int k = 0; k < 4; ++k)
        block[k] = LoadBlocks(quads, at, k);
    const IntRegister upper01 = VEK_GX_LANES(unpacklo_epi32)(block[0], block[1]);
    const IntRegister lower01 = VEK_GX_LANES(unpackhi_epi32)(block[0], block[1]);
    const IntRegister upper23 = VEK_GX_LANES(unpacklo_epi32)(block[2], block[3]);
    const IntRegister lower23 = VEK_GX_LANES(unpackhi_epi32)(block[2], block[3]);
    four[0] = (Ints)VEK_GX_LANES(unpacklo_epi64)(upper01, upper23);
    four[1] = (Ints)VEK_GX_LANES(unpackhi_epi64)(upper01, upper23);
    four[2] = (Ints)VEK_GX_LANES(unpacklo_epi64)(lower01, lower23);
    four[3] = (Ints)VEK_GX_LANES(unpackhi_epi64)(lower01, lower23);
}

// GXRaster's ToDepth: 0 unless positive, the deepest from 1 on. kInRange: the depth is known to
// lie in 0..1, so holding it there changes nothing and is left out.
template <bool kInRange>
inline HalfDoubles DepthScaled(HalfDoubles depth)
{
    const HalfDoubles held = kInRange ? depth : Clamp(depth, HalfDoubles{}, HalfDoubles{} + 1.0);
    return held * double(GXFrameBuffer::kDeepest) + 0.5;
}

template <bool kInRange>
inline Ints ToDepth(Doubles depth)
{
    return Truncate({DepthScaled<kInRange>(depth.m_Low), DepthScaled<kInRange>(depth.m_High)});
}

// GXRaster's ToByte: 0 unless positive, 255 from 255 on, else rounded. kInRange: the value is
// known to lie in 0..255.5 (exclusive), where the held value rounds to the same byte.
template <bool kInRange>
inline Ints ToByte(Floats value)
{
    const Floats held = kInRange ? value : Clamp(value, Floats{}, Splat(255.0f));
    return __builtin_convertvector(held + 0.5f, Ints);
}

// A pixel's four bytes, as two lanes of halves: red and blue in one, green and alpha in the other.
struct Channels
{
    Ints m_RB, m_GA;
};

// Packed red, green, blue and alpha bytes apart into halves.
inline Channels Apart(Ints packed)
{
    return {packed & 0x00FF00FF, (packed >> 8) & 0x00FF00FF};
}

// Byte halves a x b / 255, rounded: (a x b + 127) / 255, which is (x 32897) >> 23 for every sum up
// to 65152, taken as the high half of the 16-bit product shifted by 7.
inline Ints Scale(Ints a, Ints b)
{
    const Halves sum = (Halves)a * (Halves)b + 127;
    return (Ints)(HighProduct(sum, Halves{} + 32897) >> 7);
}

[[gnu::always_inline]] inline Ints Compare(std::uint8_t function, Ints value, Ints reference)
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
        return Splat(-1);
    }
}

// The lanes that pass the depth compare; stored takes the depth where it passes and updates.
[[gnu::always_inline]] inline Ints PassesZ(const GXPixelState& pixel, Ints z, Ints& stored, Ints live)
{
    const Ints pass = pixel.m_bZCompare ? live & Compare(pixel.m_byZFunction, z, stored) : live;
    if (pixel.m_bZUpdate)
        stored = Select(pass, z, stored);
    return pass;
}

[[gnu::always_inline]] inline Ints PassesAlpha(const GXPixelState& pixel, Ints alpha)
{
    const Ints first = Compare(pixel.m_abyAlphaCompare[0], alpha, Splat(std::int32_t(pixel.m_abyAlphaRef[0])));
    const Ints second = Compare(pixel.m_abyAlphaCompare[1], alpha, Splat(std::int32_t(pixel.m_abyAlphaRef[1])));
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
        return Splat(255);
    case GX_BL_SRCCLR:
        return other;
    case GX_BL_INVSRCCLR:
        return 255 - other;
    case GX_BL_SRCALPHA:
        return alpha;
    case GX_BL_INVSRCALPHA:
        return 255 - alpha;
    default:
        return Ints{};
    }
}

inline Ints Channel(Ints texels, int channel)
{
    return (texels >> (8 * channel)) & 255;
}

// GXRaster::Blend for one channel: the sum over 255, held at 255 (a sum from 65025 on gives 255).
inline Ints BlendChannel(const GXPixelState& pixel, Ints source, Ints destination, Ints alpha)
{
    Ints sum = Product(source, Factor(pixel.m_byBlendSource, destination, alpha)) +
               Product(destination, Factor(pixel.m_byBlendDestination, source, alpha)) + 127;
    sum = Select(sum < 65025, sum, Splat(65025));
    return (sum * 32897) >> 23;
}

// GXRaster::Blend of packed source bytes (alpha in the top byte) over the frame buffer's; the
// destination's alpha reads as 255.
[[gnu::always_inline]] inline Ints Blend(const GXPixelState& pixel, Ints source, Ints destination)
{
    const Ints alpha = (source >> 24) & 255;
    Ints out = {};
    for (int c = 0; c < 3; ++c)
        out |= BlendChannel(pixel, Channel(source, c), Channel(destination, c), alpha) << (8 * c);
    return out;
}

// The batch's texture as the lanes read it.
struct TextureLanes
{
    const std::uint32_t* m_pTexels;   // GXTexels' m_aTexels
    int m_nWidth, m_nHeight;    // at most 1024: a row times the row's length is a Product
    float m_fWidth, m_fHeight;  // the same as floats, converted once
    int m_nMaskS, m_nMaskT;     // size - 1 for a power of two, else -1
    std::uint8_t m_byWrapS, m_byWrapT;
    bool m_bRepeat;             // GXReadsQuads: a texel's bilinear four are its quad
    const std::uint32_t* m_pQuads;    // GXTexels' m_aQuads, when m_bRepeat (else they may not be built)
};

// GXTextureSampler's fixed-point texel coordinate: 8 fraction bits, held within 2^20 texels. The
// held value times 256 is exact and within 2^28, so rounding it down as a float and converting
// gives the sampler's whole number.
inline Ints FixedTexels(Floats texels)
{
    const float limit = float(1 << 20);
    return Floor(Clamp(texels, Splat(-limit), Splat(limit)) * 256.0f);
}

// The coordinate's remainder modulo size (0..size - 1). The float quotient is off by at most one.
inline Ints Remainder(Ints coordinate, int size)
{
    const Floats quotient = __builtin_convertvector(coordinate, Floats) / float(size);
    Ints whole = __builtin_convertvector(quotient, Ints);
    whole += __builtin_convertvector(whole, Floats) > quotient;
    const Ints n = Splat(size);
    Ints rest = coordinate - whole * n;
    rest = Select(rest < Ints{}, rest + n, rest);
    return Select(rest >= n, rest - n, rest);
}

// GXTextureSampler::Wrap. Inline, so that a power-of-two repeat, the common case, is one AND
// where it is used rather than a call that chooses among the modes.
[[gnu::always_inline]] inline Ints Wrap(Ints coordinate, int size, int mask, std::uint8_t mode)
{
    const Ints n = Splat(size);
    if (mode == GX_CLAMP)
    {
        const Ints low = Select(coordinate < Ints{}, Ints{}, coordinate);
        return Select(low >= n, n - 1, low);
    }
    if (mode == GX_REPEAT)
        return mask >= 0 ? coordinate & mask : Remainder(coordinate, size);
    const Ints wrapped = mask >= 0 ? coordinate & (2 * mask + 1) : Remainder(coordinate, 2 * size);
    return Select(wrapped < n, wrapped, n + n - 1 - wrapped);
}

// GXTextureSampler::Sample's fixed-point texel coordinates of s, t: texel centres at half-texel
// positions for the bilinear filter.
template <bool kBilinear>
inline void TexelCoordinates(const TextureLanes& texture, Floats s, Floats t, Ints& u, Ints& v)
{
    const float centre = kBilinear ? 0.5f : 0.0f;
    u = FixedTexels(s * texture.m_fWidth - centre);
    v = FixedTexels(t * texture.m_fHeight - centre);
}

// GXTextureSampler::Sample, nearest: the texel holding the coordinates.
[[gnu::always_inline]] inline Ints FetchNearest(const TextureLanes& texture, Ints u, Ints v)
{
    const Ints x = u >> 8, y = v >> 8;
    const Ints at = Product(Wrap(y, texture.m_nHeight, texture.m_nMaskT, texture.m_byWrapT), Splat(texture.m_nWidth)) +
                    Wrap(x, texture.m_nWidth, texture.m_nMaskS, texture.m_byWrapS);
    return Gather(texture.m_pTexels, at);
}

// Byte halves a and b mixed by weights that sum to 256: a x weightA + b x weightB, at most 255 x 256,
// so exact in 16 bits.
inline Halves Along(Ints a, Ints b, Halves weightA, Halves weightB)
{
    return (Halves)a * weightA + (Halves)b * weightB;
}

// The weights of a mix across (see Across) laid out as its multiply-adds take them: for each half,
// its top's weight beside its bottom's, for the halves of each 16-byte block's first 8 bytes and
// for those of its last 8.
struct AcrossWeights
{
    IntRegister m_First, m_Last;
};

// From each lane's bottom weight (0 to 255): 256 - bottom for its top, for both of its halves.
inline AcrossWeights WeighAcross(Ints bottom)
{
    const IntRegister pair = (IntRegister)((256 - bottom) | bottom << 16);
    return {VEK_GX_LANES(unpacklo_epi32)(pair, pair), VEK_GX_LANES(unpackhi_epi32)(pair, pair)};
}

// (top x weightTop + bottom x weightBottom + 32768) >> 16 for halves of up to 255 x 256 and weights
// that sum to 256. A half less 32768 (its top bit flipped) is a signed 16-bit number, so one
// multiply-add of signed halves gives top x weightTop + bottom x weightBottom - 32768 x 256 in 32
// bits, exactly; the results, 0 to 255, are packed back into the halves in their order.
inline Ints Across(Halves top, Halves bottom, const AcrossWeights& weights)
{
    const IntRegister flip = (IntRegister)(Halves{} + 0x8000);
    const IntRegister signedTop = (IntRegister)top ^ flip, signedBottom = (IntRegister)bottom ^ flip;
    const int bias = (32768 << 8) + 32768;   // the 32768 x 256 taken off, and a half to round
    const Ints first = (Ints)VEK_GX_LANES(madd_epi16)(VEK_GX_LANES(unpacklo_epi16)(signedTop, signedBottom), weights.m_First);
    const Ints last = (Ints)VEK_GX_LANES(madd_epi16)(VEK_GX_LANES(unpackhi_epi16)(signedTop, signedBottom), weights.m_Last);
    return (Ints)VEK_GX_LANES(packs_epi32)((IntRegister)((first + bias) >> 16), (IntRegister)((last + bias) >> 16));
}

// GXTextureSampler::Sample, bilinear, its texels: the four around the coordinates, the lanes'
// upper left, upper right, lower left and lower right.
[[gnu::always_inline]] inline void FetchBilinear(const TextureLanes& texture, Ints u, Ints v, Ints (&four)[4])
{
    const Ints row = Splat(texture.m_nWidth);
    if (texture.m_bRepeat)
    {
        // The modes known, so that the wraps are the masks or remainders alone.
        const Ints at = Product(Wrap(v >> 8, texture.m_nHeight, texture.m_nMaskT, GX_REPEAT), row) +
                        Wrap(u >> 8, texture.m_nWidth, texture.m_nMaskS, GX_REPEAT);
        FetchQuads(texture.m_pQuads, at, four);
    }
    else
    {
        const Ints x0 = Wrap(u >> 8, texture.m_nWidth, texture.m_nMaskS, texture.m_byWrapS);
        const Ints y0 = Product(Wrap(v >> 8, texture.m_nHeight, texture.m_nMaskT, texture.m_byWrapT), row);
        const Ints x1 = Wrap((u >> 8) + 1, texture.m_nWidth, texture.m_nMaskS, texture.m_byWrapS);
        const Ints y1 = Product(Wrap((v >> 8) + 1, texture.m_nHeight, texture.m_nMaskT, texture.m_byWrapT), row);
        // Where no lane is at the clamp or mirror edge, each lane's right neighbour lies next to it.
        if (Any(x1 != x0 + 1))
        {
            four[0] = Gather(texture.m_pTexels, y0 + x0), four[1] = Gather(texture.m_pTexels, y0 + x1);
            four[2] = Gather(texture.m_pTexels, y1 + x0), four[3] = Gather(texture.m_pTexels, y1 + x1);
        }
        else
        {
            GatherPairs(texture.m_pTexels, y0 + x0, four[0], four[1]);
            GatherPairs(texture.m_pTexels, y1 + x0, four[2], four[3]);
        }
    }
}

// GXTextureSampler::Sample, bilinear, its mix: the four texels by 8-bit weights. Its sum of each
// texel times its weight, (256 - fu)(256 - fv), fu (256 - fv), (256 - fu) fv and fu fv, is taken
// as a mix across of two mixes along, two channels at a time in 16-bit halves: the same whole
// number.
[[gnu::always_inline]] inline Channels MixBilinear(const Ints (&four)[4], Ints u, Ints v)
{
    // The weights along in both halves of each lane.
    const Ints fu = (u & 255) | (u & 255) << 16;
    const Halves right = (Halves)fu, left = (Halves)(0x01000100 - fu);
    const AcrossWeights across = WeighAcross(v & 255);
    Channels texels[4];
    for (int i = 0; i < 4; ++i)
        texels[i] = Apart(four[i]);
    return {Across(Along(texels[0].m_RB, texels[1].m_RB, left, right), Along(texels[2].m_RB, texels[3].m_RB, left, right), across),
            Across(Along(texels[0].m_GA, texels[1].m_GA, left, right), Along(texels[2].m_GA, texels[3].m_GA, left, right), across)};
}

// A tile's texels, the four of each lane's bilinear filter or the one of its nearest.
template <bool kBilinear>
[[gnu::always_inline]] inline void FetchTexels(const TextureLanes& texture, Ints u, Ints v, Ints (&texels)[4])
{
    if constexpr (kBilinear)
        FetchBilinear(texture, u, v, texels);
    else
        texels[0] = FetchNearest(texture, u, v);
}

template <bool kBilinear>
[[gnu::always_inline]] inline Channels Filter(const Ints (&texels)[4], Ints u, Ints v)
{
    if constexpr (kBilinear)
        return MixBilinear(texels, u, v);
    return Apart(texels[0]);
}

// One 64-bit lane for each row of a tile.
typedef std::int64_t RowLongs __attribute__((vector_size(kTileRows * sizeof(std::int64_t))));

// The covered pixels of a triangle's rows, a tile's rows at a time, one lane a row: each edge's
// bound on a row is a whole-number quotient, found from the last tile's rows' by adding the
// quotient and remainder of the edge's change over a tile's rows (no division after the first
// row, and no branch on a row's remainder).
class RowWalk
{
public:
    // The rows from y on, a tile's rows of them.
    RowWalk(const GXTriangle& triangle, int y) : m_nWidth(triangle.m_nX1 - triangle.m_nX0)
    {
        std::int64_t w[3];
        triangle.EdgesAt(triangle.m_nX0, y, w);
        for (int i = 0; i < 3; ++i)
        {
            Edge& edge = m_aEdge[i];
            edge.m_nBias = triangle.m_aEdge[i].m_nBias;
            edge.m_nStep = triangle.m_aEdge[i].m_nDY * kOne;
            const std::int64_t rowStep = triangle.m_aEdge[i].m_nDX * kOne;
            edge.m_nTileStep = rowStep * kTileRows;
            edge.m_nDivisor = edge.m_nStep < 0 ? -edge.m_nStep : edge.m_nStep;
            std::int64_t room = w[i] - edge.m_nBias, quotient = 0, remainder = 0, rowQuotient = 0, rowRemainder = 0;
            if (edge.m_nDivisor != 0)
            {
                Divide(room, edge.m_nDivisor, quotient, remainder);
                Divide(rowStep, edge.m_nDivisor, rowQuotient, rowRemainder);
            }
            edge.m_nTileQuotient = edge.m_nTileRemainder = 0;
            for (int r = 0; r < kTileRows; ++r)
            {
                edge.m_Room[r] = room;
                edge.m_Quotient[r] = quotient;
                edge.m_Remainder[r] = remainder;
                room += rowStep;
                Add(quotient, remainder, rowQuotient, rowRemainder, edge.m_nDivisor);
                Add(edge.m_nTileQuotient, edge.m_nTileRemainder, rowQuotient, rowRemainder, edge.m_nDivisor);
            }
        }
    }

    // Each row's covered pixels as columns of the triangle's box, from first to last (exclusive);
    // none where first is not below last.
    void Spans(RowLongs& first, RowLongs& last) const
    {
        // Pixel k of the box (from 0) is covered while every room - step x k stays at or above
        // 0: k up to room / step for a positive step, from -room / -step for a negative one.
        first = RowLongs{};
        last = m_nWidth + RowLongs{};
        for (const Edge& edge : m_aEdge)
        {
            if (edge.m_nStep > 0)
                last = Select(edge.m_Quotient + 1 < last, edge.m_Quotient + 1, last);
            else if (edge.m_nStep < 0)
                first = Select(-edge.m_Quotient > first, -edge.m_Quotient, first);
            else
                last = Select(edge.m_Room < 0, RowLongs{}, last);
        }
    }

    // The edge's value at the centre of the first row's first pixel in the box.
    std::int64_t Value(int edge) const { return m_aEdge[edge].m_Room[0] + m_aEdge[edge].m_nBias; }

    // On to the next tile's rows.
    void Down()
    {
        for (Edge& edge : m_aEdge)
        {
            edge.m_Room += edge.m_nTileStep;
            edge.m_Quotient += edge.m_nTileQuotient;
            edge.m_Remainder += edge.m_nTileRemainder;
            const RowLongs carry = edge.m_Remainder >= edge.m_nDivisor;   // -1 where set
            edge.m_Remainder -= carry & edge.m_nDivisor;
            edge.m_Quotient -= carry;
        }
    }

private:
    struct Edge
    {
        RowLongs m_Room;            // each row's edge value less its bias at the centre of its first pixel in the box
        // room = quotient x divisor + remainder, remainders 0..divisor - 1 (unused for a divisor of 0)
        RowLongs m_Quotient, m_Remainder;
        std::int64_t m_nBias;
        std::int64_t m_nStep;       // what the value loses a pixel to the right
        std::int64_t m_nTileStep;   // what it gains a tile's rows down
        std::int64_t m_nDivisor;    // the step's size
        std::int64_t m_nTileQuotient, m_nTileRemainder;   // the tile step likewise
    };

    // Division rounding down, the remainder 0..divisor - 1 (divisor positive).
    static void Divide(std::int64_t value, std::int64_t divisor, std::int64_t& quotient, std::int64_t& remainder)
    {
        quotient = value / divisor;
        remainder = value % divisor;
        if (remainder < 0)
        {
            remainder += divisor;
            --quotient;
        }
    }

    // A quotient and remainder (0..divisor - 1) plus another such pair, the remainder kept in range.
    static void Add(std::int64_t& quotient, std::int64_t& remainder, std::int64_t addQuotient, std::int64_t addRemainder,
                    std::int64_t divisor)
    {
        quotient += addQuotient;
        remainder += addRemainder;
        if (remainder >= divisor && divisor != 0)
        {
            remainder -= divisor;
            ++quotient;
        }
    }

    Edge m_aEdge[3];
    std::int64_t m_nWidth;
};

// What every chunk of a triangle shares: the pixel state and the triangle's values. Those each
// lane reads alike are kept as single values, spread across the lanes where they are used (a
// load, or part of one), rather than as whole vectors for the compiler to keep in registers.
struct TriangleLanes
{
    const GXPixelState* m_pPixel;
    TextureLanes m_Texture;
    Doubles m_PerArea;
    Doubles m_aDepth[3];
    Floats m_aScreen[3][kGXScreenValues];
    Doubles m_aLaneOffset[3];   // each lane's edge values less the tile's first lane's
    double m_afChunkStep[3];    // what edge values lose from one tile to the next across
    std::int64_t m_anStep[3];   // what an edge value loses a pixel to the right
    bool m_bQIsUnproject;       // q over w is 1 / w at every vertex, and 1 / w far from underflow
    // Every covered lane's depth lies in 0..1 and its colour channels in 0..255.5 (exclusive), so
    // the kernels need not hold them in range (see InRange).
    bool m_bInRange;

    TriangleLanes(const GXBatch& batch, const GXTriangle& triangle)
        : m_pPixel(&batch.m_Pixel), m_Texture(), m_PerArea(SplatDoubles(triangle.m_fPerArea)), m_bQIsUnproject(true),
          m_bInRange(InRange(triangle))
    {
        for (int i = 0; i < 3; ++i)
        {
            // Edge values gain the row step a row down and lose the step a pixel across; whole
            // numbers below 2^53, exact in doubles.
            m_anStep[i] = triangle.m_aEdge[i].m_nDY * kOne;
            m_aLaneOffset[i] = SplatDoubles(double(triangle.m_aEdge[i].m_nDX * kOne)) * kRowOffset -
                               SplatDoubles(double(m_anStep[i])) * kColumnOffset;
            m_afChunkStep[i] = double(m_anStep[i] * kTileColumns);
            const float* screen = triangle.m_aVertex[i].m_afScreen;
            m_bQIsUnproject = m_bQIsUnproject && std::memcmp(&screen[6], &screen[kGXAttributes], sizeof(float)) == 0 &&
                              screen[kGXAttributes] >= 0x1p-100f;
            m_aDepth[i] = SplatDoubles(triangle.m_aVertex[i].m_fDepth);
            for (int a = 0; a < kGXScreenValues; ++a)
                m_aScreen[i][a] = Splat(triangle.m_aVertex[i].m_afScreen[a]);
        }
        if (const GXTexels* texels = batch.m_pTexels.get())
        {
            const auto mask = [](int size) { return (size & (size - 1)) == 0 ? size - 1 : -1; };
            const GXTexObj& object = batch.m_Pixel.m_Texture;
            // The quads only when this batch's modes read them: they may be built for a later
            // batch while this one is drawn.
            const bool quads = GXReadsQuads(object);
            m_Texture = {texels->m_aTexels.data(), texels->m_nWidth, texels->m_nHeight, float(texels->m_nWidth),
                         float(texels->m_nHeight), mask(texels->m_nWidth), mask(texels->m_nHeight), object.m_byWrapS,
                         object.m_byWrapT, quads, quads ? texels->m_aQuads.data() : nullptr};
        }
    }

    // One interpolated screen value: weights f0..f2 summed in the vertices' order. GXRaster::Shade
    // adds the first product to 0, which changes only a zero's sign; with every weight at or
    // above 0 and every 1 / w above 0 no use of a screen value sees that sign.
    Floats Attribute(int a, Floats f0, Floats f1, Floats f2) const
    {
        return (f0 * m_aScreen[0][a] + f1 * m_aScreen[1][a]) + f2 * m_aScreen[2][a];
    }

    // The depth at the lanes' weights. GXRaster::Shade's sum from 0: without that first addition
    // only a zero's sign can differ, and ToDepth takes either zero to 0.
    template <bool kInRange>
    Ints Depth(Doubles b0, Doubles b1, Doubles b2) const
    {
        return ToDepth<kInRange>((b0 * m_aDepth[0] + b1 * m_aDepth[1]) + b2 * m_aDepth[2]);
    }

    // Whether a covered lane's depth and colour channels stay in range. A covered lane's weights
    // are at or above 0 and sum to 1 but for rounding, so its depth, a sum of weighted vertex
    // depths, lies within a few parts in 2^53 of the vertices' range: below 1 where every
    // vertex's depth is at most 1 - 2^-20. A channel is the sum of weighted values over w times
    // 1 / the sum of weighted 1 / w, each sum of non-negative terms within 3 roundings of its
    // exact value: with every 1 / w at least 2^-100 (so nothing overflows or underflows) and every
    // value over w between 0 and 255.25 x 1 / w, the channel lies within 255.25 x (1 + 2^-20).
    static bool InRange(const GXTriangle& triangle)
    {
        for (const GXWindowVertex& vertex : triangle.m_aVertex)
        {
            const double unproject = vertex.m_afScreen[kGXAttributes];
            if (!(vertex.m_fDepth >= 0.0 && vertex.m_fDepth <= 1.0 - 0x1p-20 && unproject >= 0x1p-100))
                return false;
            for (int c = 0; c < 4; ++c)
                if (!(vertex.m_afScreen[c] >= 0.0f && double(vertex.m_afScreen[c]) <= 255.25 * unproject))
                    return false;
        }
        return true;
    }
};

// How many stages a tile goes through, and the one its texels are fetched in (from 0): the earlier
// they are fetched, the more of the other tiles' work overlaps the wait for them, but the texels
// are then carried in the tile. Chosen for each lane set by measurement on the benchmarks: with
// eight lanes a stage of their own between the first and the last, with four the first, and with
// sixteen, whose four registers of texels cost more to carry than the wait they hide, the last.
constexpr int kStages = kLanes == 8 ? 3 : 2;
constexpr int kFetchStage = kLanes == 8 ? 1 : kLanes == 4 ? 0 : kStages - 1;
// The tiles in flight are kept in a ring whose size is a power of two, so that a tile's place in it
// is found with a mask.
constexpr unsigned kSlots = std::bit_ceil(unsigned(kStages));

// A tile on its way through a kernel's stages: the first from the lanes' edge values to the texel
// coordinates and colour, the last from the texels on, and the texels fetched in one of them or
// between (see kFetchStage). The stages of a triangle's tiles are taken in turn, a tile's first
// stage before the earlier tiles' later ones, so that the processor has the one's work to do while
// another waits (for a division or a texel).
struct Tile
{
    // Tile n of a triangle's ring.
    static Tile& Slot(Tile (&tiles)[kSlots], int n) { return tiles[unsigned(n) % kSlots]; }

    std::uint8_t* m_pColor;     // the tile's top left in the frame buffer
    std::uint32_t* m_pDepth;
    Ints m_Pass;                // the lanes covered that passed the tests so far
    Ints m_Depth, m_Stored;     // the lanes' depth, and the depth buffer's as it will be written
    Ints m_U, m_V;              // texel coordinates, 8 fraction bits
    Ints m_aTexel[4];           // its texels, where fetched before the last stage
    Channels m_Color;
};

// The first stage of a tile's pixels (the pointers at its top left), the lanes in live covered;
// w holds each lane's edge values. False when no lane passes a depth compare made before
// texturing: the tile is then done, its depths as they were.
template <bool kTextured, bool kBilinear, bool kBlend, bool kAlphaTest, bool kInRange>
[[gnu::always_inline]] inline bool BeginTile(const TriangleLanes& triangle, const Doubles (&w)[3], Ints live,
                                             std::uint8_t* color, std::uint32_t* depth, Tile& tile)
{
    const GXPixelState& pixel = *triangle.m_pPixel;
    const Doubles b0 = w[0] * triangle.m_PerArea, b1 = w[1] * triangle.m_PerArea, b2 = w[2] * triangle.m_PerArea;
    tile.m_pColor = color;
    tile.m_pDepth = depth;
    tile.m_Depth = triangle.Depth<kInRange>(b0, b1, b2);
    tile.m_Stored = LoadDepth(depth);
    tile.m_Pass = live;
    if (pixel.m_bZBeforeTexture)
    {
        tile.m_Pass = PassesZ(pixel, tile.m_Depth, tile.m_Stored, live);
        if (!Any(tile.m_Pass))
            return false;
    }

    // Perspective-correct: the attributes over w and 1 / w are linear on the screen.
    const Floats f0 = ToFloat(b0), f1 = ToFloat(b1), f2 = ToFloat(b2);
    const Floats unproject = 1.0f / triangle.Attribute(kGXAttributes, f0, f1, f2);
    if constexpr (kTextured)
    {
        // s / q and t / q: the common 1 / w cancels. Where q over w is 1 / w at the vertices, q's
        // sum is 1 / w's to the bit, and in a covered lane, whose weights are at or above 0 and
        // one of them at least a third, above 0: 1 / q is then unproject.
        Floats perQ = unproject;
        if (!triangle.m_bQIsUnproject)
        {
            const Floats q = triangle.Attribute(6, f0, f1, f2);
            perQ = (Floats)((Ints)(1.0f / q) & (q != Floats{}));
        }
        TexelCoordinates<kBilinear>(triangle.m_Texture, triangle.Attribute(4, f0, f1, f2) * perQ,
                                    triangle.Attribute(5, f0, f1, f2) * perQ, tile.m_U, tile.m_V);
        if constexpr (kFetchStage == 0)
            FetchTexels<kBilinear>(triangle.m_Texture, tile.m_U, tile.m_V, tile.m_aTexel);
    }
    const auto byte = [&](int c) { return ToByte<kInRange>(triangle.Attribute(c, f0, f1, f2) * unproject); };
    // Alpha is only compared and blended with: otherwise left 0.
    tile.m_Color = {byte(0) | byte(2) << 16, byte(1) | (kAlphaTest || kBlend ? byte(3) << 16 : Ints{})};
    return true;
}

// The last stage: the texels, the tests left and the writes. Returns the lanes written. Inline,
// so that the tile's values and the triangle's stay in registers instead of going through a call.
template <bool kTextured, bool kBilinear, bool kBlend, bool kAlphaTest>
[[gnu::always_inline]] inline Ints FinishTile(const TriangleLanes& triangle, const Tile& tile)
{
    const GXPixelState& pixel = *triangle.m_pPixel;
    Channels color4 = tile.m_Color;
    if constexpr (kTextured)
    {
        Ints fetched[4];
        constexpr bool kFetchHere = kFetchStage == kStages - 1;
        if constexpr (kFetchHere)
            FetchTexels<kBilinear>(triangle.m_Texture, tile.m_U, tile.m_V, fetched);
        const Channels texel = Filter<kBilinear>(kFetchHere ? fetched : tile.m_aTexel, tile.m_U, tile.m_V);
        color4 = {Scale(color4.m_RB, texel.m_RB), Scale(color4.m_GA, texel.m_GA)};
    }
    Ints pass = tile.m_Pass, stored = tile.m_Stored;
    if constexpr (kAlphaTest)
        pass &= PassesAlpha(pixel, color4.m_GA >> 16);
    if (!pixel.m_bZBeforeTexture)
        pass = PassesZ(pixel, tile.m_Depth, stored, pass);
    if (Any(pass))
    {
        const Ints destination = LoadRGB(tile.m_pColor);
        Ints source = color4.m_RB | color4.m_GA << 8;
        if constexpr (kBlend)
            source = Blend(pixel, source, destination);
        StoreRGB(tile.m_pColor, Select(pass, source, destination));
    }
    StoreDepth(tile.m_pDepth, stored);
    return pass;
}

// The later stages due when tile next - 1 has been begun (next may run past the count of tiles
// begun, to finish the last ones): the texels of the tile kFetchStage before it, where fetched in
// a stage of their own, and the last stage of the one kStages - 1 before it. Returns the lanes
// written.
template <bool kTextured, bool kBilinear, bool kBlend, bool kAlphaTest>
[[gnu::always_inline]] inline Ints Advance(const TriangleLanes& lanes, Tile (&tiles)[kSlots], int next, int begun)
{
    if constexpr (kTextured && kFetchStage > 0 && kFetchStage < kStages - 1)
    {
        const int fetch = next - 1 - kFetchStage;
        if (fetch >= 0 && fetch < begun)
        {
            Tile& tile = Tile::Slot(tiles, fetch);
            FetchTexels<kBilinear>(lanes.m_Texture, tile.m_U, tile.m_V, tile.m_aTexel);
        }
    }
    const int finish = next - kStages;
    if (finish >= 0 && finish < begun)
        return FinishTile<kTextured, kBilinear, kBlend, kAlphaTest>(lanes, Tile::Slot(tiles, finish));
    return Ints{};
}

template <bool kTextured, bool kBilinear, bool kBlend, bool kAlphaTest, bool kInRange>
std::uint32_t ShadeTiles(const TriangleLanes& lanes, const GXTriangle& triangle, int firstRow, int lastRow,
                         GXFrameBuffer& frameBuffer)
{
    // Tiles start at rows and columns that are multiples of their size, so none crosses the
    // frame's edge or a band (whose rows are a multiple of 4). Their lanes outside the rows asked
    // for or the rows' spans keep their pixels (the rows are the same worker's).
    const int top = firstRow - firstRow % kTileRows;
    RowWalk rows(triangle, top);
    // The tiles begun and not yet finished.
    Tile tiles[kSlots];
    int begun = 0;
    // Each lane counts the pixels it wrote down from 0 (a written lane's mask is -1).
    Ints written = {};
    for (int y = top; y < lastRow; y += kTileRows, rows.Down())
    {
        std::int64_t edges[3];
        for (int i = 0; i < 3; ++i)
            edges[i] = rows.Value(i);
        // Each lane's row's span, as columns of the triangle's box (an empty one by default).
        Ints from = {}, to = {};
        int left = triangle.m_nX1 - triangle.m_nX0, right = 0;
        RowLongs first, last;
        rows.Spans(first, last);
        for (int r = 0; r < kTileRows; ++r)
        {
            if (y + r < firstRow || y + r >= lastRow || first[r] >= last[r])
                continue;
            // A covered row's span lies within the box, so its ends are ints.
            const int begin = int(first[r]), end = int(last[r]);
            from = Select(kRow == r, Splat(begin), from);
            to = Select(kRow == r, Splat(end), to);
            left = begin < left ? begin : left;
            right = end > right ? end : right;
        }
        if (left >= right)
            continue;
        const int start = triangle.m_nX0 + left - (triangle.m_nX0 + left) % kTileColumns;
        const int offset = start - triangle.m_nX0;
        from -= offset;
        to -= offset;
        // Edge values are whole numbers below 2^53: stepping them in doubles is exact.
        Doubles w[3];
        for (int i = 0; i < 3; ++i)
            w[i] = SplatDoubles(double(edges[i] - lanes.m_anStep[i] * offset)) + lanes.m_aLaneOffset[i];
        const std::size_t at = std::size_t(y) * GXFrameBuffer::kWidth + std::size_t(start);
        std::uint8_t* color = frameBuffer.Color() + at * 3;
        std::uint32_t* depth = frameBuffer.Depth() + at;
        for (int x = start; x < triangle.m_nX0 + right; x += kTileColumns, color += 3 * kTileColumns, depth += kTileColumns)
        {
            const Ints live = (kColumn >= from) & (kColumn < to);
            if (Any(live) && BeginTile<kTextured, kBilinear, kBlend, kAlphaTest, kInRange>(lanes, w, live, color, depth,
                                                                                             Tile::Slot(tiles, begun)))
            {
                ++begun;
                written -= Advance<kTextured, kBilinear, kBlend, kAlphaTest>(lanes, tiles, begun, begun);
            }
            for (int i = 0; i < 3; ++i)
                w[i] = w[i] - SplatDoubles(lanes.m_afChunkStep[i]);
            from -= kTileColumns;
            to -= kTileColumns;
        }
    }
    for (int next = begun + 1; next < begun + kStages; ++next)
        written -= Advance<kTextured, kBilinear, kBlend, kAlphaTest>(lanes, tiles, next, begun);
    std::uint32_t pixels = 0;
    for (int i = 0; i < kLanes; ++i)
        pixels += std::uint32_t(written[i]);
    return pixels;
}

template <bool kTextured, bool kBilinear, bool kBlend, bool kAlphaTest>
std::uint32_t ShadeRows(const GXBatch& batch, const GXTriangle& triangle, int firstRow, int lastRow, GXFrameBuffer& frameBuffer)
{
    const TriangleLanes lanes(batch, triangle);
    if (lanes.m_bInRange)
        return ShadeTiles<kTextured, kBilinear, kBlend, kAlphaTest, true>(lanes, triangle, firstRow, lastRow, frameBuffer);
    return ShadeTiles<kTextured, kBilinear, kBlend, kAlphaTest, false>(lanes, triangle, firstRow, lastRow, frameBuffer);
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

#undef VEK_GX_LANES
