#pragma once
// Axis-aligned boxes and the dual-mode bounds handed to culling.
//
// Corner numbering shared by every box type: corner i (0 to 7) takes the minimum coordinate on
// each axis whose bit is set in i (bit 0 x, bit 1 y, bit 2 z) and the maximum on the others, so
// corner 0 is the maximum corner and corner 7 the minimum corner.
// Overlap and containment tests are inclusive: boxes that only touch intersect.

#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"

class Archive;
class OrientedBoundingBox;

class AxisAlignedBoundingBox
{
public:
    // Not kept ordered: every operation works on the stored corners as they are.
    Vector3 m_vecMin;
    Vector3 m_vecMax;

    Vector3 Center() const { return (m_vecMin + m_vecMax) * 0.5f; }
    // Corner i, moved by m as a point when m is given.
    Vector3 GetVertex(int i, const Matrix3* m) const;
    void GetVertices(Vector3* out, const Matrix3* m) const;

    // The box of points[0..n-1] (n at least 1).
    void Set(const Vector3* points, int n);
    // The tight box of b's corners moved by m (a copy of b when m is null).
    void Set(const AxisAlignedBoundingBox& b, const Matrix3* m);
    void Set(const AxisAlignedBoundingBox& b) { *this = b; }
    // The tight world box of an oriented box.
    void Set(const OrientedBoundingBox& o);
    // The cube of half size r around c.
    void Set(const Vector3& c, f32 r);

    // Union with b (moved by m when given).
    void Add(const AxisAlignedBoundingBox& b);
    void Add(const AxisAlignedBoundingBox& b, const Matrix3* m);
    // Grows by a point. AddFast compares with the maximum only when the minimum did not move, so
    // it needs min <= max on every axis; AddSlow always compares both.
    void AddFast(const Vector3& p);
    void AddSlow(const Vector3& p);

    // b lies wholly inside this box.
    bool Contains(const AxisAlignedBoundingBox& b) const;
    // Inline: the scene's queries test every object they pass.
    bool Intersect(const AxisAlignedBoundingBox& b) const
    {
        return !(b.m_vecMax.x < m_vecMin.x || b.m_vecMin.x > m_vecMax.x || b.m_vecMax.y < m_vecMin.y ||
                 b.m_vecMin.y > m_vecMax.y || b.m_vecMax.z < m_vecMin.z || b.m_vecMin.z > m_vecMax.z);
    }
    bool Intersect(const Vector3& p) const;
    // Sphere of centre c and radius r.
    bool Intersect(const Vector3& c, f32 r) const;
    // The largest per-axis amount by which p lies outside the box (0 inside); not Euclidean.
    f32 Distance(const Vector3& p) const;

    // Halves along axis (0 to 2), lower first.
    void Split(int axis, AxisAlignedBoundingBox& lo, AxisAlignedBoundingBox& hi) const;
    // Thirds along axis, lower first.
    void Split3(int axis, AxisAlignedBoundingBox& a, AxisAlignedBoundingBox& b, AxisAlignedBoundingBox& c) const;

    // Stored as the minimum corner, then the maximum corner.
    void Serialize(Archive& ar);

    // The twelve surface triangles as corner triples, two per face (+z, -x, -z, +x, -y, +y),
    // each wound so that (b - a) x (c - a) points out of the box.
    static const int sm_FaceVertIndices[36];
};

// The empty box (minimum +FLT_MAX, maximum -FLT_MAX): it holds nothing, and growing it by a box
// or a point gives that box or point. New scene-graph nodes start with it; a sound that can never
// be heard has it as its bounds.
AxisAlignedBoundingBox EmptyBox();

// The box from lo to hi widened on every side by a ten-thousandth of its largest coordinate (and
// of 1): a box kept off it fails every slab or axis test of lo..hi whose rounding errors stay far
// below that, so a walk may pass such boxes by before the exact test. The whole space when a
// coordinate is not finite (the exact tests then decide alone).
AxisAlignedBoundingBox WidenedPastRounding(const Vector3& lo, const Vector3& hi);

// Eight corners in the box numbering: either an axis-aligned box (only corners 7 and 0 are read
// by the box tests) or such a box after a transform.
class DualModeBounds
{
public:
    Vector3 m_aVertex[8];
    int m_bIsAxisAligned;

    // Axis-aligned bounds from min (corner 7) to max (corner 0).
    void Set(const Vector3& min, const Vector3& max);
    // out = these bounds moved by m, always in oriented mode.
    void TransformBounds(const Matrix3& m, DualModeBounds& out) const;
    // Overlap with b; meant for axis-aligned mode only.
    bool Intersect(const AxisAlignedBoundingBox& b) const;
};
