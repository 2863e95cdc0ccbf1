// Clipped polygon emission: the fans each render layer writes into its pass or into the alpha
// cache, the colour and coordinate rules of the layer kinds, and clipped screen triangles.

#include <cmath>

#include "Common/math/Plane.h"
#include "Common/render/FaceListSupport.h"

#include "tests/Common/render/ScreenSpaceTestSupport.h"

namespace
{
using RS = RendererSupport;
using TF = Transformer;

// Checks the vertices, indices and alpha-cache blocks that ClippedTri_Emit,
// ClippedTri_EmitDeferred and RenderClippedTri produce from the clip list. Each test fills
// clip-list slots, picks render layers with UseLayers and a primitive type, emits, then reads pass
// memory, deferred prims or the back end's sent batches. ClippedEmission sets a fixed clip-vertex
// layout that the layer kinds index into. ClippedTriangles builds on it with one textured layer
// and model-space triangles. Tests that need a fresh state call Reset and then turn screen mode
// back on before emitting.
const Vector4 kOrange(1.0f, 0.5f, 0.0f, 0.25f);

// Truncates rather than rounds, as the emitter's expected bytes do: 0.25 gives 63.75 and so 63,
// and 0.5 gives 127.
u32 ByteOf(float v)
{
    return u32(v * 255.0f);
}

// Copies the float's bit pattern so a field can be compared exactly with kSentinelWord, showing
// the emitter never wrote it.
u32 Bits(float f)
{
    u32 u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// Screen mode, the clip vertex layout of two materials (pair, then a triple) and a polygon of up
// to eight vertices around (320, 240) at depths w = 2 + i.
class ClippedEmission : public ScreenSpaceTest
{
protected:
    // The clip-vertex layout the layers index into: the pair at tex[0..1], the triple (alpha, u,
    // v) at tex[2..4], the environment pair at 5 and 6 and the light-map pair at 7 and 8, nine
    // floats in all, plus two facing values.
    void SetUp() override
    {
        ScreenSpaceTest::SetUp();
        RS::bScreenMode = true;
        TF::viewPos = Vector3(0.0f, 0.0f, 0.0f);
        ClipVertex::sm_nTCount = 9;
        ClipVertex::sm_nEMIdx = 5;
        ClipVertex::sm_nLMIdx = 7;
        ClipVertex::sm_nDCount = 2;
    }

    // Stores each corner pre-multiplied by its w so that dividing gives the circle point. For
    // example, vertex 1 of a triangle has w = 3 and x = (320 - 50) * 3 = 810.
    static void Polygon(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const float a = 6.2831853f * float(i) / float(n);
            const float w = 2.0f + float(i);
            Slot(i, Vector4((320.0f + 100.0f * std::cos(a)) * w, (240.0f + 100.0f * std::sin(a)) * w, 0.5f * w, w), kOrange,
                 Vector2(0.1f * float(i), 0.2f));
            ClipVertex& v = TF::clipList[i];
            // Each float gets a distinct value, so a wrong index shows up in the result: vertex 1,
            // k = 3 gives 0.13.
            for (int k = 2; k < 15; ++k)
                v.tex[k] = 0.01f * float(10 * i + k);
            // Both facing values default to a layer half facing (0.5) and a quarter facing (0.25).
            v.dot[0] = -0.5f;
            v.dot[1] = -0.25f;
        }
    }

    // Reads the indices the pass has written so far, from the start of its buffer to its next free
    // slot.
    static std::vector<int> Indices(int j)
    {
        const RS::RenderPass& pass = RS::sm_paRenderPass[j];
        return std::vector<int>(pass.m_paIndices, pass.m_pNextIndex);
    }

    // The fan around the first of n vertices numbered from first.
    static std::vector<int> Fan(int first, int n)
    {
        std::vector<int> out;
        // n vertices give n - 2 triangles: Fan(3, 7) is (3,4,5), (3,5,6), (3,6,7), (3,7,8),
        // (3,8,9).
        for (int k = 1; k + 1 < n; ++k)
            out.insert(out.end(), {first, first + k, first + k + 1});
        return out;
    }

    // Vertex i of pass j, read as a screen vertex.
    static const ScreenVertex& Vertex(int j, int i) { return PassVertex<ScreenVertex>(j, i); }
};

// Two polygons emitted one after the other must share each layer's pass, with the second fan
// numbered on from the first's three vertices.
TEST_F(ClippedEmission, EachLayerWritesAFanOfTheWholePolygonIntoItsPass)
{
    UseLayers({MaterialLayer(TF::LF_Base | TF::LF_Textured), MaterialLayer(TF::LF_Base | TF::LF_Textured, 3)});
    TF::renderState = TF::RS_TexCoords;
    RS::SetPrimType(RS::IndexedTri);
    for (int n : {3, 7})
    {
        Polygon(n);
        TF::ClippedTri_Emit(n);
    }
    for (int j = 0; j < 2; ++j)
    {
        EXPECT_EQ(Pending(j), 10) << "pass " << j;
        // One triangle from the triangle and five from the heptagon, 3 + 7 = 10 vertices.
        EXPECT_EQ(RS::sm_paRenderPass[j].m_nPrimCount, 1 + 5) << "pass " << j;
        std::vector<int> fans = Fan(0, 3);
        const std::vector<int> heptagon = Fan(3, 7);
        fans.insert(fans.end(), heptagon.begin(), heptagon.end());
        EXPECT_EQ(Indices(j), fans) << "pass " << j;
    }
    // The heptagon's vertex 4 in each pass: the divided position, rw as rhw, the layer's pair.
    const ClipVertex& v = TF::clipList[4];
    for (int j = 0; j < 2; ++j)
    {
        // Pass vertex 7 is the heptagon's vertex 4, because the triangle used pass vertices 0 to
        // 2.
        const ScreenVertex& s = Vertex(j, 3 + 4);
        EXPECT_EQ(s.pos.x, v.pos.x * v.rw);
        EXPECT_EQ(s.pos.z, v.pos.z * v.rw);
        EXPECT_EQ(s.tex.w, v.rw);
        EXPECT_EQ(s.tex.z, 0.0f);
    }
    // Layer 0 reads the pair; layer 1, with slot 3, reads u and v from tex[3] and tex[4].
    EXPECT_EQ(Vertex(0, 7).tex.x, v.tex[0]);
    EXPECT_EQ(Vertex(1, 7).tex.x, v.tex[3]);
    EXPECT_EQ(Vertex(1, 7).tex.y, v.tex[4]);
    // Emitting into passes with room sends nothing to the back end.
    EXPECT_TRUE(backEnd.m_aSent.empty());
}

TEST_F(ClippedEmission, TheFirstMaterialLayerKeepsTheColourLaterOnesTakeTheirOwnAlpha)
{
    UseLayers({MaterialLayer(TF::LF_Base | TF::LF_Textured), MaterialLayer(TF::LF_Base | TF::LF_Textured, 3),
               MaterialLayer(TF::LF_Base)});
    TF::renderState = TF::RS_TexCoords;
    RS::SetPrimType(RS::IndexedTri);
    Polygon(3);
    TF::ClippedTri_Emit(3);
    // kOrange's rgb bytes: 1.0 gives 0xFF, 0.5 gives 0x7F and 0 gives 0x00, with the alpha in the
    // low byte.
    const u32 rgb = 0xFF7F0000u;
    for (int i = 0; i < 3; ++i)
    {
        // The first layer keeps kOrange's alpha, 0.25, which gives 63.
        EXPECT_EQ(Vertex(0, i).diffuse, rgb | ByteOf(kOrange.a)) << i;
        // The triple's alpha, one float before the layer's u.
        EXPECT_EQ(Vertex(1, i).diffuse, rgb | ByteOf(TF::clipList[i].tex[2])) << i;
        // An untextured layer after the first: the colour's alpha, no coordinates.
        EXPECT_EQ(Vertex(2, i).diffuse, rgb | ByteOf(kOrange.a)) << i;
        // With no coordinates for this layer the slot keeps its sentinel.
        EXPECT_EQ(Bits(Vertex(2, i).tex.x), kSentinelWord) << i;
    }
}

TEST_F(ClippedEmission, DetailAndMacroFadesFollowTheViewDepth)
{
    // Fades from depth 8 over 4 units: the polygon's four vertices lie at d = -1, 0, 0.5 and 1.
    Transformer::RenderLayer detail = MaterialLayer(TF::LF_Base | TF::LF_DetailFade);
    detail.m_fDetailNear = 8.0f;
    detail.m_fDetailScale = 0.25f;
    detail.m_fDetailLevel = 0.5f;
    Transformer::RenderLayer macro = MaterialLayer(TF::LF_Base | TF::LF_MacroFade);
    macro.m_fMacroNear = 8.0f;
    macro.m_fMacroScale = 0.25f;
    Transformer::RenderLayer blend = MaterialLayer(TF::LF_Base | TF::LF_AlphaScale);
    blend.m_fBlendLevel = 0.5f;
    UseLayers({detail, macro, blend});
    RS::SetPrimType(RS::IndexedTri);
    // Depth 4 gives d = (4 - 8) * 0.25 = -1, and depth 12 gives (12 - 8) * 0.25 = 1. Corner i sits
    // at screen point (100 or 200, 100 or 200) once divided.
    const float depths[4] = {4.0f, 8.0f, 10.0f, 12.0f};
    const Vector4 colour(0.5f, 0.5f, 0.5f, 0.8f);
    for (int i = 0; i < 4; ++i)
        Slot(i, Vector4(100.0f * float(i % 2 + 1) * depths[i], 100.0f * float(i / 2 + 1) * depths[i], 0.5f * depths[i], depths[i]),
             colour, Vector2(0, 0));
    TF::ClippedTri_Emit(4);
    struct Expect
    {
        float detail, macro;
    };
    // Negative d acts as 0. At d = 0.5 the detail alpha is 0.8 * 0.5 * 0.5 = 0.2 and the macro
    // alpha 0.8 * 0.5 = 0.4.
    const Expect expected[4] = {
        {0.8f * 0.5f, 0.8f},                   // before the near distance
        {0.8f * 0.5f, 0.8f},                   // d = 0: the detail level, the macro unchanged
        {0.8f * (0.5f * (1.0f - 0.5f)), 0.8f * (1.0f - 0.5f)},
        {0.0f, 0.0f},                          // d = 1: gone
    };
    for (int i = 0; i < 4; ++i)
    {
        // Only the low byte, the alpha, is compared, since these layers change nothing else.
        EXPECT_EQ(Vertex(0, i).diffuse & 0xFF, ByteOf(expected[i].detail)) << "detail, vertex " << i;
        EXPECT_EQ(Vertex(1, i).diffuse & 0xFF, ByteOf(expected[i].macro)) << "macro, vertex " << i;
        EXPECT_EQ(Vertex(2, i).diffuse & 0xFF, ByteOf(0.8f * 0.5f)) << "blend level, vertex " << i;
    }
}

TEST_F(ClippedEmission, FacingDrivenLayersReadTheirOwnFacingValue)
{
    // Both layers compute from the position and carry no dynamic flags; only the facing kind
    // differs.
    Transformer::RenderLayer grey = DynamicRenderLayer(0, TextureMatrix::FromPosition | TextureMatrix::NormalGrey);
    Transformer::RenderLayer alpha = DynamicRenderLayer(0, TextureMatrix::FromPosition | TextureMatrix::NormalAlpha);
    UseLayers({MaterialLayer(TF::LF_Base), grey, alpha});
    RS::SetPrimType(RS::IndexedTri);
    Polygon(3);
    // Vertex 0 faces the layers fully (clamped to 0.998), vertex 1 away (0).
    TF::clipList[0].dot[0] = -2.0f;
    TF::clipList[1].dot[0] = 0.5f;
    TF::clipList[1].dot[1] = 0.5f;
    TF::ClippedTri_Emit(3);
    // The grey layer reads dot[0] negated: -2 is held at 0.998 and gives 254, 0.5 turns negative
    // and gives 0, and the default -0.5 gives 127.
    const u32 greys[3] = {254, 0, 127};
    // The alpha layer reads dot[1]: the default -0.25 gives 0.25 and so 63, and 0.5 gives 0.
    const u32 alphas[3] = {63, 0, 63};
    for (int i = 0; i < 3; ++i)
    {
        // Grey fills the three colour bytes and leaves the alpha at 0xFF.
        EXPECT_EQ(Vertex(1, i).diffuse, greys[i] << 24 | greys[i] << 16 | greys[i] << 8 | 0xFF) << i;
        // The alpha layer keeps kOrange's rgb and takes the facing value as alpha.
        EXPECT_EQ(Vertex(2, i).diffuse, 0xFF7F0000u | alphas[i]) << i;
    }
}

TEST_F(ClippedEmission, ComputedLayersGenerateCoordinatesFromTheScreenPosition)
{
    // The identity matrix: u, v, r, q are the homogeneous x, y, z, w.
    struct Case
    {
        u32 kind;
        u32 dynamicFlags;
        const char* what;
    };
    const Case cases[] = {
        {TextureMatrix::FromPosition, 0, "plain"},
        {TextureMatrix::FromPosition | TextureMatrix::Divide, 0, "projective"},
        {TextureMatrix::FromPosition | TextureMatrix::Divide | TextureMatrix::DepthFade, 0, "depth fade"},
        {TextureMatrix::FromPosition | TextureMatrix::Divide | TextureMatrix::Sphere, 0, "sphere"},
        {TextureMatrix::FromPosition | TextureMatrix::Divide, TF::DK_Colour, "own colour"},
        {TextureMatrix::FromPosition | TextureMatrix::Divide | TextureMatrix::DepthFade, TF::DK_Colour, "own colour, fade"},
    };
    for (const Case& c : cases)
    {
        // Reset clears the screen mode as well, so it is set again before the layers are built.
        Reset();
        RS::bScreenMode = true;
        Transformer::RenderLayer layer = DynamicRenderLayer(c.dynamicFlags, c.kind);
        layer.SetColour(Vector4(0.5f, 0.25f, 1.0f, 0.8f));
        UseLayers({MaterialLayer(TF::LF_Base), layer});
        RS::SetPrimType(RS::IndexedTri);
        Polygon(3);
        TF::ClippedTri_Emit(3);
        const ClipVertex& v = TF::clipList[1];
        const ScreenVertex& s = Vertex(1, 1);
        // Polygon puts z at 0.5 * w, so the divided r is 0.5 for every vertex; for vertex 1, u is
        // 810 / 3 = 270.
        const bool bDivide = c.kind & TextureMatrix::Divide;
        float u = bDivide ? v.pos.x / v.pos.w : v.pos.x;
        float w = bDivide ? v.pos.y / v.pos.w : v.pos.y;
        const float r = bDivide ? v.pos.z / v.pos.w : v.pos.z;
        // The sphere map scales u and v about 0.5 by 1 / sqrt(1 - r * r), which is 1 / sqrt(0.75)
        // for r = 0.5.
        if (c.kind & TextureMatrix::Sphere)
        {
            const float k = std::sqrt(1.0f - r * r);
            u = 0.5f + (u - 0.5f) / k;
            w = 0.5f + (w - 0.5f) / k;
        }
        EXPECT_NEAR(s.tex.x, u, 1e-3f * std::fabs(u)) << c.what;
        EXPECT_NEAR(s.tex.y, w, 1e-3f * std::fabs(w)) << c.what;
        // A projective layer multiplies rhw by the vertex's w; a plain one keeps rhw.
        EXPECT_NEAR(s.tex.w, bDivide ? v.rw * v.pos.w : v.rw, 1e-6f) << c.what;
        EXPECT_EQ(s.pos.x, v.pos.x * v.rw) << c.what;
        const bool bFade = c.kind & TextureMatrix::DepthFade;
        // Without its own colour the layer takes kOrange's rgb, with an alpha of 0xFF, or 1 - r =
        // 0.5 (127) under the depth fade.
        u32 expected = 0xFF7F0000u | (bFade ? ByteOf(1.0f - r) : 0xFF);
        // With its own colour, (0.5, 0.25, 1.0) gives 0x7F3FFF, and the alpha is 0.8 (204), or 0.4
        // (102) with the fade.
        if (c.dynamicFlags & TF::DK_Colour)
            expected = 0x7F3FFF00u | (bFade ? ByteOf((1.0f - r) * 0.8f) : ByteOf(0.8f));
        EXPECT_EQ(s.diffuse, expected) << c.what;
    }
}

TEST_F(ClippedEmission, TransformedPairLayersTakeTheirPairOrTheEnvironmentMaps)
{
    // FromUV runs the layer's pair through its matrix; the translation in m14 adds 0.5 to u and
    // leaves v alone.
    Transformer::RenderLayer own = DynamicRenderLayer(0, TextureMatrix::FromUV);
    own.m_TexMatrix.m_Matrix.m14 = 0.5f; // u + 0.5
    own.m_nTexCoordSlot = 3;
    // The copy differs only in its dynamic flag, so the same matrix is applied to the environment
    // pair at sm_nEMIdx.
    Transformer::RenderLayer env = own;
    env.m_dwDynamicFlags = TF::DK_EnvMap;
    Transformer::RenderLayer plain = DynamicRenderLayer(0, 0);
    UseLayers({MaterialLayer(TF::LF_Base), own, env, plain});
    RS::SetPrimType(RS::IndexedTri);
    Polygon(3);
    TF::ClippedTri_Emit(3);
    const ClipVertex& v = TF::clipList[2];
    EXPECT_EQ(Vertex(1, 2).tex.x, v.tex[3] + 0.5f);
    EXPECT_EQ(Vertex(1, 2).tex.y, v.tex[4]);
    EXPECT_EQ(Vertex(2, 2).tex.x, v.tex[ClipVertex::sm_nEMIdx] + 0.5f);
    EXPECT_EQ(Vertex(2, 2).tex.y, v.tex[ClipVertex::sm_nEMIdx + 1]);
    // A transformed layer keeps kOrange's rgb and forces the alpha to 0xFF.
    EXPECT_EQ(Vertex(1, 2).diffuse, 0xFF7F00FFu);
    // Neither generated nor transformed: the whole colour and no coordinates.
    EXPECT_EQ(Vertex(3, 2).diffuse, 0xFF7F0000u | ByteOf(kOrange.a));
    EXPECT_EQ(Bits(Vertex(3, 2).tex.x), kSentinelWord);
}

TEST_F(ClippedEmission, ALightMapLayerDrawsOnlyWhileLightMapsAreOn)
{
    struct Case
    {
        u32 renderState;
        int verts;
        u32 colour;
    };
    // With light maps off the layer writes no vertices, indices or triangles; with them on it
    // writes one of two white values, depending on RS_PackedColours.
    const Case cases[] = {
        {0, 0, 0},
        {TF::RS_LightMap, 5, 0xFEFEFEFE},
        {TF::RS_LightMap | TF::RS_PackedColours, 5, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
    {
        Reset();
        RS::bScreenMode = true;
        UseLayers({MaterialLayer(TF::LF_Base), DynamicRenderLayer(TF::DK_LightMap, 0), MaterialLayer(TF::LF_Base)});
        TF::renderState = c.renderState;
        RS::SetPrimType(RS::IndexedTri);
        Polygon(5);
        TF::ClippedTri_Emit(5);
        // The pentagon needs 5 vertices and Fan(0, 5)'s 9 indices.
        EXPECT_EQ(Pending(1), c.verts) << c.renderState;
        EXPECT_EQ(int(Indices(1).size()), c.verts ? 9 : 0) << c.renderState;
        EXPECT_EQ(RS::sm_paRenderPass[1].m_nPrimCount, c.verts ? 3 : 0) << c.renderState;
        // The material layer after the light map is written whatever the state, so skipping the
        // light map must not shift the later passes.
        EXPECT_EQ(RS::sm_paRenderPass[2].m_nPrimCount, 3) << c.renderState;
        EXPECT_EQ(Indices(2), Fan(0, 5)) << c.renderState;
        if (!c.verts)
            continue;
        const ClipVertex& v = TF::clipList[3];
        EXPECT_EQ(Vertex(1, 3).diffuse, c.colour);
        // The light-map layer reads the pair at sm_nLMIdx, tex[7] and tex[8].
        EXPECT_EQ(Vertex(1, 3).tex.x, v.tex[ClipVertex::sm_nLMIdx]);
        EXPECT_EQ(Vertex(1, 3).tex.y, v.tex[ClipVertex::sm_nLMIdx + 1]);
    }
}

TEST_F(ClippedEmission, DeferredPolygonsAreOneFanWithABlockPerLayer)
{
    // The same polygon is deferred with light maps off and on.
    for (const u32 lightMaps : {0u, u32(TF::RS_LightMap)})
    {
        Reset();
        RS::bScreenMode = true;
        UseLayers({MaterialLayer(TF::LF_Base | TF::LF_Textured), DynamicRenderLayer(TF::DK_LightMap, 0),
                   MaterialLayer(TF::LF_Base | TF::LF_Textured, 3)});
        TF::renderState = TF::RS_AlphaSorted | TF::RS_TexCoords | lightMaps;
        Polygon(5);
        TF::ClippedTri_EmitDeferred(5);
        ASSERT_EQ(TF::sm_aDeferredPrims.Count(), 1);
        const TF::DeferredPrim& prim = TF::sm_aDeferredPrims[0];
        EXPECT_EQ(prim.m_nType, RS::Fan);
        // Three layers of five vertices each: blocks start at 0 (layer 0), 5 (light map) and 10
        // (layer 2).
        EXPECT_EQ(prim.m_nEnd - prim.m_nStart, 15);
        EXPECT_EQ(prim.m_bLightMapTexture, lightMaps != 0);
        EXPECT_EQ(TF::sm_nDeferredVerts, 15);
        for (int i = 0; i < 5; ++i)
        {
            const ClipVertex& v = TF::clipList[i];
            // The first block takes the first layer's pair.
            EXPECT_EQ(DeferredVertex<ScreenVertex>(i).tex.x, v.tex[0]) << i;
            // Without light maps the light-map block stays in place, positions only, so the
            // depth sort reads depths.
            const ScreenVertex& mapped = DeferredVertex<ScreenVertex>(5 + i);
            EXPECT_EQ(mapped.pos.z, v.pos.z * v.rw) << i;
            if (lightMaps)
                EXPECT_EQ(mapped.tex.x, v.tex[ClipVertex::sm_nLMIdx]) << i;
            else
                EXPECT_EQ(Bits(mapped.tex.x), kSentinelWord) << i;
            // The last block takes layer 2's slot-3 coordinates.
            EXPECT_EQ(DeferredVertex<ScreenVertex>(10 + i).tex.x, v.tex[3]) << i;
        }
        // Nothing reached the passes.
        EXPECT_EQ(Pending(0), 0);
    }
}

// Before a polygon is written, the emitter sends the pass if the vertices, the indices or the
// 16-bit vertex numbers would run out, so all of the polygon lands in one fill.
TEST_F(ClippedEmission, APolygonNeverSpansTwoBufferFills)
{
    struct Case
    {
        int vertsLeft;
        int indicesLeft;
        int vertexNumber; // of the pass's next vertex
        bool bSend;
    };
    // Room for exactly the pentagon, one vertex or index too few, vertex numbers at the end of
    // what a 16-bit index holds and one past it.
    const Case cases[] = {{5, 9, 0, false}, {4, 9, 0, true}, {5, 8, 0, true}, {5, 9, 0xFFFB, false}, {5, 9, 0xFFFC, true}};
    for (const Case& c : cases)
    {
        Reset();
        RS::bScreenMode = true;
        UseLayers({MaterialLayer(TF::LF_Base), MaterialLayer(TF::LF_Base)});
        RS::SetPrimType(RS::IndexedTri);
        RS::RenderPass& pass = RS::sm_paRenderPass[1];
        // Pass 1 is moved to just short of its limits, leaving exactly the room this case tests.
        pass.m_pNextVert = pass.m_pVertsLimit - c.vertsLeft * pass.m_nVertSize;
        pass.m_pNextIndex = pass.m_pIndexLimit - c.indicesLeft;
        pass.m_nNextVertIndex = c.vertexNumber;
        Polygon(5);
        TF::ClippedTri_Emit(5);
        EXPECT_EQ(!backEnd.m_aSent.empty(), c.bSend) << c.vertsLeft << " " << c.indicesLeft << " " << c.vertexNumber;
        if (!c.bSend)
        {
            // Without a send the pentagon was appended, so its last index is the final vertex's
            // number.
            EXPECT_EQ(pass.m_pNextIndex[-1], u16(c.vertexNumber + 4));
        }
        if (c.bSend)
        {
            // After the send, pass 1 starts again from vertex 0 holding only the pentagon.
            EXPECT_EQ(Pending(1), 5);
            EXPECT_EQ(Indices(1), Fan(0, 5));
            // Pass 0 still counts the pentagon's three triangles.
            EXPECT_EQ(RS::sm_paRenderPass[0].m_nPrimCount, 3);
        }
    }
}

TEST_F(ClippedEmission, WithoutPassMemoryNothingIsWritten)
{
    // Passing false to UseLayers leaves the pass without memory, and with no back end installed
    // nothing can be sent either.
    UseLayers({MaterialLayer(TF::LF_Base)}, false);
    RasterBackEnd::Install(nullptr);
    Polygon(4);
    TF::ClippedTri_Emit(4);
    EXPECT_EQ(RS::sm_paRenderPass[0].m_nPrimCount, 0);
    // The test back end is put back so later checks and teardown find it.
    RasterBackEnd::Install(&backEnd);
}

TEST_F(ClippedEmission, OutsideScreenModeCopiesLandOnTheirModelPoints)
{
    RS::bScreenMode = false;
    Transformer::RenderLayer projected = DynamicRenderLayer(0, TextureMatrix::FromPosition);
    UseLayers({MaterialLayer(TF::LF_Base | TF::LF_Textured), projected});
    // Outside screen mode each pass holds model vertices rather than screen vertices.
    ASSERT_EQ(RS::sm_paRenderPass[0].m_nVertSize, RS::kModelVertSize);
    TF::renderState = TF::RS_TexCoords;
    const Vector3 model[3] = {Vector3(0.5f, 0.25f, 2.0f), Vector3(1.0f, 0.25f, 3.0f), Vector3(0.5f, 1.0f, 4.0f)};
    for (int i = 0; i < 3; ++i)
        Slot(i, ToScreen(model[i]), kOrange, Vector2(0.1f * float(i), 0.5f));
    RS::SetPrimType(RS::IndexedTri);
    TF::ClippedTri_Emit(3);
    for (int i = 0; i < 3; ++i)
    {
        const ModelVertex& v = PassVertex<ModelVertex>(0, i);
        ExpectNear(v.pos, model[i]);
        // Model vertices get a zeroed normal.
        EXPECT_EQ(v.norm.x, 0.0f);
        EXPECT_EQ(v.diffuse, 0xFF7F0000u | ByteOf(kOrange.a));
        EXPECT_EQ(v.tex.x, 0.1f * float(i));
        // The computed layer's matrix takes the model point here.
        EXPECT_NEAR(PassVertex<ModelVertex>(1, i).tex.x, model[i].x, 1e-4f);
        EXPECT_NEAR(PassVertex<ModelVertex>(1, i).tex.y, model[i].y, 1e-4f);
    }
    // The alpha cache holds world points: here the model sits 10 units along x.
    Matrix4 toWorld;
    toWorld.Identity();
    toWorld.m14 = 10.0f;
    // screen2world goes through the model, then moves it 10 units along x, so deferred points are
    // the model points plus (10, 0, 0).
    TF::screen2world = TF::Multiply(toWorld, TF::screen2model);
    TF::renderState |= TF::RS_AlphaSorted;
    TF::ClippedTri_EmitDeferred(3);
    // Two layers of three vertices each.
    ASSERT_EQ(TF::sm_nDeferredVerts, 6);
    for (int i = 0; i < 3; ++i)
        ExpectNear(DeferredVertex<ModelVertex>(i).pos, model[i] + Vector3(10, 0, 0));
}

// RenderClippedTri: culling, clipping and the choice of emitter.
class ClippedTriangles : public ClippedEmission
{
protected:
    // One textured layer reading only the pair, so sm_nTCount drops to 2.
    void SetUp() override
    {
        ClippedEmission::SetUp();
        UseLayers({MaterialLayer(TF::LF_Base | TF::LF_Textured)});
        TF::renderState = TF::RS_TexCoords;
        ClipVertex::sm_nTCount = 2;
    }
    // The triangle of three model points, projected into slots 0..2.
    static void Triangle(const Vector3& a, const Vector3& b, const Vector3& c)
    {
        // Slot i gets the pair (i, 0), which lets later checks tell the vertices apart.
        const Vector3* p[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i)
            Slot(i, ToScreen(*p[i]), kOrange, Vector2(float(i), 0.0f));
    }
};

TEST_F(ClippedTriangles, CullingAgreesInFrontOfAndAcrossTheNearPlane)
{
    const Vector3 a(0, 0, 2), b(1, 0, 2), inFront(0, 1, 2), behind(0, 1, 0.5f);
    struct Case
    {
        Vector3 p[3];
        bool bCull;
        u32 twoSided;
        int verts;
        const char* what;
    };
    // A facing triangle cut by the near plane becomes a quadrilateral of 4 vertices. Two-sided
    // rendering or no culling keeps the away-facing windings, and a triangle of three equal points
    // is culled even though its area is exactly 0.
    const Case cases[] = {
        {{a, inFront, b}, true, 0, 3, "facing, in front"},
        {{a, b, inFront}, true, 0, 0, "facing away, in front"},
        {{a, behind, b}, true, 0, 4, "facing, across the near plane"},
        {{a, b, behind}, true, 0, 0, "facing away, across the near plane"},
        {{a, b, behind}, true, TF::RS_TwoSided, 4, "two-sided"},
        {{a, b, inFront}, false, 0, 3, "no culling asked"},
        {{a, a, a}, true, 0, 0, "area exactly 0"},
    };
    for (const Case& c : cases)
    {
        TF::renderState = TF::RS_TexCoords | c.twoSided;
        // Pending keeps growing across cases, so each case checks only the vertices it added.
        const int before = Pending(0);
        Triangle(c.p[0], c.p[1], c.p[2]);
        // The first argument asks for back-face culling.
        TF::RenderClippedTri(c.bCull, true, false);
        EXPECT_EQ(Pending(0) - before, c.verts) << c.what;
    }
}

TEST_F(ClippedTriangles, TheNearPlaneCullingComparesWorldPointsWithTheWorldCamera)
{
    // The model lies 10 units down the world's y axis; the camera sits at the model's origin.
    const Vector3 offset(0.0f, -10.0f, 0.0f);
    Matrix4 toWorld;
    toWorld.Identity();
    toWorld.m24 = offset.y;
    // The camera in world space sits at (0, -10, 0), which is where the model's origin lands, so
    // the cull must give the same answers as in model space.
    TF::screen2world = TF::Multiply(toWorld, TF::screen2model);
    TF::viewPos = offset;
    TF::viewModelPos = Vector3(0.0f, 0.0f, 0.0f);
    const Vector3 a(0, 0, 2), b(1, 0, 2), behind(0, 1, 0.5f);
    Triangle(a, behind, b);
    TF::RenderClippedTri(true, true, false);
    // The facing winding, cut by the near plane, is kept as a quadrilateral.
    EXPECT_EQ(Pending(0), 4);
    Triangle(a, b, behind);
    TF::RenderClippedTri(true, true, false);
    // The away-facing winding adds nothing, so the count stays at 4.
    EXPECT_EQ(Pending(0), 4);
}

TEST_F(ClippedTriangles, TheClipperShapesThePolygonAndTheTypeChangeFlushesOnce)
{
    // A pending immediate triangle is sent when the indexed fans begin.
    TF::RenderUnClippedTri(Vector4(0, 0, 1, 2), Vector4(0, 2, 1, 2), Vector4(2, 0, 1, 2), Vector2(0, 0), Vector2(0, 0),
                           Vector2(0, 0), kOrange, kOrange, kOrange, false, false);
    // One corner beyond the right edge (x' = 700): a quadrilateral.
    Slot(0, Vector4(600, 100, 1, 1), kOrange, Vector2(0, 0));
    Slot(1, Vector4(700, 200, 1, 1), kOrange, Vector2(1, 0));
    Slot(2, Vector4(600, 300, 1, 1), kOrange, Vector2(0, 1));
    // Changing to indexed triangles sends the pending Tri batch exactly once.
    TF::RenderClippedTri(false, true, false);
    ASSERT_EQ(backEnd.m_aSent.size(), 1u);
    EXPECT_EQ(backEnd.m_aSent[0].nPrimType, RS::Tri);
    EXPECT_EQ(RS::sm_paRenderPass[0].m_nPrimType, RS::IndexedTri);
    EXPECT_EQ(Pending(0), 4);
    EXPECT_EQ(Indices(0), Fan(0, 4));
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(Vertex(0, i).pos.x, 640.0f) << i;
    // A second triangle adds without a send; one wholly outside adds nothing.
    Slot(0, Vector4(10, 10, 1, 1), kOrange, Vector2(0, 0));
    Slot(1, Vector4(10, 20, 1, 1), kOrange, Vector2(0, 0));
    Slot(2, Vector4(20, 10, 1, 1), kOrange, Vector2(0, 0));
    TF::RenderClippedTri(false, true, false);
    EXPECT_EQ(Pending(0), 7);
    for (int i = 0; i < 3; ++i)
        Slot(i, Vector4(700.0f + float(i), 10.0f * float(i), 1, 1), kOrange, Vector2(0, 0));
    TF::RenderClippedTri(false, true, false);
    EXPECT_EQ(Pending(0), 7);
    EXPECT_EQ(backEnd.m_aSent.size(), 1u);
}

TEST_F(ClippedTriangles, UserPlanesGivenInWorldSpaceCutTheTriangle)
{
    // The user plane is given in world space, so the transposed screen-to-world matrix must be
    // ready before SetClipPlane.
    Transformer::Matrix4Transpose(TF::screen2worldT, TF::screen2world);
    TF::ClearClipPlanes();
    ASSERT_EQ(TF::SetClipPlane(Plane(1, 0, 0, -0.5f)), 0); // keeps x >= 0.5
    // Only the general user outcode function tests the user planes.
    TF::outcodeFunc = &TF::ClipOutcodes_GeneralUser;
    Triangle(Vector3(0, 0, 2), Vector3(0, 1, 2), Vector3(1, 0, 3));
    TF::RenderClippedTri(false, true, false);
    // The planes are cleared before any check can fail, so they cannot leak into later tests.
    TF::ClearClipPlanes();
    ASSERT_GE(Pending(0), 3);
    float least = 1.0f;
    for (int i = 0; i < Pending(0); ++i)
    {
        // The vertex carried back from the screen to the model.
        const ScreenVertex& s = Vertex(0, i);
        // tex.w holds rhw, so 1 / rhw recovers w, and multiplying the screen position by it gives
        // the homogeneous point to unproject.
        const float w = 1.0f / s.tex.w;
        const Vector3 p = FaceListSupport::Unproject(TF::screen2model, Vector4(s.pos.x * w, s.pos.y * w, s.pos.z * w, w));
        EXPECT_GE(p.x, 0.5f - 1e-4f) << i;
        least = std::min(least, p.x);
    }
    // The smallest x sitting at 0.5 shows the new edge lies on the plane and does not merely sit
    // inside it.
    EXPECT_NEAR(least, 0.5f, 1e-4f);
}

TEST_F(ClippedTriangles, SortedStatesGoToTheAlphaCacheAndTheFirstLayersMatrixShapesThePairs)
{
    // The first layer's matrix adds 0.5 to v through m24.
    TF::sm_aRenderLayer[0].m_dwFlags |= TF::LF_TexMatrix;
    TF::sm_aRenderLayer[0].m_TexMatrix.m_Matrix.m24 = 0.5f; // v + 0.5
    TF::renderState = TF::RS_TexCoords | TF::RS_AlphaSorted;
    Triangle(Vector3(0, 0, 2), Vector3(0, 1, 2), Vector3(1, 0, 2));
    TF::RenderClippedTri(true, true, false);
    // An alpha-sorted state defers the triangle as one fan and writes nothing into the pass.
    EXPECT_EQ(Pending(0), 0);
    ASSERT_EQ(TF::sm_aDeferredPrims.Count(), 1);
    EXPECT_EQ(TF::sm_aDeferredPrims[0].m_nType, RS::Fan);
    ASSERT_EQ(TF::sm_nDeferredVerts, 3);
    for (int i = 0; i < 3; ++i)
    {
        // u keeps the pair's i, while v becomes 0 + 0.5.
        EXPECT_EQ(DeferredVertex<ScreenVertex>(i).tex.x, float(i));
        EXPECT_EQ(DeferredVertex<ScreenVertex>(i).tex.y, 0.5f);
    }
}
}
