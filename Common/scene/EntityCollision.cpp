// Entity mesh collision: ray and containment queries answered with the triangles of the models an
// entity shows, run through the drawing path so that they see exactly the drawn vertices.

#include "Common/scene/EntityCollision.h"

#include "Common/anim/Skeleton.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/CompressedNormal.h"
#include "Common/render/Material.h"
#include "Common/scene/Entity.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/scene/SceneGraph.h"

namespace
{
// One face's corners after the collapse remapping.
struct FaceCorners
{
    u16 m_anVertex[3];
    u16 m_anTexCoord[3];
};

// Follows a corner down the collapse chain until it names a vertex in use, taking the texture
// substitution of each vertex it leaves. False when the chain does not end in a used vertex.
bool RemapCorner(const GeometryModel& model, u32 nInUse, u16& v, u16& t)
{
    if (nInUse == 0)
    {
        v = 0;
        return true;
    }
    for (int steps = 0; v >= nInUse; ++steps)
    {
        if (steps >= model.m_anCollapse.Count() || v >= model.m_anCollapse.Count())
            return false;
        int n = 0;
        const MeshTexSubstitution* pRun = model.Substitutions(v, n);
        for (int k = 0; k < n; ++k)
            if (pRun[k].m_nOld >= t)
            {
                if (pRun[k].m_nOld == t)
                    t = pRun[k].m_nNew;
                break;
            }
        v = model.m_anCollapse[v];
    }
    return true;
}

// The corners of face i as the context's vertex count uses them; false for a face that collapsed
// away or names vertices or texture coordinates the model does not have.
bool FaceInUse(const MeshGeometry& mesh, int i, FaceCorners& out)
{
    const GeometryModel& model = *mesh.pModel;
    const MeshFace& face = model.m_aFaces[i];
    for (int k = 0; k < 3; ++k)
    {
        out.m_anVertex[k] = face.m_anVertex[k];
        out.m_anTexCoord[k] = face.m_anTexCoord[k];
        if (face.m_anVertex[k] >= model.FullVertexCount() ||
            (model.m_aTexCoords.Count() > 0 && face.m_anTexCoord[k] >= model.m_aTexCoords.Count()))
            return false;
    }
    const u32 nInUse = u32(mesh.pContext->lodvertices);
    if (!model.IsProgressive() || nInUse >= u32(model.FullVertexCount()))
        return true;
    for (int k = 0; k < 2; ++k)
        if (!RemapCorner(model, nInUse, out.m_anVertex[k], out.m_anTexCoord[k]))
            return false;
    if (out.m_anVertex[0] == out.m_anVertex[1])
        return false;
    return RemapCorner(model, nInUse, out.m_anVertex[2], out.m_anTexCoord[2]);
}

// The run of faces of a render state, cut to the faces the model has.
void FaceRange(const MeshGeometry& mesh, const MeshRenderState& state, int& first, int& end)
{
    const int nFaces = mesh.pModel->m_aFaces.Count();
    first = state.m_nFirstFace < nFaces ? state.m_nFirstFace : nFaces;
    end = first + state.m_nFaceCount < nFaces ? first + state.m_nFaceCount : nFaces;
}

bool TwoSided(const MaterialState& state)
{
    if (state.m_nMatCount == 0)
        return false;
    ResourcePtr<Material> material(state.m_ahMat[0]);
    return material && material->TestFlags(Material::DoubleSided);
}

const Matrix3& BoneMatrix(const GeometryModelContext& ctx)
{
    return ctx.pMatrices[ctx.boneindex];
}

// The optional fields of a recorded face, by the query flags; the texture coordinates in the
// face's own corner order.
void FillFace(CollisionFace& face, const MeshGeometry& mesh, const MeshRenderState& state, const FaceCorners& corners,
              u32 dwQueryFlags)
{
    const GeometryModelContext& ctx = *mesh.pContext;
    face.m_nKind |= CollisionFace::MESH_FACE;
    if (dwQueryFlags & CollisionContext::FACE_MATERIALS)
        face.m_MaterialState = state.m_MaterialState;
    if (dwQueryFlags & CollisionContext::OWNER_HANDLE)
        face.m_hObject = Handle<BaseObject>(ctx.pOwner);
    if (dwQueryFlags & CollisionContext::FACE_ID)
    {
        face.m_adwFaceID[0] = u32(corners.m_anVertex[0]) | (ctx.lod << 16) | (ctx.meshindex << 24);
        face.m_adwFaceID[1] = (u32(corners.m_anVertex[1]) << 16) | corners.m_anVertex[2];
    }
    if (dwQueryFlags & CollisionContext::ROOT_ID)
        face.m_dwRootID = u32(ctx.pOwner->SceneRootID());
    if ((dwQueryFlags & 0x20) && mesh.m_pTexCoords)
    {
        f32* pUV = &face.m_aafVertexData[0][0];
        for (int k = 0; k < 3; ++k)
        {
            pUV[2 * k] = mesh.m_pTexCoords[corners.m_anTexCoord[k]].u;
            pUV[2 * k + 1] = mesh.m_pTexCoords[corners.m_anTexCoord[k]].v;
        }
    }
}

// Appends one gathered face with its corners in the given order.
void AppendFace(ContainContext& query, const MeshGeometry& mesh, const MeshRenderState& state,
                const FaceCorners& corners, const Vector3* pWorld, const int* order)
{
    CollisionFace* pFace = query.m_aFaces.Append();
    if (!pFace)
        return;
    FaceCorners ordered;
    for (int k = 0; k < 3; ++k)
    {
        pFace->m_aVertex[k] = pWorld[order[k]];
        ordered.m_anVertex[k] = corners.m_anVertex[k];
        ordered.m_anTexCoord[k] = corners.m_anTexCoord[order[k]];
    }
    FillFace(*pFace, mesh, state, ordered, query.m_dwFlags);
}

// Gathers the triangles of the collidable render states inside the query box.
void ContainGMCB(MeshGeometry* pMesh)
{
    const GeometryModelContext& ctx = *pMesh->pContext;
    EntityCollisionContext& ecc = static_cast<EntityCollisionContext&>(*ctx.pECC);
    ContainContext& query = *static_cast<ContainContext*>(ecc.m_pQuery);
    const Matrix3* pBone = ctx.bWorldVerts ? nullptr : &BoneMatrix(ctx);
    OrientedBoundingBox box = query.m_Box;
    if (pBone)
    {
        // The query box in the bone's space.
        box.m.InvertOrthogonal(*pBone);
        box.m.Multiply(query.m_Box.m);
        box.m.RemoveScale();
        box.size = query.m_Box.size * pBone->ooScale;
    }
    static constexpr int kFront[3] = {0, 1, 2};
    static constexpr int kBack[3] = {0, 2, 1};
    for (int s = 0; s < pMesh->m_nStates; ++s)
    {
        const MeshRenderState& state = pMesh->m_pStates[s];
        if (!query.IsCollidable(state.m_MaterialState))
            continue;
        const bool bTwoSided = TwoSided(state.m_MaterialState);
        int first = 0, end = 0;
        FaceRange(*pMesh, state, first, end);
        for (int i = first; i < end; ++i)
        {
            FaceCorners corners;
            if (!FaceInUse(*pMesh, i, corners))
                continue;
            const Vector3* p = pMesh->pVerts;
            const Vector3& a = p[corners.m_anVertex[0]];
            const Vector3& b = p[corners.m_anVertex[1]];
            const Vector3& c = p[corners.m_anVertex[2]];
            if (!box.Intersect(a, b, c))
                continue;
            if (query.m_pfnTriangleCallback &&
                query.m_pfnTriangleCallback(a, b, c, bTwoSided, pBone, query.m_pTriangleData))
                continue;
            ecc.m_bHit = 1;
            const Vector3 world[3] = {pBone ? pBone->TransformPoint(a) : a, pBone ? pBone->TransformPoint(b) : b,
                                      pBone ? pBone->TransformPoint(c) : c};
            AppendFace(query, *pMesh, state, corners, world, kFront);
            if (bTwoSided)
                AppendFace(query, *pMesh, state, corners, world, kBack);
            ecc.m_bStop = (query.m_dwFlags & CollisionContext::ANY_HIT) ? 1 : 0;
            if (ecc.m_bStop)
                return;
        }
    }
}

// Completes the ray context's record of a hit on a face tested in the given corner order.
void RecordHit(RayCollisionContext& query, CollisionFace* pRecord, const MeshGeometry& mesh,
               const MeshRenderState& state, int i, const FaceCorners& corners, bool bTwoSided, bool bBack)
{
    const u32 dwFlags = query.m_dwFlags;
    if (pRecord)
    {
        pRecord->m_nKind &= ~u32(CollisionFace::TWO_SIDED | CollisionFace::BACK_HIT);
        pRecord->m_nKind |= (bTwoSided ? CollisionFace::TWO_SIDED : 0u) | (bBack ? CollisionFace::BACK_HIT : 0u);
        FillFace(*pRecord, mesh, state, corners, dwFlags);
    }
    if (dwFlags & CollisionContext::HIT_NORMALS)
    {
        const Vector3* n[3];
        CompressedNormal::GetNormalPtrs(mesh.pModel->m_aFaces[i].m_dwNormals, n[0], n[1], n[2]);
        query.m_avVertexNormal[0] = *n[0];
        query.m_avVertexNormal[1] = *n[bBack ? 2 : 1];
        query.m_avVertexNormal[2] = *n[bBack ? 1 : 2];
    }
}

// Tests the faces of one render state against the ray, the back side too for a two-sided
// material; true when the query wants no more.
bool CollideState(RayCollisionContext& query, EntityCollisionContext& ecc, const MeshGeometry& mesh,
                  const MeshRenderState& state)
{
    const bool bTwoSided = TwoSided(state.m_MaterialState);
    int first = 0, end = 0;
    FaceRange(mesh, state, first, end);
    for (int i = first; i < end; ++i)
    {
        FaceCorners corners;
        if (!FaceInUse(mesh, i, corners))
            continue;
        const Vector3& a = mesh.pVerts[corners.m_anVertex[0]];
        const Vector3& b = mesh.pVerts[corners.m_anVertex[1]];
        const Vector3& c = mesh.pVerts[corners.m_anVertex[2]];
        CollisionFace* pRecord = nullptr;
        bool bBack = false;
        bool bHit = (query.*query.m_pfnTriTest)(a, b, c, &pRecord);
        if (!bHit && bTwoSided)
            bHit = bBack = (query.*query.m_pfnTriTest)(a, c, b, &pRecord);
        if (!bHit)
            continue;
        ecc.m_bHit = 1;
        RecordHit(query, pRecord, mesh, state, i, corners, bTwoSided, bBack);
        ecc.m_bStop = (query.m_dwFlags & CollisionContext::ANY_HIT) ? 1 : 0;
        if (ecc.m_bStop)
            return true;
    }
    return false;
}

// Tests the triangles of the collidable render states against the ray, in the bone's space unless
// the vertices are in world space.
void CollideGMCB(MeshGeometry* pMesh)
{
    const GeometryModelContext& ctx = *pMesh->pContext;
    EntityCollisionContext& ecc = static_cast<EntityCollisionContext&>(*ctx.pECC);
    RayCollisionContext& query = *static_cast<RayCollisionContext*>(ecc.m_pQuery);
    const bool bMoved = !ctx.bWorldVerts;
    if (bMoved)
    {
        Matrix3 inverse;
        inverse.InvertOrthogonal(BoneMatrix(ctx));
        query.InverseTransform(BoneMatrix(ctx), inverse);
    }
    for (int s = 0; s < pMesh->m_nStates; ++s)
        if (query.IsCollidable(pMesh->m_pStates[s].m_MaterialState) &&
            CollideState(query, ecc, *pMesh, pMesh->m_pStates[s]))
            break;
    if (bMoved)
    {
        query.m_Ray = query.m_WorldRay;
        query.SetupContext(false);
        query.m_dwState &= ~u32(RayCollisionContext::IN_OBJECT_SPACE);
    }
}
}

