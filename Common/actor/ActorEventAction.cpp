/*
 * Carries out the action events on an actor and stores them. Each transition or midblend OnStart
 * does its own setup and finishes with the bridge's OnStart. Each OnEnd puts the actor's base on
 * the pose led to and, for bridges, then runs EndBridge. The bridge hands its owned pending
 * motions and data to the actor through the Actor methods at the end, which also swap the current
 * state context. Every Serialize stores its bases' records first, so reading and writing follow
 * the same class order.
 */
#include "Common/actor/ActorEventAction.h"

#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/ManipulateController.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"
#include "Common/effects/CollisionEffects.h"
#include "Common/object/VarTypes.h"

// ---------------------------------------------------------------------------------------------
// ActorEventAction

ActorEvent* ActorEventAction::Clone() const
{
    ErrorDialog("ActorEventAction::Clone: actions are never cloned", __FILE__, __LINE__);
    return nullptr;
}

// Only these five fields are set: elapsed time, rate and state keep what they hold.
void ActorEventAction::Init(int iAnim, f32 fStartTime, f32 fDuration, f32 fExtraTimeA, f32 fExtraTimeB)
{
    m_iAnim = iAnim;
    m_fStartTime = fStartTime;
    m_fDuration = fDuration;
    m_fExtraTimeA = fExtraTimeA;
    m_fExtraTimeB = fExtraTimeB;
}

// The walk follows m_pNext through events of any family, so pChain goes after the very last event,
// not after the last action.
void ActorEventAction::Append(ActorEventAction* pChain)
{
    ActorEvent* pLast = this;
    while (pLast->m_pNext)
        pLast = pLast->m_pNext;
    pLast->m_pNext = pChain;
}

// Example: duration 2 and elapsed 0.5 give 0.75. The result is not clamped, so elapsed 2.5 of 2
// gives -0.25.
f32 ActorEventAction::GetT() const
{
    // An action of no length (a grab ray hit at its very start) is over as soon as it starts.
    return m_fDuration > 0.0f ? 1.0f - m_fElapsed / m_fDuration : 0.0f;
}

Actor* ActorEventAction::ActorOf(Handle<Actor>& hActor)
{
    return hActor.Ptr();
}

void ActorEventAction::Serialize(Archive& ar)
{
    // The base's elapsed and reserved times come first; reading relies on this exact order.
    ActorEventWithDuration::Serialize(ar);
    ar.Serialize(m_fDuration);
    ar.Serialize(m_fRate);
    ar.Serialize(m_fExtraTimeA);
    ar.Serialize(m_fExtraTimeB);
    m_ActionFlags.Serialize(ar);
    ar.Serialize(m_nState);
    m_FromPose.Serialize(ar);
    m_ToPose.Serialize(ar);
    ar.Serialize(m_iAnchorEvent);
}

void ActorEventAction::UpdateLinkTransform(Matrix3* pLink, bool bToWorld)
{
    m_FromPose.SetTransform(pLink, bToWorld);
    m_ToPose.SetTransform(pLink, bToWorld);
}

void ActorEventAction::SerializePtr(ActorEventAction*& pHead, Archive& ar)
{
    // Category 3 makes the read fail on any motion or data event in the chain.
    SerializeFamily(pHead, ar, CATEGORY_ACTION);
}

// ---------------------------------------------------------------------------------------------
// The bridge

ActorEventActionBridge::~ActorEventActionBridge()
{
    // Pending motions already attached to the actor were unlinked from this chain, and handed-over
    // data was cleared, so only what stayed here is deleted.
    delete m_pPendingMotion;
    delete m_pPendingData;
    delete m_pNextAnchor;
}

bool ActorEventActionBridge::HasPendingLean() const
{
    return m_pPendingMotion &&
           m_pPendingMotion->FindFirstMotion(ActorEventClassID::kLean, ActorEventMotion::kAnySignature);
}

void ActorEventActionBridge::OnStart(Handle<Actor>& hActor)
{
    Actor* pActor = ActorOf(hActor);
    if (!pActor)
        return;
    Actor& actor = *pActor;
    actor.m_CurrMapZone = m_MapZone;
    actor.m_vVelocityLEGACY = m_vVelocityLEGACY;
    actor.m_vVelocity = m_vVelocity;
    actor.m_qPrevDirection = m_qToDirection;
    if (actor.m_pActiveAnchor)
        actor.m_pActiveAnchor->m_iEvent = m_iAnchorEvent;
    const bool bWasUnderwater = actor.IsUnderwater();
    actor.ManageMotionAttachDetach(this, true);
    // The actor takes ownership of the pending data chain. The field is cleared so that the
    // bridge's destructor does not delete it again.
    delete actor.m_pData;
    actor.m_pData = m_pPendingData;
    m_pPendingData = nullptr;
    // A transition has changed the state already: only a change made since tells.
    if (actor.IsUnderwater() != bWasUnderwater)
        actor.PostToSelf(Actor::MSG_UNDERWATER, new VarBool(actor.IsUnderwater()));
    actor.UpdatePassiveLookAt();
    actor.m_dwUserInterruptButtons = Flags(0);
    // The state is set before OnBridge, so the actor's handlers already see the action as started.
    m_nState = STATE_STARTED;
    actor.OnBridge();
}

