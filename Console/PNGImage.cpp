#include "Console/PNGImage.h"

#include <cstdio>
#include <cstring>

#include <libdeflate.h>

namespace
{
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Each byte less the same colour's byte of the pixel to its left.
constexpr std::uint8_t kFilterSub = 1;
// libdeflate's fastest level: frames are written as fast as they are drawn.
constexpr int kCompressionLevel = 1;

void PutBigEndian(std::uint8_t* to, std::uint32_t value)
{
    to[0] = std::uint8_t(value >> 24);
    to[1] = std::uint8_t(value >> 16);
    to[2] = std::uint8_t(value >> 8);
    to[3] = std::uint8_t(value);
}

void FilterRow(std::uint8_t* to, const std::uint8_t* row, std::size_t bytes)
{
    *to++ = kFilterSub;
    std::memcpy(to, row, bytes < 3 ? bytes : 3);
    for (std::size_t i = 3; i < bytes; ++i)
        to[i] = std::uint8_t(row[i] - row[i - 3]);
}
}

PNGEncoder::PNGEncoder() : m_pCompressor(libdeflate_alloc_compressor(kCompressionLevel))
{
}

PNGEncoder::~PNGEncoder()
{
    libdeflate_free_compressor(m_pCompressor);
}

void PNGEncoder::AppendChunk(const char* type, const std::uint8_t* data, std::size_t length)
{
    std::uint8_t head[8];
    PutBigEndian(head, std::uint32_t(length));
    std::memcpy(head + 4, type, 4);
    m_aBytes.insert(m_aBytes.end(), head, head + 8);
    m_aBytes.insert(m_aBytes.end(), data, data + length);
    std::uint8_t crc[4];
    PutBigEndian(crc, std::uint32_t(libdeflate_crc32(libdeflate_crc32(0, type, 4), data, length)));
    m_aBytes.insert(m_aBytes.end(), crc, crc + 4);
}

bool PNGEncoder::Encode(const std::uint8_t* rgb, int width, int height)
{
    if (!m_pCompressor)
        return false;
    const std::size_t rowBytes = std::size_t(width) * 3;
    m_aFiltered.resize((rowBytes + 1) * std::size_t(height));
    for (std::size_t y = 0; y < std::size_t(height); ++y)
        FilterRow(&m_aFiltered[y * (rowBytes + 1)], rgb + y * rowBytes, rowBytes);
    m_aCompressed.resize(libdeflate_zlib_compress_bound(m_pCompressor, m_aFiltered.size()));
    m_aCompressed.resize(libdeflate_zlib_compress(m_pCompressor, m_aFiltered.data(), m_aFiltered.size(),
                                                  m_aCompressed.data(), m_aCompressed.size()));

    // Width and height, 8 bits a sample, RGB, deflate, adaptive filtering, no interlacing.
    std::uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
    PutBigEndian(header, std::uint32_t(width));
    PutBigEndian(header + 4, std::uint32_t(height));
    m_aBytes.assign(kSignature, kSignature + sizeof kSignature);
    AppendChunk("IHDR", header, sizeof header);
    AppendChunk("IDAT", m_aCompressed.data(), m_aCompressed.size());
    AppendChunk("IEND", nullptr, 0);
    return true;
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
    return encoder.Encode(rgb, width, height) && PNGWriteFile(path, encoder.Bytes());
}
