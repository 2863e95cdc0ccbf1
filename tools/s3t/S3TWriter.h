#pragma once
// The texture file of the game's textures as the tools and tests write it: four little-endian
// words (the file's size counting this 16-byte header, the width, the height, and the number of
// mip levels after the first in the high 16 bits), then the levels in the CMPR layout
// (tools/cmpr). Never linked into the game.

#include <cstdint>
#include <vector>

// Bytes of the header.
constexpr std::uint32_t kS3THeaderSize = 16;

// The header of a file whose image holds imageBytes bytes.
std::vector<std::uint8_t> S3THeader(std::uint32_t imageBytes, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t mipLevels);

// A whole file of rows of RGBA texels (four bytes a texel, rows from the top) with levels levels
// (1: no mip maps). Empty when the image cannot be encoded.
std::vector<std::uint8_t> S3TWrite(const std::uint8_t* rgba, int width, int height, int levels);
