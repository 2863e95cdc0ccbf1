#pragma once
// A plane n.p + d = 0 kept as a Vector4: the unit normal n in x, y, z and d in w. A point is in
// front of the plane when n.p + d > 0.

#include "Common/math/Ray.h"
#include "Common/math/Vector.h"

class Plane : public Vector4
{
public:
    Plane() = default;
    constexpr Plane(f32 fX, f32 fY, f32 fZ, f32 fW) : Vector4(fX, fY, fZ, fW) {}

    Vector3 Normal() const { return Vector3(x, y, z); }
    // Signed distance (for a unit normal).
    f32 DistanceToPoint(const Vector3& p) const { return x * p.x + y * p.y + z * p.z + w; }
    // The plane through a, b, c, facing the side from which they run counter-clockwise.
    // Collinear points give a zero normal and d = 0.
    void Set(const Vector3& a, const Vector3& b, const Vector3& c);
    // Where the half-line from ray.Start along ray.Delta meets the plane (the fraction is not
    // limited to 1). False, with point untouched, when they are parallel or the plane lies
    // behind the start.
    bool RayIntersect(const Ray& ray, Vector3& point) const;
};