void ActorEventActionBridge::EndBridge(Actor& actor)
{
    actor.ManageMotionAttachDetach(this, false);
    ActorAnchor* pActive = actor.m_pActiveAnchor;
    // Collision effects end only when the active anchor carries END_EFFECTS. The pointer is
    // cleared so the anchor no longer refers to the deleted effects.
    if (pActive && pActive->m_Flags.TestFlag(ActorAnchor::END_EFFECTS) && pActive->m_pCollisionEffects)
    {
        delete pActive->m_pCollisionEffects;
        pActive->m_pCollisionEffects = nullptr;
    }
    m_nState = STATE_ENDED;
}

void ActorEventActionBridge::OnEnd(Handle<Actor>& hActor)
{
    if (Actor* pActor = ActorOf(hActor))
        EndBridge(*pActor);
}

void ActorEventActionBridge::UpdateLinkTransform(Matrix3* pLink, bool bToWorld)
{
    ActorEventAction::UpdateLinkTransform(pLink, bToWorld);
    UpdateLinkTransformAll(m_pPendingMotion, pLink, bToWorld);
    UpdateLinkTransformAll(m_pPendingData, pLink, bToWorld);
    if (m_pNextAnchor)
        m_pNextAnchor->UpdateLinkTransform(pLink, bToWorld);
}

void ActorEventActionBridge::Serialize(Archive& ar)
{
    ActorEventAction::Serialize(ar);
    m_qFromDirection.Serialize(ar);
    m_qToDirection.Serialize(ar);
    m_vVelocityLEGACY.Serialize(ar);
    m_vVelocity.Serialize(ar);
    ActorEventMotion::SerializePtr(m_pPendingMotion, ar);
    ActorEventData::SerializePtr(m_pPendingData, ar);
    ActorAnchor::SerializePtr(m_pNextAnchor, ar);
    m_MapZone.Serialize(ar);
}

// ---------------------------------------------------------------------------------------------
// Blends from a capture

CapturedBlend::~CapturedBlend()
{
    delete m_pCapturedPose;
}

// Any held capture is deleted first, even when pCapture is null. A capture without bones leaves
// the from-centre as it was; otherwise bone 0's pose becomes it.
void CapturedBlend::TakeCapture(ActorCapturedPose* pCapture)
{
    delete m_pCapturedPose;
    m_pCapturedPose = pCapture;
    if (pCapture && pCapture->m_nBones > 0)
        m_FromCentre.SetWorld(pCapture->m_pPoses[0]);
}

void CapturedBlend::SerializeBlend(Archive& ar)
{
    ActorCapturedPose::SerializePtr(m_pCapturedPose, ar);
    m_FromCentre.Serialize(ar);
    m_ToCentre.Serialize(ar);
}

void CapturedBlend::UpdateBlendLinks(Matrix3* pLink, bool bToWorld)
{
    m_FromCentre.SetTransform(pLink, bToWorld);
    m_ToCentre.SetTransform(pLink, bToWorld);
}

// ---------------------------------------------------------------------------------------------
// The transition

ActorEventActionTransition::~ActorEventActionTransition()
{
    // Only the two contexts are deleted here; the bridge's and the capture's destructors run
    // afterwards for the rest.
    delete m_pFromASC;
    delete m_pToASC;
}

