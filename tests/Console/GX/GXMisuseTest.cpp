// Misuse: calls the renderer never makes are reported, the batch they touch is dropped whole,
// and what follows works as before.

#include <cmath>
#include <functional>
#include <vector>

#include "tests/Console/GX/GXTestSupport.h"

namespace
{

struct MisuseCase
{
    const char* m_szName;
    std::function<void()> m_Misuse;
};

class GXMisuse : public GXScene, public testing::WithParamInterface<MisuseCase>
{
};

TEST_P(GXMisuse, IsReportedAndDropsTheBatchWithoutHarmingTheNext)
{
    GetParam().m_Misuse();
    EXPECT_GE(GXHostGetCounters().m_nMisuses, 1u);
    EXPECT_EQ(CountLit(0, 0, 640, 480), 0);
    // The processor is usable again: a proper batch draws.
    SetDescriptor(false, true, false);
    GXSetCullMode(GX_CULL_NONE);
    Rect(0, 0, 4, 4, kRed);
    EXPECT_EQ(Pixel(1, 1), (RGB{255, 0, 0}));
}

void Triangle()
{
    GXWritePosition(0, 0, 0), GXWriteColor(kRed);
    GXWritePosition(50, 0, 0), GXWriteColor(kRed);
    GXWritePosition(0, 50, 0), GXWriteColor(kRed);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, GXMisuse,
    testing::Values(
        MisuseCase{"CountNotOfTriangles", [] { GXBegin(GX_TRIANGLES, GX_VTXFMT0, 4); Triangle(); GXWritePosition(9, 9, 0); GXWriteColor(kRed); GXEnd(); }},
        MisuseCase{"TooFewVertices", [] { GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6); Triangle(); GXEnd(); }},
        MisuseCase{"TooManyVertices", [] { GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3); Triangle(); GXWritePosition(9, 9, 0); GXEnd(); }},
        MisuseCase{"LastVertexUnfinished", [] {
            GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
            GXWritePosition(0, 0, 0), GXWriteColor(kRed);
            GXWritePosition(50, 0, 0), GXWriteColor(kRed);
            GXWritePosition(0, 50, 0);
            GXEnd();
        }},
        MisuseCase{"AttributesOutOfOrder", [] {
            GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
            GXWriteColor(kRed), GXWritePosition(0, 0, 0);
            GXWritePosition(50, 0, 0), GXWriteColor(kRed);
            GXWritePosition(0, 50, 0), GXWriteColor(kRed);
            GXEnd();
        }},
        MisuseCase{"AttributeNotInTheDescriptor", [] { GXBegin(GX_POINTS, GX_VTXFMT0, 1); GXWritePosition(1, 1, 0); GXWriteNormal(0, 0, 1); GXWriteColor(kRed); GXEnd(); }},
        MisuseCase{"StateChangeInsideABatch", [] { GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3); GXWritePosition(0, 0, 0); GXSetCullMode(GX_CULL_BACK); GXWriteColor(kRed); GXWritePosition(50, 0, 0), GXWriteColor(kRed); GXWritePosition(0, 50, 0), GXWriteColor(kRed); GXEnd(); }},
        MisuseCase{"BeginInsideABatch", [] { GXBegin(GX_POINTS, GX_VTXFMT0, 2); GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3); GXWritePosition(1, 1, 0); GXWriteColor(kRed); GXEnd(); }},
        MisuseCase{"NoPrimitive", [] { GXBegin(GXPrimitive(0), GX_VTXFMT0, 3); Triangle(); GXEnd(); }},
        MisuseCase{"NoPosition", [] { GXClearVtxDesc(); GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT); GXBegin(GX_POINTS, GX_VTXFMT0, 1); GXWriteColor(kRed); GXEnd(); }},
        MisuseCase{"UnsupportedFormat", [] { GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_F32, 0); GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3); Triangle(); GXEnd(); }},
        MisuseCase{"WritesOutsideABatch", [] { Triangle(); GXEnd(); }},
        MisuseCase{"CullModeOutsideTheSet", [] { GXSetCullMode(GXCullMode(7)); }},
        MisuseCase{"TwoTextureStages", [] { GXSetNumTevStages(2); }},
        MisuseCase{"TevModeOutsideTheSet", [] { GXSetTevOp(GX_TEVSTAGE0, GXTevMode(9)); }},
        MisuseCase{"LightNumberOfTwoBits", [] { GXLightObj light{}; GXLoadLightObjImm(&light, GX_LIGHT0 | GX_LIGHT1); }},
        MisuseCase{"NotAPositionMatrixSlot", [] { Mtx m; MTXIdentity(m); GXLoadPosMtxImm(m, 4); }},
        MisuseCase{"TextureSizeOutsideTheSet", [] { static std::uint8_t image[4]; GXTexObj o; GXInitTexObj(&o, image, 0, 1, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, false); GXLoadTexObj(&o, GX_TEXMAP0); }},
        MisuseCase{"DepthBeyond24Bits", [] { GXSetCopyClear({0, 0, 0, 255}, 0x1000000); }},
        MisuseCase{"BlendLogicOutsideTheSet", [] { GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GXLogicOp(0)); }},
        // Depths near the float range: clipping overflows to a position that is not a number.
        MisuseCase{"TriangleNotFiniteAfterClipping", [] { GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3); GXWritePosition(0, 0, -3e38f), GXWriteColor(kRed); GXWritePosition(50, 0, 3e38f), GXWriteColor(kRed); GXWritePosition(0, 50, 0.5f), GXWriteColor(kRed); GXEnd(); }},
        MisuseCase{"LineNotFiniteAfterClipping", [] { GXBegin(GX_LINES, GX_VTXFMT0, 2); GXWritePosition(0, 0, -3e38f), GXWriteColor(kRed); GXWritePosition(50, 9, 3e38f), GXWriteColor(kRed); GXEnd(); }},
        MisuseCase{"PositionNotANumber", [] { GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3); GXWritePosition(0, 0, 0), GXWriteColor(kRed); GXWritePosition(std::nanf(""), 0, 0), GXWriteColor(kRed); GXWritePosition(0, 50, 0), GXWriteColor(kRed); GXEnd(); }}),
    [](const testing::TestParamInfo<MisuseCase>& info) { return std::string(info.param.m_szName); });

