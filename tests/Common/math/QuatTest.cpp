/*
 * Checks the quaternion type against its matrix form and against double-precision references from
 * MathTestSupport, pinning down the engine's conventions. A rotation by a is the right-handed
 * rotation by -a, Euler angles compose as the product of yaw about Z, pitch about X and roll about
 * Y, and the heading is the negated second matrix column. Most tests build rotations from the
 * fixed kEulers angles through QuatOfEuler and compare them through MatrixOf. Where an operation
 * must return an exact value, such as an endpoint or the identity, ExpectBitEqual compares without
 * tolerance.
 */
#include <gtest/gtest.h>

#include "Common/math/Matrix.h"
#include "tests/Common/math/MathTestSupport.h"

using namespace mathtest;

namespace
{
// Rotations spread over the sphere, with roll and yaw in (-pi, pi] and pitch off the poles.
const Vector3 kEulers[] = {
    {0.3f, -0.2f, 0.9f}, {-1.1f, 0.4f, -2.5f}, {1.4f, 2.9f, 0.1f}, {0.0f, 0.0f, 3.0f},
    {-0.6f, -3.0f, -1.7f}, {0.05f, 1.6f, 2.2f},
};

// Unit axes and longer vectors, so length as well as direction is checked.
const Vector3 kVectors[] = {{1, 0, 0}, {0, -1, 0}, {0.3f, -0.4f, 2.0f}, {-5, 1, -1}};

struct SenseCase
{
    AXIS axis;
    Vector3 from;
    Vector3 to; // after a quarter turn by +pi/2
};
// A rotation by a is the right-handed rotation by -a: positive yaw turns right, positive pitch
// raises the heading, positive roll leans the up axis to the right.
const SenseCase kSense[] = {
    {Z_AXIS, {1, 0, 0}, {0, -1, 0}}, {Z_AXIS, {0, 1, 0}, {1, 0, 0}},  {Z_AXIS, {0, -1, 0}, {-1, 0, 0}},
    {X_AXIS, {0, 1, 0}, {0, 0, -1}}, {X_AXIS, {0, -1, 0}, {0, 0, 1}}, {Y_AXIS, {0, 0, 1}, {-1, 0, 0}},
};

// Indexed by AXIS values, so X_AXIS, Y_AXIS and Z_AXIS must be 0, 1 and 2.
const Vector3 kAxes[] = {Vector3::AxisX, Vector3::AxisY, Vector3::AxisZ};

// q and -q are the same rotation; negating lets the slerp tests probe which of the two a method
// follows.
Quat Negated(const Quat& q)
{
    return Quat(-q.x, -q.y, -q.z, -q.w);
}

void ExpectSameRotation(const Quat& a, const Quat& b)
{
    // Compares the rotations as matrices, so q and -q count as equal.
    ExpectRotationNear(MatrixOf(a), ToD(MatrixOf(b)));
}

// Exact comparison, for results that must land on a value with no rounding at all.
void ExpectBitEqual(const Quat& a, const Quat& b)
{
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.w, b.w);
}
}

TEST(Quat, RotationSenseOfTheAxisRotations)
{
    // Five routes to the same quarter turn must agree: the quaternion's matrix, rotation by the
    // quaternion in double, the double axis-angle reference, FromVectorAngle and the matrix's own
    // Rotate.
    for (const SenseCase& c : kSense)
    {
        Quat q = Quat::I;
        q.Rotate(c.axis, VEK_HALF_PI);
        ExpectNear(MatrixOf(q).TransformVector(c.from), c.to);
        ExpectNear(c.to, QuatRotate(q, ToD(c.from)));
        ExpectNear(c.to, EngineRotation(ToD(kAxes[c.axis]), VEK_HALF_PI) * ToD(c.from));
        ExpectNear(MatrixOf(Quat().FromVectorAngle(kAxes[c.axis], VEK_HALF_PI)).TransformVector(c.from), c.to);
        Matrix3 m = Matrix3::I;
        m.Rotate(c.axis, VEK_HALF_PI);
        ExpectNear(m.TransformVector(c.from), c.to);
    }
    // A positive yaw turns the heading to the right (-X); a positive pitch raises it.
    ExpectNear(QuatOfEuler(0, 0, VEK_HALF_PI).GetHeadingDirection(), Vector3(-1, 0, 0));
    ExpectNear(QuatOfEuler(VEK_HALF_PI, 0, 0).GetHeadingDirection(), Vector3(0, 0, 1));
}

