// The clipped face lists in screen mode: the callback protocol, culling, light-mapped and
// unmapped faces, facing values, and agreement with the screen-space face rasteriser on faces
// that need no clipping.

#include "tests/Common/render/ScreenSpaceTestSupport.h"

namespace
{
using RS = RendererSupport;
using TF = Transformer;

// A face whose three vertices lie beyond the right edge.
TestFace OutsideFace()
{
    // Adding 1000·w to x moves each screen position x/w 1000 pixels right while w stays the same,
    // so all three vertices lie past the same edge. The face is then dropped after ProjVerts,
    // before Color.
    TestFace f = MakeFace();
    for (ProjectedVertex& p : f.proj)
        p.x += 1000.0f * p.w;
    return f;
}

// The face turned the other way.
TestFace Reversed(TestFace f)
{
    // Swapping both the projected and the model positions flips the screen winding and the model
    // normal together.
    std::swap(f.proj[1], f.proj[2]);
    std::swap(f.pos[1], f.pos[2]);
    return f;
}

class ClippedFaceLists : public ScreenSpaceTest
{
protected:
    void SetUp() override
    {
        ScreenSpaceTest::SetUp();
        // Every test starts in screen mode with no texture-coordinate or direction slots. Tests
        // that call Reset() set bScreenMode again afterwards.
        RS::bScreenMode = true;
        ClipVertex::sm_nTCount = 0;
        ClipVertex::sm_nDCount = 0;
    }

    void DrawClipped() { TF::RenderFaceListClipped(&geometry, 0, int(geometry.faces.size())); }

