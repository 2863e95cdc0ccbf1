#include "Common/math/Frustum.h"

#include <cmath>

#include "Common/math/Matrix.h"
#include "Common/math/Ray.h"

namespace
{
constexpr unsigned long kCullPlaneMask = (1ul << FrustumBounds::kCullPlanes) - 1;

// The frustum's edges as (plane A, plane B, corner, corner): the near rectangle's, the lateral
// ones, then the far rectangle's, which the silhouette never needs.
constexpr int aanEdge[12][4] = {
    {1, 0, 0, 3}, {2, 0, 2, 1}, {3, 0, 3, 2}, {4, 0, 1, 0}, {1, 3, 3, 7}, {2, 4, 1, 5},
    {3, 2, 2, 6}, {4, 1, 0, 4}, {1, 5, 7, 4}, {2, 5, 5, 6}, {3, 5, 6, 7}, {4, 5, 4, 5},
};
constexpr int kSilhouetteEdges = 8;

// Per projection axis, the box corner nearest the outer side of an edge, by the signs of the
// edge's 2D direction.
constexpr int aanOrthoP[3][4] = {{2, 6, 0, 4}, {4, 5, 0, 1}, {1, 3, 0, 2}};

// A point seen along axis k on the other two: (y, z), (z, x) or (x, y).
Vector2 Project(const Vector3& p, int axis)
{
    return axis == 0 ? Vector2(p.y, p.z) : (axis == 1 ? Vector2(p.z, p.x) : Vector2(p.x, p.y));
}

bool Outside(const Plane& plane, const Vector3& p)
{
    return plane.DistanceToPoint(p) < 0.0f;
}
}

void Frustum::Transform(const Matrix3& m)
{
    for (Vector3& p : pts)
        p = m.TransformPoint(p);
    plane.Set(pts[0], pts[1], pts[2]);
}

void FrustumBounds::SetupFrustum(const Plane* planes, const Vector3* corners)
{
    for (int i = 0; i < kPlanes; ++i)
        m_aPlane[i] = planes[i];
    SetupCompareData(corners);
}

bool FrustumBounds::SetupFrustum(const Frustum& nearRect, const Vector3& eye, f32 far)
{
    // The eye must lie outside the near plane so that the frustum lies inside it.
    Plane nearPlane = nearRect.plane;
    const bool bNegated = nearPlane.DistanceToPoint(eye) >= 0.0f;
    if (bNegated)
        nearPlane = Plane(-nearPlane.x, -nearPlane.y, -nearPlane.z, -nearPlane.w);
    const Vector3* p = nearRect.pts;
    const Vector3 L[4] = {bNegated ? p[0] : p[1], bNegated ? p[1] : p[0], bNegated ? p[2] : p[3],
                          bNegated ? p[3] : p[2]};

    m_aPlane[0] = nearPlane;
    m_aPlane[1].Set(eye, L[0], L[3]);
    m_aPlane[2].Set(eye, L[2], L[1]);
    m_aPlane[3].Set(eye, L[3], L[2]);
    m_aPlane[4].Set(eye, L[1], L[0]);
    const Vector3 n = nearPlane.Normal();
    m_aPlane[5] = Plane(-n.x, -n.y, -n.z, n.DotProduct(eye + n * far));

    Vector3 corners[8];
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = L[i];
        // An eye in the near plane gives rays that never reach the far plane: the corner stays
        // on the near rectangle.
        corners[4 + i] = L[i];
        m_aPlane[5].RayIntersect(Ray{eye, L[i] - eye}, corners[4 + i]);
    }
    SetupCompareData(corners);
    return bNegated;
}

