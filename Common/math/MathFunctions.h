#pragma once
// Numeric helpers of the math layer: the square root behind every length, clamped range mapping
// and the eigen-decomposition of symmetric 3x3 matrices (used to fit oriented boxes).

#include <cmath>
#include <numbers>

#include "Common/base/Types.h"

class Vector3;
class Quat;
class Pose;
class Matrix3;

constexpr f32 VEK_PI = std::numbers::pi_v<f32>;
constexpr f32 VEK_HALF_PI = VEK_PI * 0.5f;
// Angles given in degrees (script values, animated light cones, the debug controls) into radians.
constexpr f32 VEK_RADIANS_PER_DEGREE = VEK_PI / 180.0f;

// Square root used for all lengths. A non-positive argument comes back unchanged, so the root of
// 0 is 0 and a negative argument never turns into a NaN.
inline f32 vek_sqrt(f32 x)
{
    return x <= 0.0f ? x : std::sqrt(x);
}

// How far a stored coordinate (of a model or of a level's geometry, and their texture
// coordinates) may lie from its origin on any axis: a value beyond it, or not finite, can only be
// damage, and placing, clipping and sampling it would overflow the arithmetic of a draw. The
// readers refuse such data.
constexpr f32 kMaxStoredCoordinate = 1.0e6f;
inline bool InReach(f32 f)
{
    return std::fabs(f) <= kMaxStoredCoordinate; // false for a NaN
}
bool InReach(const Vector3& v);
bool InReach(const Quat& q);
// The position and the rotation's four parts.
bool InReach(const Pose& p);
// The twelve elements and the reciprocal scale.
bool InReach(const Matrix3& m);
// Whether each of the n floats from p is in reach.
bool AllInReach(const f32* p, u64 n);

// Maps x from [in0, in1] (ascending) onto [out0, out1] (either orientation), clamped to the
// output range; x at or beyond an input end gives that end's output exactly.
f32 MapRange(f32 x, f32 in0, f32 in1, f32 out0, f32 out1);

// Wraps an angle into (-pi, pi]; -pi gives pi.
f32 NormaliseAngle(f32 a);
// The turn d wrapped into [-pi, pi): the short way round, a half turn going the negative way.
f32 ShortTurn(f32 d);

// A 3x3 matrix stored row by row: element (i, j) is m[i][j].
struct Matrix33
{
    f32 m[3][3];
};

// Eigenvalues and eigenvectors of the real symmetric matrix a by the cyclic Jacobi method.
// Column i of vectors belongs to values[i]; the values are not sorted. a is used up. Returns
// false when 50 sweeps did not drive the off-diagonal elements to exactly zero (the outputs then
// hold the last approximation).
bool MatrixEigenVectors(Matrix33 a, Matrix33& vectors, Vector3& values);
