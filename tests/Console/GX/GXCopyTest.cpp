// Texture copies: the RGB565 image they write, the clear they may do, and that they present
// nothing.

#include <vector>

#include "Console/DEMO.h"
#include "tests/Console/GX/GXTestSupport.h"

namespace
{
// The red rectangle covers 4 x 2 pixels at the top-left of the 8 x 4 copy source. The copy also
// clears that source rectangle to blue with depth 0x123456.
TEST_F(GXScene, ACopyWithClearWritesTheTargetAndClearsOnlyItsSourceRectangle)
{
    Rect(0, 0, 640, 480, 0x204060FF);
    Rect(10, 20, 14, 22, 0xFF0000FF);
    GXSetCopyClear({0, 0, 255, 255}, 0x123456);
    GXSetTexCopySrc(10, 20, 8, 4);
    GXSetTexCopyDst(8, 4, GX_TF_RGB565, false);
    // The 0xEE fill shows up any byte the copy fails to write.
    std::vector<std::uint8_t> target(8 * 4 * 2, 0xEE);
    const std::uint32_t frames = DEMOGetFrameCount();
    GXCopyTex(target.data(), true);
    GXPixModeSync();

    // Red is 0xF800; (0x20, 0x40, 0x60) is 4 << 11 | 16 << 5 | 12 = 0x220C, big-endian.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool red = x < 4 && y < 2;
            const std::size_t at = (std::size_t(y) * 8 + std::size_t(x)) * 2;
            EXPECT_EQ(target[at], red ? 0xF8 : 0x22) << x << ", " << y;
            EXPECT_EQ(target[at + 1], red ? 0x00 : 0x0C) << x << ", " << y;
        }
    // The checks run two pixels past each edge of the source rectangle, so a clear that spills
    // over would be caught.
    for (int y = 18; y < 26; ++y)
        for (int x = 8; x < 20; ++x)
        {
            const bool cleared = x >= 10 && x < 18 && y >= 20 && y < 24;
            EXPECT_EQ(Pixel(x, y), (cleared ? RGB{0, 0, 255} : RGB{0x20, 0x40, 0x60})) << x << ", " << y;
            EXPECT_EQ(Depth(x, y), cleared ? 0x123456u : 0xFFFFFFu) << x << ", " << y;
        }
    // A copy neither advances the frame count nor counts as a presented frame.
    EXPECT_EQ(DEMOGetFrameCount(), frames);
    EXPECT_EQ(GXHostGetCounters().m_nCopies, 1u);
    EXPECT_EQ(GXHostGetCounters().m_nFrames, 0u);
}

TEST_F(GXScene, ACopiedTargetIsReadBackAsAnRGB565Texture)
{
    // Two red pixels and then two green ones make a 4 x 1 copy without clear. Drawn as a texture
    // across 40 pixels, it shows red on the left half and green on the right.
    Rect(0, 0, 2, 1, 0xFF0000FF);
    Rect(2, 0, 4, 1, 0x00FF00FF);
    GXSetTexCopySrc(0, 0, 4, 1);
    GXSetTexCopyDst(4, 1, GX_TF_RGB565, false);
    std::vector<std::uint8_t> target(4 * 2);
    GXCopyTex(target.data(), false);
    EXPECT_EQ(Pixel(0, 0), (RGB{255, 0, 0})); // no clear

    GXTexObj object;
    GXInitTexObj(&object, target.data(), 4, 1, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, false);
    UseTexture(object);
    Rect(100, 100, 140, 110, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(105, 105), (RGB{255, 0, 0}));
    EXPECT_EQ(Pixel(135, 105), (RGB{0, 255, 0}));
}
}
