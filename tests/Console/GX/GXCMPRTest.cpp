// CMPR textures: the block and tile layout read by hand-made bytes, and round trips through the
// tools' encoder.

#include <vector>

#include "Console/GX/GXTextureSampler.h"
#include "tests/Console/GX/GXTestSupport.h"
#include "tools/cmpr/CMPREncoder.h"

namespace
{
using Texel = std::array<std::uint8_t, 4>;

constexpr std::uint16_t kRed565 = 0xF800, kBlue565 = 0x001F, kGreen565 = 0x07E0, kWhite565 = 0xFFFF;

// One block: two big-endian colours and four rows of indices, the leftmost texel on top.
void PutBlock(std::vector<std::uint8_t>& out, std::uint16_t c0, std::uint16_t c1, std::uint8_t rows)
{
    out.insert(out.end(), {std::uint8_t(c0 >> 8), std::uint8_t(c0), std::uint8_t(c1 >> 8), std::uint8_t(c1), rows, rows, rows, rows});
}

GXTexObj Object(const std::vector<std::uint8_t>& image, int width, int height, std::size_t offset = 0)
{
    GXTexObj object;
    GXInitTexObj(&object, image.data() + offset, std::uint16_t(width), std::uint16_t(height), GX_TF_CMPR, GX_CLAMP, GX_CLAMP,
                 false);
    return object;
}

Texel Fetch(const GXTexObj& object, int x, int y)
{
    const GXTextureSampler::Texel t = GXTextureSampler(object).Fetch(x, y);
    return {t.m_abyC[0], t.m_abyC[1], t.m_abyC[2], t.m_abyC[3]};
}

std::vector<std::uint8_t> RGBA(int width, int height, Texel (*texel)(int x, int y))
{
    std::vector<std::uint8_t> image;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const Texel t = texel(x, y);
            image.insert(image.end(), t.begin(), t.end());
        }
    return image;
}

void ExpectDecodesTo(const std::vector<std::uint8_t>& cmpr, const std::vector<std::uint8_t>& rgba, int width, int height,
                     std::size_t offset = 0)
{
    const GXTexObj object = Object(cmpr, width, height, offset);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const std::uint8_t* want = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            ASSERT_EQ(Fetch(object, x, y), (Texel{want[0], want[1], want[2], want[3]})) << x << ", " << y;
        }
}

struct DecodeCase
{
    int m_nX, m_nY;
    Texel m_Expected;
};

class GXCMPRLayout : public testing::TestWithParam<DecodeCase>
{
};

