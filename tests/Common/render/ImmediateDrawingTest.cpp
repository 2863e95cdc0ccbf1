// Immediate points, lines and triangles: what reaches the passes, the alpha cache and the back
// end, and the clipping of lines.

#include "tests/Common/render/ScreenSpaceTestSupport.h"

namespace
{
using RS = RendererSupport;

const Vector2 kUV0(0.25f, 0.5f), kUV1(0.75f, 1.0f), kUV2(1.0f, 0.0f);
const Vector4 kRed(1.0f, 0.0f, 0.0f, 0.5f), kGreen(0.0f, 0.998f, 0.0f, 1.0f), kBlue(0.0f, 0.0f, 0.5f, 0.0f);

// Adds nothing to ScreenSpaceTest; the name only groups these tests.
class ImmediateDrawing : public ScreenSpaceTest
{
};

TEST_F(ImmediateDrawing, ModelSpacePrimitivesWritePositionsColoursAndPairs)
{
    // One textured layer under RS_TexCoords makes the vertices carry texture pairs, which
    // ExpectPair checks below.
    UseLayers({MaterialLayer(Transformer::LF_Textured)});
    Transformer::renderState = Transformer::RS_TexCoords;
    // Each change of type sends what was pending, so every primitive starts the pass afresh.
    Transformer::RenderPoint(Vector3(1, 2, 3), kRed);
    // first refers into pass memory and is read before the next draw can overwrite index 0.
    const ModelVertex& first = PassVertex<ModelVertex>(0, 0);
    ExpectNear(first.pos, Vector3(1, 2, 3));
    EXPECT_EQ(first.diffuse, 0xFF00007Fu); // red in the top byte, alpha 127

    Transformer::RenderLine(Vector3(4, 5, 6), Vector3(7, 8, 9), kUV0, kUV1, kRed, kGreen, false);
    // The point was sent when the line came, so the line starts at index 0 and index 1 is its far
    // end, carrying kGreen as 0x00FE00FF.
    ExpectNear(PassVertex<ModelVertex>(0, 1).pos, Vector3(7, 8, 9));
    EXPECT_EQ(PassVertex<ModelVertex>(0, 1).diffuse, 0x00FE00FFu);
    ExpectPair(PassVertex<ModelVertex>(0, 1).tex, kUV1);

    Transformer::RenderTri(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), kUV0, kUV1, kUV2, kRed, kGreen, kBlue, true);
    // The final true makes the triangle flat, so all three vertices take the first colour, kRed.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PassVertex<ModelVertex>(0, i).diffuse, 0xFF00007Fu) << "flat triangle vertex " << i;
    ExpectPair(PassVertex<ModelVertex>(0, 2).tex, kUV2);
    ExpectNear(PassVertex<ModelVertex>(0, 2).pos, Vector3(0, 0, 1));
    // Two sends: the point when the line arrived and the line when the triangle arrived; the
    // triangle itself stays pending.
    EXPECT_EQ(backEnd.m_aSent.size(), 2u);
    EXPECT_EQ(RS::sm_paRenderPass[0].m_nPrimType, RS::Tri);
}