void FrustumBounds::SetupCompareData(const Vector3* corners)
{
    m_AABB.m_vecMin = m_AABB.m_vecMax = corners[0];
    for (int i = 1; i < 8; ++i)
        m_AABB.AddSlow(corners[i]);

    for (int i = 0; i < kPlanes; ++i)
    {
        const Plane& pl = m_aPlane[i];
        m_anFacePVertex[i] = (pl.x < 0.0f ? 1 : 0) | (pl.y < 0.0f ? 2 : 0) | (pl.z < 0.0f ? 4 : 0);
    }

    m_nEdges = 0;
    for (int e = 0; e < kSilhouetteEdges; ++e)
    {
        const int* row = aanEdge[e];
        const Vector3 nA = m_aPlane[row[0]].Normal();
        const Vector3 nB = m_aPlane[row[1]].Normal();
        for (int k = 0; k < 3; ++k)
        {
            const bool sA = nA[k] > 0.0001f;
            const bool sB = nB[k] > 0.0001f;
            if (sA == sB)
                continue;
            const Vector2 a = Project(corners[sA ? row[2] : row[3]], k);
            const Vector2 b = Project(corners[sA ? row[3] : row[2]], k);
            const Vector2 dir(a.x - b.x, a.y - b.y);
            if (std::fabs(dir.x) < 0.01f && std::fabs(dir.y) < 0.01f)
                continue; // too short in projection to separate anything
            m_aEdgeData[2 * m_nEdges] = dir;
            m_aEdgeData[2 * m_nEdges + 1] = b;
            m_anEdgeAxis[m_nEdges] = k;
            m_anEdgePVertex[m_nEdges] = aanOrthoP[k][(dir.x < 0.0f ? 1 : 0) | (dir.y < 0.0f ? 2 : 0)];
            ++m_nEdges;
        }
    }
}

int FrustumBounds::ViewCullPoints(const Vector3* points, int count, unsigned long* straddle,
                                  unsigned long mask) const
{
    unsigned long crossed = 0;
    for (int i = 0; i < kPlanes && (1ul << i) <= mask; ++i)
    {
        if (!(mask & (1ul << i)))
            continue;
        int outside = 0;
        for (int j = 0; j < count; ++j)
            outside += Outside(m_aPlane[i], points[j]) ? 1 : 0;
        if (outside == count)
            return 1;
        if (outside != 0)
            crossed |= 1ul << i;
    }
    *straddle = crossed;
    return 0;
}

int FrustumBounds::ViewCullBounds(const DualModeBounds& b, unsigned long* straddle, unsigned long mask) const
{
    if (!b.m_bIsAxisAligned)
        return ViewCullPoints(b.m_aVertex, 8, straddle, mask);
    return CullBox(b, straddle, mask);
}

bool FrustumBounds::OuterCull(const DualModeBounds& b, int count) const
{
    unsigned long straddle = 0;
    if (!b.m_bIsAxisAligned)
        return ViewCullPoints(b.m_aVertex, 8, &straddle, (1ul << count) - 1) != 0;
    return CullBox(b, &straddle, kCullPlaneMask) != 0;
}

bool FrustumBounds::InnerCull(const DualModeBounds& b) const
{
    for (int i = 0; i < kCullPlanes; ++i)
    {
        if (b.m_bIsAxisAligned)
        {
            if (Outside(m_aPlane[i], b.m_aVertex[m_anFacePVertex[i] ^ 7]))
                return false;
            continue;
        }
        for (const Vector3& v : b.m_aVertex)
            if (Outside(m_aPlane[i], v))
                return false;
    }
    return true;
}

int FrustumBounds::CullBox(const DualModeBounds& b, unsigned long* straddle, unsigned long mask) const
{
    if (!b.Intersect(m_AABB))
        return 1;
    const Vector3* V = b.m_aVertex;
    unsigned long crossed = 0;
    for (int i = 0; i < kCullPlanes; ++i)
    {
        if (!(mask & (1ul << i)))
            continue;
        if (Outside(m_aPlane[i], V[m_anFacePVertex[i]]))
            return 1;
        if (Outside(m_aPlane[i], V[m_anFacePVertex[i] ^ 7]))
            crossed |= 1ul << i;
    }
    *straddle = crossed;
    if (crossed == 0)
        return 0;
    // Across a plane: the box may still lie beyond a silhouette edge of the frustum.
    for (int e = 0; e < m_nEdges; ++e)
    {
        const Vector2 p = Project(V[m_anEdgePVertex[e]], m_anEdgeAxis[e]);
        const Vector2& d = m_aEdgeData[2 * e];
        const Vector2& q = m_aEdgeData[2 * e + 1];
        if (d.y * (p.x - q.x) - d.x * (p.y - q.y) >= 0.0f)
            return 1;
    }
    return 0;
}
