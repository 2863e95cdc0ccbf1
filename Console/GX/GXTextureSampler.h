#pragma once
// Reads texels of a loaded texture object: level 0 of a CMPR, RGBA8 or RGB565 image, with the
// object's wrap modes, nearest or bilinear as its magnification filter says. Only level 0 is
// read: no level is chosen from the pixel's footprint. Filtering is integer arithmetic on 8-bit
// weights. The span kernels (GXSpanKernel.h) sample the same way in lanes from decoded texels.

#include <cstdint>

#include "Console/GX/GX.h"

class GXTextureSampler
{
public:
    // A texel's red, green, blue and alpha.
    struct Texel
    {
        std::uint8_t m_abyC[4];
    };

    // Reads the object's image as it lies in memory, or, given them, its level 0 texels already
    // decoded (width x height, rows from the top).
    explicit GXTextureSampler(const GXTexObj& object, const std::uint32_t* decoded = nullptr);

    // Level 0 of the image, every texel decoded, rows from the top, each packed as red in the low
    // byte, then green, blue and alpha.
    void DecodeLevel0(std::uint32_t* out) const;
    static std::uint32_t Pack(Texel texel);

    // The filtered texel at normalised coordinates s, t (0..1 spans the image once).
    Texel Sample(float s, float t) const;
    // One texel of level 0 at texel coordinates inside the image.
    Texel Fetch(int x, int y) const;

private:
    // Decoded CMPR blocks, direct-mapped by block number: neighbouring pixels read the same few
    // blocks, so each is decoded once per batch rather than once per texel read.
    static constexpr int kCachedBlocks = 32;
    struct CachedBlock
    {
        int m_nBlock;
        Texel m_aTexels[16];
    };

    // A coordinate wrapped into 0..size - 1; mask is size - 1 when size is a power of two, else -1.
    static int Wrap(int coordinate, int size, int mask, std::uint8_t mode);
    // The number of the CMPR block holding texel x, y in the image's order of blocks.
    int BlockNumber(int x, int y) const;
    // The decoded block holding texel x, y.
    const CachedBlock& CMPRBlock(int x, int y) const;
    void DecodeBlock(int block, CachedBlock& out) const;
    // Texels x0, y0; x1, y0; x0, y1; x1, y1 (one block look-up when all lie in one block).
    void FetchFour(int x0, int x1, int y0, int y1, Texel (&out)[4]) const;

    const std::uint8_t* m_pImage;
    const std::uint32_t* m_pDecoded;
    int m_nWidth;
    int m_nHeight;
    int m_nMaskS;
    int m_nMaskT;
    std::uint8_t m_byFormat;
    std::uint8_t m_byWrapS;
    std::uint8_t m_byWrapT;
    bool m_bBilinear;
    mutable CachedBlock m_aCache[kCachedBlocks];
};
