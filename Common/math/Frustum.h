#pragma once
// View and portal frustums for culling. FrustumBounds holds six inward-facing planes, the box of
// the frustum's corners and compare data worked out once per frustum: the box corner to test per
// plane and the frustum's silhouette edges on the three coordinate planes, so that an
// axis-aligned box can be rejected by a separating-axis test rather than by the planes alone.

#include "Common/math/Bounds.h"
#include "Common/math/Plane.h"
#include "Common/math/Vector.h"

class Matrix3;

// A frustum's near rectangle: its plane (through pts 0, 1, 2 as Plane::Set makes it) and its
// corners in order around it.
class Frustum
{
public:
    Plane plane;
    Vector3 pts[4];

    // Moves the corners by m and rebuilds the plane from the first three.
    void Transform(const Matrix3& m);
};

class FrustumBounds
{
public:
    // Planes in order: 0 near, 1 to 4 the sides through the eye, 5 far. A point is inside a plane
    // when n.p + d >= 0. The culling tests use the first five; the far plane bounds the corners.
    static constexpr int kPlanes = 6;
    static constexpr int kCullPlanes = 5;
    // Room for every pair of the eight edges and three projection axes, so that the store can
    // never overrun. (Per axis at most six edges differ in sign, so eighteen at most are found.)
    static constexpr int kMaxEdges = 24;

    Plane m_aPlane[kPlanes];
    // The box of the frustum's eight corners.
    AxisAlignedBoundingBox m_AABB;
    // Per plane, the box corner furthest along its normal (the p-vertex); index ^ 7 is the n-vertex.
    int m_anFacePVertex[kPlanes];
    // Per silhouette edge: the box corner to test, its 2D direction then a 2D point on it, and
    // the axis along which it was projected.
    int m_anEdgePVertex[kMaxEdges];
    Vector2 m_aEdgeData[2 * kMaxEdges];
    int m_anEdgeAxis[kMaxEdges];
    int m_nEdges;

    // Six planes in the order above and the eight frustum corners (near rectangle 0 to 3, far
    // corner 4 + i behind corner i).
    void SetupFrustum(const Plane* planes, const Vector3* corners);
    // The frustum from the eye through a near rectangle out to far along the near plane's normal.
    // Returns whether the near plane was turned to face away from the eye.
    bool SetupFrustum(const Frustum& nearRect, const Vector3& eye, f32 far);
    void SetupCompareData(const Vector3* corners);

    // 1 when every point lies outside one of the planes selected by mask (bit i = plane i), else 0
    // with the planes that some points lie outside of in *straddle.
    int ViewCullPoints(const Vector3* points, int count, unsigned long* straddle, unsigned long mask) const;
    // 1 when b is certainly outside the selected planes (an axis-aligned b honours bits 0 to 4),
    // else 0 with the planes b crosses in *straddle.
    int ViewCullBounds(const DualModeBounds& b, unsigned long* straddle, unsigned long mask) const;
    // b is outside the first count planes (axis-aligned b: always the near and side planes).
    bool OuterCull(const DualModeBounds& b, int count) const;
    // b lies wholly inside the near and side planes.
    bool InnerCull(const DualModeBounds& b) const;

private:
    int CullBox(const DualModeBounds& b, unsigned long* straddle, unsigned long mask) const;
};
