#include "Common/render/Primitives.h"

void Primitives::RenderModelLine(const Vector3&, const Vector3&, const Vector4&, const Vector4&, f32, bool) {}

void Primitives::RenderModelTri(const Vector3&, const Vector3&, const Vector3&, const Vector2&, const Vector2&,
                                const Vector2&, const Vector4&, const Vector4&, const Vector4&, const ResourceHandle&,
                                bool, f32, bool)
{
}

void Primitives::RenderModelTri(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector4& c0,
                                const Vector4& c1, const Vector4& c2, bool bAlphaSorted, bool bClip)
{
    RenderModelTri(p0, p1, p2, Vector2::Zero, Vector2::Zero, Vector2::Zero, c0, c1, c2, ResourceHandle(),
                   bAlphaSorted, 0.0f, bClip);
}
