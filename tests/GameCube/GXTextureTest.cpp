#include <gtest/gtest.h>

#include <vector>

#include "Common/resource/ResourceSystem.h"
#include "GameCube/GCRasterBackEnd.h"
#include "GameCube/GXTexture.h"
#include "tests/support/ByteWriter.h"
#include "tools/s3t/S3TWriter.h"

namespace
{
// An image of width x height RGBA texels, each a colour of its position.
std::vector<std::uint8_t> Pattern(int width, int height)
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba.insert(rgba.end(), {std::uint8_t(x * 16), std::uint8_t(y * 16), std::uint8_t(x ^ y), 0xFF});
    return rgba;
}

Bytes S3TFile(int width, int height, int levels)
{
    const std::vector<std::uint8_t> rgba = Pattern(width, height);
    const std::vector<std::uint8_t> file = S3TWrite(rgba.data(), width, height, levels);
    return Bytes(file.begin(), file.end());
}

class GXTextureLoad : public testing::Test
{
protected:
    // Loads bytes as a file of the extension; the result of the load.
    bool Load(const Bytes& bytes, const char* extension = "s3t")
    {
        MemoryReader reader(bytes);
        if (!reader.Open(Archive::Headerless, 0, nullptr))
            return false;
        const bool loaded = m_BackEnd.RastLoadTexture(&m_Texture, *reader, extension);
        m_nLeft = reader->BytesLeft();
        return loaded;
    }

    u32 MemoryUsed() const { return G_ResourceDirectory.Stats(Texture::kClassID).m_dwMemoryUsed; }

    GCRasterBackEnd m_BackEnd;
    GXTexture m_Texture;
    u32 m_nLeft = 0;
};
}

// Headers that cannot be a texture, and files that do not hold what their header promises,
// load nothing and keep nothing.
TEST_F(GXTextureLoad, RefusesCorruptFiles)
{
    const Bytes image8x8 = Bytes(32, 0xAB);
    const struct
    {
        const char* m_szCase;
        Bytes m_Bytes;
    } cases[] = {
        {"empty file", {}},
        {"header cut short", ByteWriter().U32(48).U32(8).bytes},
        {"size below the header", ByteWriter().U32(8).U32(8).U32(8).U32(0).Raw(image8x8).bytes},
        {"width 0", ByteWriter().U32(48).U32(0).U32(8).U32(0).Raw(image8x8).bytes},
        {"height 0", ByteWriter().U32(48).U32(8).U32(0).U32(0).Raw(image8x8).bytes},
        {"width beyond 1024", ByteWriter().U32(48).U32(2048).U32(8).U32(0).Raw(image8x8).bytes},
        {"height beyond 1024", ByteWriter().U32(48).U32(8).U32(0x80000000).U32(0).Raw(image8x8).bytes},
        {"image smaller than its top level", ByteWriter().U32(40).U32(16).U32(8).U32(0).Raw(image8x8).bytes},
        {"size beyond the file", ByteWriter().U32(48).U32(8).U32(8).U32(0).Raw(Bytes(16, 0xAB)).bytes},
        {"size wrapping round", ByteWriter().U32(0xFFFFFFFF).U32(8).U32(8).U32(0).Raw(image8x8).bytes},
    };
    const u32 used = MemoryUsed();
    for (const auto& c : cases)
    {
        EXPECT_FALSE(Load(c.m_Bytes)) << c.m_szCase;
        EXPECT_EQ(m_Texture.gxTexObj, nullptr) << c.m_szCase;
        EXPECT_EQ(m_Texture.m_pImage, nullptr) << c.m_szCase;
        EXPECT_EQ(m_Texture.TestFlags(GXTexture::kHardwareTexture), 0) << c.m_szCase;
        EXPECT_EQ(MemoryUsed(), used) << c.m_szCase;
    }
}

