#include "Common/math/OrientedBoundingBox.h"

#include <algorithm>
#include <cmath>

#include "Common/base/Archive.h"
#include "Common/math/MathFunctions.h"

namespace
{
// Widens the terms of the edge axes' radius (in the box test absolutely, in the triangle test as
// a share of the edge's length), so that nearly parallel edges do not separate by rounding.
constexpr f32 kParallelSlack = 0.000001f;

// The interval [lo, hi] lies wholly beyond [-r, r].
bool Separated(f32 lo, f32 hi, f32 r)
{
    return lo > r || hi < -r;
}

f32 Min3(f32 a, f32 b, f32 c)
{
    return std::min(a, std::min(b, c));
}

f32 Max3(f32 a, f32 b, f32 c)
{
    return std::max(a, std::max(b, c));
}

// Along local axis k: moves the centre by +-offset (as a local translation) and gives the part
// the half extent e_k replaced by extent.
void MovedPart(const OrientedBoundingBox& box, int axis, f32 offset, f32 extent, OrientedBoundingBox& out)
{
    Vector3 o = Vector3::Zero;
    o[axis] = offset;
    const Vector3 size = box.size;
    out.m = box.m;
    out.m.Translate(o);
    out.size = size;
    out.size[axis] = extent;
}
}

OrientedBoundingBox::OrientedBoundingBox(const AxisAlignedBoundingBox& b)
    : m(Matrix3::I), size((b.m_vecMax - b.m_vecMin) * 0.5f)
{
    m.SetTranslation((b.m_vecMin + b.m_vecMax) * 0.5f);
}

Vector3 OrientedBoundingBox::GetVertex(int i) const
{
    return m.TransformPoint(
        Vector3(i & 1 ? -size.x : size.x, i & 2 ? -size.y : size.y, i & 4 ? -size.z : size.z));
}

bool OrientedBoundingBox::Intersect(const Vector3& p) const
{
    const Vector3 d = p - m.GetTranslation();
    Vector3 q(m.GetColumn(0).DotProduct(d), m.GetColumn(1).DotProduct(d), m.GetColumn(2).DotProduct(d));
    // A uniform scale in the matrix makes the dot products s^2 times the local coordinates.
    if (m.ooScale != 1.0f)
        q = q * (m.ooScale * m.ooScale);
    return std::fabs(q.x) <= size.x && std::fabs(q.y) <= size.y && std::fabs(q.z) <= size.z;
}

