#include "tests/GameCube/GXBackEndTestSupport.h"

#include <cmath>

#include "Common/render/LightCalculator.h"
#include "Console/DEMO.h"
#include "Console/GX/GXState.h"
#include "GameCube/GXTexture.h"
#include "GameCube/GXTransforms.h"

namespace
{
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

std::uint32_t Packed(RGB c)
{
    return std::uint32_t(c[0]) << 24 | std::uint32_t(c[1]) << 16 | std::uint32_t(c[2]) << 8 | 0xFF;
}

// A + B with the light's flags and a colour, at a world position shining along a direction.
LightCalculator LightOf(u32 flags, Vector3 position, Vector3 direction, Vector3 colour)
{
    LightCalculator calc{};
    calc.m_dwFlags = flags;
    calc.worldPos = position;
    calc.worldDir = direction;
    calc.dynamicColor = colour;
    return calc;
}

Matrix4 Translation(float x, float y, float z)
{
    Matrix4 m = Identity4();
    m.m14 = x, m.m24 = y, m.m34 = z;
    return m;
}
}

// Each blend mode on each side: the colour factors 2 and 3 read the other side's colour, so
// the destination colour and its inverse exist only as source factors.
TEST_F(GXBackEndTest, BlendModesBecomeTheFactorsOfTheirSide)
{
    const struct
    {
        RS::BlendMode m_Mode;
        GXBlendFactor m_AsSource, m_AsDestination;
    } cases[] = {
        {RS::BlendMode_Zero, GX_BL_ZERO, GX_BL_ZERO},
        {RS::BlendMode_One, GX_BL_ONE, GX_BL_ONE},
        {RS::BlendMode_DestColor, GX_BL_DSTCLR, GX_BL_ZERO},
        {RS::BlendMode_SrcColor, GX_BL_DSTCLR, GX_BL_SRCCLR},
        {RS::BlendMode_OneMinusDestColor, GX_BL_INVDSTCLR, GX_BL_ZERO},
        {RS::BlendMode_OneMinusSrcColor, GX_BL_INVDSTCLR, GX_BL_INVSRCCLR},
        {RS::BlendMode_DestAlpha, GX_BL_DSTALPHA, GX_BL_DSTALPHA},
        {RS::BlendMode_SrcAlpha, GX_BL_SRCALPHA, GX_BL_SRCALPHA},
        {RS::BlendMode_OneMinusDestAlpha, GX_BL_INVDSTALPHA, GX_BL_INVDSTALPHA},
        {RS::BlendMode_OneMinusSrcAlpha, GX_BL_INVSRCALPHA, GX_BL_INVSRCALPHA},
        {RS::BlendMode_SrcAlphaSaturate, GX_BL_SRCALPHA, GX_BL_SRCALPHA},
    };
    const GXPixelState& pixel = GXGetState().m_Pixel;
    for (const auto& c : cases)
    {
        RS::blendOn = true;
        RS::currSrcBlend = RS::currDestBlend = c.m_Mode;
        m_BackEnd.RastSetBlendMode();
        EXPECT_TRUE(pixel.m_bBlend);
        EXPECT_EQ(pixel.m_byBlendSource, c.m_AsSource) << int(c.m_Mode);
        EXPECT_EQ(pixel.m_byBlendDestination, c.m_AsDestination) << int(c.m_Mode);
    }
    RS::blendOn = false;
    m_BackEnd.RastSetBlend();
    EXPECT_FALSE(pixel.m_bBlend);
}

