/*
 * Encodes an RGBA8 image and its mip levels in the CMPR layout. CMPREncode walks the levels, and
 * HalfSize derives each level after the first. EncodeLevel visits the 8 × 8 tiles row by row and
 * encodes the tile's four 4 × 4 blocks, top left, top right, bottom left, bottom right.
 * EncodeBlock compresses each block with libsquish and reorders its bytes and bits.
 */
#include "tools/cmpr/CMPREncoder.h"

#include <algorithm>

#include <squish.h>

namespace
{
constexpr int kTile = 8;
constexpr int kBlock = 4;
// Each block is 8 bytes, so a tile of four blocks takes 32 bytes.
constexpr std::size_t kBlockBytes = 8;

// The next mip level: each texel the rounded average of up to 2 x 2 texels of the level above.
std::vector<std::uint8_t> HalfSize(const std::vector<std::uint8_t>& rgba, int width, int height)
{
    const int w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
            {
                // count includes only texels inside the level, so a 1-texel-wide column averages 2
                // texels. For example, 10, 11, 12 and 13 give (46 + 2) / 4 = 12.
                unsigned sum = 0, count = 0;
                for (int dy = 0; dy < 2 && y * 2 + dy < height; ++dy)
                    for (int dx = 0; dx < 2 && x * 2 + dx < width; ++dx, ++count)
                        sum += rgba[(std::size_t(y * 2 + dy) * std::size_t(width) + std::size_t(x * 2 + dx)) * 4 + std::size_t(c)];
                out[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + std::size_t(c)] = std::uint8_t((sum + count / 2) / count);
            }
    return out;
}

// One 4 x 4 block at x, y: libsquish's DXT1 block (little-endian colours, the leftmost texel of a
// row in its low bits) turned into the CMPR block (big-endian colours, leftmost texel on top).
void EncodeBlock(const std::vector<std::uint8_t>& rgba, int width, int height, int x, int y, std::uint8_t* out)
{
    std::uint8_t texels[16 * 4] = {};
    int mask = 0;
    for (int ty = 0; ty < kBlock; ++ty)
        for (int tx = 0; tx < kBlock; ++tx)
        {
            // Texels past the image's edge stay out of the mask, so libsquish does not fit colours
            // to them.
            if (x + tx >= width || y + ty >= height)
                continue;
            const int i = ty * kBlock + tx;
            mask |= 1 << i;
            std::copy_n(&rgba[(std::size_t(y + ty) * std::size_t(width) + std::size_t(x + tx)) * 4], 4, &texels[i * 4]);
        }
    std::uint8_t block[kBlockBytes];
    squish::CompressMasked(texels, mask, block, squish::kDxt1 | squish::kColourIterativeClusterFit);
    // Swaps the bytes of each 16-bit end colour.
    out[0] = block[1], out[1] = block[0], out[2] = block[3], out[3] = block[2];
    for (int row = 0; row < kBlock; ++row)
    {
        std::uint8_t bits = 0;
        for (int column = 0; column < kBlock; ++column)
            bits = std::uint8_t(bits | ((block[4 + row] >> (2 * column)) & 3) << (6 - 2 * column));
        out[4 + row] = bits;
    }
}

void EncodeLevel(const std::vector<std::uint8_t>& rgba, int width, int height, std::uint8_t* out)
{
    for (int tileY = 0; tileY < height; tileY += kTile)
        for (int tileX = 0; tileX < width; tileX += kTile)
            for (int block = 0; block < 4; ++block, out += kBlockBytes)
                EncodeBlock(rgba, width, height, tileX + (block & 1) * kBlock, tileY + (block >> 1) * kBlock, out);
}
}

std::size_t CMPRLevelSize(int width, int height)
{
    // Rounds up to whole tiles: 20 × 12 gives 3 × 2 = 6 tiles, or 192 bytes.
    const std::size_t tiles = std::size_t((width + kTile - 1) / kTile) * std::size_t((height + kTile - 1) / kTile);
    return tiles * 4 * kBlockBytes;
}

std::vector<std::uint8_t> CMPREncode(const std::uint8_t* rgba, int width, int height, int levels)
{
    if (width <= 0 || height <= 0 || levels < 1)
        return {};
    std::vector<std::uint8_t> level(rgba, rgba + std::size_t(width) * std::size_t(height) * 4);
    std::vector<std::uint8_t> out;
    for (int i = 0; i < levels; ++i)
    {
        const std::size_t at = out.size();
        out.resize(at + CMPRLevelSize(width, height));
        EncodeLevel(level, width, height, out.data() + at);
        // Halves only between levels, and never below 1. For example, 16 × 8 with 3 levels encodes
        // 16 × 8, 8 × 4 and 4 × 2 in 64 + 32 + 32 = 128 bytes.
        if (i + 1 < levels)
        {
            level = HalfSize(level, width, height);
            width = std::max(width / 2, 1);
            height = std::max(height / 2, 1);
        }
    }
    return out;
}
