// Texture coordinate generation, the texture stage, wrap modes and filtering.

#include <vector>

#include "tests/Console/GX/GXTestSupport.h"

namespace
{
// An RGBA8 image whose texel x, y has red red(x, y), the rest 0 and alpha 255.
template <typename Red>
std::vector<std::uint8_t> RedImage(int width, int height, Red red)
{
    std::vector<std::uint8_t> image;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.insert(image.end(), {std::uint8_t(red(x, y)), 0, 0, 255});
    return image;
}

// A screen-mode scene whose vertices carry texture coordinate 0 into one modulating stage of
// an RGBA8 texture.
class GXTextured : public GXScene
{
protected:
    void Load(const std::vector<std::uint8_t>& image, int width, int height, GXTexWrapMode wrap, GXTexFilter filter)
    {
        m_aImage = image;
        GXTexObj object;
        GXInitTexObj(&object, m_aImage.data(), std::uint16_t(width), std::uint16_t(height), GX_TF_RGBA8, wrap, wrap, false);
        UseTexture(object);
        GXInitTexObjLOD(&object, filter, filter, 0, 0, 0, false, false, GX_ANISO_1);
        GXLoadTexObj(&object, GX_TEXMAP0);
    }

    // The red of the texel a point at pixel 10, 10 samples at s, t (white vertex colour).
    int SampleRed(float s, float t, TestVertex v = {10.5f, 10.5f, 0})
    {
        v.m_fS = s, v.m_fT = t;
        Draw(GX_POINTS, {v});
        return Pixel(int(v.m_fX), int(v.m_fY))[0];
    }

    std::vector<std::uint8_t> m_aImage;
};

struct WrapCase
{
    GXTexWrapMode m_Wrap;
    GXTexFilter m_Filter;
    float m_fS;
    int m_nRed;
};

class GXWrap : public GXTextured, public testing::WithParamInterface<WrapCase>
{
};

// Four texels in a row with red 0, 40, 80, 200; texel centres at s = 0.125, 0.375, ...
TEST_P(GXWrap, ReadsTheTexelsTheWrapModeAndFilterName)
{
    static const int kRed[4] = {0, 40, 80, 200};
    Load(RedImage(4, 1, [](int x, int) { return kRed[x]; }), 4, 1, GetParam().m_Wrap, GetParam().m_Filter);
    EXPECT_EQ(SampleRed(GetParam().m_fS, 0.5f), GetParam().m_nRed);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GXWrap,
    testing::Values(WrapCase{GX_REPEAT, GX_NEAR, 1.1f, 0}, WrapCase{GX_REPEAT, GX_NEAR, -0.1f, 200},
                    WrapCase{GX_MIRROR, GX_NEAR, 1.1f, 200}, WrapCase{GX_MIRROR, GX_NEAR, -0.1f, 0},
                    WrapCase{GX_MIRROR, GX_NEAR, 1.6f, 40}, WrapCase{GX_CLAMP, GX_NEAR, 1.6f, 200},
                    WrapCase{GX_CLAMP, GX_NEAR, -0.5f, 0},
                    // Bilinear: halfway between the first two centres, a quarter before the second.
                    WrapCase{GX_CLAMP, GX_LINEAR, 0.25f, 20}, WrapCase{GX_CLAMP, GX_LINEAR, 0.3125f, 30},
                    WrapCase{GX_CLAMP, GX_LINEAR, 0.375f, 40},
                    // At the left edge the missing neighbour comes from the wrap mode.
                    WrapCase{GX_REPEAT, GX_LINEAR, 0.0f, 100}, WrapCase{GX_CLAMP, GX_LINEAR, 0.0f, 0},
                    WrapCase{GX_MIRROR, GX_LINEAR, 0.0f, 0}, WrapCase{GX_REPEAT, GX_LINEAR, 1.0f, 100}));

struct TexGenCase
{
    const char* m_szName;
    GXTexGenType m_Type;
    GXTexGenSrc m_Source;
    Mtx m_Matrix;
    int m_nRed;
};

class GXTexGen : public GXTextured, public testing::WithParamInterface<TexGenCase>
{
};

// A 2 x 2 texture with red 10, 20 (top row) and 30, 40; the point has texture coordinates
// (0.25, 0.75), model position (250.5, 50.5, 0) and normal (0.8, 0.2, 0).
TEST_P(GXTexGen, GeneratesCoordinateZeroThroughTheMatrix)
{
    const TexGenCase& c = GetParam();
    SetDescriptor(true, true, true);
    Load(RedImage(2, 2, [](int x, int y) { return 10 + 10 * x + 20 * y; }), 2, 2, GX_CLAMP, GX_NEAR);
    GXLoadTexMtxImm(c.m_Matrix, GX_TEXMTX5, c.m_Type);
    GXSetTexCoordGen2(GX_TEXCOORD0, c.m_Type, c.m_Source, GX_TEXMTX5, false, GX_PTIDENTITY);
    TestVertex v{250.5f, 50.5f, 0};
    v.m_afNrm[0] = 0.8f, v.m_afNrm[1] = 0.2f, v.m_afNrm[2] = 0;
    EXPECT_EQ(SampleRed(0.25f, 0.75f, v), c.m_nRed);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, GXTexGen,
    testing::Values(TexGenCase{"Identity", GX_TG_MTX2x4, GX_TG_TEX0, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 30},
                    TexGenCase{"Swapped", GX_TG_MTX2x4, GX_TG_TEX0, {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}, 20},
                    // Coordinate 0 enters as (s, t, 1, 1): both last columns add.
                    TexGenCase{"Moved", GX_TG_MTX2x4, GX_TG_TEX0, {{1, 0, 0.25f, 0.25f}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 40},
                    // Position (250.5, 50.5) / 400 = (0.63, 0.13).
                    TexGenCase{"Position", GX_TG_MTX2x4, GX_TG_POS, {{0.0025f, 0, 0, 0}, {0, 0.0025f, 0, 0}, {0, 0, 1, 0}}, 20},
                    TexGenCase{"Normal", GX_TG_MTX2x4, GX_TG_NRM, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 20},
                    // q = 2 halves s and t; a 2 x 4 matrix has no q.
                    TexGenCase{"Projected", GX_TG_MTX3x4, GX_TG_TEX0, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 2}}, 10},
                    TexGenCase{"NotProjected", GX_TG_MTX2x4, GX_TG_TEX0, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 2}}, 30}),
    [](const testing::TestParamInfo<TexGenCase>& info) { return std::string(info.param.m_szName); });

