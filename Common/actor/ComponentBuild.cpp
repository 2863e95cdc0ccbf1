// Building the action: when a chain has passed every component and reaches a full anchor, the
// state of its component list context becomes the chain of events the actor will play: a
// transition (or a midblend when the new state continues the same animation), optionally
// followed by a cutback, carrying the next anchor, the motions the components chose and the data
// they added; then each component that takes part adds its own contribution.

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Component.h"
#include "Common/actor/Evaluator.h"
#include "Common/anim/AnimState.h"
#include "Common/base/Diagnostics.h"

namespace
{
// A midblend that starts where a cutback begins stops just before it.
constexpr f32 kBeforeCutback = 0.01f;

template <class T>
T* NewEvent(u32 dwClassID)
{
    return static_cast<T*>(ActorEvent::CreateActorEvent(dwClassID));
}

f32 AnimTime(const AnimStateContext* pASC)
{
    return pASC && pASC->m_pAC ? pASC->m_pAC->mTime : 0.0f;
}

int AnimIndex(const AnimStateContext* pASC)
{
    return pASC && pASC->m_pAC ? pASC->m_pAC->mAnim : -1;
}

f32 TargetDuration(const ComponentListContext& clc)
{
    const TransListContext* pTLC = clc.GetTLC();
    const Animation* pAnim = pTLC ? Actor::LoadedAnimation(pTLC->m_iSkeleton, AnimIndex(clc.m_pToASC)) : nullptr;
    return pAnim ? pAnim->mDuration : 0.0f;
}

// Anchor event i of the target animation; null when it is not one.
const AnchorEvent* TargetAnchorEvent(const ComponentListContext& clc, int i)
{
    const TransListContext* pTLC = clc.GetTLC();
    const Animation* pAnim = pTLC ? Actor::LoadedAnimation(pTLC->m_iSkeleton, AnimIndex(clc.m_pToASC)) : nullptr;
    if (!pAnim || i < 0 || i >= pAnim->m_apEvent.Count() || pAnim->m_apEvent[i]->ClassID() != EventClassID::kAnchor)
        return nullptr;
    return static_cast<const AnchorEvent*>(pAnim->m_apEvent[i]);
}

// A clean copy of the anchor, field for field (its chain and running effects aside).
ActorAnchor* CopyAnchor(const ActorAnchor& src)
{
    auto* pCopy = new ActorAnchor(src.m_iAnchor, src.m_iEvent);
    pCopy->Init(src);
    pCopy->m_Flags = src.m_Flags;
    pCopy->m_iCollisionType = src.m_iCollisionType;
    pCopy->m_vVelocity = src.m_vVelocity;
    pCopy->m_vDisplacement = src.m_vDisplacement;
    return pCopy;
}

// The transition of the chain: from the source's animation into a new state context.
ActorEventActionTransition* BuildTransition(ComponentListContext& clc)
{
    auto* pTransition = NewEvent<ActorEventActionTransition>(ActorEventClassID::kTransition);
    for (const auto& [dwBit, pfTime] : {std::pair{u32(ComponentListContext::VALID_EXTRA_TIME_A), &clc.m_fExtraTimeA},
                                        std::pair{u32(ComponentListContext::VALID_EXTRA_TIME_B), &clc.m_fExtraTimeB}})
        if (!clc.IsValid(dwBit))
        {
            *pfTime = 0.0f;
            clc.m_dwCalcFlags |= dwBit;
        }
    pTransition->Init(AnimIndex(clc.m_pFromASC), AnimTime(clc.m_pFromASC), clc.m_fTransTime, clc.m_fExtraTimeA,
                      clc.m_fExtraTimeB);
    if (pTransition->m_pToASC)
        AssertDialog("!m_pToASC", __FILE__, __LINE__);
    auto* pTo = new AnimStateContext;
    pTo->CopyFrom(*clc.m_pToASC);
    pTo->CreateAC(*clc.m_pToASC->m_pAC);
    pTo->m_iNextEvent = clc.m_iCAE + 1;
    pTransition->m_pToASC = pTo;
    pTransition->m_ToPose.SetWorld(clc.CalcCAEBP(false));
    pTransition->m_ToCentre.SetWorld(clc.CalcCAECP(false));
    TransListContext* pTLC = clc.GetTLC();
    if (clc.m_pTC->m_iNestLevel == 0 && clc.m_pTC->m_iFromAnchorTime == 0 && pTLC && pTLC->m_pCapturedPose)
    {
        pTransition->TakeCapture(pTLC->m_pCapturedPose);
        pTLC->m_pCapturedPose = nullptr;
    }
    return pTransition;
}

// The midblend of the chain: the same animation on from the source's time.
ActorEventActionMidblend* BuildMidblend(ComponentListContext& clc)
{
    f32 t = AnimTime(clc.m_pToASC);
    const f32 d = TargetDuration(clc);
    const AnchorEvent* pCAE = TargetAnchorEvent(clc, clc.m_iCAE);
    if (clc.m_fCBFraction < 1.0f && clc.m_iCAEAnchorTime == 2 && pCAE &&
        Animation::WithinTimePeriod(clc.m_fCBStart, pCAE->GetAnchorTime(1), pCAE->GetAnchorTime(2), d))
        t = clc.m_fCBStart - kBeforeCutback;
    auto* pMidblend = NewEvent<ActorEventActionMidblend>(ActorEventClassID::kMidblend);
    const f32 fFrom = AnimTime(clc.m_pFromASC);
    pMidblend->Init(AnimIndex(clc.m_pFromASC), fFrom, Animation::GetTimeSpan(fFrom, t, d), 0.0f, 0.0f);
    for (int i = 0; i < 2; ++i)
    {
        pMidblend->m_afFromBlend[i] = clc.m_pFromASC->m_afBlend[i];
        pMidblend->m_afToBlend[i] = clc.m_pToASC->m_afBlend[i];
    }
    pMidblend->m_fFromSpeed = clc.m_pFromASC->m_fSpeed;
    pMidblend->m_fToSpeed = clc.m_pToASC->m_fSpeed;
    pMidblend->m_FromPose.SetWorld(clc.m_FromBP);
    pMidblend->m_ToPose.SetWorld(clc.CalcCAEBP(false));
    return pMidblend;
}

// What every bridge hands the actor: velocities, stick zone, directions, the next anchor, and
// clones of the chosen motions and data (pushed at the front, so in reverse order), with the
// velocity at the CAE (data 1) and the target's speed (data 9) unless a component gave them.
void FillBridge(ComponentListContext& clc, ActorEventActionBridge& bridge)
{
    bridge.m_vVelocityLEGACY = clc.CalcCAEVelocityLEGACY(false);
    bridge.m_vVelocity = clc.CalcCAEVelocity(false);
    bridge.m_MapZone = clc.m_pTC->m_MapZone;
    const u32 dwFlags = clc.m_dwTransFlags;
    bridge.m_ActionFlags = Flags8(u8(((dwFlags & AnimStateTransition::kActionFlagA) ? 0x1 : 0) |
                                     ((dwFlags & AnimStateTransition::kActionFlagB) ? 0x2 : 0)));
    bridge.m_qFromDirection = clc.m_qFromDirection;
    bridge.m_qToDirection = clc.m_qDirection;
    bridge.m_iAnchorEvent = clc.m_iCAE;
    if (bridge.m_pNextAnchor)
        AssertDialog("!m_pNextAnchor", __FILE__, __LINE__);
    if (const ActorAnchor* pNAE = clc.CalcNAEAnchor(false))
    {
        bridge.m_pNextAnchor = CopyAnchor(*pNAE);
        bridge.m_pNextAnchor->m_dwStage = 1;
    }
    if (clc.m_pMotion)
        clc.ValidateCAEMotion(false);
    for (const ActorEventMotion* p = clc.m_pMotion; p; p = p->NextMotion())
    {
        auto* pClone = static_cast<ActorEventMotion*>(p->Clone());
        pClone->m_pNext = bridge.m_pPendingMotion;
        bridge.m_pPendingMotion = pClone;
    }
    for (const ActorEventData* p = clc.m_pData; p; p = p->NextData())
    {
        auto* pClone = static_cast<ActorEventData*>(p->Clone());
        pClone->m_pNext = bridge.m_pPendingData;
        bridge.m_pPendingData = pClone;
    }
    auto push = [&](u32 dwDataID) -> AEData* {
        auto* pData = NewEvent<ActorEventData>(ActorEventClassID::kData);
        pData->Init(dwDataID);
        pData->m_pNext = bridge.m_pPendingData;
        bridge.m_pPendingData = pData;
        return pData->m_pAEData;
    };
    const bool bHasVelocity = bridge.m_pPendingData && bridge.m_pPendingData->FindFirstData(ActorEventData::DATA_ID_CAE_VELOCITY);
    if (!bHasVelocity)
        if (auto* pItem = static_cast<AEDataTupleVector3*>(push(ActorEventData::DATA_ID_CAE_VELOCITY)))
            pItem->m_Value.SetWorld(clc.CalcCAEVelocity(false));
    const bool bHasSpeed = bridge.m_pPendingData->FindFirstData(ActorEventData::DATA_ID_TARGET_SPEED);
    if (!bHasSpeed)
        if (auto* pItem = static_cast<AEDataFloat*>(push(ActorEventData::DATA_ID_TARGET_SPEED)))
            pItem->m_fValue = clc.m_pToASC->m_fSpeed;
}

// The cutback after the main action: the stretch of the target animation it cuts passes within
// its blend time.
ActorEventActionCutback* BuildCutback(ComponentListContext& clc)
{
    auto* pCutback = NewEvent<ActorEventActionCutback>(ActorEventClassID::kCutback);
    pCutback->Init(AnimIndex(clc.m_pToASC), clc.m_fCBStart, clc.m_fCBBlend, 0.0f, 0.0f);
    pCutback->m_fAnimTime = clc.m_fCBEnd;
    pCutback->m_iAnchorEvent = clc.CalcCB();
    pCutback->m_ToPose.SetWorld(clc.CalcCBBP());
    pCutback->m_ToCentre.SetWorld(clc.CalcCBCP());
    // A cut of no blend time ends at once: its rate does not matter, and is kept finite.
    pCutback->m_fRate = clc.m_fCBBlend > 0.0f ? clc.m_fCBLength / clc.m_fCBBlend : 1.0f;
    return pCutback;
}
} // namespace

