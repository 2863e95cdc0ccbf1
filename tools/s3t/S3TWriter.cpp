/*
 * Builds the texture file by putting a four-word header in front of CMPREncode's levels.
 */
#include "tools/s3t/S3TWriter.h"

#include "tools/cmpr/CMPREncoder.h"

namespace
{
// Least significant byte first, so the header is little-endian whatever the host.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(value >> shift));
}
}

std::vector<std::uint8_t> S3THeader(std::uint32_t imageBytes, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t mipLevels)
{
    std::vector<std::uint8_t> header;
    PutU32(header, imageBytes + kS3THeaderSize);
    PutU32(header, width);
    PutU32(header, height);
    // The level count sits in the high half: 2 levels after the first give 0x00020000.
    PutU32(header, mipLevels << 16);
    return header;
}

std::vector<std::uint8_t> S3TWrite(const std::uint8_t* rgba, int width, int height, int levels)
{
    const std::vector<std::uint8_t> image = CMPREncode(rgba, width, height, levels);
    if (image.empty())
        return {};
    std::vector<std::uint8_t> file = S3THeader(std::uint32_t(image.size()), std::uint32_t(width), std::uint32_t(height),
                                               std::uint32_t(levels - 1));
    file.insert(file.end(), image.begin(), image.end());
    return file;
}
