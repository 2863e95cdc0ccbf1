#include "Console/GX/GXTextureSampler.h"

#include <cmath>

namespace
{
// Fixed-point texel coordinates carry 8 fraction bits; beyond this many texels they are held
// (far past any wrap period that matters and safe from overflow).
constexpr float kCoordinateLimit = 1 << 20;

int ToFixed(float texels)
{
    if (!(texels > -kCoordinateLimit))
        texels = -kCoordinateLimit; // also NaN
    if (texels > kCoordinateLimit)
        texels = kCoordinateLimit;
    return int(std::floor(texels * 256.0f));
}

std::uint8_t Expand5(unsigned v)
{
    return std::uint8_t(v << 3 | v >> 2);
}

std::uint8_t Expand6(unsigned v)
{
    return std::uint8_t(v << 2 | v >> 4);
}

GXTextureSampler::Texel FromRGB565(unsigned value)
{
    return {{Expand5(value >> 11 & 31), Expand6(value >> 5 & 63), Expand5(value & 31), 255}};
}

std::uint8_t Mix(unsigned a, unsigned b, unsigned weightA, unsigned weightB, unsigned divisor)
{
    return std::uint8_t((a * weightA + b * weightB) / divisor);
}

std::uint8_t Lerp(unsigned a, unsigned b, unsigned fraction)
{
    return std::uint8_t((a * (256 - fraction) + b * fraction + 128) >> 8);
}
}

GXTextureSampler::GXTextureSampler(const GXTexObj& object)
    : m_pImage(static_cast<const std::uint8_t*>(object.m_pImage)), m_nWidth(object.m_wWidth),
      m_nHeight(object.m_wHeight), m_byFormat(object.m_byFormat), m_byWrapS(object.m_byWrapS),
      m_byWrapT(object.m_byWrapT), m_bBilinear(object.m_byMagFilter == GX_LINEAR)
{
}

int GXTextureSampler::Wrap(int coordinate, int size, std::uint8_t mode) const
{
    if (mode == GX_CLAMP)
        return coordinate < 0 ? 0 : coordinate >= size ? size - 1 : coordinate;
    if (mode == GX_REPEAT)
    {
        const int wrapped = coordinate % size;
        return wrapped < 0 ? wrapped + size : wrapped;
    }
    int wrapped = coordinate % (2 * size);
    if (wrapped < 0)
        wrapped += 2 * size;
    return wrapped < size ? wrapped : 2 * size - 1 - wrapped;
}

GXTextureSampler::Texel GXTextureSampler::FetchCMPR(int x, int y) const
{
    const int tilesPerRow = (m_nWidth + 7) / 8;
    const int tile = (y / 8) * tilesPerRow + x / 8;
    const int block = tile * 4 + ((y / 4) & 1) * 2 + ((x / 4) & 1);
    const std::uint8_t* bytes = m_pImage + std::size_t(block) * 8;
    const unsigned value0 = unsigned(bytes[0]) << 8 | bytes[1];
    const unsigned value1 = unsigned(bytes[2]) << 8 | bytes[3];
    const unsigned index = bytes[4 + (y & 3)] >> (6 - 2 * (x & 3)) & 3;
    if (index < 2)
        return FromRGB565(index == 0 ? value0 : value1);
    const Texel c0 = FromRGB565(value0);
    const Texel c1 = FromRGB565(value1);
    Texel out{{0, 0, 0, 255}};
    if (value0 > value1)
        for (int c = 0; c < 3; ++c)
            out.m_abyC[c] = index == 2 ? Mix(c0.m_abyC[c], c1.m_abyC[c], 2, 1, 3) : Mix(c0.m_abyC[c], c1.m_abyC[c], 1, 2, 3);
    else if (index == 2)
        for (int c = 0; c < 3; ++c)
            out.m_abyC[c] = Mix(c0.m_abyC[c], c1.m_abyC[c], 1, 1, 2);
    else
        out.m_abyC[3] = 0;
    return out;
}

GXTextureSampler::Texel GXTextureSampler::Fetch(int x, int y) const
{
    const std::size_t at = std::size_t(y) * std::size_t(m_nWidth) + std::size_t(x);
    switch (m_byFormat)
    {
    case GX_TF_RGBA8:
        return {{m_pImage[at * 4], m_pImage[at * 4 + 1], m_pImage[at * 4 + 2], m_pImage[at * 4 + 3]}};
    case GX_TF_RGB565:
        return FromRGB565(unsigned(m_pImage[at * 2]) << 8 | m_pImage[at * 2 + 1]);
    default:
        return FetchCMPR(x, y);
    }
}

GXTextureSampler::Texel GXTextureSampler::Sample(float s, float t) const
{
    if (!m_bBilinear)
    {
        const int x = ToFixed(s * float(m_nWidth)) >> 8;
        const int y = ToFixed(t * float(m_nHeight)) >> 8;
        return Fetch(Wrap(x, m_nWidth, m_byWrapS), Wrap(y, m_nHeight, m_byWrapT));
    }
    // Texel centres lie at half-texel positions: the four around the sample point are mixed.
    const int u = ToFixed(s * float(m_nWidth) - 0.5f);
    const int v = ToFixed(t * float(m_nHeight) - 0.5f);
    const unsigned fu = unsigned(u & 255);
    const unsigned fv = unsigned(v & 255);
    const int x0 = Wrap(u >> 8, m_nWidth, m_byWrapS);
    const int x1 = Wrap((u >> 8) + 1, m_nWidth, m_byWrapS);
    const int y0 = Wrap(v >> 8, m_nHeight, m_byWrapT);
    const int y1 = Wrap((v >> 8) + 1, m_nHeight, m_byWrapT);
    const Texel a = Fetch(x0, y0), b = Fetch(x1, y0), c = Fetch(x0, y1), d = Fetch(x1, y1);
    Texel out;
    for (int i = 0; i < 4; ++i)
        out.m_abyC[i] = Lerp(Lerp(a.m_abyC[i], b.m_abyC[i], fu), Lerp(c.m_abyC[i], d.m_abyC[i], fu), fv);
    return out;
}
