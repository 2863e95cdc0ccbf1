/*
 * Implements the model resource's lookup, bounds and accessors, and the path that draws or tests
 * an instance. Render picks the context's appearance, fills the context's vertex fields through
 * GetVertices and wraps them in a MeshGeometry. With a collision request it passes that to the
 * request's callback. Otherwise it places the model, sets up the shadows it receives, then calls
 * Draw; this order lets Draw rely on the model position already being set. Loading through
 * Serialize always fails.
 */
#include "Common/scene/GeometryModel.h"

#include <cmath>

#include "Common/base/Archive.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Entity.h"
#include "Common/scene/EntityCollision.h"
#include "Common/scene/Scene.h"
#include "Common/scene/ShadowVolume.h"

VEK_DEFINE_ABSTRACT_CLASS(GeometryModel, Resource, "GeometryModel")

const GeometryModel* GeometryModel::Lock(const ResourceHandle& h)
{
    if (h.IsNull())
        return nullptr;
    Resource* p = h->Lock();
    // A locked resource that is not a GeometryModel or a subclass of it gives null.
    return p && p->IsA(CLASSOF(GeometryModel)) ? static_cast<const GeometryModel*>(p) : nullptr;
}

void GeometryModel::Serialize(Archive& ar)
{
    if (ar.IsLoading())
        ar.Fail();
}

void GeometryModel::AddBounds(AxisAlignedBoundingBox& box, const Matrix3* pBoneMatrices, int nMatrices) const
{
    // For example, m_nBone 5 with 3 matrices uses matrix 0.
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
    // The start table has one entry more than there are vertices. With starts {0, 2, 5}, vertex 1
    // gives 3 substitutions from index 2, and vertex 2 gives null.
    if (vertex + 1 >= m_anSubstStart.Count())
        return nullptr;
    const int start = m_anSubstStart[vertex];
    const int end = m_anSubstStart[vertex + 1];
    if (start < 0 || end > m_aSubst.Count() || start >= end)
        return nullptr;
    n = end - start;
    return &m_aSubst[start];
}

void GeometryModel::GetVertices(GeometryModelContext& ctx) const
{
    u32 n = u32(FullVertexCount());
    if (IsProgressive() && ctx.m_fLODBlend < 1.0f)
        n = u32(std::ceil(f32(n) * (ctx.m_fLODBlend > 0.0f ? ctx.m_fLODBlend : 0.0f)));
    ctx.m_nVertexCount = n;
    ctx.m_pVertices = m_avPositions.Count() > 0 ? &m_avPositions[0] : nullptr;
    ctx.m_bOwnVertices = 1;
    ctx.m_bWorldSpace = 0;
    ctx.m_bSkinned = 0;
    ctx.m_bPhysics = 0;
}

void GeometryModel::Render(GeometryModelContext& ctx) const
{
    const MeshAppearance* pAppearance = Appearance(ctx.m_nAppearance);
    if (!pAppearance)
        return;
    GetVertices(ctx);
    MeshGeometry mesh;
    mesh.m_pModel = this;
    mesh.m_nStates = pAppearance->m_aStates.Count();
    mesh.m_pStates = mesh.m_nStates > 0 ? &pAppearance->m_aStates[0] : nullptr;
    mesh.m_pContext = &ctx;
    mesh.m_pPositions = ctx.m_pVertices;
    mesh.m_pTexCoords = m_aTexCoords.Count() > 0 ? &m_aTexCoords[0] : nullptr;
    if (ctx.pECC)
    {
        ctx.pECC->m_pfnCallback(&mesh);
        return;
    }
    Place(ctx);
    ReceiveShadows(ctx);
    Draw(mesh);
}

void GeometryModel::Place(const GeometryModelContext& ctx)
{
    const bool bBoneSpace = !ctx.m_bWorldSpace && ctx.m_pBoneMatrices;
    // Vertices in world space, or a context without bone matrices, take the identity position.
    Transformer::SetModelPos(bBoneSpace ? &ctx.m_pBoneMatrices[ctx.m_nBone] : nullptr, false, false, false);
}

void GeometryModel::ReceiveShadows(const GeometryModelContext& ctx)
{
    Entity* owner = ctx.m_pOwner;
    if (!g_bShadowsOnEntities || !owner || !owner->m_pSceneGraphNode)
        return;
    if (auto* scene = dynamic_cast<Scene*>(owner->GetScene().Ptr()))
        scene->EnableShadows(owner->m_Bounds, Handle<BaseTarget>(owner));
}