// The extension is compared without case; another one reads nothing.
TEST_F(GXTextureLoad, OnlyTextureFilesLoad)
{
    const Bytes file = S3TFile(8, 8, 1);
    EXPECT_FALSE(Load(file, "tga"));
    EXPECT_EQ(m_nLeft, file.size());
    EXPECT_TRUE(Load(file, "S3T"));
    ASSERT_NE(m_Texture.gxTexObj, nullptr);
    EXPECT_EQ(m_Texture.gxTexObj->m_byFormat, GX_TF_CMPR);
    EXPECT_EQ(m_Texture.m_nWidth, 8);
    EXPECT_EQ(m_Texture.m_nHeight, 8);
    EXPECT_EQ(m_Texture.m_nSize, 32);
    EXPECT_NE(m_Texture.TestFlags(GXTexture::kHardwareTexture), 0);
}

// The mip-map count is the high half of the fourth word, and only the levels the file holds
// are used.
TEST_F(GXTextureLoad, UsesTheMipLevelsTheFileHolds)
{
    const struct
    {
        const char* m_szCase;
        Bytes m_Bytes;
        bool m_bMipMapped;
        int m_nMaxLOD;  // in sixteenths
        int m_nSize;
    } cases[] = {
        {"a full chain, count 8", S3TFile(256, 256, 9), true, 8 * 16, int(S3TFile(256, 256, 9).size()) - 16},
        {"low bits only", [] {
             Bytes file = S3TFile(8, 8, 1);
             file[12] = 0x34, file[13] = 0x12;
             return file;
         }(), false, 0, 32},
        {"count beyond the levels held", [] {
             Bytes file = S3TFile(32, 32, 3); // 32 x 32, 16 x 16, 8 x 8
             file[14] = 8;
             return file;
         }(), true, 2 * 16, 512 + 128 + 32},
    };
    for (const auto& c : cases)
    {
        m_BackEnd.RastFreeTexture(&m_Texture);
        ASSERT_TRUE(Load(c.m_Bytes)) << c.m_szCase;
        EXPECT_EQ(m_Texture.gxTexObj->m_byMipMap != 0, c.m_bMipMapped) << c.m_szCase;
        EXPECT_EQ(m_Texture.gxTexObj->m_nMaxLOD, c.m_nMaxLOD) << c.m_szCase;
        EXPECT_EQ(m_Texture.m_nSize, c.m_nSize) << c.m_szCase;
    }
}

// With mip maps switched off only the top level is kept.
TEST_F(GXTextureLoad, WithoutMipMapsOnlyTheTopLevelIsKept)
{
    const bool mipMaps = Texture::sm_bMipMaps;
    Texture::sm_bMipMaps = false;
    const bool loaded = Load(S3TFile(32, 32, 3));
    Texture::sm_bMipMaps = mipMaps;
    ASSERT_TRUE(loaded);
    EXPECT_EQ(m_Texture.gxTexObj->m_byMipMap, 0);
    EXPECT_EQ(m_Texture.m_nSize, 512);
}

// A loaded image counts in the texture class's memory in use until it is freed.
TEST_F(GXTextureLoad, FreeingGivesBackTheMemoryInUse)
{
    const u32 used = MemoryUsed();
    ASSERT_TRUE(Load(S3TFile(16, 16, 1)));
    EXPECT_EQ(MemoryUsed(), used + 128);
    m_BackEnd.RastFreeTexture(&m_Texture);
    EXPECT_EQ(MemoryUsed(), used);
    EXPECT_EQ(m_Texture.gxTexObj, nullptr);
    m_BackEnd.RastFreeTexture(&m_Texture);
    EXPECT_EQ(MemoryUsed(), used);
    ASSERT_TRUE(Load(S3TFile(16, 16, 1)));
    ASSERT_TRUE(Load(S3TFile(16, 16, 1))); // loading again frees the first image
    EXPECT_EQ(MemoryUsed(), used + 128);
}

