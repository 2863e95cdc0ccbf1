#pragma once
// Frame images: an RGB picture written as an 8-bit RGB PNG file, each row filtered by the Paeth
// predictor (the left, upper or upper-left byte, whichever is nearest their gradient) and the
// rows compressed by a run deflater, made to keep up with frames as they are drawn. The same
// picture always gives the same bytes (fixed settings, no time stamp).

#include <cstdint>
#include <vector>

#include "Console/RunDeflater.h"

// Encodes pictures into PNG files' bytes; its buffers are kept from picture to picture. One
// thread at a time uses an encoder.
class PNGEncoder
{
public:
    // Encodes width x height pixels of red, green, blue bytes, rows from the top, into Bytes().
    void Encode(const std::uint8_t* rgb, int width, int height);
    // The file of the last picture encoded.
    const std::vector<std::uint8_t>& Bytes() const { return m_aBytes; }

private:
    // Appends a chunk's length and type; its data follows, then EndChunk.
    void BeginChunk(const char* type, std::size_t length);
    // Appends the CRC of the chunk begun at start.
    void EndChunk(std::size_t start);

    RunDeflater m_Deflater;
    std::vector<std::uint8_t> m_aZeroRow; // the row above the first
    std::vector<std::uint8_t> m_aBytes;
};

// Filters a row of bytes (3 to a pixel) by the Paeth predictor into filtered, above being the
// row before (zeros for the first row); built for AVX2 too and chosen as the run deflater's passes
// are (RunDeflater::UseAVX2).
void PNGFilterRowPaeth(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, std::uint8_t* filtered);

// Writes bytes as the file at path, replacing it. The bytes go first to a temporary file in the
// same folder, named as the path's file hidden and ending in ".part" (".frame00012.png.part"),
// which is renamed to the path once whole: a file under the path is never cut short, and only a
// process ended as it writes (killed) leaves the temporary behind. Anything but a file at the path
// (a device, a pipe or a folder, or a link to one) is written to in place. False when the file
// cannot be written whole, its reason (an errno value: the disk is full, the path is a folder)
// then in *pError when given; the temporary is removed.
bool PNGWriteFile(const char* path, const std::vector<std::uint8_t>& bytes, int* pError = nullptr);

// Writes width x height pixels of red, green, blue bytes, rows from the top, as an 8-bit RGB
// PNG file. False when the file cannot be written whole.
bool PNGWriteRGB(const char* path, const std::uint8_t* rgb, int width, int height);
