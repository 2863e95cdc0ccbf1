// The actor's step: the frame update of a dynamic actor, and the advance of its time through the
// current animation, cut at every point where something must happen (an action's start or end,
// an animation event, a loop wrap).

#include <algorithm>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorAssault.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/ActorServices.h"
#include "Common/actor/Interruption.h"
#include "Common/anim/MotionRecords.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"
#include "Common/input/InputController.h"
#include "Common/object/VarTypes.h"

namespace
{
// Command bits a press of which is offered as a button interruption: 0 to 27 and the dead stick.
constexpr u32 kInterruptButtons = 0x4FFFFFFF;
constexpr int kLastInterruptButton = 30;
// The share of the step within which a press counts as new.
constexpr f32 kButtonWindow = 0.999f;
// An in-place loop this short ends the step at its wrap.
constexpr f32 kShortLoop = 1.0f / 30.0f;
// Cuts in a row that leave the step as long as it was before it stops trying.
constexpr int kMaxIdleCuts = 64;

bool IsClass(const ActorEvent* e, u32 dwClassID)
{
    return e && e->GetClass() == dwClassID;
}

// The first event of the animation at or after time, from index iFrom on; -1 when none.
int FirstEventFrom(const Animation& anim, f32 fTime, int iFrom)
{
    for (int i = iFrom > 0 ? iFrom : 0; i < anim.m_apEvent.Count(); ++i)
        if (anim.m_apEvent[i]->m_fTime >= fTime)
            return i;
    return -1;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The frame update

void Actor::Animate(float dt)
{
    if (!IsDynamic())
    {
        Entity::Animate(dt);
        // An anchor event brought the actor back into its state machine: the step goes on so.
        if (sm_bAnimateAsActor)
        {
            sm_bAnimateAsActor = false;
            Animate(dt);
        }
        return;
    }
    const AnimContext* pAC = m_pCurrASC ? m_pCurrASC->m_pAC : nullptr;
    const bool bHeld = pAC && (pAC->mFlags.TestFlags(AnimContext::Held) || mGeneralFlags.TestFlags(GF_SIMPLE_MOVEMENT));
    if (!bHeld)
        StepStateMachine(dt);
    ProcessDamageEvents();
}

void Actor::StepStateMachine(f32 dt)
{
    InputState* pInput = GetInput();
    if (IsLookat())
        pInput->DeadStick();
    if (const MovementMode* pMode = GetCurrMovementMode())
        pMode->UpdateButtonTrigger(Handle<AnimObject>(this), *pInput);
    UpdateDesiredDirection(*pInput, m_qDirection);
    m_bLastLockon = GetLockonTarget(m_vLastLockon);
    AgeAssaults(dt);
    UpdateVars(dt);
    CheckForButtonInterruptions(dt);
    IncrementTime(dt);
    HealthPanic(dt);
    UpdateBlends();
    Pose pose;
    if (CalcBasePose(pose))
        SetBasePoseWS(pose);
    UpdateAnchorVelocities(dt);
    if (m_pEAProcessor)
        m_pEAProcessor->Animate(dt, MakeEAContext());
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
}

InputState* Actor::GetInput()
{
    for (Handle<BaseController> c = GetFirstController(); c.IsValid(); c = c->GetNext())
        if (c->IsA(CLASSOF(InputController)))
            if (InputState* pInput = static_cast<InputController&>(*c).GetInput())
                return pInput;
    // Every actor without input shares one dead stick with no button history.
    static InputState s_NoInput;
    return &s_NoInput;
}

void Actor::AgeAssaults(f32 dt)
{
    int nKept = 0;
    for (int i = 0; i < m_apAssaults.Count(); ++i)
    {
        ActorAssault* pAssault = m_apAssaults[i];
        if (pAssault->m_fTime >= dt)
        {
            pAssault->m_fTime -= dt;
            m_apAssaults[nKept++] = pAssault;
        }
        else
            delete pAssault;
    }
    m_apAssaults.Resize(nKept);
}

void Actor::UpdateVars(f32 dt)
{
    const ActorRates rates = ActorServices::Get().GetRates();
    const AnimState* pState = GetCurrAnimState();
    f32 fAir = 0.0f;
    if (GetVarFloat(VAR_AIR, fAir))
    {
        f32 fHealth = 0.0f;
        f32 fMaxAir = kDefaultMaxAir;
        if (!pState || !pState->m_Flags.TestFlag(AnimState::Underwater))
        {
            GetVarFloat(VAR_MAX_AIR, fMaxAir);
            if (fAir < fMaxAir)
                SetVarFloat(VAR_AIR, std::min(fMaxAir, fAir + rates.fRateOfAirRecharge * dt));
        }
        else if (fAir > 0.0f)
            SetVarFloat(VAR_AIR, std::max(0.0f, fAir - rates.fRateOfAirUse * dt));
        else if (GetVarFloat(VAR_HEALTH, fHealth))
        {
            fHealth = std::max(0.0f, fHealth - rates.fRateOfHealthUseOnAirZero * dt);
            SetVarFloat(VAR_HEALTH, fHealth);
            if (fHealth > 0.0f)
                PostToSelf(MSG_DROWNING, nullptr);
        }
    }
    f32 fBreathless = 0.0f;
    if (GetVarFloat(VAR_BREATHLESSNESS, fBreathless))
    {
        const bool bRising = pState && pState->m_Flags.TestFlag(AnimState::RisingVariable);
        fBreathless += bRising ? rates.fRateOfBreathlessnessInc * dt : -rates.fRateOfBreathlessnessDec * dt;
        SetVarFloat(VAR_BREATHLESSNESS, std::max(0.0f, std::min(rates.fBreathlessnessMax, fBreathless)));
    }
}

void Actor::CheckForButtonInterruptions(f32 dt)
{
    InputState* pInput = GetInput();
    if (!pInput->m_Down.TestFlags(kInterruptButtons))
        return;
    const f32 fWindow = kButtonWindow * dt;
    bool bTaken = false;
    for (int b = 0; b <= kLastInterruptButton; ++b)
    {
        const u32 dwButton = 1u << b;
        if (!(dwButton & kInterruptButtons) ||
            pInput->m_History.TestMask(dwButton, fWindow, History::EVENT_PRESSED, -1, true) < 0)
            continue;
        if (!bTaken)
        {
            InterruptionEventButton event(dwButton, m_dwUserInterruptButtons.m_dwFlags);
            bTaken = OfferInterruption(event);
        }
        m_dwUserInterruptButtons.SetFlags(dwButton);
    }
}

void Actor::HealthPanic(f32 dt)
{
    f32 fHealth = 0.0f;
    if (IsDead() || !GetVarFloat(VAR_HEALTH, fHealth) || fHealth != 0.0f)
        return;
    InterruptionEventPanic event(InterruptionEventPanic::REASON_NO_HEALTH);
    if (OfferInterruption(event))
        IncrementTime(dt);
}

void Actor::UpdateAnchorVelocities(f32 dt)
{
    for (ActorAnchor* pAnchor : {m_pPreviousAnchor, m_pActiveAnchor, m_pNextAnchor})
        if (pAnchor)
            pAnchor->CalcVelocity(dt);
    for (ActorEventAction* p = m_pAction; p; p = p->NextAction())
        if (IsClass(p, ActorEventClassID::kTransition) || IsClass(p, ActorEventClassID::kMidblend))
            if (ActorAnchor* pAnchor = static_cast<ActorEventActionBridge*>(p)->m_pNextAnchor)
                pAnchor->CalcVelocity(dt);
}

// ---------------------------------------------------------------------------------------------
// The time advance

struct Actor::TimeAdvance
{
    int nNoAnimation = 0; // tries of a state without a loaded animation in this advance
};

// The values of one call, taken from the action at its entry.
struct Actor::TimePass
{
    TimePass(const Actor& actor, f32 dt)
    {
        const ActorEventAction* pAction = actor.m_pAction;
        const bool bStarted = pAction && pAction->IsStarted();
        t0 = actor.m_pCurrASC->m_pAC->mTime;
        r = actor.m_pCurrASC->m_fSpeed;
        R = pAction ? pAction->GetRemainingTime() : -1.0f;
        bStartedTransition = bStarted && IsClass(pAction, ActorEventClassID::kTransition);
        ra = bStarted && IsClass(pAction, ActorEventClassID::kCutback) ? r * pAction->m_fRate : r;
        Ra = R - dt * r;
        Te = t0 + dt * ra;
        // A state at rate 0 moves neither its animation nor its action.
        Ta = t0 + (r != 0.0f ? ra * (R / r) : 0.0f);
    }
    // The step time a cut at the animation time covers (never less than none).
    f32 Covered(f32 fTime) const { return fTime > t0 ? fTime - t0 : 0.0f; }
    // The action time left when the animation reaches the time.
    f32 ActionLeftAt(f32 fTime) const { return R - (ra != 0.0f ? r * (fTime - t0) / ra : 0.0f); }

    f32 t0, r, ra, R, Ra, Te, Ta;
    bool bStartedTransition;
};

bool Actor::IncrementTime(f32 dt)
{
    // An event's handler may let go of the actor's last handle.
    const Handle<ControlledObject> keep = KeepAlive();
    TimeAdvance advance;
    for (int nIdle = 0;;)
    {
        const f32 fBefore = dt;
        if (!AdvanceOnce(dt, advance))
            return false;
        nIdle = dt < fBefore ? 0 : nIdle + 1;
        if (nIdle > kMaxIdleCuts)
        {
            ReportStuck("Actor::IncrementTime - the step makes no progress: the rest of it is dropped");
            return false;
        }
    }
}

bool Actor::AdvanceOnce(f32& dt, TimeAdvance& advance)
{
    AnimContext* pAC = m_pCurrASC ? m_pCurrASC->m_pAC : nullptr;
    if (dt < 0.0f || !pAC || pAC->mFlags.TestFlags(AnimContext::Held))
        return false;
    const Animation* pAnim = LoadedAnimation(mSkel, pAC->mAnim);
    if (!pAnim)
        return AdvanceWithoutAnimation(advance);
    advance.nNoAnimation = 0;
    if (dt <= 0.0f)
        return false;
    Handle<Actor> self(this);
    const TimePass pass(*this, dt);
    int iNext = pass.bStartedTransition ? -1 : FirstEventFrom(*pAnim, pAC->mTime, m_pCurrASC->m_iNextEvent);
    for (;;)
    {
        // An action installed by an event of this call is found here on the next pass.
        ActorEventAction* pAction = m_pAction;
        const bool bStarted = pAction && pAction->IsStarted();
        const Event* pEvent = iNext >= 0 ? pAnim->m_apEvent[iNext] : nullptr;
        const f32 fEvent = pEvent ? pEvent->m_fTime : 0.0f;
        if (bStarted && pass.Ra < 0.0f && (!pEvent || pass.Ta < fEvent) &&
            (IsClass(pAction, ActorEventClassID::kTransition) || pass.Ta <= pAnim->mDuration))
        {
            // The action ends within the step.
            if (!IsClass(pAction, ActorEventClassID::kTransition))
                pAC->mTime = pass.Ta;
            const f32 d = pass.Covered(pass.Ta);
            ElapseMotions(d);
            EndStartedAction(*pAction);
            dt -= d;
            return true;
        }
        const f32 fStart = pAction ? pAction->m_fStartTime : 0.0f;
        if (pAction && !bStarted && fStart >= pAC->mTime && (!pEvent || fStart < fEvent) && fStart < pass.Te)
        {
            // The pending action starts within the step.
            pAC->mTime = std::max(0.0f, std::min(pAnim->mDuration, fStart));
            const f32 d = pass.Covered(fStart);
            ElapseMotions(d);
            pAction->OnStart(self);
            dt -= d;
            return true;
        }
        if (!pEvent && !pass.bStartedTransition && pass.Te >= pAnim->mDuration)
            return AdvanceAtAnimationEnd(dt, *pAnim, pass);
        if (!pEvent || pass.Te < fEvent)
            break;
        // The event fires.
        pAC->mTime = fEvent;
        if (bStarted)
            SetActionTimeLeft(*pAction, pass.ActionLeftAt(fEvent));
        m_pCurrASC->m_iNextEvent = iNext + 1;
        const f32 d = pass.Covered(fEvent);
        const AnimStateContext* pContext = m_pCurrASC;
        const s16 nAnim = pAC->mAnim;
        if (!(pEvent->ClassID() == EventClassID::kAnchor && bStarted && IsClass(pAction, ActorEventClassID::kCutback)))
            HandleEvent(*pEvent, dt - d);
        // Back in state 0 (a panic), or in another context or animation: the rest of the step
        // goes on afresh.
        if (GetAnimState() == 0 || m_pCurrASC != pContext || !m_pCurrASC->m_pAC || m_pCurrASC->m_pAC->mAnim != nAnim)
        {
            dt -= d;
            return true;
        }
        iNext = iNext + 1 < pAnim->m_apEvent.Count() ? iNext + 1 : -1;
    }
    // The step ends inside the current stretch. An action that ends exactly with the step ends at
    // the start of the next one (its remaining time 0 is no fault here, unlike at an event or a
    // wrap, where time would run on past its end).
    if (m_pAction && m_pAction->IsStarted())
        m_pAction->m_fElapsed = m_pAction->m_fDuration - pass.Ra;
    if (!pass.bStartedTransition)
        pAC->mTime = pass.Te;
    ElapseMotions(dt);
    m_bStuckReported = false;
    return false;
}

bool Actor::AdvanceAtAnimationEnd(f32& dt, const Animation& anim, const TimePass& pass)
{
    ActorEventAction* pAction = m_pAction;
    AnimContext* pAC = m_pCurrASC->m_pAC;
    const f32 d = pass.Covered(anim.mDuration);
    if (anim.TestFlags(Animation::Loops))
    {
        pAC->mTime = 0.0f;
        if (pAction && pAction->IsStarted())
            SetActionTimeLeft(*pAction, pass.ActionLeftAt(anim.mDuration));
        OnLoopAnim();
        // A very short loop in place would wrap over and over: the rest of the step is dropped.
        if (anim.mDuration <= kShortLoop && anim.TestFlags(Animation::InPlaceLoop))
            return false;
        ElapseMotions(d);
        dt -= d;
        return true;
    }
    pAC->mTime = anim.mDuration;
    ElapseMotions(d);
    if (!pAction)
    {
        Panic();
        return false;
    }
    StartOrEndHeadAction(*pAction);
    dt -= d;
    return true;
}

bool Actor::AdvanceWithoutAnimation(TimeAdvance& advance)
{
    m_pCurrASC->m_pAC->mTime = 0.0f;
    switch (advance.nNoAnimation++)
    {
    case 0:
        // The pending action may bring a state that plays one.
        if (m_pAction)
        {
            StartOrEndHeadAction(*m_pAction);
            return true;
        }
        Panic();
        return false;
    case 1:
        Panic();
        return true;
    default:
        ReportStuck("Actor::IncrementTime - no animation to play in the current state: the step is not advanced");
        return false;
    }
}

void Actor::StartOrEndHeadAction(ActorEventAction& action)
{
    if (action.IsStarted())
    {
        EndStartedAction(action);
        return;
    }
    Handle<Actor> self(this);
    action.OnStart(self);
}

void Actor::EndStartedAction(ActorEventAction& action)
{
    Handle<Actor> self(this);
    action.m_fElapsed = action.m_fDuration;
    action.OnEnd(self);
    EndHeadAction(&action);
}

void Actor::EndHeadAction(ActorEventAction* pAction)
{
    if (m_pAction != pAction)
        return;
    ActorEventAction* pNext = pAction->NextAction();
    if (pNext)
        pAction->m_pNext = nullptr;
    m_pAction = pNext;
    delete pAction;
}

void Actor::SetActionTimeLeft(ActorEventAction& action, f32 fLeft)
{
    action.m_fElapsed = action.m_fDuration - fLeft;
    if (action.GetRemainingTime() > 0.0f)
        return;
    AssertDialog("m_pAction->GetRemainingTime() > 0.f", __FILE__, __LINE__);
    Common::M_Log << "Actor: an action ran out at an event or a wrap; check animation " << m_pCurrASC->m_pAC->mAnim
                  << " for overlapping or close events" << endl;
}

void Actor::ElapseMotions(f32 dt)
{
    if (m_pMotion)
        m_pMotion->ElapseTime(dt);
}

void Actor::ReportStuck(const char* pszText)
{
    if (m_bStuckReported)
        return;
    ErrorDialog(pszText, __FILE__, __LINE__);
    m_bStuckReported = true;
}

void Actor::OnLoopAnim()
{
    AnimContext* pAC = m_pCurrASC ? m_pCurrASC->m_pAC : nullptr;
    const Animation* pAnim = pAC ? LoadedAnimation(mSkel, pAC->mAnim) : nullptr;
    if (!pAnim)
        return;
    pAC->mTime = 0.0f;
    m_pCurrASC->m_iNextEvent = 0;
    if (pAnim->TestFlags(Animation::InPlaceLoop))
        return;
    ActorEventAction* pAction = m_pAction;
    if (!(pAction && pAction->IsStarted() && IsClass(pAction, ActorEventClassID::kMidblend)))
    {
        const Pose delta = ApplyMirrorScale(GetBlendedDeltaPose(mSkel, *m_pCurrASC), false, Scale());
        SetBasePoseWS(GetRelPose(m_BasePose, delta));
        return;
    }
    // During a midblend both ends of the blend move on by their own pass.
    auto& midblend = static_cast<ActorEventActionMidblend&>(*pAction);
    const bool bMirrored = pAC->mFlags.TestFlags(AnimContext::Mirrored) != 0;
    const Pose fromDelta = GetBlendedDeltaPose(mSkel, pAC->mAnim, midblend.m_afFromBlend, bMirrored);
    const Pose toDelta = GetBlendedDeltaPose(mSkel, pAC->mAnim, midblend.m_afToBlend, bMirrored);
    midblend.m_FromPose.SetWorld(GetRelPose(midblend.m_FromPose.m_World, ApplyMirrorScale(fromDelta, false, Scale())));
    midblend.m_ToPose.SetWorld(GetRelPose(midblend.m_ToPose.m_World, ApplyMirrorScale(toDelta, false, Scale())));
}

void Actor::Panic()
{
    if (GetAnimState() != 0)
        InitialiseState(0);
    PostToSelf(MSG_UNDERWATER, new VarBool(false));
    const Skeleton* pSkeleton = GetSkeleton();
    for (int i = 0; pSkeleton && i < pSkeleton->AnchorPoints.Count(); ++i)
    {
        ForceImmediateTransition(i, nullptr, nullptr);
        if (m_pAction)
            break;
    }
}
