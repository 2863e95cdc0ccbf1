/*
 * Implements three partner-assist tasks as mode machines on AIPartnerTask. Each kind's EnterMode
 * sets up the side effects of a mode: a walk action, a lock-on controller or AI attributes.
 * ModeOnMacroState maps the actor's animation macro state to the next mode. Animate checks timers
 * and distances each frame, may change mode through SetMode, and writes the stick. The destructors
 * undo whatever side effects a mode may have left on either actor, and the three makers are
 * registered during static initialisation.
 */
#include "Common/ai/AITaskAssist.h"

#include "Common/actor/Actor.h"
#include "Common/actor/LockonController.h"
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AIGeneralData.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AIUtils.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/input/InputState.h"

namespace
{
bool RegisterAssists()
{
    // The && chain stops at the first refused registration, so any later kind stays unregistered
    // if an earlier one fails.
    return AITask::Register(AITask::CLASS_AITASK_BOOST, [] { return static_cast<AITask*>(new AITaskBoost); }) &&
           AITask::Register(AITask::CLASS_AITASK_THROWSELF, [] { return static_cast<AITask*>(new AITaskThrowSelf); }) &&
           AITask::Register(AITask::CLASS_AITASK_LIFTUP, [] { return static_cast<AITask*>(new AITaskLiftUp); });
}
// Initialising this constant runs the registration while the program's static objects are set up;
// the zero-initialised task table it writes already exists by then.
[[maybe_unused]] const bool s_bRegistered = RegisterAssists();

// Whether the actor's current state is of the macro state (false without a state info).
bool InMacroState(const Handle<Actor>& hActor, u8 iMacroState)
{
    const AIGeneralStateInfo* pInfo = Present(hActor) ? GetGeneralStateInfo(hActor) : nullptr;
    return pInfo && pInfo->m_iMacroState == iMacroState;
}

// The stick held straight ahead (toward what the actor is locked on to), at the magnitude.
void StickAhead(InputState& input, f32 fMagnitude)
{
    input.m_Down.ClearFlags(INPUT_DEAD_STICK);
    input.m_fAngle = 0.0f;
    input.m_fMagnitude = fMagnitude;
}

f32 CentreDistance(const Handle<Actor>& hA, const Handle<Actor>& hB, AIUtils_Dim dim)
{
    return CalcDist(Handle<BaseObject>(hA), AIUtils_Ref_Centre, Handle<BaseObject>(hB), AIUtils_Ref_Centre, dim);
}
}

// ---------------------------------------------------------------------------------------------
// Boost

AITaskBoost::~AITaskBoost()
{
    // Setting the pointer to null after the delete keeps the base AITask destructor, which also
    // deletes m_pAction, from deleting the same action a second time.
    delete m_pAction;
    m_pAction = nullptr;
    if (PartnerPresent())
        SetAIAttribute(m_hPartner, kPartnerWaitsAttribute, false);
}

void AITaskBoost::EnterMode(u8 iMode)
{
    delete m_pAction;
    m_pAction = nullptr;
    if (PartnerPresent())
        SetAIAttribute(m_hPartner, kPartnerWaitsAttribute, iMode == GOTO_PARTNER);
    if (iMode == GOTO_PARTNER && Present(m_hOwner))
    {
        auto* pWalk = new AIActionMoveToObject;
        pWalk->Init(m_hOwner, Handle<BaseObject>(m_hPartner), kWalkMagnitude, kWalkSlowDown, kWalkSuccess, kWalkAhead);
        m_pAction = pWalk;
    }
}

u8 AITaskBoost::ModeOnMacroState(u8 iMacroState) const
{
    // While walking, the actor entering macro state 14 moves the task to BOOST. In BOOST, leaving
    // state 14 ends the task as succeeded; every other combination keeps the mode.
    if (m_Mode == GOTO_PARTNER && iMacroState == kBoostMacroState)
        return BOOST;
    if (m_Mode == BOOST && iMacroState != kBoostMacroState)
        return SUCCEDED;
    return m_Mode;
}

void AITaskBoost::Animate(float dt, InputState& input)
{
    if (m_Mode <= SUCCEDED)
        return;
    // A single 60-second budget covers both modes, since nothing here resets the timer between
    // them.
    m_fTimer -= dt;
    if (m_fTimer <= 0.0f)
    {
        SetMode(FAIL);
        return;
    }
    // A finished walk is left as it is: the actor waits at the goal for its boost state.
    if (m_Mode == GOTO_PARTNER && VEK_ASSERT(m_pAction) && m_pAction->EvaluateStatus() == AIACTION_STATUS_FAILING)
        SetMode(FAIL);
    // In BOOST the stick is held fully forward, while walking the walk action steers.
    if (m_Mode == BOOST)
        StickAhead(input, 1.0f);
    else if (m_Mode == GOTO_PARTNER && VEK_ASSERT(m_pAction))
        m_pAction->Animate(dt, input);
}

// ---------------------------------------------------------------------------------------------
// Throw-self

AITaskThrowSelf::~AITaskThrowSelf()
{
    DestroyLockon();
}

void AITaskThrowSelf::DestroyLockon()
{
    if (!Present(m_hOwner))
        return;
    if (const Handle<BaseController> hLockon = m_hOwner->GetController(LockonController::kLockonClassID); hLockon.IsValid())
        hLockon->Destroy();
}

