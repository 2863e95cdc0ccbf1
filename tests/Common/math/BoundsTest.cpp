/*
 * Checks the axis-aligned box and the dual-mode bounds against worked cases: corner numbering,
 * face winding, inclusive overlap, sphere and point tests, growth, splitting and moving by a
 * matrix. The helpers build boxes straight from two corners, so a test can start from an inverted
 * box. Their comparisons default to a tolerance of zero, which makes most checks exact. Several
 * tests pass one box as both source and destination to show that aliasing is allowed. Assertion
 * dialogs raised on misuse are caught by a recorder and checked by their text.
 */
#include <gtest/gtest.h>

#include <bit>
#include <tuple>

#include "Common/math/Bounds.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"

using namespace mathtest;

namespace
{
// Sets the corners as given without ordering them, so min may exceed max, as the AddFast test
// needs.
AxisAlignedBoundingBox Box(const Vector3& min, const Vector3& max)
{
    AxisAlignedBoundingBox b;
    b.m_vecMin = min;
    b.m_vecMax = max;
    return b;
}

void ExpectBox(const AxisAlignedBoundingBox& b, const Vector3& min, const Vector3& max, double tol = 0)
{
    ExpectNear(b.m_vecMin, min, tol);
    ExpectNear(b.m_vecMax, max, tol);
}

const AxisAlignedBoundingBox kUnit = Box(Vector3(0, 0, 0), Vector3(1, 1, 1));
}

TEST(AxisAlignedBoundingBox, CornerNumberingTakesTheMinimumOnSetBits)
{
    const AxisAlignedBoundingBox b = Box(Vector3(-1, -2, -3), Vector3(4, 5, 6));
    // A set bit in the corner number takes the minimum on that axis, bit 0 for x, bit 1 for y and
    // bit 2 for z: corner 5 is binary 101, giving x -1, y 5, z -3, and corner 2 (010) gives 4, -2,
    // 6.
    ExpectNear(b.GetVertex(0, nullptr), b.m_vecMax, 0);
    ExpectNear(b.GetVertex(7, nullptr), b.m_vecMin, 0);
    ExpectNear(b.GetVertex(5, nullptr), Vector3(-1, 5, -3), 0);
    ExpectNear(b.GetVertex(2, nullptr), Vector3(4, -2, 6), 0);
    const Matrix3 m = Frame(0.2f, 0.3f, -1.0f, Vector3(1, 2, 3), 2.0f);
    Vector3 corners[8];
    // With a matrix, each corner comes out as the untransformed corner of the same number moved as
    // a point.
    b.GetVertices(corners, &m);
    for (int i = 0; i < 8; ++i)
        ExpectNear(corners[i], m.TransformPoint(b.GetVertex(i, nullptr)), 0);
    ExpectNear(b.Center(), Vector3(1.5f, 1.5f, 1.5f), 0);
}