ActorEventAction* Component::BuildAction(ComponentListContext& clc)
{
    const TransListContext* pTLC = clc.GetTLC();
    // The cutback's times, when one is set, for the midblend's end and the cutback itself.
    if (clc.m_fCBFraction < 1.0f)
        clc.CalcCB();
    const bool bMidblend = ComponentListContext::IsMidblend(pTLC ? pTLC->m_iSkeleton : -1, clc.m_iFromAE,
                                                            *clc.m_pFromASC, clc.m_iCAE, *clc.m_pToASC,
                                                            clc.m_dwTransFlags);
    ActorEventActionBridge* pBridge = bMidblend ? static_cast<ActorEventActionBridge*>(BuildMidblend(clc))
                                                : static_cast<ActorEventActionBridge*>(BuildTransition(clc));
    FillBridge(clc, *pBridge);
    if (clc.m_fCBFraction < 1.0f)
        pBridge->m_pNext = BuildCutback(clc);
    const int n = clc.m_pTC->m_papComponents ? clc.m_pTC->m_papComponents->Count() : 0;
    for (int i = 0; i < n; ++i)
    {
        const Component* pComponent = At(*clc.m_pTC->m_papComponents, i);
        if (pComponent && pComponent->WillBuild(clc))
            pComponent->Build(clc, *pBridge);
    }
    return pBridge;
}
