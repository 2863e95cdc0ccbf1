/*
 * Pins scalar helpers, the symmetric eigen solver and Plane against exact expected values or
 * double-precision checks. It covers square root, range mapping, eigen decomposition including its
 * failure path, and plane construction, signed distance and ray intersection.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "Common/math/MathFunctions.h"
#include "Common/math/Plane.h"
#include "tests/Common/math/MathTestSupport.h"

using mathtest::ExpectNear;

TEST(MathFunctions, SquareRootLeavesNonPositiveArgumentsAlone)
{
    // Zero and negatives, even the smallest, come back unchanged rather than as NaN, and perfect
    // squares must be exact.
    EXPECT_EQ(vek_sqrt(0.0f), 0.0f);
    EXPECT_EQ(vek_sqrt(-4.0f), -4.0f);
    EXPECT_EQ(vek_sqrt(-FLT_MIN), -FLT_MIN);
    EXPECT_EQ(vek_sqrt(4.0f), 2.0f);
    EXPECT_EQ(vek_sqrt(2.25f), 1.5f);
    // Other inputs must lie within about one float ulp (relative 1.2e-7) of the double root,
    // across sixty decades.
    for (f32 x : {1e-30f, 0.3f, 2.0f, 12345.678f, 3e30f})
        EXPECT_NEAR(vek_sqrt(x), std::sqrt(double(x)), std::sqrt(double(x)) * 1.2e-7) << x;
}

TEST(MathFunctions, MapRange)
{
    struct Case
    {
        f32 x, in0, in1, out0, out1, expected;
    };
    // Rows are x, input range, output range, expected. The output range may run backwards: x = 2
    // in [0, 10] is 20 percent along, so 200 + 0.2 × (100 − 200) = 180. Inputs outside the range
    // clamp to its ends (−1 gives 100, 11 gives 200), and the empty range [3, 3] gives out1, 9.
    // Comparison is exact.
    const Case cases[] = {
        {5, 0, 10, 100, 200, 150},  {5, 0, 10, 200, 100, 150}, {-1, 0, 10, 100, 200, 100},
        {11, 0, 10, 100, 200, 200}, {3, 3, 3, 7, 9, 9},        {2, 0, 10, 200, 100, 180},
        {0, 0, 10, -1, 1, -1},      {10, 0, 10, -1, 1, 1},     {7.5f, 5, 10, 0, 1, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapRange(c.x, c.in0, c.in1, c.out0, c.out1), c.expected)
            << c.x << " in [" << c.in0 << ", " << c.in1 << "] to [" << c.out0 << ", " << c.out1 << "]";
}

TEST(MathFunctions, EigenVectorsOfADiagonalMatrixNeedNoSweep)
{
    // The matrix is already diagonal, so the values must be the diagonal in order and the vectors
    // the exact identity.
    const Matrix33 a{{{3, 0, 0}, {0, -1, 0}, {0, 0, 7}}};
    Matrix33 vectors;
    Vector3 values;
    EXPECT_TRUE(MatrixEigenVectors(a, vectors, values));
    ExpectNear(values, Vector3(3, -1, 7), 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(vectors.m[i][j], i == j ? 1.0f : 0.0f);
}

TEST(MathFunctions, EigenVectorsOfSymmetricMatrices)
{
    // The cases are a block-diagonal matrix, a general one, a near-identity one with tiny
    // off-diagonals and one with large mixed entries.
    const Matrix33 cases[] = {
        {{{2, 1, 0}, {1, 2, 0}, {0, 0, 5}}},
        {{{4, -2, 1}, {-2, 3, 0.5f}, {1, 0.5f, 6}}},
        {{{1, 1e-3f, 2e-3f}, {1e-3f, 1, 3e-3f}, {2e-3f, 3e-3f, 1}}},
        {{{100, 40, -30}, {40, 20, 10}, {-30, 10, 5}}},
    };
    for (const Matrix33& a : cases)
    {
        Matrix33 v;
        Vector3 values;
        EXPECT_TRUE(MatrixEigenVectors(a, v, values));
        const f32 lambda[3] = {values.x, values.y, values.z};
        // Tolerances grow with the sum of absolute diagonal entries, so the large-entry case is
        // judged relative to its size.
        const double scale = std::fabs(a.m[0][0]) + std::fabs(a.m[1][1]) + std::fabs(a.m[2][2]);
        for (int k = 0; k < 3; ++k)
        {
            // A v = lambda v for column k, in double precision.
            for (int i = 0; i < 3; ++i)
            {
                double av = 0;
                for (int j = 0; j < 3; ++j)
                    av += double(a.m[i][j]) * v.m[j][k];
                EXPECT_NEAR(av, double(lambda[k]) * v.m[i][k], 1e-5 * scale) << "column " << k;
            }
            // The columns are orthonormal.
            for (int l = 0; l < 3; ++l)
            {
                double dot = 0;
                for (int i = 0; i < 3; ++i)
                    dot += double(v.m[i][k]) * v.m[i][l];
                EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-5);
            }
        }
        // The eigenvalues must also sum to the trace.
        EXPECT_NEAR(double(values.x) + values.y + values.z, double(a.m[0][0]) + a.m[1][1] + a.m[2][2], 1e-4 * scale);
    }
}

TEST(MathFunctions, EigenVectorsGiveUpAfterFiftySweeps)
{
    // A NaN never lets the off-diagonal sum reach zero.
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // With NaN off-diagonals the solver must return false instead of reporting a result.
    const Matrix33 a{{{1, nan, 0}, {nan, 2, 0}, {0, 0, 3}}};
    Matrix33 vectors;
    Vector3 values;
    EXPECT_FALSE(MatrixEigenVectors(a, vectors, values));
}

TEST(Plane, SetFacesTheCounterClockwiseSide)
{
    Plane p;
    // Points in counter-clockwise order seen from +Z give the normal +Z, and swapping the last two
    // points flips it.
    p.Set(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    ExpectNear(p.Normal(), Vector3::AxisZ, 0);
    EXPECT_EQ(p.w, 0.0f);
    p.Set(Vector3(0, 0, 2), Vector3(0, 3, 2), Vector3(3, 0, 2)); // clockwise seen from above
    ExpectNear(p.Normal(), Vector3(0, 0, -1), 0);
    EXPECT_EQ(p.w, 2.0f);
    // Signed distance is n·p + w: with normal (0, 0, −1) and w = 2, the point at z = −1 gives 1 +
    // 2 = 3 and the one at z = 4 gives −4 + 2 = −2.
    EXPECT_EQ(p.DistanceToPoint(Vector3(5, 5, -1)), 3.0f);
    EXPECT_EQ(p.DistanceToPoint(Vector3(5, 5, 4)), -2.0f);
    p.Set(Vector3(1, 1, 1), Vector3(2, 2, 2), Vector3(3, 3, 3)); // collinear
    // No plane passes through a line alone, so both the normal and w come out zero.
    ExpectNear(p.Normal(), Vector3::Zero, 0);
    EXPECT_EQ(p.w, 0.0f);
}

TEST(Plane, RayIntersectTakesTheRayAsAHalfLine)
{
    Plane p;
    p.Set(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    Vector3 hit(9.0f);
    // t = 5, beyond the segment's end.
    EXPECT_TRUE(p.RayIntersect(Ray{{0, 0, 5}, {0, 0, -1}}, hit));
    ExpectNear(hit, Vector3::Zero, 0);
    // From z = −4 along (1, 0, 2), t = 2 reaches z = 0 at x = 1 + 2 = 3.
    EXPECT_TRUE(p.RayIntersect(Ray{{1, 2, -4}, {1, 0, 2}}, hit)); // from behind, toward it
    ExpectNear(hit, Vector3(3, 2, 0), 1e-6);
    // On a miss, hit must keep its previous value, so it is reset to a known one first.
    const Vector3 untouched(9.0f);
    hit = untouched;
    EXPECT_FALSE(p.RayIntersect(Ray{{0, 0, 5}, {1, 0, 0}}, hit)); // parallel
    EXPECT_FALSE(p.RayIntersect(Ray{{0, 0, 5}, {0, 0, 1}}, hit)); // plane behind the start
    ExpectNear(hit, untouched, 0);
}