// Dynamic images become powers of two of at most 256 and 8:1.
TEST(GXTexture, DynamicSizes)
{
    const struct
    {
        int m_nWidth, m_nHeight, m_nW, m_nH;
    } cases[] = {
        {300, 20, 256, 32}, {8, 8, 8, 8}, {1, 1, 1, 1}, {0, 5, 1, 4}, {20, 300, 32, 256}, {1000, 1000, 256, 256},
        {130, 3, 128, 16},
    };
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        GXTexture::DynamicSize(c.m_nWidth, c.m_nHeight, w, h);
        EXPECT_EQ(w, c.m_nW) << c.m_nWidth << " x " << c.m_nHeight;
        EXPECT_EQ(h, c.m_nH) << c.m_nWidth << " x " << c.m_nHeight;
    }
}

// An RGB image becomes RGBA8 rows of the same texels with full alpha; it is uploaded once.
TEST(GXTexture, DynamicRGBImagesBecomeRGBA)
{
    GCRasterBackEnd backEnd;
    GXTexture texture;
    std::vector<std::uint8_t> rgb(8 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = std::uint8_t(i);
    backEnd.RastInitDynamicTexture(&texture, rgb.data(), 8, 8, false);
    ASSERT_NE(texture.gxTexObj, nullptr);
    EXPECT_EQ(texture.gxTexObj->m_byFormat, GX_TF_RGBA8);
    EXPECT_EQ(texture.m_nSize, 256);
    EXPECT_EQ(texture.m_nBPP, 3);
    for (std::size_t t = 0; t < 64; ++t)
    {
        EXPECT_EQ(texture.m_pImage[t * 4 + 0], rgb[t * 3 + 0]);
        EXPECT_EQ(texture.m_pImage[t * 4 + 1], rgb[t * 3 + 1]);
        EXPECT_EQ(texture.m_pImage[t * 4 + 2], rgb[t * 3 + 2]);
        EXPECT_EQ(texture.m_pImage[t * 4 + 3], 0xFF);
    }
    const u8* image = texture.m_pImage;
    std::vector<std::uint8_t> other(16 * 16 * 3, 0x55);
    backEnd.RastInitDynamicTexture(&texture, other.data(), 16, 16, false);
    EXPECT_EQ(texture.m_pImage, image);
    EXPECT_EQ(texture.m_nWidth, 8);
}

// An RGBA image of a usable size is used as it is, never freed by the back end, and leaves the
// texture's own flags alone; one that must be resampled gets an image of the back end's own.
TEST(GXTexture, DynamicRGBAImages)
{
    GCRasterBackEnd backEnd;
    std::vector<std::uint8_t> rgba(16 * 16 * 4, 0x7F);
    {
        GXTexture texture;
        backEnd.RastInitDynamicTexture(&texture, rgba.data(), 16, 16, true);
        EXPECT_EQ(texture.m_pImage, rgba.data());
        EXPECT_NE(texture.m_GXFlags.TestFlags(GXTexture::kBorrowedImage), 0u);
        EXPECT_EQ(texture.TestFlags(Texture::BorrowedImage), 0);
        backEnd.RastFreeTexture(&texture);
        EXPECT_EQ(texture.m_pImage, nullptr);
        backEnd.RastInitDynamicTexture(&texture, rgba.data(), 16, 16, true);
    } // destroyed uploaded: the image stays ours
    EXPECT_EQ(rgba[0], 0x7F);

    std::vector<std::uint8_t> wide(300 * 20 * 4, 0x40);
    GXTexture resampled;
    backEnd.RastInitDynamicTexture(&resampled, wide.data(), 300, 20, true);
    EXPECT_NE(resampled.m_pImage, wide.data());
    EXPECT_EQ(resampled.m_nWidth, 256);
    EXPECT_EQ(resampled.m_nHeight, 32);
    EXPECT_EQ(resampled.m_nSize, 256 * 32 * 4);
    EXPECT_EQ(resampled.m_pImage[256 * 32 * 4 - 1], 0x40);
}
