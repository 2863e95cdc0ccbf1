#include "Common/render/Primitives.h"

Matrix3 Primitives::sm_ModelPos = Matrix3::I;
AxisAlignedBoundingBox Primitives::sm_LastBox = {Vector3::Zero, Vector3::Zero};
Vector3 Primitives::sm_vLastColour = Vector3::Zero;
int Primitives::sm_nBoxes = 0;
Vector3 Primitives::sm_vLastSphereCentre = Vector3::Zero;
f32 Primitives::sm_fLastSphereRadius = 0.0f;
Vector4 Primitives::sm_vLastSphereColour = {0.0f, 0.0f, 0.0f, 0.0f};

void Primitives::IdentityModelPos()
{
    sm_ModelPos = Matrix3::I;
}

void Primitives::SetModelPos(const Matrix3* m)
{
    sm_ModelPos = m ? *m : Matrix3::I;
}

void Primitives::RenderAABB(const AxisAlignedBoundingBox& box, const Vector3& colour, int)
{
    sm_LastBox = box;
    sm_vLastColour = colour;
    ++sm_nBoxes;
}

void Primitives::RenderSphere(const Vector3& centre, float radius, int, const Vector4& colour, bool, bool)
{
    sm_vLastSphereCentre = sm_ModelPos.TransformPoint(centre);
    sm_fLastSphereRadius = radius;
    sm_vLastSphereColour = colour;
}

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
