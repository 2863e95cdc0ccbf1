// Preparing one instance of a model for drawing or collision: the vertices kept at the wanted
// detail, the morph targets weighted by the owner's animation, skinning with blending towards each
// bone's parent, and the secondary physics of loose parts. The results go into the shared buffers.

#include <cstring>

#include "Common/anim/AnimObject.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/geometry/SecondaryController.h"

namespace
{
// A made controller runs after every other controller of its owner.
constexpr u32 kLastPriority = 0xFFFFFFFF;

// The morph-weight channel kind.
constexpr u8 kMorphWeightKind = 3;

// The weight of the bone's own rotation by blend kind; kinds from kUnmixedKind on use the bone's
// own matrix as it is.
constexpr f32 kBlendWeights[] = {0.125f, 0.25f, 0.375f, 0.5f, 0.75f};
constexpr u16 kUnmixedKind = 5;

// The vertex count at detail factor f between the stored counts, rounded to nearest, halves up.
// A factor outside 0 to 1 (or not a number) is held to the nearest end, so the count never
// leaves the stored range.
int LodVertexCount(const u16* pCounts, int levels, f32 f)
{
    f = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
    const f32 x = f * f32(levels);
    int i = int(x);
    if (i < 0)
        i = 0;
    if (i >= levels)
        return pCounts[levels];
    const f32 t = x - f32(i);
    const f32 c = f32(pCounts[i]) + t * f32(int(pCounts[i + 1]) - int(pCounts[i]));
    return int(u16(int(c + 0.5f)));
}

// The owner's secondary-physics controller of the model, or null.
SecondaryController* OwnSecondary(AnimObject& owner, const GeometryModel& model)
{
    for (Handle<BaseController> c = owner.GetFirstController(); c.IsValid(); c = c->GetNext())
        if (c->IsA(CLASSOF(SecondaryController)))
        {
            auto* p = static_cast<SecondaryController*>(c.Ptr());
            if (p->GetGeometryModel().m_pResource == &model)
                return p;
        }
    return nullptr;
}

// A new controller on the owner, after everything else it has, bound to the model's data; null
// when the data cannot be bound (the controller is destroyed again, so none is left unbound).
SecondaryController* MakeSecondary(AnimObject& owner, SecondaryData* pData)
{
    Handle<BaseController> h = BaseController::Create(CLASS_SECONDARY_CONTROLLER);
    if (h.IsNull() || !h->IsA(CLASSOF(SecondaryController)))
        return nullptr;
    h->SetOwner(Handle<ControlledObject>(&owner), kLastPriority);
    auto* p = static_cast<SecondaryController*>(h.Ptr());
    if (!p->Create(pData))
    {
        p->Destroy();
        return nullptr;
    }
    if (p->GetData() != pData)
        AssertDialog("hSC->GetData() == m_pSecondary", __FILE__, __LINE__);
    return p;
}
} // namespace

void GeometryModel::GetVertices(GeometryModelContext& ctx) const
{
    ctx.bModelVerts = 1;
    ctx.bWorldVerts = 0;
    ctx.bWorldLight = 0;
    ctx.bSecondary = 0;
    ctx.pVertices = Vertices.Count() > 0 ? &Vertices[0] : nullptr;
    ctx.lodvertices = m_pLodVertexRemap && m_pLodVertexCounts
                          ? LodVertexCount(m_pLodVertexCounts, m_nLodLevels, ctx.lodfactor)
                          : Vertices.Count();

    if (MorphTargets.Count() > 0 && ctx.pOwner)
    {
        f32 weights[kMaxMorphTargets] = {};
        DOFdescriptor request[kMaxMorphTargets];
        const int n = MorphTargets.Count() < kMaxMorphTargets ? MorphTargets.Count() : kMaxMorphTargets;
        for (int k = 0; k < n; ++k)
            request[k] = {&weights[k], (u32(MorphTargets[k].m_nChannel) << 16) | (u32(ctx.boneindex) & 0xFFFF),
                          kMorphWeightKind};
        DOFcompositor dof{Flags(0), request, n, 0.0f, 0.0f};
        ctx.pOwner->CompositeDOF(dof);
        if (Morph(weights))
        {
            ctx.bModelVerts = 0;
            ctx.pVertices = VertexBuffer;
        }
    }
    if (SkinStream.Count() > 0)
    {
        Skin(ctx);
        ctx.bWorldVerts = 1;
        ctx.bWorldLight = 1;
        ctx.bModelVerts = 0;
        ctx.pVertices = VertexBuffer;
    }
    if (m_bHasSecondary && Physics(ctx))
    {
        ctx.bSecondary = 1;
        ctx.bWorldVerts = 1;
        ctx.bModelVerts = 0;
        ctx.pVertices = VertexBuffer;
    }
}

