/*
 * Builds quaternions from axes, angles, Euler angles and pairs of directions, and turns them back
 * into axis-angle and Euler form. It also normalises, interpolates and serialises them. Every
 * slerp variant goes through SlerpWeights, which picks sine-based or linear weights from the arc
 * cosine, and Blend, which forms the weighted sum, so each result is a linear mix of its two ends.
 * Squad chains three Slerp calls. The threshold constants decide when two directions count as
 * parallel and when the Euler pitch counts as straight up or down.
 */
#include "Common/math/Quat.h"

#include <bit>

#include "Common/base/Archive.h"

namespace
{
// Beyond this |w x - y z| the Euler pitch is taken as straight up or down.
constexpr f32 kEulerPoleLimit = std::bit_cast<f32>(0x3EFFFFEFu); // 0.4999995
// Directions whose dot product passes this count as parallel (or opposite).
constexpr f32 kParallel = std::bit_cast<f32>(0x3F7FFFEFu); // 0.999999
// Above this |cos| the slerp weights become linear.
constexpr f32 kSlerpLinear = std::bit_cast<f32>(0x3F7FF972u); // 0.9999

// Half turn about +Z: the choice where any axis perpendicular to Y will do (it keeps the up axis).
constexpr Quat kHalfTurnZ{0.0f, 0.0f, 1.0f, 0.0f};

// The weights of the two ends of a slerp by t over an arc whose cosine is d (d >= -1).
void SlerpWeights(f32 d, f32 t, f32& w0, f32& w1)
{
    // Near |d| = 1 the arc is close to 0 or pi, so sin(theta) is close to 0 and dividing by it
    // would blow up. Linear weights are used there instead.
    if (std::fabs(d) < kSlerpLinear)
    {
        const f32 theta = std::acos(d);
        const f32 s = std::sin(theta);
        // For example, d = 0 (theta = pi/2) with t = 0.5 gives both weights sin(pi/4) / 1, about
        // 0.7071, so two unit quaternions at right angles blend to unit length.
        w0 = std::sin((1.0f - t) * theta) / s;
        w1 = std::sin(t * theta) / s;
    }
    else
    {
        w0 = 1.0f - t;
        w1 = t;
    }
}

Quat Blend(const Quat& a, f32 w0, const Quat& b, f32 w1)
{
    return Quat(a.x * w0 + b.x * w1, a.y * w0 + b.y * w1, a.z * w0 + b.z * w1, a.w * w0 + b.w * w1);
}
}

// Only the chosen axis gets sin(angle/2) and the other two stay 0, so the result has unit length
// for any angle. An axis other than X, Y or Z gives a zero vector part.
Quat Quat::AxisRotation(AXIS axis, f32 angle)
{
    const f32 h = angle * 0.5f;
    const f32 s = std::sin(h);
    return Quat(axis == X_AXIS ? s : 0.0f, axis == Y_AXIS ? s : 0.0f, axis == Z_AXIS ? s : 0.0f, std::cos(h));
}

Quat& Quat::FromVectorAngle(const Vector3& axis, f32 angle)
{
    const f32 h = angle * 0.5f;
    const Vector3 v = axis.GetNormalised() * std::sin(h);
    *this = Quat(v.x, v.y, v.z, std::cos(h));
    return *this;
}

void Quat::ToVectorAngle(Vector3& axis, f32& angle) const
{
    // A zero vector part has no direction, so any such quaternion reports angle 0 about +Z rather
    // than reaching acos.
    if (x == 0.0f && y == 0.0f && z == 0.0f)
    {
        angle = 0.0f;
        axis = Vector3::AxisZ;
        return;
    }
    // acos needs w in [-1, 1], which a unit quaternion satisfies.
    angle = 2.0f * std::acos(w);
    axis = Vector3(x, y, z);
}

Quat& Quat::FromEuler(const Vector3& euler)
{
    // The angles are halved because a quaternion carries half of its rotation angle in each sine
    // and cosine.
    const f32 sp = std::sin(euler.pitch * 0.5f), cp = std::cos(euler.pitch * 0.5f);
    const f32 sr = std::sin(euler.roll * 0.5f), cr = std::cos(euler.roll * 0.5f);
    const f32 sy = std::sin(euler.yaw * 0.5f), cy = std::cos(euler.yaw * 0.5f);
    x = sp * cr * cy + cp * sr * sy;
    y = cp * sr * cy - sp * cr * sy;
    z = cp * cr * sy - sp * sr * cy;
    w = cp * cr * cy + sp * sr * sy;
    return *this;
}

f32 Quat::GetEuler(AXIS axis) const
{
    // Pitch is read as asin(2t), so 2t is the sine of the pitch. Past kEulerPoleLimit the pitch is
    // taken as plus or minus pi/2; there roll and yaw cannot be told apart, so roll reports 0 and
    // the whole turn about the vertical goes to yaw.
    const f32 t = w * x - y * z;
    // Because the test is written as a negated <=, a NaN t also takes the pole branch.
    const bool pole = !(std::fabs(t) <= kEulerPoleLimit);
    switch (axis)
    {
    case X_AXIS:
        return pole ? (t < 0.0f ? -VEK_HALF_PI : VEK_HALF_PI) : std::asin(2.0f * t);
    case Y_AXIS:
        return pole ? 0.0f : std::atan2(x * z + w * y, 0.5f - x * x - y * y);
    case Z_AXIS:
        return pole ? std::atan2(w * z - x * y, 0.5f - y * y - z * z) : std::atan2(x * y + w * z, 0.5f - x * x - z * z);
    }
    // An axis other than X, Y or Z gives 0.
    return 0.0f;
}

