/*
 * Tests the face-list drawing functions in screen mode. TestFace geometry from the support fixture
 * goes through RenderSelect functions, and the ScreenVertex records left in the render passes or
 * in the deferred alpha cache are read back. Each test sets Transformer::renderState and a list of
 * render layers, draws, and then checks the records and the geometry's call log, which shows how
 * far each face got: FacePtr, then ProjVerts, then Color or LightingData. The tests cover culling
 * and counting, positions and 1/w, colour words, texture coordinates, and the helper maths for
 * environment maps, texture matrices and distance fades.
 */
#include <cmath>
#include <limits>

#include "tests/Common/render/FaceListTestSupport.h"

namespace
{
typedef Transformer TF;

struct ScreenFaceListTest : FaceListTest
{
    void SetUp() override
    {
        FaceListTest::SetUp();
        // Every record here is read as a ScreenVertex, which relies on screen mode being on for
        // each test.
        RendererSupport::bScreenMode = true;
    }
    const ScreenVertex& Vertex(int pass, int i) { return PassVertex<ScreenVertex>(pass, i); }
    static bool TexUnwritten(const ScreenVertex& v)
    {
        u32 words[3];
        // The comparison is bit for bit, word by word, so a slot counts as unwritten only while
        // all three of its first words still hold the sentinel pattern. tex.w is left out because
        // every draw writes it.
        std::memcpy(words, &v.tex, sizeof words);
        return words[0] == kSentinelWord && words[1] == kSentinelWord && words[2] == kSentinelWord;
    }
    // Draws geometry's faces with the general member over layers, in state rs.
    void DrawWith(u32 rs, const std::vector<TF::RenderLayer>& layers)
    {
        UseLayers(layers);
        TF::renderState = rs;
        // The general member is used here; the layer loop and state tests below expect it to
        // handle every render state.
        Draw(&RenderSelect<0, 0>::Fn);
    }
    // The colour word of vertex 0 on pass j after drawing one face.
    u32 Diffuse(int j = 0) { return Vertex(j, 0).diffuse; }
};

// A face turned away from the viewer: vertices 1 and 2 swapped.
TestFace BackFace()
{
    TestFace f = MakeFace();
    // Swapping two projected vertices reverses the winding of the face.
    std::swap(f.proj[1], f.proj[2]);
    return f;
}

TEST_F(ScreenFaceListTest, BackFacesAndZeroAreaAreCulledButCounted)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TestFace zero = MakeFace();
    zero.proj[2] = zero.proj[1];
    TestFace notANumber = MakeFace();
    notANumber.proj[0].x = nan;
    const struct
    {
        const char* name;
        TestFace face;
        bool bDrawn;
        bool bTwoSidedDrawn;
    } cases[] = {
        {"front", MakeFace(), true, true},
        {"back", BackFace(), false, true},
        {"zero area", zero, false, true},
        {"not a number", notANumber, true, true},
    };
    // Each face is drawn in two states. The expectation takes the two-sided column when the state
    // has RS_TwoSided, and then even a back face or a zero-area face is drawn.
    for (const auto& c : cases)
        for (u32 rs : {0x4u, 0x204u})
        {
            SCOPED_TRACE(c.name);
            Reset();
            geometry.faces = {c.face};
            DrawWith(rs, {MaterialLayer(0)});
            const bool bDrawn = rs & TF::RS_TwoSided ? c.bTwoSidedDrawn : c.bDrawn;
            EXPECT_EQ(Pending(0), bDrawn ? 3 : 0);
            // Every face that is projected counts as considered, including culled ones.
            EXPECT_EQ(totalConsideredTris, 1);
            // A culled face stops after FacePtr and ProjVerts; only a drawn face reaches its
            // colour call, which makes three.
            EXPECT_EQ(geometry.calls.size(), bDrawn ? 3u : 2u);
        }
}