// Multiplying materials draw the product of the frame and their colour, whichever side carries it.
TEST_F(GXBackEndTest, MultiplyingMaterialsDrawTheProduct)
{
    const RGB frame{200, 100, 50}, drawn{128, 255, 64};
    const struct
    {
        RS::BlendMode m_Src, m_Dest;
        RGB m_Expected;
    } cases[] = {
        {RS::BlendMode_DestColor, RS::BlendMode_Zero, {100, 100, 13}},
        {RS::BlendMode_Zero, RS::BlendMode_SrcColor, {100, 100, 13}},
        {RS::BlendMode_OneMinusDestColor, RS::BlendMode_Zero, {28, 155, 51}},
    };
    PixelView();
    RS::ztest = RS::TestFunc_Always;
    m_BackEnd.RastSetZTest();
    for (const auto& c : cases)
    {
        RS::blendOn = false;
        m_BackEnd.RastSetBlend();
        Rect(-10, -10, 10, 10, 500, Packed(frame));
        RS::blendOn = true;
        RS::currSrcBlend = c.m_Src, RS::currDestBlend = c.m_Dest;
        m_BackEnd.RastSetBlendMode();
        Rect(-10, -10, 10, 10, 500, Packed(drawn));
        EXPECT_EQ(Pixel(320, 240), c.m_Expected) << int(c.m_Src) << " " << int(c.m_Dest);
    }
}

// The orthographic projection is the stored one: one world unit a pixel at any view aspect.
TEST_F(GXBackEndTest, OrthographicViewsKeepTheirAspect)
{
    for (const int height : {480, 360, 400})
    {
        RS::viewHeight = height;
        Restart();
        m_BackEnd.RastBegin();
        RS::matrices[RS::MatrixID_OrthoProjection] = OrthoProjection(320.0f, 640.0f / float(height), 1.0f, 1001.0f);
        m_BackEnd.RastSetMatrix(RS::MatrixID_OrthoProjection);
        m_BackEnd.RastSetMatrix(RS::MatrixID_Model0);
        Rect(-50, -50, 50, 50, 500);
        EXPECT_EQ(CountLit(), 100 * 100) << height;
        EXPECT_EQ(Pixel(320 - 50, height / 2 - 50), (RGB{255, 255, 255})) << height;
        // Depth runs from near to far as for the perspective projection.
        EXPECT_EQ(GXHostDepthBuffer()[std::size_t(height / 2) * 640 + 320], std::uint32_t(0.499 * 0xFFFFFF + 0.5));
    }
}

// The processor's projection keeps depth 0 at near and 1 at far in its own depth form, as the
// perspective conversion has it: m33 becomes 1 - m33 and m43 its negation.
TEST(GXTransforms, PerspectiveProjectionInTheProcessorsForm)
{
    const Matrix4 stored = PerspectiveProjection(10.0f, 1000.0f, 4.0f / 3.0f, 1.2f);
    Mtx44 gx;
    GXTransforms::Projection(stored, gx);
    EXPECT_FLOAT_EQ(gx[0][0], stored.m11);
    EXPECT_FLOAT_EQ(gx[1][1], stored.m22);
    EXPECT_FLOAT_EQ(gx[2][2], 1.0f - stored.m33);
    EXPECT_FLOAT_EQ(gx[2][3], stored.m34);
    EXPECT_FLOAT_EQ(gx[3][2], -stored.m43);
    EXPECT_FLOAT_EQ(gx[3][3], 0.0f);
}

// Drawing is held to the view rectangle, wherever it lies in the frame.
TEST_F(GXBackEndTest, TheScissorIsTheViewRectangle)
{
    RS::viewX = 100, RS::viewY = 50, RS::viewWidth = 200, RS::viewHeight = 150;
    m_BackEnd.RastBegin();
    RS::matrices[RS::MatrixID_OrthoProjection] = OrthoProjection(100.0f, 200.0f / 150.0f, 1.0f, 1001.0f);
    m_BackEnd.RastSetMatrix(RS::MatrixID_OrthoProjection);
    m_BackEnd.RastSetMatrix(RS::MatrixID_Model0);
    Rect(-1000, -1000, 1000, 1000, 500);
    EXPECT_EQ(CountLit(), 200 * 150);
    EXPECT_EQ(Pixel(100, 50), (RGB{255, 255, 255}));
    EXPECT_EQ(Pixel(299, 199), (RGB{255, 255, 255}));
    EXPECT_EQ(Pixel(99, 50), (RGB{0, 0, 0}));
    EXPECT_EQ(Pixel(300, 199), (RGB{0, 0, 0}));
}

