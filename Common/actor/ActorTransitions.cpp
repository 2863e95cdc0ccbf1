// The actor at the anchor events of its animation: the anchor bookkeeping, the choice and the
// mirroring of the transition list, and what each transition's evaluation prepares before its
// target state's components run (Component.cpp) and does with their result.

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/Interruption.h"
#include "Common/actor/ManipulateController.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/Inventory.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Camera.h"

namespace
{
// Messages the actor sends.
constexpr u32 kMsgLinkedAnchor = 0x8000C;   // to the object a new contact is linked to
// Its payload is the major animation's index, as ReEnterDynamicMovement sends it.
constexpr u32 kMsgDynamicAgain = 0x12000D;  // to itself, for the AI: dynamic movement resumes
// The following camera, when it plays the character's camera animations, blends into the
// follow mode over this time as dynamic movement resumes.
constexpr f32 kCameraResumeBlend = 0.5f;
// The controller classes the actor looks for.
constexpr u32 kManipulateObjectControllerClass = 2003;
// A window entered at its start leaves the old animation just after the current time.
constexpr f32 kWindowLeaveDelay = 0.01f;
// The sides an anchor point or a state is authored for (AnchorPoint::m_Info, AnimState::m_Flags).
constexpr u16 kSideFlags = AnimState::MirrorSideA | AnimState::MirrorSideB;

// The time index of three flag bits from the shift: their lowest set bit; -1 for none.
int TimeIndex(u32 dwFlags, int iShift)
{
    // The three bits name anchor time 0, 1 or 2. For example, with flags 0x60 and shift 4: (0x60
    // >> 4) & 7 = 6 (binary 110), whose lowest set bit gives index 1.
    return LowestBitIdx((dwFlags >> iShift) & 0x7);
}

// The next anchor the first transition or midblend of the chain holding one hands over.
ActorAnchor* TakeBridgeAnchor(ActorEventAction* pChain)
{
    // Non-bridge actions are skipped. Only the first bridge that still holds a next anchor gives
    // it up. Its pointer is cleared, so ownership passes to the caller and the anchor keeps a
    // single holder.
    for (ActorEventAction* p = pChain; p; p = p->NextAction())
    {
        if (p->GetClass() != ActorEventClassID::kTransition && p->GetClass() != ActorEventClassID::kMidblend)
            continue;
        auto* pBridge = static_cast<ActorEventActionBridge*>(p);
        if (ActorAnchor* pAnchor = pBridge->m_pNextAnchor)
        {
            pBridge->m_pNextAnchor = nullptr;
            return pAnchor;
        }
    }
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The anchor event

void Actor::OnAnchorEvent(const AnchorEvent& e, int index)
{
    // An event without AnchorEnd is an intermediate contact and only advances the anchors. A
    // non-dynamic actor ignores such events and re-enters dynamic movement at an end event, then
    // carries on as a dynamic one.
    const bool bTransitionPoint = e.m_AnchorFlags.TestFlags(BaseAnchorEvent::AnchorEnd) != 0;
    if (!IsDynamic())
    {
        if (!bTransitionPoint)
            return;
        ReEnterDynamicMovement(e, index);
    }
    // The skeleton's anchor index, mirrored when the current animation plays mirrored.
    const int iAnchor = PlayedAnchor(int(e.m_nAnchor));
    if (!bTransitionPoint)
    {
        AdvanceIntermediateAnchor();
        return;
    }
    // A next anchor already at this point is reused. Any other one is replaced by a fresh anchor
    // placed at the point's bone.
    if (!m_pNextAnchor || m_pNextAnchor->m_iAnchor != iAnchor)
    {
        delete m_pNextAnchor;
        m_pNextAnchor = NewAnchorAtPoint(iAnchor);
    }
    m_pNextAnchor->m_dwStage = 2;
    m_pNextAnchor->m_iEvent = index;
    if (m_pNextAnchor->m_Flags.TestFlag(ActorAnchor::LINKED) && m_pNextAnchor->m_hLink.IsValid())
    {
        // The upper half holds the complement of the anchor and the low 16 bits the skeleton. For
        // example, anchor 3 and skeleton 5 give (0xFFFFFFFC << 16) | 5 = 0xFFFC0005.
        const u32 dwAnchorAndSkeleton = (u32(~iAnchor) << 16) | (u32(mSkel) & 0xFFFF);
        m_pNextAnchor->m_hLink->MessageSend(Handle<ControlledObject>(this), kMsgLinkedAnchor,
                                            new VarInt(s32(dwAnchorAndSkeleton)), false);
    }
    ++m_nAnchorEvaluations;
    // On success Evaluate has already moved the anchors along, so the effect runs between the new
    // active anchor and the one just left. On failure a no-transition panic is offered as an
    // interruption, and Panic runs only when nothing takes it.
    if (Evaluate(e, index))
    {
        CreateMaterialEffect(m_pActiveAnchor, m_pPreviousAnchor);
        return;
    }
    InterruptionEventPanic panic(InterruptionEventPanic::REASON_NO_TRANSITION);
    if (!OfferInterruption(panic))
        Panic();
}

int Actor::PlayedAnchor(int iAnchor) const
{
    // Without a current context the index passes unchanged.
    return m_pCurrASC && m_pCurrASC->IsAnimMirrored() ? MirrorAnchorSkel(mSkel, iAnchor) : iAnchor;
}

ActorAnchor* Actor::NewAnchorAtPoint(int iAnchor)
{
    // The anchor's world position is the point's offset through its bone's built matrix. It falls
    // back to the base pose position when there is no skeleton, the index is out of range, or the
    // bone matrix is not built.
    auto* pAnchor = new ActorAnchor(iAnchor, -1);
    Vector3 vWorld = m_BasePose.Pos;
    const Skeleton* pSkeleton = GetSkeleton();
    if (pSkeleton && iAnchor >= 0 && iAnchor < pSkeleton->AnchorPoints.Count())
    {
        const AnchorPoint& point = pSkeleton->AnchorPoints[iAnchor];
        if (const Matrix3* pBone = BuiltBoneMatrix(point.mBone))
            vWorld = pBone->TransformPoint(point.Offset);
    }
    pAnchor->m_Pos.SetWorld(vWorld);
    return pAnchor;
}

// Re-entry order matters. A missing context is first created in the skeleton's dynamic state (0
// without settings) and bound to the major animation. Then the dynamic flag is set, an
// animation-mode camera blends back to follow, the current manipulate controller is destroyed, and
// the AI is told.
void Actor::ReEnterDynamicMovement(const AnchorEvent& e, int index)
{
    if (IsDynamic())
        AssertDialog("!DynamicMovement()", __FILE__, __LINE__);
    if (!m_pCurrASC)
    {
        m_pCurrASC = new AnimStateContext;
        m_pCurrASC->m_pAC = &mMajorAnim;
        const Skeleton* pSkeleton = GetSkeleton();
        m_pCurrASC->m_iState = pSkeleton && pSkeleton->m_pSettings ? pSkeleton->m_pSettings->m_nDynamicState : 0;
    }
    mGeneralFlags.SetFlags(GF_DYNAMIC);
    const Handle<Camera> hCamera = FollowingCamera();
    if (hCamera.IsValid() && hCamera->m_nMode == Camera::MODE_ANIMATION)
        hCamera->SetMode(Camera::MODE_FOLLOW, kCameraResumeBlend);
    const Class* pManipulate = Class::Find(kManipulateObjectControllerClass);
    // Only the first current manipulate controller is destroyed. An unregistered class skips the
    // loop.
    for (Handle<BaseController> c = GetFirstController(); pManipulate && c.IsValid(); c = c->GetNext())
        if (c->IsA(pManipulate) && static_cast<ManipulateController&>(*c).IsCurrent())
        {
            c->Destroy();
            break;
        }
    MessageSend(Handle<ControlledObject>(this), kMsgDynamicAgain, new VarInt(mMajorAnim.mAnim), false);
    // The major animation is placed at this event's time, and the context's next event is set just
    // past it, so playback carries on after this event rather than meeting it again.
    mMajorAnim.mTime = e.m_fTime;
    m_pCurrASC->m_iNextEvent = index + 1;
    // The desired direction is taken from the root bone's rotation when it is built. Otherwise the
    // old direction stays.
    if (const Matrix3* pRoot = BuiltBoneMatrix(0))
        m_qDirection = pRoot->GetRotation();
    sm_bAnimateAsActor = true;
}

// The anchors shift one slot: previous is deleted, active becomes previous, and next becomes
// active.
void Actor::AdvanceIntermediateAnchor()
{
    if (!m_pNextAnchor)
        AssertDialog("m_pNextAnchor", __FILE__, __LINE__);
    delete m_pPreviousAnchor;
    m_pPreviousAnchor = m_pActiveAnchor;
    m_pActiveAnchor = m_pNextAnchor;
    m_pNextAnchor = nullptr;
    // An intermediate contact is taken back as next at stage 1 with its flag cleared. Previous is
    // nulled so one anchor never sits in two slots.
    if (m_pPreviousAnchor && m_pPreviousAnchor->m_Flags.TestFlag(ActorAnchor::INTERMEDIATE))
    {
        // The contact just left is returned to after this segment.
        m_pNextAnchor = m_pPreviousAnchor;
        m_pNextAnchor->m_Flags.ClearFlags(ActorAnchor::INTERMEDIATE);
        m_pNextAnchor->m_dwStage = 1;
        m_pPreviousAnchor = nullptr;
        return;
    }
    // Otherwise the next anchor comes from the running action chain's first bridge that holds one,
    // or is null.
    m_pNextAnchor = TakeBridgeAnchor(m_pAction);
}

// ---------------------------------------------------------------------------------------------
// The evaluation at a transition point

int Actor::WindowPart(const AnchorEvent& e) const
{
    // Gives 0 when the animation is exactly at the event time. It gives 1 or 2 when the time falls
    // between anchor times 0 and 1, or 1 and 2, with the period test given the animation's
    // duration (0 if not loaded). Any other time asserts and falls back to 0.
    const f32 t = mMajorAnim.mTime;
    if (t == e.m_fTime)
        return 0;
    const Animation* pAnim = LoadedAnimation(mSkel, mMajorAnim.mAnim);
    const f32 d = pAnim ? pAnim->mDuration : 0.0f;
    if (Animation::WithinTimePeriod(t, e.GetAnchorTime(0), e.GetAnchorTime(1), d))
        return 1;
    if (Animation::WithinTimePeriod(t, e.GetAnchorTime(1), e.GetAnchorTime(2), d))
        return 2;
    AssertDialog("iEntry", __FILE__, __LINE__);
    return 0;
}

bool Actor::Evaluate(const AnchorEvent& e, int index)
{
    // The anchors, link delta and local base pose are first set up as if a transition will be
    // taken, with identity link delta and the world base pose as local pose, so the evaluation
    // works from the new active anchor. The old previous anchor is deleted only on success,
    // because a rejected evaluation puts every saved value back.
    if (!m_pNextAnchor)
        AssertDialog("m_pNextAnchor", __FILE__, __LINE__);
    const int iWindow = WindowPart(e);
    ActorAnchor* pOldPrevious = m_pPreviousAnchor;
    ActorAnchor* pOldActive = m_pActiveAnchor;
    ActorAnchor* pOldNext = m_pNextAnchor;
    m_pPreviousAnchor = m_pActiveAnchor;
    m_pActiveAnchor = m_pNextAnchor;
    m_pNextAnchor = nullptr;
    const Matrix3 savedLinkDelta = m_mLinkDelta;
    const Pose savedBasePoseLS = m_BasePoseLS;
    m_mLinkDelta = Matrix3::I;
    m_BasePoseLS = m_BasePose;
    if (m_pActiveAnchor)
        m_pActiveAnchor->UpdateLinkTransform(nullptr, false);

    // The counter brackets the evaluation so code it reaches can tell one is under way.
    ++m_nEvaluating;
    const EvalResult r = EvaluateTransList(PlayedAnchor(int(e.m_nAnchor)), index, iWindow);
    --m_nEvaluating;
    if (r == EVAL_HANDLED)
    {
        delete pOldPrevious;
        return true;
    }
    if (ActorEventAction* pChain = BuiltAction(r))
    {
        delete pOldPrevious;
        InstallChain(pChain);
        return true;
    }
    m_pPreviousAnchor = pOldPrevious;
    m_pActiveAnchor = pOldActive;
    m_pNextAnchor = pOldNext;
    m_mLinkDelta = savedLinkDelta;
    m_BasePoseLS = savedBasePoseLS;
    // After the restore, the next anchor's link transform is recomputed against the restored
    // delta.
    if (m_pNextAnchor)
        m_pNextAnchor->UpdateLinkTransform(&m_mLinkDelta, true);
    return false;
}

// The old chain is deleted and the new one owned by the actor. Leading cutbacks are skipped, and
// the first other action is treated as the bridge. Its next anchor moves to the actor and is
// followed at once.
void Actor::InstallChain(ActorEventAction* pChain)
{
    delete m_pAction;
    m_pAction = pChain;
    ActorEventAction* pBridge = pChain;
    while (pBridge && pBridge->GetClass() == ActorEventClassID::kCutback)
        pBridge = pBridge->NextAction();
    if (!pBridge)
    {
        AssertDialog("Failed to find a bridge (midblend or transition) action in the list!", __FILE__, __LINE__);
        return;
    }
    auto& bridge = static_cast<ActorEventActionBridge&>(*pBridge);
    m_pNextAnchor = bridge.m_pNextAnchor;
    bridge.m_pNextAnchor = nullptr;
    FollowNextAnchor();
}

void Actor::FollowNextAnchor()
{
    const bool bAttached = mFlags.TestFlags(HAS_PARENT) != 0;
    // A linked next anchor resets the link delta and records the base pose, with its rotation
    // normalised, as the link base.
    if (m_pNextAnchor && m_pNextAnchor->m_Flags.TestFlag(ActorAnchor::LINKED))
    {
        m_mLinkDelta = Matrix3::I;
        m_LinkBasePose = Pose(m_BasePose.Pos, m_BasePose.Qrot.GetNormalised());
        Handle<BaseController> hChild = GetControllerIsA(CLASSOF(InventoryChildLink));
        // The actor stays attached and only updates its bone transform when it is attached, the
        // active anchor is linked and matches the next one as movable, and it has a child-link
        // controller. Otherwise it detaches and attaches afresh to the next anchor's link.
        if (bAttached && m_pActiveAnchor && m_pActiveAnchor->m_Flags.TestFlag(ActorAnchor::LINKED) &&
            m_pNextAnchor->CheckMovableMatch(*m_pActiveAnchor) && hChild.IsValid())
            static_cast<InventoryChildLink&>(*hChild).UpdateBoneTransform();
        else
        {
            if (bAttached)
                UnAttachMe();
            InventoryAttachRequester iar;
            m_pNextAnchor->PrepareIAR(iar);
            Handle<ControlledObject> hLink;
            hLink = m_pNextAnchor->m_hLink;
            if (hLink.IsValid())
                AttachMe(hLink, iar);
        }
    }
    else if (bAttached)
        UnAttachMe();
    // The actor moves to the anchor's scene root only when the upper 16 bits differ. For example,
    // root 0x00030001 against the actor's 0x00020005 compares 3 with 2 and moves; 0x00030007 would
    // not.
    if (m_pNextAnchor && m_pNextAnchor->m_dwSceneRoot != ActorAnchor::kNoSceneRoot &&
        (m_pNextAnchor->m_dwSceneRoot >> 16) != (u32(SceneRootID()) >> 16))
        AddToScene(GetScene(), m_pNextAnchor->m_dwSceneRoot);
}

// ---------------------------------------------------------------------------------------------
// The transition list

EvalResult Actor::EvaluateTransList(int iAnchor, int iEvent, int iWindow)
{
    // The list comes from the current state's transition source. No current state, or no source,
    // rejects at once.
    const Skeleton* pSkeleton = GetSkeleton();
    const AnimState* pCurrent = GetCurrAnimState();
    const AnimState* pList =
        pCurrent ? pCurrent->TransitionSource(&pSkeleton->AnimStates[0], pSkeleton->AnimStates.Count()) : nullptr;
    if (!pList)
        return EVAL_REJECTED;
    TransListContext tlc;
    FillTransListContext(tlc, int(pList - &pSkeleton->AnimStates[0]), iEvent, iAnchor, iWindow);
    const u16 wList = pList->m_Flags.m_dwFlags;
    const u16 wCurrent = pCurrent->m_Flags.m_dwFlags;
    const bool bMirror = m_pCurrASC->IsMirrored();
    // The list is mirrored when its side differs from the current state's side, or when they match
    // and the context plays mirrored. For example, a side-A list from a side-B state mirrors; a
    // side-A list from an unmirrored side-A state does not.
    tlc.m_bMirror = ((wList & AnimState::MirrorSideA) &&
                     ((wCurrent & AnimState::MirrorSideB) || ((wCurrent & AnimState::MirrorSideA) && bMirror))) ||
                    ((wList & AnimState::MirrorSideB) &&
                     ((wCurrent & AnimState::MirrorSideA) || ((wCurrent & AnimState::MirrorSideB) && bMirror)));
    tlc.m_iMirroredAnchor = tlc.m_bMirror ? MirrorAnchorSkel(mSkel, iAnchor) : iAnchor;
    tlc.m_dwAnchorMask = MaskBit(tlc.m_iMirroredAnchor);

    EvalResult r = EVAL_REJECTED;
    // Transitions are tried in list order until one gives anything but rejection.
    for (int i = 0; i < pList->m_aTransitions.Count() && r == EVAL_REJECTED; ++i)
    {
        tlc.m_iTransition = i;
        r = EvaluateTrans(pList->m_aTransitions[i], tlc);
    }
    // The index is kept only for a result that is neither rejected nor stop. The last valid center
    // becomes the bounds' middle when something was accepted at a real event (index at least 0)
    // and an anchor above 0.
    m_iLastTransition = r != EVAL_REJECTED && r != EVAL_STOP ? tlc.m_iTransition : -1;
    if (r != EVAL_REJECTED && iEvent >= 0 && iAnchor > 0)
        m_vLastValidCenter = (m_Bounds.m_vecMin + m_Bounds.m_vecMax) * 0.5f;
    // The capture belongs to the interruption being tried: the list context lets go of it.
    if (sm_pILC)
    {
        // When the list context no longer holds the capture, the interruption's pointer is cleared
        // too, so neither keeps a stale capture.
        if (!tlc.m_pCapturedPose)
            sm_pILC->m_pCapturedPose = nullptr;
        tlc.m_pCapturedPose = nullptr;
    }
    return r;
}

void Actor::FillTransListContext(TransListContext& tlc, int iListState, int iEvent, int iAnchor, int iWindow)
{
    tlc.m_hActor = Handle<Actor>(this);
    tlc.m_iSkeleton = mSkel;
    tlc.m_fScale = Scale();
    tlc.m_pInput = GetInput();
    tlc.m_qDirection = m_qDirection;
    tlc.m_pILC = sm_pILC;
    if (const MovementMode* pMode = GetCurrAnimState()->m_pMovementMode)
        pMode->GetLockonRotation(Handle<AnimObject>(this), *tlc.m_pInput, tlc.m_fLockonRotation);
    tlc.m_bHasLockon = IsLockon();
    tlc.m_pPrevAnchor = m_pPreviousAnchor;
    tlc.m_qPrevDirection = m_qPrevDirection;
    // The pose comes from the interruption being tried when there is one; otherwise a fresh
    // capture is made here.
    tlc.m_pCapturedPose = sm_pILC ? sm_pILC->m_pCapturedPose : CapturePose(false);
    tlc.m_pCurrASC = m_pCurrASC;
    tlc.m_pMotion = m_pMotion;
    tlc.m_pData = m_pData;
    tlc.m_BasePose = TransitionBasePose();
    tlc.m_vVelocityLEGACY = m_vVelocityLEGACY;
    tlc.m_vVelocity = m_vVelocity;
    tlc.m_iState = iListState;
    tlc.m_iFromAE = iEvent;
    tlc.m_iAnchor = iAnchor;
    // These unmirrored values are overwritten by EvaluateTransList once it knows whether the list
    // mirrors.
    tlc.m_iMirroredAnchor = iAnchor;
    tlc.m_dwAnchorMask = MaskBit(iAnchor);
    tlc.m_iWindow = iWindow;
    tlc.m_iTransition = 0;
    tlc.m_pActiveAnchor = m_pActiveAnchor;
    tlc.m_MapZone = m_CurrMapZone;
    Handle<Entity> hNominated;
    // An interruption that nominates an entity gets a nominated-data event pushed onto the front
    // of the context's new data.
    if (sm_pILC && sm_pILC->m_pEvent && sm_pILC->m_pEvent->OverrideNominate(hNominated))
    {
        auto* pData = static_cast<ActorEventData*>(ActorEvent::CreateActorEvent(ActorEventClassID::kData));
        pData->Init(ActorEventData::DATA_ID_NOMINATED);
        if (auto* pItem = static_cast<AEDataHandle*>(pData->m_pAEData))
            pItem->m_hObject = hNominated;
        pData->m_pNext = tlc.m_pNewData;
        tlc.m_pNewData = pData;
    }
}

Pose Actor::TransitionBasePose()
{
    // Only the position part of the motion chain's delta is added; the standing rotation is kept.
    Pose base = StandingBasePose();
    if (m_pMotion)
    {
        Handle<Actor> self(this);
        base.Pos += m_pMotion->GetBasePoseDelta(self).Pos;
    }
    return base;
}

// ---------------------------------------------------------------------------------------------
// One transition

EvalResult Actor::EvaluateTrans(const AnimStateTransition& t, TransListContext& tlc)
{
    const Skeleton* pSkeleton = GetSkeleton();
    const u32 dwFlags = t.m_Flags.m_dwFlags;
    // Rejected are transitions never taken, targets outside the skeleton's states, and transitions
    // whose anchor mask lacks the (mirrored) anchor's bit.
    if ((dwFlags & AnimStateTransition::kNeverTaken) || t.m_nTargetState < 0 ||
        t.m_nTargetState >= pSkeleton->AnimStates.Count() || !(t.m_Anchors.m_dwFlags & tlc.m_dwAnchorMask))
        return EVAL_REJECTED;

    // The target state and whether it is entered mirrored (its twin entered instead, unmirrored).
    int iState = t.m_nTargetState;
    const u16 wTarget = pSkeleton->AnimStates[iState].m_Flags.m_dwFlags;
    // Under a mirrored list the A and B flags swap roles. The target is entered mirrored when the
    // side picked is one the target state is authored for.
    const bool bForB = (dwFlags & AnimStateTransition::kMirrorForSideB) ||
                       (tlc.m_bMirror && (dwFlags & AnimStateTransition::kMirrorForSideA));
    const bool bForA = (dwFlags & AnimStateTransition::kMirrorForSideA) ||
                       (tlc.m_bMirror && (dwFlags & AnimStateTransition::kMirrorForSideB));
    bool bMirror = (bForB && (wTarget & AnimState::MirrorSideB)) || (bForA && (wTarget & AnimState::MirrorSideA));
    const s16 nTwin = pSkeleton->AnimStates[iState].m_nMirrorState;
    // A mirrored entry into a state with a twin enters the twin unmirrored instead. A twin index
    // beyond the states rejects.
    if (bMirror && nTwin >= 0)
    {
        if (nTwin >= pSkeleton->AnimStates.Count())
            return EVAL_REJECTED;
        iState = nTwin;
        bMirror = false;
    }
    const AnimState& state = pSkeleton->AnimStates[iState];
    // Both contexts live on the stack for this trial only. The animation context is detached
    // before return, so the state context is no longer bound to it.
    AnimContext toAC{0.0f, -1, Flags16(0)};
    AnimStateContext to;
    to.Init(iState, bMirror, -1, 0.0f);
    to.m_pAC = &toAC;
    const EvalResult r = EvaluateInto(t, tlc, state, to);
    to.DetachAC();
    return r;
}

EvalResult Actor::EvaluateInto(const AnimStateTransition& t, TransListContext& tlc, const AnimState& state,
                               AnimStateContext& to)
{
    const u32 dwFlags = t.m_Flags.m_dwFlags;
    AnimContext& toAC = *to.m_pAC;
    const InterruptionEvent* pEvent = sm_pILC ? sm_pILC->m_pEvent : nullptr;
    s16 nAnim = -1;
    // The interruption may override the animation; otherwise the state picks one by the actor's
    // attributes. An animation that is not loaded rejects.
    if (!pEvent || !pEvent->OverrideAnim(nAnim))
        nAnim = s16(GetAnimIdxUsingAttributes(to.m_iState));
    const Animation* pAnim = nAnim >= 0 ? LoadedAnimation(mSkel, nAnim) : nullptr;
    if (!pAnim)
        return EVAL_REJECTED;
    toAC.mAnim = nAnim;
    // Mirroring is decided by sides first, and an interruption may then override it.
    if (EnteredMirrored(*pAnim, state, to.IsMirrored(), tlc.m_iAnchor))
        toAC.mFlags.SetFlags(AnimContext::Mirrored);
    if (pEvent)
        pEvent->OverrideMirror(toAC);

    // The anchor event the new animation joins at.
    const AnimStateContext& current = *m_pCurrASC;
    int iCAE = -1;
    // The current anchor event is reused only when state, state mirroring, animation and animation
    // mirroring all match the current context. Otherwise the target animation is searched.
    if ((dwFlags & AnimStateTransition::kSameAnchorEvent) && to.m_iState == current.m_iState &&
        to.IsMirrored() == current.IsMirrored() && current.m_pAC && toAC.mAnim == current.m_pAC->mAnim &&
        to.IsAnimMirrored() == current.IsAnimMirrored())
        iCAE = tlc.m_iFromAE;
    if (iCAE < 0)
        iCAE = FindTargetAnchor(toAC, tlc.m_iAnchor);
    // A mirror-neutral animation may have changed its mirroring while searching.
    pAnim = LoadedAnimation(mSkel, toAC.mAnim);
    if (iCAE < 0 || !pAnim)
        return EVAL_REJECTED;
    if (dwFlags & AnimStateTransition::kKeepRate)
        to.m_fSpeed = current.m_fSpeed;
    f32 fTransTime = t.m_fTransTime;
    if (pEvent)
        pEvent->OverrideTransTime(fTransTime);

    // The source: a copy of the current context at the anchor time the old animation leaves at.
    AnimContext fromAC = current.m_pAC ? *current.m_pAC : AnimContext{0.0f, -1, Flags16(0)};
    AnimStateContext from;
    from.CopyFrom(current);
    from.m_pAC = &fromAC;
    const bool bMidblend = ComponentListContext::IsMidblend(mSkel, tlc.m_iFromAE, from, iCAE, to, dwFlags);
    // A midblend always leaves at anchor time 0 and enters at time 2. Other transitions take both
    // indices from their flag bits.
    const int iIn = bMidblend ? 0 : TimeIndex(dwFlags, AnimStateTransition::kLeaveTimeShift);
    const int iOut = bMidblend ? 2 : TimeIndex(dwFlags, AnimStateTransition::kEnterTimeShift);
    toAC.mTime = static_cast<const AnchorEvent*>(pAnim->m_apEvent[iCAE])->GetAnchorTime(iOut);
    const Animation* pFromAnim = current.m_pAC ? LoadedAnimation(mSkel, current.m_pAC->mAnim) : nullptr;
    if (tlc.m_iFromAE >= 0 && pFromAnim && tlc.m_iFromAE < pFromAnim->m_apEvent.Count() &&
        pFromAnim->m_apEvent[tlc.m_iFromAE]->ClassID() == EventClassID::kAnchor)
        fromAC.mTime = static_cast<const AnchorEvent*>(pFromAnim->m_apEvent[tlc.m_iFromAE])->GetAnchorTime(iIn);
    // Entered inside the window and leaving at time 0, the old animation leaves just after its
    // current time. For example, 1.20 gives 1.21.
    if (tlc.m_iWindow > 0 && iIn == 0)
        fromAC.mTime = current.m_pAC->mTime + kWindowLeaveDelay;
    const f32 fTransTimeSet = fTransTime;
    // A midblend's transition time becomes the span between the leave and enter times over the
    // target's duration. The set time is kept separately.
    if (bMidblend)
        fTransTime = Animation::GetTimeSpan(fromAC.mTime, toAC.mTime, pAnim->mDuration);

    TransContext tc(&tlc);
    tc.m_iFromAnchorTime = iIn;
    tc.m_pFromASC = &from;
    tc.m_FromBP = tlc.m_BasePose;
    tc.m_iCAE = iCAE;
    tc.m_iCAEAnchorTime = iOut;
    tc.m_pToASC = &to;
    // An animation no longer than one frame at 30 per second (about 0.0333 s) counts as short.
    tc.m_bShortAnim = pAnim->mDuration <= 1.0f / 30.0f;
    tc.m_bMidblend = bMidblend;
    tc.m_dwTransFlags = dwFlags;
    tc.m_fTransTime = fTransTime;
    tc.m_fTransTimeSet = fTransTimeSet;
    tc.m_papComponents = &state.m_apComponents;
    tc.m_vDirectionEuler = StartDirection(dwFlags, iIn, tlc, from);
    tc.m_qDirection.FromEuler(tc.m_vDirectionEuler);
    const EvalResult r = EvaluateComponentList(tc);
    from.DetachAC();
    // The state history is a ring. The latest index advances modulo its size, wrapping from the
    // last slot to 0. The entry stores the state with the mirrored bit when entered mirrored.
    if (IsBuiltAction(r) && !state.m_Flags.TestFlag(AnimState::NotInHistory))
    {
        m_iLatestStateHistory = u8((m_iLatestStateHistory + 1) % kStateHistory);
        m_aiStateHistory[m_iLatestStateHistory] = s16(to.m_iState | (to.IsMirrored() ? kHistoryMirrored : 0));
    }
    return r;
}

bool Actor::EnteredMirrored(const Animation& anim, const AnimState& state, bool bMirroredContext, int iAnchor) const
{
    const bool bAnimA = anim.TestFlags(Animation::AuthoredSideA) != 0;
    const bool bAnimB = anim.TestFlags(Animation::AuthoredSideB) != 0;
    const bool bStateA = state.m_Flags.TestFlag(AnimState::MirrorSideA);
    const bool bStateB = state.m_Flags.TestFlag(AnimState::MirrorSideB);
    // An unmirrored context mirrors when animation and state are authored for opposite sides; a
    // mirrored one mirrors when they are authored for the same side. For example, a side-A
    // animation in a side-B state under an unmirrored context plays mirrored.
    bool bMirrored = bMirroredContext ? (bAnimA && bStateA) || (bAnimB && bStateB) : (bAnimA && bStateB) || (bAnimB && bStateA);
    // An anchor of no side into a mirror-neutral animation keeps the current mirroring.
    const Skeleton* pSkeleton = GetSkeleton();
    const bool bSideless = !pSkeleton || iAnchor < 0 || iAnchor >= pSkeleton->AnchorPoints.Count() ||
                           !pSkeleton->AnchorPoints[iAnchor].m_Info.TestFlag(kSideFlags);
    if (bSideless && anim.TestFlags(Animation::MirrorNeutral))
        bMirrored = m_pCurrASC->IsAnimMirrored();
    return bMirrored;
}

Vector3 Actor::StartDirection(u32 dwFlags, int iIn, const TransListContext& tlc, AnimStateContext& from) const
{
    Quat q = tlc.m_qDirection;
    // A face-body transition leaving at time 0 with a captured pose faces the captured root bone.
    // Other face-body transitions face the blended source pose relative to the base pose. Any
    // other transition keeps the desired direction.
    if ((dwFlags & AnimStateTransition::kFaceBody) && iIn == 0 && tlc.m_pCapturedPose && tlc.m_pCapturedPose->m_nBones > 0)
        q = tlc.m_pCapturedPose->m_pPoses[0].Qrot;
    else if (dwFlags & AnimStateTransition::kFaceBody)
        q = GetRelPose(tlc.m_BasePose, GetBlendedAnimPose(mSkel, from, -1.0f)).Qrot;
    Vector3 euler = q.GetEuler();
    for (const ActorEventMotion* p = tlc.m_pMotion; p; p = p->NextMotion())
        if (p->GetClass() == ActorEventClassID::kBallistic &&
            static_cast<const ActorEventMotionBallistic*>(p)->m_BallisticFlags.TestFlags(ActorEventMotionBallistic::STRAIGHT))
        {
            // A straight flight keeps only the heading.
            euler.x = euler.y = 0.0f;
            break;
        }
    return euler;
}

EvalResult Actor::EvaluateComponentList(TransContext& tc)
{
    ComponentListContext clc(&tc);
    // A local anchor is handed to Prepare; a failed preparation rejects before any component runs.
    ActorAnchor naeAnchor(-1, -1);
    if (!clc.Prepare(naeAnchor))
        return EVAL_REJECTED;
    return Component::StartEvaluation(clc);
}

// ---------------------------------------------------------------------------------------------
// Target anchors, mirroring and animations

int Actor::FindTargetAnchor(int iAnim, int iAnchor, bool bAll) const
{
    // Anchor events are scanned in order, skipping non-anchor events. Without bAll, only the first
    // anchor event is considered: its index is returned if it starts at the anchor, and -1
    // otherwise.
    const Animation* pAnim = LoadedAnimation(mSkel, iAnim);
    for (int i = 0; pAnim && i < pAnim->m_apEvent.Count(); ++i)
    {
        const Event* e = pAnim->m_apEvent[i];
        if (!e || e->ClassID() != EventClassID::kAnchor)
            continue;
        const auto& anchor = static_cast<const AnchorEvent&>(*e);
        if (int(anchor.m_nAnchor) == iAnchor && anchor.m_AnchorFlags.TestFlags(BaseAnchorEvent::AnchorStart))
            return i;
        if (!bAll)
            return -1;
    }
    return -1;
}

int Actor::FindTargetAnchor(AnimContext& ac, int iAnchor) const
{
    const Animation* pAnim = LoadedAnimation(mSkel, ac.mAnim);
    if (!pAnim)
        return -1;
    // Looping and all-anchors-entry animations may be entered at any matching anchor event.
    const bool bAll = pAnim->TestFlags(Animation::Loops | Animation::AllAnchorsEntry) != 0;
    const int a = ac.mFlags.TestFlags(AnimContext::Mirrored) ? MirrorAnchorSkel(mSkel, iAnchor) : iAnchor;
    const int iFound = FindTargetAnchor(ac.mAnim, a, bAll);
    // When the second search is made, the toggled Mirrored flag stays on the context even if that
    // search also fails.
    if (iFound >= 0 || !pAnim->TestFlags(Animation::MirrorNeutral))
        return iFound;
    // Played the other way it may be entered at the other side's anchor.
    if (ac.mFlags.TestFlags(AnimContext::Mirrored))
        ac.mFlags.ClearFlags(AnimContext::Mirrored);
    else
        ac.mFlags.SetFlags(AnimContext::Mirrored);
    return FindTargetAnchor(ac.mAnim, MirrorAnchorSkel(mSkel, a), bAll);
}

u32 Actor::MirrorAnchorFlags(int iSkeleton, u16 wMask)
{
    u32 dwMirrored = 0;
    // Each of the 16 bits moves to the bit of its mirrored anchor. Anchors that mirror to the same
    // index merge into one bit.
    for (int i = 0; i < 16; ++i)
        if (wMask & MaskBit(i))
            dwMirrored |= MaskBit(MirrorAnchorSkel(iSkeleton, i));
    return dwMirrored;
}

int Actor::GetAnimIdxUsingAttributes(int iState) const
{
    const Skeleton* pSkeleton = GetSkeleton();
    // Gives -1 when there is no skeleton or the state index is out of range.
    if (!pSkeleton || iState < 0 || iState >= pSkeleton->AnimStates.Count())
        return -1;
    return pSkeleton->AnimStates[iState].ChooseAnim(m_Attribs);
}