void ActorEventActionTransition::OnStart(Handle<Actor>& hActor)
{
    Actor* pActor = ActorOf(hActor);
    // Without a target context the start does nothing: there is no capture, no state change and no
    // hand-over.
    if (!pActor || !VEK_ASSERT(m_pToASC))
        return;
    Actor& actor = *pActor;
    // A capture already held is kept, so the blend starts from it rather than from the current
    // pose.
    if (!m_pCapturedPose)
        TakeCapture(actor.CapturePose(false));
    const bool bWasDead = actor.IsDead();
    // A rate of 0 would stretch the layers' fades without end: the duration stands then.
    const f32 fSpeed = m_pToASC->m_fSpeed;
    // Example: a duration of 0.5 at speed 2 gives 0.25 of blend time; at speed 0 it stays 0.5.
    const f32 fBlendTime = fSpeed != 0.0f ? m_fDuration / fSpeed : m_fDuration;
    // The context replaced earlier is deleted and the one replaced now is kept. The target becomes
    // the actor's current context, so the field is cleared and the destructor leaves it alone.
    delete m_pFromASC;
    m_pFromASC = actor.ChangeCurrASC(m_pToASC, fBlendTime);
    m_pToASC = nullptr;
    if (actor.IsDead() != bWasDead)
        actor.PostToSelf(Actor::MSG_DEAD, new VarBool(actor.IsDead()));
    actor.SetBasePoseWS(m_FromCentre.m_World);
    m_qDirection = actor.m_qDirection;
    // The bridge runs after the context change, so its OnBridge reports the new state.
    ActorEventActionBridge::OnStart(hActor);
    actor.OnTransition();
}

void ActorEventActionTransition::OnEnd(Handle<Actor>& hActor)
{
    Actor* pActor = ActorOf(hActor);
    if (!pActor)
        return;
    Actor& actor = *pActor;
    actor.SetBasePoseWS(m_ToPose.m_World);
    EndBridge(actor);
    const AnimState* pState = actor.GetCurrAnimState();
    if (!pState || pState->m_aAttribAnims.Count() != 0)
        return;
    for (Handle<BaseController> c = actor.GetFirstController(), next; c.IsValid(); c = next)
    {
        // The successor is read before the controller is used, so the walk goes on from it
        // whatever Manipulate does.
        next = c->GetNext();
        if (!c->IsA(CLASSOF(ManipulateController)) || !static_cast<ManipulateController&>(*c).IsCurrent())
            continue;
        // GF_DYNAMIC is cleared before each current manipulate controller manipulates.
        actor.mGeneralFlags.ClearFlags(Actor::GF_DYNAMIC);
        static_cast<ManipulateController&>(*c).Manipulate();
    }
}

void ActorEventActionTransition::UpdateLinkTransform(Matrix3* pLink, bool bToWorld)
{
    ActorEventActionBridge::UpdateLinkTransform(pLink, bToWorld);
    UpdateBlendLinks(pLink, bToWorld);
}

void ActorEventActionTransition::Serialize(Archive& ar)
{
    ActorEventActionBridge::Serialize(ar);
    SerializeBlend(ar);
    AnimStateContext::SerializePtr(m_pFromASC, ar);
    AnimStateContext::SerializePtr(m_pToASC, ar);
    m_qDirection.Serialize(ar);
    m_vReserved.Serialize(ar);
}

// ---------------------------------------------------------------------------------------------
// The midblend

void ActorEventActionMidblend::OnStart(Handle<Actor>& hActor)
{
    Actor* pActor = ActorOf(hActor);
    if (!pActor)
        return;
    Actor& actor = *pActor;
    // The base pose is copied and, when motions run, passed to UpdateMotionBase. It is then stored
    // again so the start pose includes what the motions did.
    Pose from = actor.m_BasePose;
    m_FromPose.SetWorld(from);
    if (actor.m_pMotion)
    {
        actor.UpdateMotionBase(from);
        m_FromPose.SetWorld(from);
    }
    AnimStateContext* pASC = actor.m_pCurrASC;
    const int iEvent = actor.m_pActiveAnchor ? actor.m_pActiveAnchor->m_iEvent : -1;
    const Vector3 offset = pASC ? Actor::GetBlendedAnchorOffset(actor.mSkel, *pASC, -1, iEvent) : Vector3::Zero;
    const Pose at(Actor::ApplyMirrorScale(offset, false, actor.Scale()), Quat::I);
    m_AnchorOffset.SetWorld(Actor::GetRelPose(m_FromPose.m_World, at).Pos);
    m_bAnchorOffsetSet = 1;
    // Without a context, the from-weights and from-speed keep their earlier values.
    if (pASC)
    {
        m_afFromBlend[0] = pASC->m_afBlend[0];
        m_afFromBlend[1] = pASC->m_afBlend[1];
        m_fFromSpeed = pASC->m_fSpeed;
    }
    ActorEventActionBridge::OnStart(hActor);
}