TEST_F(ScreenFaceListTest, SkippedAndRejectedFacesAreNotCounted)
{
    geometry.faces = {MakeFace(), MakeFace(), MakeFace(), MakeFace()};
    geometry.faces[0].nFacePtr = 1;
    geometry.faces[1].bReject = true;
    geometry.faces[3].nFacePtr = 2;
    DrawWith(0x4, {MaterialLayer(0)});
    // The log shows the routes: faces with nFacePtr set stop after FacePtr, the rejected face
    // stops after ProjVerts, and only face 2 goes on to its colour and is counted.
    EXPECT_EQ(geometry.calls, (std::vector<std::string>{"FacePtr 0", "FacePtr 1", "ProjVerts 1", "FacePtr 2",
                                                        "ProjVerts 2", "Color 2", "FacePtr 3"}));
    EXPECT_EQ(totalConsideredTris, 1);
    EXPECT_EQ(Pending(0), 3);
}

TEST_F(ScreenFaceListTest, RecordsHoldScreenPositionsAndTheReciprocalOfW)
{
    geometry.faces = {MakeFace(Vector4(1.0f, 0.5f, 0.0f, 1.0f), 4.0f)};
    DrawWith(0x6, {MaterialLayer(TF::LF_Textured), MaterialLayer(0)});
    for (int j = 0; j < 2; ++j)
        for (int n = 0; n < 3; ++n)
        {
            const ScreenVertex& v = Vertex(j, n);
            const ProjectedVertex& p = geometry.faces[0].proj[n];
            // Screen positions are the projected values times rhw.
            EXPECT_EQ(v.pos.x, p.x * p.rhw);
            EXPECT_EQ(v.pos.y, p.y * p.rhw);
            EXPECT_EQ(v.pos.z, p.z * p.rhw);
            // tex.w holds 1/w: with the face made at 4, 0.25.
            EXPECT_EQ(v.tex.w, 0.25f);
            // Colour (1, 0.5, 0, 1) packs as FF 7F 00 FF, since 0.5 × 255 = 127.5 truncates to
            // 0x7F.
            EXPECT_EQ(v.diffuse, 0xFF7F00FFu);
        }
    EXPECT_EQ(Vertex(0, 1).tex.x, geometry.faces[0].rows[1][0]);
    EXPECT_EQ(Vertex(0, 1).tex.z, 0.0f);
    // Only the textured first layer writes coordinates; the untextured second layer leaves its
    // slots as they were.
    EXPECT_TRUE(TexUnwritten(Vertex(1, 1)));
}

TEST_F(ScreenFaceListTest, APassWithFewerThanThreeSlotsLeftIsSentFirst)
{
    for (int pending : {1020, 1023})
    {
        Reset();
        geometry.faces = {MakeFace()};
        UseLayers({MaterialLayer(0)});
        RendererSupport::RenderPass& pass = RendererSupport::sm_paRenderPass[0];
        // Moving the next-vertex pointer fakes pending vertices without writing them.
        pass.m_pNextVert += pending * pass.m_nVertSize;
        TF::renderState = 0x4;
        Draw(&RenderSelect<0, 0>::Fn);
        EXPECT_EQ(backEnd.m_aSent.size(), pending == 1023 ? 1u : 0u);
        // 1020 + 3 = 1023 still fits in the 1024 slots, but 1023 leaves one slot, so the pass is
        // sent and restarted, holding just the new 3.
        EXPECT_EQ(Pending(0), pending == 1023 ? 3 : 1023);
    }
}

