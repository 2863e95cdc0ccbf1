// Coverage: which pixels a primitive writes, by winding, edges, pixel centres and clipping.

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "Console/GX/GXRaster.h"
#include "tests/Console/GX/GXTestSupport.h"

namespace
{
constexpr std::uint32_t kDarkRed = 0x640000FF; // red 100, opaque

struct CullCase
{
    GXCullMode m_Mode;
    bool m_bClockwise;
    bool m_bDrawn;
};

class GXCull : public GXScene, public testing::WithParamInterface<CullCase>
{
};

// The engine's own screen test: A = (x2 - x1)(y0 - y1) - (x0 - x1)(y2 - y1) in window
// coordinates (y downward); it culls faces with A >= 0, which are clockwise on the screen, and
// asks for the same with GX_CULL_FRONT.
TEST_P(GXCull, DropsTrianglesByTheirWindingOnTheScreen)
{
    GXSetCullMode(GetParam().m_Mode);
    // (10,10) -> (30,10) -> (10,30): right along the top, then down-left: clockwise, A = 400.
    std::vector<TestVertex> triangle = {{10, 10, 0, kDarkRed}, {30, 10, 0, kDarkRed}, {10, 30, 0, kDarkRed}};
    if (!GetParam().m_bClockwise)
        std::swap(triangle[1], triangle[2]);
    Draw(GX_TRIANGLES, triangle);
    EXPECT_EQ(Pixel(14, 14) == (RGB{100, 0, 0}), GetParam().m_bDrawn);
}

INSTANTIATE_TEST_SUITE_P(Modes, GXCull,
                         testing::Values(CullCase{GX_CULL_NONE, true, true}, CullCase{GX_CULL_NONE, false, true},
                                         CullCase{GX_CULL_FRONT, true, false}, CullCase{GX_CULL_FRONT, false, true},
                                         CullCase{GX_CULL_BACK, true, true}, CullCase{GX_CULL_BACK, false, false}));

struct RectCase
{
    float m_afCorner[4];
    int m_anCovered[4]; // first and past-the-last pixel column and row
};

class GXPixelCentres : public GXScene, public testing::WithParamInterface<RectCase>
{
};

// A pixel is covered when its centre (x + 0.5, y + 0.5) lies inside; a centre on the edge counts
// for the left and top edges only.
TEST_P(GXPixelCentres, CoverThePixelsWhoseCentresLieInside)
{
    const float* c = GetParam().m_afCorner;
    const int* covered = GetParam().m_anCovered;
    Rect(c[0], c[1], c[2], c[3], kDarkRed);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const bool inside = x >= covered[0] && x < covered[2] && y >= covered[1] && y < covered[3];
            ASSERT_EQ(Pixel(x, y) == (RGB{100, 0, 0}), inside) << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, GXPixelCentres,
                         testing::Values(RectCase{{10, 10, 20, 20}, {10, 10, 20, 20}},
                                         RectCase{{10.5f, 10.5f, 20.5f, 20.5f}, {10, 10, 20, 20}},
                                         RectCase{{10.4f, 10.6f, 20.6f, 20.4f}, {10, 11, 21, 20}},
                                         RectCase{{3.5f, 5, 4.5f, 6}, {3, 5, 4, 6}},
                                         RectCase{{7.6f, 7.6f, 8.4f, 8.4f}, {0, 0, 0, 0}}));

TEST_F(GXScene, TrianglesSharingEdgesCoverEveryPixelOnce)
{
    AddBlend();
    // A fan of triangles about an off-grid centre, and a strip, with fractional corners: with
    // additive blending a pixel hit twice would show 200, a gap 0.
    std::vector<TestVertex> fan = {{100.3f, 100.7f, 0, kDarkRed}};
    for (int i = 0; i <= 12; ++i)
    {
        const float angle = float(i) * 3.14159265f / 6.0f;
        fan.push_back({100.3f + 60.0f * std::cos(angle), 100.7f + 60.0f * std::sin(angle), 0, kDarkRed});
    }
    fan.back() = fan[1];
    Draw(GX_TRIANGLEFAN, fan);
    Draw(GX_TRIANGLESTRIP, {{300.2f, 50.9f, 0, kDarkRed}, {310.7f, 150.1f, 0, kDarkRed}, {350.5f, 40.3f, 0, kDarkRed},
                            {360.1f, 160.6f, 0, kDarkRed}, {420.9f, 55.5f, 0, kDarkRed}, {400.4f, 140.2f, 0, kDarkRed}});
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 480; ++x)
        {
            const RGB p = Pixel(x, y);
            ASSERT_TRUE(p == (RGB{0, 0, 0}) || p == (RGB{100, 0, 0})) << x << ", " << y << " red " << int(p[0]);
        }
    // Inside the fan's circle (radius 60, inscribed polygon at least 57.9) nothing is missing.
    for (int y = 50; y < 150; ++y)
        for (int x = 50; x < 150; ++x)
        {
            const bool inside = std::hypot(float(x) + 0.5f - 100.3f, float(y) + 0.5f - 100.7f) < 57.0f;
            ASSERT_TRUE(!inside || Pixel(x, y) == (RGB{100, 0, 0})) << x << ", " << y;
        }
}

