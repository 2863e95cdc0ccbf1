// Depth: its range through both projections and the viewport, depth compare and update, and
// clipping in homogeneous space.

#include <cmath>

#include "tests/Console/GX/GXTestSupport.h"

namespace
{
constexpr float kNear = 1.0f;
constexpr float kFar = 101.0f;

// The renderer's perspective projection as the back end hands it over: 90 degrees across both
// axes, depth 0 at kNear and 1 at kFar, w = -z in eye space.
void SetPerspective()
{
    Mtx44 p = {};
    p[0][0] = 1.0f;
    p[1][1] = 1.0f;
    p[2][2] = -kNear / (kFar - kNear);
    p[2][3] = -kFar * kNear / (kFar - kNear);
    p[3][2] = -1.0f;
    GXSetProjection(p, GX_PERSPECTIVE);
}

// Depth at eye distance d under that projection: (f / (f - n)) (1 - n / d), in 24 bits.
double PerspectiveDepth(double d)
{
    return double(kFar) / double(kFar - kNear) * (1.0 - double(kNear) / d) * double(0xFFFFFF);
}

struct DepthCase
{
    bool m_bPerspective;
    float m_fZ;            // screen-mode depth, or minus the eye distance
    float m_afRange[2];    // viewport near and far
    double m_fExpected;
    double m_fTolerance;
};

class GXDepthRange : public GXScene, public testing::WithParamInterface<DepthCase>
{
};

TEST_P(GXDepthRange, MapsNearToZeroAndFarToTheDeepest)
{
    const DepthCase& c = GetParam();
    GXSetViewport(0, 0, 640, 480, c.m_afRange[0], c.m_afRange[1]);
    GXSetZMode(true, GX_ALWAYS, true);
    if (c.m_bPerspective)
    {
        SetPerspective();
        // A small triangle about the view's centre, facing the eye.
        const float h = -c.m_fZ * 0.01f;
        Draw(GX_TRIANGLES, {{-h, -h, c.m_fZ, kRed}, {h, -h, c.m_fZ, kRed}, {0, h, c.m_fZ, kRed}});
        EXPECT_NEAR(double(Depth(320, 240)), c.m_fExpected, c.m_fTolerance);
    }
    else
    {
        Rect(300, 200, 340, 280, kRed, c.m_fZ);
        EXPECT_NEAR(double(Depth(320, 240)), c.m_fExpected, c.m_fTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Projections, GXDepthRange,
    testing::Values(DepthCase{false, 0.0f, {0, 1}, 0, 0}, DepthCase{false, 1.0f, {0, 1}, 0xFFFFFF, 0},
                    DepthCase{false, 0.25f, {0, 1}, 4194304, 0}, DepthCase{false, 0.0f, {0.5f, 1}, 8388608, 0},
                    DepthCase{true, -kNear, {0, 1}, 0, 2}, DepthCase{true, -kFar, {0, 1}, 0xFFFFFF, 2},
                    DepthCase{true, -2.0f, {0, 1}, PerspectiveDepth(2.0), 4},
                    DepthCase{true, -10.0f, {0, 1}, PerspectiveDepth(10.0), 4}));

TEST_F(GXScene, TheDepthCompareKeepsTheNearerSurface)
{
    GXSetZMode(true, GX_LEQUAL, true);
    Rect(10, 10, 30, 30, kRed, 0.5f);
    Rect(20, 20, 40, 40, kGreen, 0.6f); // behind the red one where they overlap
    Rect(0, 0, 15, 15, kGreen, 0.4f);   // in front
    EXPECT_EQ(Pixel(25, 25), (RGB{255, 0, 0}));
    EXPECT_EQ(Pixel(35, 35), (RGB{0, 255, 0}));
    EXPECT_EQ(Pixel(12, 12), (RGB{0, 255, 0}));
    EXPECT_EQ(Depth(12, 12), std::uint32_t(std::lround(0.4 * 0xFFFFFF)));

    // Without update the buffer's depth stays; without compare everything is drawn.
    GXSetZMode(false, GX_LEQUAL, false);
    Rect(10, 10, 30, 30, kGreen, 0.9f);
    EXPECT_EQ(Pixel(25, 25), (RGB{0, 255, 0}));
    EXPECT_EQ(Depth(25, 25), std::uint32_t(std::lround(0.5 * 0xFFFFFF)));
}

// Multi-pass materials draw the same triangles again with an EQUAL compare: depth must come from
// positions, matrices and viewport alone, not from colour, texture, culling or scissor.
TEST_F(GXScene, ASecondPassWithAnEqualCompareLandsOnEveryPixelOfTheFirst)
{
    SetPerspective();
    Mtx model;
    const float angle = 0.7f;
    MTXIdentity(model);
    model[0][0] = std::cos(angle), model[0][2] = std::sin(angle);
    model[2][0] = -std::sin(angle), model[2][2] = std::cos(angle);
    model[1][1] = std::cos(0.3f), model[1][2] = -std::sin(0.3f);
    model[2][3] = -4.0f;
    GXLoadPosMtxImm(model, GX_PNMTX2);
    GXSetCurrentMtx(GX_PNMTX2);
    // The first triangle reaches behind the eye, so it is clipped at the near plane.
    const std::vector<TestVertex> first = {{-3, -2, 0.5f, kRed}, {2.5f, -1.5f, 0.2f, kRed}, {0.3f, 2.2f, 5.0f, kRed},
                                           {-1, 1, 1, kRed},      {1.3f, 0.2f, -2, kRed},   {-0.7f, -0.9f, 1.5f, kRed}};
    GXSetZMode(true, GX_LEQUAL, true);
    Draw(GX_TRIANGLES, first);
    const int drawn = CountLit(0, 0, 640, 480);
    ASSERT_GT(drawn, 1000);

    std::vector<TestVertex> second = first;
    for (TestVertex& v : second)
        v.m_dwColor = kGreen;
    GXSetZMode(true, GX_EQUAL, false);
    GXSetScissor(1, 0, 639, 480);
    GXSetCullMode(GX_CULL_NONE);
    const GXHostCounters before = GXHostGetCounters();
    Draw(GX_TRIANGLES, second);
    int green = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 1; x < 640; ++x)
        {
            const RGB p = Pixel(x, y);
            ASSERT_NE(p, (RGB{255, 0, 0})) << x << ", " << y;
            green += p == (RGB{0, 255, 0});
        }
    EXPECT_EQ(std::uint64_t(green), GXHostGetCounters().m_nPixels - before.m_nPixels);
}

TEST_F(GXScene, APlaneReachingBehindTheEyeAndBeyondFarIsClippedToTheView)
{
    SetPerspective();
    // A floor one unit below the eye from 10 units behind it to 1000 ahead.
    Draw(GX_TRIANGLEFAN, {{-1000, -1, 10, kRed}, {1000, -1, 10, kRed}, {1000, -1, -1000, kRed}, {-1000, -1, -1000, kRed}});
    // The far plane at distance 101 cuts the floor at window y = 240 + 240 / 101 = 242.38, so
    // rows from 242 (centre 242.5) down are covered and none above.
    for (int y = 0; y < 480; ++y)
        EXPECT_EQ(Pixel(320, y) == (RGB{255, 0, 0}), y >= 242) << y;
    EXPECT_EQ(CountLit(0, 0, 640, 480), 640 * (480 - 242));
}

TEST_F(GXScene, PerspectiveCorrectAttributesFollowTheSurfaceNotTheScreen)
{
    SetPerspective();
    // A floor strip from distance 1 (red 0) to distance 3 (red 255): the row of distance 2,
    // window row 360, lies halfway along the floor, so it shows red 127.5 (a screen-linear
    // interpolation would give 191).
    const std::uint32_t nearColor = 0x000000FF, farColor = 0xFF0000FF;
    Draw(GX_TRIANGLESTRIP, {{-1, -1, -1, nearColor}, {-1, -1, -3, farColor}, {1, -1, -1, nearColor}, {1, -1, -3, farColor}});
    EXPECT_NEAR(Pixel(320, 360)[0], 127.5, 2.0);
}
}