// Light-map layer second of three, face without a tile: on the passes the layer's triangle is
// taken out again; in the alpha cache its slots get the positions only (the depth sort
// averages them), and the primitive records no page.
TEST_F(ScreenFaceListTest, ALightMapLayerWithoutATileIsDropped)
{
    const std::vector<TF::RenderLayer> layers = {MaterialLayer(0), DynamicRenderLayer(TF::DK_LightMap, 0),
                                                 DynamicRenderLayer(8, 0)};
    for (FaceListFn fn : {&RenderSelect<0, 0>::Fn, &RenderSelect<1, 36>::Fn})
    {
        Reset();
        geometry.faces = {MakeFace()};
        UseLayers(layers);
        TF::renderState = 0x24;
        Draw(fn);
        EXPECT_EQ(Pending(0), 3);
        EXPECT_EQ(Pending(1), 0);
        // The dropped layer's triangle is taken out of the prim count too, not left as an empty
        // primitive.
        EXPECT_EQ(RendererSupport::sm_paRenderPass[1].m_nPrimCount, 0);
        EXPECT_EQ(Pending(2), 3);
    }
    for (FaceListFn fn : {&RenderSelect<0, 0>::Fn, &RenderSelect<1, 37>::Fn})
    {
        Reset();
        geometry.faces = {MakeFace()};
        UseLayers(layers);
        TF::renderState = 0x25;
        Draw(fn);
        // Drawing into the alpha cache must leave renderState as it found it.
        EXPECT_EQ(TF::renderState, 0x25u);
        ASSERT_EQ(TF::sm_aDeferredPrims.Count(), 1);
        EXPECT_FALSE(TF::sm_aDeferredPrims[0].m_bLightMapTexture);
        for (int n = 3; n < 6; ++n)
        {
            const ScreenVertex& v = DeferredVertex<ScreenVertex>(n);
            // Each layer takes three slots in the cache, so slot n of the second layer pairs with
            // slot n − 3 of the first.
            EXPECT_EQ(v.pos.x, DeferredVertex<ScreenVertex>(n - 3).pos.x);
            EXPECT_EQ(v.pos.z, DeferredVertex<ScreenVertex>(n - 3).pos.z);
            EXPECT_EQ(v.tex.w, 0.5f);
            EXPECT_EQ(v.diffuse, kSentinelWord);
            EXPECT_TRUE(TexUnwritten(v));
        }
    }
}

TEST_F(ScreenFaceListTest, ALightMappedFaceGetsItsTileAndRecordsThePage)
{
    geometry.faces = {MakeFace()};
    geometry.faces[0].bLightMap = true;
    TF::sm_CurMaterialState.m_dwFlags = MaterialState::ObjectAlpha;
    Lighter::SetAlpha(0.5f);
    DrawWith(0x25, {MaterialLayer(0), DynamicRenderLayer(TF::DK_LightMap, 0)});
    ASSERT_EQ(TF::sm_aDeferredPrims.Count(), 1);
    EXPECT_TRUE(TF::sm_aDeferredPrims[0].m_bLightMapTexture);
    const ScreenVertex& v = DeferredVertex<ScreenVertex>(4);
    // 0xFE in each channel, even though the object alpha was set to 0.5.
    EXPECT_EQ(v.diffuse, 0xFEFEFEFEu); // whitened, no object alpha
    // The light-map layer takes its coordinates from the face's tile.
    EXPECT_EQ(v.tex.x, geometry.faces[0].lightMap[1].x);
    EXPECT_EQ(v.tex.z, 0.0f);
}