    // The vertices of every pass, as bytes.
    static std::vector<std::vector<u8>> PassVertices()
    {
        std::vector<std::vector<u8>> out;
        for (int j = 0; j < RS::sm_nPassCount; ++j)
        {
            const u8* begin = static_cast<const u8*>(RS::sm_paRenderPass[j].m_paVerts);
            // Each pass contributes Pending(j) vertices of kScreenVertSize bytes, so two runs can
            // be compared pass by pass with ==.
            out.emplace_back(begin, begin + Pending(j) * RS::kScreenVertSize);
        }
        return out;
    }
};

TEST_F(ClippedFaceLists, TheRunStopsOnTwoAndSkipsRefusedOutsideAndBackFacingFaces)
{
    UseLayers({MaterialLayer(TF::LF_Base)});
    TF::renderState = TF::RS_VertexColours;
    // There are seven faces, but face 5 ends the run, so face 6 never reaches any callback.
    geometry.faces = {MakeFace(), MakeFace(), MakeFace(), OutsideFace(), Reversed(MakeFace()), MakeFace(), MakeFace()};
    // nFacePtr 1 makes FacePtr skip the face and 2 ends the run, while bReject makes ProjVerts
    // refuse the face, so face 2 never gets Color.
    geometry.faces[1].nFacePtr = 1;
    geometry.faces[2].bReject = true;
    geometry.faces[5].nFacePtr = 2;
    DrawClipped();
    const std::vector<std::string> calls = {
        "FacePtr 0", "ProjVerts 0", "Color 0", // drawn
        "FacePtr 1",                           // skipped by FacePtr
        "FacePtr 2", "ProjVerts 2",            // refused by ProjVerts
        "FacePtr 3", "ProjVerts 3",            // outside the right edge
        "FacePtr 4", "ProjVerts 4",            // turned away
        "FacePtr 5",                           // the end of the run
    };
    EXPECT_EQ(geometry.calls, calls);
    EXPECT_EQ(totalConsideredTris, 3);
    // Only face 0 reaches the pass: one triangle of three vertices, drawn as indexed triangles.
    EXPECT_EQ(Pending(0), 3);
    EXPECT_EQ(RS::sm_paRenderPass[0].m_nPrimType, RS::IndexedTri);
}

TEST_F(ClippedFaceLists, CutVerticesCarryColoursAndCoordinatesMadeBeforeClipping)
{
    UseLayers({MaterialLayer(TF::LF_Base | TF::LF_Textured)});
    TF::renderState = TF::RS_VertexColours | TF::RS_TexCoords;
    // With two live texture-coordinate slots, rows[..][0] travels with the vertex and is
    // interpolated at the cut.
    ClipVertex::sm_nTCount = 2;
    TestFace f = MakeFace();
    // Vertex 2 at x = 960: the right edge cuts its two edges two thirds of the way out.
    f.proj[2].x = 960.0f * f.proj[2].w;
    // Colour and u both run from 0 at vertex 0 to 0.75 at vertex 2, so at t = 2/3 the cut carries
    // 0.75 × 2/3 = 0.5.
    f.colour[0] = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    f.colour[2] = Vector4(0.75f, 0.75f, 0.75f, 0.75f);
    f.rows[0][0] = 0.0f;
    f.rows[2][0] = 0.75f;
    geometry.faces = {f};
    DrawClipped();
    // Cutting one corner off the triangle leaves a quadrilateral of four vertices.
    ASSERT_EQ(Pending(0), 4);
    int cut = -1;
    // The cut is found by position, as the vertex on the row y = 0 right of x = 0, rather than by
    // its index.
    for (int i = 0; i < 4; ++i)
        if (PassVertex<ScreenVertex>(0, i).pos.y == 0.0f && PassVertex<ScreenVertex>(0, i).pos.x > 0.0f)
            cut = i;
    ASSERT_GE(cut, 0);
    const ScreenVertex& v = PassVertex<ScreenVertex>(0, cut);
    EXPECT_NEAR(v.pos.x, 640.0f, 1e-3f);
    EXPECT_NEAR(v.tex.x, 0.5f, 1e-6f);
    // 0.5 × 255 = 127.5 truncates to 127, in both the top and the bottom byte.
    EXPECT_EQ(v.diffuse >> 24, 127u); // 255 x 0.5
    EXPECT_EQ(v.diffuse & 0xFF, 127u);
}

TEST_F(ClippedFaceLists, DoubleSidedStatesDrawBothOrientations)
{
    UseLayers({MaterialLayer(TF::LF_Base)});
    TF::renderState = TF::RS_VertexColours | TF::RS_TwoSided;
    geometry.faces = {MakeFace(), Reversed(MakeFace())};
    DrawClipped();
    // Under RS_TwoSided neither orientation is culled: two triangles, six pending vertices.
    EXPECT_EQ(Pending(0), 6);
}

TEST_F(ClippedFaceLists, AcrossTheNearPlaneTheModelNormalDecides)
{
    UseLayers({MaterialLayer(TF::LF_Base)});
    TF::renderState = TF::RS_VertexColours;
    // The camera sits at z = −5 in model space, on the −z side of the triangle.
    TF::viewModelPos = Vector3(0.0f, 0.0f, -5.0f);
    // Vertex 2 behind the near plane; the model triangle faces the camera (normal toward -z)
    // one way round and away the other.
    TestFace facing = MakeFace();
    // Both faces share these projected positions and differ only in model winding, so the outcome
    // rests on the model normal. Here (0,1,0)×(1,0,0) = (0,0,−1) points toward the camera, and the
    // swapped face gives (0,0,1).
    facing.proj[2].z = -1.0f;
    facing.pos[0] = Vector3(0, 0, 0);
    facing.pos[1] = Vector3(0, 1, 0);
    facing.pos[2] = Vector3(1, 0, 0);
    TestFace away = facing;
    std::swap(away.pos[1], away.pos[2]);
    geometry.faces = {facing, away};
    DrawClipped();
    // Face 0 fetches its model vertices once, and face 1 is rejected before its colours are asked
    // for.
    EXPECT_EQ(std::count(geometry.calls.begin(), geometry.calls.end(), "Verts 0"), 1);
    EXPECT_EQ(std::count(geometry.calls.begin(), geometry.calls.end(), "Color 1"), 0);
    // The near plane cuts one corner off: a quadrilateral.
    EXPECT_EQ(Pending(0), 4);
}

TEST_F(ClippedFaceLists, AFaceWithoutLightMapCoordinatesDropsOnlyItsOwnLightMapLayer)
{
    // The same faces are drawn unsorted into render passes and, with RS_AlphaSorted, into deferred
    // primitives.
    for (const u32 sorted : {0u, u32(TF::RS_AlphaSorted)})
    {
        Reset();
        RS::bScreenMode = true;
        UseLayers({MaterialLayer(TF::LF_Base | TF::LF_Textured), DynamicRenderLayer(TF::DK_LightMap, 0)});
        TF::renderState = TF::RS_VertexColours | TF::RS_TexCoords | TF::RS_LightMap | sorted;
        // There are four texture slots with the light map in slot 2; faces 0 and 2 have light-map
        // coordinates and face 1 has none.
        ClipVertex::sm_nTCount = 4;
        ClipVertex::sm_nLMIdx = 2;
        geometry.faces = {MakeFace(), MakeFace(), MakeFace()};
        geometry.faces[0].bLightMap = true;
        geometry.faces[2].bLightMap = true;
        DrawClipped();
        // Dropping the light-map layer for face 1 must leave renderState and sm_nTCount as they
        // were set before the draw.
        EXPECT_EQ(TF::renderState & TF::RS_LightMap, u32(TF::RS_LightMap));
        EXPECT_EQ(ClipVertex::sm_nTCount, 4);
        if (sorted)
        {
            ASSERT_EQ(TF::sm_aDeferredPrims.Count(), 3);
            const bool mapped[3] = {true, false, true};
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(TF::sm_aDeferredPrims[i].m_bLightMapTexture, mapped[i]) << i;
            // A light-mapped face is white with its own alpha; the other keeps its colour.
            EXPECT_EQ(DeferredVertex<ScreenVertex>(0).diffuse, 0xFEFEFEFEu);
            EXPECT_EQ(DeferredVertex<ScreenVertex>(6).diffuse, 0xFF7F00FEu);
            EXPECT_EQ(DeferredVertex<ScreenVertex>(3).tex.x, geometry.faces[0].lightMap[0].x);
            continue;
        }
        // Unsorted, the base pass gets all nine vertices, while the light-map pass gets only faces
        // 0 and 2: six vertices in two primitives, with face 2's second vertex at index 4.
        EXPECT_EQ(Pending(0), 9);
        EXPECT_EQ(Pending(1), 6);
        EXPECT_EQ(RS::sm_paRenderPass[1].m_nPrimCount, 2);
        EXPECT_EQ(PassVertex<ScreenVertex>(1, 4).tex.x, geometry.faces[2].lightMap[1].x);
        // Vertex 0 belongs to light-mapped face 0 and vertex 3 to face 1, which keeps its own
        // colour.
        EXPECT_EQ(PassVertex<ScreenVertex>(0, 0).diffuse, 0xFEFEFEFEu);
        EXPECT_EQ(PassVertex<ScreenVertex>(0, 3).diffuse, 0xFF7F00FEu);
    }
}

TEST_F(ClippedFaceLists, PackedFaceColoursAreUnpackedBeforeTheObjectAlpha)
{
    // The face's word 0x804020FF: each byte b becomes b x 0.998 / 255.
    const auto unpacked = [](u32 b, float scale) { return u32(float(b) * (0.998f / 255.0f) * scale * 255.0f); };
    struct Case
    {
        bool bObjectAlpha;
        bool bLightMapped;
        u32 colour;
        const char* what;
    };
    // Object alpha scales only the lowest byte. A light-mapped face turns white, 0xFE per colour
    // byte from 1 × 0.998 × 255 truncated, but keeps its own unpacked lowest byte.
    const Case cases[] = {
        {false, false, unpacked(0x80, 1) << 24 | unpacked(0x40, 1) << 16 | unpacked(0x20, 1) << 8 | unpacked(0xFF, 1), "packed"},
        {true, false, unpacked(0x80, 1) << 24 | unpacked(0x40, 1) << 16 | unpacked(0x20, 1) << 8 | unpacked(0xFF, 0.5f),
         "object alpha"},
        {false, true, 0xFEFEFE00u | unpacked(0xFF, 1), "light-mapped"},
    };
    for (const Case& c : cases)
    {
        Reset();
        RS::bScreenMode = true;
        UseLayers({MaterialLayer(TF::LF_Base), DynamicRenderLayer(TF::DK_LightMap, 0)});
        TF::renderState = TF::RS_VertexColours | TF::RS_PackedColours | (c.bLightMapped ? u32(TF::RS_LightMap) : 0u);
        ClipVertex::sm_nTCount = 2;
        ClipVertex::sm_nLMIdx = 0;
        // The lighter's alpha and the ObjectAlpha flag are set together on every loop turn,
        // including back to 1 and 0.
        Lighter::SetAlpha(c.bObjectAlpha ? 0.5f : 1.0f);
        TF::sm_CurMaterialState.m_dwFlags = c.bObjectAlpha ? MaterialState::ObjectAlpha : 0;
        geometry.faces = {MakeFace()};
        geometry.faces[0].bLightMap = c.bLightMapped;
        DrawClipped();
        ASSERT_EQ(Pending(0), 3) << c.what;
        EXPECT_EQ(PassVertex<ScreenVertex>(0, 1).diffuse, c.colour) << c.what;
    }
}

TEST_F(ClippedFaceLists, FacingValuesAreTheLayerDirectionsAgainstTheNormals)
{
    Transformer::RenderLayer full = DynamicRenderLayer(0, TextureMatrix::FromPosition | TextureMatrix::NormalGrey);
    Transformer::RenderLayer half = full;
    // half differs from full only in its direction, (0, 0, −0.5).
    half.SetDirection(Vector3(0.0f, 0.0f, -0.5f));
    UseLayers({MaterialLayer(TF::LF_Base), full, half});
    TF::renderState = TF::RS_VertexColours;
    // There are two direction slots for the two dynamic layers.
    ClipVertex::sm_nDCount = 2;
    geometry.faces = {MakeFace()};
    DrawClipped();
    // Pass 1 comes out at grey 0xFE (254) and pass 2 at 0x7F (127), so the half-length direction
    // gives half the grey. The lowest byte is 0xFF in both.
    EXPECT_EQ(PassVertex<ScreenVertex>(1, 0).diffuse, 0xFEFEFEFFu);
    EXPECT_EQ(PassVertex<ScreenVertex>(2, 0).diffuse, 0x7F7F7FFFu);
}

TEST_F(ClippedFaceLists, FacesNeedingNoClippingMatchTheScreenRasteriser)
{
    Transformer::RenderLayer second = MaterialLayer(TF::LF_Base | TF::LF_Textured | TF::LF_DetailFade, 3);
    second.m_fDetailNear = 1.0f;
    second.m_fDetailScale = 0.5f;
    second.m_fDetailLevel = 0.75f;
    Transformer::RenderLayer scrolled = MaterialLayer(TF::LF_Base | TF::LF_Textured | TF::LF_TexMatrix);
    // Between them the cases cover a detail layer, a texture matrix with m14 = 0.25, an
    // environment map, lit faces and object alpha, all on faces needing no clipping.
    scrolled.m_TexMatrix.m_Matrix.m14 = 0.25f;
    struct Case
    {
        std::vector<Transformer::RenderLayer> layers;
        u32 renderState;
        bool bObjectAlpha;
        const char* what;
    };
    const Case cases[] = {
        {{MaterialLayer(TF::LF_Base | TF::LF_Textured)}, TF::RS_VertexColours | TF::RS_TexCoords, false, "textured"},
        {{MaterialLayer(TF::LF_Base | TF::LF_Textured), second}, TF::RS_VertexColours | TF::RS_TexCoords, false, "detail"},
        {{scrolled}, TF::RS_VertexColours | TF::RS_TexCoords, false, "texture matrix"},
        {{MaterialLayer(TF::LF_Base | TF::LF_Textured | TF::LF_EnvMap)}, TF::RS_VertexColours | TF::RS_TexCoords | TF::RS_EnvMap,
         false, "environment map"},
        {{MaterialLayer(TF::LF_Base)}, 0, false, "lit"},
        {{MaterialLayer(TF::LF_Base)}, TF::RS_VertexColours, true, "object alpha"},
    };
    for (const Case& c : cases)
    {
        // drawn[0] comes from the clipped list and drawn[1] from the screen-space rasteriser, each
        // run starting from Reset() with identical settings.
        std::vector<std::vector<u8>> drawn[2];
        for (int path = 0; path < 2; ++path)
        {
            Reset();
            RS::bScreenMode = true;
            UseLayers(c.layers);
            TF::renderState = c.renderState;
            // There are five texture slots whenever coordinates are on, and none otherwise.
            ClipVertex::sm_nTCount = (c.renderState & TF::RS_TexCoords) ? 5 : 0;
            Lighter::SetAlpha(c.bObjectAlpha ? 0.5f : 1.0f);
            TF::sm_CurMaterialState.m_dwFlags = c.bObjectAlpha ? MaterialState::ObjectAlpha : 0;
            geometry.faces = {MakeFace(Vector4(0.75f, 0.5f, 0.25f, 0.5f), 2.0f), MakeFace(Vector4(0.5f, 0.25f, 1.0f, 0.998f), 3.0f)};
            if (path == 0)
                DrawClipped();
            else
                Draw(FaceListFunctions::sm_pVerboseFn);
            drawn[path] = PassVertices();
        }
        // Both paths must write byte-identical vertices into every pass, and both faces, six
        // vertices, must land in pass 0.
        EXPECT_EQ(drawn[0], drawn[1]) << c.what;
        EXPECT_EQ(drawn[0][0].size(), 6u * RS::kScreenVertSize) << c.what;
    }
}
}