// A 16 x 8 image of two tiles. Tile 0: top-left block four-colour red to blue with index rows
// 0, 1, 2, 3; top-right block three-colour blue to red with the same rows; bottom-left green;
// bottom-right white. Tile 1: four blocks of one colour each: blue, green, white, red.
TEST_P(GXCMPRLayout, ReadsBlocksTilesAndIndicesInTheirOrder)
{
    std::vector<std::uint8_t> image;
    PutBlock(image, kRed565, kBlue565, 0x1B);
    PutBlock(image, kBlue565, kRed565, 0x1B);
    PutBlock(image, kGreen565, kGreen565, 0);
    PutBlock(image, kWhite565, kWhite565, 0);
    for (std::uint16_t c : {kBlue565, kGreen565, kWhite565, kRed565})
        PutBlock(image, c, c, 0);
    EXPECT_EQ(Fetch(Object(image, 16, 8), GetParam().m_nX, GetParam().m_nY), GetParam().m_Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texels, GXCMPRLayout,
    testing::Values(DecodeCase{0, 0, {255, 0, 0, 255}}, DecodeCase{1, 2, {0, 0, 255, 255}},
                    // Four colours: 2/3 and 1/3 of the way from red: (2 x 255 + 0) / 3 = 170.
                    DecodeCase{2, 3, {170, 0, 85, 255}}, DecodeCase{3, 0, {85, 0, 170, 255}},
                    // Three colours: the midpoint, then transparent black.
                    DecodeCase{4, 0, {0, 0, 255, 255}}, DecodeCase{5, 1, {255, 0, 0, 255}},
                    DecodeCase{6, 0, {127, 0, 127, 255}}, DecodeCase{7, 3, {0, 0, 0, 0}},
                    DecodeCase{0, 4, {0, 255, 0, 255}}, DecodeCase{7, 7, {255, 255, 255, 255}},
                    DecodeCase{8, 0, {0, 0, 255, 255}}, DecodeCase{12, 3, {0, 255, 0, 255}},
                    DecodeCase{11, 4, {255, 255, 255, 255}}, DecodeCase{15, 7, {255, 0, 0, 255}}));

// Colours that RGB565 holds exactly, so the round trips are exact.
Texel Palette(int i)
{
    static const Texel kColours[8] = {{255, 0, 0, 255},   {0, 0, 255, 255},   {0, 255, 0, 255},   {255, 255, 255, 255},
                                      {132, 130, 66, 255}, {16, 32, 140, 255}, {255, 255, 0, 255}, {0, 0, 0, 255}};
    return kColours[i];
}

TEST(GXCMPREncoder, PutsTheBlocksOfA16By8ImageInTileOrder)
{
    // Each 4 x 4 block one colour, numbered across then down: 0 1 2 3 / 4 5 6 7.
    const std::vector<std::uint8_t> rgba = RGBA(16, 8, [](int x, int y) { return Palette(y / 4 * 4 + x / 4); });
    const std::vector<std::uint8_t> cmpr = CMPREncode(rgba.data(), 16, 8, 1);
    ASSERT_EQ(cmpr.size(), 64u);
    ExpectDecodesTo(cmpr, rgba, 16, 8);
    // Tile 1's top-left block (bytes 32..39) holds image block 2 alone, read as a 4 x 4 image.
    const std::vector<std::uint8_t> block(cmpr.begin() + 32, cmpr.begin() + 40);
    ExpectDecodesTo(block, RGBA(4, 4, [](int, int) { return Palette(2); }), 4, 4);
}

TEST(GXCMPREncoder, KeepsFourColourBlocksAndMakesTransparentTexelsThreeColourBlocks)
{
    // A row from red to blue in thirds: exactly the four colours of one four-colour block.
    static const Texel kLine[4] = {{255, 0, 0, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}, {0, 0, 255, 255}};
    const std::vector<std::uint8_t> line = RGBA(4, 4, [](int x, int) { return kLine[x]; });
    const std::vector<std::uint8_t> four = CMPREncode(line.data(), 4, 4, 1);
    ExpectDecodesTo(four, line, 4, 4);
    EXPECT_GT(four[0] << 8 | four[1], four[2] << 8 | four[3]);

    // One transparent texel: a three-colour block, the texel transparent black.
    std::vector<std::uint8_t> holed = RGBA(4, 4, [](int x, int) { return x < 2 ? Palette(0) : Palette(1); });
    holed[(1 * 4 + 2) * 4 + 3] = 0;
    const std::vector<std::uint8_t> three = CMPREncode(holed.data(), 4, 4, 1);
    std::fill_n(holed.begin() + (1 * 4 + 2) * 4, 4, std::uint8_t(0));
    ExpectDecodesTo(three, holed, 4, 4);
    EXPECT_LE(three[0] << 8 | three[1], three[2] << 8 | three[3]);
}

TEST(GXCMPREncoder, WritesAMipChainOfHalvedLevelsEachPaddedToWholeTiles)
{
    // A left and a right half of one colour each: every level shows the same halves, and each
    // block holds at most two colours, so every level round-trips exactly.
    const int sizes[3] = {16, 8, 4};
    std::vector<std::vector<std::uint8_t>> levels;
    for (int size : sizes)
    {
        std::vector<std::uint8_t> level;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const Texel t = Palette(4 + x * 2 / size);
                level.insert(level.end(), t.begin(), t.end());
            }
        levels.push_back(level);
    }
    const std::vector<std::uint8_t> cmpr = CMPREncode(levels[0].data(), 16, 16, 3);
    // 16 x 16: four tiles; 8 x 8: one; 4 x 4: one tile, padded.
    ASSERT_EQ(cmpr.size(), 4 * 32u + 32u + 32u);
    EXPECT_EQ(CMPRLevelSize(4, 4), 32u);
    ExpectDecodesTo(cmpr, levels[0], 16, 16);
    ExpectDecodesTo(cmpr, levels[1], 8, 8, 128);
    ExpectDecodesTo(cmpr, levels[2], 4, 4, 160);
}

TEST_F(GXScene, ACompressedTextureIsDrawnThroughTheStage)
{
    const std::vector<std::uint8_t> rgba = RGBA(8, 8, [](int x, int y) { return Palette((y / 4) * 2 + x / 4); });
    const std::vector<std::uint8_t> cmpr = CMPREncode(rgba.data(), 8, 8, 1);
    UseTexture(Object(cmpr, 8, 8));
    Rect(0, 0, 80, 80, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(10, 10), (RGB{255, 0, 0}));
    EXPECT_EQ(Pixel(70, 10), (RGB{0, 0, 255}));
    EXPECT_EQ(Pixel(10, 70), (RGB{0, 255, 0}));
    EXPECT_EQ(Pixel(70, 70), (RGB{255, 255, 255}));
}
}
