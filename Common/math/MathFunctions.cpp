/*
 * Implements the clamped range mapping, the cyclic Jacobi eigen-solver, the in-reach checks and
 * angle wrapping. The solver sweeps the three upper off-diagonal pairs; Annihilate zeroes one pair
 * by a rotation, accumulates it into the eigenvector columns and records diagonal corrections that
 * are folded in after each sweep.
 */
#include "Common/math/MathFunctions.h"

#include "Common/math/Matrix.h"
#include "Common/math/Pose.h"

f32 MapRange(f32 x, f32 in0, f32 in1, f32 out0, f32 out1)
{
    if (x >= in1)
        return out1;
    if (x <= in0)
        return out0;
    const f32 k = std::fabs(out1 - out0) / std::fabs(in1 - in0);
    const f32 lo = out0 > out1 ? out1 : out0;
    const f32 hi = out0 > out1 ? out0 : out1;
    // A descending output measures from in1 so the slope stays positive: x = 5 on [0, 10] to [100,
    // 0] gives k = 10 and 0 + 5 * 10 = 50.
    const f32 value = out0 > out1 ? out1 + (in1 - x) * k : out0 + (x - in0) * k;
    // Clamping keeps rounding from overshooting either output end.
    return value < lo ? lo : (value > hi ? hi : value);
}

namespace
{
// One Jacobi rotation of the element pair (g, h).
void RotatePair(f32& g, f32& h, f32 s, f32 tau)
{
    const f32 g0 = g;
    const f32 h0 = h;
    g = g0 - s * (h0 + g0 * tau);
    h = h0 + s * (g0 - h0 * tau);
}

// Zeroes a(p, q) by one rotation, updating the diagonal d, its pending corrections z, the rest
// of the upper triangle of a and the columns p and q of v.
void Annihilate(Matrix33& a, Matrix33& v, f32 d[3], f32 z[3], int p, int q, f32 g)
{
    const f32 apq = a.m[p][q];
    const f32 diff = d[q] - d[p];
    f32 t;
    // When g is negligible beside diff, the angle is tiny and t is apq / diff directly, avoiding
    // squaring a huge theta.
    if (std::fabs(diff) + g == std::fabs(diff))
    {
        t = apq / diff;
    }
    else
    {
        const f32 theta = 0.5f * diff / apq;
        // t is the smaller-magnitude root of t^2 + 2 theta t - 1 = 0, the tangent of the rotation
        // angle, at most 1 in size.
        t = 1.0f / (std::fabs(theta) + vek_sqrt(theta * theta + 1.0f));
        if (theta < 0.0f)
            t = -t;
    }
    const f32 c = 1.0f / vek_sqrt(t * t + 1.0f);
    const f32 s = t * c;
    const f32 tau = s / (1.0f + c);
    const f32 h = t * apq;
    z[p] -= h;
    z[q] += h;
    d[p] -= h;
    d[q] += h;
    a.m[p][q] = 0.0f;
    // The three ranges touch only the upper triangle: (j, p) above p, (p, j) between, (p, j) and
    // (q, j) beyond q.
    for (int j = 0; j < p; ++j)
        RotatePair(a.m[j][p], a.m[j][q], s, tau);
    for (int j = p + 1; j < q; ++j)
        RotatePair(a.m[p][j], a.m[j][q], s, tau);
    for (int j = q + 1; j < 3; ++j)
        RotatePair(a.m[p][j], a.m[q][j], s, tau);
    for (int j = 0; j < 3; ++j)
        RotatePair(v.m[j][p], v.m[j][q], s, tau);
}
}

bool MatrixEigenVectors(Matrix33 a, Matrix33& vectors, Vector3& values)
{
    constexpr int kMaxSweeps = 50;
    constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    f32 d[3], b[3], z[3];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            vectors.m[i][j] = i == j ? 1.0f : 0.0f;
        d[i] = b[i] = a.m[i][i];
        z[i] = 0.0f;
    }
    bool converged = false;
    for (int sweep = 1; sweep <= kMaxSweeps; ++sweep)
    {
        const f32 sm = std::fabs(a.m[0][1]) + std::fabs(a.m[0][2]) + std::fabs(a.m[1][2]);
        converged = sm == 0.0f;
        if (converged)
            break;
        // The first three sweeps rotate only elements above a fifth of the mean off-diagonal size;
        // later sweeps rotate any non-zero one.
        const f32 thresh = sweep < 4 ? 0.2f * sm / 9.0f : 0.0f;
        for (const auto& pair : kPairs)
        {
            const int p = pair[0];
            const int q = pair[1];
            const f32 g = 100.0f * std::fabs(a.m[p][q]);
            // From the fifth sweep an element too small to change either diagonal in single
            // precision is simply zeroed.
            if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) && std::fabs(d[q]) + g == std::fabs(d[q]))
                a.m[p][q] = 0.0f;
            else if (std::fabs(a.m[p][q]) > thresh)
                Annihilate(a, vectors, d, z, p, q, g);
        }
        for (int i = 0; i < 3; ++i)
        {
            b[i] += z[i];
            // d restarts from the accumulated b each sweep, limiting drift from repeated in-place
            // updates.
            d[i] = b[i];
            z[i] = 0.0f;
        }
    }
    values = Vector3(d[0], d[1], d[2]);
    return converged;
}

bool InReach(const Vector3& v)
{
    return InReach(v.x) && InReach(v.y) && InReach(v.z);
}

bool InReach(const Quat& q)
{
    return InReach(q.x) && InReach(q.y) && InReach(q.z) && InReach(q.w);
}

bool InReach(const Pose& p)
{
    return InReach(p.Pos) && InReach(p.Qrot);
}

bool InReach(const Matrix3& m)
{
    return AllInReach(m.a, 12) && InReach(m.ooScale);
}

bool AllInReach(const f32* p, u64 n)
{
    for (u64 i = 0; i < n; ++i)
        if (!InReach(p[i]))
            return false;
    return true;
}

f32 NormaliseAngle(f32 a)
{
    constexpr f32 kTwoPi = 2.0f * VEK_PI;
    if (std::fabs(a) >= kTwoPi)
        a -= kTwoPi * std::trunc(a / kTwoPi);
    if (a < 0.0f)
        a += kTwoPi;
    if (a > VEK_PI)
        a -= kTwoPi;
    return a;
}

f32 ShortTurn(f32 d)
{
    d = NormaliseAngle(d);
    // NormaliseAngle already gives (-pi, pi], so only exactly pi becomes -pi.
    return d >= VEK_PI ? d - 2.0f * VEK_PI : d;
}
