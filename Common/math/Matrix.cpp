/*
 * Builds, composes and reads back 3x4 affine transforms that fold a uniform scale s into the 3x3
 * block and keep 1/s in ooScale. SetRotation and FromZAxisNormal rewrite only the block. Multiply,
 * PreMultiply and Rotate by quaternion compose blocks through RotationProduct, which leaves the
 * translation and ooScale alone. Scale, SetScale and RemoveScale go through ScaleRotation and keep
 * ooScale in step, so GetRotation and the inverses can undo the scale without dividing.
 */
#include "Common/math/Matrix.h"

#include <bit>
#include <cstring>

#include "Common/base/Archive.h"
#include "Common/math/Lanes.h"

namespace
{
// A unit vector whose component passes this is taken as lying along that axis.
constexpr f32 kParallel = std::bit_cast<f32>(0x3F7FFFEFu); // 0.999999
}

void Matrix3::Identity(f32 s)
{
    *this = I;
    ScaleRotation(s);
    ooScale = 1.0f / s;
}

void Matrix3::SetRotation(const Quat& q)
{
    // All nine elements are rewritten, so any old scale is gone and ooScale returns to 1; the
    // translation stays as it was.
    m11 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    m12 = 2.0f * (q.x * q.y + q.w * q.z);
    m13 = 2.0f * (q.x * q.z - q.w * q.y);
    m21 = 2.0f * (q.x * q.y - q.w * q.z);
    m22 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    m23 = 2.0f * (q.y * q.z + q.w * q.x);
    m31 = 2.0f * (q.x * q.z + q.w * q.y);
    m32 = 2.0f * (q.y * q.z - q.w * q.x);
    m33 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    ooScale = 1.0f;
}

void Matrix3::SetRotation(const Vector3& euler)
{
    SetRotation(Quat::I);
    Rotate(euler);
}

void Matrix3::FromZAxisNormal(const Vector3& n)
{
    // Near +Z or -Z the horizontal length used below is about zero, so fixed rotations stand in
    // for that division.
    if (n.z >= kParallel)
    {
        SetRotation(Quat::I);
    }
    else if (n.z <= -kParallel)
    {
        SetRotation(Quat(0.0f, 1.0f, 0.0f, 0.0f)); // half turn about Y
    }
    else
    {
        // Turns by acos(n.z) about the horizontal axis (n.y, -n.x, 0), which k normalises.
        // Example: n = (1, 0, 0) gives h = pi/4 and the axis (0, -1, 0).
        const f32 h = std::acos(n.z) * 0.5f;
        const f32 k = std::sin(h) / vek_sqrt(n.x * n.x + n.y * n.y);
        SetRotation(Quat(n.y * k, -n.x * k, 0.0f, std::cos(h)));
    }
}

f32 Matrix3::SetLookAt(const Vector3& eye, const Vector3& target)
{
    Vector3 Y = eye - target;
    const f32 distance = Y.Length();
    if (distance >= 1e-5f)
        Y.Normalise();
    const f32 horizontal = Y.x * Y.x + Y.y * Y.y;
    // X is horizontal and perpendicular to Y, or world X when Y is near vertical. Example: eye at
    // the origin, target (0, 10, 0): distance 10, Y = (0, -1, 0), X = (-1, 0, 0), Z = (0, 0, 1).
    const Vector3 X = horizontal >= 1e-5f ? Vector3(Y.y, -Y.x, 0.0f) / vek_sqrt(horizontal) : Vector3::AxisX;
    const Vector3 Z = X.CrossProduct(Y);
    *this = Matrix3(X.x, Y.x, Z.x, eye.x, X.y, Y.y, Z.y, eye.y, X.z, Y.z, Z.z, eye.z, 1.0f);
    return distance;
}

void Matrix3::LerpRotation(const Matrix3& a, const Matrix3& b, f32 t)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = a.m[i][j] + t * (b.m[i][j] - a.m[i][j]);
}

// Row i of the product is a.m[i][0] b's row 0 + a.m[i][1] row 1 + a.m[i][2] row 2, summed left to
// right in each lane as the one-element sum is; the fourth lane (b's translation) is dropped.
void Matrix3::RotationProduct(const Matrix3& a, const Matrix3& b, Matrix3& out)
{
    // Every row of r is built before out is written, which lets out alias a or b; only three
    // floats per row are then copied.
    const Lanes4 b0 = LoadLanes(b.m[0]), b1 = LoadLanes(b.m[1]), b2 = LoadLanes(b.m[2]);
    Lanes4 r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = SplatLanes(a.m[i][0]) * b0 + SplatLanes(a.m[i][1]) * b1 + SplatLanes(a.m[i][2]) * b2;
    for (int i = 0; i < 3; ++i)
        std::memcpy(out.m[i], &r[i], 3 * sizeof(f32));
}

void Matrix3::Multiply(const Matrix3& b)
{
    // The new translation R t_b + t needs the old block, so it is taken before the product
    // overwrites it.
    const Vector3 t = TransformPoint(b.GetTranslation());
    RotationProduct(*this, b, *this);
    SetTranslation(t);
    ooScale *= b.ooScale;
}

void Matrix3::PreMultiply(const Matrix3& b)
{
    const Vector3 t = b.TransformPoint(GetTranslation());
    RotationProduct(b, *this, *this);
    SetTranslation(t);
    ooScale *= b.ooScale;
}

void Matrix3::Rotate(const Quat& q)
{
    Matrix3 r;
    r.SetRotation(q);
    RotationProduct(*this, r, *this);
}

void Matrix3::Rotate(const Vector3& euler)
{
    Rotate(Z_AXIS, euler.yaw);
    Rotate(X_AXIS, euler.pitch);
    Rotate(Y_AXIS, euler.roll);
}

