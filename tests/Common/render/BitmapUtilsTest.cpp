/*
 * Tests the image scaler on one-byte-per-pixel images, plus one case with three bytes a pixel. The
 * cases cover worked averaging and stretching examples, plain copies that respect row strides,
 * point sampling, empty destinations, refused sizes and the clamping of the last footprint. Every
 * case calls ScaleImage with explicit strides and compares the destination bytes exactly.
 * Destination bytes are preset to 0xEE, so any byte the scaler skips stays visible.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Common/render/BitmapUtils.h"

namespace
{
typedef std::vector<unsigned char> Pixels;

// One scaling example: a packed source image and the destination bytes expected at the given
// destination size.
struct ScaleCase
{
    const char* name;
    int srcWidth, srcHeight;
    Pixels src;
    int dstWidth, dstHeight;
    Pixels expected;
};

// One channel a pixel, packed rows; buffers of exactly the image's size, so the sanitizers see
// any byte read or written outside them.
Pixels Scale(const ScaleCase& c)
{
    // Filled with 0xEE so a byte the scaler never writes shows up against the expected pixels;
    // width times height is exact because each stride equals its width at one byte a pixel.
    Pixels dst(size_t(c.dstWidth * c.dstHeight), 0xEE);
    EXPECT_TRUE(Bitmap::ScaleImage(c.src.data(), c.srcWidth, c.srcHeight, c.srcWidth, dst.data(), c.dstWidth,
                                   c.dstHeight, c.dstWidth, 1));
    return dst;
}

TEST(BitmapUtilsTest, ScalingExamples)
{
    // Worked numbers: 10 to 13 average 11.5, kept as 11; 0, 30, 90 scaled to two pixels blend
    // neighbouring pairs into 15 and 60; the 4x2 case halves each row (10 and 20 give 15) and
    // repeats each row twice; the 6x6 case shows a blend truncated to 254 beside the step from 0
    // to 255.
    const ScaleCase cases[] = {
        {"2x2 averaged to 1x1", 2, 2, {10, 11, 12, 13}, 1, 1, {11}},
        {"overlapping pairs", 3, 1, {0, 30, 90}, 2, 1, {15, 60}},
        {"shrinking across, growing down", 4, 2, {10, 20, 30, 40, 50, 60, 70, 80}, 2, 4, {15, 35, 15, 35, 55, 75, 55, 75}},
        {"doubled without blending", 2, 2, {1, 2, 3, 4}, 4, 4, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}},
        {"3x3 to 4x4", 3, 3, {0, 100, 200, 0, 100, 200, 0, 100, 200}, 4, 4,
         {0, 75, 150, 200, 0, 75, 150, 200, 0, 75, 150, 200, 0, 75, 150, 200}},
        {"truncated step and blend", 2, 2, {0, 255, 0, 255}, 6, 6,
         {0, 0, 0, 254, 255, 255, 0, 0, 0, 254, 255, 255, 0, 0, 0, 254, 255, 255, 0, 0, 0, 254, 255, 255, 0, 0, 0, 254, 255, 255, 0, 0, 0, 254, 255, 255}},
    };
    for (const ScaleCase& c : cases)
        EXPECT_EQ(Scale(c), c.expected) << c.name;
}

TEST(BitmapUtilsTest, EqualSizesCopyAndLeaveThePaddingAlone)
{
    const Pixels src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Pixels dst(2 * 8, 0xEE);
    // Two pixels of three bytes make six bytes a row; the destination stride of eight leaves two
    // padding bytes at the end of each row, and those must stay 0xEE.
    ASSERT_TRUE(Bitmap::ScaleImage(src.data(), 2, 2, 6, dst.data(), 2, 2, 8, 3));
    EXPECT_EQ(dst, (Pixels{1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE}));
}

TEST(BitmapUtilsTest, PointSamplingTakesTheFootprintsFirstPixel)
{
    Pixels src(16);
    for (int i = 0; i < 16; ++i)
        src[size_t(i)] = u_char(i);
    // Point sampling is a global switch, so it is turned off straight after the call and later
    // tests blend again.
    Bitmap::SetPointSample(true);
    const Pixels dst = Scale({"point", 4, 4, src, 2, 2, {}});
    Bitmap::SetPointSample(false);
    // Halving 4x4 takes the top-left pixel of each 2x2 footprint, which are source indices 0, 2, 8
    // and 10.
    EXPECT_EQ(dst, (Pixels{0, 2, 8, 10}));
}

TEST(BitmapUtilsTest, AnEmptyDestinationWritesNothing)
{
    const Pixels src = {1, 2, 3, 4};
    Pixels dst(4, 0xEE);
    // A zero width or a negative height counts as success with nothing written, unlike the refused
    // sizes below.
    EXPECT_TRUE(Bitmap::ScaleImage(src.data(), 2, 2, 2, dst.data(), 0, 2, 2, 1));
    EXPECT_TRUE(Bitmap::ScaleImage(src.data(), 2, 2, 2, dst.data(), 2, -1, 2, 1));
    EXPECT_EQ(dst, Pixels(4, 0xEE));
}

TEST(BitmapUtilsTest, SizesThatCannotBeScaledAreRefused)
{
    const Pixels src = {1, 2, 3, 4};
    Pixels dst(16, 0xEE);
    const struct
    {
        const char* name;
        int srcWidth, srcHeight, srcStride, dstWidth, dstHeight, dstStride, bpp;
    } cases[] = {
        {"source width 0", 0, 2, 2, 2, 2, 2, 1},
        {"source height 0", 2, 0, 2, 2, 2, 2, 1},
        {"no bytes per pixel", 2, 2, 2, 2, 2, 2, 0},
        {"source stride too short", 2, 2, 1, 2, 2, 2, 1},
        {"destination stride too short", 2, 2, 2, 4, 2, 3, 1},
        {"source side too long", 40000, 1, 40000, 2, 1, 2, 1},
    };
    // Each refusal must happen before any byte of dst is touched; the check after the last call
    // relies on that.
    for (const auto& c : cases)
        EXPECT_FALSE(Bitmap::ScaleImage(src.data(), c.srcWidth, c.srcHeight, c.srcStride, dst.data(), c.dstWidth,
                                        c.dstHeight, c.dstStride, c.bpp))
            << c.name;
    // A step below one fixed-point unit.
    Pixels wide(70000);
    EXPECT_FALSE(Bitmap::ScaleImage(src.data(), 1, 1, 1, wide.data(), 70000, 1, 70000, 1));
    EXPECT_EQ(dst, Pixels(16, 0xEE));
}

// 264 to 65 rounds the step up: the last footprint would run one pixel past the source; it is
// clamped to the last row and column.
TEST(BitmapUtilsTest, FootprintsAreClampedToTheLastPixel)
{
    // Every pixel is 7 except the last one, which is 200, so only a footprint that reaches the end
    // can rise above 7.
    Pixels row(264, 7);
    row.back() = 200;
    const Pixels across = Scale({"across", 264, 1, row, 65, 1, {}});
    // The same bytes read as one column of 264 rows with stride 1, so the vertical pass must clamp
    // exactly as the horizontal one does.
    const Pixels down = Scale({"down", 1, 264, row, 1, 65, {}});
    EXPECT_EQ(across, down);
    EXPECT_EQ(across[0], 7);
    EXPECT_GT(across[64], 7); // the last footprint takes in the last source pixel
}
}
