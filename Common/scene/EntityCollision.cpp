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
    // Vertex indices of the three corners after any collapse remapping; these are what FillFace
    // packs into the face identity.
    u16 m_anVertex[3];
    // Texture-coordinate indices of the same corners, adjusted by ResolveCorner alongside the
    // vertex indices.
    u16 m_anTexCoord[3];
};

// The corners of face i as the context's vertex count uses them, resolved into the face
// callbacks' scratch (MeshFace::remap and remapTex) and copied out; false for a face whose first
// two corners collapsed together.
bool FaceInUse(const MeshGeometry& mesh, int i, FaceCorners& out)
{
    const GeometryModel& model = *mesh.pModel;
    const MeshFace& face = model.MeshFaces[i];
    const int nInUse = mesh.pContext->lodvertices;
    // Remapping happens only when the model has levels of detail and the context draws fewer
    // vertices than the model holds. For example, 800 of 1000 vertices in use means remapping;
    // with all 1000 in use, the face's own indices are kept.
    const bool bCollapse = model.HasLod() && nInUse < model.Vertices.Count();
    for (int k = 0; k < 3; ++k)
    {
        MeshFace::remapTex[k] = face.m_anTexCoord[k];
        MeshFace::remap[k] = bCollapse ? model.ResolveCorner(face.m_anVertex[k], &MeshFace::remapTex[k], nullptr, nInUse)
                                       : face.m_anVertex[k];
        // The check runs once corner 1 is resolved, so such a face returns before corner 2 is ever
        // resolved. Only corners 0 and 1 are compared with each other.
        if (k == 1 && MeshFace::remap[0] == MeshFace::remap[1])
            return false;
    }
    // The results are copied out of the shared static scratch so that later faces cannot overwrite
    // them.
    for (int k = 0; k < 3; ++k)
    {
        out.m_anVertex[k] = MeshFace::remap[k];
        out.m_anTexCoord[k] = MeshFace::remapTex[k];
    }
    return true;
}

// The render states of the appearance the context draws; none for an appearance the model does
// not have.
const OneAllocArray<GMRenderState>* RenderStates(const MeshGeometry& mesh)
{
    const OneAllocArray<GMAppearance>& appearances = mesh.pModel->GMAppearances;
    const u32 index = mesh.pContext->appearanceindex;
    // The unsigned comparison keeps the appearance index within the model's appearances; any index
    // past the end gives null, and the callers then test no faces.
    return index < u32(appearances.Count()) ? &appearances[int(index)].GMRenderStates : nullptr;
}

// The run of faces of a render state, cut to the faces the model has.
void FaceRange(const MeshGeometry& mesh, const GMRenderState& state, int& first, int& end)
{
    const int nFaces = mesh.pModel->MeshFaces.Count();
    // Both bounds are cut to the face count. With 100 faces, a state starting at 90 with 20 faces
    // gives 90 to 100. A state starting at 120 gives the empty run 100 to 100.
    first = state.m_nFirstFace < nFaces ? state.m_nFirstFace : nFaces;
    end = first + state.m_nFaceCount < nFaces ? first + state.m_nFaceCount : nFaces;
}

// Only the first material of the state decides whether faces are also tested from the back.
bool TwoSided(const MaterialState& state)
{
    // A state with no materials counts as one-sided.
    if (state.m_nMatCount == 0)
        return false;
    ResourcePtr<Material> material(state.m_ahMat[0]);
    return material && material->TestFlags(Material::DoubleSided);
}

// The context's bone matrix, picked by its bone index; both callbacks use it to move between bone
// space and world space.
const Matrix3& BoneMatrix(const GeometryModelContext& ctx)
{
    return ctx.pMatrices[ctx.boneindex];
}