// A frame ending with a render target goes into the target's image and is not presented; the
// next frame is presented again.
TEST_F(GXBackEndTest, ARenderTargetFrameIsCopiedNotPresented)
{
    GXTexture* texture = new GXTexture;
    texture->m_Flags.SetFlags(Resource::Dynamic);
    const ResourceHandle target(texture);
    m_BackEnd.RastInitRenderTarget(texture, 640, 480);
    ASSERT_NE(texture->gxTexObj, nullptr);
    EXPECT_EQ(texture->m_GXFlags.m_dwFlags, u32(GXTexture::kRenderTarget));
    EXPECT_EQ(texture->m_nSize, 640 * 480 * 2);
    EXPECT_EQ(texture->gxTexObj->m_byFormat, GX_TF_RGB565);

    const std::uint32_t presented = DEMOGetFrameCount();
    m_BackEnd.RastBegin();
    PixelView();
    Rect(-10, -10, 10, 10, 500, Packed({0xF8, 0, 0}));
    m_BackEnd.RastSetRenderTarget(target, 0);
    m_BackEnd.RastEnd();
    EXPECT_EQ(DEMOGetFrameCount(), presented);
    EXPECT_EQ(GXHostGetCounters().m_nCopies, 1u);
    EXPECT_EQ(texture->m_dwRefCnt, 1u); // the target served its frame and was let go
    const std::size_t centre = (std::size_t(240) * 640 + 320) * 2;
    EXPECT_EQ(texture->m_pImage[centre], 0xF8);  // pure red in RGB565, big-endian
    EXPECT_EQ(texture->m_pImage[centre + 1], 0x00);
    EXPECT_EQ(Pixel(320, 240), (RGB{0, 0, 0})); // the copy cleared what it read

    m_BackEnd.RastBegin();
    m_BackEnd.RastEnd();
    EXPECT_EQ(DEMOGetFrameCount(), presented + 1);
    EXPECT_EQ(GXHostGetCounters().m_nCopies, 1u);

    m_BackEnd.RastSetRenderTarget(target, 0); // set, and the renderer ends before a frame takes it
    m_BackEnd.RastDestroy();
    EXPECT_EQ(texture->m_dwRefCnt, 1u);
}

// Lights are skipped for beams, and a colour brighter than 1 is scaled down, its brightness
// kept as the attenuation factor.
TEST_F(GXBackEndTest, LightSetTakesWhatTheProcessorCanShow)
{
    m_BackEnd.RastBeginEnableLight();
    m_BackEnd.RastEnableLight(LightOf(LightCalculator::Spot, {}, {0, 0, 1}, {1, 1, 1}));
    m_BackEnd.RastEnableLight(LightOf(LightCalculator::SquareBeam, {}, {0, 0, 1}, {1, 1, 1}));
    EXPECT_EQ(m_BackEnd.LnLightEnable, 0);
    m_BackEnd.RastEnableLight(LightOf(LightCalculator::Positional, {}, {0, 0, 1}, {2, 1, 0.5f}));
    ASSERT_EQ(m_BackEnd.LnLightEnable, 1);
    const GXLightObj& light = m_BackEnd.LaLights[0];
    EXPECT_EQ(light.m_Color.r, 255);
    EXPECT_EQ(light.m_Color.g, 127);
    EXPECT_EQ(light.m_Color.b, 63);
    EXPECT_FLOAT_EQ(light.m_afAttnA[0], 2.0f);
    for (int i = 1; i < 10; ++i)
        m_BackEnd.RastEnableLight(LightOf(LightCalculator::Positional, {}, {0, 0, 1}, {1, 1, 1}));
    EXPECT_EQ(m_BackEnd.LnLightEnable, GCRasterBackEnd::kMaxLights);
    m_BackEnd.RastEndEnableLight();
    RS::bLighting = true;
    m_BackEnd.RastInitSend();
    EXPECT_EQ(GXGetState().m_Channel.m_byLightMask, 0xFF);
}