// The back end reads a 3-D vertex's normal whenever lighting is on: every immediate primitive
// writes it (zero, its colour being final), in the passes and in the alpha cache, over memory
// that held something else.
TEST_F(ImmediateDrawing, EveryImmediatePrimitiveWritesTheNormal)
{
    const Vector4 s0 = ToScreen(Vector3(0, 0, 2)), s1 = ToScreen(Vector3(0, 1, 2)), s2 = ToScreen(Vector3(1, 0, 2));
    const struct
    {
        const char* what;
        int nVerts;
        // Lambdas without captures convert to this plain function pointer, so all five cases take
        // the three screen points whether they use them or not.
        void (*draw)(const Vector4&, const Vector4&, const Vector4&);
    } cases[] = {
        {"point", 1, [](const Vector4&, const Vector4&, const Vector4&) { Transformer::RenderPoint(Vector3(1, 2, 3), kRed); }},
        {"line", 2,
         [](const Vector4&, const Vector4&, const Vector4&) {
             Transformer::RenderLine(Vector3(4, 5, 6), Vector3(7, 8, 9), kUV0, kUV1, kRed, kGreen, false);
         }},
        {"triangle", 3,
         [](const Vector4&, const Vector4&, const Vector4&) {
             Transformer::RenderTri(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), kUV0, kUV1, kUV2, kRed, kRed,
                                    kRed, false);
         }},
        {"screen line", 2,
         [](const Vector4& a, const Vector4& b, const Vector4&) {
             Transformer::RenderUnClippedLine(a, b, kUV0, kUV1, kRed, kGreen, false);
         }},
        {"screen triangle", 3,
         [](const Vector4& a, const Vector4& b, const Vector4& c) {
             Transformer::RenderUnClippedTri(a, b, c, kUV0, kUV1, kUV2, kRed, kGreen, kBlue, false, false);
         }},
    };
    for (const auto& c : cases)
        for (const bool sorted : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (sorted ? ", sorted" : ""));
            UseLayers({MaterialLayer(0)});
            SentinelAlphaCache();
            Transformer::renderState = sorted ? u32(Transformer::RS_AlphaSorted) : 0u;
            c.draw(s0, s1, s2);
            const bool deferred = sorted && c.nVerts == 3; // only triangles are sorted
            for (int i = 0; i < c.nVerts; ++i)
            {
                // A sorted triangle is read from the alpha cache; every other case is read from
                // pass 0, starting at index 0.
                const ModelVertex& v = deferred ? DeferredVertex<ModelVertex>(i) : PassVertex<ModelVertex>(0, i);
                // Exact equality: the zero must be written, not come out of a calculation.
                EXPECT_EQ(v.norm.x, 0.0f) << i;
                EXPECT_EQ(v.norm.y, 0.0f) << i;
                EXPECT_EQ(v.norm.z, 0.0f) << i;
            }
        }
}

TEST_F(ImmediateDrawing, TypeChangesFlushOnceAndOnlyThePrimitivesOfAnotherType)
{
    UseLayers({MaterialLayer(0)});
    Transformer::RenderTri(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), kUV0, kUV1, kUV2, kRed, kRed, kRed, false);
    Transformer::RenderTri(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), kUV0, kUV1, kUV2, kRed, kRed, kRed, false);
    // Two triangles of one type accumulate: nothing is sent and six vertices wait in pass 0.
    EXPECT_TRUE(backEnd.m_aSent.empty());
    EXPECT_EQ(Pending(0), 6);
    Transformer::RenderLine(Vector3(4, 5, 6), Vector3(7, 8, 9), kUV0, kUV1, kRed, kGreen, false);
    // Only the change to a line sends, as one batch of the six triangle vertices, 6 *
    // kModelVertSize bytes.
    ASSERT_EQ(backEnd.m_aSent.size(), 1u);
    EXPECT_EQ(backEnd.m_aSent[0].nPrimType, RS::Tri);
    EXPECT_EQ(backEnd.m_aSent[0].bytes.size(), 6u * RS::kModelVertSize);
    // Right after a send a change of type needs no second one.
    RS::Flush();
    // The count is taken after the explicit Flush, so the point must add no further send to it.
    const size_t sent = backEnd.m_aSent.size();
    Transformer::RenderPoint(Vector3(1, 2, 3), kRed);
    EXPECT_EQ(backEnd.m_aSent.size(), sent);
}

TEST_F(ImmediateDrawing, SeveralPassesCountThePrimitiveButOnlyTheFirstTakesItsVertices)
{
    UseLayers({MaterialLayer(0), MaterialLayer(0)});
    Transformer::RenderTri(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), kUV0, kUV1, kUV2, kRed, kRed, kRed, false);
    EXPECT_EQ(RS::sm_paRenderPass[0].m_nPrimCount, 1);
    EXPECT_EQ(RS::sm_paRenderPass[1].m_nPrimCount, 1);
    // Both passes count the triangle, but its three vertices sit only in pass 0.
    EXPECT_EQ(Pending(0), 3);
    EXPECT_EQ(Pending(1), 0);
}

TEST_F(ImmediateDrawing, NothingIsWrittenWithoutPassMemory)
{
    // The false argument leaves the passes without memory and Install(nullptr) removes the back
    // end, so neither draw has anywhere to write.
    UseLayers({MaterialLayer(0)}, false);
    RasterBackEnd::Install(nullptr);
    Transformer::RenderPoint(Vector3(1, 2, 3), kRed);
    Transformer::RenderUnClippedTri(ToScreen(Vector3(0, 0, 2)), ToScreen(Vector3(0, 1, 2)), ToScreen(Vector3(1, 0, 2)),
                                    kUV0, kUV1, kUV2, kRed, kRed, kRed, false, false);
    EXPECT_EQ(RS::sm_paRenderPass[0].m_nPrimCount, 0);
    // The back end is reinstalled before the test ends, so what runs after it still finds one.
    RasterBackEnd::Install(&backEnd);
}

