#pragma once
// Boxes with their own axes: the query volume of containment queries, the volume of triggers and
// damage boxes, and the separating-axis tests between boxes and triangles that those queries run.
// Tests are inclusive: shapes that only touch intersect.

#include "Common/math/Bounds.h"
#include "Common/math/Matrix.h"
#include "Common/math/Vector.h"

class Archive;

class OrientedBoundingBox
{
public:
    // The translation is the centre; the first three columns are the box's local x, y and z axes
    // in world space (unit length for an unscaled box). Local point q lies at m applied to q.
    Matrix3 m;
    // Half extents along the local axes.
    Vector3 size;

    OrientedBoundingBox() = default;
    // The box b with the world axes as its own.
    explicit OrientedBoundingBox(const AxisAlignedBoundingBox& b);

    // Corner i in world space, numbered as the axis-aligned boxes' corners.
    Vector3 GetVertex(int i) const;

    bool Intersect(const Vector3& p) const;
    // The triangle P0 P1 P2 by the separating axes: its normal, the three box axes, then the nine
    // products of box axes and edges. Exact for unscaled boxes; needs no normalised axes.
    bool Intersect(const Vector3& P0, const Vector3& P1, const Vector3& P2) const;
    bool Intersect(const AxisAlignedBoundingBox& b) const;
    // A world box around this one that every box meeting it by Intersect(AxisAlignedBoundingBox)
    // meets too (see WidenedPastRounding): a cheap first test for a walk over many boxes.
    AxisAlignedBoundingBox ReachBox() const;

    // The two halves along local axis 0, 1 or 2, lower first.
    void Split(int axis, OrientedBoundingBox& lo, OrientedBoundingBox& hi) const;
    // The three thirds along a local axis, lower first.
    void Split3(int axis, OrientedBoundingBox& a, OrientedBoundingBox& b, OrientedBoundingBox& c) const;
    // The part of parent that uvw covers in the parent's unit coordinates (0 at the minimum side
    // of each local axis, 1 at the maximum side).
    void Set(const OrientedBoundingBox& parent, const AxisAlignedBoundingBox& uvw);
    // A box enclosing a and b, its axes fitted to their corners.
    void Set(const OrientedBoundingBox& a, const OrientedBoundingBox& b);

    // The centre (midpoint of the two centres), axes (principal axes of the sixteen corners,
    // written to axes[0..2]) and half extents of a box enclosing a and b.
    static void MinimalBox(const OrientedBoundingBox& a, const OrientedBoundingBox& b, Vector3& centre,
                           Vector3* axes, Vector3& halfSize);

    // The matrix as Matrix3 stores it, then the half extents: 64 bytes.
    void Serialize(Archive& ar);
};

// Two boxes overlap: the first has half extents a along the world axes, the second half extents b
// along the first three columns of M, centred at M's translation relative to the first box's
// centre. Fifteen separating axes, the cheap ones first.
bool OBB_Intersect(const Matrix3& M, const Vector3& a, const Vector3& b);