// A light is positional exactly when it has the positional bit: one that also carries the
// directional bit stays where it is, one without it is pushed far back against its direction.
TEST_F(GXBackEndTest, OnlyThePositionalBitKeepsALightInPlace)
{
    const u32 kinds[] = {LightCalculator::Positional, LightCalculator::Positional | LightCalculator::Directional, 0,
                         LightCalculator::Directional};
    RS::matrices[RS::MatrixID_Camera] = Identity4();
    m_BackEnd.RastBeginEnableLight();
    for (u32 flags : kinds)
        m_BackEnd.RastEnableLight(LightOf(flags, {1, 2, 3}, {0, 0, 1}, {1, 1, 1}));
    ASSERT_EQ(m_BackEnd.LnLightEnable, 4);
    auto distance = [&](int i) {
        const float* a = m_BackEnd.LaLights[i].m_afPos;
        return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    };
    EXPECT_EQ(distance(1), distance(0));
    EXPECT_LT(distance(0), 1000.0f);
    EXPECT_GT(distance(2), 100000.0f);
    EXPECT_GT(distance(3), 100000.0f);
}

// The processor lights in eye space: a light between the camera and a face turned to it lights
// the face fully, one behind the face leaves it dark, wherever the camera stands and however
// the model is turned.
TEST_F(GXBackEndTest, LightsAndNormalsMeetInEyeSpace)
{
    Matrix4 quarterTurn = Identity4(); // a quarter turn about y: x goes to -z, z to x
    quarterTurn.m11 = 0, quarterTurn.m13 = 1, quarterTurn.m31 = -1, quarterTurn.m33 = 0;
    const struct
    {
        const char* m_szCase;
        Matrix4 m_Camera, m_Model;
        Vector3 m_aCorners[4]; // model space; the face lies at view depth 300
        Vector3 m_Normal;
        Vector3 m_Front, m_Behind; // light positions in the world
    } cases[] = {
        {"camera moved", Translation(-5000, 0, 0), Translation(5000, 0, 0),
         {{-2, 2, 300}, {2, 2, 300}, {2, -2, 300}, {-2, -2, 300}}, {0, 0, -1}, {5000, 0, 100}, {5000, 0, 500}},
        {"model turned", Identity4(), quarterTurn,
         {{-300, 2, -2}, {-300, 2, 2}, {-300, -2, 2}, {-300, -2, -2}}, {1, 0, 0}, {0, 0, 100}, {0, 0, 500}},
    };
    for (const auto& c : cases)
    {
        for (const bool front : {true, false})
        {
            Restart();
            m_BackEnd.RastBegin();
            RS::matrices[RS::MatrixID_Camera] = c.m_Camera;
            RS::matrices[RS::MatrixID_Model0] = c.m_Model;
            RS::matrices[RS::MatrixID_OrthoProjection] = OrthoProjection(320.0f, 640.0f / 480.0f, 1.0f, 1001.0f);
            m_BackEnd.RastSetMatrix(RS::MatrixID_OrthoProjection);
            m_BackEnd.RastSetMatrix(RS::MatrixID_Camera);
            m_BackEnd.RastSetMatrix(RS::MatrixID_Model0);
            RS::ambient = Vector3(0, 0, 0);
            m_BackEnd.RastSetAmbient();
            RS::lightMaterialDiff = Vector4(1, 1, 1, 1);
            m_BackEnd.RastSetLightMaterial();
            RS::bLighting = true, RS::bMaterialColor = true;
            m_BackEnd.RastBeginEnableLight();
            m_BackEnd.RastEnableLight(LightOf(LightCalculator::Positional, front ? c.m_Front : c.m_Behind, {0, 0, 1}, {1, 1, 1}));
            m_BackEnd.RastEndEnableLight();
            m_BackEnd.RastInitSend();
            std::vector<PassVertex> v;
            for (const int i : {0, 1, 2, 0, 2, 3})
                v.push_back({c.m_aCorners[i].x, c.m_aCorners[i].y, c.m_aCorners[i].z, c.m_Normal.x, c.m_Normal.y,
                             c.m_Normal.z, kWhite, 0, 0});
            Send(RS::Tri, v);
            EXPECT_EQ(Pixel(320, 240), front ? (RGB{255, 255, 255}) : (RGB{0, 0, 0})) << c.m_szCase << " " << front;
        }
    }
}

