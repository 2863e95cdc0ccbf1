#pragma once
// Float vectors of the 3D math. The world and every object frame are right-handed and Z-up; an
// object's forward (heading) is -Y, its left +X, its up +Z. Angles are radians.
// Default construction leaves the components unset: these are copied by value everywhere.

#include "Common/math/MathFunctions.h"
#include "Common/base/Types.h"

class Archive;
class OutputStream;

class Vector2
{
public:
    f32 x, y;

    Vector2() = default;
    constexpr Vector2(f32 fX, f32 fY) : x(fX), y(fY) {}

    // Scales to unit length; a zero vector stays zero.
    Vector2& Normalise()
    {
        const f32 sq = x * x + y * y;
        if (sq != 0.0f)
        {
            const f32 k = 1.0f / vek_sqrt(sq);
            x *= k;
            y *= k;
        }
        return *this;
    }

    // Stored as consecutive 32-bit floats in component order, here and in the other vectors.
    void Serialize(Archive& ar);

    static const Vector2 Zero;
};

class Vector3
{
public:
    // The same three floats serve as a position, a colour and Euler angles (pitch about X,
    // roll about Y, yaw about Z).
    union { f32 x; f32 r; f32 pitch; };
    union { f32 y; f32 g; f32 roll; };
    union { f32 z; f32 b; f32 yaw; };

    Vector3() = default;
    constexpr Vector3(f32 fX, f32 fY, f32 fZ) : x(fX), y(fY), z(fZ) {}
    constexpr explicit Vector3(f32 s) : x(s), y(s), z(s) {}

    void Set(f32 fX, f32 fY, f32 fZ)
    {
        x = fX;
        y = fY;
        z = fZ;
    }

    // The component of an axis number (0 x, 1 y, 2 z).
    f32 operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }
    f32& operator[](int axis) { return axis == 0 ? x : (axis == 1 ? y : z); }

    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(f32 s) const { return Vector3(x * s, y * s, z * s); }
    Vector3 operator/(f32 s) const { return *this * (1.0f / s); }
    Vector3& operator+=(const Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }

    f32 DotProduct(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    // this x v.
    Vector3 CrossProduct(const Vector3& v) const
    {
        return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    // (a - this) x (b - this): the normal direction of the triangle (this, a, b).
    Vector3 CrossProduct(const Vector3& a, const Vector3& b) const
    {
        return (a - *this).CrossProduct(b - *this);
    }
    f32 Length() const { return vek_sqrt(DotProduct(*this)); }

    // Scales to unit length; a vector of squared length exactly 0 stays zero.
    Vector3& Normalise()
    {
        const f32 sq = DotProduct(*this);
        if (sq != 0.0f)
            *this = *this * (1.0f / vek_sqrt(sq));
        return *this;
    }
    Vector3 GetNormalised() const { return Vector3(*this).Normalise(); }

    // Heading angle: 0 for -Y, +pi/2 for -X (to the right), -pi/2 for +X, +-pi for +Y.
    f32 Yaw() const { return std::atan2(-x, -y); }
    // Elevation angle: positive when the vector points up.
    f32 Pitch() const { return std::atan2(z, vek_sqrt(x * x + y * y)); }
    // The vector of the given pitch, yaw and length (the inverse of Pitch and Yaw).
    void FromPolar(f32 fPitch, f32 fYaw, f32 length);

    // Angle between unit vectors, 0 to pi.
    f32 AngleWithUnit(const Vector3& v) const;
    // Angle between vectors of any length (a zero vector gives pi/2).
    f32 AngleWith(const Vector3& v) const { return GetNormalised().AngleWithUnit(v.GetNormalised()); }

    // This vector bounced off a surface of normal n (n need not be unit length).
    Vector3 Rebound(const Vector3& n) const { return *this - n * (2.0f * DotProduct(n) / n.DotProduct(n)); }
    // This vector mirrored about the axis n.
    Vector3 Reflect(const Vector3& n) const { return n * (2.0f * DotProduct(n) / n.DotProduct(n)) - *this; }

    // Cubic curves, evaluated for t in [0, 1); outside it the end points are taken.
    // Uniform Catmull-Rom spline from p1 to p2.
    void CatmullRom(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, f32 t);
    // Cubic from a to d with inner control points a + b and d + c.
    void Hermite(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, f32 t);
    // Cubic Bezier curve of control points a, b, c, d.
    void Bezier(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, f32 t);

    void Serialize(Archive& ar);

    static const Vector3 Zero;
    static const Vector3 AxisX;
    static const Vector3 AxisY;
    static const Vector3 AxisZ;
};

class Vector4
{
public:
    union { f32 x; f32 r; };
    union { f32 y; f32 g; };
    union { f32 z; f32 b; };
    union { f32 w; f32 a; };

    Vector4() = default;
    constexpr Vector4(f32 fX, f32 fY, f32 fZ, f32 fW) : x(fX), y(fY), z(fZ), w(fW) {}

    void Serialize(Archive& ar);

    static const Vector4 Zero;
};

static_assert(sizeof(Vector2) == 2 * sizeof(f32) && sizeof(Vector3) == 3 * sizeof(f32) &&
              sizeof(Vector4) == 4 * sizeof(f32));

inline constexpr Vector2 Vector2::Zero{0.0f, 0.0f};
inline constexpr Vector3 Vector3::Zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::AxisX{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::AxisY{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::AxisZ{0.0f, 0.0f, 1.0f};
inline constexpr Vector4 Vector4::Zero{0.0f, 0.0f, 0.0f, 0.0f};

// Text forms: the components separated by single blanks.
OutputStream& operator<<(OutputStream& stream, const Vector2& v);
OutputStream& operator<<(OutputStream& stream, const Vector3& v);
