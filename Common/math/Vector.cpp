/*
 * Holds the out-of-line Vector3 math: polar conversion, angles between unit vectors, and three
 * cubic curves that share one rule for their ends. It also holds serialisation and text output for
 * the vector types.
 */
#include "Common/math/Vector.h"

#include "Common/base/Archive.h"
#include "Common/base/LogStream.h"

namespace
{
// Curves take their first point for t < 0 and their last for t >= 1; true when it did.
bool TakeCurveEnd(Vector3& v, const Vector3& first, const Vector3& last, f32 t)
{
    // For example, t = 1 returns the last point exactly, with no rounding from evaluating the
    // polynomial.
    if (t < 0.0f)
        v = first;
    else if (t >= 1.0f)
        v = last;
    else
        return false;
    return true;
}
}

void Vector3::FromPolar(f32 fPitch, f32 fYaw, f32 length)
{
    const f32 cp = std::cos(fPitch);
    // Yaw 0 points along -Y and positive yaw turns toward -X, matching Yaw(). For example, pitch 0
    // with yaw pi/2 gives about (-length, 0, 0).
    x = length * (-cp * std::sin(fYaw));
    y = length * (-cp * std::cos(fYaw));
    z = length * std::sin(fPitch);
}

f32 Vector3::AngleWithUnit(const Vector3& v) const
{
    const f32 d = DotProduct(v);
    // Rounding can push the dot of two unit vectors just past plus or minus 1, where acos would
    // return NaN, so those cases are clamped.
    if (d >= 1.0f)
        return 0.0f;
    if (d <= -1.0f)
        return VEK_PI;
    return std::acos(d);
}

void Vector3::CatmullRom(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, f32 t)
{
    // For Catmull-Rom the ends are p1 and p2, not p0 and p3.
    if (TakeCurveEnd(*this, p1, p2, t))
        return;
    const f32 t2 = t * t;
    const f32 t3 = t2 * t;
    *this = (p0 * (-t3 + 2.0f * t2 - t) + p1 * (3.0f * t3 - 5.0f * t2 + 2.0f) + p2 * (-3.0f * t3 + 4.0f * t2 + t) +
             p3 * (t3 - t2)) *
            0.5f;
}

void Vector3::Hermite(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, f32 t)
{
    if (TakeCurveEnd(*this, a, d, t))
        return;
    const f32 s = 1.0f - t;
    // These are the Bezier weights of the inner points. Because b and c are offsets from a and d,
    // a and d also carry the inner weights.
    const f32 wb = 3.0f * t * s * s;
    const f32 wc = 3.0f * t * t * s;
    *this = a * (s * s * s + wb) + b * wb + c * wc + d * (t * t * t + wc);
}

void Vector3::Bezier(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, f32 t)
{
    if (TakeCurveEnd(*this, a, d, t))
        return;
    const f32 s = 1.0f - t;
    *this = a * (s * s * s) + b * (3.0f * t * s * s) + c * (3.0f * t * t * s) + d * (t * t * t);
}

void Vector2::Serialize(Archive& ar)
{
    ar.Serialize(this, sizeof(f32), 2);
}

void Vector3::Serialize(Archive& ar)
{
    ar.Serialize(this, sizeof(f32), 3);
}

void Vector4::Serialize(Archive& ar)
{
    ar.Serialize(this, sizeof(f32), 4);
}

OutputStream& operator<<(OutputStream& stream, const Vector2& v)
{
    return stream << v.x << ' ' << v.y;
}

OutputStream& operator<<(OutputStream& stream, const Vector3& v)
{
    return stream << v.x << ' ' << v.y << ' ' << v.z;
}
