// Billboards, cross planes and camera-facing strips: their corners, texture frames, colours and
// joints in 3-D mode, the screen-mode corners against the projection of the 3-D ones, and the
// depth moves of screen mode.

#include <cmath>
#include <functional>
#include <tuple>

#include "Common/render/FacingLineContext.h"
#include "tests/Common/render/FaceListTestSupport.h"

namespace
{
using RS = RendererSupport;
using T = Transformer;

// Packs to 0x7F3FFFBF in the vertices below: each component is multiplied by 255 and truncated,
// red in the top byte and alpha in the lowest (0.5 gives 127, 0.75 gives 191).
const Vector4 kColour(0.5f, 0.25f, 1.0f, 0.75f);

// Applies model2screen to a point with w = 1, with m14, m24 and m34 as the translation column, and
// returns the homogeneous result for Pixel to divide by w.
Vector4 Project(const Vector3& p)
{
    const Matrix4& m = T::model2screen;
    return Vector4(m.m11 * p.x + m.m12 * p.y + m.m13 * p.z + m.m14, m.m21 * p.x + m.m22 * p.y + m.m23 * p.z + m.m24,
                   m.m31 * p.x + m.m32 * p.y + m.m33 * p.z + m.m34, m.m41 * p.x + m.m42 * p.y + m.m43 * p.z + m.m44);
}

// The three coordinates as a tuple, so two positions can be compared exactly with EXPECT_EQ.
std::tuple<f32, f32, f32> XYZ(const Vector3& v)
{
    return {v.x, v.y, v.z};
}

Vector2 Pixel(const Vector4& p)
{
    return Vector2(p.x / p.w, p.y / p.w);
}

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void ExpectNear(const Vector2& a, const Vector2& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

// A 640 x 480 perspective view from (0, -distance, 0) looking along +y, z up: the camera's right
// is +x and its up +z in model space; one textured material layer.
class CameraFacing : public FaceListTest
{
protected:
    void SetUp() override
    {
        FaceListTest::SetUp();
        T::yFlipped = true;
        T::yFlipMult = -1.0f;
        Look(10.0f);
        UseLayers({MaterialLayer(Transformer::LF_Textured)});
        T::renderState = T::RS_TexCoords;
    }
    void TearDown() override
    {
        // ortho is put back to false before the base teardown so no later test inherits it.
        T::ortho = false;
        FaceListTest::TearDown();
    }

    static void Look(float distance)
    {
        T::SetWindow(0, 0, 640, 480);
        T::SetViewPort(0, 0, 640, 480);
        // A horizontal field of 1.2 gives a half-angle of 0.6; the clip-edge test below finds the
        // left edge of the view from tan(0.6).
        T::fovX = 1.2f;
        T::nearDist = 1.0f;
        T::farDist = 1000.0f;
        Matrix4 view;
        // Row-major: camera x is world x, camera y is world z, and camera z is world y plus
        // distance, so the camera sits at y = -distance looking along +y with z up.
        const f32 rows[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, distance, 0, 0, 0, 1};
        for (int i = 0; i < 16; ++i)
            view.a[i] = rows[i];
        T::SetViewMatrix(view);
        // viewPos is set by hand to match the camera position the view matrix implies.
        T::viewPos = Vector3(0.0f, -distance, 0.0f);
        T::SetPerspProjection();
        T::SetModelPos(nullptr, false, false, false);
    }

    // The model vertices written into pass 0 since the passes were last rewound.
    static std::vector<ModelVertex> Written()
    {
        std::vector<ModelVertex> out;
        for (int i = 0; i < Pending(0); ++i)
            out.push_back(PassVertex<ModelVertex>(0, i));
        return out;
    }
    // Empties pass 0's vertex store and zeroes every pass's primitive count, so Written sees only
    // what the next draw writes.
    static void Rewind()
    {
        RS::sm_paRenderPass[0].Reset();
        for (int j = 0; j < RS::sm_nPassCount; ++j)
            RS::sm_paRenderPass[j].m_nPrimCount = 0;
    }
};

// ---- Billboards ----

TEST_F(CameraFacing, SquareBillboardCornersFrameAndColour)
{
    T::viewModelRight = Vector3(1, 0, 0);
    T::viewModelUp = Vector3(0, 0, 1);
    // Size 2 with frame size 0.5 at frame column 1, row 0: the corners lie one unit along right
    // and up, texture u runs from 0.5 to 1.0 and v from 0 to 0.5.
    T::RenderBillboard(Vector3(0, 0, 0), 2.0f, false, 0.0f, kColour, 0.5f, 1, 0, -1.0f);
    const std::vector<ModelVertex> v = Written();
    ASSERT_EQ(v.size(), 6u);
    const Vector3 corners[4] = {Vector3(1, 0, 1), Vector3(-1, 0, 1), Vector3(-1, 0, -1), Vector3(1, 0, -1)};
    const Vector2 uv[4] = {Vector2(0.5f, 0.0f), Vector2(1.0f, 0.0f), Vector2(1.0f, 0.5f), Vector2(0.5f, 0.5f)};
    // The quad arrives as the triangles (0, 1, 2) and (0, 2, 3) over the corners listed above.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
    {
        ExpectNear(v[i].pos, corners[order[i]], 1e-6f);
        EXPECT_EQ(v[i].tex.x, uv[order[i]].x) << i;
        EXPECT_EQ(v[i].tex.y, uv[order[i]].y) << i;
        EXPECT_EQ(v[i].diffuse, 0x7F3FFFBFu) << i;
    }
}

TEST_F(CameraFacing, AFullTurnGivesTheCornersOfNoTurn)
{
    T::RenderBillboard(Vector3(1, 2, 3), 1.5f, false, 0.0f, kColour, 1.0f, 0, 0, -1.0f);
    // A rotation of 2 pi must land on the rotation-0 corners within float error.
    T::RenderBillboard(Vector3(1, 2, 3), 1.5f, false, 2.0f * VEK_PI, kColour, 1.0f, 0, 0, -1.0f);
    const std::vector<ModelVertex> v = Written();
    ASSERT_EQ(v.size(), 12u);
    for (int i = 0; i < 6; ++i)
        ExpectNear(v[i].pos, v[i + 6].pos, 1e-5f);
}

TEST_F(CameraFacing, PixelSizedBillboardsKeepTheirScreenSize)
{
    for (const float distance : {10.0f, 40.0f, 200.0f})
    {
        Look(distance);
        Rewind();
        // A pixel-sized billboard of 24: its projected sides must stay 24 pixels at every
        // distance, so its world size has to grow with the distance.
        T::RenderBillboard(Vector3(2, 0, 1), 24.0f, true, 0.0f, kColour, 1.0f, 0, 0, -1.0f);
        const std::vector<ModelVertex> v = Written();
        ASSERT_EQ(v.size(), 6u);
        // c0 and c1 differ along the camera's right only, c1 and c2 along its up only.
        const Vector2 c0 = Pixel(Project(v[0].pos)), c1 = Pixel(Project(v[1].pos)), c2 = Pixel(Project(v[2].pos));
        EXPECT_NEAR(c0.x - c1.x, 24.0f, 1e-2f) << distance;
        // c2 is the lower corner, so a positive difference means screen y increases downwards
        // under this view.
        EXPECT_NEAR(c2.y - c1.y, 24.0f, 1e-2f) << distance;
    }
}

TEST_F(CameraFacing, TriangleBillboardsCarryTheColourAndTheirFrame)
{
    const struct
    {
        bool flip;
        Vector2 uv[3];
    } cases[] = {
        {false, {Vector2(0.25f, 0.5f), Vector2(0.5f, 0.5f), Vector2(0.5f, 0.25f)}},
        {true, {Vector2(0.25f, 0.5f), Vector2(0.25f, 0.25f), Vector2(0.5f, 0.25f)}},
    };
    for (const auto& c : cases)
    {
        Rewind();
        // Frame size 0.25 at column 1, row 1 gives a frame from 0.25 to 0.5 in both u and v; flip
        // changes only the second vertex, from (0.5, 0.5) to (0.25, 0.25), and the 0.3 turn leaves
        // the coordinates alone.
        T::RenderTriBillboard(Vector3(0, 0, 0), 3.0f, false, 0.3f, kColour, 0.25f, 1, 1, c.flip, -1.0f);
        const std::vector<ModelVertex> v = Written();
        ASSERT_EQ(v.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(v[i].diffuse, 0x7F3FFFBFu) << i;
            EXPECT_EQ(v[i].tex.x, c.uv[i].x) << c.flip << i;
            EXPECT_EQ(v[i].tex.y, c.uv[i].y) << c.flip << i;
        }
    }
}

TEST_F(CameraFacing, TriangleBillboardCentreLiesOffPosAlongTheTurnedDiagonal)
{
    T::RenderTriBillboard(Vector3(0, 0, 0), 3.0f, false, 0.0f, kColour, 1.0f, 0, 0, false, -1.0f);
    const std::vector<ModelVertex> v = Written();
    ASSERT_EQ(v.size(), 3u);
    // Rotation 0: the centre is at d (c, c f) along right and up, d = 0.2357 x size.
    const float d = 0.2357028f * 3.0f * 0.70710677f;
    // The corners lie on a circle of radius h about that centre.
    const float h = 0.70710677f * 3.0f;
    // The centre is (d, 0, -d), that is d along right and d against up, and every corner must be h
    // from it.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((v[i].pos - Vector3(d, 0.0f, -d)).Length(), h, 1e-5f) << i;
}

TEST_F(CameraFacing, CrossPlanesDrawTheirThreeSquaresFromBothSides)
{
    const struct
    {
        u32 state;
        size_t perSquare; // vertices
    } cases[] = {
        {T::RS_TexCoords, 12},                   // culled by the hardware: both windings
        {T::RS_TexCoords | T::RS_TwoSided, 6},   // not culled: once
    };
    for (const auto& c : cases)
    {
        Rewind();
        T::renderState = c.state;
        // Position (1, 2, 3) and a size whose z of 4 gives the upright squares a half-height of 2,
        // so they run from z = 1 to z = 5.
        T::RenderCrossPlanes(Vector3(1, 2, 3), Vector3(2, 2, 4), 0.0f, kColour, 1.0f, 0, 0);
        const std::vector<ModelVertex> v = Written();
        ASSERT_EQ(v.size(), 3 * c.perSquare);
        // The first square lies at the height of pos, the upright ones span z +- 2.
        for (size_t i = 0; i < c.perSquare; ++i)
            EXPECT_EQ(v[i].pos.z, 3.0f) << i;
        for (size_t i = c.perSquare; i < v.size(); ++i)
            EXPECT_TRUE(v[i].pos.z == 1.0f || v[i].pos.z == 5.0f) << i;
        // With no turn the horizontal square is a diamond of half-diagonal 0.7071 x 2 about pos.
        ExpectNear(v[0].pos, Vector3(1.0f - 1.4142135f, 2.0f, 3.0f));
        for (const ModelVertex& vertex : v)
            EXPECT_EQ(vertex.diffuse, 0x7F3FFFBFu);
        // With hardware culling each square is written twice, and the second pair reuses the first
        // pair's corners in the reverse winding.
        if (c.perSquare == 12)
        {
            // The second pair is the first turned round.
            EXPECT_EQ(XYZ(v[7].pos), XYZ(v[2].pos));
            EXPECT_EQ(XYZ(v[8].pos), XYZ(v[1].pos));
        }
    }
}

// ---- Facing lines ----

FacingLineContext Context(float startWidth, float endWidth)
{
    // The colours fade from half-alpha red to quarter-alpha green; with a frame size of 0.25 and a
    // repeat length of 1, the texture advances one frame for each unit of length.
    FacingLineContext c;
    c.m_fStartWidth = startWidth;
    c.m_fEndWidth = endWidth;
    c.m_vStartColour = Vector4(1.0f, 0.0f, 0.0f, 0.5f);
    c.m_vEndColour = Vector4(0.0f, 1.0f, 0.0f, 0.25f);
    c.m_fFrameSize = 0.25f;
    c.m_fRepeatLength = 1.0f;
    return c;
}

TEST_F(CameraFacing, FacingLineWidensAcrossTheViewAtEachEnd)
{
    FacingLineContext c = Context(0.5f, 1.0f);
    Vector3 corners[4];
    Vector2 uv[2];
    // Corners come back as A+, B+, B-, A-; each lies its end's width from the segment, so the
    // strip spans twice the width: 0.5 either side at A and 1.0 at B.
    ASSERT_TRUE(T::FacingLineSetupWorld(Vector3(0, 0, 0), Vector3(4, 0, 0), c, corners, uv));
    // The call writes the segment's length back into the context.
    EXPECT_EQ(c.m_fLength, 4.0f);
    // A segment across the view turns its strip up and down the screen: along z here.
    ExpectNear(corners[0], Vector3(0, 0, 0.5f));
    ExpectNear(corners[1], Vector3(4, 0, 1.0f));
    ExpectNear(corners[2], Vector3(4, 0, -1.0f));
    ExpectNear(corners[3], Vector3(0, 0, -0.5f));
    // A+ and B- hold the frame's corners: the span is 4 frames of 0.25.
    EXPECT_EQ(uv[0].x, 0.0f);
    EXPECT_EQ(uv[0].y, 0.0f);
    EXPECT_EQ(uv[1].x, 1.0f);
    EXPECT_EQ(uv[1].y, 0.25f);
}

TEST_F(CameraFacing, CapsExtendTheStripAndItsTexture)
{
    FacingLineContext c = Context(0.5f, 1.0f);
    c.m_bCaps = true;
    Vector3 corners[4];
    Vector2 uv[2];
    ASSERT_TRUE(T::FacingLineSetupWorld(Vector3(0, 0, 0), Vector3(4, 0, 0), c, corners, uv));
    EXPECT_NEAR(corners[0].x, -0.5f, 1e-4f);
    // Caps push each end out by its own width, 0.5 before A and 1.0 past B, giving a textured
    // length of 5.5.
    EXPECT_NEAR(corners[1].x, 5.0f, 1e-4f);
    EXPECT_EQ(uv[1].x, 0.25f * 5.5f);
}

TEST_F(CameraFacing, JointsShareTheirCornersAndTextureRunsOn)
{
    Vector2 offsets[2];
    float runningU = 0.0f;
    FacingLineContext c = Context(0.5f, 0.75f);
    // m_bNewEndOffset asks the first call to write its end offset into offsets[0]; this first
    // segment, from (0, 0, 0) to (2, 0, 1), has length sqrt(5).
    c.m_pEndOffset = &offsets[0];
    c.m_pRunningU = &runningU;
    c.m_bNewEndOffset = true;
    Vector3 first[4], second[4];
    Vector2 uv1[2], uv2[2];
    ASSERT_TRUE(T::FacingLineSetupWorld(Vector3(0, 0, 0), Vector3(2, 0, 1), c, first, uv1));
    // The next segment starts where this one ended.
    c.m_fStartWidth = c.m_fEndWidth;
    c.m_fEndWidth = 0.25f;
    // The second segment starts from a copy of the first one's end offset, so its A corners are
    // built from the same offset as the first one's B corners.
    offsets[1] = offsets[0];
    c.m_pStartOffset = &offsets[1];
    ASSERT_TRUE(T::FacingLineSetupWorld(Vector3(2, 0, 1), Vector3(3, 2, -1), c, second, uv2));
    EXPECT_EQ(XYZ(second[0]), XYZ(first[1])); // A+ of the second is B+ of the first
    EXPECT_EQ(XYZ(second[3]), XYZ(first[2])); // A- is B-
    EXPECT_EQ(uv2[0].x, uv1[1].x);
    // m_pRunningU carries u across segments: the second segment, of length 3 from (2, 0, 1) to (3,
    // 2, -1), ends at 0.25 times the total length.
    EXPECT_EQ(runningU, uv2[1].x);
    EXPECT_NEAR(runningU, 0.25f * (std::sqrt(5.0f) + 3.0f), 1e-5f);
}

TEST_F(CameraFacing, OneSidedFadedStripsKeepAlphaOnTheSegmentOnly)
{
    FacingLineContext c = Context(0.5f, 0.5f);
    // One-sided puts A+ and B+ on the segment itself, and fading gives A- and B- zero alpha.
    c.m_bOneSided = true;
    c.m_bFadeEdges = true;
    T::RenderFacingLineEx(Vector3(0, 0, 0), Vector3(4, 0, 0), c);
    const std::vector<ModelVertex> v = Written();
    ASSERT_EQ(v.size(), 6u);
    // Triangles (A+, B-, B+) and (A+, A-, B-).
    const int corner[6] = {0, 2, 1, 0, 3, 2};
    // The context's colours packed red first and alpha last: 0xFF00007F is the start colour,
    // 0x00FF003F the end colour, and the last two are those colours with alpha 0 on the faded
    // edge.
    const u32 colours[4] = {0xFF00007Fu, 0x00FF003Fu, 0x00FF0000u, 0xFF000000u};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(v[i].diffuse, colours[corner[i]]) << i;
    ExpectNear(v[0].pos, Vector3(0, 0, 0));
    ExpectNear(v[2].pos, Vector3(4, 0, 0));
}

TEST_F(CameraFacing, TheOtherDiagonalSplitsTheQuadTheOtherWay)
{
    FacingLineContext c = Context(0.5f, 0.5f);
    T::RenderFacingLineEx(Vector3(0, 0, 0), Vector3(4, 0, 0), c);
    c.m_bOtherDiagonal = true;
    T::RenderFacingLineEx(Vector3(0, 0, 0), Vector3(4, 0, 0), c);
    const std::vector<ModelVertex> v = Written();
    ASSERT_EQ(v.size(), 12u);
    // Corners as the first split wrote them: A+ v0, B- v1, B+ v2, A- v4.
    const Vector3 corner[4] = {v[0].pos, v[2].pos, v[1].pos, v[4].pos};
    // With the corner array ordered A+, B+, B-, A-, the other split is (A+, A-, B+) and (B+, A-,
    // B-), cut along the diagonal from A- to B+.
    const int other[6] = {0, 3, 1, 1, 3, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(XYZ(v[6 + i].pos), XYZ(corner[other[i]])) << i;
}

TEST_F(CameraFacing, ZeroLengthSegmentsDrawNothing)
{
    FacingLineContext c = Context(0.5f, 0.5f);
    // A zero-length segment draws nothing, and a given length of 2 does not change that.
    T::RenderFacingLineEx(Vector3(1, 2, 3), Vector3(1, 2, 3), c);
    c.m_bLengthGiven = true;
    c.m_fLength = 2.0f;
    T::RenderFacingLineEx(Vector3(1, 2, 3), Vector3(1, 2, 3), c);
    EXPECT_EQ(Pending(0), 0);
    EXPECT_EQ(RS::sm_paRenderPass[0].m_nPrimCount, 0);
}

TEST_F(CameraFacing, LitStripsContinueTheirColourAtJoints)
{
    // With only an ambient of 0.5, the lit colours are the context colours halved: red 1 becomes
    // 0.5 at the start and green 1 becomes 0.5 at the end.
    Lighter::activeAmbientColor = Vector3(0.5f, 0.5f, 0.5f);
    FacingLineContext c = Context(0.5f, 0.5f);
    c.m_bLit = true;
    T::RenderFacingLineEx(Vector3(0, 0, 0), Vector3(4, 0, 0), c);
    EXPECT_NEAR(c.m_vLitStartColour.r, 0.5f, 1e-3f);
    EXPECT_NEAR(c.m_vLitEndColour.g, 0.5f, 1e-3f);
    const Vector4 end = c.m_vLitEndColour;
    // With m_bContinueColour, the next segment's lit start colour is the previous lit end colour,
    // even though its own start colour is now blue.
    c.m_bContinueColour = true;
    c.m_vStartColour = Vector4(0.0f, 0.0f, 1.0f, 1.0f);
    T::RenderFacingLineEx(Vector3(4, 0, 0), Vector3(8, 0, 0), c);
    EXPECT_EQ(c.m_vLitStartColour.r, end.r);
    EXPECT_EQ(c.m_vLitStartColour.g, end.g);
    EXPECT_EQ(c.m_vLitStartColour.b, end.b);
}

TEST_F(CameraFacing, ClippedMembersOutsideScreenModeDrawAsTheUnclippedOnes)
{
    FacingLineContext line = Context(0.5f, 0.25f);
    // Each entry draws one camera-facing primitive with the same arguments, in its clipped or
    // unclipped form as asked.
    const std::function<void(bool)> kinds[] = {
        [](bool clipped) {
            (clipped ? T::RenderBillboardClipped : T::RenderBillboard)(Vector3(1, 2, 3), 8.0f, true, 0.4f, kColour,
                                                                        0.5f, 1, 1, 0.2f);
        },
        [](bool clipped) {
            (clipped ? T::RenderTriBillboardClipped : T::RenderTriBillboard)(Vector3(1, 2, 3), 2.0f, false, 0.4f,
                                                                              kColour, 0.5f, 1, 1, true, 0.2f);
        },
        [](bool clipped) {
            (clipped ? T::RenderCrossPlanesClipped : T::RenderCrossPlanes)(Vector3(1, 2, 3), Vector3(1, 2, 3), 0.4f,
                                                                            kColour, 0.5f, 1, 1);
        },
        [&line](bool clipped) {
            // A fresh copy for each call, because the draw writes back into its context (the
            // length, at least) and both calls must start from the same values.
            FacingLineContext c = line;
            (clipped ? T::RenderFacingLineClippedEx : T::RenderFacingLineEx)(Vector3(0, 0, 0), Vector3(1, 5, 2), c);
        },
    };
    for (const auto& draw : kinds)
    {
        // Reset and the layers are redone before each draw so both draws start from the same
        // renderer state, and Outcome captures everything written for the comparison.
        Reset();
        UseLayers({MaterialLayer(Transformer::LF_Textured)});
        T::renderState = T::RS_TexCoords;
        draw(false);
        const FaceListOutcome unclipped = Outcome();
        Reset();
        UseLayers({MaterialLayer(Transformer::LF_Textured)});
        T::renderState = T::RS_TexCoords;
        draw(true);
        EXPECT_TRUE(Outcome() == unclipped);
    }
}

// ---- Screen mode ----

// Screen mode: the passes hold screen vertices.
class CameraFacingScreen : public CameraFacing
{
protected:
    void SetUp() override
    {
        CameraFacing::SetUp();
        RS::bScreenMode = true;
        // The layers are set again once screen mode is on, as the tests below also do after each
        // mode switch.
        UseLayers({MaterialLayer(Transformer::LF_Textured)});
        T::renderState = T::RS_TexCoords;
        T::outcodeFunc = &T::ClipOutcodes_General;
        ClipVertex::sm_bScreenClip = true;
        ClipVertex::sm_nCCount = 4;
        ClipVertex::sm_nTCount = 2;
    }
    void TearDown() override
    {
        // Screen clipping is a global setting on ClipVertex, so it is switched off before the base
        // teardown.
        ClipVertex::sm_bScreenClip = false;
        CameraFacing::TearDown();
    }
    static std::vector<ScreenVertex> WrittenScreen()
    {
        std::vector<ScreenVertex> out;
        for (int i = 0; i < Pending(0); ++i)
            out.push_back(PassVertex<ScreenVertex>(0, i));
        return out;
    }
};

TEST_F(CameraFacingScreen, BillboardCornersAreTheProjectionsOfThe3DCorners)
{
    const struct
    {
        bool pixelSize;
        float size;
        bool tri;
    } cases[] = {{false, 2.0f, false}, {true, 30.0f, false}, {false, 2.0f, true}, {true, 30.0f, true}};
    for (const auto& c : cases)
    {
        const Vector3 pos(1.0f, 5.0f, -2.0f);
        // Draw first in 3-D mode and project its corners, then draw the same billboard in screen
        // mode and compare pixel positions within 2e-3.
        RS::bScreenMode = false;
        UseLayers({MaterialLayer(Transformer::LF_Textured)});
        if (c.tri)
            T::RenderTriBillboard(pos, c.size, c.pixelSize, 0.7f, kColour, 1.0f, 0, 0, false, -1.0f);
        else
            T::RenderBillboard(pos, c.size, c.pixelSize, 0.7f, kColour, 1.0f, 0, 0, -1.0f);
        const std::vector<ModelVertex> model = Written();
        RS::bScreenMode = true;
        UseLayers({MaterialLayer(Transformer::LF_Textured)});
        if (c.tri)
            T::RenderTriBillboard(pos, c.size, c.pixelSize, 0.7f, kColour, 1.0f, 0, 0, false, -1.0f);
        else
            T::RenderBillboard(pos, c.size, c.pixelSize, 0.7f, kColour, 1.0f, 0, 0, -1.0f);
        const std::vector<ScreenVertex> screen = WrittenScreen();
        ASSERT_EQ(screen.size(), model.size());
        for (size_t i = 0; i < model.size(); ++i)
        {
            const Vector2 expected = Pixel(Project(model[i].pos));
            EXPECT_NEAR(screen[i].pos.x, expected.x, 2e-3f) << c.pixelSize << c.tri << i;
            EXPECT_NEAR(screen[i].pos.y, expected.y, 2e-3f) << c.pixelSize << c.tri << i;
        }
    }
}

TEST_F(CameraFacingScreen, FacingLineCornersAreTheProjectionsOfThe3DCorners)
{
    FacingLineContext c = Context(0.5f, 0.25f);
    Vector3 world[4];
    Vector4 screen[4];
    Vector2 uvWorld[2], uvScreen[2];
    ASSERT_TRUE(T::FacingLineSetupWorld(Vector3(-1, 2, 0), Vector3(3, 8, 1), c, world, uvWorld));
    // FacingLineSetup gives homogeneous screen corners; divided by w they must land where the
    // world corners project, and the u range must match.
    ASSERT_TRUE(T::FacingLineSetup(Vector3(-1, 2, 0), Vector3(3, 8, 1), c, screen, uvScreen));
    for (int i = 0; i < 4; ++i)
        ExpectNear(Pixel(screen[i]), Pixel(Project(world[i])), 1e-3f);
    EXPECT_EQ(uvScreen[1].x, uvWorld[1].x);
}

TEST_F(CameraFacingScreen, AFixedDepthPinsTheEndsAndKeepsTheirPixels)
{
    FacingLineContext c = Context(0.5f, 0.25f);
    Vector4 free[4], pinned[4];
    Vector2 uv[2];
    ASSERT_TRUE(T::FacingLineSetup(Vector3(-1, 2, 0), Vector3(3, 8, 1), c, free, uv));
    // A depth of 0.01 pins every corner's w to 0.01 times T::depth, and its z/w to the perspective
    // depth of that w.
    c.m_fDepth = 0.01f;
    ASSERT_TRUE(T::FacingLineSetup(Vector3(-1, 2, 0), Vector3(3, 8, 1), c, pinned, uv));
    const float w = 0.01f * T::depth;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(pinned[i].w, w);
        EXPECT_NEAR(pinned[i].z / pinned[i].w, T::fProjQ * (1.0f - T::nearDist / w), 1e-5f);
    }
    // The ends keep their pixels; the widths are taken at the new depth.
    ExpectNear(Pixel(Vector4(pinned[0].x + pinned[3].x, pinned[0].y + pinned[3].y, 0.0f, 2.0f * w)),
               Pixel(Vector4(free[0].x + free[3].x, free[0].y + free[3].y, 0.0f, 2.0f * free[0].w)), 1e-3f);
}

TEST_F(CameraFacingScreen, BiasedEndsMoveByTheBias)
{
    FacingLineContext c = Context(0.5f, 0.25f);
    c.m_bOneSided = true; // A+ and B+ are the ends themselves
    c.m_bBiasDepth = true;
    // With m_bBiasDepth the depth acts as a bias: each end's z and w must equal what ModelBias
    // gives its projection, and w must shrink rather than be pinned.
    c.m_fDepth = 0.001f;
    Vector4 corners[4];
    Vector2 uv[2];
    ASSERT_TRUE(T::FacingLineSetup(Vector3(-1, 2, 0), Vector3(3, 8, 1), c, corners, uv));
    const Vector3 ends[2] = {Vector3(-1, 2, 0), Vector3(3, 8, 1)};
    for (int i = 0; i < 2; ++i)
    {
        Vector4 expected = Project(ends[i]);
        float rw = 1.0f / expected.w;
        T::ModelBias(expected, rw, 0.001f);
        EXPECT_EQ(corners[i].z, expected.z) << i;
        EXPECT_EQ(corners[i].w, expected.w) << i;
        EXPECT_LT(corners[i].w, Project(ends[i]).w) << i; // nearer
    }
}

TEST_F(CameraFacingScreen, AnEndOffsetInItsSlotIsUsedUnlessANewOneIsAskedFor)
{
    Vector2 end(30.0f, -40.0f);
    FacingLineContext c = Context(0.5f, 0.25f);
    c.m_pEndOffset = &end;
    Vector4 corners[4];
    Vector2 uv[2];
    ASSERT_TRUE(T::FacingLineSetup(Vector3(-1, 2, 0), Vector3(3, 8, 1), c, corners, uv));
    // The offset already in the slot is used as given: B+ minus B- is twice (30, -40), and the
    // slot is left unchanged.
    EXPECT_NEAR(corners[1].x - corners[2].x, 60.0f, 1e-3f);
    EXPECT_NEAR(corners[1].y - corners[2].y, -80.0f, 1e-3f);
    EXPECT_EQ(end.x, 30.0f);
    c.m_bNewEndOffset = true;
    // When a new offset is asked for, the call overwrites the slot with its own offset and builds
    // the B corners from it.
    ASSERT_TRUE(T::FacingLineSetup(Vector3(-1, 2, 0), Vector3(3, 8, 1), c, corners, uv));
    EXPECT_NE(end.x, 30.0f);
    EXPECT_NEAR(corners[1].x - corners[2].x, 2.0f * end.x, 1e-3f);
}

TEST_F(CameraFacingScreen, GivenTextureCoordinatesAreKept)
{
    FacingLineContext c = Context(0.5f, 0.25f);
    c.m_nFrameX = 2;
    Vector4 corners[4];
    Vector2 first[2], again[2];
    ASSERT_TRUE(T::FacingLineSetup(Vector3(-1, 2, 0), Vector3(3, 8, 1), c, corners, first));
    // With m_bTextureGiven the call keeps the coordinates already in the array and ignores the new
    // frame column and the different segment.
    c.m_bTextureGiven = true;
    c.m_nFrameX = 3;
    ASSERT_TRUE(T::FacingLineSetup(Vector3(0, 0, 0), Vector3(1, 1, 1), c, corners, again));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(again[i].x, first[i].x) << i;
        EXPECT_EQ(again[i].y, first[i].y) << i;
    }
}

TEST_F(CameraFacingScreen, ModelBiasMovesNearerButNotPastTheNearPlane)
{
    // A screen z/w of 0.5 biased by 0.1 becomes 0.4; 0.05 biased by 0.1 stops at 0, the near
    // plane; a zero bias leaves 0.3 as it is.
    const struct
    {
        float z, bias, expectZ;
    } cases[] = {{0.5f, 0.1f, 0.4f}, {0.05f, 0.1f, 0.0f}, {0.3f, 0.0f, 0.3f}};
    for (const auto& c : cases)
    {
        const float w0 = 20.0f;
        Vector4 p(100.0f * w0, 50.0f * w0, c.z * w0, w0);
        float rw = 1.0f / w0;
        T::ModelBias(p, rw, c.bias);
        // The w expected for that z/w, found by inverting z/w = fProjQ * (1 - nearDist / w) into w
        // = -nearDist / (z/w / fProjQ - 1).
        const float w = -T::nearDist / (c.expectZ / T::fProjQ - 1.0f);
        EXPECT_NEAR(p.w, w, 1e-4f * w) << c.z;
        EXPECT_NEAR(p.z / p.w, c.expectZ, 1e-5f) << c.z;
        // x/w and y/w must stay put, so the point keeps its pixel while it moves in depth, and rw
        // must be refreshed to 1/w.
        EXPECT_NEAR(p.x / p.w, 100.0f, 1e-3f) << c.z;
        EXPECT_NEAR(p.y / p.w, 50.0f, 1e-3f) << c.z;
        EXPECT_EQ(rw, 1.0f / p.w) << c.z;
    }
}

TEST_F(CameraFacingScreen, ScreenStripsAreWoundTheOtherWay)
{
    FacingLineContext c = Context(0.5f, 0.5f);
    // In screen mode the first triangle runs (A+, B+, B-), the reverse of the (A+, B-, B+) order
    // written in 3-D mode.
    T::RenderFacingLineEx(Vector3(0, 0, 0), Vector3(4, 0, 0), c);
    const std::vector<ScreenVertex> v = WrittenScreen();
    ASSERT_EQ(v.size(), 6u);
    // (A+, B+, B-): the start colour, then the end colour twice.
    EXPECT_EQ(v[0].diffuse, 0xFF00007Fu);
    EXPECT_EQ(v[1].diffuse, 0x00FF003Fu);
    EXPECT_EQ(v[2].diffuse, 0x00FF003Fu);
    EXPECT_EQ(v[5].diffuse, 0xFF00007Fu);
}

TEST_F(CameraFacingScreen, ClippedBillboardsOffScreenDrawNothing)
{
    // Far to the left of the view, and behind the viewer.
    for (const Vector3& pos : {Vector3(-100.0f, 5.0f, 0.0f), Vector3(0.0f, -20.0f, 0.0f)})
    {
        // The camera is at y = -10, so (0, -20, 0) lies behind it; in both places every clipped
        // kind must add no primitive.
        T::RenderBillboardClipped(pos, 2.0f, false, 0.3f, kColour, 1.0f, 0, 0, -1.0f);
        T::RenderTriBillboardClipped(pos, 2.0f, false, 0.3f, kColour, 1.0f, 0, 0, false, -1.0f);
        T::RenderCrossPlanesClipped(pos, Vector3(1, 1, 1), 0.3f, kColour, 1.0f, 0, 0);
        FacingLineContext c = Context(0.5f, 0.5f);
        T::RenderFacingLineClippedEx(pos, pos + Vector3(0.0f, 0.0f, 1.0f), c);
        EXPECT_EQ(RS::sm_paRenderPass[0].m_nPrimCount, 0) << pos.x;
    }
}

TEST_F(CameraFacingScreen, ClippedBillboardsStayInsideTheClipRectangle)
{
    // Half across the left edge of the view at distance 10.
    const float edge = -10.0f * std::tan(0.6f);
    // A billboard of size 3 centred on the edge is cut by clipping, and the pass switches to
    // indexed triangles.
    T::RenderBillboardClipped(Vector3(edge, 0.0f, 0.0f), 3.0f, false, 0.0f, kColour, 1.0f, 0, 0, -1.0f);
    const RS::RenderPass& pass = RS::sm_paRenderPass[0];
    EXPECT_EQ(pass.m_nPrimType, RS::IndexedTri);
    ASSERT_GT(Pending(0), 0);
    bool onEdge = false;
    for (const ScreenVertex& v : WrittenScreen())
    {
        EXPECT_GE(v.pos.x, T::clipMin.x - 1e-3f);
        EXPECT_LE(v.pos.x, T::clipMax.x + 1e-3f);
        // At least one vertex must lie on the left clip edge, which shows the quad was cut there
        // rather than dropped.
        onEdge = onEdge || std::fabs(v.pos.x - T::clipMin.x) < 1e-3f;
    }
    EXPECT_TRUE(onEdge);
}

TEST_F(CameraFacingScreen, ClippedBillboardsInsideTheViewKeepTheirCorners)
{
    T::RenderBillboard(Vector3(1.0f, 5.0f, -1.0f), 2.0f, false, 0.3f, kColour, 1.0f, 0, 0, -1.0f);
    const std::vector<ScreenVertex> unclipped = WrittenScreen();
    ASSERT_EQ(unclipped.size(), 6u);
    // Setting the layers again starts pass 0 afresh, so WrittenScreen reads only the clipped draw.
    UseLayers({MaterialLayer(Transformer::LF_Textured)});
    T::RenderBillboardClipped(Vector3(1.0f, 5.0f, -1.0f), 2.0f, false, 0.3f, kColour, 1.0f, 0, 0, -1.0f);
    const std::vector<ScreenVertex> clipped = WrittenScreen();
    // Each triangle unclipped: its three corners as they are.
    ASSERT_EQ(clipped.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(clipped[i].pos.x, unclipped[i].pos.x, 1e-3f) << i;
        EXPECT_NEAR(clipped[i].pos.y, unclipped[i].pos.y, 1e-3f) << i;
        EXPECT_EQ(clipped[i].diffuse, unclipped[i].diffuse) << i;
    }
}
}
