// Textures: who owns a dynamic image, what reaches the back end, and fonts, which read nothing.
#include <gtest/gtest.h>

#include "Common/base/Memory.h"
#include "Common/render/Font.h"
#include "Common/render/Texture.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
// A dynamic texture as the resource system makes one.
struct DynamicTexture : Texture
{
    DynamicTexture() { m_Flags.SetFlags(Resource::Dynamic); }
};

u8* NewImage(u32 size)
{
    // Images come from S_Mem, so S_Mem::Chunks counts the ones still alive.
    return static_cast<u8*>(S_Mem::Alloc(size, true));
}

TEST(Texture, AnOwningTextureFreesTheImageItReplacesAndTheLastOne)
{
    // The first image is freed when the second replaces it. That leaves one block above the
    // baseline until the texture's destructor frees the last one.
    const u32 chunks = S_Mem::Chunks;
    {
        DynamicTexture t;
        t.SetDynamicImageData(8, 8, 3, NewImage(192));
        u8* second = NewImage(4 * 4 * 4);
        t.SetDynamicImageData(4, 4, 4, second);
        EXPECT_EQ(S_Mem::Chunks, chunks + 1);
        EXPECT_EQ(t.m_pDynImage, second);
        EXPECT_EQ(t.m_nDynWidth, 4);
        EXPECT_EQ(t.m_nDynHeight, 4);
        EXPECT_EQ(t.m_nDynBPP, 4);
    }
    EXPECT_EQ(S_Mem::Chunks, chunks);
}

TEST(Texture, ABorrowedImageIsNeverFreedByTheTexture)
{
    u8* first = NewImage(192);
    u8* second = NewImage(192);
    // The baseline is taken after both allocations, so any free by the texture would bring the
    // count below it.
    const u32 chunks = S_Mem::Chunks;
    {
        DynamicTexture t;
        t.SetFlags(Texture::BorrowedImage);
        t.SetDynamicImageData(8, 8, 3, first);
        t.SetDynamicImageData(8, 8, 3, second);
        // Discard forgets the borrowed pointer without freeing it. Setting the image again and
        // destroying the texture leave it alone too, so the test frees both blocks itself.
        t.Discard();
        EXPECT_EQ(t.m_pDynImage, nullptr);
        t.SetDynamicImageData(8, 8, 3, second);
    }
    EXPECT_EQ(S_Mem::Chunks, chunks);
    S_Mem::Free(first);
    S_Mem::Free(second);
}

// After Discard the image is gone: a later upload needs new image data.
TEST(Texture, DiscardFreesAndForgetsTheDynamicImage)
{
    const u32 chunks = S_Mem::Chunks;
    DynamicTexture t;
    t.SetDynamicImageData(8, 8, 3, NewImage(192));
    t.Discard();
    EXPECT_EQ(t.m_pDynImage, nullptr);
    EXPECT_EQ(S_Mem::Chunks, chunks);
}

TEST(Texture, DynamicAndFileUsesAreReportedAndCarriedOut)
{
    DialogRecorder dialogs;
    Texture file;
    // A texture without the Dynamic flag reports the misuse but still keeps the image.
    file.SetDynamicImageData(2, 2, 3, NewImage(12));
    EXPECT_TRUE(dialogs.Saw("IsDynamic()"));
    EXPECT_NE(file.m_pDynImage, nullptr);

    DynamicTexture dynamic;
    MemoryReader reader(ByteWriter().U32(16).U32(4).U32(4).U32(0).bytes);
    ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
    // Reading a dynamic texture that holds no image is also reported.
    dynamic.Serialize(*reader);
    EXPECT_TRUE(dialogs.Saw("not IsDynamic() and m_pDynImage==0"));
    EXPECT_TRUE(dynamic.m_Flags.TestFlag(Resource::LoadError)) << "no back end loads it";
}

// Each texture operation is one back-end call; the dynamic image goes over as it is.
TEST(Texture, WhatReachesTheBackEnd)
{
    RecordingRasterBackEnd backEnd;
    RasterBackEnd::Install(&backEnd);
    {
        DynamicTexture t;
        u8* image = NewImage(2 * 1 * 4);
        for (u8 i = 0; i < 8; ++i)
            image[i] = i;
        t.SetDynamicImageData(2, 1, 4, image);
        // This upload is the only one recorded, because the second DynamicUpload after Discard
        // finds no image and adds nothing.
        t.DynamicUpload();
        t.CreateRenderTarget(64, 32);
        Vector4 colour(0.1f, 0.2f, 0.3f, 0.4f);
        t.GetTexel(0.5f, 0.5f, colour);
        // GetTexel goes through the back end, and here the alpha of the colour comes back as it
        // was passed in.
        EXPECT_EQ(colour.w, 0.4f);
        t.Discard();
        DialogRecorder dialogs;
        t.DynamicUpload();
        EXPECT_TRUE(dialogs.Saw("m_pDynImage")) << "no image after Discard: nothing to upload";
    }
    RasterBackEnd::Install(nullptr);
    ASSERT_EQ(backEnd.m_aUploads.size(), 1u);
    EXPECT_EQ(backEnd.m_aUploads[0].nWidth, 2);
    EXPECT_EQ(backEnd.m_aUploads[0].nHeight, 1);
    // With four bytes per pixel the upload is marked as having alpha, and the bytes arrive in
    // order, 0 to 7.
    EXPECT_TRUE(backEnd.m_aUploads[0].bAlpha);
    EXPECT_EQ(backEnd.m_aUploads[0].bytes, (std::vector<u8>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(backEnd.m_aCalls, (std::vector<std::string>{"RastInitDynamicTexture", "RastInitRenderTarget", "RastGetTexel",
                                                          "RastFreeTexture"}));
}

// The back end may use an uploaded image in place: replacing the image lets go of that texture
// before the image is freed, and the first image replaces nothing.
TEST(Texture, ReplacingAnImageFreesTheBackEndTextureFirst)
{
    RecordingRasterBackEnd backEnd;
    RasterBackEnd::Install(&backEnd);
    {
        DynamicTexture t;
        t.SetDynamicImageData(2, 1, 4, NewImage(8));
        t.DynamicUpload();
        // Replacing the uploaded image frees the back-end texture, and the destructor adds no
        // second free, so exactly two calls are recorded.
        t.SetDynamicImageData(2, 1, 4, NewImage(8));
    }
    RasterBackEnd::Install(nullptr);
    EXPECT_EQ(backEnd.m_aCalls, (std::vector<std::string>{"RastInitDynamicTexture", "RastFreeTexture"}));
}

TEST(Font, AFontReadsNothingAndKeepsAnEmptyList)
{
    Font* font = Font::CreateObject();
    EXPECT_EQ(font->DynamicClass()->m_dwID, 8010u);
    // The first word is read back after Serialize. Finding it first proves the font consumed no
    // bytes, and Close then succeeds.
    MemoryReader reader(ByteWriter().U32(0x12345678).U32(7).bytes);
    ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
    font->Serialize(*reader);
    EXPECT_EQ(font->m_ahResources.Count(), 0);
    u32 next = 0;
    reader->Serialize(next);
    EXPECT_EQ(next, 0x12345678u) << "nothing consumed";
    EXPECT_TRUE(reader->Close());
    delete font;
}
}