Vector3 Quat::GetEuler() const
{
    return Vector3(GetEuler(X_AXIS), GetEuler(Y_AXIS), GetEuler(Z_AXIS));
}

Quat& Quat::FromVectorVector(const Vector3& a, const Vector3& b)
{
    const Vector3 A = a.GetNormalised();
    const Vector3 B = b.GetNormalised();
    const f32 d = A.DotProduct(B);
    if (d >= kParallel)
    {
        *this = I;
    }
    else if (d <= -kParallel)
    {
        // Half turn about the axis perpendicular to A nearest to -Y: exactly -Y when A is
        // horizontal; A along Y has no such axis and takes +Z.
        const Vector3 axis = A * A.y - Vector3::AxisY;
        // Since A is unit length, A * A.y - Y is -Y with its part along A removed. For example, A
        // = +X gives exactly -Y. Its squared length is 1 - A.y squared, so it falls below 1e-6
        // only when A lies almost along Y.
        if (axis.DotProduct(axis) < 1e-6f)
        {
            *this = kHalfTurnZ;
        }
        else
        {
            // A quaternion whose w is 0 is a half turn about its vector part.
            const Vector3 u = axis.GetNormalised();
            *this = Quat(u.x, u.y, u.z, 0.0f);
        }
    }
    else
    {
        // h is half the arc between A and B. The axis is B x A rather than A x B because, in the
        // header's rotation sense, that turns A onto B.
        const f32 h = std::acos(d) * 0.5f;
        const Vector3 v = B.CrossProduct(A).GetNormalised() * std::sin(h);
        *this = Quat(v.x, v.y, v.z, std::cos(h));
    }
    return *this;
}

Quat& Quat::FromNegYAxisNormal(const Vector3& n)
{
    // c is the cosine between -Y and n, since (-Y).n = -n.y.
    const f32 c = -n.y;
    if (c >= kParallel)
    {
        *this = I;
    }
    else if (c <= -kParallel)
    {
        *this = kHalfTurnZ;
    }
    else
    {
        const f32 h = std::acos(c) * 0.5f;
        // (n.z, 0, -n.x) is n x (-Y), whose length is sqrt(n.x^2 + n.z^2), so k both normalises
        // the axis and scales it by sin(h). This branch runs only when |n.y| < kParallel, so for a
        // unit n that length is not 0.
        const f32 k = std::sin(h) / vek_sqrt(n.x * n.x + n.z * n.z);
        *this = Quat(n.z * k, 0.0f, -n.x * k, std::cos(h));
    }
    return *this;
}

Quat& Quat::Normalise()
{
    // A squared length of exactly 0 would divide by zero, so such a quaternion becomes the
    // identity instead.
    const f32 sq = DotProduct(*this);
    if (sq == 0.0f)
    {
        *this = I;
        return *this;
    }
    const f32 k = 1.0f / vek_sqrt(sq);
    *this = Quat(x * k, y * k, z * k, w * k);
    return *this;
}

Quat Quat::Slerp(const Quat& b, f32 t) const
{
    // t at or outside [0, 1] returns the exact end, so the ends come back bit for bit.
    if (t <= 0.0f)
        return *this;
    if (t >= 1.0f)
        return b;
    f32 w0, w1;
    // The signed dot is passed, so when d < 0 the interpolation goes along the longer arc.
    SlerpWeights(DotProduct(b), t, w0, w1);
    return Blend(*this, w0, b, w1);
}

Quat Quat::SlerpNear(const Quat& b, f32 t) const
{
    if (t <= 0.0f)
        return *this;
    if (t >= 1.0f)
        return b;
    const f32 d = DotProduct(b);
    f32 w0, w1;
    SlerpWeights(std::fabs(d), t, w0, w1);
    // Taking |d| and negating b's weight interpolates toward -b, which is the same rotation on the
    // near hemisphere. For example, d = -0.5 behaves as d = 0.5 toward -b.
    return Blend(*this, w0, b, d < 0.0f ? -w1 : w1);
}

Quat Quat::SlerpNear(f32 t) const
{
    if (t <= 0.0f)
        return I;
    if (t >= 1.0f)
        return *this;
    f32 w0, w1;
    // The dot with the identity (0, 0, 0, 1) is w. Blending the identity by w0 with this by w1
    // therefore scales the vector part by w1 and sets w to w * w1 + w0.
    SlerpWeights(std::fabs(w), t, w0, w1);
    if (w < 0.0f)
        w1 = -w1;
    return Quat(x * w1, y * w1, z * w1, w * w1 + w0);
}

Quat& Quat::Squad(const Quat& p, const Quat& a, const Quat& b, const Quat& q, f32 t)
{
    // The key slerp and the control slerp are mixed by 2t(1 - t), which is 0 at both ends and 0.5
    // at t = 0.5, so the curve passes exactly through p at t = 0 and through q at t = 1.
    const Quat outer = p.Slerp(q, t);
    const Quat inner = a.Slerp(b, t);
    *this = outer.Slerp(inner, 2.0f * t * (1.0f - t));
    return *this;
}

void Quat::Serialize(Archive& ar)
{
    // Hands the archive the four floats as one block of 4 elements of sizeof(f32) each. The
    // header's static_assert ensures there is no padding between them.
    ar.Serialize(this, sizeof(f32), 4);
}
