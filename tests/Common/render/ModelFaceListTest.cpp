/*
 * Tests RenderFaceListModel by drawing fixture faces through FaceListTest and reading back what
 * lands in each render pass. Each test fills geometry.faces, picks layers with UseLayers, sets
 * Transformer::renderState and calls Draw. It then checks one or more of these: the pending
 * ModelVertex data and prim counts, the geometry's callback log, the batches the back end was
 * sent, or the deferred alpha cache. The passes, render state and material state are Transformer
 * and RendererSupport statics, so every looped case calls Reset before its own setup.
 */
#include <cmath>
#include <limits>

#include "tests/Common/render/FaceListTestSupport.h"

namespace
{
typedef Transformer TF;

struct ModelFaceListTest : FaceListTest
{
    // Reads vertex i of a pass's pending buffer as a ModelVertex.
    const ModelVertex& Vertex(int pass, int i) { return PassVertex<ModelVertex>(pass, i); }
    // A tex field whose two 32-bit words both still hold kSentinelWord counts as never written by
    // the renderer; memcpy compares raw bits, so the check holds whatever float those bits would
    // make.
    static bool TexUnwritten(const ModelVertex& v)
    {
        u32 words[2];
        std::memcpy(words, &v.tex, sizeof words);
        return words[0] == kSentinelWord && words[1] == kSentinelWord;
    }
};

constexpr u32 kVertexColour = 0xFF7F00FE; // (1.0, 0.5, 0.0, 0.998)
// The colour a light-mapped face's vertices get when they are whitened.
constexpr u32 kWhitened = 0xFEFEFEFE;
constexpr u32 kNoTex = 0xFFFFFFFF; // marks "tex not written" in the table

// One layer case of a face: the layer drawn last is the one checked (pass layers - 1).
struct LayerCase
{
    const char* name;
    // Copied into TF::renderState before the draw.
    u32 rs;
    std::vector<TF::RenderLayer> layers;
    // Copied onto the face; true gives it a light-map tile.
    bool bLightMap;
    int nPending;   // vertices left on the checked pass
    u32 diffuse;    // of each vertex
    int texSource;  // -1 unwritten, 0 row pair at the layer's index, 1 light-map coordinates
};

// Draws one face per case; only the pass of the case's last layer is checked.
TEST_F(ModelFaceListTest, EachLayerCaseWritesItsColourAndCoordinates)
{
    const TF::RenderLayer textured = MaterialLayer(TF::LF_Base | TF::LF_Textured);
    const TF::RenderLayer lightMap = DynamicRenderLayer(TF::DK_LightMap, 0);
    // A cases are dynamic layers and B cases material layers. In A1 nothing is pending, so its
    // diffuse and texSource are never read.
    const LayerCase cases[] = {
        {"A1 light map, no tile", 0x22, {textured, lightMap}, false, 0, 0, -1},
        {"A2 light map with tile", 0x22, {textured, lightMap}, true, 3, kWhitened, 1},
        {"A3 constant colour, white", 0x0, {DynamicRenderLayer(3, 0x01)}, false, 3, 0xFFFFFFFF, -1},
        {"A3 constant colour, its colour", 0x0, {DynamicRenderLayer(3, 0x11)}, false, 3, 0xFEFEFEFE, -1},
        {"A4 projected, normal-dot: white", 0x0, {DynamicRenderLayer(2, 0x41)}, false, 3, 0xFFFFFFFF, -1},
        {"A4 projected plain: RGB opaque", 0x0, {DynamicRenderLayer(2, 0x01)}, false, 3, 0xFF7F00FF, -1},
        {"A5 transformed uv", 0x2, {DynamicRenderLayer(2, 0x02)}, false, 3, 0xFF7F00FF, 0},
        {"A5 transformed uv without rows", 0x0, {DynamicRenderLayer(2, 0x02)}, false, 3, 0xFF7F00FF, -1},
        {"A6 other dynamic layer", 0x0, {DynamicRenderLayer(8, 0x00)}, false, 3, kVertexColour, -1},
        {"B1 first textured layer", 0x2, {textured}, false, 3, kVertexColour, 0},
        {"B2 second textured layer", 0x2, {textured, MaterialLayer(TF::LF_Textured, 3)}, false, 3, 0xFF7F0000, 0},
        {"B2 first layer with alpha scale", 0x2, {MaterialLayer(TF::LF_Textured | TF::LF_AlphaScale)}, false, 3, 0xFF7F0000, 0},
        {"B3 untextured layer", 0x2, {MaterialLayer(TF::LF_Base)}, false, 3, kVertexColour, -1},
        {"B3 textured layer without rows", 0x0, {textured}, false, 3, kVertexColour, -1},
    };
    for (const LayerCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        // A fresh face each case, so the previous case's bLightMap does not carry over.
        geometry.faces = {MakeFace()};
        geometry.faces[0].bLightMap = c.bLightMap;
        UseLayers(c.layers);
        TF::renderState = c.rs;
        Draw(&RenderFaceListModel);
        // Index of the last layer, which is also the index of its pass.
        const int j = int(c.layers.size()) - 1;
        ASSERT_EQ(Pending(j), c.nPending);
        // Three vertices per triangle: 3 pending gives 1 primitive, 0 gives 0.
        EXPECT_EQ(RendererSupport::sm_paRenderPass[j].m_nPrimCount, c.nPending / 3);
        // For texSource 0 the vertex's tex must equal rows[n][k] and rows[n][k + 1], where k is
        // this layer's slot.
        const int k = c.layers.back().m_nTexCoordSlot;
        for (int n = 0; n < c.nPending; ++n)
        {
            const ModelVertex& v = Vertex(j, n);
            const TestFace& f = geometry.faces[0];
            EXPECT_EQ(v.diffuse, c.diffuse);
            EXPECT_EQ(v.pos.z, f.pos[n].z);
            EXPECT_EQ(v.norm.z, f.norm[n].z);
            if (c.texSource < 0)
                EXPECT_TRUE(TexUnwritten(v));
            else if (c.texSource == 0)
                EXPECT_TRUE(v.tex.x == f.rows[n][k] && v.tex.y == f.rows[n][k + 1]);
            else
                EXPECT_TRUE(v.tex.x == f.lightMap[n].x && v.tex.y == f.lightMap[n].y);
        }
        // The draw leaves the checked pass current, and sm_bSent stays false because that pass
        // still holds unsent vertices.
        EXPECT_EQ(RendererSupport::sm_pCurrPass, &RendererSupport::sm_paRenderPass[j]);
        EXPECT_FALSE(RendererSupport::sm_bSent);
    }
}

// Colour channels saturate: 1.004 no longer wraps to 0, and not-a-number is 0.
TEST_F(ModelFaceListTest, FloatColoursConvertTruncatedAndSaturated)
{
    // Every NaN channel must come out as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        Vector4 colour;
        u32 word;
    } cases[] = {
        {Vector4(1.0f, 0.5f, 0.0f, 0.998f), 0xFF7F00FE},
        {Vector4(1.004f, 2.0f, -0.5f, 0.001f), 0xFFFF0000},
        {Vector4(nan, 0.25f, 0.75f, nan), 0x003FBF00},
        {Vector4(0.998f, 0.9999f, 0.0039f, 1.0f), 0xFEFE00FF},
    };
    for (const auto& c : cases)
    {
        Reset();
        geometry.faces = {MakeFace(c.colour)};
        // An untextured base layer passes the face colour through unchanged (compare case B3
        // above).
        UseLayers({MaterialLayer(TF::LF_Base)});
        Draw(&RenderFaceListModel);
        EXPECT_EQ(Vertex(0, 0).diffuse, c.word) << std::hex << c.word;
    }
}