TEST(Quat, QuaternionAndItsMatrixRotateAlike)
{
    for (const Vector3& e : kEulers)
    {
        const Quat q = QuatOfEuler(e.pitch, e.roll, e.yaw);
        for (const Vector3& v : kVectors)
            ExpectNear(MatrixOf(q).TransformVector(v), QuatRotate(q, ToD(v)));
    }
}

TEST(Quat, ProductAppliesTheRightOperandFirst)
{
    for (const Vector3& ea : kEulers)
        for (const Vector3& eb : kEulers)
        {
            const Quat a = QuatOfEuler(ea.pitch, ea.roll, ea.yaw);
            const Quat b = QuatOfEuler(eb.pitch, eb.roll, eb.yaw);
            // Ma times Mb, the matrix product that the matrix of a * b must equal.
            Matrix3 ab = MatrixOf(a);
            ab.Multiply(MatrixOf(b));
            ExpectRotationNear(MatrixOf(a * b), ToD(ab));
            // Rotating by b first and then by a, in double, must match a * b.
            for (const Vector3& v : kVectors)
                ExpectNear(MatrixOf(a * b).TransformVector(v), QuatRotate(a, QuatRotate(b, ToD(v))));
        }
}

TEST(Quat, ConjugateInverts)
{
    for (const Vector3& e : kEulers)
    {
        const Quat q = QuatOfEuler(e.pitch, e.roll, e.yaw);
        // Unit quaternions, so the conjugate is the inverse from either side.
        ExpectNear(q * q.GetConjugate(), Quat::I);
        ExpectNear(q.GetConjugate() * q, Quat::I);
    }
}

TEST(Quat, EulerAnglesComposeYawPitchRoll)
{
    for (const Vector3& e : kEulers)
    {
        const Quat q = QuatOfEuler(e.pitch, e.roll, e.yaw);
        ExpectRotationNear(MatrixOf(q), EngineEuler(e.pitch, e.roll, e.yaw));
        Matrix3 m = Matrix3::I;
        m.SetRotation(e);
        ExpectRotationNear(m, EngineEuler(e.pitch, e.roll, e.yaw));
        // Quaternion product of the three axis rotations, in the same order.
        const Quat byAxes = Quat().FromVectorAngle(Vector3::AxisZ, e.yaw) *
                            Quat().FromVectorAngle(Vector3::AxisX, e.pitch) *
                            Quat().FromVectorAngle(Vector3::AxisY, e.roll);
        // A component-wise match, so QuatOfEuler must land on the same sign as the axis product,
        // not just the same rotation.
        ExpectNear(q, byAxes);
    }
    // With roll 0 the heading is exactly the polar direction of (pitch, yaw).
    Vector3 polar;
    polar.FromPolar(0.4f, -1.2f, 1.0f);
    ExpectNear(QuatOfEuler(0.4f, 0.0f, -1.2f).GetHeadingDirection(), polar);
}

TEST(Quat, GetEulerInvertsFromEuler)
{
    for (const Vector3& e : kEulers)
    {
        const Quat q = QuatOfEuler(e.pitch, e.roll, e.yaw);
        const Vector3 back = q.GetEuler();
        // 2e-5 radians allows for rounding through the half-angle trigonometry.
        ExpectNear(back, e, 2e-5);
        // Each single-axis getter must give exactly the same float as the full GetEuler.
        EXPECT_EQ(q.GetEuler(X_AXIS), back.pitch);
        EXPECT_EQ(q.GetEuler(Y_AXIS), back.roll);
        EXPECT_EQ(q.GetEuler(Z_AXIS), back.yaw);
        ExpectNear(MatrixOf(q).GetEuler(), e, 2e-5);
    }
}