// A material state without materials gives no pass: however much is drawn, nothing is written
// (the first pass's memory, still locked from earlier drawing, holds 1024 vertices).
TEST_F(ImmediateDrawing, NothingIsWrittenWithoutAPass)
{
    UseLayers({MaterialLayer(0)});
    UseLayers({});
    const RS::RenderPass& first = RS::sm_paRenderPass[0];
    const u8* next = first.m_pNextVert;
    // 400 triangles make 1200 vertices, more than the 1024 the memory holds, so the pointer must
    // not move at all.
    for (int i = 0; i < 400; ++i)
        Transformer::RenderTri(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), kUV0, kUV1, kUV2, kRed, kRed, kRed,
                               false);
    EXPECT_EQ(first.m_pNextVert, next);
    EXPECT_EQ(first.m_nPrimCount, 0);
    EXPECT_TRUE(backEnd.m_aSent.empty());
}

TEST_F(ImmediateDrawing, SortedTrianglesGoToTheAlphaCacheInWorldSpace)
{
    UseLayers({MaterialLayer(0)});
    Transformer::renderState = Transformer::RS_AlphaSorted;
    Matrix3 model = Matrix3::I;
    model.SetTranslation(Vector3(10, 20, 30));
    Transformer::model2world = model;
    // Cleared so that the translation of (10, 20, 30) is applied: vertex 1 at (0, 1, 0) must reach
    // the cache at (10, 21, 30).
    Transformer::model2worldIdent = false;
    Transformer::RenderTri(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), kUV0, kUV1, kUV2, kRed, kGreen, kBlue, false);
    // A sorted triangle goes only to the alpha cache, leaving pass 0 with nothing pending.
    EXPECT_EQ(Pending(0), 0);
    ASSERT_EQ(Transformer::sm_nDeferredVerts, 3);
    ExpectNear(DeferredVertex<ModelVertex>(1).pos, Vector3(10, 21, 30));
    // Vertex 2 keeps kBlue: 127 (0x7F) in the blue byte and alpha 0.
    EXPECT_EQ(DeferredVertex<ModelVertex>(2).diffuse, 0x00007F00u);
}

// Outside screen mode the passes hold the 3-D layout: a screen-space triangle arrives there in
// model space, on the points it was projected from.
TEST_F(ImmediateDrawing, ScreenTrianglesOutsideScreenModeReturnToModelSpace)
{
    UseLayers({MaterialLayer(0)});
    // The depths 2, 4 and 3 give each vertex a different projection, so the return to model space
    // is checked per vertex.
    const Vector3 p[3] = {Vector3(0, 0, 2), Vector3(1, 0, 4), Vector3(0, 1, 3)};
    Transformer::RenderUnClippedTri(ToScreen(p[0]), ToScreen(p[1]), ToScreen(p[2]), kUV0, kUV1, kUV2, kRed, kGreen, kBlue,
                                    false, false);
    ASSERT_EQ(Pending(0), 3);
    for (int i = 0; i < 3; ++i)
        ExpectNear(PassVertex<ModelVertex>(0, i).pos, p[i]);
    // The flat flag is off, so vertex 1 keeps its own colour, kGreen.
    EXPECT_EQ(PassVertex<ModelVertex>(0, 1).diffuse, 0x00FE00FFu);

    Transformer::renderState = Transformer::RS_AlphaSorted;
    // Lines are not sorted, so this one goes to pass 0; the type change sends the triangle, which
    // puts the line's ends at indices 0 and 1, and its flat flag gives the far end kRed.
    Transformer::RenderUnClippedLine(ToScreen(p[0]), ToScreen(p[1]), kUV0, kUV1, kRed, kGreen, true);
    ExpectNear(PassVertex<ModelVertex>(0, 1).pos, p[1]);
    EXPECT_EQ(PassVertex<ModelVertex>(0, 1).diffuse, 0xFF00007Fu);
    Transformer::RenderUnClippedTri(ToScreen(p[0]), ToScreen(p[1]), ToScreen(p[2]), kUV0, kUV1, kUV2, kRed, kGreen, kBlue,
                                    false, false);
    ASSERT_EQ(Transformer::sm_nDeferredVerts, 3);
    ExpectNear(DeferredVertex<ModelVertex>(2).pos, p[2]); // screen2world here equals screen2model
}