bool GeometryModel::Morph(const f32* pWeights) const
{
    bool bAny = false;
    if (Vertices.Count() == 0)
        return false;
    const int n = MorphTargets.Count() < kMaxMorphTargets ? MorphTargets.Count() : kMaxMorphTargets;
    for (int k = 0; k < n; ++k)
    {
        if (pWeights[k] == 0.0f)
            continue;
        const MorphTarget& target = MorphTargets[k];
        if (target.m_aDeltas.Count() == 0)
        {
            AssertDialog("nDeltas and pDelta", __FILE__, __LINE__);
            continue;
        }
        if (!bAny)
            std::memcpy(VertexBuffer, &Vertices[0], sizeof(Vector3) * size_t(Vertices.Count()));
        bAny = true;
        for (int d = 0; d < target.m_aDeltas.Count(); ++d)
        {
            const MorphDelta& delta = target.m_aDeltas[d];
            VertexBuffer[delta.m_dwVertex] += delta.m_vOffset * pWeights[k];
        }
    }
    return bAny;
}

void GeometryModel::Skin(const GeometryModelContext& ctx) const
{
    const Vector3* pSource = ctx.pVertices;
    const u16* p = &SkinStream[0];
    const u16* pEnd = p + SkinStream.Count();
    if (pEnd - p < 2)
        return;
    const u16 b0 = p[0], b1 = p[1];
    p += 2;
    for (u32 b = b0; b <= b1 && p < pEnd; ++b)
    {
        const Matrix3& own = ctx.pMatrices[b];
        Matrix3 blended = own;
        for (u16 groups = *p++; groups > 0 && pEnd - p >= 2; --groups)
        {
            const u16 kind = p[0];
            const u16 n = p[1];
            p += 2;
            const u16* pGroupEnd = pEnd - p >= n ? p + n : pEnd;
            const Matrix3* pMatrix = &own;
            if (kind < kUnmixedKind)
            {
                const s16 parent = ctx.pBones[b].Parent;
                // A blended group on a root bone is reported and moved by the bone's own matrix.
                if (parent < 0)
                    AssertDialog("rGMC.pBones[i].Parent>=0", __FILE__, __LINE__);
                else
                {
                    blended.LerpRotation(ctx.pMatrices[parent], own, kBlendWeights[kind]);
                    pMatrix = &blended;
                }
            }
            for (; p < pGroupEnd && int(*p) < ctx.lodvertices; ++p)
                VertexBuffer[*p] = pMatrix->TransformPoint(pSource[*p]);
            p = pGroupEnd;
        }
    }
}

void GeometryModel::AddBounds(AxisAlignedBoundingBox& box, const Matrix3* pBoneMatrices) const
{
    for (int i = 0; i < GeometryBounds.Count(); ++i)
        box.Add(GeometryBounds[i].m_Box, &pBoneMatrices[GeometryBounds[i].m_dwBone]);
}

bool GeometryModel::Physics(GeometryModelContext& ctx) const
{
    if (!ctx.pOwner)
        return false;
    SecondaryController* pController = OwnSecondary(*ctx.pOwner, *this);
    // Collision queries use the model as it is until a draw has made its controller.
    if (!pController && ctx.pECC)
        return false;
    if (!pController && !(pController = MakeSecondary(*ctx.pOwner, m_pSecondary)))
        return false;
    if (pController->IsDisabled())
        return false;
    pController->m_flags.SetFlags(SecondaryController::CONTROLLER_USED);
    const Matrix3* pMatrix = ctx.bWorldVerts || !ctx.pMatrices ? nullptr : &ctx.pMatrices[ctx.boneindex];
    pController->GenerateVerts(ctx.pVertices, VertexBuffer, pMatrix, u16(ctx.lodvertices));
    hCurSC = Handle<SecondaryController>(pController);
    return true;
}