void ActorEventActionMidblend::OnEnd(Handle<Actor>& hActor)
{
    Actor* pActor = ActorOf(hActor);
    if (!pActor)
        return;
    Actor& actor = *pActor;
    actor.SetBasePoseWS(m_ToPose.m_World);
    if (AnimStateContext* pASC = actor.m_pCurrASC)
    {
        // Both the raw and the adjusted weights take the target values; only the adjusted pair
        // then goes through AdjustBlendWeights.
        for (int i = 0; i < 2; ++i)
            pASC->m_afBlend[i] = pASC->m_afBlendAdjusted[i] = m_afToBlend[i];
        AdjustBlendWeights(pASC->m_afBlendAdjusted);
        pASC->m_fSpeed = m_fToSpeed;
    }
    EndBridge(actor);
}

void ActorEventActionMidblend::UpdateLinkTransform(Matrix3* pLink, bool bToWorld)
{
    ActorEventActionBridge::UpdateLinkTransform(pLink, bToWorld);
    m_AnchorOffset.SetTransform(pLink, bToWorld);
}

void ActorEventActionMidblend::Serialize(Archive& ar)
{
    ActorEventActionBridge::Serialize(ar);
    ar.Serialize(m_afFromBlend[0]);
    ar.Serialize(m_afToBlend[0]);
    ar.Serialize(m_afFromBlend[1]);
    ar.Serialize(m_afToBlend[1]);
    ar.Serialize(m_fFromSpeed);
    ar.Serialize(m_fToSpeed);
    ar.Serialize(m_fReserved2);
    m_AnchorOffset.Serialize(ar);
    ar.Serialize(m_bAnchorOffsetSet);
}

// ---------------------------------------------------------------------------------------------
// The cutback

void ActorEventActionCutback::OnStart(Handle<Actor>& hActor)
{
    Actor* pActor = ActorOf(hActor);
    if (!pActor)
        return;
    // Unlike the transition, the cutback always captures anew, replacing any capture held, and
    // passes true to CapturePose. It does no bridge hand-over.
    TakeCapture(pActor->CapturePose(true));
    m_nState = STATE_STARTED;
}

void ActorEventActionCutback::OnEnd(Handle<Actor>& hActor)
{
    Actor* pActor = ActorOf(hActor);
    if (!pActor)
        return;
    Actor& actor = *pActor;
    actor.SetBasePoseWS(m_ToPose.m_World);
    m_nState = STATE_ENDED;
    // An evaluation started here sees the chain without the cutback.
    actor.m_pAction = NextAction();
    const AnimContext* pAC = actor.m_pCurrASC ? actor.m_pCurrASC->m_pAC : nullptr;
    // The skipped stretch is examined only when there is an anchor event to join, a current
    // context and a loaded animation of positive length. Otherwise the successor stays as it was.
    const Animation* pAnim = pAC && m_iAnchorEvent >= 0 ? Actor::LoadedAnimation(actor.mSkel, pAC->mAnim) : nullptr;
    if (pAnim && pAnim->mDuration > 0.0f)
    {
        // Example: start 1.5, duration 1 and rate 1 in an animation of length 2 give an end of
        // 0.5, so the stretch wraps past the animation's end.
        const f32 fEnd = std::fmod(m_fStartTime + m_fDuration * m_fRate, pAnim->mDuration);
        for (int i = 0; i < pAnim->m_apEvent.Count(); ++i)
        {
            const Event& e = *pAnim->m_apEvent[i];
            if (e.ClassID() != EventClassID::kAnchor ||
                !Animation::WithinTimePeriod(e.m_fTime, m_fStartTime, fEnd, pAnim->mDuration))
                continue;
            actor.OnAnchorEvent(static_cast<const AnchorEvent&>(e), i);
            m_pNext = actor.m_pAction;
            // Only the first anchor event in the stretch is evaluated. Whatever action the actor
            // holds after it becomes the cutback's successor.
            break;
        }
    }
    // The frame update goes on from the cutback's successor: the chain this evaluation left.
    actor.m_pAction = this;
}

void ActorEventActionCutback::UpdateLinkTransform(Matrix3* pLink, bool bToWorld)
{
    ActorEventAction::UpdateLinkTransform(pLink, bToWorld);
    UpdateBlendLinks(pLink, bToWorld);
}

void ActorEventActionCutback::Serialize(Archive& ar)
{
    ActorEventAction::Serialize(ar);
    SerializeBlend(ar);
    ar.Serialize(m_fAnimTime);
}

// ---------------------------------------------------------------------------------------------
// What actions do to the actor

