/*
 * Samples a texture's level 0, either from the image in memory or from texels already decoded, and
 * turns RGB565 and CMPR into RGBA as it reads. Coordinates pass through fixed point with 8
 * fraction bits, are floored to texel indices and are wrapped per axis. Bilinear sampling blends
 * the four neighbouring texels with integer weights. CMPR reads go through a small direct-mapped
 * cache of decoded 4 x 4 blocks, and FetchFour needs only one look-up when all four texels share a
 * block.
 */
#include "Console/GX/GXTextureSampler.h"


namespace
{
// Fixed-point texel coordinates carry 8 fraction bits; beyond this many texels they are held
// (far past any wrap period that matters and safe from overflow).
constexpr float kCoordinateLimit = 1 << 20;

int ToFixed(float texels)
{
    // A NaN fails this test, so it is held at the low limit too.
    if (!(texels > -kCoordinateLimit))
        texels = -kCoordinateLimit; // also NaN
    if (texels > kCoordinateLimit)
        texels = kCoordinateLimit;
    const float scaled = texels * 256.0f;
    const int truncated = int(scaled);
    // int() truncates toward zero, so negative values are stepped down to the floor. For example,
    // -1.3 texels scale to -332.8, which truncates to -332 and becomes -333; shifted right by 8,
    // that is texel -2.
    return float(truncated) > scaled ? truncated - 1 : truncated;
}

std::uint8_t Expand5(unsigned v)
{
    // The top bits are copied into the low ones so the result fills 0..255: 31 gives 248 | 7 =
    // 255, and 0 gives 0.
    return std::uint8_t(v << 3 | v >> 2);
}

std::uint8_t Expand6(unsigned v)
{
    return std::uint8_t(v << 2 | v >> 4);
}

GXTextureSampler::Texel FromRGB565(unsigned value)
{
    // Red is the top 5 bits, green the middle 6 and blue the low 5; the texel is always opaque.
    return {{Expand5(value >> 11 & 31), Expand6(value >> 5 & 63), Expand5(value & 31), 255}};
}

std::uint8_t Mix(unsigned a, unsigned b, unsigned weightA, unsigned weightB, unsigned divisor)
{
    return std::uint8_t((a * weightA + b * weightB) / divisor);
}

int PowerOfTwoMask(int size)
{
    // A size of 64 gives the mask 63, and 48 gives -1; a size of 0 also gives -1.
    return (size & (size - 1)) == 0 ? size - 1 : -1;
}

}

GXTextureSampler::GXTextureSampler(const GXTexObj& object, const std::uint32_t* decoded)
    : m_pImage(static_cast<const std::uint8_t*>(object.m_pImage)), m_pDecoded(decoded), m_nWidth(object.m_wWidth),
      m_nHeight(object.m_wHeight), m_nMaskS(PowerOfTwoMask(m_nWidth)), m_nMaskT(PowerOfTwoMask(m_nHeight)), m_byFormat(object.m_byFormat), m_byWrapS(object.m_byWrapS),
      m_byWrapT(object.m_byWrapT), m_bBilinear(object.m_byMagFilter == GX_LINEAR)
{
    // No block has the number -1, so every slot starts empty.
    for (CachedBlock& cached : m_aCache)
        cached.m_nBlock = -1;
}

int GXTextureSampler::Wrap(int coordinate, int size, int mask, std::uint8_t mode)
{
    if (mode == GX_CLAMP)
        return coordinate < 0 ? 0 : coordinate >= size ? size - 1 : coordinate;
    if (mode == GX_REPEAT)
    {
        if (mask >= 0)
            return coordinate & mask;
        const int wrapped = coordinate % size;
        return wrapped < 0 ? wrapped + size : wrapped;
    }
    // Any mode other than clamp or repeat mirrors with a period of 2 * size. For size 4,
    // coordinate 5 reads texel 2 and coordinate -1 reads texel 0.
    int wrapped = mask >= 0 ? coordinate & (2 * mask + 1) : coordinate % (2 * size);
    if (wrapped < 0)
        wrapped += 2 * size;
    return wrapped < size ? wrapped : 2 * size - 1 - wrapped;
}

