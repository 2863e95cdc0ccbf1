// The pixel stage: alpha compare, where depth is compared, and blending.

#include "tests/Console/GX/GXTestSupport.h"

namespace
{
struct AlphaCase
{
    GXCompare m_Compare0;
    std::uint8_t m_byRef0;
    GXAlphaOp m_Op;
    GXCompare m_Compare1;
    std::uint8_t m_byRef1;
    std::uint8_t m_byAlpha;
    bool m_bDrawn;
};

class GXAlphaCompare : public GXScene, public testing::WithParamInterface<AlphaCase>
{
};

TEST_P(GXAlphaCompare, KeepsThePixelsWhoseAlphaPasses)
{
    const AlphaCase& c = GetParam();
    GXSetAlphaCompare(c.m_Compare0, c.m_byRef0, c.m_Op, c.m_Compare1, c.m_byRef1);
    Rect(0, 0, 4, 4, 0xFF000000u | c.m_byAlpha);
    EXPECT_EQ(Pixel(1, 1) == (RGB{255, 0, 0}), c.m_bDrawn);
}

INSTANTIATE_TEST_SUITE_P(
    Tests, GXAlphaCompare,
    testing::Values(AlphaCase{GX_GREATER, 100, GX_AOP_AND, GX_ALWAYS, 0, 101, true},
                    AlphaCase{GX_GREATER, 100, GX_AOP_AND, GX_ALWAYS, 0, 100, false},
                    AlphaCase{GX_LESS, 50, GX_AOP_OR, GX_GREATER, 200, 30, true},
                    AlphaCase{GX_LESS, 50, GX_AOP_OR, GX_GREATER, 200, 100, false},
                    AlphaCase{GX_LESS, 50, GX_AOP_OR, GX_GREATER, 200, 220, true},
                    AlphaCase{GX_GEQUAL, 10, GX_AOP_XOR, GX_GEQUAL, 100, 50, true},
                    AlphaCase{GX_GEQUAL, 10, GX_AOP_XOR, GX_GEQUAL, 100, 150, false},
                    AlphaCase{GX_EQUAL, 77, GX_AOP_XNOR, GX_NEVER, 0, 77, false},
                    AlphaCase{GX_EQUAL, 77, GX_AOP_XNOR, GX_NEVER, 0, 10, true},
                    AlphaCase{GX_LEQUAL, 255, GX_AOP_AND, GX_NEQUAL, 3, 3, false},
                    AlphaCase{GX_NEVER, 0, GX_AOP_OR, GX_NEVER, 0, 255, false}));

// With the depth compare before texturing, depth is written even where the alpha compare then
// drops the pixel; after texturing, a dropped pixel leaves depth alone.
TEST_F(GXScene, TheDepthCompareLocationDecidesWhetherADroppedPixelWritesDepth)
{
    GXSetZMode(true, GX_ALWAYS, true);
    GXSetAlphaCompare(GX_NEVER, 0, GX_AOP_AND, GX_NEVER, 0);
    GXSetZCompLoc(true);
    Rect(0, 0, 4, 4, 0xFF0000FF, 0.25f);
    GXSetZCompLoc(false);
    Rect(4, 0, 8, 4, 0xFF0000FF, 0.25f);
    EXPECT_EQ(CountLit(0, 0, 8, 4), 0);
    EXPECT_EQ(Depth(1, 1), 4194304u);
    EXPECT_EQ(Depth(5, 1), 0xFFFFFFu);
}

struct BlendCase
{
    const char* m_szName;
    GXBlendFactor m_Source;
    GXBlendFactor m_Destination;
    RGB m_Expected;
};

class GXBlend : public GXScene, public testing::WithParamInterface<BlendCase>
{
};

// Destination (100, 150, 200); source (200, 100, 50) with alpha 64. Each product is x y / 255
// rounded; the destination's alpha reads as 255.
TEST_P(GXBlend, MixesSourceAndDestinationByTheFactors)
{
    Rect(0, 0, 4, 4, 0x6496C8FF);
    GXSetBlendMode(GX_BM_BLEND, GetParam().m_Source, GetParam().m_Destination, GX_LO_COPY);
    Rect(0, 0, 4, 4, 0xC8643240);
    EXPECT_EQ(Pixel(1, 1), GetParam().m_Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Factors, GXBlend,
    testing::Values(BlendCase{"Source", GX_BL_ONE, GX_BL_ZERO, {200, 100, 50}},
                    BlendCase{"Destination", GX_BL_ZERO, GX_BL_ONE, {100, 150, 200}},
                    BlendCase{"AddedAndSaturated", GX_BL_ONE, GX_BL_ONE, {255, 250, 250}},
                    BlendCase{"AlphaMix", GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, {125, 137, 162}},
                    // 2 on the source side is the destination colour: 200 x 100 / 255 = 78.4 ...
                    BlendCase{"DestColorOnSourceSide", GX_BL_DSTCLR, GX_BL_ZERO, {78, 59, 39}},
                    // ... and on the destination side the source colour: the same products.
                    BlendCase{"SourceColorOnDestinationSide", GX_BL_ZERO, GX_BL_SRCCLR, {78, 59, 39}},
                    // 3: one minus the other side's colour: 200 x 155 / 255 = 121.6 ...
                    BlendCase{"InvDestColorOnSourceSide", GX_BL_INVDSTCLR, GX_BL_ZERO, {122, 41, 11}},
                    // ... and 100 x 55 / 255 = 21.6, 150 x 155 / 255 = 91.2, 200 x 205 / 255 = 160.8.
                    BlendCase{"InvSourceColorOnDestinationSide", GX_BL_ZERO, GX_BL_INVSRCCLR, {22, 91, 161}},
                    BlendCase{"DestAlphaIsOne", GX_BL_DSTALPHA, GX_BL_ZERO, {200, 100, 50}},
                    BlendCase{"InvDestAlphaIsZero", GX_BL_INVDSTALPHA, GX_BL_ONE, {100, 150, 200}}),
    [](const testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.m_szName); });

TEST_F(GXScene, BlendingOffWritesTheSourceWhateverTheFactors)
{
    Rect(0, 0, 4, 4, 0x6496C8FF);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ZERO, GX_BL_ONE, GX_LO_COPY);
    Rect(0, 0, 4, 4, 0xC8643240);
    EXPECT_EQ(Pixel(1, 1), (RGB{200, 100, 50}));
}
}