AnimStateContext* Actor::ChangeCurrASC(AnimStateContext* pNew, f32 fBlendTime)
{
    AnimStateContext* pOld = m_pCurrASC;
    const AnimState* pOldState = GetCurrAnimState();
    // Detaching first stops the old context from sharing mMajorAnim, which is overwritten for the
    // new context below.
    if (pOld)
    {
        // The old context keeps its own copy of the animation it played.
        if (pOld->m_pAC == &mMajorAnim)
            pOld->DetachAC();
        pOld->CreateAC(mMajorAnim);
    }
    m_pCurrASC = pNew;
    if (pNew)
    {
        // The new context's own animation is copied into mMajorAnim and then deleted, so the
        // current context plays through mMajorAnim. A context without one starts at time 0 with
        // animation -1.
        mMajorAnim = pNew->m_pAC ? *pNew->m_pAC : AnimContext{0.0f, -1, Flags16(0)};
        delete pNew->m_pAC;
        pNew->m_pAC = &mMajorAnim;
    }
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    const AnimState* pNewState = GetCurrAnimState();
    const bool bOldOverlays = !pOldState || !pOldState->m_Flags.TestFlag(AnimState::NoOverlays);
    // Overlays are destroyed only when going from a state that allowed them (or from no state) to
    // one that forbids them.
    if (bOldOverlays && pNewState && pNewState->m_Flags.TestFlag(AnimState::NoOverlays))
        DestroyOverlayControllers(fBlendTime);
    const u32 dwOldMask = pOldState ? pOldState->m_ProceduralFlags.m_dwFlags : 0u;
    const u32 dwNewMask = pNewState ? pNewState->m_ProceduralFlags.m_dwFlags : 0u;
    if (dwOldMask != dwNewMask)
    {
        // Example: old flags 0b101 and new flags 0b011 destroy the controllers of 0b100. Bit 0,
        // set only in the new mask, requests the torso twist.
        DestroyProceduralControllers(dwOldMask & ~dwNewMask, fBlendTime);
        if ((dwNewMask & 1u) && !(dwOldMask & 1u))
            RequestTorsoTwist();
    }
    // The caller owns the returned context; a null pNew leaves mMajorAnim untouched.
    return pOld;
}

void Actor::OnBridge()
{
    PostToSelf(MSG_STATE_ENTERED, new VarInt(GetAnimState()));
    if (const AnimState* pState = GetCurrAnimState())
        OnAnimStateChange(*pState);
}

void Actor::ManageMotionAttachDetach(ActorEventActionBridge* pBridge, bool bAtStart)
{
    Handle<Actor> self(this);
    // The successor is read before the motion may be removed and deleted.
    for (ActorEventMotion *m = m_pMotion, *next; m; m = next)
    {
        next = m->NextMotion();
        bool bDetach = m->m_MotionFlags.TestFlags(bAtStart ? ActorEventMotion::DETACH_AT_START
                                                           : ActorEventMotion::DETACH_AT_END) != 0;
        // This applies only at a start and only when the bridge brings no lean of its own. The
        // lean motion is then kept until the end, its current lean becomes the start value and its
        // target is set to identity.
        if (bDetach && bAtStart && m->GetClass() == ActorEventClassID::kLean && !(pBridge && pBridge->HasPendingLean()))
        {
            // The camera leaves the lean over the action instead of at once.
            Common::M_Log << "SUPER FRIG - correcting camera for the transition (possibly)" << endl;
            auto* pLean = static_cast<ActorEventMotionLean*>(m);
            pLean->m_MotionFlags.ClearFlags(ActorEventMotion::DETACH_AT_START);
            pLean->m_MotionFlags.SetFlags(ActorEventMotion::DETACH_AT_END);
            pLean->m_qLeanStart = pLean->m_qLean;
            pLean->m_qLean = Quat::I;
            bDetach = false;
        }
        // A stopping motion is ended and its run state reset, but it stays attached.
        if (!bAtStart && m->m_MotionFlags.TestFlags(ActorEventMotion::STOP_AT_END))
        {
            m->OnEnd(self);
            m->m_nRunState = 0;
        }
        if (bDetach)
        {
            m->OnEnd(self);
            m->RemoveMotion(m_pMotion);
            delete m;
        }
    }
    // With no bridge, only the detach pass runs.
    if (!pBridge)
        return;
    const u8 attach = bAtStart ? ActorEventMotion::ATTACH_AT_START : ActorEventMotion::ATTACH_AT_END;
    // Each attaching motion is pushed on the front of the actor's list, so pending A then B end up
    // as B, A. OnStart runs once the motion is linked.
    for (ActorEventMotion *m = pBridge->m_pPendingMotion, *next; m; m = next)
    {
        next = m->NextMotion();
        if (!m->m_MotionFlags.TestFlags(attach))
            continue;
        m->RemoveMotion(pBridge->m_pPendingMotion);
        VEK_ASSERT(!m->NextMotion());
        m->m_pNext = m_pMotion;
        m_pMotion = m;
        m->OnStart(self);
    }
}
