#pragma once
// Frame images: an RGB picture written as an 8-bit RGB PNG file, its rows filtered by their left
// neighbours and compressed by libdeflate at its fastest level. The same picture always gives the
// same bytes (fixed settings, no time stamp).

#include <cstdint>
#include <vector>

struct libdeflate_compressor;

// Encodes pictures into PNG files' bytes; its compressor and buffers are kept from picture to
// picture. One thread at a time uses an encoder.
class PNGEncoder
{
public:
    PNGEncoder();
    ~PNGEncoder();
    PNGEncoder(const PNGEncoder&) = delete;
    PNGEncoder& operator=(const PNGEncoder&) = delete;

    // Encodes width x height pixels of red, green, blue bytes, rows from the top, into Bytes().
    // False when the compressor could not be made.
    bool Encode(const std::uint8_t* rgb, int width, int height);
    // The file of the last picture encoded.
    const std::vector<std::uint8_t>& Bytes() const { return m_aBytes; }

private:
    // Appends a chunk of the type's four letters and the data's length and CRC.
    void AppendChunk(const char* type, const std::uint8_t* data, std::size_t length);

    libdeflate_compressor* m_pCompressor = nullptr;
    std::vector<std::uint8_t> m_aFiltered; // each row's filter byte, then its filtered bytes
    std::vector<std::uint8_t> m_aCompressed;
    std::vector<std::uint8_t> m_aBytes;
};

// Writes bytes as the file at path, replacing it. False when the file cannot be written whole.
bool PNGWriteFile(const char* path, const std::vector<std::uint8_t>& bytes);

// Writes width x height pixels of red, green, blue bytes, rows from the top, as an 8-bit RGB
// PNG file. False when the file cannot be written whole.
bool PNGWriteRGB(const char* path, const std::uint8_t* rgb, int width, int height);