TEST(Quat, GetEulerAtThePolesFoldsRollIntoYaw)
{
    for (f32 pitch : {VEK_HALF_PI, -VEK_HALF_PI})
    {
        // At pitch plus or minus pi / 2, roll and yaw turn about the same line, so only one
        // combination of them is defined.
        const Quat q = QuatOfEuler(pitch, 0.5f, 0.3f);
        const Vector3 e = q.GetEuler();
        EXPECT_EQ(e.pitch, pitch);
        // Roll is reported as exactly 0 and yaw carries the rest.
        EXPECT_EQ(e.roll, 0.0f);
        EXPECT_EQ(q.GetEuler(X_AXIS), e.pitch);
        EXPECT_EQ(q.GetEuler(Y_AXIS), 0.0f);
        EXPECT_EQ(q.GetEuler(Z_AXIS), e.yaw);
        // Looking straight up, yaw - roll stays; straight down, yaw + roll.
        EXPECT_NEAR(e.yaw, pitch > 0 ? 0.3f - 0.5f : 0.3f + 0.5f, 1e-3f);
        // Rebuilding from the folded angles must give the same rotation although the angles
        // differ: looking up, yaw 0.3 and roll 0.5 fold into yaw -0.2.
        ExpectSameRotation(Quat().FromEuler(e), q);
        // The matrix reads the same angles back.
        const Vector3 m = MatrixOf(q).GetEuler();
        EXPECT_EQ(m.pitch, pitch);
        EXPECT_EQ(m.roll, 0.0f);
        EXPECT_NEAR(m.yaw, e.yaw, 1e-3f);
    }
}

TEST(Quat, FromVectorVectorTurnsTheFirstOntoTheSecond)
{
    struct Case
    {
        Vector3 a, b;
    };
    // Cases include opposite vectors, where any perpendicular axis turns one onto the other,
    // vectors of different lengths, and nearly equal ones.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},     {{0, -1, 0}, {-1, 0, 0}},   {{3, 1, -2}, {-1, 4, 0.5f}},
        {{0, -1, 0}, {0, 1, 0}},    {{1, 0, 0}, {-1, 0, 0}},    {{1, 1, 1}, {-2, -2, -2}},
        {{0, 2, 0}, {0, -1, 0}},    {{0.2f, 0.3f, 5}, {0.2f, 0.3f, 5.1f}},
    };
    for (const Case& c : cases)
    {
        const Quat q = Quat().FromVectorVector(c.a, c.b);
        // Unit length whatever the inputs' lengths.
        EXPECT_NEAR(q.DotProduct(q), 1.0f, 1e-5f);
        // Inputs are normalised before comparing; below, either sign of q is the same rotation, so
        // |w| is used, clamped to 1 so rounding cannot push acos out of its domain.
        ExpectNear(MatrixOf(q).TransformVector(c.a.GetNormalised()), c.b.GetNormalised(), 2e-3);
        // Shortest arc: the rotation angle is the angle between the vectors.
        EXPECT_NEAR(2.0f * std::acos(std::fabs(q.w) > 1 ? 1.0f : std::fabs(q.w)), c.a.AngleWith(c.b), 2e-3f);
    }
    // Equal directions give exactly the identity.
    ExpectBitEqual(Quat().FromVectorVector(Vector3(2, 3, 4), Vector3(2, 3, 4)), Quat::I);
    // X onto -X gives exactly a half turn about Y.
    ExpectBitEqual(Quat().FromVectorVector(Vector3::AxisX, -Vector3::AxisX), Quat(0, -1, 0, 0));
    // The heading turned right by a quarter turn is a positive yaw.
    ExpectNear(Quat().FromVectorVector(Vector3(0, -1, 0), Vector3(-1, 0, 0)),
               Quat().FromVectorAngle(Vector3::AxisZ, VEK_HALF_PI));
}