void GXTextureSampler::DecodeBlock(int block, CachedBlock& out) const
{
    const std::uint8_t* bytes = m_pImage + std::size_t(block) * 8;
    // The block's two colours are big-endian RGB565.
    const unsigned value0 = unsigned(bytes[0]) << 8 | bytes[1];
    const unsigned value1 = unsigned(bytes[2]) << 8 | bytes[3];
    Texel palette[4] = {FromRGB565(value0), FromRGB565(value1), {{0, 0, 0, 255}}, {{0, 0, 0, 0}}};
    const Texel& c0 = palette[0];
    const Texel& c1 = palette[1];
    for (int c = 0; c < 3; ++c)
    {
        // When colour 0 is above colour 1, the block has four opaque colours at thirds between
        // them. Otherwise the third colour is their average and the fourth stays transparent
        // black.
        if (value0 > value1)
        {
            palette[2].m_abyC[c] = Mix(c0.m_abyC[c], c1.m_abyC[c], 2, 1, 3);
            palette[3].m_abyC[c] = Mix(c0.m_abyC[c], c1.m_abyC[c], 1, 2, 3);
        }
        else
            palette[2].m_abyC[c] = Mix(c0.m_abyC[c], c1.m_abyC[c], 1, 1, 2);
    }
    if (value0 > value1)
        palette[3].m_abyC[3] = 255;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out.m_aTexels[row * 4 + column] = palette[bytes[4 + row] >> (6 - 2 * column) & 3];
    out.m_nBlock = block;
}

int GXTextureSampler::BlockNumber(int x, int y) const
{
    // x and y lie inside the image: shifts divide.
    const int tile = (y >> 3) * ((m_nWidth + 7) >> 3) + (x >> 3);
    // Tiles of 8 x 8 are laid out in row order, each holding four blocks: upper left, upper right,
    // lower left, lower right. For width 16, texel 13, 5 lies in tile 1, so its block is 4 + 2 + 1
    // = 7.
    return tile * 4 + ((y >> 2) & 1) * 2 + ((x >> 2) & 1);
}

const GXTextureSampler::CachedBlock& GXTextureSampler::CMPRBlock(int x, int y) const
{
    const int block = BlockNumber(x, y);
    // The slot is chosen by the low 5 bits of the block number, and a different block already
    // there is overwritten.
    CachedBlock& cached = m_aCache[block & (kCachedBlocks - 1)];
    if (cached.m_nBlock != block)
        DecodeBlock(block, cached);
    return cached;
}

std::uint32_t GXTextureSampler::Pack(Texel texel)
{
    return std::uint32_t(texel.m_abyC[0]) | std::uint32_t(texel.m_abyC[1]) << 8 | std::uint32_t(texel.m_abyC[2]) << 16 |
           std::uint32_t(texel.m_abyC[3]) << 24;
}

void GXTextureSampler::DecodeLevel0(std::uint32_t* out) const
{
    if (m_pDecoded || m_byFormat != GX_TF_CMPR)
    {
        for (int y = 0; y < m_nHeight; ++y)
            for (int x = 0; x < m_nWidth; ++x)
                out[std::size_t(y) * std::size_t(m_nWidth) + std::size_t(x)] = Pack(Fetch(x, y));
        return;
    }
    // Block by block, each decoded once.
    CachedBlock block;
    // Blocks that run past the right or bottom edge are decoded whole, but only their texels
    // inside the image are written.
    for (int y = 0; y < m_nHeight; y += 4)
        for (int x = 0; x < m_nWidth; x += 4)
        {
            DecodeBlock(BlockNumber(x, y), block);
            for (int row = 0; row < 4 && y + row < m_nHeight; ++row)
                for (int column = 0; column < 4 && x + column < m_nWidth; ++column)
                    out[std::size_t(y + row) * std::size_t(m_nWidth) + std::size_t(x + column)] = Pack(block.m_aTexels[row * 4 + column]);
        }
}

