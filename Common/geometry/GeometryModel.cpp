/*
 * Implements the model's lookup and its draw path. Lock turns a handle into a locked model. Render
 * picks the appearance, fills the context's vertex fields, then either hands a MeshGeometry to the
 * context's callback or places and draws the model. The statics are scratch shared by every model
 * and face.
 */
#include "Common/geometry/GeometryModel.h"

#include <cmath>

#include "Common/base/Archive.h"
#include "Common/geometry/GeometryModelWorld.h"
#include "Common/geometry/SecondaryController.h"
#include "Common/render/Transformer.h"

VEK_DEFINE_ABSTRACT_CLASS(GeometryModel, Resource, "GeometryModel")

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

void GeometryModel::Serialize(Archive& ar)
{
    // Any load through this method fails the archive; saving writes nothing.
    if (ar.IsLoading())
        ar.Fail();
}

void GeometryModel::AddBounds(AxisAlignedBoundingBox& box, const Matrix3* pBoneMatrices, int nMatrices) const
{
    // An out-of-range bone falls back to matrix 0, so at least one matrix is needed. For example,
    // m_nBone 5 with 3 matrices uses pBoneMatrices[0].
    const int bone = m_nBone >= 0 && m_nBone < nMatrices ? m_nBone : 0;
    box.Add(m_Bounds, &pBoneMatrices[bone]);
}

const MeshAppearance* GeometryModel::Appearance(u32 i) const
{
    return i < u32(m_aAppearances.Count()) ? &m_aAppearances[int(i)] : nullptr;
}

const MeshTexSubstitution* GeometryModel::Substitutions(u16 vertex, int& n) const
{
    n = 0;
    // Vertex v's entries run from m_anSubstStart[v] up to m_anSubstStart[v+1], so the table needs
    // v+2 entries. For example, starts {0,2,5} give vertex 1 entries 2 to 4.
    if (vertex + 1 >= m_anSubstStart.Count())
        return nullptr;
    const int start = m_anSubstStart[vertex];
    const int end = m_anSubstStart[vertex + 1];
    // A bad or empty range gives null with n left at 0.
    if (start < 0 || end > m_aSubst.Count() || start >= end)
        return nullptr;
    n = end - start;
    return &m_aSubst[start];
}

void GeometryModel::GetVerticesTestSide(GeometryModelContext& ctx) const
{
    u32 n = u32(FullVertexCount());
    // A progressive model keeps ceil(count × factor) vertices, and a negative factor counts as 0.
    // For example, 100 vertices keep 33 at 0.33 and 34 at 0.334.
    if (IsProgressive() && ctx.lodfactor < 1.0f)
        n = u32(std::ceil(f32(n) * (ctx.lodfactor > 0.0f ? ctx.lodfactor : 0.0f)));
    ctx.lodvertices = n;
    ctx.pVertices = m_avPositions.Count() > 0 ? &m_avPositions[0] : nullptr;
    ctx.bModelVerts = 1;
    ctx.bWorldVerts = 0;
    ctx.bWorldLight = 0;
    ctx.bSecondary = 0;
}

void GeometryModel::Render(GeometryModelContext& ctx) const
{
    const MeshAppearance* pAppearance = Appearance(ctx.appearanceindex);
    if (!pAppearance)
        return;
    GetVerticesTestSide(ctx);
    MeshGeometry mesh;
    mesh.pModel = this;
    mesh.m_nStates = pAppearance->m_aStates.Count();
    mesh.m_pStates = mesh.m_nStates > 0 ? &pAppearance->m_aStates[0] : nullptr;
    mesh.pContext = &ctx;
    mesh.pVerts = ctx.pVertices;
    mesh.m_pTexCoords = m_aTexCoords.Count() > 0 ? &m_aTexCoords[0] : nullptr;
    // The callback takes the mesh instead of a draw, so placement, shadows and drawing are all
    // skipped.
    if (ctx.pECC)
    {
        ctx.pECC->m_pfnCallback(&mesh);
        return;
    }
    Place(ctx);
    if (GeometryModelWorld* pWorld = GeometryModelWorld::Get(); pWorld && ctx.pOwner)
        pWorld->ReceiveShadows(*ctx.pOwner);
    Draw(mesh);
}

void GeometryModel::Place(const GeometryModelContext& ctx)
{
    // Vertices already in world space, or a context without matrices, place the model with no
    // matrix; otherwise the model is placed by the context's bone matrix.
    const bool bBoneSpace = !ctx.bWorldVerts && ctx.pMatrices;
    Transformer::SetModelPos(bBoneSpace ? &ctx.pMatrices[ctx.boneindex] : nullptr, false, false, false);
}