TEST_F(GXTextured, AThreeRowMatrixDividesByQAtEachPixel)
{
    // 16 texels with red 16 x; across a rectangle of 160 pixels s runs 0..1 and q 1..2. At
    // pixel 80 (s = 80.5 / 160) s / q = 0.3347, texel 5; dividing only at the vertices and
    // interpolating would give texel 4.
    Load(RedImage(16, 1, [](int x, int) { return 16 * x; }), 16, 1, GX_CLAMP, GX_NEAR);
    const Mtx m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 0}};
    GXLoadTexMtxImm(m, GX_TEXMTX0, GX_TG_MTX3x4);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX0, false, GX_PTIDENTITY);
    Rect(0, 0, 160, 10, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(80, 5)[0], 5 * 16);
}

struct TevCase
{
    GXTevMode m_Mode;
    GXTexMapID m_Map;
    RGB m_Expected;
};

class GXTev : public GXTextured, public testing::WithParamInterface<TevCase>
{
};

// Texel (200, 100, 50), vertex colour (128, 255, 0): MODULATE gives 200 x 128 / 255 = 100.4,
// 100 and 0; PASSCLR, or no map, the colour.
TEST_P(GXTev, CombinesTexelAndColour)
{
    const std::vector<std::uint8_t> texel = {200, 100, 50, 255};
    Load(texel, 1, 1, GX_REPEAT, GX_NEAR);
    GXSetTevOp(GX_TEVSTAGE0, GetParam().m_Mode);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GetParam().m_Map, GX_COLOR0A0);
    Rect(0, 0, 4, 4, 0x80FF00FF);
    EXPECT_EQ(Pixel(1, 1), GetParam().m_Expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, GXTev,
                         testing::Values(TevCase{GX_MODULATE, GX_TEXMAP0, {100, 100, 0}},
                                         TevCase{GX_PASSCLR, GX_TEXMAP0, {128, 255, 0}},
                                         TevCase{GX_MODULATE, GX_TEXMAP_NULL, {128, 255, 0}}));

TEST_F(GXTextured, ModulateMultipliesAlphaToo)
{
    // Texel alpha 128 x vertex alpha 255: 128 passes "greater than 127" and fails "greater than 128".
    const std::vector<std::uint8_t> texel = {255, 255, 255, 128};
    Load(texel, 1, 1, GX_REPEAT, GX_NEAR);
    GXSetAlphaCompare(GX_GREATER, 127, GX_AOP_AND, GX_ALWAYS, 0);
    Rect(0, 0, 4, 4, 0xFF0000FF);
    GXSetAlphaCompare(GX_GREATER, 128, GX_AOP_AND, GX_ALWAYS, 0);
    Rect(2, 0, 6, 4, 0x00FF00FF);
    EXPECT_EQ(Pixel(1, 1), (RGB{255, 0, 0}));
    EXPECT_EQ(Pixel(3, 1), (RGB{255, 0, 0}));
}

TEST_F(GXTextured, AnObjectChangedAfterLoadingTakesEffectAtTheNextLoad)
{
    static const int kRed[2] = {50, 150};
    m_aImage = RedImage(2, 1, [](int x, int) { return kRed[x]; });
    GXTexObj object;
    GXInitTexObj(&object, m_aImage.data(), 2, 1, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObjLOD(&object, GX_NEAR, GX_NEAR, 0, 0, 0, false, false, GX_ANISO_1);
    UseTexture(object);
    GXInitTexObjWrapMode(&object, GX_REPEAT, GX_REPEAT);
    EXPECT_EQ(SampleRed(1.25f, 0.5f), 150);
    GXLoadTexObj(&object, GX_TEXMAP0);
    EXPECT_EQ(SampleRed(1.25f, 0.5f), 50);
}
}
