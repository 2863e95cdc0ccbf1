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