// ---- Entity ----

bool Entity::TestDescriptors(EntityCollisionContext& request, ModelTest pfnTest)
{
    int n = 0;
    const MeshDescriptor* pDesc = MeshDescriptors(n);
    bool bHit = false;
    for (int i = 0; i < n; ++i)
        if ((this->*pfnTest)(&request, pDesc[i], pDesc[i].ahGeometryModel[m_iMeshLOD], i))
        {
            if (request.m_bStop)
                return true;
            bHit = true;
        }
    return bHit;
}

bool Entity::Contain(ContainContext& ctx)
{
    if (IsHidden() || !ctx.m_Box.Intersect(m_Bounds) || m_iMeshLOD >= kHiddenLOD)
        return false;
    EntityCollisionContext request;
    request.m_pfnCallback = ContainGMCB;
    request.m_pQuery = &ctx;
    return TestDescriptors(request, &Entity::ContainModel);
}

bool Entity::Collide(RayCollisionContext& ctx)
{
    if (IsHidden() || !(ctx.*ctx.m_pfnBoxTest)(m_Bounds) || m_iMeshLOD >= kHiddenLOD)
        return false;
    EntityCollisionContext request;
    request.m_pfnCallback = CollideGMCB;
    request.m_pQuery = &ctx;
    return TestDescriptors(request, &Entity::CollideModel);
}