TEST_F(ImmediateDrawing, ScreenModeWritesTheScreenLayout)
{
    // Set before UseLayers; the assertion confirms the passes took the screen vertex size.
    RS::bScreenMode = true;
    UseLayers({MaterialLayer(Transformer::LF_Textured)});
    ASSERT_EQ(RS::sm_paRenderPass[0].m_nVertSize, RS::kScreenVertSize);
    Transformer::renderState = Transformer::RS_TexCoords;
    const Vector4 p0(20, 40, 1, 2), p1(90, 40, 1.5f, 2), p2(20, 80, 1, 4);
    Transformer::RenderUnClippedTri(p0, p1, p2, kUV0, kUV1, kUV2, kRed, kGreen, kBlue, false, false);
    const ScreenVertex& v = PassVertex<ScreenVertex>(0, 2);
    // The position is divided by the fourth component and tex.w holds its reciprocal: p2 = (20,
    // 80, 1, 4) gives (5, 20, 0.25) and tex.w = 0.25.
    ExpectNear(v.pos, Vector3(5, 20, 0.25f));
    ExpectPair(Vector2(v.tex.x, v.tex.y), kUV2);
    EXPECT_EQ(v.tex.z, 0.0f);
    EXPECT_EQ(v.tex.w, 0.25f);
    EXPECT_EQ(v.diffuse, 0x00007F00u);
}

TEST_F(ImmediateDrawing, CullingDropsBackFacingAndDegenerateScreenTriangles)
{
    UseLayers({MaterialLayer(0)});
    struct Case
    {
        Vector4 p[3];
        bool bCull;
        u32 twoSided;
        bool bDrawn;
        const char* what;
    };
    // The second case lists the first case's corners in reverse order; the third has collinear
    // corners and so area 0.
    const Case cases[] = {
        {{{0, 0, 1, 1}, {0, 10, 1, 1}, {10, 0, 1, 1}}, true, 0, true, "facing"},
        {{{0, 0, 1, 1}, {10, 0, 1, 1}, {0, 10, 1, 1}}, true, 0, false, "facing away"},
        {{{0, 0, 1, 1}, {5, 5, 1, 1}, {10, 10, 1, 1}}, true, 0, false, "area exactly 0"},
        {{{0, 0, 1, 1}, {10, 0, 1, 1}, {0, 10, 1, 1}}, true, Transformer::RS_TwoSided, true, "two-sided"},
        {{{0, 0, 1, 1}, {10, 0, 1, 1}, {0, 10, 1, 1}}, false, 0, true, "no culling asked"},
    };
    for (const Case& c : cases)
    {
        Transformer::renderState = c.twoSided;
        // Drawn cases pile up in pass 0 across iterations, so only the growth from before is
        // compared.
        const int before = Pending(0);
        Transformer::RenderUnClippedTri(c.p[0], c.p[1], c.p[2], kUV0, kUV1, kUV2, kRed, kRed, kRed, c.bCull, false);
        EXPECT_EQ(Pending(0) - before, c.bDrawn ? 3 : 0) << c.what;
    }
}

TEST_F(ImmediateDrawing, TheFirstLayersTextureMatrixMakesTheScreenTrianglesPairs)
{
    RS::bScreenMode = true;
    Transformer::RenderLayer layer = MaterialLayer(Transformer::LF_Textured | Transformer::LF_TexMatrix);
    layer.m_TexMatrix.m_Matrix.Identity();
    layer.m_TexMatrix.m_Matrix.m14 = 0.5f; // u + 0.5
    UseLayers({layer});
    Transformer::renderState = Transformer::RS_TexCoords;
    const Vector4 p(20, 40, 1, 2);
    // The three corners are one point; culling is off, so the zero-area triangle is still written.
    Transformer::RenderUnClippedTri(p, p, p, kUV0, kUV1, kUV2, kRed, kRed, kRed, false, false);
    EXPECT_EQ(PassVertex<ScreenVertex>(0, 0).tex.x, kUV0.x + 0.5f);
    EXPECT_EQ(PassVertex<ScreenVertex>(0, 0).tex.y, kUV0.y);

    // With FromPosition the pair comes from the position rather than the given pair: u = p.x + 0.5
    // * p.w = 20 + 1 = 21 and v = p.y = 40, at index 3 after the first triangle.
    Transformer::sm_aRenderLayer[0].m_TexMatrix.m_Flags.SetFlags(TextureMatrix::FromPosition);
    Transformer::RenderUnClippedTri(p, p, p, kUV0, kUV1, kUV2, kRed, kRed, kRed, false, false);
    EXPECT_EQ(PassVertex<ScreenVertex>(0, 3).tex.x, p.x + 0.5f * p.w);
    EXPECT_EQ(PassVertex<ScreenVertex>(0, 3).tex.y, p.y);
}

