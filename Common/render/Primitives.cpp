#include "Common/render/Primitives.h"

Matrix3 Primitives::sm_ModelPos = Matrix3::I;
AxisAlignedBoundingBox Primitives::sm_LastBox = {Vector3::Zero, Vector3::Zero};
Vector3 Primitives::sm_vLastColour = Vector3::Zero;
int Primitives::sm_nBoxes = 0;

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