// The face colours of the lit and unlit roads.
TEST_F(ScreenFaceListTest, FaceColours)
{
    const struct
    {
        const char* name;
        u32 rs;
        bool bLightMap;
        bool bObjectAlphaFlag;
        float objectAlpha;
        Vector4 colour;
        u32 diffuse;
        const char* colourCall;
    } cases[] = {
        {"lit by the ambient light", 0x20, true, false, 1.0f, Vector4(1.0f, 0.5f, 0.0f, 0.998f), 0x7F3F00FE, "LightingData 0"},
        {"lit alpha from the object alpha", 0x0, false, true, 0.5f, Vector4(1.0f, 0.5f, 0.0f, 0.998f), 0x7F3F007F, "LightingData 0"},
        {"given colours", 0x4, false, false, 1.0f, Vector4(1.0f, 0.5f, 0.0f, 0.998f), 0xFF7F00FE, "Color 0"},
        {"given with specular", 0xC, false, false, 1.0f, Vector4(1.0f, 0.5f, 0.0f, 0.998f), 0xFF7F00FE, "LightingData 0"},
        {"whitened float", 0x24, true, true, 0.5f, Vector4(1.0f, 0.5f, 0.0f, 0.6f), 0xFEFEFE99, "Color 0"},
        {"whitened packed", 0x34, true, false, 1.0f, Vector4(1.0f, 0.5f, 0.0f, 0.6f), 0xFFFFFF80, "Color 0"},
        {"tile flag off: object alpha", 0x24, false, true, 0.5f, Vector4(1.0f, 0.5f, 0.0f, 0.998f), 0xFF7F007F, "Color 0"},
        {"flag alone scales by 0.998", 0x4, false, true, 1.0f, Vector4(1.0f, 0.5f, 0.0f, 1.0f), 0xFF7F00FE, "Color 0"},
        {"packed words pass the object alpha", 0x14, false, true, 0.5f, Vector4(1.0f, 0.5f, 0.0f, 1.0f), 0x80402080, "Color 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        // Lit cases scale by this ambient. For example, (1, 0.5, 0) × 0.5 truncates to 7F 3F 00,
        // and alpha 0.998 × 255 = 254.49 gives 0xFE.
        Lighter::activeAmbientColor = Vector3(0.5f, 0.5f, 0.5f);
        geometry.faces = {MakeFace(c.colour)};
        geometry.faces[0].bLightMap = c.bLightMap;
        for (u32& word : geometry.faces[0].packed)
            word = 0x80402080;
        TF::sm_CurMaterialState.m_dwFlags = c.bObjectAlphaFlag ? MaterialState::ObjectAlpha : 0;
        // The object alpha multiplies the float alpha in some cases. For example, 0.998 × 0.5 ×
        // 255 = 127.2 gives 0x7F, while packed words and the whitened float case ignore it.
        Lighter::SetAlpha(c.objectAlpha);
        DrawWith(c.rs, {MaterialLayer(0)});
        EXPECT_EQ(Diffuse(), c.diffuse) << std::hex << Diffuse();
        // The colour call comes after FacePtr and ProjVerts, plus the light-map call when a tile
        // or the RS_LightMap state is involved, so it sits at index 3 or 2.
        EXPECT_EQ(geometry.calls[c.bLightMap || (c.rs & TF::RS_LightMap) ? 3 : 2], c.colourCall);
        // Drawing must not write the scaled alpha back into the face's own colour.
        EXPECT_EQ(geometry.faces[0].colour[0].a, c.colour.a);
    }
}

TEST_F(ScreenFaceListTest, EnvironmentMapCoordinates)
{
    const struct
    {
        Vector3 r;
        Vector2 uv;
    } cases[] = {
        {Vector3(1.0f, 0.0f, 0.0f), Vector2(1.0f, 0.5f)},
        {Vector3(-1.0f, 0.0f, 0.0f), Vector2(0.0f, 0.5f)},
        {Vector3(0.0f, 0.0f, 1.0f), Vector2(0.5f, 0.5f)},
        {Vector3(0.5f, 0.5f, 0.70710678f), Vector2(0.625f, 0.625f)},
    };
    TF::viewPos = Vector3(1.0f, 2.0f, 3.0f);
    for (const auto& c : cases)
    {
        // Seen along r with the normal along r, the reflection is r itself.
        Vector2 uv;
        // The point is placed 3 units from the viewer along r, so the view direction and the
        // normal both equal r.
        TF::TexCoordEnvMap(TF::viewPos + c.r * 3.0f, c.r, uv);
        EXPECT_NEAR(uv.x, c.uv.x, 1e-6f);
        EXPECT_NEAR(uv.y, c.uv.y, 1e-6f);
    }
    Vector2 uv;
    // A point at the view position itself gives the exact centre of the map.
    TF::TexCoordEnvMap(TF::viewPos, Vector3(0.0f, 0.0f, 1.0f), uv);
    EXPECT_EQ(uv.x, 0.5f);
    EXPECT_EQ(uv.y, 0.5f);
}

TEST_F(ScreenFaceListTest, TextureMatrixProjections)
{
    TextureMatrix tm;
    tm.m_Matrix.Identity();
    tm.m_Flags = Flags(0);
    Vector2 uv;
    tm.Project(Vector2(0.25f, 0.75f), uv);
    EXPECT_TRUE(uv.x == 0.25f && uv.y == 0.75f);
    tm.m_Flags = Flags(TextureMatrix::Divide);
    tm.Project(Vector4(1.0f, 2.0f, 3.0f, 4.0f), uv);
    // Divide divides by w: (1, 2, 3, 4) / 4 gives u 0.25 and v 0.5.
    EXPECT_TRUE(uv.x == 0.25f && uv.y == 0.5f);
    Vector4 q;
    tm.Project(Vector4(1.0f, 2.0f, 3.0f, 4.0f), q);
    // The Vector4 form divides x, y and z but keeps w at 4.
    EXPECT_TRUE(q.x == 0.25f && q.y == 0.5f && q.z == 0.75f && q.w == 4.0f);
    // The sphere correction at its bound: s is about 316.01.
    tm.m_Flags = Flags(TextureMatrix::Sphere);
    tm.Project(Vector4(0.6f, 0.5f, 1.0f, 1.0f), uv);
    EXPECT_NEAR(uv.x, 32.1013f, 1e-3f);
    EXPECT_EQ(uv.y, 0.5f);
}

TEST_F(ScreenFaceListTest, LayerTextureCoordinates)
{
    TF::RenderLayer envThroughMatrix = MaterialLayer(TF::LF_Textured | TF::LF_EnvMap | TF::LF_TexMatrix);
    envThroughMatrix.m_TexMatrix.m_Flags = Flags(TextureMatrix::FromUV);
    // With the reflection straight back, the map gives (0.5, 0.5), so the matrix moves u to 1.5.
    envThroughMatrix.m_TexMatrix.m_Matrix.m14 = 1.0f; // u + 1
    TF::RenderLayer worldMapped = MaterialLayer(TF::LF_Textured | TF::LF_TexMatrix);
    worldMapped.m_TexMatrix.m_Flags = Flags(TextureMatrix::FromPosition);
    const struct
    {
        const char* name;
        u32 rs;
        TF::RenderLayer layer;
        int nVertex;
        Vector2 uv;
        float texW;
    } cases[] = {
        {"third material's pair", 0x6, MaterialLayer(TF::LF_Textured, 6), 1, Vector2(0.17f, 0.18f), 0.5f},
        {"environment map through the matrix", 0x46, envThroughMatrix, 0, Vector2(1.5f, 0.5f), 0.5f},
        {"world-mapped position", 0x6, worldMapped, 1, Vector2(0.0f, 2.0f), 0.5f},
        {"projected 0x41", 0x4, DynamicRenderLayer(2, 0x41), 2, Vector2(2.0f, 0.0f), 0.5f},
        {"projected 0x45", 0x4, DynamicRenderLayer(2, 0x45), 2, Vector2(1.0f, 0.0f), 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        // The viewer sits at z −5 and all three vertices at the origin, so every environment
        // lookup sees the same reflection.
        TF::viewPos = Vector3(0.0f, 0.0f, -5.0f);
        geometry.faces = {MakeFace()};
        for (int n = 0; n < 3; ++n)
            geometry.faces[0].pos[n] = Vector3(0.0f, 0.0f, 0.0f); // reflection straight back: (0.5, 0.5)
        DrawWith(c.rs, {c.layer});
        const ScreenVertex& v = Vertex(0, c.nVertex);
        EXPECT_NEAR(v.tex.x, c.uv.x, 1e-6f);
        EXPECT_NEAR(v.tex.y, c.uv.y, 1e-6f);
        // Coordinates are written with z always 0.
        EXPECT_EQ(v.tex.z, 0.0f);
        EXPECT_EQ(v.tex.w, c.texW);
    }
}

// A layer whose source the face lacks writes no coordinates: rows without the texture bit, a
// kind-0x10 layer's projection (never filled), environment coordinates not fetched.
TEST_F(ScreenFaceListTest, LayersWithoutTheirSourceWriteNoCoordinates)
{
    TF::RenderLayer envKindProjected = DynamicRenderLayer(TF::DK_EnvMap, 0x11);
    // A NaN in the model texture matrix would show up in the coordinates if this projection were
    // applied; the case expects the slots to stay unwritten.
    envKindProjected.m_ModelTexMatrix.m_Matrix.m11 = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        u32 rs;
        TF::RenderLayer layer;
        u32 diffuse;
    } cases[] = {
        {"uv layer without rows", 0x4, DynamicRenderLayer(2, 0x02), 0xFF7F00FF},
        {"environment kind without coordinates", 0x4, DynamicRenderLayer(TF::DK_EnvMap, 0x02), 0xFF7F00FF},
        {"environment kind projected", 0x4, envKindProjected, 0xFF7F00FE},
        {"material environment layer without coordinates", 0x6, MaterialLayer(TF::LF_Textured | TF::LF_EnvMap), 0xFF7F00FE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        geometry.faces = {MakeFace()};
        DrawWith(c.rs, {c.layer});
        // tex.w is still written as 0.5 even when the coordinates are not.
        EXPECT_TRUE(TexUnwritten(Vertex(0, 0)));
        EXPECT_EQ(Vertex(0, 0).tex.w, 0.5f);
        EXPECT_EQ(Diffuse(), c.diffuse) << std::hex << Diffuse();
    }
}

TEST_F(ScreenFaceListTest, LayerColourWords)
{
    TF::RenderLayer later = MaterialLayer(TF::LF_Textured);
    TF::RenderLayer scaled = MaterialLayer(TF::LF_Textured | TF::LF_AlphaScale);
    scaled.m_fBlendLevel = 0.5f;
    const struct
    {
        const char* name;
        u32 rs;
        std::vector<TF::RenderLayer> layers;
        u32 packed;
        float depth; // the projected z, for the depth fade
        Vector3 normal;
        u32 diffuse; // of the last layer
    } cases[] = {
        {"M1 whole float colour", 0x4, {MaterialLayer(0)}, 0, 0.5f, Vector3::AxisZ, 0xFF7F00FE},
        {"M1 packed copied", 0x14, {MaterialLayer(0)}, 0x8040C0FF, 0.5f, Vector3::AxisZ, 0x8040C0FF},
        {"M2 first textured keeps the face alpha", 0x16, {MaterialLayer(TF::LF_Textured, 3)}, 0x8040C080, 0.5f, Vector3::AxisZ, 0x8040C080},
        {"M3 packed alpha scaled", 0x16, {scaled}, 0x8040C0FF, 0.5f, Vector3::AxisZ, 0x8040C07F},
        {"M3 later layer: 128 reads back as 127", 0x16, {MaterialLayer(0), later}, 0x8040C080, 0.5f, Vector3::AxisZ, 0x8040C07F},
        {"M3 later layer: 255 reads back as 254", 0x16, {MaterialLayer(0), later}, 0x8040C0FF, 0.5f, Vector3::AxisZ, 0x8040C0FE},
        {"M3 later layer takes its uv-set alpha", 0x6, {MaterialLayer(TF::LF_Textured), MaterialLayer(TF::LF_Textured, 3)}, 0, 0.5f, Vector3::AxisZ, 0xFF7F000A},
        {"D1 light map without the state bit: whole colour", 0x4, {DynamicRenderLayer(TF::DK_LightMap, 0)}, 0, 0.5f, Vector3::AxisZ, 0xFF7F00FE},
        {"D2 constant colour with depth fade", 0x4, {DynamicRenderLayer(3, 0x11)}, 0, 0.25f, Vector3::AxisZ, 0xFEFEFEBE},
        {"D3 constant colour", 0x4, {DynamicRenderLayer(3, 0x01)}, 0, 0.5f, Vector3::AxisZ, 0xFEFEFEFE},
        {"D4 depth fade 0.25", 0x4, {DynamicRenderLayer(2, 0x11)}, 0, 0.25f, Vector3::AxisZ, 0xFF7F00BF},
        {"D4 depth fade near", 0x4, {DynamicRenderLayer(2, 0x11)}, 0, 0.001f, Vector3::AxisZ, 0xFF7F00FE},
        {"D4 depth fade far", 0x4, {DynamicRenderLayer(2, 0x51)}, 0, 1.5f, Vector3::AxisZ, 0xFF7F0000},
        {"D5 grey, facing", 0x4, {DynamicRenderLayer(2, 0x41)}, 0, 0.5f, Vector3::AxisZ, 0xFEFEFEFF},
        {"D5 grey, turned away", 0x4, {DynamicRenderLayer(2, 0x41)}, 0, 0.5f, -Vector3::AxisZ, 0x000000FF},
        {"D6 normal-dot alpha", 0x4, {DynamicRenderLayer(2, 0x21)}, 0, 0.5f, Vector3(0.0f, 0.6f, 0.5f), 0xFF7F007F},
        {"D7 packed opaque", 0x14, {DynamicRenderLayer(2, 0x01)}, 0x8040C080, 0.5f, Vector3::AxisZ, 0x8040C0FF},
        {"D8 uv layer opaque", 0x4, {DynamicRenderLayer(2, 0x02)}, 0, 0.5f, Vector3::AxisZ, 0xFF7F00FF},
        {"D9 plain layer", 0x4, {DynamicRenderLayer(8, 0x00)}, 0, 0.5f, Vector3::AxisZ, 0xFF7F00FE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        geometry.faces = {MakeFace()};
        TestFace& f = geometry.faces[0];
        for (int n = 0; n < 3; ++n)
        {
            f.packed[n] = c.packed;
            f.proj[n].z = c.depth;
            f.norm[n] = c.normal;
            // Only the case that takes the uv-set alpha reads this: 0.04 × 255 = 10.2 gives 0x0A.
            f.rows[n][2] = 0.04f; // the second uv set's alpha
        }
        DrawWith(c.rs, c.layers);
        // The colour word is read from the pass of the last layer. For example, an alpha-scaled
        // layer at 0.5 turns 0xFF into 0x7F, and a later layer reads 0x80 back as 0x7F.
        EXPECT_EQ(Diffuse(int(c.layers.size()) - 1), c.diffuse) << std::hex << Diffuse(int(c.layers.size()) - 1);
    }
}

TEST_F(ScreenFaceListTest, DetailAndMacroFades)
{
    TF::RenderLayer layer = MaterialLayer(0);
    layer.m_fDetailNear = 10.0f;
    layer.m_fDetailScale = 0.1f;
    layer.m_fDetailLevel = 0.5f;
    layer.m_fMacroNear = 10.0f;
    layer.m_fMacroScale = 0.1f;
    const struct
    {
        float w, detail, macro;
    } cases[] = {{5.0f, 0.5f, 1.0f}, {15.0f, 0.25f, 0.5f}, {20.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        float detail = 1.0f, macro = 1.0f;
        // Both fades multiply the value passed in by 1 − (w − near) × scale, clamped to 0..1.
        // Detail also multiplies by its level: at w 15, 0.5 × (1 − 0.5) = 0.25 for detail and 0.5
        // for macro. At w 20 and beyond, both are 0.
        TF::DetailAlphaCalc(detail, c.w, &layer);
        TF::MacroAlphaCalc(macro, c.w, &layer);
        EXPECT_FLOAT_EQ(detail, c.detail) << c.w;
        EXPECT_FLOAT_EQ(macro, c.macro) << c.w;
    }
}
}
