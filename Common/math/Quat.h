#pragma once
// Rotation quaternion (x, y, z vector part, w scalar part).
//
// Rotation sense: a rotation by angle a about an axis is the right-handed rotation by -a, so a
// positive yaw turns the heading (-Y) to the right. A quaternion's matrix (Matrix3::SetRotation)
// is the transpose of the textbook one, and a * b composes like the matrices: the matrix of a * b
// is the matrix of a times the matrix of b, so b applies first.
// Euler angles are (pitch about X, roll about Y, yaw about Z) and compose as
// Rz(yaw) * Rx(pitch) * Ry(roll).
// Operations do not renormalise unless they say so.

#include <cmath>

#include "Common/math/Axis.h"
#include "Common/math/Vector.h"

class Archive;

class Quat
{
public:
    f32 x, y, z, w;

    Quat() = default;
    constexpr Quat(f32 fX, f32 fY, f32 fZ, f32 fW) : x(fX), y(fY), z(fZ), w(fW) {}

    Quat operator*(const Quat& b) const
    {
        return Quat(w * b.x + x * b.w - y * b.z + z * b.y, w * b.y + y * b.w - z * b.x + x * b.z,
                    w * b.z + z * b.w - x * b.y + y * b.x, w * b.w - x * b.x - y * b.y - z * b.z);
    }
    // The inverse rotation of a unit quaternion.
    Quat GetConjugate() const { return Quat(-x, -y, -z, w); }
    f32 DotProduct(const Quat& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    // Whether it is a rotation as stored data gives one: of unit length to within 1% (the float's
    // precision); one further off scales and shears what it turns (false for a NaN).
    bool IsRotation() const { return std::fabs(DotProduct(*this) - 1.0f) <= 0.01f; }

    // this = this * r (a turn about the rotation's own axis) and this = r * this (about the
    // parent's axis), r being the rotation by angle about the axis.
    void Rotate(AXIS axis, f32 angle) { *this = *this * AxisRotation(axis, angle); }
    void PreRotate(AXIS axis, f32 angle) { *this = AxisRotation(axis, angle) * *this; }

    // Rotation by angle about axis (normalised here; a zero axis gives a zero vector part).
    Quat& FromVectorAngle(const Vector3& axis, f32 angle);
    // Angle 2 acos(w) and the vector part as stored (length sin(angle / 2)); the identity gives
    // angle 0 and axis +Z.
    void ToVectorAngle(Vector3& axis, f32& angle) const;
    Quat& FromEuler(const Vector3& euler);
    Vector3 GetEuler() const;
    f32 GetEuler(AXIS axis) const;
    // The shortest-arc rotation turning direction a onto direction b (any lengths).
    Quat& FromVectorVector(const Vector3& a, const Vector3& b);
    // The rotation turning the heading -Y onto the unit vector n.
    Quat& FromNegYAxisNormal(const Vector3& n);

    // Scales to unit length; a quaternion of squared length exactly 0 becomes the identity.
    Quat& Normalise();
    Quat GetNormalised() const { return Quat(*this).Normalise(); }

    // Spherical interpolation toward b by t, without choosing the shorter arc and without
    // renormalising.
    Quat Slerp(const Quat& b, f32 t) const;
    // The same along the shorter arc.
    Quat SlerpNear(const Quat& b, f32 t) const;
    // From the identity toward this rotation along the shorter arc.
    Quat SlerpNear(f32 t) const;
    // Spherical quadrangle interpolation between the keys p and q with inner controls a and b.
    Quat& Squad(const Quat& p, const Quat& a, const Quat& b, const Quat& q, f32 t);

    // The rotated +X, +Z and -Y axes.
    Vector3 GetLeftDirection() const
    {
        return Vector3(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y));
    }
    Vector3 GetUpDirection() const
    {
        return Vector3(2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y));
    }
    Vector3 GetHeadingDirection() const
    {
        return Vector3(-2.0f * (x * y + w * z), 2.0f * (x * x + z * z) - 1.0f, 2.0f * (w * x - y * z));
    }

    // Stored as x, y, z, w, 32-bit floats.
    void Serialize(Archive& ar);

    static const Quat I;

private:
    static Quat AxisRotation(AXIS axis, f32 angle);
};

static_assert(sizeof(Quat) == 4 * sizeof(f32));

inline constexpr Quat Quat::I{0.0f, 0.0f, 0.0f, 1.0f};
