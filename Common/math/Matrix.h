#pragma once
// Matrix3: the transform of every placed thing, a 3x4 row-major affine matrix. The left 3x3
// block R maps local directions to parent directions (column 1 is the local +X, column 2 the
// local +Y, so the heading is -column 2, column 3 the local +Z); the fourth column t is the
// translation. A point goes to R p + t. A uniform scale s is folded into R and `ooScale` holds
// 1/s, which keeps rigid inverses free of divisions. A negative `ooScale` marks per-axis scaling
// (NUScale); GetRotation, GetEuler and the inverses then mean nothing.
// Rotations follow the sense and Euler order described in Quat.h.
//
// Matrix4: the renderer's plain 4x4 row-major matrix.

#include "Common/math/Axis.h"
#include "Common/math/Pose.h"

class Archive;

// The element names and the arrays share storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wnested-anon-types"
#pragma GCC diagnostic ignored "-Wgnu-anonymous-struct"
#endif

class Matrix3
{
public:
    union
    {
        struct
        {
            f32 m11, m12, m13, m14;
            f32 m21, m22, m23, m24;
            f32 m31, m32, m33, m34;
        };
        f32 m[3][4];
        f32 a[12];
    };
    f32 ooScale;

    Matrix3() = default;
    // The twelve elements row by row, then the reciprocal scale.
    constexpr Matrix3(f32 e11, f32 e12, f32 e13, f32 e14, f32 e21, f32 e22, f32 e23, f32 e24, f32 e31, f32 e32,
                      f32 e33, f32 e34, f32 fOoScale)
        : m11(e11), m12(e12), m13(e13), m14(e14), m21(e21), m22(e22), m23(e23), m24(e24), m31(e31), m32(e32),
          m33(e33), m34(e34), ooScale(fOoScale)
    {
    }

    // Setting up. The rotation setters leave the translation as it is.
    void Identity() { *this = I; }
    void Identity(f32 s);
    void SetRotation(const Quat& q);
    void SetRotation(const Vector3& euler);
    // R turns local +Z onto the unit vector n.
    void FromZAxisNormal(const Vector3& n);
    // A frame at eye whose heading points at target, its local X horizontal where possible.
    // Returns the distance from eye to target.
    f32 SetLookAt(const Vector3& eye, const Vector3& target);
    // R becomes the element-wise blend of a's and b's; translation and scale are kept.
    void LerpRotation(const Matrix3& a, const Matrix3& b, f32 t);

    // Composition: Multiply applies b first (this = this * b), PreMultiply applies b after
    // (this = b * this). Both multiply the scales.
    void Multiply(const Matrix3& b);
    void PreMultiply(const Matrix3& b);
    // Turns in the local frame: R = R * rotation.
    void Rotate(const Quat& q);
    void Rotate(const Vector3& euler);
    void Rotate(AXIS axis, f32 angle);

    // Translation and scale.
    Vector3 GetTranslation() const { return Vector3(m14, m24, m34); }
    void SetTranslation(const Vector3& v)
    {
        m14 = v.x;
        m24 = v.y;
        m34 = v.z;
    }
    // Moves along the matrix's own (scaled) axes.
    void Translate(const Vector3& v) { SetTranslation(GetTranslation() + TransformVector(v)); }
    void TranslateY(f32 d) { SetTranslation(GetTranslation() + GetColumn(1) * d); }
    void TranslateZ(f32 d) { SetTranslation(GetTranslation() + GetColumn(2) * d); }
    void Scale(f32 s);
    // Rescales so that the uniform scale becomes s.
    void SetScale(f32 s);
    void RemoveScale();
    // Scales local axis j by s[j]; `ooScale` becomes minus the length of s.
    void NUScale(const Vector3& s);

    // Column j (0 to 2) of R: the parent-space image of local axis j.
    Vector3 GetColumn(int j) const { return Vector3(m[0][j], m[1][j], m[2][j]); }
    // R p + t and R d.
    Vector3 TransformPoint(const Vector3& p) const { return TransformVector(p) + GetTranslation(); }
    Vector3 TransformVector(const Vector3& d) const
    {
        return Vector3(m11 * d.x + m12 * d.y + m13 * d.z, m21 * d.x + m22 * d.y + m23 * d.z,
                       m31 * d.x + m32 * d.y + m33 * d.z);
    }

    // Inverses of a rotation with uniform scale.
    void InvertOrthogonal(const Matrix3& b);
    void InvertOrthogonal() { InvertOrthogonal(*this); }
    // The local coordinates of a parent-space point.
    Vector3 VectorTransformByOrthogonalInverse(const Vector3& p) const;

    // The rigid transform of a pose: its rotation, then its position.
    static Matrix3 FromPose(const Pose& p);
    // Reading back (uniform scale only).
    Quat GetRotation() const;
    Vector3 GetEuler() const;
    Pose GetTransform() const { return Pose(GetTranslation(), GetRotation()); }

    // Stored as the twelve elements row by row, then `ooScale`: 13 32-bit floats.
    void Serialize(Archive& ar);

    static const Matrix3 I;

private:
    void ScaleRotation(f32 k);
    // R = a * b on the rotation blocks (out may be a or b).
    static void RotationProduct(const Matrix3& a, const Matrix3& b, Matrix3& out);
};

static_assert(sizeof(Matrix3) == 13 * sizeof(f32));

inline constexpr Matrix3 Matrix3::I{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f};

class Matrix4
{
public:
    union
    {
        struct
        {
            f32 m11, m12, m13, m14;
            f32 m21, m22, m23, m24;
            f32 m31, m32, m33, m34;
            f32 m41, m42, m43, m44;
        };
        f32 m[4][4];
        f32 a[16];
    };

    Matrix4() = default;
    explicit Matrix4(const Matrix3& b) { Set(b); }

    // The twelve elements of b with the fourth row (0, 0, 0, 1); the scale field is dropped.
    void Set(const Matrix3& b);
    void Identity();
};

static_assert(sizeof(Matrix4) == 16 * sizeof(f32));

#pragma GCC diagnostic pop
