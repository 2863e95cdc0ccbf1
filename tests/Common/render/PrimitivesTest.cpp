// Immediate-mode primitives: how many lines and triangles each shape makes and where, the
// clamps of the shape buffers, the markers, material blanking, text placement and the
// screen-render mode.

#include <cmath>

#include "Common/base/Diagnostics.h"
#include "Common/render/Material.h"
#include "Common/render/Primitives.h"
#include "Common/resource/ResourceSystem.h"
#include "tests/support/DrawnPrimitives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using RS = RendererSupport;
using T = Transformer;

// One colour shared by all the shape calls; only its draw counts and positions are checked.
const Vector4 kPrimitiveColour(0.25f, 0.5f, 0.75f, 0.5f);

// A function-static list of texts from the dialog hook; it persists across tests, so SetUp and the
// sphere loop clear it.
std::vector<std::string>& Reports()
{
    static std::vector<std::string> reports;
    return reports;
}

// The dialog hook keeps only the message text and ignores the other arguments.
void Record(DialogKind, const char* text, const char*, int)
{
    Reports().push_back(text);
}

// A back end that also notes where text goes.
class PrimitivesBackEnd : public RecordingRasterBackEnd
{
public:
    // Keeps the last string and where it went, replacing any earlier one; the colour is ignored.
    void RastPrintString(const char* text, int x, int y, const Vector3&) override
    {
        m_text = text;
        m_nX = x;
        m_nY = y;
    }
    std::string m_text;
    // Stays -1 until a string is printed.
    int m_nX = -1;
    int m_nY = -1;
};

using Tally = DrawnPrimitives::Tally;

class PrimitivesTest : public testing::Test
{
protected:
    // Saves the previous dialog hook for TearDown. The -1 cache keys match no real density or
    // radius, so each test's first RenderSphere builds its table.
    void SetUp() override
    {
        m_pPrevious = SetDialogHook(&Record);
        Reports().clear();
        ASSERT_TRUE(m_Drawn.Start(m_BackEnd));
        Primitives::sm_bMaterialBlanking = true;
        Primitives::lastdensity = -1;
        Primitives::lastradius = -1.0f;
    }
    // Stops recording before the previous hook comes back, in the reverse order of SetUp.
    void TearDown() override
    {
        m_Drawn.Stop();
        SetDialogHook(m_pPrevious);
    }

    // The loops read each case's own counts, so each call returns only what was drawn since the
    // previous call; a test calls it at the end just to clear it.
    Tally Drawn() { return m_Drawn.Collect(); }

    PrimitivesBackEnd m_BackEnd;
    DrawnPrimitives m_Drawn;
    DialogHook m_pPrevious = nullptr;
};

TEST_F(PrimitivesTest, CylinderPartsByKind)
{
    const Vector3 p0(0, 0, 0), p1(0, 0, 5);
    const struct
    {
        const char* what;
        float r0, r1;
        bool rounded, wire;
        int spokes, caps, body;
        int lines, tris;
    } cases[] = {
        // Solid: a disc, the body and a disc, 2 n triangles each.
        {"solid cylinder", 1.0f, 2.0f, false, false, 8, 3, 2, 0, 6 * 8},
        {"cone from p0", 0.0f, 2.0f, false, false, 8, 3, 2, 0, 4 * 8},
        {"cone to p1", 1.0f, 0.0f, false, false, 8, 3, 2, 0, 4 * 8},
        // Wire: cap loops and spokes at each end, body loops and the joining lines.
        {"wire cylinder", 1.0f, 2.0f, false, true, 6, 3, 2, 6 * (2 * 3 + 2 + 3), 0},
        {"wire cone to p1", 1.0f, 0.0f, false, true, 6, 3, 2, 6 * (3 + 1 + 2 + 1), 0},
        // Capsules: capRings bands at each end.
        {"solid capsule", 1.0f, 1.0f, true, false, 8, 3, 2, 0, 2 * 8 * (2 * 3 + 1)},
        {"wire capsule", 1.0f, 1.0f, true, true, 8, 3, 2, 8 * (4 * 3 + 2 + 1), 0},
        // More spokes than the ring buffers hold are drawn as 32.
        {"clamped spokes", 1.0f, 2.0f, false, false, 40, 1, 1, 0, 6 * 32},
    };
    for (const auto& c : cases)
    {
        Primitives::RenderCylinder(p0, p1, c.r0, c.r1, kPrimitiveColour, c.rounded, c.wire, c.spokes, c.caps, c.body);
        const Tally t = Drawn();
        EXPECT_EQ(t.Lines(), c.lines) << c.what;
        EXPECT_EQ(t.Tris(), c.tris) << c.what;
        // Nothing strays beyond the radii and the ends (a capsule's poles lie r beyond them).
        const float reach = c.rounded ? 1.0f : 0.0f;
        for (const std::vector<DrawnPrimitives::Vertex>* points : {&t.lines, &t.tris})
            for (const DrawnPrimitives::Vertex& v : *points)
            {
                const Vector3& p = v.pos;
                EXPECT_GE(p.z, p0.z - reach - 1e-4f) << c.what;
                EXPECT_LE(p.z, p1.z + reach + 1e-4f) << c.what;
                // The axis runs along z through the origin, so hypot(x, y) is the distance from
                // it.
                EXPECT_LE(std::hypot(p.x, p.y), std::fmax(c.r0, c.r1) + 1e-4f) << c.what;
            }
    }
}