// The optional fields of a recorded face, by the query flags; the texture coordinates in the
// face's own corner order.
void FillFace(CollisionFace& face, const MeshGeometry& mesh, const GMRenderState& state, const FaceCorners& corners,
              u32 dwQueryFlags)
{
    const GeometryModelContext& ctx = *mesh.pContext;
    // Every recorded face is marked as a mesh face, whatever the flags ask for.
    face.m_nKind |= CollisionFace::MESH_FACE;
    if (dwQueryFlags & CollisionContext::FACE_MATERIALS)
        face.m_MaterialState = state.m_MaterialState;
    if (dwQueryFlags & CollisionContext::OWNER_HANDLE)
        face.m_hObject = Handle<BaseObject>(ctx.pOwner);
    if (dwQueryFlags & CollisionContext::FACE_ID)
    {
        // Packing example: corner 0 = 5, level 1, mesh 2 gives 5 | 1<<16 | 2<<24. Corner 0 takes
        // the low 16 bits, the level bits 16 to 23, and the descriptor index the top byte.
        face.m_adwFaceID[0] = u32(corners.m_anVertex[0]) | (ctx.lod << 16) | (ctx.meshindex << 24);
        // Corner 1 goes in the high half and corner 2 in the low half, so all three vertex indices
        // can be read back from the two words.
        face.m_adwFaceID[1] = (u32(corners.m_anVertex[1]) << 16) | corners.m_anVertex[2];
    }
    if (dwQueryFlags & CollisionContext::ROOT_ID)
        face.m_dwRootID = u32(ctx.pOwner->SceneRootID());
    if ((dwQueryFlags & 0x20) && mesh.pModel->TexCoords.Count() > 0)
    {
        // The texture coordinates are written as six consecutive floats, u and v for each corner
        // in turn, starting at the first vertex-data entry.
        f32* pUV = &face.m_aafVertexData[0][0];
        for (int k = 0; k < 3; ++k)
        {
            pUV[2 * k] = mesh.pTexCoords[corners.m_anTexCoord[k]].x;
            pUV[2 * k + 1] = mesh.pTexCoords[corners.m_anTexCoord[k]].y;
        }
    }
}

// Appends one gathered face with its corners in the given order.
void AppendFace(ContainContext& query, const MeshGeometry& mesh, const GMRenderState& state,
                const FaceCorners& corners, const Vector3* pWorld, const int* order)
{
    // When Append gives null, the face is dropped, but the caller has already set the hit flag.
    CollisionFace* pFace = query.m_aFaces.Append();
    if (!pFace)
        return;
    FaceCorners ordered;
    for (int k = 0; k < 3; ++k)
    {
        // The positions follow the given order, so kBack stores the corners as 0, 2, 1 and
        // reverses the winding.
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
    // Vertices already in world space need no bone; the box then stays as the query gave it.
    const Matrix3* pBone = ctx.bWorldVerts ? nullptr : &BoneMatrix(ctx);
    OrientedBoundingBox box = query.m_Box;
    if (pBone)
    {
        // The query box in the bone's space.
        box.m.InvertOrthogonal(*pBone);
        box.m.Multiply(query.m_Box.m);
        box.m.RemoveScale();
        // The half sizes are scaled by the bone's inverse scale because the orientation has had
        // its scale removed.
        box.size = query.m_Box.size * pBone->ooScale;
    }
    static constexpr int kFront[3] = {0, 1, 2};
    static constexpr int kBack[3] = {0, 2, 1};
    const OneAllocArray<GMRenderState>* pStates = RenderStates(*pMesh);
    for (int s = 0; pStates && s < pStates->Count(); ++s)
    {
        const GMRenderState& state = (*pStates)[s];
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
            // The intersection test runs in the vertices' own space, against the box made to match
            // it.
            if (!box.Intersect(a, b, c))
                continue;
            // A triangle callback that returns true rejects the face. It gets the corners in their
            // own space together with the bone, so it can place them itself.
            if (query.m_pfnTriangleCallback &&
                query.m_pfnTriangleCallback(a, b, c, bTwoSided, pBone, query.m_pTriangleData))
                continue;
            ecc.m_bHit = 1;
            // Faces are recorded in world space whichever space the test ran in.
            const Vector3 world[3] = {pBone ? pBone->TransformPoint(a) : a, pBone ? pBone->TransformPoint(b) : b,
                                      pBone ? pBone->TransformPoint(c) : c};
            AppendFace(query, *pMesh, state, corners, world, kFront);
            // A two-sided face is stored twice, once with each winding.
            if (bTwoSided)
                AppendFace(query, *pMesh, state, corners, world, kBack);
            // With ANY_HIT the first accepted face ends the query; TestDescriptors reads m_bStop
            // to skip the remaining descriptors.
            ecc.m_bStop = (query.m_dwFlags & CollisionContext::ANY_HIT) ? 1 : 0;
            if (ecc.m_bStop)
                return;
        }
    }
}

// Completes the ray context's record of a hit on a face tested in the given corner order.
void RecordHit(RayCollisionContext& query, CollisionFace* pRecord, const MeshGeometry& mesh,
               const GMRenderState& state, int i, const FaceCorners& corners, bool bTwoSided, bool bBack)
{
    const u32 dwFlags = query.m_dwFlags;
    if (pRecord)
    {
        // Both side bits are cleared first, so none is left from what the record held before.
        pRecord->m_nKind &= ~u32(CollisionFace::TWO_SIDED | CollisionFace::BACK_HIT);
        pRecord->m_nKind |= (bTwoSided ? CollisionFace::TWO_SIDED : 0u) | (bBack ? CollisionFace::BACK_HIT : 0u);
        FillFace(*pRecord, mesh, state, corners, dwFlags);
    }
    if (dwFlags & CollisionContext::HIT_NORMALS)
    {
        const Vector3* n[3];
        CompressedNormal::GetNormalPtrs(mesh.pModel->MeshFaces[i].m_dwNormals, n[0], n[1], n[2]);
        query.m_avVertexNormal[0] = *n[0];
        // For a back hit the corners were tested as a, c, b, so normals 1 and 2 are swapped to
        // match.
        query.m_avVertexNormal[1] = *n[bBack ? 2 : 1];
        query.m_avVertexNormal[2] = *n[bBack ? 1 : 2];
    }
}