TEST_F(ImmediateDrawing, ClippedLinesAreCutToTheRectangle)
{
    RS::bScreenMode = true;
    UseLayers({MaterialLayer(Transformer::LF_Textured)});
    Transformer::renderState = Transformer::RS_TexCoords;
    // From inside to beyond the right edge: the outer end moves to x = 640, halfway.
    Slot(0, Vector4(320, 100, 0.5f, 1), kRed, Vector2(0, 0));
    Slot(1, Vector4(960, 100, 0.5f, 1), kBlue, Vector2(1, 1));
    Transformer::RenderClippedLine(true, false, false);
    ASSERT_EQ(Pending(0), 2);
    // x runs from 320 to 960 and reaches 640 at t = 0.5, so u is 0.5 and the colour is the mean of
    // kRed and kBlue, (0.5, 0, 0.25, 0.25), packed as 0x7F003F3F.
    ExpectNear(PassVertex<ScreenVertex>(0, 1).pos, Vector3(640, 100, 0.5f));
    EXPECT_EQ(PassVertex<ScreenVertex>(0, 1).tex.x, 0.5f);
    EXPECT_EQ(PassVertex<ScreenVertex>(0, 1).diffuse, 0x7F003F3Fu);

    // Without texture interpolation the pair stays the end's own, and the count comes back.
    Slot(0, Vector4(320, 100, 0.5f, 1), kRed, Vector2(0, 0));
    Slot(1, Vector4(960, 100, 0.5f, 1), kBlue, Vector2(1, 1));
    Transformer::RenderClippedLine(true, true, true);
    // This second line follows the first in the pass, so its far end is at index 3.
    EXPECT_EQ(PassVertex<ScreenVertex>(0, 3).tex.x, 1.0f);
    EXPECT_EQ(PassVertex<ScreenVertex>(0, 3).diffuse, 0xFF00007Fu);
    EXPECT_EQ(ClipVertex::sm_nTCount, 2);

    // Cut at the left edge, the line then lies wholly above the rectangle.
    Slot(0, Vector4(-100, 5, 0.5f, 1), kRed, Vector2(0, 0));
    Slot(1, Vector4(100, -10, 0.5f, 1), kBlue, Vector2(1, 1));
    Transformer::RenderClippedLine(true, false, true);
    // Still 4 pending: this line adds no vertices.
    EXPECT_EQ(Pending(0), 4);
    EXPECT_EQ(ClipVertex::sm_nTCount, 2);
}

TEST_F(ImmediateDrawing, ProjectLineToScreen)
{
    struct Case
    {
        Vector3 a, b;
        bool bResult;
        Vector2 s0, s1;
        const char* what;
    };
    // Screen x = 100 x / z + 50, y = 100 y / z + 40; the near plane is z = 1.
    const Case cases[] = {
        {{0, 0, 2}, {1, 1, 4}, true, {50, 40}, {75, 65}, "wholly inside"},
        {{0, 0, 0.5f}, {0, 0, 0.25f}, false, {}, {}, "wholly in front of the near plane"},
        {{1, 0, 0}, {1, 0, 2}, true, {150, 40}, {100, 40}, "cut at the near plane"},
        {{0, 0, 2}, {20, 0, 2}, true, {50, 40}, {640, 40}, "cut at the right edge"},
    };
    for (const Case& c : cases)
    {
        Vector2 s0, s1;
        // In the near-plane case the segment meets z = 1 at (1, 0, 1), which projects to x = 150,
        // while (1, 0, 2) gives 100; in the right-edge case (20, 0, 2) would project to x = 1050
        // and is cut to 640.
        ASSERT_EQ(Transformer::ProjectLineToScreen(s0, s1, c.a, c.b), c.bResult) << c.what;
        if (!c.bResult)
            continue;
        EXPECT_NEAR(s0.x, c.s0.x, 1e-3f) << c.what;
        EXPECT_NEAR(s0.y, c.s0.y, 1e-3f) << c.what;
        EXPECT_NEAR(s1.x, c.s1.x, 1e-3f) << c.what;
        EXPECT_NEAR(s1.y, c.s1.y, 1e-3f) << c.what;
    }
    EXPECT_EQ(ClipVertex::sm_nCCount, 4);
    EXPECT_EQ(ClipVertex::sm_nTCount, 2);
}
}
