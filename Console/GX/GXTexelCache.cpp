/*
 * Keeps the decoded level-0 texels of each image, found by image address, size and format, and
 * hands them out as shared pointers. Invalidation only sets m_bCompare. The comparison with the
 * saved source bytes, and any new decode, happen later in Get. A new decode swaps in a fresh
 * GXTexels, so batches holding the old pointer keep the old texels. EndFrame forgets entries by
 * the frame of their last use.
 */
#include "Console/GX/GXTexelCache.h"

#include <algorithm>
#include <cstring>

#include "Console/GX/GXTextureSampler.h"

std::size_t GXTexelCache::Level0Bytes(const GXTexObj& object)
{
    const std::size_t width = object.m_wWidth, height = object.m_wHeight;
    switch (object.m_byFormat)
    {
    case GX_TF_RGBA8:
        return width * height * 4;
    case GX_TF_RGB565:
        return width * height * 2;
    default:
        // Any other format is sized as CMPR: whole 8 x 8 tiles of 32 bytes each, so a 10 x 6 image
        // takes 2 x 1 tiles, which is 64 bytes.
        return (width + 7) / 8 * ((height + 7) / 8) * 32;
    }
}

void GXTexelCache::Decode(const GXTexObj& object, Entry& entry)
{
    const auto* image = static_cast<const std::uint8_t*>(object.m_pImage);
    // The source bytes are kept so that Get can tell, by memcmp, whether an invalidated image
    // really changed.
    entry.m_aSource.assign(image, image + Level0Bytes(object));
    auto texels = std::make_shared<GXTexels>();
    texels->m_nWidth = object.m_wWidth;
    texels->m_nHeight = object.m_wHeight;
    texels->m_aTexels.resize(std::size_t(object.m_wWidth) * object.m_wHeight);
    GXTextureSampler(object).DecodeLevel0(texels->m_aTexels.data());
    entry.m_pTexels = std::move(texels);
    entry.m_bCompare = false;
}

void GXTexelCache::BuildQuads(GXTexels& texels)
{
    const std::size_t width = std::size_t(texels.m_nWidth), height = std::size_t(texels.m_nHeight);
    texels.m_aQuads.resize(width * height * 4);
    std::uint32_t* quad = texels.m_aQuads.data();
    for (std::size_t y = 0; y < height; ++y)
    {
        // The image repeated past its right and lower edges.
        const std::uint32_t* upper = &texels.m_aTexels[y * width];
        // The last row pairs with row 0 below it, as GX_REPEAT wraps vertically.
        const std::uint32_t* lower = &texels.m_aTexels[(y + 1 < height ? y + 1 : 0) * width];
        const auto set = [&quad](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
            quad[0] = a, quad[1] = b, quad[2] = c, quad[3] = d;
            quad += 4;
        };
        // Each texel but the last in the row pairs with its right neighbour. The last pairs with
        // column 0 just after, so a 1-wide image repeats its one texel.
        for (std::size_t x = 0; x + 1 < width; ++x)
            set(upper[x], upper[x + 1], lower[x], lower[x + 1]);
        set(upper[width - 1], upper[0], lower[width - 1], lower[0]);
    }
}

std::shared_ptr<const GXTexels> GXTexelCache::Get(const GXTexObj& object)
{
    const auto* image = static_cast<const std::uint8_t*>(object.m_pImage);
    auto found = std::find_if(m_aEntries.begin(), m_aEntries.end(), [&](const Entry& entry) {
        return entry.m_pImage == image && entry.m_nWidth == object.m_wWidth && entry.m_nHeight == object.m_wHeight &&
               entry.m_byFormat == object.m_byFormat;
    });
    if (found == m_aEntries.end())
    {
        m_aEntries.push_back({image, object.m_wWidth, object.m_wHeight, object.m_byFormat, false, m_nFrame, {}, nullptr});
        // The new entry is decoded in place, where the steps below find it.
        found = m_aEntries.end() - 1;
        Decode(object, *found);
    }
    else if (found->m_bCompare)
    {
        // Only the bytes saved at decode time are compared; an unchanged image keeps both its
        // texels and its quads.
        if (std::memcmp(found->m_aSource.data(), image, found->m_aSource.size()) != 0)
            Decode(object, *found);
        found->m_bCompare = false;
    }
    // A new decode makes fresh texels with no quads, so the quads are built again here when this
    // object reads them.
    if (found->m_pTexels->m_aQuads.empty() && GXReadsQuads(object))
        BuildQuads(*found->m_pTexels);
    found->m_nLastUsed = m_nFrame;
    return found->m_pTexels;
}

void GXTexelCache::InvalidateAll()
{
    for (Entry& entry : m_aEntries)
        entry.m_bCompare = true;
}

void GXTexelCache::Invalidate(const void* image)
{
    for (Entry& entry : m_aEntries)
        entry.m_bCompare |= entry.m_pImage == image;
}

void GXTexelCache::Written(const void* begin, std::size_t bytes)
{
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    for (Entry& entry : m_aEntries)
    {
        const auto image = reinterpret_cast<std::uintptr_t>(entry.m_pImage);
        // The two half-open ranges overlap. A 4-byte write at 110 touches a 32-byte image at 100,
        // while a write at 132 does not.
        entry.m_bCompare |= image < from + bytes && from < image + entry.m_aSource.size();
    }
}

void GXTexelCache::EndFrame()
{
    ++m_nFrame;
    m_aEntries.erase(std::remove_if(m_aEntries.begin(), m_aEntries.end(),
                                    [this](const Entry& entry) { return m_nFrame - entry.m_nLastUsed > kKeptFrames; }),
                     m_aEntries.end());
}

void GXTexelCache::Clear()
{
    m_aEntries.clear();
}
