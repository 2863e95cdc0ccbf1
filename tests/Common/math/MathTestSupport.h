#pragma once
// Shared helpers of the math tests: double-precision reference rotations built independently of
// the engine's formulas and tolerant comparisons.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Common/math/Matrix.h"

namespace mathtest
{
struct DVec
{
    double x, y, z;
};

struct DMat
{
    double m[3][3];

    DMat operator*(const DMat& b) const
    {
        DMat r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    r.m[i][j] += m[i][k] * b.m[k][j];
        return r;
    }
    DVec operator*(const DVec& v) const
    {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
};

inline DVec ToD(const Vector3& v)
{
    return {v.x, v.y, v.z};
}

// The rotation block of m.
inline DMat ToD(const Matrix3& m)
{
    DMat r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m.m[i][j];
    return r;
}

// The engine's rotation by angle a about the unit axis u: the right-handed rotation by -a
// (Rodrigues' formula).
inline DMat EngineRotation(DVec u, double a)
{
    const double t = -a;
    const double c = std::cos(t), s = std::sin(t), k = 1.0 - c;
    return {{{c + u.x * u.x * k, u.x * u.y * k - u.z * s, u.x * u.z * k + u.y * s},
             {u.y * u.x * k + u.z * s, c + u.y * u.y * k, u.y * u.z * k - u.x * s},
             {u.z * u.x * k - u.y * s, u.z * u.y * k + u.x * s, c + u.z * u.z * k}}};
}

// The rotation of Euler angles (pitch, roll, yaw): Rz(yaw) Rx(pitch) Ry(roll).
inline DMat EngineEuler(double pitch, double roll, double yaw)
{
    return EngineRotation({0, 0, 1}, yaw) * EngineRotation({1, 0, 0}, pitch) * EngineRotation({0, 1, 0}, roll);
}

// A vector turned by the unit quaternion q of the engine, which is the textbook rotation of
// the conjugate: conj(q) v q by the Hamilton product.
inline DVec QuatRotate(const Quat& q, DVec v)
{
    struct H
    {
        double w, x, y, z;
    };
    auto mul = [](H a, H b) {
        return H{a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
    };
    const H r = mul(mul(H{q.w, -q.x, -q.y, -q.z}, H{0, v.x, v.y, v.z}), H{q.w, q.x, q.y, q.z});
    return {r.x, r.y, r.z};
}

inline void ExpectNear(const Vector3& v, const DVec& e, double tol = 1e-5)
{
    EXPECT_NEAR(v.x, e.x, tol);
    EXPECT_NEAR(v.y, e.y, tol);
    EXPECT_NEAR(v.z, e.z, tol);
}

inline void ExpectNear(const Vector3& v, const Vector3& e, double tol = 1e-5)
{
    ExpectNear(v, ToD(e), tol);
}

inline void ExpectNear(const Quat& q, const Quat& e, double tol = 1e-5)
{
    EXPECT_NEAR(q.x, e.x, tol);
    EXPECT_NEAR(q.y, e.y, tol);
    EXPECT_NEAR(q.z, e.z, tol);
    EXPECT_NEAR(q.w, e.w, tol);
}

// The rotation block of m against a reference.
inline void ExpectRotationNear(const Matrix3& m, const DMat& e, double tol = 1e-5)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m.m[i][j], e.m[i][j], tol) << "element " << i + 1 << j + 1;
}

inline Quat QuatOfEuler(f32 pitch, f32 roll, f32 yaw)
{
    return Quat().FromEuler(Vector3(pitch, roll, yaw));
}

inline Matrix3 MatrixOf(const Quat& q)
{
    Matrix3 m = Matrix3::I;
    m.SetRotation(q);
    return m;
}

// A frame turned by Euler angles, placed at t, with uniform scale s.
inline Matrix3 Frame(f32 pitch, f32 roll, f32 yaw, const Vector3& t, f32 s)
{
    Matrix3 m = Matrix3::I;
    m.SetRotation(Vector3(pitch, roll, yaw));
    m.SetTranslation(t);
    m.Scale(s);
    return m;
}

// Seeded floats for bit-for-bit checks: signed zeros and units among values of every size.
inline f32 SeededFloat(std::mt19937& rng)
{
    static constexpr f32 kEdges[] = {0.0f, -0.0f, 1.0f, -1.0f};
    if (rng() % 4 == 0)
        return kEdges[rng() % 4];
    return std::ldexp(std::uniform_real_distribution<f32>(-1.0f, 1.0f)(rng), int(rng() % 40) - 20);
}

// A matrix of seeded elements (any 3x4 block, scale 1).
inline Matrix3 SeededMatrix(std::mt19937& rng)
{
    Matrix3 m = Matrix3::I;
    for (f32& e : m.a)
        e = SeededFloat(rng);
    return m;
}
}
