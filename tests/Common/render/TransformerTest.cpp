/*
 * Checks the Transformer's static camera state: where points land on screen under perspective and
 * orthographic projection, how depth maps, how the viewport is clamped, when the model position is
 * recomposed, the limits of the projection buffer, quad area, frustum culling, matrix inversion
 * and second-viewpoint matrices. TransformerView gives each test the same 640 x 480 view and sends
 * reports through a dialog hook into g_asReports, and TearDown puts the old hook back.
 * TransformerBackEnd adds a recording back end to show the matrix IDs, light setup, dynamic
 * layers, outcodes and face-list draws the Transformer produces, and it resets the statics it
 * changes. The last test reads a face through the default face callbacks.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "Common/base/Diagnostics.h"
#include "Common/math/Quat.h"
#include "Common/math/Plane.h"
#include "Common/render/FaceList.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
// Holds the report texts seen since the last SetUp; the tests check only whether it is empty.
std::vector<std::string> g_asReports;

void RecordReport(DialogKind, const char* text, const char*, int)
{
    g_asReports.push_back(text);
}

// A 640 x 480 window with the camera at the origin looking along -Y (Z up), near 10, far 1000.
class TransformerView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_asReports.clear();
        // The previous hook is kept and restored in TearDown, so other tests get their own
        // reporting back.
        m_pOldHook = SetDialogHook(&RecordReport);
        Transformer::SetWindow(0, 0, 640, 480);
        Transformer::SetViewPort(0, 0, 640, 480);
        Transformer::nearDist = 10.0f;
        Transformer::farDist = 1000.0f;
        // A 90-degree horizontal field of view, pi/2 in radians.
        Transformer::fovX = 1.5707964f;
        Transformer::orthoSize = 100.0f;
        // Besides placing the camera, SetView clears model2worldIdent, so the first SetModelPos in
        // each test recomposes the model matrices.
        Transformer::SetView(nullptr);
    }
    void TearDown() override { SetDialogHook(m_pOldHook); }

    // The screen position of a world point under the current model position.
    static Vector2 Screen(const Vector3& p)
    {
        // The point goes into projBuff[0], and multiplying x and y by rhw gives pixels; under
        // perspective, a point 500 deep has an rhw of 1/500.
        Transformer::ProjectVertices(&p, 1);
        const ProjectedVertex& v = Transformer::projBuff[0];
        return Vector2(v.x * v.rhw, v.y * v.rhw);
    }

    DialogHook m_pOldHook = nullptr;
};

TEST_F(TransformerView, PointsLandWhereTheCameraSeesThem)
{
    struct Case
    {
        const char* what;
        bool ortho;
        Vector3 point;
        float x, y; // expected screen position; NAN: only the side counts
        int side;   // -1 left/upper half, +1 right/lower half (of the checked axis), 0 centre
    };
    const Case cases[] = {
        {"on the axis, perspective", false, Vector3(0.0f, -500.0f, 0.0f), 320.0f, 240.0f, 0},
        {"on the axis, orthographic", true, Vector3(0.0f, -500.0f, 0.0f), 320.0f, 240.0f, 0},
        {"above the axis: upper half", false, Vector3(0.0f, -500.0f, 50.0f), 320.0f, NAN, -1},
        {"camera's right (-X): right half", false, Vector3(-50.0f, -500.0f, 0.0f), NAN, 240.0f, +1},
        // 100 world units at orthoSize 100 are half the width, whatever the view aspect
        {"orthographic width", true, Vector3(-50.0f, -500.0f, 0.0f), 320.0f + 160.0f, 240.0f, 0},
        {"orthographic height undistorted", true, Vector3(0.0f, -500.0f, 50.0f), 320.0f, 240.0f - 160.0f, 0},
        // a 90-degree field of view: x = depth is the window edge
        {"perspective edge", false, Vector3(-500.0f, -500.0f, 0.0f), 640.0f, 240.0f, 0},
    };
    // Worked orthographic numbers: 50 world units are 50 / 100 x 320 = 160 pixels, so -X 50 lands
    // at 480 and +Z 50 lands at 240 - 160 = 80, with the same scale on both axes.
    for (const Case& c : cases)
    {
        // The projection is set before SetModelPos so that the model's screen matrix is built with
        // it.
        c.ortho ? Transformer::SetOrthoProjection() : Transformer::SetPerspProjection();
        Transformer::SetModelPos(nullptr, false, false, false);
        const Vector2 s = Screen(c.point);
        // NAN marks an axis where only the side counts: x must lie right of 320 and y above 240,
        // since screen y grows downward.
        if (!std::isnan(c.x))
            EXPECT_NEAR(s.x, c.x, 0.01f) << c.what;
        else
            EXPECT_GT(s.x, 320.0f) << c.what;
        if (!std::isnan(c.y))
            EXPECT_NEAR(s.y, c.y, 0.01f) << c.what;
        else
            EXPECT_LT(s.y, 240.0f) << c.what;
    }
}

TEST_F(TransformerView, DepthRunsFromNearToFar)
{
    Matrix4 m;
    Transformer::PerspectiveMatrix(10.0f, 1000.0f, 4.0f / 3.0f, 1.0f, m);
    for (float z : {10.0f, 1000.0f})
        EXPECT_NEAR((m.m33 * z + m.m34) / (m.m43 * z), z == 10.0f ? 0.0f : 1.0f, 1e-6f) << z;
    Transformer::OrthoMatrix(10.0f, 1000.0f, 4.0f / 3.0f, 100.0f, m);
    for (float z : {10.0f, 1000.0f})
        EXPECT_NEAR(m.m33 * z + m.m34, z == 10.0f ? 0.0f : 1.0f, 1e-6f) << z;
}

TEST_F(TransformerView, ViewPortNeverBelowOnePixel)
{
    // A width of 0 and a height of -3 are raised to 1, the origin 7, 9 is kept, and the
    // reciprocals become 1.
    Transformer::SetViewPort(7, 9, 0, -3);
    EXPECT_EQ(Transformer::viewX, 7);
    EXPECT_EQ(Transformer::viewY, 9);
    EXPECT_EQ(Transformer::viewWidth, 1);
    EXPECT_EQ(Transformer::viewHeight, 1);
    EXPECT_EQ(Transformer::viewWidthRecip, 1.0f);
    EXPECT_EQ(Transformer::viewWidthHeightRecip, 1.0f);
}

TEST_F(TransformerView, IdentityModelPositionRecomposesOnlyAfterACameraChange)
{
    Transformer::SetPerspProjection();
    Transformer::SetModelPos(nullptr, false, false, false);
    EXPECT_TRUE(Transformer::model2worldIdent);
    Transformer::model2screen.m11 = 12345.0f; // a second identity position leaves it alone
    Transformer::SetModelPos(nullptr, false, false, false);
    EXPECT_EQ(Transformer::model2screen.m11, 12345.0f);
    // The camera change clears the flag, so the next identity position recomposes, and
    // model2screen then equals world2screen.
    Transformer::SetView(nullptr);
    EXPECT_FALSE(Transformer::model2worldIdent);
    Transformer::SetModelPos(nullptr, false, false, false);
    EXPECT_EQ(Transformer::model2screen.m11, Transformer::world2screen.m11);
}

TEST_F(TransformerView, ModelPositionMovesPointsAndTheCameraIntoModelSpace)
{
    Transformer::SetPerspProjection();
    Matrix3 model = Matrix3::I;
    // The model stands 500 units along -Y, so its origin is on the view axis at depth 500 and
    // lands at the centre, 320, 240. Seen from the model, the camera is at +500 on Y.
    model.SetTranslation(Vector3(0.0f, -500.0f, 0.0f));
    Transformer::SetModelPos(&model, false, false, false);
    const Vector2 s = Screen(Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(s.x, 320.0f, 0.01f);
    EXPECT_NEAR(s.y, 240.0f, 0.01f);
    EXPECT_NEAR(Transformer::viewModelPos.y, 500.0f, 1e-3f);
    EXPECT_FALSE(Transformer::model2worldIdent);
}

TEST_F(TransformerView, ProjectVerticesMarksPointsOnTheCameraPlane)
{
    Transformer::SetPerspProjection();
    Transformer::SetModelPos(nullptr, false, false, false);
    const Vector3 points[] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, -100.0f, 0.0f)};
    Transformer::ProjectVertices(points, 2);
    // A point on the camera plane has depth 0, so its rhw is set to FLT_MAX instead, with no
    // report.
    EXPECT_EQ(Transformer::projBuff[0].rhw, FLT_MAX);
    EXPECT_NEAR(Transformer::projBuff[1].rhw, 1.0f / 100.0f, 1e-7f);
    EXPECT_TRUE(g_asReports.empty());
}

TEST_F(TransformerView, ProjectVerticesBeyondTheBufferIsReportedAndFillsIt)
{
    Transformer::SetOrthoProjection();
    Transformer::SetModelPos(nullptr, false, false, false);
    struct Case
    {
        int count;
        int projected;
        bool reported;
    };
    // Counts from 1 to kProjBuffSize - 1 project without a report. Counts of 0 and of
    // kProjBuffSize are reported, and a larger count is reported and cut to kProjBuffSize entries.
    const Case cases[] = {
        {0, 0, true},
        {Transformer::kProjBuffSize - 1, Transformer::kProjBuffSize - 1, false},
        {Transformer::kProjBuffSize, Transformer::kProjBuffSize, true},
        {Transformer::kProjBuffSize + 5, Transformer::kProjBuffSize, true},
    };
    std::vector<Vector3> points(Transformer::kProjBuffSize + 5, Vector3(0.0f, -500.0f, 0.0f));
    for (const Case& c : cases)
    {
        g_asReports.clear();
        // Each entry is preset to an rhw of -1. Under the orthographic projection a projected
        // point gets an rhw of 1, so counting the 1s counts the entries written this round.
        for (ProjectedVertex& v : Transformer::projBuff)
            v.rhw = -1.0f;
        Transformer::ProjectVertices(points.data(), c.count);
        int projected = 0;
        for (const ProjectedVertex& v : Transformer::projBuff)
            projected += v.rhw == 1.0f ? 1 : 0;
        EXPECT_EQ(projected, c.projected) << c.count;
        EXPECT_EQ(!g_asReports.empty(), c.reported) << c.count;
    }
}

TEST_F(TransformerView, QuadScreenAreaIgnoresWinding)
{
    Transformer::SetOrthoProjection();
    Transformer::SetModelPos(nullptr, false, false, false);
    // 10 x 10 world units at orthoSize 100 are 32 x 32 pixels.
    Vector3 quad[] = {Vector3(0.0f, -500.0f, 0.0f), Vector3(10.0f, -500.0f, 0.0f), Vector3(10.0f, -500.0f, 10.0f),
                      Vector3(0.0f, -500.0f, 10.0f)};
    // 32 x 32 = 1024 pixels. Swapping corners 1 and 3 reverses the winding, and the area stays
    // positive.
    EXPECT_NEAR(Transformer::QuadScreenArea(quad), 1024.0f, 0.01f);
    std::swap(quad[1], quad[3]);
    EXPECT_NEAR(Transformer::QuadScreenArea(quad), 1024.0f, 0.01f);
}

TEST_F(TransformerView, FrustaHoldWhatTheViewShows)
{
    struct Case
    {
        const char* what;
        bool ortho;
        Vector3 point;
        bool inView;
    };
    // Worked bounds at depth 500: the 90-degree view reaches 500 to either side, so -520 is out
    // and 480 is in, and 400 up is out because the window is shorter than it is wide. The
    // orthographic half-extents are 100 across and 100 x 480 / 640 = 75 up, so 110 and 80 are out
    // and 70 is in.
    const Case cases[] = {
        {"ahead", false, Vector3(0.0f, -500.0f, 0.0f), true},
        {"behind", false, Vector3(0.0f, 500.0f, 0.0f), false},
        {"closer than near", false, Vector3(0.0f, -5.0f, 0.0f), false},
        {"beyond far", false, Vector3(0.0f, -1500.0f, 0.0f), true}, // the culling tests use no far plane
        {"past the right edge", false, Vector3(-520.0f, -500.0f, 0.0f), false},
        {"past the top edge", false, Vector3(0.0f, -500.0f, 400.0f), false},
        {"inside the left edge", false, Vector3(480.0f, -500.0f, 0.0f), true},
        {"ortho ahead", true, Vector3(0.0f, -500.0f, 0.0f), true},
        {"ortho past the side", true, Vector3(110.0f, -500.0f, 0.0f), false},
        {"ortho past the top", true, Vector3(0.0f, -500.0f, 80.0f), false},
        {"ortho inside the top", true, Vector3(0.0f, -500.0f, 70.0f), true},
    };
    for (const Case& c : cases)
    {
        c.ortho ? Transformer::SetOrthoProjection() : Transformer::SetPerspProjection();
        // The view frustum and the clip frustum must agree on every case, and a return of 0 means
        // the point is kept.
        for (const FrustumBounds* f : {&Transformer::viewFrustum, &Transformer::clipFrustum})
        {
            unsigned long straddle = 0;
            EXPECT_EQ(f->ViewCullPoints(&c.point, 1, &straddle, 0x1F) == 0, c.inView) << c.what;
        }
    }
}

TEST_F(TransformerView, NearlessFrustumReachesCloserThanNear)
{
    Transformer::SetPerspProjection();
    const Vector3 close(0.0f, -1.0f, 0.0f);
    unsigned long straddle = 0;
    // A point 1 unit ahead, closer than the near distance of 10, is culled by the full frustum and
    // kept by the one without a near plane.
    EXPECT_EQ(Transformer::viewFrustum.ViewCullPoints(&close, 1, &straddle, 0x1F), 1);
    EXPECT_EQ(Transformer::viewFrustumNoNear.ViewCullPoints(&close, 1, &straddle, 0x1F), 0);
}

TEST(TransformerMatrices, InversionAndItsSingularCase)
{
    // A projection-like matrix with a w row of (0, 0, 1, 0) plus some shear and offset; multiplied
    // by its inverse it must give the identity within 1e-5.
    Matrix4 m(Matrix3::I);
    m.m12 = 2.0f;
    m.m14 = 5.0f;
    m.m31 = -3.0f;
    m.m43 = 1.0f;
    m.m44 = 0.0f;
    Matrix4 inv;
    ASSERT_TRUE(Transformer::Matrix4Invert(inv, m));
    const Matrix4 product = Transformer::Multiply(m, inv);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f) << r << c;

    Matrix4 singular(Matrix3::I);
    // With m33 at 0 the third row is all zero, so there is no inverse. Invert returns false and
    // leaves the output as it was, with m11 still 7.
    singular.m33 = 0.0f;
    Matrix4 untouched(Matrix3::I);
    untouched.m11 = 7.0f;
    EXPECT_FALSE(Transformer::Matrix4Invert(untouched, singular));
    EXPECT_EQ(untouched.m11, 7.0f);
}

TEST(TransformerMatrices, SecondViewpointsMapTheirAxisToTheTextureCentre)
{
    // A viewpoint at (100, 0, 0) turned a quarter about Z; it looks along its own -Y.
    Quat turn;
    // A quarter turn about Z. The point 50 units along the frame's -Y column lies on the
    // viewpoint's axis, and after the divide by w both matrices send it to the texture centre,
    // 0.5, 0.5.
    turn.FromVectorAngle(Vector3(0.0f, 0.0f, 1.0f), 1.5707964f);
    const Vector3 pos(100.0f, 0.0f, 0.0f);
    Matrix4 persp, ortho;
    Transformer::SimplePersp(pos, turn, 1.0f, 100.0f, 1.0f, persp);
    Transformer::SimpleOrtho(pos, turn, 1.0f, 100.0f, 10.0f, ortho);
    Matrix3 frame = Matrix3::I;
    frame.SetRotation(turn);
    const Vector3 ahead = pos - frame.GetColumn(1) * 50.0f;
    for (const Matrix4* m : {&persp, &ortho})
    {
        const float w = m->m41 * ahead.x + m->m42 * ahead.y + m->m43 * ahead.z + m->m44;
        EXPECT_NEAR((m->m11 * ahead.x + m->m12 * ahead.y + m->m13 * ahead.z + m->m14) / w, 0.5f, 1e-5f);
        EXPECT_NEAR((m->m21 * ahead.x + m->m22 * ahead.y + m->m23 * ahead.z + m->m24) / w, 0.5f, 1e-5f);
    }
}

// What the Transformer hands the back end.
class TransformerBackEnd : public TransformerView
{
protected:
    void SetUp() override
    {
        // The back end goes in before the view setup, so any calls that setup makes are recorded
        // and then cleared.
        RasterBackEnd::Install(&backEnd);
        TransformerView::SetUp();
        backEnd.Clear();
    }
    void TearDown() override
    {
        // Puts back the statics these tests change: screen mode, the user clip planes and the
        // face-list function.
        RendererSupport::bScreenMode = false;
        Transformer::ClearClipPlanes();
        FaceListFunctions::sm_pCurrentFn = nullptr;
        RasterBackEnd::Install(nullptr);
        TransformerView::TearDown();
    }
    RecordingRasterBackEnd backEnd;
};

TEST_F(TransformerBackEnd, CameraProjectionAndModelMatrices)
{
    using RS = RendererSupport;
    struct Case
    {
        const char* what;
        bool ortho, screenMode;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"perspective", false, false, {RS::MatrixID_Camera, RS::MatrixID_Projection, RS::MatrixID_Model0}},
        {"orthographic", true, false, {RS::MatrixID_Camera, RS::MatrixID_OrthoProjection, RS::MatrixID_Model0}},
        {"screen mode", false, true, {RS::MatrixID_Camera, RS::MatrixID_Projection, RS::MatrixID_Model0}},
    };
    Matrix3 model = Matrix3::I;
    model.SetTranslation(Vector3(1.0f, 2.0f, 3.0f));
    for (const Case& c : cases)
    {
        RS::bScreenMode = c.screenMode;
        backEnd.Clear();
        c.ortho ? Transformer::SetOrthoProjection() : Transformer::SetPerspProjection();
        Transformer::SetModelPos(&model, false, false, false);
        // Each SetModelPos sends the camera, then the projection in use, then the model, and
        // screen mode keeps the perspective ID.
        EXPECT_EQ(backEnd.m_aMatrixIDs, c.ids) << c.what;
        // the camera before its y flip, and the model where it stands (identities in screen mode)
        EXPECT_EQ(RS::matrices[RS::MatrixID_Camera].m21, c.screenMode ? 0.0f : Transformer::world2viewPreFlip.m21)
            << c.what;
        EXPECT_EQ(RS::matrices[RS::MatrixID_Model0].m24, c.screenMode ? 0.0f : 2.0f) << c.what;
        EXPECT_EQ(RS::matrices[c.ortho ? RS::MatrixID_OrthoProjection : RS::MatrixID_Projection].m11,
                  Transformer::view2proj.m11)
            << c.what;
    }
}

TEST_F(TransformerBackEnd, ModelPositionClearsDynamicLayersAndSetsUpLightsWhenAsked)
{
    for (bool setupLights : {false, true})
    {
        // A layer is taken and made active. SetModelPos clears the active set and returns the
        // layer to the pool, and the pool stays at one because the second round reuses it.
        DynamicLayer* layer = Transformer::NewDynamicLayer();
        Transformer::AddDynamicLayer(layer);
        backEnd.Clear();
        Transformer::SetModelPos(nullptr, false, false, setupLights);
        EXPECT_EQ(Transformer::sm_nDynamicLayerCount, 0);
        EXPECT_EQ(Transformer::sm_pDynamicLayer[DynamicLayer::PlainIdx], nullptr);
        EXPECT_EQ(Transformer::sm_aDynamicLayerPool.Count(), 1);
        // the light setup builds a new light set
        EXPECT_EQ(backEnd.Count("RastBeginEnableLight"), setupLights ? 1 : 0);
    }
    // Releases the pool's layers at the end.
    Transformer::sm_aDynamicLayerPool.Free();
}

TEST_F(TransformerBackEnd, OutcodeFunctionFollowsClipMaskAndUserPlanes)
{
    // With no user plane the near-only function is chosen; once one plane is added, the
    // near-plus-user function is chosen.
    Transformer::ChooseOutcodeFunc();
    EXPECT_EQ(Transformer::outcodeFunc, &Transformer::ClipOutcodes_Near);
    ClipVertex::sm_bScreenClip = false; // the plane as given, for plain positions
    Transformer::SetClipPlane(Plane(1.0f, 0.0f, 0.0f, 0.0f));
    Transformer::ChooseOutcodeFunc();
    EXPECT_EQ(Transformer::outcodeFunc, &Transformer::ClipOutcodes_NearUser);
    ClipVertex v;
    Transformer::outcodeFunc(Vector4(-1.0f, 0.0f, -2.0f, 1.0f), v);
    EXPECT_EQ(v.outcode, 0x1u | 0x40u); // behind the near plane and outside user plane 0
}

TEST_F(TransformerBackEnd, GeneralOutcodesAgainstTheClipRectangle)
{
    Transformer::SetPerspProjection(); // clip rectangle 640 x 480
    struct Case
    {
        Vector4 p;
        u32 outcode;
    };
    // The outcode bits are 0x1 for z below 0, 0x2 for x below 0, 0x4 for x past 640, 0x8 for y
    // past 480 and 0x10 for y below 0. The bounds scale with w, so (1280, 960) at w 2 is inside
    // because 1280 <= 640 x 2 and 960 <= 480 x 2.
    const Case cases[] = {
        {Vector4(320.0f, 240.0f, 1.0f, 1.0f), 0x0}, {Vector4(-1.0f, 240.0f, 1.0f, 1.0f), 0x2},
        {Vector4(641.0f, 240.0f, 1.0f, 1.0f), 0x4}, {Vector4(320.0f, 481.0f, 1.0f, 1.0f), 0x8},
        {Vector4(320.0f, -1.0f, 1.0f, 1.0f), 0x10}, {Vector4(1280.0f, 960.0f, 1.0f, 2.0f), 0x0},
        {Vector4(320.0f, 240.0f, -1.0f, 1.0f), 0x1},
    };
    for (const Case& c : cases)
    {
        ClipVertex v;
        Transformer::ClipOutcodes_General(c.p, v);
        EXPECT_EQ(v.outcode, c.outcode) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

// Drawn faces are summed as 1000 x base + count, so one call with base 3 and count 7 gives 3007,
// and a second call would show as a larger sum.
int g_nDrawn = 0;
void CountFaces(void*, int base, int count)
{
    g_nDrawn += 1000 * base + count;
}

TEST_F(TransformerBackEnd, ClippedFaceListsAreOneFaceListDraw)
{
    FaceListFunctions::sm_pCurrentFn = &CountFaces;
    // The outcode is a marker that must come back unchanged, with totalConsideredTris still 0 and
    // no back-end call. Only the range reaches the face-list function.
    Transformer::clipList[0].outcode = 0x1234;
    totalConsideredTris = 0;
    g_nDrawn = 0;
    Transformer::RenderFaceListClipped(nullptr, 3, 7);
    EXPECT_EQ(g_nDrawn, 3007);
    EXPECT_EQ(Transformer::clipList[0].outcode, 0x1234u);
    EXPECT_EQ(totalConsideredTris, 0);
    EXPECT_TRUE(backEnd.m_aCalls.empty());
}
}

namespace
{
TEST(DefaultFaceCallbacks, ReadTheFiveArraysByTheFaceIndices)
{
    const Vector3 positions[] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0)};
    const Vector3 normals[] = {Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0)};
    const Vector4 colours[] = {Vector4(1, 0, 0, 1), Vector4(0, 1, 0, 1)};
    const float uvs[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f};
    // Two faces: positions, normals, coordinate pairs and colours, three indices each.
    const u16 faces[] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 0, //
                         3, 2, 1, 2, 2, 0, 2, 1, 0, 1, 1, 0};
    // Each face is 12 indices, so face 1 starts at faces + 12 and reads positions 3, 2, 1, normals
    // 2, 2, 0, pairs 2, 1, 0 and colours 1, 1, 0.
    Transformer::DefaultFaceContext data = {positions, normals, colours, uvs, faces};
    const Transformer::FaceCBSet& cb = Transformer::defaultFaceCBSet;

    const void* face = nullptr;
    // FacePtr returns 0 for face 1 and points face at its indices.
    EXPECT_EQ(cb.FacePtr(&data, 1, 0, face), 0);
    EXPECT_EQ(face, faces + 12);
    const Vector3* pos[3];
    const Vector3* norm[3];
    const Vector4* col[3];
    cb.LightingData(&data, face, pos, norm, col);
    EXPECT_EQ(pos[0], &positions[3]);
    EXPECT_EQ(pos[2], &positions[1]);
    EXPECT_EQ(norm[0], &normals[2]);
    EXPECT_EQ(norm[2], &normals[0]);
    EXPECT_EQ(col[0], &colours[1]);
    EXPECT_EQ(col[2], &colours[0]);
    const float* uv[3];
    // A pair index selects two floats, so pair 2 starts at uvs + 4.
    cb.TexCoords(&data, face, uv);
    EXPECT_EQ(uv[0], uvs + 4);
    EXPECT_EQ(uv[2], uvs + 0);
    const ProjectedVertex *p0, *p1, *p2;
    // ProjVerts returns false but still points into projBuff by position index, 3 and 1 here, and
    // LightMap returns false as well.
    EXPECT_FALSE(cb.ProjVerts(&data, face, p0, p1, p2));
    EXPECT_EQ(p0, &Transformer::projBuff[3]);
    EXPECT_EQ(p2, &Transformer::projBuff[1]);
    Vector2 lightMap[3];
    EXPECT_FALSE(cb.LightMap(&data, face, lightMap));
}
}
