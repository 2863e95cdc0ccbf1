/*
 * Axis-aligned box operations: boxes are built from points, transformed boxes, oriented boxes and
 * spheres, then grown, tested, measured, split and serialized. Corners follow one numbering, in
 * which a set bit picks the minimum on that axis, so corner 0 is the maximum and corner 7 the
 * minimum. The face index table and DualModeBounds both rely on that numbering. DualModeBounds
 * keeps eight corners, which are axis aligned until TransformBounds moves them through a matrix.
 */
#include "Common/math/Bounds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/LogStream.h"
#include "Common/math/Lanes.h"
#include "Common/math/OrientedBoundingBox.h"

static LogStream L_boundslog("boundslog");

namespace
{
// For example i = 1 gives (min.x, max.y, max.z).
Vector3 Corner(const Vector3& min, const Vector3& max, int i)
{
    return Vector3(i & 1 ? min.x : max.x, i & 2 ? min.y : max.y, i & 4 ? min.z : max.z);
}

// Lowers lo and raises hi on each axis where v goes beyond them.
void Extend(Vector3& lo, Vector3& hi, const Vector3& vLo, const Vector3& vHi)
{
    for (int k = 0; k < 3; ++k)
    {
        if (vLo[k] < lo[k])
            lo[k] = vLo[k];
        if (vHi[k] > hi[k])
            hi[k] = vHi[k];
    }
}
}

// Twelve triangles, two per face, indexing corners in Corner's numbering.
const int AxisAlignedBoundingBox::sm_FaceVertIndices[36] = {
    0, 1, 3, 0, 3, 2, // +z
    1, 5, 3, 5, 7, 3, // -x
    5, 4, 6, 6, 7, 5, // -z
    4, 0, 6, 0, 2, 6, // +x
    3, 7, 2, 2, 7, 6, // -y
    4, 5, 0, 5, 1, 0, // +y
};

Vector3 AxisAlignedBoundingBox::GetVertex(int i, const Matrix3* m) const
{
    const Vector3 v = Corner(m_vecMin, m_vecMax, i);
    return m ? m->TransformPoint(v) : v;
}

void AxisAlignedBoundingBox::GetVertices(Vector3* out, const Matrix3* m) const
{
    for (int i = 0; i < 8; ++i)
        out[i] = GetVertex(i, m);
}

void AxisAlignedBoundingBox::Set(const Vector3* points, int n)
{
    // points[0] is read unconditionally, so n must be at least 1; n = 1 gives a box that is a
    // single point.
    m_vecMin = m_vecMax = points[0];
    for (int i = 1; i < n; ++i)
        AddSlow(points[i]);
}

void AxisAlignedBoundingBox::Set(const AxisAlignedBoundingBox& b, const Matrix3* m)
{
    if (!m)
    {
        *this = b;
        return;
    }
    // Lane i is row i: from the translation, each column's weight takes the near or far end of
    // the box along its axis, added in column order as the one-row sum does.
    Lanes4 lo = {m->m[0][3], m->m[1][3], m->m[2][3], 0.0f};
    Lanes4 hi = lo;
    for (int j = 0; j < 3; ++j)
    {
        const Lanes4 a = {m->m[0][j], m->m[1][j], m->m[2][j], 0.0f};
        const LaneMask4 up = a >= Lanes4{};
        const Lanes4 bLo = SplatLanes(b.m_vecMin[j]), bHi = SplatLanes(b.m_vecMax[j]);
        // For a row with weights (2, -1, 0), translation 5, x in [0,1] and y in [0,3]: lo = 5 +
        // 2·0 − 1·3 = 2 and hi = 5 + 2·1 − 1·0 = 7.
        lo += a * (up ? bLo : bHi);
        hi += a * (up ? bHi : bLo);
    }
    m_vecMin = Vector3(lo[0], lo[1], lo[2]);
    m_vecMax = Vector3(hi[0], hi[1], hi[2]);
}

