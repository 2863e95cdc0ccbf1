#pragma once
// The texture compressor of the tools and tests: turns an RGBA image into the graphics
// processor's CMPR layout (Console/GX/GX.h), with a chain of mip levels. libsquish chooses each
// 4 x 4 block's two colours and indices; this code puts the blocks in tile order and byte order.
// A texel whose alpha is below 128 becomes transparent black. Never linked into the game.

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes of one level of width x height texels, padded to whole 8 x 8 tiles.
std::size_t CMPRLevelSize(int width, int height);

// Encodes rows of RGBA texels (four bytes a texel, rows from the top) as levels 0 .. levels - 1,
// each next level half the size (at least 1) and the 2 x 2 average of the one before. Empty
// when a size is not positive or levels is below 1.
std::vector<std::uint8_t> CMPREncode(const std::uint8_t* rgba, int width, int height, int levels);