TEST_F(GXScene, ARefusedSettingLeavesTheStateAsItWas)
{
    GXSetCullMode(GX_CULL_FRONT);
    GXSetCullMode(GXCullMode(9));
    // The clockwise triangle stays culled.
    Draw(GX_TRIANGLES, {{10, 10, 0, kRed}, {30, 10, 0, kRed}, {10, 30, 0, kRed}});
    EXPECT_EQ(CountLit(0, 0, 640, 480), 0);
    EXPECT_EQ(GXHostGetCounters().m_nMisuses, 1u);
}
}

// Primitives dropped for a position that is not finite (damaged data may send them every frame)
// are said in one line when the first frame that drops any is presented, with how many it
// dropped; the frames after it only count theirs, however their counts vary, and the end of the
// run says the total. A frame without any says nothing.
TEST_F(GXScene, DroppedPrimitivesAreSaidOnceWithTheirTotalAtTheEnd)
{
    const float nan = std::nanf("");
    testing::internal::CaptureStdout();
    for (int batch = 0; batch < 3; ++batch)
    {
        // Of four triangles, the first and the third have a vertex that is not a number.
        Draw(GX_TRIANGLES, {{0, 0, 0, kRed}, {nan, 0, 0, kRed}, {0, 9, 0, kRed},
                            {0, 0, 0, kRed}, {9, 0, 0, kRed}, {0, 9, 0, kRed},
                            {0, 0, 0, kRed}, {9, 0, 0, kRed}, {0, nan, 0, kRed},
                            {0, 0, 0, kRed}, {9, 0, 0, kRed}, {0, 9, 0, kRed}});
    }
    // A line whose clipping overflows to a position that is not a number.
    Draw(GX_LINES, {{0, 0, -3e38f, kRed}, {50, 9, 3e38f, kRed}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(GXHostGetCounters().m_nMisuses, 4u);

    testing::internal::CaptureStdout();
    GXHostFramePresented();
    Draw(GX_TRIANGLES, {{0, 0, 0, kRed}, {9, 0, 0, kRed}, {0, 9, 0, kRed}});
    GXHostFramePresented();
    for (int frame = 1; frame <= 3; ++frame)
    {
        for (int i = 0; i < frame; ++i)
            Draw(GX_TRIANGLES, {{nan, 0, 0, kRed}, {9, 0, 0, kRed}, {0, 9, 0, kRed}});
        GXHostFramePresented();
    }
    GXHostReportDropped();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "GX: GXEnd: dropped in this frame: 7 primitives whose position is not finite, as sent or after clipping "
              "(said once; the total comes at the end)\n"
              "GX: dropped in all: 13 primitives whose position is not finite, in 4 frames\n");
    EXPECT_EQ(GXHostGetCounters().m_nDropped, 13u);

    // A run that dropped nothing says nothing at its end.
    GXHostReset();
    testing::internal::CaptureStdout();
    GXHostReportDropped();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