TEST_F(ModelFaceListTest, WhiteningAndObjectAlpha)
{
    const struct
    {
        const char* name;
        u32 rs;
        bool bLightMap;
        float objectAlpha;
        u32 packed;
        // Only as many passes as entries are checked, so the light-map pass is checked only in the
        // bLightMap cases.
        std::vector<u32> diffuse; // layers: first textured, second textured, light map
    } cases[] = {
        {"object alpha scales the float alpha", 0x22, false, 0.5f, 0, {0xFF7F007F, 0xFF7F0000}},
        {"whitened before the object alpha", 0x22, true, 0.5f, 0, {0xFEFEFE7F, 0xFEFEFE00, 0xFEFEFE7F}},
        {"whitened packed words keep their alpha", 0x36, true, 1.0f, 0x80402080, {0xFFFFFF80, 0xFFFFFF00, 0xFFFFFF80}},
        {"object alpha leaves packed words alone", 0x36, false, 0.5f, 0x80402080, {0x80402080, 0x80402000}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reset();
        geometry.faces = {MakeFace()};
        geometry.faces[0].bLightMap = c.bLightMap;
        // Fills every packed word of the face with the case's value.
        for (u32& word : geometry.faces[0].packed)
            word = c.packed;
        // Sets the ObjectAlpha flag so that the SetAlpha value takes part.
        TF::sm_CurMaterialState.m_dwFlags = MaterialState::ObjectAlpha;
        Lighter::SetAlpha(c.objectAlpha);
        UseLayers({MaterialLayer(TF::LF_Textured), MaterialLayer(TF::LF_Textured, 3), DynamicRenderLayer(TF::DK_LightMap, 0)});
        TF::renderState = c.rs;
        Draw(&RenderFaceListModel);
        // Vertex 2 of each pass is checked, so the last vertex of the face is covered too.
        for (size_t j = 0; j < c.diffuse.size(); ++j)
            EXPECT_EQ(Vertex(int(j), 2).diffuse, c.diffuse[j]) << j;
        EXPECT_EQ(geometry.faces[0].colour[0].a, 0.998f); // the geometry's colours stay as they were
    }
}

// With face 1's FacePtr result set to 1, that face gets no further callbacks and is not counted,
// but the list goes on to face 2.
TEST_F(ModelFaceListTest, TheCallbacksComeInTheirOrder)
{
    geometry.faces = {MakeFace(), MakeFace(), MakeFace()};
    geometry.faces[1].nFacePtr = 1;
    UseLayers({MaterialLayer(TF::LF_Textured)});
    // Under render state 0x36 the log shows every per-face callback, in this order.
    TF::renderState = 0x36;
    Draw(&RenderFaceListModel);
    EXPECT_EQ(geometry.calls, (std::vector<std::string>{"FacePtr 0", "TexCoords 0", "LightMap 0", "LightingData 0",
                                                        "Color 0", "FacePtr 1", "FacePtr 2", "TexCoords 2",
                                                        "LightMap 2", "LightingData 2", "Color 2"}));
    // Only the two faces that were drawn count, giving 2 × 3 = 6 pending vertices.
    EXPECT_EQ(totalConsideredTris, 2);
    EXPECT_EQ(Pending(0), 6);
}

TEST_F(ModelFaceListTest, StopResultEndsTheListAtOnce)
{
    geometry.faces = {MakeFace(), MakeFace()};
    // A FacePtr result of 2 ends the list: face 1 is never asked, nothing is counted or left
    // pending, and sm_bSent is true.
    geometry.faces[0].nFacePtr = 2;
    UseLayers({MaterialLayer(0)});
    Draw(&RenderFaceListModel);
    EXPECT_EQ(geometry.calls, std::vector<std::string>{"FacePtr 0"});
    EXPECT_EQ(totalConsideredTris, 0);
    EXPECT_EQ(Pending(0), 0);
    EXPECT_TRUE(RendererSupport::sm_bSent);
}

// 1024-vertex buffers take 341 triangles; the 342nd sends all passes first.
TEST_F(ModelFaceListTest, TheThreeHundredFortySecondFaceFlushesTheBatch)
{
    geometry.faces.assign(342, MakeFace());
    UseLayers({MaterialLayer(0), MaterialLayer(0)});
    // Faces 0 to 340 give 341 × 3 = 1023 vertices in each pass, which still fits the buffer.
    Draw(&RenderFaceListModel, 0, 341);
    EXPECT_EQ(Pending(0), 1023);
    EXPECT_TRUE(backEnd.m_aSent.empty());
    // Face 341 alone does not fit, so both passes are sent before it is written.
    Draw(&RenderFaceListModel, 341, 1);
    ASSERT_EQ(backEnd.m_aSent.size(), 2u);
    // The second batch sent is pass 1's 1023 vertices at 36 bytes each.
    EXPECT_EQ(backEnd.m_aSent[1].bytes.size(), 1023u * 36u);
    // After the flush, only the 342nd face is pending in each pass.
    EXPECT_EQ(Pending(0), 3);
    EXPECT_EQ(Pending(1), 3);
    EXPECT_EQ(RendererSupport::sm_paRenderPass[1].m_nPrimCount, 1);
}

TEST_F(ModelFaceListTest, UnlockedPassesAreLockedWithoutAFlush)
{
    geometry.faces = {MakeFace()};
    // The false argument leaves the passes unlocked; they are already triangle lists and sm_bSent
    // is false, yet the draw sends nothing.
    UseLayers({MaterialLayer(0)}, false);
    RendererSupport::sm_paRenderPass[0].m_nPrimType = RendererSupport::Tri;
    RendererSupport::sm_bSent = false;
    Draw(&RenderFaceListModel);
    EXPECT_TRUE(backEnd.m_aSent.empty());
    EXPECT_EQ(Pending(0), 3);
}

// Even an empty list makes the passes triangle lists, sending pending vertices of another type
// first (once), unless nothing is pending.
TEST_F(ModelFaceListTest, AnEmptyListPreparesThePasses)
{
    for (bool bSent : {false, true})
    {
        Reset();
        UseLayers({MaterialLayer(0), MaterialLayer(0)});
        for (int j = 0; j < 2; ++j)
            RendererSupport::sm_paRenderPass[j].m_nPrimType = RendererSupport::Strip;
        RendererSupport::sm_bSent = bSent;
        // Zero faces starting at face 0.
        Draw(&RenderFaceListModel, 0, 0);
        // With sm_bSent false each of the two passes is sent once; with it true none is.
        EXPECT_EQ(backEnd.m_aSent.size(), bSent ? 0u : 2u);
        EXPECT_EQ(RendererSupport::sm_paRenderPass[1].m_nPrimType, RendererSupport::Tri);
    }
}

// Deferred faces: world positions, model normals, and a face without a tile records no page,
// its light-map slots holding position and normal only.
TEST_F(ModelFaceListTest, AlphaSortedFacesGoToTheAlphaCache)
{
    geometry.faces = {MakeFace()};
    UseLayers({MaterialLayer(TF::LF_Textured), DynamicRenderLayer(TF::DK_LightMap, 0)});
    // An identity rotation with translation (10, 20, 30). model2worldIdent is false so the writer
    // does not skip the transform.
    TF::model2world = Matrix3::I;
    TF::model2world.SetTranslation(Vector3(10.0f, 20.0f, 30.0f));
    TF::model2worldIdent = false;
    TF::renderState = TF::RS_AlphaSorted | TF::RS_TexCoords | TF::RS_LightMap;
    Draw(&RenderFaceListModel);
    // The draw leaves the alpha-sorted render state as it found it.
    EXPECT_EQ(TF::renderState, TF::RS_AlphaSorted | TF::RS_TexCoords | TF::RS_LightMap);
    ASSERT_EQ(TF::sm_aDeferredPrims.Count(), 1);
    const TF::DeferredPrim& prim = TF::sm_aDeferredPrims[0];
    EXPECT_FALSE(prim.m_bLightMapTexture);
    // The light-map layer is the second layer, so its pass is 1.
    EXPECT_EQ(prim.m_nLightMapPass, 1);
    // Three vertices for the textured layer plus three light-map slots.
    EXPECT_EQ(prim.m_nEnd - prim.m_nStart, 6);
    // Deferred faces write nothing to the pass.
    EXPECT_EQ(Pending(0), 0);
    for (int i = 0; i < 6; ++i)
    {
        const ModelVertex& v = DeferredVertex<ModelVertex>(i);
        const TestFace& f = geometry.faces[0];
        EXPECT_EQ(v.pos.x, f.pos[i % 3].x + 10.0f);
        EXPECT_EQ(v.pos.z, f.pos[i % 3].z + 30.0f);
        // The normal is not moved by the translation.
        EXPECT_EQ(v.norm.z, 1.0f);
        EXPECT_EQ(v.diffuse, i < 3 ? kVertexColour : kSentinelWord);
    }

    // Drawn again with a tile, this makes a second prim whose vertices start at 6, so vertex 9 is
    // its first light-map slot.
    geometry.faces[0].bLightMap = true;
    Draw(&RenderFaceListModel);
    EXPECT_TRUE(TF::sm_aDeferredPrims[1].m_bLightMapTexture);
    EXPECT_EQ(DeferredVertex<ModelVertex>(9).diffuse, kWhitened);
}
}