bool OrientedBoundingBox::Intersect(const Vector3& P0, const Vector3& P1, const Vector3& P2) const
{
    const Vector3 E0 = P1 - P0;
    const Vector3 E1 = P2 - P0;
    const Vector3 N = E0.CrossProduct(E1);
    const Vector3 D = P0 - m.GetTranslation();
    const Vector3 A[3] = {m.GetColumn(0), m.GetColumn(1), m.GetColumn(2)};
    const f32 e[3] = {size.x, size.y, size.z};

    // The triangle's normal.
    f32 AN[3];
    for (int k = 0; k < 3; ++k)
        AN[k] = A[k].DotProduct(N);
    const f32 r = std::fabs(e[0] * AN[0]) + std::fabs(e[1] * AN[1]) + std::fabs(e[2] * AN[2]);
    const f32 dn = N.DotProduct(D);
    if (dn > r || dn < -r)
        return false;

    // The box's axes; the edge dot products are kept for the edge axes.
    f32 AE[3][3];
    for (int k = 0; k < 3; ++k)
    {
        const f32 d = A[k].DotProduct(D);
        AE[k][0] = A[k].DotProduct(E0);
        AE[k][1] = A[k].DotProduct(E1);
        AE[k][2] = AE[k][1] - AE[k][0];
        if (Separated(Min3(d, d + AE[k][0], d + AE[k][1]), Max3(d, d + AE[k][0], d + AE[k][1]), e[k]))
            return false;
    }

    // Box axis k crossed with each edge. The other two axes of k, in the order the radius uses.
    // The radius holds for exactly orthonormal axes only: with a box axis nearly parallel to an
    // edge, the rounding of the frame outweighs the true terms and would separate shapes that
    // meet. As in the box test, each term gets an allowance of kParallelSlack of the edge's
    // length (taken as the sum of its components' sizes).
    const f32 allowance[3] = {kParallelSlack * (std::fabs(E0.x) + std::fabs(E0.y) + std::fabs(E0.z)),
                              kParallelSlack * (std::fabs(E1.x) + std::fabs(E1.y) + std::fabs(E1.z)),
                              kParallelSlack * (std::fabs(E1.x - E0.x) + std::fabs(E1.y - E0.y) + std::fabs(E1.z - E0.z))};
    constexpr int kOther[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (int k = 0; k < 3; ++k)
    {
        const int i = kOther[k][0];
        const int j = kOther[k][1];
        const f32 d0 = A[k].CrossProduct(E0).DotProduct(D);
        const f32 d1 = A[k].CrossProduct(E1).DotProduct(D);
        const f32 d[3] = {d0, d1, d1 - d0};
        for (int edge = 0; edge < 3; ++edge)
        {
            const f32 c = edge == 0 ? AN[k] : -AN[k];
            const f32 rEdge = e[i] * (std::fabs(AE[j][edge]) + allowance[edge]) +
                              e[j] * (std::fabs(AE[i][edge]) + allowance[edge]);
            if (Separated(std::min(d[edge], d[edge] + c), std::max(d[edge], d[edge] + c), rEdge))
                return false;
        }
    }
    return true;
}

// The world axes go first, each tested as OBB_Intersect tests it (the same sums in the same
// order, so the same answer): most boxes a query passes by lie apart along one of them, and then
// the full test is not needed.
bool OrientedBoundingBox::Intersect(const AxisAlignedBoundingBox& b) const
{
    const Vector3 t = b.Center() - m.GetTranslation();
    const Vector3 half = (b.m_vecMax - b.m_vecMin) * 0.5f;
    for (int i = 0; i < 3; ++i)
    {
        const f32 reach = half[i] + size.x * (std::fabs(m.m[i][0]) + kParallelSlack) +
                          size.y * (std::fabs(m.m[i][1]) + kParallelSlack) +
                          size.z * (std::fabs(m.m[i][2]) + kParallelSlack);
        if (std::fabs(t[i]) > reach)
            return false;
    }
    Matrix3 M = m;
    M.SetTranslation(t);
    return OBB_Intersect(M, half, size);
}

// The reach of the first loop of Intersect, without the other box's half extents.
AxisAlignedBoundingBox OrientedBoundingBox::ReachBox() const
{
    const Vector3 centre = m.GetTranslation();
    Vector3 reach;
    for (int i = 0; i < 3; ++i)
        reach[i] = size.x * (std::fabs(m.m[i][0]) + kParallelSlack) + size.y * (std::fabs(m.m[i][1]) + kParallelSlack) +
                   size.z * (std::fabs(m.m[i][2]) + kParallelSlack);
    return WidenedPastRounding(centre - reach, centre + reach);
}

void OrientedBoundingBox::Split(int axis, OrientedBoundingBox& lo, OrientedBoundingBox& hi) const
{
    const OrientedBoundingBox box = *this;
    const f32 o = box.size[axis] * 0.5f;
    MovedPart(box, axis, -o, o, lo);
    MovedPart(box, axis, o, o, hi);
}

void OrientedBoundingBox::Split3(int axis, OrientedBoundingBox& a, OrientedBoundingBox& b,
                                 OrientedBoundingBox& c) const
{
    const OrientedBoundingBox box = *this;
    const f32 e = box.size[axis];
    const f32 o = e * (2.0f / 3.0f);
    MovedPart(box, axis, -o, e - o, a);
    MovedPart(box, axis, 0.0f, e - o, b);
    MovedPart(box, axis, o, e - o, c);
}

void OrientedBoundingBox::Set(const OrientedBoundingBox& parent, const AxisAlignedBoundingBox& uvw)
{
    const OrientedBoundingBox p = parent;
    Vector3 o;
    for (int k = 0; k < 3; ++k)
    {
        const f32 lo = uvw.m_vecMin[k];
        const f32 hi = uvw.m_vecMax[k];
        const f32 e = p.size[k];
        size[k] = e * (hi - lo);
        o[k] = 2.0f * (e * (0.5f * (lo + hi) - 0.5f));
    }
    m = p.m;
    m.Translate(o);
}

void OrientedBoundingBox::Set(const OrientedBoundingBox& a, const OrientedBoundingBox& b)
{
    Vector3 centre;
    Vector3 axes[3];
    MinimalBox(a, b, centre, axes, size);
    m = Matrix3::I;
    for (int j = 0; j < 3; ++j)
    {
        m.m[0][j] = axes[j].x;
        m.m[1][j] = axes[j].y;
        m.m[2][j] = axes[j].z;
    }
    m.SetTranslation(centre);
}

void OrientedBoundingBox::MinimalBox(const OrientedBoundingBox& a, const OrientedBoundingBox& b, Vector3& centre,
                                     Vector3* axes, Vector3& halfSize)
{
    Vector3 points[16];
    for (int i = 0; i < 8; ++i)
    {
        points[i] = a.GetVertex(i);
        points[8 + i] = b.GetVertex(i);
    }
    centre = (a.m.GetTranslation() + b.m.GetTranslation()) * 0.5f;

    f32 xx = 0.0f, xy = 0.0f, xz = 0.0f, yy = 0.0f, yz = 0.0f, zz = 0.0f;
    for (const Vector3& p : points)
    {
        const Vector3 d = p - centre;
        xx += d.x * d.x;
        xy += d.x * d.y;
        xz += d.x * d.z;
        yy += d.y * d.y;
        yz += d.y * d.z;
        zz += d.z * d.z;
    }
    constexpr f32 kMean = 0.0625f;
    const Matrix33 covariance = {{{xx * kMean, xy * kMean, xz * kMean},
                                  {xy * kMean, yy * kMean, yz * kMean},
                                  {xz * kMean, yz * kMean, zz * kMean}}};
    Matrix33 vectors;
    Vector3 values;
    MatrixEigenVectors(covariance, vectors, values);
    for (int i = 0; i < 3; ++i)
        axes[i] = Vector3(vectors.m[0][i], vectors.m[1][i], vectors.m[2][i]);

    halfSize = Vector3::Zero;
    for (const Vector3& p : points)
    {
        for (int i = 0; i < 3; ++i)
        {
            const f32 extent = std::fabs(axes[i].DotProduct(p - centre));
            if (extent > halfSize[i])
                halfSize[i] = extent;
        }
    }
}

void OrientedBoundingBox::Serialize(Archive& ar)
{
    m.Serialize(ar);
    size.Serialize(ar);
}

bool OBB_Intersect(const Matrix3& M, const Vector3& a, const Vector3& b)
{
    // The slack keeps nearly parallel edges from producing false separations.
    f32 R[3][3];
    f32 AR[3][3];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            R[i][j] = M.m[i][j];
            AR[i][j] = std::fabs(R[i][j]) + kParallelSlack;
        }
    }
    const Vector3 T = M.GetTranslation();

    // Each axis is a pair of the projected centre distance t and the sum of projected radii s.
    auto separates = [](f32 t, f32 s) { return std::fabs(t) > s; };
    if (separates(T.x, a.x + b.x * AR[0][0] + b.y * AR[0][1] + b.z * AR[0][2]))
        return false;
    if (separates(T.x * R[0][0] + T.y * R[1][0] + T.z * R[2][0],
                  b.x + a.x * AR[0][0] + a.y * AR[1][0] + a.z * AR[2][0]))
        return false;
    if (separates(T.y, a.y + b.x * AR[1][0] + b.y * AR[1][1] + b.z * AR[1][2]))
        return false;
    if (separates(T.z, a.z + b.x * AR[2][0] + b.y * AR[2][1] + b.z * AR[2][2]))
        return false;
    if (separates(T.x * R[0][1] + T.y * R[1][1] + T.z * R[2][1],
                  b.y + a.x * AR[0][1] + a.y * AR[1][1] + a.z * AR[2][1]))
        return false;
    if (separates(T.x * R[0][2] + T.y * R[1][2] + T.z * R[2][2],
                  b.z + a.x * AR[0][2] + a.y * AR[1][2] + a.z * AR[2][2]))
        return false;

    // The nine edge products, first box's axis major.
    if (separates(T.z * R[1][0] - T.y * R[2][0], a.y * AR[2][0] + a.z * AR[1][0] + b.y * AR[0][2] + b.z * AR[0][1]))
        return false;
    if (separates(T.z * R[1][1] - T.y * R[2][1], a.y * AR[2][1] + a.z * AR[1][1] + b.x * AR[0][2] + b.z * AR[0][0]))
        return false;
    if (separates(T.z * R[1][2] - T.y * R[2][2], a.y * AR[2][2] + a.z * AR[1][2] + b.x * AR[0][1] + b.y * AR[0][0]))
        return false;
    if (separates(T.x * R[2][0] - T.z * R[0][0], a.x * AR[2][0] + a.z * AR[0][0] + b.y * AR[1][2] + b.z * AR[1][1]))
        return false;
    if (separates(T.x * R[2][1] - T.z * R[0][1], a.x * AR[2][1] + a.z * AR[0][1] + b.x * AR[1][2] + b.z * AR[1][0]))
        return false;
    if (separates(T.x * R[2][2] - T.z * R[0][2], a.x * AR[2][2] + a.z * AR[0][2] + b.x * AR[1][1] + b.y * AR[1][0]))
        return false;
    if (separates(T.y * R[0][0] - T.x * R[1][0], a.x * AR[1][0] + a.y * AR[0][0] + b.y * AR[2][2] + b.z * AR[2][1]))
        return false;
    if (separates(T.y * R[0][1] - T.x * R[1][1], a.x * AR[1][1] + a.y * AR[0][1] + b.x * AR[2][2] + b.z * AR[2][0]))
        return false;
    if (separates(T.y * R[0][2] - T.x * R[1][2], a.x * AR[1][2] + a.y * AR[0][2] + b.x * AR[2][1] + b.y * AR[2][0]))
        return false;
    return true;
}
