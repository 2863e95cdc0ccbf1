#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Console/PNGImage.h"
#include "tests/Console/PNGTestSupport.h"

namespace
{
namespace fs = std::filesystem;

// Encodes the picture and writes it to the file; false when either fails.
bool WritePicture(PNGEncoder& encoder, const PNGPicture& picture, const fs::path& path)
{
    return encoder.Encode(picture.rgb.data(), picture.width, picture.height) &&
           PNGWriteFile(path.c_str(), encoder.Bytes());
}
}

TEST(PNGEncoder, PicturesReadBackAsTheirPixels)
{
    const struct
    {
        int width, height;
    } sizes[] = {{1, 1}, {2, 1}, {1, 3}, {7, 5}, {640, 480}, {33, 200}};
    PNGEncoder encoder; // one encoder for all: what it keeps from a picture does not reach the next
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const PNGPicture picture = MakePicture(size.width, size.height, std::uint32_t(size.width * 31 + size.height));
        ASSERT_TRUE(WritePicture(encoder, picture, "picture.png"));
        PNGPicture read;
        ASSERT_TRUE(ReadPNGPicture("picture.png", read));
        EXPECT_EQ(read, picture);
    }
}

TEST(PNGEncoder, TheSamePictureGivesTheSameBytes)
{
    const PNGPicture a = MakePicture(640, 480, 1);
    const PNGPicture b = MakePicture(640, 480, 2);
    PNGEncoder first, second;
    ASSERT_TRUE(first.Encode(a.rgb.data(), a.width, a.height));
    const std::vector<std::uint8_t> bytes = first.Bytes();
    ASSERT_TRUE(second.Encode(b.rgb.data(), b.width, b.height));
    ASSERT_TRUE(second.Encode(a.rgb.data(), a.width, a.height));
    EXPECT_EQ(second.Bytes(), bytes);
    ASSERT_TRUE(first.Encode(a.rgb.data(), a.width, a.height));
    EXPECT_EQ(first.Bytes(), bytes);
    // Compressed, not stored: the flat runs take a fraction of the picture's bytes.
    EXPECT_LT(bytes.size(), a.rgb.size() / 2);
}

TEST(PNGWriteRGB, WritesThePictureOrSaysItCannot)
{
    const PNGPicture picture = MakePicture(9, 4, 3);
    ASSERT_TRUE(PNGWriteRGB("written.png", picture.rgb.data(), picture.width, picture.height));
    PNGPicture read;
    ASSERT_TRUE(ReadPNGPicture("written.png", read));
    EXPECT_EQ(read, picture);
    EXPECT_FALSE(PNGWriteRGB("no-such-folder/written.png", picture.rgb.data(), picture.width, picture.height));
    fs::create_directories("a-folder.png");
    EXPECT_FALSE(PNGWriteRGB("a-folder.png", picture.rgb.data(), picture.width, picture.height));
}
