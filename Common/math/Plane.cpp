/*
 * Builds a plane from three points and meets a ray with it, both working through the unit normal
 * in x, y, z and the offset kept in w.
 */
#include "Common/math/Plane.h"

void Plane::Set(const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3 n = (b - a).CrossProduct(c - a).GetNormalised();
    *this = Plane(n.x, n.y, n.z, -n.DotProduct(a));
}

bool Plane::RayIntersect(const Ray& ray, Vector3& point) const
{
    const Vector3 n = Normal();
    const f32 den = n.DotProduct(ray.Delta);
    if (den == 0.0f)
        return false;
    // This solves n.(Start + Delta t) + w = 0 for t. For example, the plane z = 5 (n = +Z, w = -5)
    // with Start.z = 1 and Delta.z = 2 gives t = 2.
    const f32 t = -(n.DotProduct(ray.Start) + w) / den;
    if (t < 0.0f)
        return false;
    point = ray.Start + ray.Delta * t;
    return true;
}