TEST_F(GXScene, LinesArePixelWideAndLeaveTheirEndOut)
{
    Draw(GX_LINES, {{10.5f, 5.5f, 0, kDarkRed}, {20.5f, 5.5f, 0, kDarkRed}, {30.5f, 30.5f, 0, kDarkRed}, {30.5f, 20.5f, 0, kDarkRed}});
    EXPECT_EQ(CountLit(0, 0, 640, 480), 20);
    for (int x = 10; x < 20; ++x)
        EXPECT_EQ(Pixel(x, 5), (RGB{100, 0, 0})) << x;
    for (int y = 21; y <= 30; ++y)
        EXPECT_EQ(Pixel(30, y), (RGB{100, 0, 0})) << y;
}

TEST_F(GXScene, APointFillsThePixelHoldingIt)
{
    Draw(GX_POINTS, {{3.2f, 4.7f, 0, kDarkRed}, {639.9f, 479.9f, 0, kDarkRed}});
    EXPECT_EQ(CountLit(0, 0, 640, 480), 2);
    EXPECT_EQ(Pixel(3, 4), (RGB{100, 0, 0}));
    EXPECT_EQ(Pixel(639, 479), (RGB{100, 0, 0}));
}

TEST_F(GXScene, TheScissorAndTheViewportBoundWhatIsDrawn)
{
    GXSetScissor(20, 30, 10, 5);
    Rect(0, 0, 100, 100, kDarkRed);
    EXPECT_EQ(CountLit(0, 0, 640, 480), 50);
    EXPECT_EQ(Pixel(20, 30), (RGB{100, 0, 0}));
    EXPECT_EQ(Pixel(29, 34), (RGB{100, 0, 0}));

    SetUp();
    // A rectangle reaching past the viewport's corner is clipped to it.
    GXSetViewport(0, 0, 320, 240, 0, 1);
    Rect(-100, -100, 700, 50, kDarkRed);
    EXPECT_EQ(CountLit(0, 0, 640, 480), 320 * 25);
}

TEST_F(GXScene, TrianglesPastTheFrameEdgeAreClippedNotWrapped)
{
    Rect(-5000, 470, 5000, 5000, kDarkRed);
    EXPECT_EQ(CountLit(0, 0, 640, 480), 640 * 10);
}

// A triangle's box holds every pixel whose centre it covers, and no row or column whose centres all
// lie past its vertices: a triangle ending on a row boundary reaches no row below it, so the band
// after it draws nothing of it. Seeded triangles over a few pixels, vertices on pixel corners,
// on centres and in between.
TEST(GXTriangleBox, HoldsEveryCoveredPixelAndNoCentrePastItsVertices)
{
    constexpr std::int64_t kOne = std::int64_t(1) << GXRaster::kSubBits;
    const int scissor[4] = {0, 0, GXFrameBuffer::kWidth, GXFrameBuffer::kHeight};
    GXWindowVertex corner[3] = {};
    corner[1].m_nX = 16 * kOne;
    corner[2].m_nY = 16 * kOne;
    GXTriangle square;
    ASSERT_TRUE(square.SetUp(corner[0], corner[1], corner[2], GX_CULL_NONE, scissor));
    EXPECT_EQ((std::array<int, 4>{square.m_nX0, square.m_nX1, square.m_nY0, square.m_nY1}), (std::array<int, 4>{0, 16, 0, 16}));

    std::mt19937 random(71);
    std::uniform_int_distribution<std::int64_t> whole(2, 14), fraction(0, kOne - 1), kind(0, 2);
    const auto coordinate = [&] {
        const std::int64_t part[3] = {0, kOne / 2, fraction(random)};
        return whole(random) * kOne + part[kind(random)];
    };
    int boxes = 0;
    for (int i = 0; i < 3000; ++i)
    {
        GXWindowVertex v[3] = {};
        for (GXWindowVertex& vertex : v)
            vertex.m_nX = coordinate(), vertex.m_nY = coordinate();
        GXTriangle triangle;
        if (!triangle.SetUp(v[0], v[1], v[2], GX_CULL_NONE, scissor))
            continue;
        ++boxes;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x)
            {
                std::int64_t w[3];
                triangle.EdgesAt(x, y, w);
                const bool covered = w[0] >= triangle.m_aEdge[0].m_nBias && w[1] >= triangle.m_aEdge[1].m_nBias &&
                                     w[2] >= triangle.m_aEdge[2].m_nBias;
                const bool inBox = x >= triangle.m_nX0 && x < triangle.m_nX1 && y >= triangle.m_nY0 && y < triangle.m_nY1;
                ASSERT_TRUE(!covered || inBox) << "triangle " << i << ", pixel " << x << ", " << y;
            }
        const auto centre = [&](int pixel) { return pixel * kOne + kOne / 2; };
        const auto [minX, maxX] = std::minmax({v[0].m_nX, v[1].m_nX, v[2].m_nX});
        const auto [minY, maxY] = std::minmax({v[0].m_nY, v[1].m_nY, v[2].m_nY});
        // The box's columns and rows are those whose centres lie within the vertices' range.
        EXPECT_TRUE(centre(triangle.m_nX0 - 1) < minX && centre(triangle.m_nX0) >= minX) << "triangle " << i;
        EXPECT_TRUE(centre(triangle.m_nX1 - 1) <= maxX && centre(triangle.m_nX1) > maxX) << "triangle " << i;
        EXPECT_TRUE(centre(triangle.m_nY0 - 1) < minY && centre(triangle.m_nY0) >= minY) << "triangle " << i;
        EXPECT_TRUE(centre(triangle.m_nY1 - 1) <= maxY && centre(triangle.m_nY1) > maxY) << "triangle " << i;
    }
    EXPECT_GT(boxes, 2500);
}
}