void Matrix3::Rotate(AXIS axis, f32 angle)
{
    if (angle == 0.0f || axis > Z_AXIS)
        return;
    // The two columns that turn: (Y, Z) about X, (Z, X) about Y, (X, Y) about Z.
    const int i = (axis + 1) % 3;
    const int j = (axis + 2) % 3;
    const f32 c = std::cos(angle);
    const f32 s = std::sin(angle);
    // Only columns i and j change, each row's pair turned in their plane with both old values read
    // first. Example: axis 2 gives i = 0 and j = 1, and a quarter turn moves old column 0 to
    // column 1.
    for (int row = 0; row < 3; ++row)
    {
        const f32 ci = m[row][i];
        const f32 cj = m[row][j];
        m[row][i] = c * ci - s * cj;
        m[row][j] = s * ci + c * cj;
    }
}

void Matrix3::ScaleRotation(f32 k)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] *= k;
}

void Matrix3::Scale(f32 s)
{
    if (s == 1.0f)
        return;
    ScaleRotation(s);
    // Example: ooScale 0.5 after Scale(3) becomes 1/6, the total scale being 6.
    ooScale /= s;
}

void Matrix3::SetScale(f32 s)
{
    // k is the wanted scale over the current one: current 2 (ooScale 0.5) and s = 3 give k = 1.5.
    const f32 k = s * ooScale;
    if (k == 1.0f)
        return;
    ScaleRotation(k);
    ooScale = 1.0f / s;
}

void Matrix3::RemoveScale()
{
    if (ooScale == 1.0f)
        return;
    ScaleRotation(ooScale);
    ooScale = 1.0f;
}

void Matrix3::NUScale(const Vector3& s)
{
    for (int i = 0; i < 3; ++i)
    {
        m[i][0] *= s.x;
        m[i][1] *= s.y;
        m[i][2] *= s.z;
    }
    ooScale = -s.Length();
}

void Matrix3::InvertOrthogonal(const Matrix3& source)
{
    const Matrix3 b = source; // the source may be this matrix
    // For R = s Q the inverse rotation is Q^T / s = ooScale^2 R^T.
    const f32 k = b.ooScale == 1.0f ? 1.0f : b.ooScale * b.ooScale;
    // Example: R = 2Q with ooScale 0.5 gives k = 0.25, the block 0.5 Q^T and a new ooScale of 2.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = k * b.m[j][i];
    // TransformVector reads the block the loop just wrote, so this step must come after it.
    SetTranslation(-TransformVector(b.GetTranslation()));
    ooScale = 1.0f / b.ooScale;
}

Vector3 Matrix3::VectorTransformByOrthogonalInverse(const Vector3& p) const
{
    const Vector3 d = p - GetTranslation();
    const Vector3 local(m11 * d.x + m21 * d.y + m31 * d.z, m12 * d.x + m22 * d.y + m32 * d.z,
                        m13 * d.x + m23 * d.y + m33 * d.z);
    // R^T d is s^2 times the local point, hence the factor ooScale^2.
    return ooScale == 1.0f ? local : local * (ooScale * ooScale);
}

void Matrix3::Serialize(Archive& ar)
{
    ar.Serialize(this, sizeof(f32), 13);
}

Matrix3 Matrix3::FromPose(const Pose& p)
{
    Matrix3 m = I;
    m.SetRotation(p.Qrot);
    m.SetTranslation(p.Pos);
    return m;
}

Quat Matrix3::GetRotation() const
{
    const f32 o = ooScale;
    // Scaling by o gives Q's own trace. When it is negative, the largest diagonal element picks
    // the component found first, which then serves as divisor. Example: identity gives w = 1, k =
    // 0.125 and (0, 0, 0, 1).
    const f32 trace = o * (m11 + m22 + m33);
    if (trace >= 0.0f)
    {
        const f32 w = 0.5f * vek_sqrt(1.0f + trace);
        const f32 k = 0.25f * o / w;
        return Quat(k * (m23 - m32), k * (m31 - m13), k * (m12 - m21), w);
    }
    if (m33 > m22 && m33 > m11)
    {
        const f32 z = 0.5f * vek_sqrt(o * (m33 - m11 - m22) + 1.0f);
        const f32 k = 0.25f * o / z;
        return Quat(k * (m13 + m31), k * (m23 + m32), z, k * (m12 - m21));
    }
    if (m22 > m11)
    {
        const f32 y = 0.5f * vek_sqrt(o * (m22 - m11 - m33) + 1.0f);
        const f32 k = 0.25f * o / y;
        return Quat(k * (m12 + m21), y, k * (m23 + m32), k * (m31 - m13));
    }
    const f32 x = 0.5f * vek_sqrt(o * (m11 - m22 - m33) + 1.0f);
    const f32 k = 0.25f * o / x;
    return Quat(x, k * (m12 + m21), k * (m13 + m31), k * (m23 - m32));
}

Vector3 Matrix3::GetEuler() const
{
    // With |m32| near 1 the other two turns share an axis, so the second component is set to 0 and
    // the third takes their combined angle.
    if (std::fabs(m32) <= kParallel)
        return Vector3(std::asin(-m32), std::atan2(m31, m33), std::atan2(m12, m22));
    return Vector3(m32 >= 0.0f ? -VEK_HALF_PI : VEK_HALF_PI, 0.0f, std::atan2(-m21, m11));
}

void Matrix4::Set(const Matrix3& b)
{
    for (int i = 0; i < 12; ++i)
        a[i] = b.a[i];
    m41 = 0.0f;
    m42 = 0.0f;
    m43 = 0.0f;
    m44 = 1.0f;
}

void Matrix4::Identity()
{
    Set(Matrix3::I);
}