void AxisAlignedBoundingBox::Set(const OrientedBoundingBox& o)
{
    AxisAlignedBoundingBox local;
    // The oriented box's size acts as half extents about its matrix's origin.
    local.m_vecMin = -o.size;
    local.m_vecMax = o.size;
    Set(local, &o.m);
}

void AxisAlignedBoundingBox::Set(const Vector3& c, f32 r)
{
    // This is the cube of half side r, which encloses the sphere.
    m_vecMin = c - Vector3(r);
    m_vecMax = c + Vector3(r);
}

void AxisAlignedBoundingBox::Add(const AxisAlignedBoundingBox& b)
{
    Extend(m_vecMin, m_vecMax, b.m_vecMin, b.m_vecMax);
}

void AxisAlignedBoundingBox::Add(const AxisAlignedBoundingBox& b, const Matrix3* m)
{
    AxisAlignedBoundingBox moved;
    moved.Set(b, m);
    Add(moved);
}

void AxisAlignedBoundingBox::AddFast(const Vector3& p)
{
    for (int k = 0; k < 3; ++k)
    {
        // Each axis lowers the minimum or raises the maximum, never both, so the box must already
        // have min ≤ max; from EmptyBox a point would only lower the minimum, which is why Set
        // uses AddSlow.
        if (p[k] < m_vecMin[k])
            m_vecMin[k] = p[k];
        else if (p[k] > m_vecMax[k])
            m_vecMax[k] = p[k];
    }
}

void AxisAlignedBoundingBox::AddSlow(const Vector3& p)
{
    Extend(m_vecMin, m_vecMax, p, p);
}

bool AxisAlignedBoundingBox::Contains(const AxisAlignedBoundingBox& b) const
{
    // Shared faces count as contained.
    return b.m_vecMin.x >= m_vecMin.x && b.m_vecMin.y >= m_vecMin.y && b.m_vecMin.z >= m_vecMin.z &&
           b.m_vecMax.x <= m_vecMax.x && b.m_vecMax.y <= m_vecMax.y && b.m_vecMax.z <= m_vecMax.z;
}

bool AxisAlignedBoundingBox::Intersect(const Vector3& p) const
{
    return m_vecMin.x <= p.x && p.x <= m_vecMax.x && m_vecMin.y <= p.y && p.y <= m_vecMax.y && m_vecMin.z <= p.z &&
           p.z <= m_vecMax.z;
}

bool AxisAlignedBoundingBox::Intersect(const Vector3& c, f32 r) const
{
    f32 sum = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        const f32 p = c[k];
        const f32 lo = m_vecMin[k];
        const f32 hi = m_vecMax[k];
        // e is the gap outside the slab on one axis. Any single gap beyond r rejects at once;
        // otherwise the squared sum is tested: gaps 3 and 4 with r = 5 give 25 ≤ 25, so it is
        // true.
        const f32 e = p < lo ? lo - p : (p > hi ? p - hi : 0.0f);
        if (e > r)
            return false;
        sum += e * e;
    }
    return sum <= r * r;
}

f32 AxisAlignedBoundingBox::Distance(const Vector3& p) const
{
    f32 d = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        const f32 v = p[k];
        // The result is the largest per-axis gap, not the Euclidean distance: gaps 3 and 4 give 4,
        // and inside it is 0.
        const f32 e = v < m_vecMin[k] ? m_vecMin[k] - v
                                                 : (v > m_vecMax[k] ? v - m_vecMax[k] : 0.0f);
        if (e > d)
            d = e;
    }
    return d;
}

void AxisAlignedBoundingBox::Split(int axis, AxisAlignedBoundingBox& lo, AxisAlignedBoundingBox& hi) const
{
    // Copying first keeps the result right when lo or hi is this box.
    const AxisAlignedBoundingBox box = *this;
    const f32 mid = (box.m_vecMin[axis] + box.m_vecMax[axis]) * 0.5f;
    lo = hi = box;
    lo.m_vecMax[axis] = mid;
    hi.m_vecMin[axis] = mid;
}

