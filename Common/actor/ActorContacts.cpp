// The material effects (sounds, particles) an actor starts where a new contact touches a surface.

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/anim/Skeleton.h"
#include "Common/effects/CollisionEffects.h"
#include "Common/effects/ContactMaterial.h"
#include "Common/effects/MaterialEffect.h"

namespace
{
// The collision type whose effects blend in over the transition that makes the contact.
constexpr s32 kBlendedCollision = 1;

// The material-effect table, when it is loaded.
MaterialEffect* LoadedEffectTable()
{
    const ResourceHandle h = MaterialEffect::Get();
    return h.IsValid() ? dynamic_cast<MaterialEffect*>(h.m_pResource->Lock()) : nullptr;
}
} // namespace

void Actor::CreateMaterialEffect(ActorAnchor* pAnchor, ActorAnchor* pPrevious)
{
    if (!pAnchor)
        return;
    if (pAnchor->m_Flags.TestFlag(ActorAnchor::EFFECT_CREATED) || pAnchor->m_aLayers.Count() == 0)
    {
        pAnchor->m_Flags.SetFlags(ActorAnchor::EFFECT_CREATED);
        return;
    }
    const Skeleton* pSkeleton = GetSkeleton();
    const AnchorPoint* pPoint = pSkeleton && pAnchor->m_iAnchor >= 0 && pAnchor->m_iAnchor < pSkeleton->AnchorPoints.Count()
                                    ? &pSkeleton->AnchorPoints[pAnchor->m_iAnchor]
                                    : nullptr;
    MaterialEffectContext ctx;
    ctx.m_nKind = pAnchor->m_iCollisionType;
    ctx.m_hObject = Handle<BaseObject>(this);
    ctx.m_hScene = GetScene();
    ctx.m_dwRootID = u32(SceneRootID());
    const Vector3& vNormal = pAnchor->m_Normal.m_vWorld;
    ctx.m_vPosition = pAnchor->m_Pos.m_vWorld;
    ctx.m_qOrientation.FromVectorVector(Vector3(0.0f, 0.0f, 1.0f), vNormal);
    ctx.m_vExtra = Vector3::Zero;
    // How far the surface leans from the anchor point's bone.
    const Matrix3* pMatrices = pPoint ? Matrices() : nullptr;
    if (pMatrices && pPoint->mBone >= 0 && pPoint->mBone < MatrixCount())
        ctx.m_fAngle = vNormal.AngleWith(pMatrices[pPoint->mBone].GetColumn(2));
    for (int i = 0; i < pAnchor->m_aLayers.Count() && ctx.m_nLayers < MaterialEffectContext::kMaxLayers; ++i)
    {
        ContactMaterial material;
        if (ContactMaterial::Read(pAnchor->m_aLayers[i].m_hMaterial, material))
            ctx.m_aLayers[ctx.m_nLayers++] = {material.m_iEffectClass, pAnchor->m_aLayers[i].m_fEffectWeight};
    }
    // The effect of the actor's material-effect set for the anchor point; none outside the sets.
    const int iSet = m_iMaterialEffectSet;
    if (pPoint && iSet >= 0 && iSet < pSkeleton->m_aMaterialEffectSet.Count() &&
        pPoint->m_MaterialEffect < pSkeleton->m_aMaterialEffectSet[iSet].m_aEffect.Count())
        ctx.m_nFirstEffectClass = pSkeleton->m_aMaterialEffectSet[iSet].m_aEffect[pPoint->m_MaterialEffect];
    ctx.m_nBone = pPoint ? pPoint->mBone : -1;
    const ActorEventAction* pAction = m_pAction;
    if (ctx.m_nKind == kBlendedCollision && pAction &&
        (pAction->GetClass() == ActorEventClassID::kTransition || pAction->GetClass() == ActorEventClassID::kMidblend))
    {
        const f32 fSpeed = m_pCurrASC ? m_pCurrASC->m_fSpeed : 1.0f;
        ctx.m_fFinal = fSpeed != 0.0f ? pAction->m_fDuration / fSpeed : pAction->m_fDuration;
    }
    // A contact that hands its effects over lets the new one renew them.
    CollisionEffects* pRenew = nullptr;
    if (pPrevious && pPrevious->m_pCollisionEffects && pPrevious->m_Flags.TestFlag(ActorAnchor::HAND_OVER_EFFECTS))
    {
        pRenew = pPrevious->m_pCollisionEffects;
        pPrevious->m_pCollisionEffects = nullptr;
    }
    if (MaterialEffect* pTable = LoadedEffectTable())
    {
        CollisionEffects* pRunning = pTable->RunCollision(ctx, pRenew);
        if (pRunning != pAnchor->m_pCollisionEffects)
            delete pAnchor->m_pCollisionEffects;
        pAnchor->m_pCollisionEffects = pRunning;
    }
    else
        delete pRenew;
    pAnchor->m_Flags.SetFlags(ActorAnchor::EFFECT_CREATED);
}