TEST(Quat, FromNegYAxisNormalTurnsTheHeading)
{
    // Normals along X, on both sides of the XY plane, with and without a Y part, and straight
    // along +Y.
    const Vector3 normals[] = {{-1, 0, 0}, {0.6f, 0, 0.8f}, {0.36f, 0.48f, 0.8f}, {0, 0.6f, -0.8f}, {0, 1, 0}};
    for (const Vector3& n : normals)
        ExpectNear(Quat().FromNegYAxisNormal(n).GetHeadingDirection(), n);
    // Facing +Y, opposite the rest heading of -Y, needs a half turn, so w is exactly 0.
    EXPECT_EQ(Quat().FromNegYAxisNormal(Vector3::AxisY).w, 0.0f);
    // Facing -Y is the rest heading, so the result is exactly the identity.
    ExpectBitEqual(Quat().FromNegYAxisNormal(Vector3(0, -1, 0)), Quat::I);
}

TEST(Quat, VectorAngleForms)
{
    Vector3 axis;
    f32 angle;
    // The identity has no defined axis; it reports angle 0 and the Z axis.
    Quat::I.ToVectorAngle(axis, angle);
    EXPECT_EQ(angle, 0.0f);
    ExpectNear(axis, Vector3::AxisZ, 0);
    // Angle 1 about Z, with an xyz part of sin(0.5) times the axis.
    Quat(0, 0, std::sin(0.5f), std::cos(0.5f)).ToVectorAngle(axis, angle);
    EXPECT_NEAR(angle, 1.0f, 1e-6f);
    ExpectNear(axis, Vector3(0, 0, std::sin(0.5f)), 0); // as stored, not normalised
    // Axis (0, 3, 4) has length 5, so the returned axis is only compared once normalised to (0,
    // 0.6, 0.8).
    const Quat q = Quat().FromVectorAngle(Vector3(0, 3, 4), 0.8f);
    q.ToVectorAngle(axis, angle);
    EXPECT_NEAR(angle, 0.8f, 1e-6f);
    ExpectNear(axis.GetNormalised(), Vector3(0, 0.6f, 0.8f));
    // A zero axis gives only the cosine part, cos(0.4) for an angle of 0.8, which is not unit
    // length.
    ExpectNear(Quat().FromVectorAngle(Vector3::Zero, 0.8f), Quat(0, 0, 0, std::cos(0.4f)), 0);
}

TEST(Quat, NormaliseTurnsZeroIntoTheIdentity)
{
    Quat zero(0, 0, 0, 0);
    // Zero has no direction, so Normalise falls back to exactly the identity.
    ExpectBitEqual(zero.Normalise(), Quat::I);
    // Length 5, giving (0, 0, 0.6, 0.8).
    ExpectNear(Quat(0, 0, 3, 4).GetNormalised(), Quat(0, 0, 0.6f, 0.8f), 1e-7);
}

TEST(Quat, RotateAndPreRotateTurnInTheLocalAndParentFrames)
{
    const Quat q = QuatOfEuler(0.3f, -0.7f, 1.9f);
    for (AXIS axis : {X_AXIS, Y_AXIS, Z_AXIS})
    {
        const Quat r = Quat().FromVectorAngle(kAxes[axis], 0.6f);
        Quat local = q, parent = q;
        // Rotate turns about the rotation's own axis, multiplying on the right; PreRotate turns
        // about the parent's axis, multiplying on the left.
        local.Rotate(axis, 0.6f);
        parent.PreRotate(axis, 0.6f);
        ExpectNear(local, q * r, 1e-6);
        ExpectNear(parent, r * q, 1e-6);
        Matrix3 m = MatrixOf(q);
        // The matrix Rotate must turn in the local frame just as the quaternion's does.
        m.Rotate(axis, 0.6f);
        ExpectRotationNear(m, ToD(MatrixOf(local)));
    }
}

TEST(Quat, DirectionsAreTheMatrixColumns)
{
    for (const Vector3& e : kEulers)
    {
        const Quat q = QuatOfEuler(e.pitch, e.roll, e.yaw);
        const Matrix3 m = MatrixOf(q);
        // Left is column 0, up is column 2 and heading is column 1 negated, matching the
        // quarter-turn senses above.
        ExpectNear(q.GetLeftDirection(), m.GetColumn(0), 1e-6);
        ExpectNear(q.GetUpDirection(), m.GetColumn(2), 1e-6);
        ExpectNear(q.GetHeadingDirection(), -m.GetColumn(1), 1e-6);
    }
}