// Normals carried by the normal matrix stay perpendicular to the surface the position matrix
// carries, under uneven scale.
TEST(GXTransforms, NormalsStayPerpendicularToTheirSurfaces)
{
    Matrix4 model = Identity4();
    model.m11 = 3, model.m12 = 1, model.m22 = 0.5f, model.m33 = 2, model.m14 = 7;
    Mtx position, normal;
    GXTransforms::PositionMatrix(GXTransforms::EyeFromWorld(Identity4()), model, position);
    GXTransforms::NormalMatrix(position, normal);
    const float tangent[3] = {1, -1, 0}, n[3] = {1, 1, 0}; // n . tangent = 0
    float t2[3], n2[3];
    for (int row = 0; row < 3; ++row)
    {
        t2[row] = position[row][0] * tangent[0] + position[row][1] * tangent[1] + position[row][2] * tangent[2];
        n2[row] = normal[row][0] * n[0] + normal[row][1] * n[1] + normal[row][2] * n[2];
    }
    EXPECT_NEAR(t2[0] * n2[0] + t2[1] * n2[1] + t2[2] * n2[2], 0.0f, 1e-5f);
    EXPECT_GT(std::fabs(n2[0]) + std::fabs(n2[1]), 0.1f);
}

// The camera alone sends nothing; the next model matrix is placed by it.
TEST_F(GXBackEndTest, AModelMatrixIncludesTheCameraSetBeforeIt)
{
    m_BackEnd.RastSetMatrix(RS::MatrixID_Model0);
    RS::matrices[RS::MatrixID_Camera] = Translation(10, 20, 30);
    m_BackEnd.RastSetMatrix(RS::MatrixID_Camera);
    const GXState& state = GXGetState();
    EXPECT_FLOAT_EQ(state.m_amPos[0][0][3], 0.0f);
    RS::matrices[RS::MatrixID_Model0] = Translation(1, 2, 3);
    m_BackEnd.RastSetMatrix(RS::MatrixID_Model0);
    EXPECT_FLOAT_EQ(state.m_amPos[0][0][3], 11.0f);
    EXPECT_FLOAT_EQ(state.m_amPos[0][1][3], 22.0f);
    EXPECT_FLOAT_EQ(state.m_amPos[0][2][3], -33.0f); // eye space looks along -z
}

// The renderer started over a reset processor culls back faces from its first frame, as its cache
// says: on a program's first start (the cache as the program begins) and on a second start in
// the same process (the cache as the first left it) alike.
TEST_F(GXBackEndTest, TheStartedRendererCullsBackFacesFromItsFirstFrame)
{
    for (int start = 0; start < 2; ++start)
    {
        GXHostReset();
        ASSERT_TRUE(RS::Init(0, 640, 480));
        m_BackEnd.RastInitSend();
        PixelView();
        const PassVertex a{-5, 5, 500}, b{5, 5, 500}, c{5, -5, 500};
        Send(RS::Tri, {a, b, c}); // clockwise on the screen: its back faces the camera
        EXPECT_EQ(CountLit(), 0) << "start " << start;
        Send(RS::Tri, {a, c, b});
        EXPECT_GT(CountLit(), 0) << "start " << start;
        RS::Terminate();
    }
}

