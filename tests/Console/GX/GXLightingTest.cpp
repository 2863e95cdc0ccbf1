// Colour channel 0: unlit and lit colours, lights in eye space and normals through the normal
// matrix of the current position matrix slot.

#include <cmath>

#include "tests/Console/GX/GXTestSupport.h"

namespace
{
struct LightCase
{
    const char* m_szName;
    bool m_bLit;
    bool m_bNormalMatrix;      // load the model's rotation as its normal matrix
    float m_fLightAngle;       // degrees from the turned normal (eye +y) towards eye +x
    GXColor m_Ambient;
    GXColor m_Material;
    GXColorSrc m_MaterialSource;
    RGB m_Expected;
};

constexpr GXColor kLight = {200, 100, 0, 255};
constexpr std::uint32_t kVertexColor = 0x0080FFFF; // 0, 128, 255
constexpr GXColor kWhite = {255, 255, 255, 255};
constexpr GXColor kGrey = {50, 50, 50, 255};

class GXLighting : public GXScene, public testing::WithParamInterface<LightCase>
{
};

// The model turns a square about the view axis by 90 degrees: its model-space normal +x points
// along eye +y then, where the light is, as long as the normal matrix turns it too.
TEST_P(GXLighting, LightsTheMaterialByTheTurnedNormal)
{
    const LightCase& c = GetParam();
    SetDescriptor(true, true, false);
    Mtx model;
    MTXIdentity(model);
    model[0][0] = 0, model[0][1] = -1, model[1][0] = 1, model[1][1] = 0;
    model[0][3] = 320, model[1][3] = 240;
    GXLoadPosMtxImm(model, GX_PNMTX1);
    if (c.m_bNormalMatrix)
        GXLoadNrmMtxImm(model, GX_PNMTX1);
    GXSetCurrentMtx(GX_PNMTX1);

    const double radians = double(c.m_fLightAngle) * 3.14159265358979 / 180.0;
    GXLightObj light{};
    GXInitLightColor(&light, kLight);
    GXInitLightPos(&light, float(320 + 1.0e6 * std::sin(radians)), float(240 + 1.0e6 * std::cos(radians)), 0.5f);
    GXLoadLightObjImm(&light, GX_LIGHT3);
    GXSetChanAmbColor(GX_COLOR0, c.m_Ambient);
    GXSetChanMatColor(GX_COLOR0, c.m_Material);
    GXSetChanCtrl(GX_COLOR0, c.m_bLit, GX_SRC_REG, c.m_MaterialSource, GX_LIGHT3, c.m_bLit ? GX_DF_CLAMP : GX_DF_NONE,
                  GX_AF_NONE);

    TestVertex v[4] = {{-10, -10, 0.5f}, {10, -10, 0.5f}, {10, 10, 0.5f}, {-10, 10, 0.5f}};
    for (TestVertex& vertex : v)
    {
        vertex.m_dwColor = kVertexColor;
        vertex.m_afNrm[0] = 1, vertex.m_afNrm[1] = 0, vertex.m_afNrm[2] = 0;
    }
    Draw(GX_TRIANGLEFAN, {v[0], v[1], v[2], v[3]});
    EXPECT_EQ(Pixel(320, 240), c.m_Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Channel, GXLighting,
    testing::Values(
        LightCase{"UnlitRegister", false, true, 0, kGrey, {10, 20, 30, 255}, GX_SRC_REG, {10, 20, 30}},
        LightCase{"UnlitVertex", false, true, 0, kGrey, kWhite, GX_SRC_VTX, {0, 128, 255}},
        LightCase{"FacingTheLight", true, true, 0, kGrey, kWhite, GX_SRC_REG, {250, 150, 50}},
        LightCase{"NormalNotTurned", true, false, 0, kGrey, kWhite, GX_SRC_REG, {50, 50, 50}},
        LightCase{"SixtyDegrees", true, true, 60, kGrey, kWhite, GX_SRC_REG, {150, 100, 50}},
        LightCase{"LightBehind", true, true, 180, kGrey, kWhite, GX_SRC_REG, {50, 50, 50}},
        // 200 + 200 clamps to 255 before it scales the material: 255 x 128 / 255 = 128.
        LightCase{"Clamped", true, true, 0, {200, 200, 200, 255}, {128, 255, 0, 255}, GX_SRC_REG, {128, 255, 0}},
        // (250, 150, 50) x (0, 128, 255) / 255 = (0, 75.3, 50).
        LightCase{"VertexMaterial", true, true, 0, kGrey, kWhite, GX_SRC_VTX, {0, 75, 50}}),
    [](const testing::TestParamInfo<LightCase>& info) { return std::string(info.param.m_szName); });

TEST_F(GXScene, OnlyTheLightsOfTheMaskAddUp)
{
    SetDescriptor(true, true, false);
    GXLightObj lights[2] = {};
    GXInitLightColor(&lights[0], {100, 0, 0, 255});
    GXInitLightColor(&lights[1], {0, 0, 100, 255});
    for (GXLightObj& light : lights)
        GXInitLightPos(&light, 320, 240, 1.0e6f); // straight along the normal (0, 0, 1)
    GXLoadLightObjImm(&lights[0], GX_LIGHT0);
    GXLoadLightObjImm(&lights[1], GX_LIGHT7);
    GXSetChanAmbColor(GX_COLOR0, {0, 20, 0, 255});
    GXSetChanMatColor(GX_COLOR0, kWhite);
    GXSetChanCtrl(GX_COLOR0, true, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0 | GX_LIGHT7, GX_DF_CLAMP, GX_AF_NONE);
    Rect(300, 220, 340, 260, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(320, 240), (RGB{100, 20, 100}));
    GXSetChanCtrl(GX_COLOR0, true, GX_SRC_REG, GX_SRC_REG, GX_LIGHT7, GX_DF_CLAMP, GX_AF_NONE);
    Rect(300, 220, 340, 260, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(320, 240), (RGB{0, 20, 100}));
}
}

namespace
{
TEST_F(GXScene, AlphaIsTheVertexAlphaLitOrNot)
{
    // The material register's alpha is 0; the vertex alpha 200 passes "greater than 199".
    GXSetChanMatColor(GX_COLOR0, {255, 255, 255, 0});
    GXSetChanAmbColor(GX_COLOR0, kWhite);
    GXSetAlphaCompare(GX_GREATER, 199, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetChanCtrl(GX_COLOR0, true, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_CLAMP, GX_AF_NONE);
    Rect(0, 0, 4, 4, 0x102030C8);
    GXSetChanCtrl(GX_COLOR0, false, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
    Rect(4, 0, 8, 4, 0x102030C8);
    GXSetAlphaCompare(GX_GREATER, 200, GX_AOP_AND, GX_ALWAYS, 0);
    Rect(8, 0, 12, 4, 0x102030C8);
    EXPECT_EQ(CountLit(0, 0, 12, 4), 32);
}
}