TEST(Quat, SlerpEndsAndArcs)
{
    const Quat a = QuatOfEuler(0.2f, 0.1f, -0.4f);
    const Quat b = QuatOfEuler(-0.5f, 0.9f, 1.3f);
    // Both ends are exact, and a t below 0 stays at a.
    ExpectBitEqual(a.Slerp(b, 0.0f), a);
    ExpectBitEqual(a.Slerp(b, -1.0f), a);
    ExpectBitEqual(a.Slerp(b, 1.0f), b);
    // The near form holds at b for t above 1.
    ExpectBitEqual(a.SlerpNear(b, 1.5f), b);
    // A quarter of a quarter turn.
    const Quat quarter = Quat().FromVectorAngle(Vector3::AxisZ, VEK_HALF_PI);
    // pi / 2 times 0.25 is pi / 8.
    ExpectNear(Quat::I.Slerp(quarter, 0.25f), Quat().FromVectorAngle(Vector3::AxisZ, VEK_PI / 8));
    // Between q and -q the plain slerp cancels out; the near form stays at q.
    ExpectNear(a.Slerp(Negated(a), 0.5f), Quat(0, 0, 0, 0), 1e-7);
    ExpectNear(a.SlerpNear(Negated(a), 0.5f), a, 1e-7);
    // The near form is the plain one toward the negated end when the ends disagree in sign.
    for (f32 t : {0.1f, 0.5f, 0.9f})
    {
        // For these a and b, slerping toward -b or b must match the plain slerp toward b bit for
        // bit.
        ExpectBitEqual(a.SlerpNear(Negated(b), t), a.Slerp(b, t));
        ExpectBitEqual(a.SlerpNear(b, t), a.Slerp(b, t));
    }
}

TEST(Quat, SlerpNearFromTheIdentity)
{
    const Quat q = QuatOfEuler(0.4f, -0.3f, 2.0f);
    // Both signs of the target, since SlerpNear must reach the same results either way.
    for (const Quat& target : {q, Negated(q)})
    {
        // The one-argument form runs from the identity: t = 0 is exactly the identity and t = 1
        // exactly the target.
        ExpectBitEqual(target.SlerpNear(0.0f), Quat::I);
        ExpectBitEqual(target.SlerpNear(1.0f), target);
        // Between the ends it must equal the two-argument form from the identity, bit for bit.
        for (f32 t : {0.2f, 0.7f})
            ExpectBitEqual(target.SlerpNear(t), Quat::I.SlerpNear(target, t));
    }
}

TEST(Quat, SquadPassesThroughItsKeys)
{
    const Quat p = QuatOfEuler(0.2f, 0.1f, -0.4f);
    const Quat q = QuatOfEuler(-0.5f, 0.9f, 1.3f);
    const Quat a = QuatOfEuler(0.0f, 0.3f, 0.2f);
    const Quat b = QuatOfEuler(-0.3f, 0.6f, 0.9f);
    // Endpoints are exact; in between, squad blends slerp(p, q, t) and slerp(a, b, t) by 2t(1 -
    // t), which at t = 0.5 is 2 * 0.5 * 0.5 = 0.5, so the half-way check holds with tolerance 0.
    ExpectBitEqual(Quat().Squad(p, a, b, q, 0.0f), p);
    ExpectBitEqual(Quat().Squad(p, a, b, q, 1.0f), q);
    // With the keys as their own controls it is the plain slerp.
    ExpectNear(Quat().Squad(p, p, q, q, 0.3f), p.Slerp(q, 0.3f));
    // Half way it weighs the two inner slerps equally.
    ExpectNear(Quat().Squad(p, a, b, q, 0.5f), p.Slerp(q, 0.5f).Slerp(a.Slerp(b, 0.5f), 0.5f), 0);
}
