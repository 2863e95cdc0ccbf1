/*
 * Tests Matrix3, a row-major 3×4 transform followed by a reciprocal scale ooScale, against
 * double-precision references from MathTestSupport. It covers the element layout, the sense of
 * axis rotations, scale bookkeeping, composition and orthogonal inversion, and quaternion and
 * Euler round trips. It also covers the frame builders, local translations, rotation lerp,
 * widening to Matrix4 and bit-exact products. Rotations are compared as the 3×3 block,
 * translations and ooScale separately, and BitEqual catches operations meant to leave a matrix
 * untouched.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Common/math/Matrix.h"
#include "tests/Common/math/MathTestSupport.h"

using namespace mathtest;

namespace
{
// Compares every byte, ooScale included, so even a zero whose sign changed counts as a difference.
bool BitEqual(const Matrix3& a, const Matrix3& b)
{
    return std::memcmp(&a, &b, sizeof(Matrix3)) == 0;
}

// Sample points for judging transforms by what they do to points rather than by their elements.
const Vector3 kPoints[] = {{1, 0, 0}, {0.5f, -2, 3}, {-4, 1, 0.25f}};
}

TEST(Matrix3, ElementStorageIsRowMajorWithTheScaleLast)
{
    // Rows hold four floats, so m23 is a[1 × 4 + 2] = a[6] and m34 is a[11]; ooScale sits right
    // after, at float 12.
    Matrix3 m = Matrix3::I;
    m.m23 = 5.0f;
    m.m34 = 7.0f;
    EXPECT_EQ(m.m[1][2], 5.0f);
    EXPECT_EQ(m.a[6], 5.0f);
    EXPECT_EQ(m.a[11], 7.0f);
    EXPECT_EQ(reinterpret_cast<const f32*>(&m)[12], 1.0f); // ooScale
}

TEST(Matrix3, AxisRotationSense)
{
    Matrix3 m = Matrix3::I;
    // A quarter turn about Z sends local X to −Y, because the engine's rotation by a is the
    // right-handed rotation by −a.
    m.Rotate(Z_AXIS, VEK_HALF_PI);
    ExpectNear(m.GetColumn(0), Vector3(0, -1, 0), 1e-7);
    ExpectNear(m.GetColumn(1), Vector3(1, 0, 0), 1e-7);
    // The same block as the quarter-turn quaternion about Z.
    const f32 h = std::sqrt(0.5f);
    ExpectRotationNear(MatrixOf(Quat(0, 0, h, h)), DMat{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, 1e-6);
    ExpectRotationNear(m, DMat{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, 1e-7);
    for (AXIS axis : {X_AXIS, Y_AXIS, Z_AXIS})
    {
        const DVec u{axis == X_AXIS ? 1.0 : 0.0, axis == Y_AXIS ? 1.0 : 0.0, axis == Z_AXIS ? 1.0 : 0.0};
        // Rotate post-multiplies: the new block is the old one times the engine rotation about
        // that axis.
        Matrix3 r = Frame(0.3f, -0.2f, 1.1f, Vector3(1, 2, 3), 1.0f);
        const DMat before = ToD(r);
        r.Rotate(axis, 0.8f);
        ExpectRotationNear(r, before * EngineRotation(u, 0.8));
    }
}

TEST(Matrix3, ZeroRotationsAndUnitScalesChangeNoBit)
{
    // Zero turns, a unit scale, setting the scale the frame already has and removing a scale of
    // one must all leave every bit as it was.
    const Matrix3 m = Frame(0.3f, -0.2f, 1.1f, Vector3(1, 2, 3), 2.0f);
    for (AXIS axis : {X_AXIS, Y_AXIS, Z_AXIS})
    {
        Matrix3 r = m;
        r.Rotate(axis, 0.0f);
        EXPECT_TRUE(BitEqual(r, m));
    }
    Matrix3 s = m;
    s.Scale(1.0f);
    EXPECT_TRUE(BitEqual(s, m));
    s.SetScale(2.0f);
    EXPECT_TRUE(BitEqual(s, m));
    Matrix3 u = Matrix3::I;
    u.RemoveScale();
    EXPECT_TRUE(BitEqual(u, Matrix3::I));
}

TEST(Matrix3, ScaleOperationsKeepTheReciprocalInStep)
{
    Matrix3 m = Frame(0.5f, 0.1f, -0.3f, Vector3(4, 5, 6), 1.0f);
    const Matrix3 unscaled = m;
    // Scale multiplies the block by 2 and stores the reciprocal, 0.5, and it leaves the
    // translation column alone.
    m.Scale(2.0f);
    EXPECT_EQ(m.ooScale, 0.5f);
    ExpectNear(m.GetTranslation(), Vector3(4, 5, 6), 0); // the translation is not scaled
    // SetScale replaces the scale rather than compounding it: the block ends as the unscaled one
    // times 3, not 2 × 3.
    m.SetScale(3.0f);
    EXPECT_NEAR(m.ooScale, 1.0f / 3.0f, 1e-7f);
    ExpectRotationNear(m, ToD(unscaled) * DMat{{{3, 0, 0}, {0, 3, 0}, {0, 0, 3}}});
    m.RemoveScale();
    EXPECT_EQ(m.ooScale, 1.0f);
    ExpectRotationNear(m, ToD(unscaled));
    ExpectNear(m.GetRotation(), unscaled.GetRotation());

    // Products multiply the reciprocals: 0.5 × 0.5 = 0.25, and one more factor of two gives 0.125.
    Matrix3 two, four;
    two.Identity(2.0f);
    four = two;
    four.Multiply(two);
    EXPECT_EQ(four.ooScale, 0.25f);
    four.PreMultiply(two);
    EXPECT_EQ(four.ooScale, 0.125f);

    Matrix3 nu = Matrix3::I;
    // Each column is stretched by its own factor, so column 1 of the identity becomes (0, 2, 0).
    nu.NUScale(Vector3(1, 2, 2));
    EXPECT_EQ(nu.ooScale, -3.0f);
    ExpectNear(nu.GetColumn(1), Vector3(0, 2, 0), 0);
}

TEST(Matrix3, ScaledIdentityAndItsInverse)
{
    Matrix3 m;
    m.Identity(2.0f);
    EXPECT_EQ(m.ooScale, 0.5f);
    // The point is scaled on the way in, and the inverse transform divides the scale back out.
    ExpectNear(m.TransformPoint(Vector3(1, 0, 0)), Vector3(2, 0, 0), 0);
    ExpectNear(m.VectorTransformByOrthogonalInverse(Vector3(2, 0, 0)), Vector3(1, 0, 0), 0);
    // Inverting a scale-2 identity halves the block and makes ooScale 2.
    m.InvertOrthogonal();
    EXPECT_EQ(m.ooScale, 2.0f);
    ExpectRotationNear(m, DMat{{{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}}}, 0);
}

TEST(Matrix3, ComposingAndInvertingRoundTrips)
{
    const Matrix3 a = Frame(0.4f, -1.0f, 2.0f, Vector3(1, -2, 3), 2.0f);
    const Matrix3 b = Frame(-0.7f, 0.2f, -0.5f, Vector3(-4, 0.5f, 2), 0.5f);
    Matrix3 ab = a;
    // Multiply(b) composes so that b applies first, giving ab(p) = a(b(p)); PreMultiply gives the
    // other order.
    ab.Multiply(b);
    Matrix3 ba = a;
    ba.PreMultiply(b);
    for (const Vector3& p : kPoints)
    {
        ExpectNear(ab.TransformPoint(p), a.TransformPoint(b.TransformPoint(p)), 1e-4);
        ExpectNear(ba.TransformPoint(p), b.TransformPoint(a.TransformPoint(p)), 1e-4);
    }
    for (const Matrix3& m : {a, b, ab})
    {
        Matrix3 inverse;
        // The copying form, the in-place form and the aliased form must agree to the bit, and the
        // inverse's ooScale must be the reciprocal of the original's.
        inverse.InvertOrthogonal(m);
        EXPECT_NEAR(inverse.ooScale * m.ooScale, 1.0f, 1e-6f);
        Matrix3 inPlace = m;
        inPlace.InvertOrthogonal();
        EXPECT_TRUE(BitEqual(inPlace, inverse));
        Matrix3 self = m;
        self.InvertOrthogonal(self);
        EXPECT_TRUE(BitEqual(self, inverse));
        for (const Vector3& p : kPoints)
        {
            ExpectNear(inverse.TransformPoint(m.TransformPoint(p)), p, 1e-4);
            ExpectNear(m.VectorTransformByOrthogonalInverse(m.TransformPoint(p)), p, 1e-4);
        }
        // m times its inverse must come back to the identity block, zero translation and unit
        // scale.
        Matrix3 identity = m;
        identity.Multiply(inverse);
        ExpectRotationNear(identity, ToD(Matrix3::I), 1e-5);
        ExpectNear(identity.GetTranslation(), Vector3::Zero, 1e-4);
        EXPECT_NEAR(identity.ooScale, 1.0f, 1e-6f);
    }
}

TEST(Matrix3, RotatingByAQuaternionMultipliesItsMatrix)
{
    Matrix3 m = Frame(0.4f, -1.0f, 2.0f, Vector3(1, -2, 3), 2.0f);
    const Matrix3 before = m;
    const Quat q = QuatOfEuler(0.3f, 0.2f, -0.9f);
    // Rotating by a quaternion post-multiplies by its matrix and keeps the translation and
    // ooScale, and rotating by the same Euler angles must give the same block.
    m.Rotate(q);
    ExpectRotationNear(m, ToD(before) * ToD(MatrixOf(q)));
    ExpectNear(m.GetTranslation(), before.GetTranslation(), 0);
    EXPECT_EQ(m.ooScale, before.ooScale);
    Matrix3 byEuler = before;
    byEuler.Rotate(Vector3(0.3f, 0.2f, -0.9f));
    ExpectRotationNear(byEuler, ToD(m));
}

TEST(Matrix3, GetRotationInvertsSetRotationInEveryBranch)
{
    // Each case drives a different branch: positive trace, then the largest diagonal element
    // being m33, m22 and m11.
    const Quat cases[] = {
        QuatOfEuler(0.3f, -0.2f, 0.5f), Quat().FromVectorAngle(Vector3(0.1f, 0.2f, 1), 2.8f),
        Quat().FromVectorAngle(Vector3(0.2f, 1, 0.1f), 2.8f), Quat().FromVectorAngle(Vector3(1, 0.1f, 0.2f), 2.8f),
        Quat().FromVectorAngle(Vector3(0.3f, -1, 0.4f), -3.0f),
    };
    for (const Quat& q : cases)
    {
        const Matrix3 m = MatrixOf(q);
        // q and −q give the same matrix, so the check is on the rebuilt matrix and on |q·back| = 1
        // rather than on the components.
        const Quat back = m.GetRotation();
        ExpectRotationNear(MatrixOf(back), ToD(m));
        EXPECT_NEAR(std::fabs(back.DotProduct(q)), 1.0f, 1e-5f);
        // The scale is removed.
        Matrix3 scaled = m;
        // The same rotation with a scale of 3 must give the same quaternion.
        scaled.Scale(3.0f);
        ExpectNear(scaled.GetRotation(), back, 1e-5);
    }
    // On the trace branch w comes out non-negative: q itself or -q.
    const Quat positive = QuatOfEuler(0.3f, -0.2f, 0.5f);
    const Quat negative(-positive.x, -positive.y, -positive.z, -positive.w);
    ExpectNear(MatrixOf(positive).GetRotation(), positive);
    ExpectNear(MatrixOf(negative).GetRotation(), positive);
    // GetTransform splits a scaled frame into its translation and the unscaled rotation, with the
    // same non-negative-w sign.
    Pose pose = Frame(0.3f, -0.2f, 0.5f, Vector3(7, 8, 9), 2.0f).GetTransform();
    ExpectNear(pose.Pos, Vector3(7, 8, 9), 0);
    ExpectNear(pose.Qrot, positive);
}

TEST(Matrix3, EulerAnglesRoundTrip)
{
    const Vector3 eulers[] = {{0.3f, -0.2f, 0.9f}, {-1.1f, 0.4f, -2.5f}, {1.4f, 2.9f, 0.1f}};
    for (const Vector3& e : eulers)
    {
        Matrix3 m = Matrix3::I;
        m.SetRotation(e);
        ExpectNear(m.GetEuler(), e, 2e-5);
    }
    Matrix3 up = Matrix3::I;
    // A quarter-turn pitch makes m32 −1; GetEuler must then report exactly half pi of pitch and
    // zero roll.
    up.Rotate(X_AXIS, VEK_HALF_PI);
    EXPECT_NEAR(up.m32, -1.0f, 1e-7f);
    const Vector3 e = up.GetEuler();
    EXPECT_EQ(e.pitch, VEK_HALF_PI);
    EXPECT_EQ(e.roll, 0.0f);
}

TEST(Matrix3, FromZAxisNormalTurnsUpOntoTheNormal)
{
    const Vector3 normals[] = {{1, 0, 0}, {0.6f, 0, 0.8f}, {0.36f, 0.48f, 0.8f}, {0, -0.6f, -0.8f}};
    for (const Vector3& n : normals)
    {
        Matrix3 m = Matrix3::I;
        m.SetTranslation(Vector3(1, 2, 3));
        // Column 2 becomes n while the translation and unit ooScale stay, and the columns form a
        // right-handed frame whose triple product is 1.
        m.FromZAxisNormal(n);
        ExpectNear(m.GetColumn(2), n);
        ExpectNear(m.GetTranslation(), Vector3(1, 2, 3), 0);
        EXPECT_EQ(m.ooScale, 1.0f);
        EXPECT_NEAR(m.GetColumn(0).CrossProduct(m.GetColumn(1)).DotProduct(n), 1.0f, 1e-5f);
    }
    Matrix3 m = Matrix3::I;
    // Turning up onto up leaves every bit alone, and turning up onto down gives the half turn
    // about Y.
    m.FromZAxisNormal(Vector3::AxisZ);
    EXPECT_TRUE(BitEqual(m, Matrix3::I));
    m.FromZAxisNormal(Vector3(0, 0, -1));
    ExpectRotationNear(m, DMat{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, 0);
}

TEST(Matrix3, SetLookAtPointsTheHeadingAtTheTarget)
{
    struct Case
    {
        Vector3 eye, target;
    };
    const Case cases[] = {{{0, 0, 0}, {0, -5, 0}}, {{1, 2, 3}, {4, -2, 1}}, {{0, 0, 10}, {0, 0, 0}}};
    for (const Case& c : cases)
    {
        Matrix3 m;
        // SetLookAt returns the eye-to-target distance and points local −Y from the eye at the
        // target. Local X stays horizontal and local Z completes a right-handed frame.
        const f32 distance = m.SetLookAt(c.eye, c.target);
        EXPECT_NEAR(distance, (c.target - c.eye).Length(), 1e-5f);
        ExpectNear(-m.GetColumn(1), (c.target - c.eye).GetNormalised());
        ExpectNear(m.GetTranslation(), c.eye, 0);
        EXPECT_EQ(m.ooScale, 1.0f);
        EXPECT_EQ(m.GetColumn(0).z, 0.0f); // local X stays horizontal
        ExpectNear(m.GetColumn(2), m.GetColumn(0).CrossProduct(m.GetColumn(1)), 1e-6);
    }
    // Straight down: no horizontal direction to follow.
    Matrix3 m;
    m.SetLookAt(Vector3(0, 0, 10), Vector3::Zero);
    // Looking straight down leaves no horizontal heading, so local X falls back to +X.
    ExpectNear(m.GetColumn(0), Vector3(1, 0, 0), 0);
    Matrix3 ahead;
    // Looking along −Y gives the identity orientation, so −Y is the heading of an unturned frame.
    ahead.SetLookAt(Vector3::Zero, Vector3(0, -5, 0));
    ExpectRotationNear(ahead, ToD(Matrix3::I), 0);
}

TEST(Matrix3, TranslationsMoveAlongTheLocalAxes)
{
    // Translations step along the scaled local axes. Turned by half pi of yaw with scale 2, local
    // X is (0, −2, 0), so (1, 1, 1) moves to (1, −1, 1). Local Y, (2, 0, 0), then gives (3, −1,
    // 1), and local Z, (0, 0, 2), taken −1 times gives (3, −1, −1).
    Matrix3 m = Frame(0.0f, 0.0f, VEK_HALF_PI, Vector3(1, 1, 1), 2.0f); // turned right
    m.Translate(Vector3(1, 0, 0));
    ExpectNear(m.GetTranslation(), Vector3(1, -1, 1), 1e-6);
    m.TranslateY(1.0f);
    ExpectNear(m.GetTranslation(), Vector3(3, -1, 1), 1e-6);
    m.TranslateZ(-1.0f);
    ExpectNear(m.GetTranslation(), Vector3(3, -1, -1), 1e-6);
}

TEST(Matrix3, LerpRotationBlendsElementsOnly)
{
    const Matrix3 a = Frame(0.1f, 0.2f, 0.3f, Vector3(1, 2, 3), 1.0f);
    const Matrix3 b = Frame(-0.4f, 0.5f, 1.3f, Vector3(4, 5, 6), 1.0f);
    // The target's own translation and ooScale (0.5, from its scale of 2) must survive, since only
    // the nine block elements are blended.
    Matrix3 m = Frame(0, 0, 0, Vector3(7, 8, 9), 2.0f);
    // Each element becomes a + t(b − a) with t = 0.25, so the result is a plain element blend that
    // is not made orthonormal again.
    m.LerpRotation(a, b, 0.25f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(m.m[i][j], a.m[i][j] + 0.25f * (b.m[i][j] - a.m[i][j]));
    ExpectNear(m.GetTranslation(), Vector3(7, 8, 9), 0);
    EXPECT_EQ(m.ooScale, 0.5f);
}

TEST(Matrix4, CopiesTheTransformAndDropsTheScale)
{
    const Matrix3 m = Frame(0.1f, 0.2f, 0.3f, Vector3(1, 2, 3), 2.0f);
    // Matrix4 takes the twelve elements as they are, so the scale stays inside the block, and it
    // appends the row (0, 0, 0, 1); ooScale has no place in it.
    const Matrix4 r(m);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(r.a[i], m.a[i]);
    EXPECT_EQ(r.m41, 0.0f);
    EXPECT_EQ(r.m42, 0.0f);
    EXPECT_EQ(r.m43, 0.0f);
    EXPECT_EQ(r.m44, 1.0f);
    Matrix4 identity;
    identity.Identity();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(identity.m[i][j], i == j ? 1.0f : 0.0f);
}

// The products' rotation rows are worked out four lanes at a time: each element keeps the bits
// of its left-to-right sum, whichever factor the product is written over.
TEST(Matrix3, ProductsKeepTheBitsOfTheOneElementSums)
{
    // A fixed seed makes any failing index n reproducible.
    std::mt19937 rng(72);
    // The reference sums the three products left to right in float, and equality is by bits, so
    // any difference in rounding fails.
    const auto sameBlock = [](const Matrix3& m, const Matrix3& a, const Matrix3& b) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
            {
                const f32 e = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
                if (std::memcmp(&m.m[i][j], &e, sizeof e) != 0)
                    return false;
            }
        return true;
    };
    // SeededMatrix mixes signed zeros, ±1 and magnitudes over forty binades, so sign-of-zero and
    // rounding differences turn up. ab is checked against a times b, and ba against b times a.
    for (int n = 0; n < 4000; ++n)
    {
        const Matrix3 a = SeededMatrix(rng), b = SeededMatrix(rng);
        Matrix3 ab = a, ba = a;
        ab.Multiply(b);
        ba.PreMultiply(b);
        // ASSERT stops at the first mismatch and reports its index.
        ASSERT_TRUE(sameBlock(ab, a, b)) << n;
        ASSERT_TRUE(sameBlock(ba, b, a)) << n;
    }
}
