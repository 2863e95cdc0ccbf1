#pragma once
// Texture images decoded once: level 0 of each image a batch samples, as linear RGBA texels for
// the span kernels. An image is decoded when first sampled. After GXInvalidateTexAll, after its
// texture object is loaded again and after a texture copy writes into it, its bytes are compared
// at its next use with those it was decoded from, and a changed image is decoded anew (batches
// already recorded keep the texels they were given). Images unused for a while are forgotten.
// Used on the submitting thread only. The texels it hands out never change; only an image's quads
// are added, once, at its first use that reads them and before that use's batch is recorded:
// batches recorded earlier never read them.

#include <cstdint>
#include <memory>
#include <vector>

#include "Console/GX/GX.h"

// Level 0 of an image: width x height texels, rows from the top, each red in the low byte, then
// green, blue and alpha.
struct GXTexels
{
    int m_nWidth;
    int m_nHeight;
    std::vector<std::uint32_t> m_aTexels;
    // For each texel, the four of a bilinear filter whose upper left it is under GX_REPEAT (it,
    // the one right of it, the one below and the one below right) side by side, so the span
    // kernels fetch them with one 16-byte load: four times the texels' memory, so only for images
    // drawn so (see GXReadsQuads), empty for the others.
    std::vector<std::uint32_t> m_aQuads;
};

// Whether the span kernels read the object's image by its quads: the bilinear filter under
// GX_REPEAT both ways.
inline bool GXReadsQuads(const GXTexObj& object)
{
    return object.m_byMagFilter == GX_LINEAR && object.m_byWrapS == GX_REPEAT && object.m_byWrapT == GX_REPEAT;
}

class GXTexelCache
{
public:
    // The decoded level 0 of the object's image, with its quads when the object's modes read them.
    std::shared_ptr<const GXTexels> Get(const GXTexObj& object);
    // Every image is compared with its bytes at its next use.
    void InvalidateAll();
    // The images at this address (the object loaded again) are compared at their next use.
    void Invalidate(const void* image);
    // Memory was written: the images it overlaps are compared at their next use.
    void Written(const void* begin, std::size_t bytes);
    // The end of a presented frame: images unused for kKeptFrames frames are forgotten.
    void EndFrame();
    void Clear();

    static constexpr std::uint32_t kKeptFrames = 60;

private:
    struct Entry
    {
        const std::uint8_t* m_pImage;
        int m_nWidth;
        int m_nHeight;
        std::uint8_t m_byFormat;
        bool m_bCompare;                        // the image may have changed since it was decoded
        std::uint32_t m_nLastUsed;              // the frame of its last use
        std::vector<std::uint8_t> m_aSource;    // the bytes of level 0 it was decoded from
        std::shared_ptr<GXTexels> m_pTexels;
    };

    static std::size_t Level0Bytes(const GXTexObj& object);
    static void Decode(const GXTexObj& object, Entry& entry);
    static void BuildQuads(GXTexels& texels);

    std::vector<Entry> m_aEntries;
    std::uint32_t m_nFrame = 0;
};