bool Entity::ModelWorldBox(const ResourceHandle& hModel, AxisAlignedBoundingBox& box)
{
    const GeometryModel* pModel = GeometryModel::Lock(hModel);
    const Matrix3* pMatrices = Matrices();
    if (!pModel || !pMatrices)
        return false;
    box = EmptyBox();
    pModel->AddBounds(box, pMatrices, MatrixCount());
    return true;
}

bool Entity::ContainModel(EntityCollisionContext* pECC, const MeshDescriptor& desc, const ResourceHandle& hModel,
                          int index)
{
    AxisAlignedBoundingBox box;
    if (!ModelWorldBox(hModel, box) || !static_cast<ContainContext*>(pECC->m_pQuery)->m_Box.Intersect(box))
        return false;
    return CollideContainGM(pECC, desc, hModel, index);
}

bool Entity::CollideModel(EntityCollisionContext* pECC, const MeshDescriptor& desc, const ResourceHandle& hModel,
                          int index)
{
    AxisAlignedBoundingBox box;
    RayCollisionContext& ray = *static_cast<RayCollisionContext*>(pECC->m_pQuery);
    if (!ModelWorldBox(hModel, box) || !(ray.*ray.m_pfnBoxTest)(box))
        return false;
    return CollideContainGM(pECC, desc, hModel, index);
}

bool Entity::CollideContainGM(EntityCollisionContext* pECC, const MeshDescriptor& desc, const ResourceHandle& hModel,
                              int index)
{
    GeometryModelContext ctx;
    ctx.meshindex = s32(index);
    ctx.lod = m_iMeshLOD;
    ctx.pMatrices = Matrices();
    ctx.pBones = SkeletonBones();
    ctx.pOwner = this;
    ctx.pECC = pECC;
    ctx.clipflags = 0;
    RenderModel(ctx, desc, hModel);
    return pECC->m_bHit != 0;
}
