/*
 * Checks Vector3 and Vector2 against hand-worked values, covering angle conventions, normalising,
 * products, reflection, the spline evaluators and text output. Tolerances are zero where the float
 * result is exact and small elsewhere. The text test sends a stream's output into a buffer that
 * keeps only the last line it received. The formatted text can then be compared directly after
 * each endl.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/base/LogStream.h"
#include "Common/base/Memory.h"
#include "Common/math/Pose.h"
#include "tests/Common/math/MathTestSupport.h"

using mathtest::ExpectNear;

TEST(Vector3, YawAndPitchFollowTheHeadingConvention)
{
    struct Case
    {
        Vector3 v;
        f32 yaw;
        f32 pitch;
    };
    // The convention puts yaw 0 along -Y with positive yaw toward -X, and pitch measures elevation
    // above the XY plane. For example, (0, -2, -2) lies 45 degrees below the heading.
    const Case cases[] = {
        {{0, -1, 0}, 0.0f, 0.0f},          // heading
        {{-1, 0, 0}, VEK_HALF_PI, 0.0f},   // right
        {{1, 0, 0}, -VEK_HALF_PI, 0.0f},   // left
        {{0, 1, 0}, VEK_PI, 0.0f},         // behind
        {{0, -1, 1}, 0.0f, VEK_PI / 4},    // up and ahead
        {{0, -2, -2}, 0.0f, -VEK_PI / 4},  // down and ahead
    };
    for (const Case& c : cases)
    {
        const f32 yaw = c.v.Yaw();
        // Straight behind is +-pi.
        EXPECT_NEAR(c.yaw == VEK_PI ? std::fabs(yaw) : yaw, c.yaw, 1e-6f) << c.v.x << ' ' << c.v.y;
        EXPECT_NEAR(c.v.Pitch(), c.pitch, 1e-6f);
    }
    // The heading's yaw is exactly zero, not merely near it.
    EXPECT_EQ(Vector3(0, -1, 0).Yaw(), 0.0f);
}

TEST(Vector3, FromPolarInvertsYawAndPitch)
{
    Vector3 v;
    // Arguments are pitch, yaw, length; yaw pi/2 at pitch 0 gives (-1, 0, 0), matching the table
    // above.
    v.FromPolar(0, VEK_HALF_PI, 1);
    ExpectNear(v, Vector3(-1, 0, 0));
    v.FromPolar(0, 0, 1);
    ExpectNear(v, Vector3(0, -1, 0));
    // Every yaw here lies inside (-pi, pi), so reading the angles back needs no wrapping.
    for (f32 pitch : {-1.2f, 0.0f, 0.7f})
        for (f32 yaw : {-3.0f, -0.5f, 0.0f, 2.0f})
        {
            v.FromPolar(pitch, yaw, 3.0f);
            EXPECT_NEAR(v.Length(), 3.0f, 1e-5f);
            EXPECT_NEAR(v.Yaw(), yaw, 1e-5f);
            EXPECT_NEAR(v.Pitch(), pitch, 1e-5f);
        }
}

TEST(Vector3, NormaliseKeepsTheZeroVector)
{
    Vector3 zero(0.0f);
    // A zero vector is left with all components zero instead of being scaled, and Normalise hands
    // the vector back so its fields can be read.
    EXPECT_EQ(zero.Normalise().x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    // (3, 0, 4) has length 5, so its unit vector is (0.6, 0, 0.8).
    ExpectNear(Vector3(3, 0, 4).GetNormalised(), Vector3(0.6f, 0, 0.8f), 1e-7);
    Vector2 v(0, 0);
    v.Normalise();
    EXPECT_EQ(v.x, 0.0f);
    Vector2 w(-3, 4);
    w.Normalise();
    EXPECT_NEAR(w.x, -0.6f, 1e-7f);
    EXPECT_NEAR(w.y, 0.8f, 1e-7f);
}

TEST(Vector3, ArithmeticAndProducts)
{
    const Vector3 a(1, 2, 3), b(-4, 5, 0.5f);
    ExpectNear(a + b, Vector3(-3, 7, 3.5f), 0);
    ExpectNear(a - b, Vector3(5, -3, 2.5f), 0);
    ExpectNear(a * 2.0f, Vector3(2, 4, 6), 0);
    ExpectNear(Vector3(2, 4, 8) / 4.0f, Vector3(0.5f, 1, 2), 0);
    // 1 * -4 + 2 * 5 + 3 * 0.5.
    EXPECT_EQ(a.DotProduct(b), -4.0f + 10.0f + 1.5f);
    ExpectNear(Vector3::AxisX.CrossProduct(Vector3::AxisY), Vector3::AxisZ, 0);
    // The normal direction of the triangle (this, a, b).
    ExpectNear(Vector3(1, 1, 1).CrossProduct(Vector3(2, 1, 1), Vector3(1, 2, 1)), Vector3::AxisZ, 0);
    Vector3 c = a;
    c += b;
    c -= a;
    ExpectNear(c, b, 0);
}

TEST(Vector3, AnglesBetweenVectors)
{
    EXPECT_EQ(Vector3::AxisX.AngleWithUnit(Vector3::AxisX), 0.0f);
    EXPECT_EQ(Vector3::AxisX.AngleWithUnit(-Vector3::AxisX), VEK_PI);
    EXPECT_NEAR(Vector3::AxisX.AngleWithUnit(Vector3::AxisY), VEK_HALF_PI, 1e-6f);
    // Slightly over-long unit vectors must not reach acos outside [-1, 1].
    EXPECT_EQ(Vector3(1.0000001f, 0, 0).AngleWithUnit(Vector3(1.0000001f, 0, 0)), 0.0f);
    EXPECT_NEAR(Vector3(5, 0, 0).AngleWith(Vector3(3, 3, 0)), VEK_PI / 4, 1e-6f);
    // Against the zero vector the angle comes out as pi/2.
    EXPECT_NEAR(Vector3(5, 0, 0).AngleWith(Vector3::Zero), VEK_HALF_PI, 1e-6f);
}

TEST(Vector3, ReboundAndReflect)
{
    const Vector3 v(1, -2, 0);
    // Both results come out as with a unit normal. Rebound flips the component along the normal:
    // (1, -2, 0) becomes (1, 2, 0). Reflect gives its opposite, (-1, -2, 0).
    const Vector3 n(0, 2, 0); // not unit length
    ExpectNear(v.Rebound(n), Vector3(1, 2, 0), 1e-6);
    ExpectNear(v.Reflect(n), Vector3(-1, -2, 0), 1e-6);
}

TEST(Vector3, CurvesTakeTheirEndsOutsideTheRange)
{
    const Vector3 p0(0.0f), p1(0.0f), p2(1.0f), p3(1.0f);
    const Vector3 q0(-3, 7, 1), q1(2, 5, -1), q2(4, -2, 3), q3(9, 1, 1);
    Vector3 v;
    // CatmullRom passes through the middle two points at t = 0 and t = 1, and a t below 0 is
    // clamped to the start, q1.
    v.CatmullRom(q0, q1, q2, q3, 0.0f);
    ExpectNear(v, q1, 0);
    v.CatmullRom(q0, q1, q2, q3, 1.0f);
    ExpectNear(v, q2, 0);
    v.CatmullRom(q0, q1, q2, q3, -0.1f);
    ExpectNear(v, q1, 0);
    // Control values 0, 0, 1, 1 give exactly the midpoint 0.5 at t = 0.5.
    v.CatmullRom(p0, p1, p2, p3, 0.5f);
    ExpectNear(v, Vector3(0.5f), 1e-7);
    // Hermite and Bezier return their first argument for t below 0 and their last for t of 1 or
    // more; for Hermite these are the two ends, with the tangents in between.
    for (f32 t : {-0.5f, 1.0f, 2.0f})
    {
        Vector3 h, b;
        h.Hermite(q0, q1, q2, q3, t);
        b.Bezier(q0, q1, q2, q3, t);
        ExpectNear(h, t < 0 ? q0 : q3, 0);
        ExpectNear(b, t < 0 ? q0 : q3, 0);
    }
}

TEST(Vector3, HermiteAndBezierAgainstTheirPolynomials)
{
    const Vector3 a(1, -2, 3), b(0.5f, 2, -1), c(-1, 1, 2), d(4, 0, -2);
    for (double t : {0.0, 0.25, 0.5, 0.8})
    {
        const double s = 1 - t;
        Vector3 h, z;
        // With zero tangents the curve is the smoothstep blend of its ends.
        h.Hermite(a, Vector3::Zero, Vector3::Zero, d, f32(t));
        // The smoothstep weight 3t^2 - 2t^3; at t = 0.5 it is 0.5, the midpoint of a and d.
        const double k = 3 * t * t - 2 * t * t * t;
        ExpectNear(h, mathtest::DVec{a.x * (1 - k) + d.x * k, a.y * (1 - k) + d.y * k, a.z * (1 - k) + d.z * k});
        // Hermite is the Bezier curve through a + b and d + c.
        h.Hermite(a, b, c, d, f32(t));
        z.Bezier(a, a + b, d + c, d, f32(t));
        ExpectNear(h, z, 1e-5);
        // Bernstein weights of the cubic; at t = 0.5 they are 1/8, 3/8, 3/8, 1/8.
        const double w0 = s * s * s, w1 = 3 * t * s * s, w2 = 3 * t * t * s, w3 = t * t * t;
        ExpectNear(z, mathtest::DVec{w0 * a.x + w1 * (a.x + b.x) + w2 * (d.x + c.x) + w3 * d.x,
                                     w0 * a.y + w1 * (a.y + b.y) + w2 * (d.y + c.y) + w3 * d.y,
                                     w0 * a.z + w1 * (a.z + b.z) + w2 * (d.z + c.z) + w3 * d.z});
    }
}

namespace
{
// Each line it is sent overwrites the string, so after endl the test sees exactly the last line.
struct TextBuf : OutputStreamBuf
{
    std::string* text;
    void SendLine(char* line, int) override { *text = line; }
};

struct TextStream : OutputStream
{
    std::string line;
    // Make only stores the address of line; text is written there later, when lines are sent.
    TextStream() : OutputStream(Make(line)) {}
    static OutputStreamBuf* Make(std::string& line)
    {
        // The buffer is built in place in storage from S_Mem::Alloc.
        auto* buf = new (S_Mem::Alloc(sizeof(TextBuf), false)) TextBuf;
        buf->text = &line;
        return buf;
    }
};
}

TEST(MathText, ValuesAreSeparatedBySingleBlanks)
{
    TextStream s;
    // Values print with three decimals. A pose prints seven values, the position and then the
    // rotation, whose identity ends in 1.
    s << Pose::I << endl;
    EXPECT_EQ(s.line, "0.000 0.000 0.000 0.000 0.000 0.000 1.000");
    s << Vector3(1.5f, -2, 0.25f) << endl;
    EXPECT_EQ(s.line, "1.500 -2.000 0.250");
    s << Vector2(3, 4) << endl;
    EXPECT_EQ(s.line, "3.000 4.000");
}
