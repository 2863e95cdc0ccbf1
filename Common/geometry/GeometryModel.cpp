#include "Common/geometry/GeometryModel.h"

#include "Common/geometry/SecondaryController.h"

u16 MeshFace::remap[3];
u16 MeshFace::remapTex[3];
u32 MeshFace::remapNorm;
const u8* MeshFace::pVertexBones;
const Matrix3* MeshFace::pMatrices;
Vector3 MeshFace::N0, MeshFace::N1, MeshFace::N2;
Vector3 GeometryModel::VertexBuffer[kMaxDeformedVertices];
Vector3 GeometryModel::NormalBuffer[kMaxDeformedVertices];
const u8* GeometryModel::NormalOverride = nullptr;
Handle<SecondaryController> hCurSC;
const Vector2 MeshGeometry::kNoTexCoord{};

const GeometryModel* GeometryModel::Lock(const ResourceHandle& h)
{
    if (h.IsNull())
        return nullptr;
    Resource* p = h->Lock();
    return p && p->IsA(CLASSOF(GeometryModel)) ? static_cast<const GeometryModel*>(p) : nullptr;
}
