#include "Console/PNGImage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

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

// Why the last file call failed; never 0, so a failure cannot pass for success.
int LastFileError()
{
    return errno ? errno : EIO;
}

// Where a file is written until it is whole: its name in the same folder (a rename stays on one
// file system), hidden and ending in ".part", so that no pattern of the final names matches it.
std::string TemporaryPathOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const std::size_t folder = slash ? std::size_t(slash - path) + 1 : 0;
    return std::string(path, folder) + "." + (path + folder) + ".part";
}

// Anything but a file already at the path (a device, a pipe or a folder, or a link to one) is
// written to as it stands: a rename would put a file in its place. A folder then fails as one.
bool WrittenInPlace(const char* path)
{
    struct stat status = {};
    return stat(path, &status) == 0 && !S_ISREG(status.st_mode);
}

// Writes the bytes as the file at path; 0, or why it cannot be written whole.
int WriteWhole(const char* path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return LastFileError();
    int error = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        error = LastFileError();
    // Buffered bytes reach the disk only here: a full disk may show first at the close.
    if (std::fclose(file) != 0 && !error)
        error = LastFileError();
    return error;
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

// Bytes in vectors of 16 (any x86-64 processor) or 32 (AVX2).
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::uint8_t Bytes32 __attribute__((vector_size(32)));

// Filters the vector of bytes from i on (i >= 3) by the predictor, in bytes: the distances
// |b - c| and |a - c| fit, and |a + b - 2c| is their sum when a and b lie on the same side of c,
// saturating at 255 where it is larger than both anyway, or else their difference.
template <class Bytes>
[[gnu::always_inline]] inline void FilterPaeth(const std::uint8_t* row, const std::uint8_t* above, std::size_t i,
                                               std::uint8_t* filtered)
{
    Bytes a, b, c, x;
    std::memcpy(&a, row + i - kPixelBytes, sizeof a);
    std::memcpy(&b, above + i, sizeof b);
    std::memcpy(&c, above + i - kPixelBytes, sizeof c);
    std::memcpy(&x, row + i, sizeof x);
    const Bytes da = b > c ? b - c : c - b;
    const Bytes db = a > c ? a - c : c - a;
    const Bytes sum = da + db;
    const Bytes saturatedSum = sum < da ? Bytes{} - 1 : sum;
    const Bytes dc = (b >= c) == (a >= c) ? saturatedSum : da > db ? da - db : db - da;
    const Bytes predicted = da <= db && da <= dc ? a : db <= dc ? b : c;
    x -= predicted;
    std::memcpy(filtered + i, &x, sizeof x);
}

template <class Bytes>
[[gnu::always_inline]] inline void FilterRowPaeth(const std::uint8_t* row, const std::uint8_t* above,
                                                  std::size_t bytes, std::uint8_t* filtered)
{
    // The first pixel has no left neighbours: a and c count as 0, so b is predicted.
    std::size_t i = 0;
    for (; i < bytes && i < kPixelBytes; ++i)
        filtered[i] = std::uint8_t(row[i] - above[i]);
    if (bytes < kPixelBytes + sizeof(Bytes))
    {
        for (; i < bytes; ++i)
            filtered[i] = std::uint8_t(row[i] - PaethPredictor(row[i - 3], above[i], above[i - 3]));
        return;
    }
    // A vector at a time, the last vector of the row once more (the same bytes again) for the rest.
    for (; i + sizeof(Bytes) <= bytes; i += sizeof(Bytes))
        FilterPaeth<Bytes>(row, above, i, filtered);
    if (i < bytes)
        FilterPaeth<Bytes>(row, above, bytes - sizeof(Bytes), filtered);
}

void FilterRowPaethBaseline(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
                            std::uint8_t* filtered)
{
    FilterRowPaeth<Bytes16>(row, above, bytes, filtered);
}

[[gnu::target("arch=x86-64-v3")]] void FilterRowPaethAVX2(const std::uint8_t* row, const std::uint8_t* above,
                                                          std::size_t bytes, std::uint8_t* filtered)
{
    FilterRowPaeth<Bytes32>(row, above, bytes, filtered);
}
}

void PNGFilterRowPaeth(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::uint8_t* filtered)
{
    (RunDeflater::UsesAVX2() ? FilterRowPaethAVX2 : FilterRowPaethBaseline)(row, above, bytes, filtered);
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
    const auto filterRow = RunDeflater::UsesAVX2() ? FilterRowPaethAVX2 : FilterRowPaethBaseline;
    for (std::size_t y = 0; y < std::size_t(height); ++y, filtered += rowBytes + 1)
    {
        const std::uint8_t* row = rgb + y * rowBytes;
        filtered[0] = kFilterPaeth;
        filterRow(row, above, rowBytes, filtered + 1);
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

bool PNGWriteFile(const char* path, const std::vector<std::uint8_t>& bytes, int* pError)
{
    // A file goes to its name only whole, by a rename, whatever ends the process as it is written
    // (a kill, a crash, a full disk). The bytes need no flush to the disk for that: the page cache
    // outlives the process, and a power cut is beyond what a frame image is kept safe from.
    const bool bInPlace = WrittenInPlace(path);
    const std::string written = bInPlace ? std::string(path) : TemporaryPathOf(path);
    int error = WriteWhole(written.c_str(), bytes);
    if (!error && !bInPlace && std::rename(written.c_str(), path) != 0)
        error = LastFileError();
    if (error && !bInPlace)
        std::remove(written.c_str());
    if (error && pError)
        *pError = error;
    return !error;
}

bool PNGWriteRGB(const char* path, const std::uint8_t* rgb, int width, int height)
{
    PNGEncoder encoder;
    encoder.Encode(rgb, width, height);
    return PNGWriteFile(path, encoder.Bytes());
}