TEST(AxisAlignedBoundingBox, FaceTrianglesAreWoundOutward)
{
    const AxisAlignedBoundingBox b = Box(Vector3(-1, -2, -3), Vector3(4, 5, 6));
    // One outward normal per face; triangles 2f and 2f+1 belong to face f, hence outward[t / 2].
    const Vector3 outward[6] = {{0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (int t = 0; t < 12; ++t)
    {
        const int* tri = &AxisAlignedBoundingBox::sm_FaceVertIndices[3 * t];
        const Vector3 a = b.GetVertex(tri[0], nullptr);
        // The cross product of the edges from a must point out of the box; a reversed winding
        // would give the opposite normal.
        const Vector3 n = a.CrossProduct(b.GetVertex(tri[1], nullptr), b.GetVertex(tri[2], nullptr));
        ExpectNear(n.GetNormalised(), outward[t / 2], 0);
        for (int k = 0; k < 3; ++k) // every corner lies on the named face
            EXPECT_EQ(b.GetVertex(tri[k], nullptr).DotProduct(outward[t / 2]), a.DotProduct(outward[t / 2]));
    }
}

TEST(AxisAlignedBoundingBox, OverlapTestsAreInclusive)
{
    struct Case
    {
        AxisAlignedBoundingBox other;
        bool intersects;
        bool contained;
    };
    // Touching at a face, an edge or a corner counts as intersecting; Contains holds only when the
    // other box lies within the unit box, so the enclosing box intersects but is not contained.
    const Case cases[] = {
        {kUnit, true, true},
        {Box(Vector3(0.25f), Vector3(0.75f)), true, true},
        {Box(Vector3(1, 0, 0), Vector3(2, 1, 1)), true, false},  // shares a face
        {Box(Vector3(1, 1, 0), Vector3(2, 2, 1)), true, false},  // shares an edge
        {Box(Vector3(1, 1, 1), Vector3(2, 2, 2)), true, false},  // shares a corner
        {Box(Vector3(-1, -1, -1), Vector3(0, 0, 0)), true, false},
        {Box(Vector3(1.0001f, 0, 0), Vector3(2, 1, 1)), false, false},
        {Box(Vector3(0, 0, -2), Vector3(1, 1, -0.0001f)), false, false},
        {Box(Vector3(-1), Vector3(2)), true, false}, // encloses the unit box
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(kUnit.Intersect(c.other), c.intersects) << c.other.m_vecMin.x << ' ' << c.other.m_vecMin.z;
        EXPECT_EQ(c.other.Intersect(kUnit), c.intersects);
        EXPECT_EQ(kUnit.Contains(c.other), c.contained);
        // The axis-aligned dual-mode bounds must agree with the plain box on every case.
        DualModeBounds d;
        d.Set(c.other.m_vecMin, c.other.m_vecMax);
        EXPECT_EQ(d.Intersect(kUnit), c.intersects);
    }
    struct PointCase
    {
        Vector3 p;
        bool inside;
    };
    // Points on the boundary count as inside; a step of 0.0001 past it does not.
    const PointCase points[] = {
        {{0.5f, 0.5f, 0.5f}, true}, {{1, 0.5f, 0.5f}, true}, {{0, 0, 0}, true},
        {{1, 1, 1}, true},          {{1.0001f, 0.5f, 0.5f}, false}, {{0.5f, -0.0001f, 0.5f}, false},
    };
    for (const PointCase& c : points)
        EXPECT_EQ(kUnit.Intersect(c.p), c.inside) << c.p.x << ' ' << c.p.y << ' ' << c.p.z;
}

TEST(AxisAlignedBoundingBox, SphereTest)
{
    struct Case
    {
        Vector3 c;
        f32 r;
        bool hit;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, 0.1f, true}, // inside
        {{3, 0.5f, 0.5f}, 2.0f, true},    // outside on x by exactly r
        {{3, 0.5f, 0.5f}, 1.99f, false},  // rejected on x alone
        {{4, 5, 0.5f}, 5.0f, true},       // excesses 3 and 4: exactly r
        {{4, 5, 0.5f}, 4.99f, false},     // each excess within r, the sum beyond
    };
    // The hit compares the summed squared per-axis excesses with r squared: for centre (4, 5) the
    // excesses over the unit box are 3 and 4, and 9 + 16 = 25, exactly 5 squared.
    for (const Case& c : cases)
        EXPECT_EQ(kUnit.Intersect(c.c, c.r), c.hit) << c.c.x << ' ' << c.c.y << ' ' << c.r;
}

TEST(AxisAlignedBoundingBox, DistanceIsTheLargestPerAxisExcess)
{
    // Not the Euclidean distance: (-3, 0.5, 6) lies 3 beyond on x and 5 on z, so the result is 5
    // rather than about 5.83; a point inside or on the box gives 0.
    EXPECT_EQ(kUnit.Distance(Vector3(-3, 0.5f, 6)), 5.0f);
    EXPECT_EQ(kUnit.Distance(Vector3(-3, 0.5f, 0.5f)), 3.0f);
    EXPECT_EQ(kUnit.Distance(Vector3(0.5f, 0.2f, 1)), 0.0f);
}

TEST(AxisAlignedBoundingBox, SetAndAdd)
{
    const Vector3 points[] = {{1, 5, -2}, {-3, 2, 0}, {2, -1, 4}};
    AxisAlignedBoundingBox b;
    // Takes the per-axis minimum and maximum of the first count points; a count of one gives a box
    // of zero size.
    b.Set(points, 3);
    ExpectBox(b, Vector3(-3, -1, -2), Vector3(2, 5, 4));
    b.Set(points, 1);
    ExpectBox(b, points[0], points[0]);
    // A centre and a half size make a cube from centre - 0.5 to centre + 0.5 on each axis.
    b.Set(Vector3(1, 2, 3), 0.5f);
    ExpectBox(b, Vector3(0.5f, 1.5f, 2.5f), Vector3(1.5f, 2.5f, 3.5f));
    b.Add(kUnit);
    ExpectBox(b, Vector3(0, 0, 0), Vector3(1.5f, 2.5f, 3.5f));
    AxisAlignedBoundingBox copy;
    copy.Set(b);
    ExpectBox(copy, b.m_vecMin, b.m_vecMax);
    const Matrix3 shift = Frame(0, 0, 0, Vector3(10, 0, 0), 1.0f);
    // The unit box is moved by the matrix before the union, so its far x of 1 becomes 11.
    b.Add(kUnit, &shift);
    ExpectBox(b, Vector3(0, 0, 0), Vector3(11, 2.5f, 3.5f));
}

TEST(AxisAlignedBoundingBox, AddFastComparesTheMaximumOnlyWhenTheMinimumStays)
{
    // Starts inverted, min 1 and max 0, so that the two growth methods can be told apart.
    AxisAlignedBoundingBox fast = Box(Vector3(1), Vector3(0));
    AxisAlignedBoundingBox slow = fast;
    // AddFast compares with the maximum only on an axis where the minimum did not move, so the
    // point lowers the minimum to 0.5 and leaves the maximum at 0, while AddSlow updates both.
    fast.AddFast(Vector3(0.5f));
    slow.AddSlow(Vector3(0.5f));
    ExpectBox(fast, Vector3(0.5f), Vector3(0));
    ExpectBox(slow, Vector3(0.5f), Vector3(0.5f));
    AxisAlignedBoundingBox grown = kUnit;
    // On an ordered box AddFast grows correctly: x extends the minimum, y the maximum, and z,
    // already inside, changes nothing.
    grown.AddFast(Vector3(-1, 3, 0.5f));
    ExpectBox(grown, Vector3(-1, 0, 0), Vector3(1, 3, 1));
}

TEST(AxisAlignedBoundingBox, TransformedBoxIsTightAroundTheMovedCorners)
{
    const AxisAlignedBoundingBox b = Box(Vector3(0, 0, 0), Vector3(1, 2, 3));
    // Rows (0, -1, 0 | 10), (1, 0, 0 | 20), (0, 0, 1 | 30) give x' = -y + 10, y' = x + 20, z' = z
    // + 30, so y in [0, 2] maps to x' in [8, 10] and x in [0, 1] to y' in [20, 21].
    const Matrix3 quarter(0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 1);
    AxisAlignedBoundingBox moved;
    moved.Set(b, &quarter);
    ExpectBox(moved, Vector3(-2 + 10, 0 + 20, 0 + 30), Vector3(0 + 10, 1 + 20, 3 + 30));
    const Matrix3 m = Frame(0.7f, -0.4f, 2.0f, Vector3(-1, 2, 5), 1.5f);
    moved.Set(b, &m);
    AxisAlignedBoundingBox corners;
    Vector3 v[8];
    b.GetVertices(v, &m);
    corners.Set(v, 8);
    // Under a general rotation with scale, the box must equal the bounds of the eight moved
    // corners, within rounding.
    ExpectBox(moved, corners.m_vecMin, corners.m_vecMax, 1e-5);
    // A null matrix copies the box unchanged.
    moved.Set(b, nullptr);
    ExpectBox(moved, b.m_vecMin, b.m_vecMax);
    moved.Set(moved, &quarter); // the source may be the box itself
    ExpectBox(moved, Vector3(8, 20, 30), Vector3(10, 21, 33));
}

// The moved box is worked out for the three rows at once: each bound keeps the bits of its sum
// from the translation over the columns in order, each column's weight taking the near or far
// end of the box by its sign.
TEST(AxisAlignedBoundingBox, MovedBoxKeepsTheBitsOfTheOneRowSums)
{
    // A fixed seed lets a failing iteration, printed as n, be reproduced.
    std::mt19937 rng(72);
    const auto bits = [](const Vector3& v) {
        return std::make_tuple(std::bit_cast<u32>(v.x), std::bit_cast<u32>(v.y), std::bit_cast<u32>(v.z));
    };
    for (int n = 0; n < 4000; ++n)
    {
        const Matrix3 m = SeededMatrix(rng);
        const AxisAlignedBoundingBox b =
            Box(Vector3(SeededFloat(rng), SeededFloat(rng), SeededFloat(rng)),
                Vector3(SeededFloat(rng), SeededFloat(rng), SeededFloat(rng)));
        // Each row starts from the translation and adds the three column terms in order, a
        // non-negative weight taking the minimum for the low bound and the maximum for the high
        // bound; comparing raw bits requires Set to add in this same order.
        Vector3 lo = m.GetTranslation(), hi = lo;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
            {
                const f32 a = m.m[i][j];
                lo[i] += a * (a >= 0.0f ? b.m_vecMin[j] : b.m_vecMax[j]);
                hi[i] += a * (a >= 0.0f ? b.m_vecMax[j] : b.m_vecMin[j]);
            }
        AxisAlignedBoundingBox moved;
        moved.Set(b, &m);
        // ASSERT stops at the first mismatch instead of repeating it over 4000 iterations.
        ASSERT_EQ(bits(moved.m_vecMin), bits(lo)) << n;
        ASSERT_EQ(bits(moved.m_vecMax), bits(hi)) << n;
    }
}

TEST(AxisAlignedBoundingBox, SplitIntoHalvesAndThirds)
{
    const AxisAlignedBoundingBox b = Box(Vector3(0, -1, 2), Vector3(6, 1, 4));
    AxisAlignedBoundingBox lo, mid, hi;
    // Axis 0, running from 0 to 6, splits into thirds at 2 and 4; the other axes are kept.
    b.Split3(0, lo, mid, hi);
    ExpectBox(lo, Vector3(0, -1, 2), Vector3(2, 1, 4));
    ExpectBox(mid, Vector3(2, -1, 2), Vector3(4, 1, 4));
    ExpectBox(hi, Vector3(4, -1, 2), Vector3(6, 1, 4));
    // Halves on axis 2 meet at its middle, 3.
    b.Split(2, lo, hi);
    ExpectBox(lo, Vector3(0, -1, 2), Vector3(6, 1, 3));
    ExpectBox(hi, Vector3(0, -1, 3), Vector3(6, 1, 4));
    AxisAlignedBoundingBox self = b;
    // The box itself may receive the low half; the high half is still worked out from the original
    // bounds.
    self.Split(1, self, hi);
    ExpectBox(self, Vector3(0, -1, 2), Vector3(6, 0, 4));
    ExpectBox(hi, Vector3(0, 0, 2), Vector3(6, 1, 4));
}

TEST(DualModeBounds, TransformBoundsIsAlwaysOriented)
{
    DualModeBounds d;
    d.Set(Vector3(-1, -2, -3), Vector3(4, 5, 6));
    // Set gives axis-aligned bounds whose eight vertices follow the box's corner numbering.
    EXPECT_EQ(d.m_bIsAxisAligned, 1);
    const AxisAlignedBoundingBox b = Box(Vector3(-1, -2, -3), Vector3(4, 5, 6));
    for (int i = 0; i < 8; ++i)
        ExpectNear(d.m_aVertex[i], b.GetVertex(i, nullptr), 0);

    DualModeBounds out;
    // Even the identity matrix makes the result oriented.
    d.TransformBounds(Matrix3::I, out);
    EXPECT_EQ(out.m_bIsAxisAligned, 0);
    for (int i = 0; i < 8; ++i)
        ExpectNear(out.m_aVertex[i], d.m_aVertex[i], 0);

    // The two-corner shortcut of axis-aligned bounds gives every corner moved as a point, and
    // oriented bounds move corner by corner.
    const Matrix3 m = Frame(0.7f, -0.4f, 2.0f, Vector3(-1, 2, 5), 1.5f);
    d.TransformBounds(m, out);
    // Tolerance 1e-4 because the axis-aligned source goes through the two-corner shortcut, while
    // the oriented source below moves corner by corner and matches exactly.
    for (int i = 0; i < 8; ++i)
        ExpectNear(out.m_aVertex[i], m.TransformPoint(d.m_aVertex[i]), 1e-4);
    DualModeBounds twice;
    out.TransformBounds(m, twice);
    for (int i = 0; i < 8; ++i)
        ExpectNear(twice.m_aVertex[i], m.TransformPoint(out.m_aVertex[i]), 0);
    d.TransformBounds(m, d); // in place
    for (int i = 0; i < 8; ++i)
        ExpectNear(d.m_aVertex[i], out.m_aVertex[i], 0);
}

TEST(DualModeBounds, IntersectOnOrientedBoundsIsReported)
{
    DualModeBounds d;
    d.Set(Vector3(0), Vector3(1));
    d.TransformBounds(Matrix3::I, d);
    DialogRecorder dialogs;
    // After the identity transform d is oriented, so Intersect raises one dialog naming the flag,
    // yet still answers from corners 7 and 0, the minimum and the maximum.
    EXPECT_TRUE(d.Intersect(kUnit)); // still compares corners 7 and 0
    ASSERT_EQ(DialogRecorder::Texts().size(), 1u);
    EXPECT_EQ(DialogRecorder::Texts()[0], "m_bIsAxisAligned");
}
