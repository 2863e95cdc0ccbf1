#include "Console/PNGImage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>
#include <libdeflate.h>

namespace
{
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kFilterPaeth = 4;
constexpr std::size_t kPixelBytes = 3;

void PutBigEndian(std::uint8_t* to, std::uint32_t value)
{
    to[0] = std::uint8_t(value >> 24);
    to[1] = std::uint8_t(value >> 16);
    to[2] = std::uint8_t(value >> 8);
    to[3] = std::uint8_t(value);
}

// The Paeth predictor of a byte from its left (a), upper (b) and upper-left (c) neighbours.
std::uint8_t PaethPredictor(int a, int b, int c)
{
    const int da = std::abs(b - c); // |(a + b - c) - a|
    const int db = std::abs(a - c);
    const int dc = std::abs(a + b - 2 * c);
    if (da <= db && da <= dc)
        return std::uint8_t(a);
    return std::uint8_t(db <= dc ? b : c);
}

__m128i AbsoluteDifference(__m128i x, __m128i y)
{
    return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
}

__m128i LessOrEqual(__m128i x, __m128i y)
{
    return _mm_cmpeq_epi8(_mm_min_epu8(x, y), x);
}

// Filters the 16 bytes from i on (i >= 3) by the predictor, in bytes: the distances |b - c| and
// |a - c| fit, and |a + b - 2c| is their sum when a and b lie on the same side of c, saturating at
// 255 where it is larger than both anyway, or else their difference.
void FilterPaeth16(const std::uint8_t* row, const std::uint8_t* above, std::size_t i, std::uint8_t* filtered)
{
    const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i a = load(row + i - kPixelBytes);
    const __m128i b = load(above + i);
    const __m128i c = load(above + i - kPixelBytes);
    const __m128i da = AbsoluteDifference(b, c);
    const __m128i db = AbsoluteDifference(a, c);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bAtLeastC = _mm_cmpeq_epi8(_mm_subs_epu8(c, b), zero);
    const __m128i aAtLeastC = _mm_cmpeq_epi8(_mm_subs_epu8(c, a), zero);
    const __m128i sameSide = _mm_cmpeq_epi8(bAtLeastC, aAtLeastC);
    const __m128i dc = _mm_or_si128(_mm_and_si128(sameSide, _mm_adds_epu8(da, db)),
                                    _mm_andnot_si128(sameSide, AbsoluteDifference(da, db)));
    const __m128i takeA = _mm_and_si128(LessOrEqual(da, db), LessOrEqual(da, dc));
    const __m128i takeB = _mm_andnot_si128(takeA, LessOrEqual(db, dc));
    const __m128i takeC = _mm_andnot_si128(_mm_or_si128(takeA, takeB), c);
    const __m128i predicted = _mm_or_si128(_mm_or_si128(_mm_and_si128(takeA, a), _mm_and_si128(takeB, b)), takeC);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(filtered + i), _mm_sub_epi8(load(row + i), predicted));
}
}

void PNGFilterRowPaeth(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::uint8_t* filtered)
{
    // The first pixel has no left neighbours: a and c count as 0, so b is predicted.
    std::size_t i = 0;
    for (; i < bytes && i < kPixelBytes; ++i)
        filtered[i] = std::uint8_t(row[i] - above[i]);
    if (bytes < kPixelBytes + 16)
    {
        for (; i < bytes; ++i)
            filtered[i] = std::uint8_t(row[i] - PaethPredictor(row[i - 3], above[i], above[i - 3]));
        return;
    }
    // 16 bytes at a time, the last 16 of the row once more (the same bytes again) for the rest.
    for (; i + 16 <= bytes; i += 16)
        FilterPaeth16(row, above, i, filtered);
    if (i < bytes)
        FilterPaeth16(row, above, bytes - 16, filtered);
}

void PNGEncoder::BeginChunk(const char* type, std::size_t length)
{
    std::uint8_t head[8];
    PutBigEndian(head, std::uint32_t(length));
    std::memcpy(head + 4, type, 4);
    m_aBytes.insert(m_aBytes.end(), head, head + 8);
}

void PNGEncoder::EndChunk(std::size_t start)
{
    // The CRC covers the type and the data.
    const std::size_t covered = m_aBytes.size() - start - 4;
    std::uint8_t crc[4];
    PutBigEndian(crc, std::uint32_t(libdeflate_crc32(0, m_aBytes.data() + start + 4, covered)));
    m_aBytes.insert(m_aBytes.end(), crc, crc + 4);
}

void PNGEncoder::Encode(const std::uint8_t* rgb, int width, int height)
{
    // Each row: its filter type, then its filtered bytes.
    const std::size_t rowBytes = std::size_t(width) * kPixelBytes;
    std::uint8_t* filtered = m_Deflater.Prepare((rowBytes + 1) * std::size_t(height));
    m_aZeroRow.assign(rowBytes, 0);
    const std::uint8_t* above = m_aZeroRow.data();
    for (std::size_t y = 0; y < std::size_t(height); ++y, filtered += rowBytes + 1)
    {
        const std::uint8_t* row = rgb + y * rowBytes;
        filtered[0] = kFilterPaeth;
        PNGFilterRowPaeth(row, above, rowBytes, filtered + 1);
        above = row;
    }

    m_aBytes.assign(kSignature, kSignature + sizeof kSignature);
    // Width and height, 8 bits a sample, RGB, deflate, adaptive filtering, no interlacing.
    std::size_t start = m_aBytes.size();
    BeginChunk("IHDR", 13);
    const std::uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
    m_aBytes.insert(m_aBytes.end(), header, header + sizeof header);
    PutBigEndian(&m_aBytes[start + 8], std::uint32_t(width));
    PutBigEndian(&m_aBytes[start + 12], std::uint32_t(height));
    EndChunk(start);

    start = m_aBytes.size();
    BeginChunk("IDAT", 0);
    m_Deflater.Compress(m_aBytes);
    PutBigEndian(&m_aBytes[start], std::uint32_t(m_aBytes.size() - start - 8));
    EndChunk(start);

    start = m_aBytes.size();
    BeginChunk("IEND", 0);
    EndChunk(start);
}

bool PNGWriteFile(const char* path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool PNGWriteRGB(const char* path, const std::uint8_t* rgb, int width, int height)
{
    PNGEncoder encoder;
    encoder.Encode(rgb, width, height);
    return PNGWriteFile(path, encoder.Bytes());
}