TEST_F(PrimitivesTest, CapsuleEndsAreHemispheres)
{
    const Vector3 p0(1, 2, 3), p1(1, 2, 9);
    const float r = 1.5f;
    for (const bool wire : {false, true})
    {
        Primitives::RenderCylinder(p0, p1, r, r, kPrimitiveColour, true, wire, 12, 4, 3);
        const Tally t = Drawn();
        int capPoints = 0;
        // Filled capsules are checked through their triangle corners, wire ones through their line
        // ends.
        for (const DrawnPrimitives::Vertex& v : wire ? t.lines : t.tris)
        {
            // Beyond an end a point lies on the sphere of radius r about that end.
            if (v.pos.z < p0.z - 1e-4f)
                EXPECT_NEAR((v.pos - p0).Length(), r, 1e-4f) << wire;
            else if (v.pos.z > p1.z + 1e-4f)
                EXPECT_NEAR((v.pos - p1).Length(), r, 1e-4f) << wire;
            else
                continue;
            ++capPoints;
        }
        // Makes sure at least one point lay beyond an end, so the sphere check actually ran.
        EXPECT_GT(capPoints, 0) << wire;
    }
}

TEST_F(PrimitivesTest, ConeFromAPointStartsAtThatPoint)
{
    // The cone's radius is 0 at p0, so its first body triangle starts at p0 itself.
    Primitives::RenderCylinder(Vector3(1, 2, 3), Vector3(1, 2, 8), 0.0f, 2.0f, kPrimitiveColour, false, false, 8, 1, 1);
    const Tally t = Drawn();
    // The body's first triangle of each band starts on p0 repeated.
    ASSERT_GE(t.Tris(), 1);
    EXPECT_EQ(t.tris[0].pos.x, 1.0f);
    EXPECT_EQ(t.tris[0].pos.y, 2.0f);
    EXPECT_EQ(t.tris[0].pos.z, 3.0f);
}

TEST_F(PrimitivesTest, CirclesOutlinedOrFilled)
{
    const struct
    {
        bool outline;
        int segments, lines, tris;
    } cases[] = {{true, 12, 12, 0}, {false, 12, 0, 12}, {true, 100, 32, 0}, {false, 0, 0, 0}};
    for (const auto& c : cases)
    {
        Primitives::RenderCircle(Vector3(1, 1, 1), Vector3(0, 0, 1), 2.0f, kPrimitiveColour, c.outline, c.segments);
        const Tally t = Drawn();
        EXPECT_EQ(t.Lines(), c.lines) << c.segments;
        EXPECT_EQ(t.Tris(), c.tris) << c.segments;
        // Filled cases loop over an empty vector, so only outline points are checked for lying on
        // the circle.
        for (const DrawnPrimitives::Vertex& v : c.outline ? t.lines : std::vector<DrawnPrimitives::Vertex>{})
        {
            const Vector3& p = v.pos;
            EXPECT_NEAR(p.z, 1.0f, 1e-6f);
            // The normal is z, so the circle lies in the plane z = 1 at distance 2 from (1, 1).
            EXPECT_NEAR(std::hypot(p.x - 1.0f, p.y - 1.0f), 2.0f, 1e-5f);
        }
    }
}