void AITaskThrowSelf::EnterMode(u8 iMode)
{
    // Any earlier lock-on is removed first, so leaving THROW_SELF ends it, and entering THROW_SELF
    // makes a fresh one aimed at the partner.
    DestroyLockon();
    if (iMode != THROW_SELF || !Present(m_hOwner))
        return;
    const Handle<BaseController> hMade = BaseController::Create(LockonController::kLockonClassID);
    if (auto* pLockon = dynamic_cast<LockonController*>(hMade.Ptr()))
        pLockon->Init(m_hOwner, Handle<Entity>(m_hPartner));
}

u8 AITaskThrowSelf::ModeOnMacroState(u8 iMacroState) const
{
    return m_Mode == THROW_SELF && iMacroState == kThrownMacroState ? u8(SUCCEDED) : m_Mode;
}

void AITaskThrowSelf::Animate(float dt, InputState& input)
{
    if (m_Mode != THROW_SELF)
        return;
    if (!PartnerPresent())
    {
        SetMode(FAIL);
        return;
    }
    if (CalcNearestDist(m_hOwner, m_hPartner, AIUtils_Dim_All) <= kReachDistance)
        SetMode(SUCCEDED);
    else
    {
        // Time builds up only while the actor stands; any other macro state resets it. For
        // example, 15 s standing, one frame moving, then standing again restarts the count from 0.
        m_fTimer = InMacroState(m_hOwner, AIMACRO_STATIONARY) ? m_fTimer + dt : 0.0f;
        if (m_fTimer >= kStandLimit)
            SetMode(FAIL);
    }
    if (m_Mode == THROW_SELF)
        StickAhead(input, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Lift-up

AITaskLiftUp::~AITaskLiftUp()
{
    if (!Present(m_hOwner))
        return;
    // The lock-on and the partner's attribute are cleared only while the partner is present; the
    // owner's own attributes are always cleared.
    if (PartnerPresent())
    {
        EndLockOnToTarget(m_hOwner, Handle<Entity>(m_hPartner));
        SetAIAttribute(m_hPartner, kPartnerInPositionAttribute, false);
    }
    SetAIAttribute(m_hOwner, kInPositionAttribute, false);
    SetAIAttribute(m_hOwner, kDangerousAttribute, false);
}

void AITaskLiftUp::EnterMode(u8 iMode)
{
    if (!Present(m_hOwner) || !PartnerPresent())
        return;
    // Every mode change first ends the lock-on; only APPROACH then locks on again and marks the
    // actor dangerous.
    EndLockOnToTarget(m_hOwner, Handle<Entity>(m_hPartner));
    SetAIAttribute(m_hOwner, kDangerousAttribute, iMode == APPROACH);
    if (iMode == APPROACH)
        LockOnToTarget(m_hOwner, Handle<Entity>(m_hPartner));
}

u8 AITaskLiftUp::ModeOnMacroState(u8 iMacroState) const
{
    if (m_Mode == APPROACH && iMacroState == kLiftingMacroState)
        return LIFTING;
    if (m_Mode == LIFTING && iMacroState == kFinishingMacroState)
        return FINISHING;
    // FINISHING turns into SUCCEDED at the next evaluation, whatever the macro state.
    return m_Mode == FINISHING ? u8(SUCCEDED) : m_Mode;
}

void AITaskLiftUp::Animate(float, InputState& input)
{
    // Read back from a stored game the task has no partner to measure against: it does nothing.
    if (!PartnerPresent())
    {
        if (m_Mode > SUCCEDED)
            SetMode(FAIL);
        return;
    }
    const AIGeneralData& data = AIGeneralData::sm_Applied;
    const bool bPartnerLifts = InMacroState(m_hPartner, kPartnerLiftsMacroState);
    const f32 fVert = CentreDistance(m_hOwner, m_hPartner, AIUtils_Dim_Vert);
    // Being too far apart in total fails the task. So does too small a height difference, unless
    // the partner is already in its lifting macro state 14.
    if (CentreDistance(m_hOwner, m_hPartner, AIUtils_Dim_All) > data.m_fPullupAbortDist)
        SetMode(FAIL);
    else if (fVert < data.m_fPullupMinVertDist && !bPartnerLifts)
        SetMode(FAIL);
    if (m_Mode <= SUCCEDED)
        return;
    // Outside APPROACH the pair always counts as in position. In APPROACH the horizontal distance
    // must be under its limit and the vertical distance at least its minimum.
    const bool bInPosition =
        m_Mode != APPROACH ||
        (CentreDistance(m_hOwner, m_hPartner, AIUtils_Dim_Horiz) < data.m_fPullupMaxHorizDist && fVert >= data.m_fPullupMinVertDist);
    SetAIAttribute(m_hOwner, kInPositionAttribute, bInPosition);
    SetAIAttribute(m_hPartner, kPartnerInPositionAttribute, bInPosition);
    if (m_Mode != APPROACH)
        return;
    const AIGeneralStateInfo* pSlowest = GetGeneralStateInfo(m_hOwner, kApproachStateInfo);
    const Skeleton* pSkeleton = SkeletonOf(m_hOwner);
    // A top threshold of 0.6 for general state 2 gives a magnitude of 0.57. Without that state or
    // a skeleton, the stick is held ahead at zero magnitude.
    StickAhead(input, pSlowest && pSkeleton ? kApproachShare * pSlowest->GetMaxThreshold(*pSkeleton) : 0.0f);
}
