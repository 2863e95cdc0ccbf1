// The texel cache: the quads of the bilinear filter under repeat (four texels a texel) are built
// only for images drawn with that filter and wrap, at their first such use.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Console/GX/GXTexelCache.h"

namespace
{
constexpr int kQuadWidth = 3;
constexpr int kQuadHeight = 2;

// A 3 x 2 RGBA8 image whose texel i (rows from the top) has red i + 1, the rest 0 and alpha 255.
std::vector<std::uint8_t> NumberedImage()
{
    std::vector<std::uint8_t> image;
    for (int i = 0; i < kQuadWidth * kQuadHeight; ++i)
        image.insert(image.end(), {std::uint8_t(i + 1), 0, 0, 255});
    return image;
}

GXTexObj QuadObject(const std::vector<std::uint8_t>& image, GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXTexFilter filter)
{
    GXTexObj object;
    GXInitTexObj(&object, image.data(), kQuadWidth, kQuadHeight, GX_TF_RGBA8, wrapS, wrapT, false);
    GXInitTexObjLOD(&object, filter, filter, 0, 0, 0, false, false, GX_ANISO_1);
    return object;
}

struct QuadCase
{
    const char* m_szName;
    GXTexWrapMode m_WrapS, m_WrapT;
    GXTexFilter m_Filter;
    bool m_bQuads;
};

void PrintTo(const QuadCase& quadCase, std::ostream* out)
{
    *out << quadCase.m_szName;
}

class GXTexelQuads : public testing::TestWithParam<QuadCase>
{
};

TEST_P(GXTexelQuads, AreBuiltOnlyForTheBilinearFilterUnderRepeatBothWays)
{
    const std::vector<std::uint8_t> image = NumberedImage();
    GXTexelCache cache;
    const QuadCase& quadCase = GetParam();
    const auto texels = cache.Get(QuadObject(image, quadCase.m_WrapS, quadCase.m_WrapT, quadCase.m_Filter));
    EXPECT_EQ(texels->m_aTexels.size(), std::size_t(kQuadWidth * kQuadHeight));
    EXPECT_EQ(texels->m_aQuads.size(), quadCase.m_bQuads ? std::size_t(kQuadWidth * kQuadHeight * 4) : 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, GXTexelQuads,
                         testing::Values(QuadCase{"BilinearRepeat", GX_REPEAT, GX_REPEAT, GX_LINEAR, true},
                                         QuadCase{"BilinearClamp", GX_CLAMP, GX_CLAMP, GX_LINEAR, false},
                                         QuadCase{"BilinearMirror", GX_MIRROR, GX_MIRROR, GX_LINEAR, false},
                                         QuadCase{"BilinearRepeatAcrossOnly", GX_REPEAT, GX_CLAMP, GX_LINEAR, false},
                                         QuadCase{"BilinearRepeatDownOnly", GX_MIRROR, GX_REPEAT, GX_LINEAR, false},
                                         QuadCase{"NearestRepeat", GX_REPEAT, GX_REPEAT, GX_NEAR, false}),
                         [](const testing::TestParamInfo<QuadCase>& info) { return std::string(info.param.m_szName); });

// Drawn under clamp, then with the bilinear filter under repeat, then changed and drawn under clamp
// again: the texels first handed out gain the quads (each texel's four, the image repeated past its
// right and lower edges), and the image decoded anew has none until it is drawn so again.
TEST(GXTexelQuadsOfOneImage, ComeAtItsFirstUseThatReadsThemAndGoWithItsOldTexels)
{
    std::vector<std::uint8_t> image = NumberedImage();
    GXTexelCache cache;
    const auto clamped = cache.Get(QuadObject(image, GX_CLAMP, GX_CLAMP, GX_LINEAR));
    ASSERT_TRUE(clamped->m_aQuads.empty());
    const auto repeated = cache.Get(QuadObject(image, GX_REPEAT, GX_REPEAT, GX_LINEAR));
    ASSERT_EQ(repeated, clamped);
    // Texel red i + 1 for texel i; each texel's upper left, upper right, lower left, lower right.
    const std::vector<std::uint32_t> reds = {1, 2, 4, 5, 2, 3, 5, 6, 3, 1, 6, 4, 4, 5, 1, 2, 5, 6, 2, 3, 6, 4, 3, 1};
    std::vector<std::uint32_t> quadReds;
    for (const std::uint32_t texel : repeated->m_aQuads)
        quadReds.push_back(texel & 255);
    EXPECT_EQ(quadReds, reds);
    for (const std::uint32_t texel : repeated->m_aQuads)
        EXPECT_EQ(texel >> 8, 0xFF0000u);

    image[0] = 9;
    cache.Written(image.data(), image.size());
    const auto changed = cache.Get(QuadObject(image, GX_CLAMP, GX_CLAMP, GX_NEAR));
    EXPECT_NE(changed, repeated);
    EXPECT_EQ(changed->m_aTexels[0] & 255, 9u);
    EXPECT_TRUE(changed->m_aQuads.empty());
    EXPECT_EQ(repeated->m_aQuads.size(), std::size_t(kQuadWidth * kQuadHeight * 4));
}
}