TEST_F(PrimitivesTest, SpokesAreKeptUntilTheCountOrAxisChanges)
{
    Primitives::RenderCircle(Vector3(0, 0, 0), Vector3(0, 1, 0), 1.0f, kPrimitiveColour, true, 4);
    EXPECT_EQ(Primitives::nLastSpokes, 4);
    const Vector3 first = Primitives::vSpokes[1];
    // The spokes are perpendicular to the axis.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(Primitives::vSpokes[i].y, 0.0f, 1e-6f) << i;
    // Overwriting a cached spoke shows reuse: a redraw with the same count and axis keeps the 9,
    // and a new count rebuilds the spokes.
    Primitives::vSpokes[1] = Vector3(9, 9, 9);
    Primitives::RenderCircle(Vector3(0, 0, 0), Vector3(0, 1, 0), 1.0f, kPrimitiveColour, true, 4);
    EXPECT_EQ(Primitives::vSpokes[1].x, 9.0f);
    Primitives::RenderCircle(Vector3(0, 0, 0), Vector3(0, 1, 0), 1.0f, kPrimitiveColour, true, 5);
    EXPECT_NE(Primitives::vSpokes[1].x, 9.0f);
    Primitives::RenderCircle(Vector3(0, 0, 0), Vector3(0, 1, 0), 1.0f, kPrimitiveColour, true, 4);
    // Going back to 4 spokes rebuilds them to their first values.
    EXPECT_EQ(Primitives::vSpokes[1].x, first.x);
    Drawn();
}