// Tests the faces of one render state against the ray, the back side too for a two-sided
// material; true when the query wants no more.
bool CollideState(RayCollisionContext& query, EntityCollisionContext& ecc, const MeshGeometry& mesh,
                  const GMRenderState& state)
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
        // The ray context's own triangle test runs through a member pointer and hands back the
        // record to fill in.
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
    // Bone-space vertices are met by moving the ray into bone space for the duration of the tests.
    const bool bMoved = !ctx.bWorldVerts;
    if (bMoved)
    {
        Matrix3 inverse;
        inverse.InvertOrthogonal(BoneMatrix(ctx));
        query.InverseTransform(BoneMatrix(ctx), inverse);
    }
    const OneAllocArray<GMRenderState>* pStates = RenderStates(*pMesh);
    for (int s = 0; pStates && s < pStates->Count(); ++s)
        if (query.IsCollidable((*pStates)[s].m_MaterialState) && CollideState(query, ecc, *pMesh, (*pStates)[s]))
            break;
    if (bMoved)
    {
        // The world ray is restored and the context set up again, so the next mesh does not start
        // from a ray that has already been moved into this bone's space.
        query.m_Ray = query.m_WorldRay;
        query.SetupContext(false);
        query.m_dwState &= ~u32(RayCollisionContext::IN_OBJECT_SPACE);
    }
}
}

// ---- Entity ----

bool Entity::TestDescriptors(EntityCollisionContext& request, ModelTest pfnTest)
{
    // Every descriptor's model is taken at the entity's current level of detail.
    int n = 0;
    const MeshDescriptor* pDesc = MeshDescriptors(n);
    bool bHit = false;
    for (int i = 0; i < n; ++i)
        if ((this->*pfnTest)(&request, pDesc[i], pDesc[i].ahGeometryModel[m_iMeshLOD], i))
        {
            // A stopping query returns at once. Otherwise the loop goes on and reports whether any
            // model was hit.
            if (request.m_bStop)
                return true;
            bHit = true;
        }
    return bHit;
}

bool Entity::ContainPassesBy(ContainContext& ctx)
{
    // Hidden entities, entities whose bounds the box misses, and entities at the hidden level of
    // detail are skipped without touching their meshes.
    return IsHidden() || !ctx.m_Box.Intersect(m_Bounds) || m_iMeshLOD >= kHiddenLOD;
}

bool Entity::Contain(ContainContext& ctx)
{
    if (ContainPassesBy(ctx))
        return false;
    EntityCollisionContext request;
    request.m_pfnCallback = ContainGMCB;
    request.m_pQuery = &ctx;
    return TestDescriptors(request, &Entity::ContainModel);
}

bool Entity::RayPassesBy(RayCollisionContext& ctx)
{
    // Same rejection as for containment, but using the ray context's own box test.
    return IsHidden() || !(ctx.*ctx.m_pfnBoxTest)(m_Bounds) || m_iMeshLOD >= kHiddenLOD;
}

bool Entity::Collide(RayCollisionContext& ctx)
{
    if (RayPassesBy(ctx))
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
    // A model that fails to lock, an entity with no matrices, or a model needing more bones than
    // the entity provides gives no box, and that model is skipped.
    if (!pModel || !pMatrices || pModel->BonesNeeded() > MatrixCount())
        return false;
    // The box starts empty and grows by the model's bounds under the entity's matrices.
    box = EmptyBox();
    pModel->AddBounds(box, pMatrices);
    return true;
}

bool Entity::ContainModel(EntityCollisionContext* pECC, const MeshDescriptor& desc, const ResourceHandle& hModel,
                          int index)
{
    AxisAlignedBoundingBox box;
    // The cheap world-box test comes before the model is run through the drawing path.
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
    // Drawing the model passes its vertices to the request's callback, which sets m_bHit. Nothing
    // here clears the flag between descriptors of the same request, so once it is set, later calls
    // also return true.
    RenderModel(ctx, desc, hModel);
    return pECC->m_bHit != 0;
}