// An index that names no vertex of the batch draws nothing of it.
TEST_F(GXBackEndTest, IndexedPassesDrawOnlyVerticesTheyHold)
{
    PixelView();
    const std::vector<PassVertex> square = {{-5, 5, 500}, {5, 5, 500}, {5, -5, 500}, {-5, -5, 500}};
    Send(RS::IndexedTri, square, {0, 1, 2, 0, 2, 4});
    EXPECT_EQ(CountLit(), 0);
    Send(RS::IndexedTri, square, {0, 1, 2, 0, 2, 3});
    EXPECT_EQ(CountLit(), 100);
}

// The bound texture's wrap mode reaches the processor with the pass that changes it; with
// texturing off no texture is bound.
TEST_F(GXBackEndTest, TextureBindingAndWrapMode)
{
    GXTexture* texture = new GXTexture;
    texture->m_Flags.SetFlags(Resource::Dynamic);
    std::vector<std::uint8_t> rgb(4 * 4 * 3, 0x80);
    m_BackEnd.RastInitDynamicTexture(texture, rgb.data(), 4, 4, false);
    RS::sm_hCurrTexture = ResourceHandle(texture);
    const GXPixelState& pixel = GXGetState().m_Pixel;
    m_BackEnd.RastChangeTexture();
    EXPECT_TRUE(pixel.m_bTextureLoaded);
    EXPECT_EQ(pixel.m_byTevMode, GX_MODULATE);
    EXPECT_EQ(pixel.m_Texture.m_byWrapS, GX_REPEAT);
    RS::currTextureAddressMode = RS::TextureAddressMode_Clamp;
    m_BackEnd.RastSetTextureAddressMode();
    EXPECT_EQ(pixel.m_Texture.m_byWrapS, GX_CLAMP);
    EXPECT_EQ(pixel.m_Texture.m_byWrapT, GX_CLAMP);

    RS::suppFlags = RS::SF_NoTexture;
    m_BackEnd.RastChangeTexture();
    EXPECT_EQ(pixel.m_byTevMode, GX_PASSCLR);
    EXPECT_EQ(pixel.m_byTevMap, GX_TEXMAP_NULL);
    RS::currTextureAddressMode = RS::TextureAddressMode_Mirror;
    m_BackEnd.RastSetTextureAddressMode();
    EXPECT_EQ(texture->gxTexObj->m_byWrapS, GX_CLAMP);
}

// The alpha test: its comparison and reference, depth compared before texturing only without one.
TEST_F(GXBackEndTest, AlphaTestAndWhereDepthIsCompared)
{
    const GXPixelState& pixel = GXGetState().m_Pixel;
    RS::currTestFunc = RS::TestFunc_Greater, RS::currTestValue = 0.5f;
    m_BackEnd.RastSetBlendTest();
    EXPECT_EQ(pixel.m_abyAlphaCompare[0], GX_GREATER);
    EXPECT_EQ(pixel.m_abyAlphaRef[0], 127);
    EXPECT_FALSE(pixel.m_bZBeforeTexture);
    RS::currTestFunc = RS::TestFunc_Always, RS::currTestValue = 7.0f;
    m_BackEnd.RastSetBlendTest();
    EXPECT_EQ(pixel.m_abyAlphaCompare[0], GX_ALWAYS);
    EXPECT_EQ(pixel.m_abyAlphaRef[0], 255);
    EXPECT_TRUE(pixel.m_bZBeforeTexture);
    RS::ztest = RS::TestFunc_Always, RS::zwrite = false;
    m_BackEnd.RastSetZTest();
    EXPECT_FALSE(pixel.m_bZCompare);
    EXPECT_FALSE(pixel.m_bZUpdate);
}