TEST_F(PrimitivesTest, SphereCellsByDensity)
{
    const struct
    {
        int density;
        bool wire;
        int lines, tris;
        size_t reports;
    } cases[] = {
        {1, false, 0, 8, 0},
        {3, false, 0, 8 * (2 * 9 - 3), 0},
        {3, true, 3 * 8 * (2 * 9 - 3), 0, 0},
        // Above 16 is reported and drawn as 16.
        {20, false, 0, 8 * (2 * 256 - 16), 1},
        {0, false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        Reports().clear();
        Primitives::RenderSphere(Vector3(0, 0, 0), 4.0f, c.density, kPrimitiveColour, c.wire, true);
        const Tally t = Drawn();
        EXPECT_EQ(t.Lines(), c.lines) << c.density;
        EXPECT_EQ(t.Tris(), c.tris) << c.density;
        EXPECT_EQ(Reports().size(), c.reports) << c.density;
        if (c.reports)
        {
            EXPECT_EQ(Reports().front(), "density < 17");
        }
    }
}

TEST_F(PrimitivesTest, SphereTrianglesFaceOutwardsAndReachTheRadius)
{
    const Vector3 centre(3, -2, 1);
    Primitives::RenderSphere(centre, 9.0f, 4, kPrimitiveColour, false, true);
    const Tally t = Drawn();
    // Density 4: 8 × (32 − 4) = 224 triangles.
    ASSERT_EQ(t.Tris(), 8 * (2 * 16 - 4));
    float far = 0.0f;
    for (int k = 0; k < t.Tris(); ++k)
    {
        const Vector3& a = t.tris[3 * k].pos;
        const Vector3& b = t.tris[3 * k + 1].pos;
        const Vector3& c = t.tris[3 * k + 2].pos;
        const Vector3 n = (b - a).CrossProduct(c - a);
        // Degenerate triangles have no direction to test and are skipped.
        if (n.Length() < 1e-4f)
            continue;
        // The cross product must point the same way as the centroid does from the centre, so the
        // triangles wind outward.
        EXPECT_GT(n.DotProduct((a + b + c) * (1.0f / 3.0f) - centre), 0.0f) << k;
        far = std::fmax(far, (a - centre).Length());
    }
    // The table's cubic stays within a third of a percent of the circle.
    EXPECT_NEAR(far, 9.0f, 0.03f);
}

TEST_F(PrimitivesTest, SphereTableIsRebuiltOnlyForANewDensityOrRadius)
{
    Primitives::RenderSphere(Vector3(0, 0, 0), 4.0f, 2, kPrimitiveColour, false, false);
    // The table uses the square root of the radius: 2 for radius 4.
    EXPECT_EQ(Primitives::sqrtrad, 2.0f);
    EXPECT_EQ(Primitives::xy[0].x, 2.0f);
    EXPECT_NEAR(Primitives::xy[2].y, 2.0f, 1e-5f);
    // A change of 0.05 keeps the table (lastradius stays 4); the change of 0.2 below rebuilds it,
    // as does a new density.
    Primitives::RenderSphere(Vector3(0, 0, 0), 4.05f, 2, kPrimitiveColour, false, false);
    EXPECT_EQ(Primitives::sqrtrad, 2.0f);
    EXPECT_EQ(Primitives::lastradius, 4.0f);
    Primitives::RenderSphere(Vector3(0, 0, 0), 4.2f, 2, kPrimitiveColour, false, false);
    EXPECT_EQ(Primitives::lastradius, 4.2f);
    Primitives::RenderSphere(Vector3(0, 0, 0), 4.2f, 3, kPrimitiveColour, false, false);
    EXPECT_EQ(Primitives::lastdensity, 3);
    Drawn();
}

TEST_F(PrimitivesTest, BoxModes)
{
    const struct
    {
        int mode, lines, tris;
    } cases[] = {{0, 0, 12}, {1, 12, 0}, {2, 24, 0}, {3, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases)
    {
        Primitives::RenderMinMaxBox(Vector3(0, 0, 0), Vector3(8, 8, 8), kPrimitiveColour, c.mode, false);
        const Tally t = Drawn();
        EXPECT_EQ(t.Lines(), c.lines) << c.mode;
        EXPECT_EQ(t.Tris(), c.tris) << c.mode;
    }
}

TEST_F(PrimitivesTest, BoxCornersAndBrackets)
{
    // Corner 0 of an AABB is its maximum; the first edge runs to corner 1 (minimum x).
    const AxisAlignedBoundingBox box{Vector3(-1, -2, -3), Vector3(7, 6, 5)};
    // Mode 2 draws brackets.
    Primitives::RenderAABB(box, Vector3(1, 0, 0), 2);
    const Tally t = Drawn();
    ASSERT_EQ(t.Lines(), 24);
    EXPECT_EQ(t.lines[0].pos.x, 7.0f);
    EXPECT_EQ(t.lines[0].pos.y, 6.0f);
    EXPECT_EQ(t.lines[0].pos.z, 5.0f);
    EXPECT_EQ(t.lines[1].pos.x, 6.0f); // one eighth of the way to x = -1
    EXPECT_EQ(t.lines[2].pos.x, -1.0f);
    // Lines come as point pairs; the second runs from x = -1 back to 0, so each of the 12 edges
    // gives two eighth-length pieces, 24 lines in all.
    EXPECT_EQ(t.lines[3].pos.x, 0.0f);
}

// Markers on a screen whose model-to-screen mapping is the identity.
class PrimitivesMarkers : public PrimitivesTest
{
protected:
    void SetUp() override
    {
        PrimitivesTest::SetUp();
        // With the identity mapping, marker positions are pixel coordinates.
        T::model2screen.Identity();
    }
    // The pixel points of the lines drawn (z dropped).
    static std::vector<std::pair<float, float>> Pixels(const std::vector<DrawnPrimitives::Vertex>& points)
    {
        std::vector<std::pair<float, float>> out;
        for (const DrawnPrimitives::Vertex& v : points)
            out.emplace_back(v.pos.x, v.pos.y);
        return out;
    }
};

TEST_F(PrimitivesMarkers, SquareOfSizeFourSpansFiveAndAHalfPixels)
{
    Primitives::RenderSquare(Vector3(100.7f, 50.2f, 0.5f), 4, Vector3(1, 1, 1), 0.0f);
    const Tally t = Drawn();
    // Point pairs for the top, left, bottom and right edges; x runs from 98 to 103 and y from 48
    // to 53 around (100.7, 50.2).
    const std::vector<std::pair<float, float>> expected = {{98, 48}, {103, 48}, {98, 48}, {98, 53},
                                                           {98, 53}, {103, 53}, {103, 48}, {103, 53}};
    EXPECT_EQ(Pixels(t.lines), expected);
    // Screen z is a fraction of the depth range.
    EXPECT_EQ(t.lines[0].pos.z, 0.5f * T::depth);
}

TEST_F(PrimitivesMarkers, DiamondAroundThePixel)
{
    Primitives::RenderDiamond(Vector3(10.0f, 20.0f, 0.5f), 5, Vector3(1, 1, 1), 0.0f);
    const Tally t = Drawn();
    // Size 5 about (10, 20) reaches 2 pixels left and up but 3 right and down.
    const std::vector<std::pair<float, float>> expected = {{8, 20}, {10, 18}, {8, 20}, {10, 23},
                                                           {13, 20}, {10, 18}, {13, 20}, {10, 23}};
    EXPECT_EQ(Pixels(t.lines), expected);
}

TEST_F(PrimitivesMarkers, MarkersBehindTheViewerAreNotDrawnButPointsAre)
{
    Primitives::RenderDiamond(Vector3(10.0f, 20.0f, -0.5f), 5, Vector3(1, 1, 1), 0.0f);
    Primitives::RenderSquare(Vector3(10.0f, 20.0f, -0.5f), 5, Vector3(1, 1, 1), 0.0f);
    // Both markers lie at z -0.5, so neither draws a line.
    EXPECT_EQ(Drawn().Lines(), 0);
    Primitives::RenderPoint(Vector3(10.0f, 20.0f, -0.5f), 3.0f, Vector3(1, 1, 1), 0.0f);
    const Tally t = Drawn();
    ASSERT_EQ(t.Tris(), 2);
    // A size 3 point is a quad of two triangles from (8.5, 18.5) to (11.5, 21.5), i.e. 1.5 either
    // side of the centre.
    EXPECT_EQ(Pixels(t.tris).front(), std::make_pair(8.5f, 18.5f));
    EXPECT_EQ(Pixels(t.tris)[2], std::make_pair(11.5f, 21.5f));
}

TEST_F(PrimitivesTest, BlankingDrawsUnderItsOwnStateAndRestoresTheCallers)
{
    G_ResourceDirectory.Init();
    G_ResourceDirectory.NewResourceTree(CLASS_MATERIAL, "Materials", 0);
    {
        const ResourceHandle mine = G_ResourceDirectory.NewDynamic(CLASS_MATERIAL, "mine.mat");
        const ResourceHandle other = G_ResourceDirectory.NewDynamic(CLASS_MATERIAL, "other.mat");
        MaterialState state;
        state.m_nMatCount = 1;
        state.m_ahMat[0] = mine;
        // The caller's state is material "mine" plus one dynamic layer; the blanked draws must
        // come back to exactly this.
        T::EnableMaterialState(state, false);
        T::AddDynamicLayer(T::NewDynamicLayer());
        const int layers = T::sm_nDynamicLayerCount;
        ASSERT_GT(layers, 0);

        // Triangles switch to their material and back: the triangle is sent on the way back.
        Primitives::RenderModelTri(Vector3(0, 0, 5), Vector3(1, 0, 5), Vector3(0, 1, 5), kPrimitiveColour, kPrimitiveColour, kPrimitiveColour,
                                   false, false);
        EXPECT_FALSE(m_BackEnd.m_aSent.empty());
        EXPECT_EQ(RS::sm_paRenderPass[0].PendingVerts(), 0);
        EXPECT_TRUE(T::sm_CurMaterialState.m_ahMat[0] == mine);
        EXPECT_FALSE(T::renderState & T::RS_Unlit);
        EXPECT_EQ(T::sm_nDynamicLayerCount, layers);

        // Without blanking the state stays and the material is ignored.
        m_BackEnd.m_aSent.clear();
        Primitives::sm_bMaterialBlanking = false;
        // With blanking off, the material "other" passed here is not applied and the triangle
        // stays pending.
        Primitives::RenderModelTri(Vector3(0, 0, 5), Vector3(1, 0, 5), Vector3(0, 1, 5), Vector2::Zero, Vector2::Zero,
                                   Vector2::Zero, kPrimitiveColour, kPrimitiveColour, kPrimitiveColour, other, false, 0.0f, false);
        EXPECT_TRUE(m_BackEnd.m_aSent.empty());
        EXPECT_TRUE(T::sm_CurMaterialState.m_ahMat[0] == mine);
        EXPECT_EQ(RS::sm_paRenderPass[0].PendingVerts(), 3);

        // Lines clear the dynamic layers.
        Primitives::sm_bMaterialBlanking = true;
        Primitives::RenderModelLine(Vector3(0, 0, 5), Vector3(1, 0, 5), kPrimitiveColour, kPrimitiveColour, 0.0f, false);
        EXPECT_EQ(T::sm_nDynamicLayerCount, 0);
        EXPECT_TRUE(T::sm_CurMaterialState.m_ahMat[0] == mine);
        Drawn();
        // The renderer lets go of the materials before the directory goes.
        m_Drawn.Stop();
        ASSERT_TRUE(m_Drawn.Start(m_BackEnd));
    }
    // The inner block has ended the handles' lifetimes before the directory is terminated.
    G_ResourceDirectory.Terminate();
}

TEST_F(PrimitivesTest, TextIsPlacedFromTheTopOfTheView)
{
    T::yFlipped = false;
    Primitives::PrintString("abc", Vector3(1, 1, 1), 10, 20);
    EXPECT_EQ(m_BackEnd.m_text, "abc");
    EXPECT_EQ(m_BackEnd.m_nX, 10);
    // Unflipped, y counts from the top of the 480-pixel view: 480 − 1 − 20 = 459. Flipped, it
    // passes through unchanged.
    EXPECT_EQ(m_BackEnd.m_nY, 480 - 1 - 20);
    T::yFlipped = true;
    Primitives::PrintString("abc", Vector3(1, 1, 1), 10, 20);
    EXPECT_EQ(m_BackEnd.m_nY, 20);
}

// Projects a position through the current model2screen, dividing by its w row, to find the pixel
// it reaches.
Vector2 ScreenOf(const Vector3& p)
{
    const Matrix4& m = T::model2screen;
    const float w = m.m41 * p.x + m.m42 * p.y + m.m43 * p.z + m.m44;
    return Vector2((m.m11 * p.x + m.m12 * p.y + m.m13 * p.z + m.m14) / w,
                   (m.m21 * p.x + m.m22 * p.y + m.m23 * p.z + m.m24) / w);
}

TEST_F(PrimitivesTest, ScreenRenderModeMapsPixelsAndRestoresTheView)
{
    Matrix3 model = Matrix3::I;
    model.SetTranslation(Vector3(1, 2, 3));
    // A model translation and an ortho size that BeginScreenRender changes and EndScreenRender
    // must restore.
    T::SetModelPos(&model, false, false, false);
    const Matrix4 toScreen = T::model2screen;
    const Matrix4 view = T::world2viewPreFlip;
    T::orthoSize = 7.0f;

    // Zero sizes keep the full 640 × 480 view.
    Primitives::BeginScreenRender(0, 0);
    EXPECT_EQ(T::viewWidth, 640);
    EXPECT_EQ(T::viewHeight, 480);
    EXPECT_TRUE(T::ortho);
    EXPECT_EQ(T::nearDist, 0.0f);
    // The model translation is cleared while in screen mode.
    EXPECT_TRUE(T::model2world.GetTranslation().x == 0.0f);
    // A screen quad's corners land on their pixels, depth taken as a fraction.
    Primitives::RenderScreenQuad(Vector3(10.5f, 10.5f, 0.25f), Vector3(10.5f, 266.5f, 0.25f),
                                 Vector3(266.5f, 266.5f, 0.25f), Vector3(266.5f, 10.5f, 0.25f), kPrimitiveColour,
                                 ResourceHandle(), false, false);
    const Tally t = Drawn();
    ASSERT_EQ(t.Tris(), 2);
    // The second triangle corner is the quad's (10.5, 266.5) corner.
    const Vector2 corner = ScreenOf(t.tris[1].pos);
    EXPECT_NEAR(corner.x, 10.5f, 1e-3f);
    EXPECT_NEAR(corner.y, 266.5f, 1e-3f);
    Primitives::EndScreenRender();

    EXPECT_FALSE(T::ortho);
    EXPECT_EQ(T::nearDist, 1.0f);
    EXPECT_EQ(T::orthoSize, 7.0f);
    EXPECT_EQ(T::viewWidth, 640);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(T::world2viewPreFlip.a[i], view.a[i]) << i;
        // model2screen is compared with a relative tolerance, while world2viewPreFlip must match
        // exactly.
        EXPECT_NEAR(T::model2screen.a[i], toScreen.a[i], 1e-4f * (1.0f + std::fabs(toScreen.a[i]))) << i;
    }
}

TEST_F(PrimitivesTest, AGivenScreenRenderSizeBecomesTheViewport)
{
    Primitives::BeginScreenRender(320, 200);
    EXPECT_EQ(T::viewWidth, 320);
    EXPECT_EQ(T::viewHeight, 200);
    // The ortho size becomes half the given width: 320 / 2 = 160.
    EXPECT_EQ(T::orthoSize, 160.0f);
    Primitives::EndScreenRender();
    EXPECT_EQ(T::viewWidth, 640);
    EXPECT_EQ(T::viewHeight, 480);
}

TEST_F(PrimitivesTest, InScreenModeTheDepthOffsetMovesLinesNearer)
{
    // The passes are locked for screen vertices from the start.
    m_Drawn.Stop();
    RS::bScreenMode = true;
    ASSERT_TRUE(m_Drawn.Start(m_BackEnd));
    T::model2screen.Identity();
    const struct
    {
        float z, offset, expect;
    } cases[] = {{0.5f, 0.1f, 0.4f}, {0.05f, 0.1f, 0.0f}};
    for (const auto& c : cases)
    {
        Primitives::RenderModelLine(Vector3(100, 100, c.z), Vector3(200, 120, c.z), kPrimitiveColour, kPrimitiveColour, c.offset, false);
        RS::Flush();
        ASSERT_FALSE(m_BackEnd.m_aSent.empty());
        const RecordingRasterBackEnd::Sent& s = m_BackEnd.m_aSent.back();
        ASSERT_EQ(s.nPrimType, RS::LineList);
        ASSERT_EQ(s.bytes.size(), 2u * RS::kScreenVertSize);
        float z;
        // The third float of a screen vertex, after x and y, is its depth.
        std::memcpy(&z, &s.bytes[8], sizeof z);
        EXPECT_NEAR(z, c.expect, 1e-6f) << c.z;
        m_BackEnd.m_aSent.clear();
    }
}

TEST_F(PrimitivesTest, InScreenModeTrianglesAreClippedAndEmitted)
{
    m_Drawn.Stop();
    RS::bScreenMode = true;
    ASSERT_TRUE(m_Drawn.Start(m_BackEnd));
    T::model2screen.Identity();
    // Under the enabled state, clipped by the clip rectangle too.
    Primitives::EnableMaterialState(ResourceHandle(), false);
    // With blanking off, the state enabled just above is what the triangle draws under.
    Primitives::sm_bMaterialBlanking = false;
    T::outcodeFunc = &T::ClipOutcodes_General;
    // The left clip edge is x = 0, and the triangle spans x from -50 to 50.
    T::clipMin = Vector2(0.0f, 0.0f);
    ClipVertex::sm_nCCount = 4;
    ClipVertex::sm_nTCount = 2;
    // Half across the left edge of the clip rectangle: the clipper cuts it to a quad.
    Primitives::RenderModelTri(Vector3(-50, 100, 0.5f), Vector3(50, 100, 0.5f), Vector3(50, 200, 0.5f), kPrimitiveColour,
                               kPrimitiveColour, kPrimitiveColour, false, false);
    RS::Flush();
    ASSERT_FALSE(m_BackEnd.m_aSent.empty());
    const RecordingRasterBackEnd::Sent& s = m_BackEnd.m_aSent.back();
    EXPECT_EQ(s.nPrimType, RS::IndexedTri);
    // Cutting off the corner beyond the edge leaves four vertices, sent indexed.
    ASSERT_EQ(s.bytes.size(), 4u * RS::kScreenVertSize);
    for (int i = 0; i < 4; ++i)
    {
        float v[3];
        std::memcpy(v, &s.bytes[size_t(i) * RS::kScreenVertSize], sizeof v);
        EXPECT_GE(v[0], T::clipMin.x - 1e-3f) << i;
        // Clipping along x leaves the depth untouched.
        EXPECT_EQ(v[2], 0.5f) << i;
    }
}

TEST_F(PrimitivesTest, OpaqueScreenTrianglesAndWholeTextureQuads)
{
    G_ResourceDirectory.Init();
    G_ResourceDirectory.NewResourceTree(CLASS_MATERIAL, "Materials", 0);
    G_ResourceDirectory.NewResourceTree(8002, "Textures", 0);
    {
        const ResourceHandle material = G_ResourceDirectory.NewDynamic(CLASS_MATERIAL, "textured.mat");
        {
            // The material pointer lives only in this block, so it has been released before the
            // material is drawn.
            NonConstResourcePtr<Material> m(material);
            ASSERT_TRUE(m);
            m->Initialise();
            m->m_hTexture = G_ResourceDirectory.NewDynamic(8002, "texture");
        }
        // Colours without alpha draw opaque (0.998 packs to 254).
        Primitives::RenderScreenTri(Vector3(1, 1, 0.5f), Vector3(9, 1, 0.5f), Vector3(9, 9, 0.5f), Vector2::Zero,
                                    Vector2::Zero, Vector2::Zero, Vector3(1, 0, 0), Vector3(0, 1, 0),
                                    Vector3(0, 0, 1), material, 0.0f, false);
        const Tally t = Drawn();
        ASSERT_EQ(t.Tris(), 1);
        // Each corner keeps its own colour, red first and blue last.
        EXPECT_EQ(t.tris[0].colour, 0xFF0000FEu);
        EXPECT_EQ(t.tris[2].colour, 0x0000FFFEu);

        // A quad without texture coordinates spreads the whole texture over its corners.
        Primitives::RenderScreenQuad(Vector3(1, 1, 0.5f), Vector3(9, 1, 0.5f), Vector3(9, 9, 0.5f),
                                     Vector3(1, 9, 0.5f), kPrimitiveColour, material, false, false);
        RS::Flush();
        ASSERT_FALSE(m_BackEnd.m_aSent.empty());
        const std::vector<u8>& bytes = m_BackEnd.m_aSent.front().bytes;
        ASSERT_EQ(bytes.size(), 6u * RS::kModelVertSize);
        // Two triangles over corners 1-2-3 and 1-3-4 of the quad, each corner taking its corner of
        // the whole texture.
        const Vector2 expected[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 6; ++i)
        {
            // The sent bytes are read back as ModelVertex records of kModelVertSize each.
            const ModelVertex& v = *reinterpret_cast<const ModelVertex*>(&bytes[size_t(i) * RS::kModelVertSize]);
            EXPECT_EQ(v.tex.x, expected[i].x) << i;
            EXPECT_EQ(v.tex.y, expected[i].y) << i;
        }
        Drawn();
        // The renderer is restarted so it lets go of the material before the directory is
        // terminated.
        m_Drawn.Stop();
        ASSERT_TRUE(m_Drawn.Start(m_BackEnd));
    }
    G_ResourceDirectory.Terminate();
}
}