void AxisAlignedBoundingBox::Split3(int axis, AxisAlignedBoundingBox& a, AxisAlignedBoundingBox& b,
                                    AxisAlignedBoundingBox& c) const
{
    const AxisAlignedBoundingBox box = *this;
    const f32 lo = box.m_vecMin[axis];
    const f32 hi = box.m_vecMax[axis];
    const f32 mid = (lo + hi) * 0.5f;
    // This gives equal thirds: [0,6] has mid 3 and d 1, so the parts are [0,2], [2,4] and [4,6].
    const f32 d = (hi - lo) / 6.0f;
    a = b = c = box;
    b.m_vecMin[axis] = mid - d;
    b.m_vecMax[axis] = mid + d;
    a.m_vecMax[axis] = mid - d;
    c.m_vecMin[axis] = mid + d;
}

void AxisAlignedBoundingBox::Serialize(Archive& ar)
{
    m_vecMin.Serialize(ar);
    m_vecMax.Serialize(ar);
}

AxisAlignedBoundingBox EmptyBox()
{
    // The inverted extremes let the first AddSlow or Add set both ends.
    return {Vector3(FLT_MAX, FLT_MAX, FLT_MAX), Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX)};
}

AxisAlignedBoundingBox WidenedPastRounding(const Vector3& lo, const Vector3& hi)
{
    // The margin is 0.0001 of the largest magnitude, at least 1: 5000 widens each side by 0.5. A
    // non-finite coordinate gives the box of all space.
    constexpr f32 kShare = 0.0001f;
    f32 largest = 1.0f;
    for (int k = 0; k < 3; ++k)
        largest = std::max({largest, std::fabs(lo[k]), std::fabs(hi[k])});
    if (!std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z))
        return {Vector3(-INFINITY, -INFINITY, -INFINITY), Vector3(INFINITY, INFINITY, INFINITY)};
    const Vector3 margin(kShare * largest);
    return {lo - margin, hi + margin};
}

void DualModeBounds::Set(const Vector3& min, const Vector3& max)
{
    for (int i = 0; i < 8; ++i)
        m_aVertex[i] = Corner(min, max, i);
    m_bIsAxisAligned = 1;
}

void DualModeBounds::TransformBounds(const Matrix3& m, DualModeBounds& out) const
{
    Vector3 v[8];
    if (m_bIsAxisAligned)
    {
        // Two point transforms; the other corners follow along the matrix columns.
        v[7] = m.TransformPoint(m_aVertex[7]);
        v[0] = m.TransformPoint(m_aVertex[0]);
        const Vector3 ex = m.GetColumn(0) * (m_aVertex[0].x - m_aVertex[7].x);
        const Vector3 ey = m.GetColumn(1) * (m_aVertex[0].y - m_aVertex[7].y);
        const Vector3 ez = m.GetColumn(2) * (m_aVertex[0].z - m_aVertex[7].z);
        v[6] = v[7] + ex;
        v[1] = v[0] - ex;
        v[5] = v[7] + ey;
        v[2] = v[0] - ey;
        v[3] = v[7] + ez;
        v[4] = v[0] - ez;
    }
    else
    {
        for (int i = 0; i < 8; ++i)
            v[i] = m.TransformPoint(m_aVertex[i]);
    }
    // Corners go through v first, so out may be this object; the result is marked not axis aligned
    // since a matrix may rotate it.
    for (int i = 0; i < 8; ++i)
        out.m_aVertex[i] = v[i];
    out.m_bIsAxisAligned = 0;
}

bool DualModeBounds::Intersect(const AxisAlignedBoundingBox& b) const
{
    // Only axis-aligned mode keeps vertex 7 as the minimum and vertex 0 as the maximum.
    VEK_ASSERT(m_bIsAxisAligned);
    AxisAlignedBoundingBox box;
    box.m_vecMin = m_aVertex[7];
    box.m_vecMax = m_aVertex[0];
    return box.Intersect(b);
}