GXTextureSampler::Texel GXTextureSampler::Fetch(int x, int y) const
{
    // This row-major index serves the decoded, RGBA8 and RGB565 reads; CMPR reads use x and y
    // directly.
    const std::size_t at = std::size_t(y) * std::size_t(m_nWidth) + std::size_t(x);
    if (m_pDecoded)
    {
        const std::uint32_t packed = m_pDecoded[at];
        return {{std::uint8_t(packed), std::uint8_t(packed >> 8), std::uint8_t(packed >> 16), std::uint8_t(packed >> 24)}};
    }
    switch (m_byFormat)
    {
    case GX_TF_RGBA8:
        return {{m_pImage[at * 4], m_pImage[at * 4 + 1], m_pImage[at * 4 + 2], m_pImage[at * 4 + 3]}};
    case GX_TF_RGB565:
        // Two bytes per texel, high byte first.
        return FromRGB565(unsigned(m_pImage[at * 2]) << 8 | m_pImage[at * 2 + 1]);
    default:
        return CMPRBlock(x, y).m_aTexels[(y & 3) * 4 + (x & 3)];
    }
}

void GXTextureSampler::FetchFour(int x0, int x1, int y0, int y1, Texel (&out)[4]) const
{
    // All four texels lie in one 4 x 4 block only when x0 and y0 are not in its last column or row
    // and no wrap separated the pairs. In that case they sit at offsets 0, 1, 4 and 5 within the
    // block.
    if (!m_pDecoded && m_byFormat == GX_TF_CMPR && x1 == x0 + 1 && y1 == y0 + 1 && (x0 & 3) != 3 && (y0 & 3) != 3)
    {
        const Texel* texels = CMPRBlock(x0, y0).m_aTexels + (y0 & 3) * 4 + (x0 & 3);
        out[0] = texels[0], out[1] = texels[1], out[2] = texels[4], out[3] = texels[5];
        return;
    }
    if (!m_pDecoded && m_byFormat == GX_TF_CMPR)
    {
        const int at[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        for (int i = 0; i < 4; ++i)
            out[i] = CMPRBlock(at[i][0], at[i][1]).m_aTexels[(at[i][1] & 3) * 4 + (at[i][0] & 3)];
        return;
    }
    out[0] = Fetch(x0, y0), out[1] = Fetch(x1, y0), out[2] = Fetch(x0, y1), out[3] = Fetch(x1, y1);
}

GXTextureSampler::Texel GXTextureSampler::Sample(float s, float t) const
{
    if (!m_bBilinear)
    {
        const int x = ToFixed(s * float(m_nWidth)) >> 8;
        const int y = ToFixed(t * float(m_nHeight)) >> 8;
        return Fetch(Wrap(x, m_nWidth, m_nMaskS, m_byWrapS), Wrap(y, m_nHeight, m_nMaskT, m_byWrapT));
    }
    // Texel centres lie at half-texel positions: the four around the sample point are mixed.
    const int u = ToFixed(s * float(m_nWidth) - 0.5f);
    const int v = ToFixed(t * float(m_nHeight) - 0.5f);
    const unsigned fu = unsigned(u & 255);
    const unsigned fv = unsigned(v & 255);
    const int x0 = Wrap(u >> 8, m_nWidth, m_nMaskS, m_byWrapS);
    const int x1 = Wrap((u >> 8) + 1, m_nWidth, m_nMaskS, m_byWrapS);
    const int y0 = Wrap(v >> 8, m_nHeight, m_nMaskT, m_byWrapT);
    const int y1 = Wrap((v >> 8) + 1, m_nHeight, m_nMaskT, m_byWrapT);
    Texel four[4];
    FetchFour(x0, x1, y0, y1, four);
    // The weights sum to 65536, and adding 32768 before the shift rounds the result. Mixing 0 and
    // 255 half and half gives (255 x 32768 + 32768) >> 16 = 128.
    const unsigned wa = (256 - fu) * (256 - fv), wb = fu * (256 - fv), wc = (256 - fu) * fv, wd = fu * fv;
    Texel out;
    for (int i = 0; i < 4; ++i)
        out.m_abyC[i] = std::uint8_t(
            (four[0].m_abyC[i] * wa + four[1].m_abyC[i] * wb + four[2].m_abyC[i] * wc + four[3].m_abyC[i] * wd + 32768) >> 16);
    return out;
}
