/*
 * Runs the heal task's modes each frame. GOTO_PATIENT drives an object move to a point behind the
 * patient. ATTEMPT_HEAL locks on and presses the heal command, stepping closer when more than 400
 * away. The macro-state hook then turns ATTEMPT_HEAL into HEAL and HEAL into SUCCEDED. EnterMode
 * rebuilds the action and the lock-on for the mode it is given, and the destructor undoes the
 * lock.
 */
#include "Common/ai/AITaskHeal.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AIUtils.h"
#include "Common/base/Diagnostics.h"
#include "Common/input/InputState.h"
#include "Common/resource/TimeBarServices.h"

namespace
{
const bool s_bRegistered =
    AITask::Register(AITask::CLASS_AITASK_HEAL, [] { return static_cast<AITask*>(new AITaskHeal); });
}

AITaskHeal::~AITaskHeal()
{
    delete m_pAction;
    m_pAction = nullptr;
    // The lock is only ended while both actor and patient are present, the same condition
    // EnterMode requires.
    if (Present(m_hOwner) && PartnerPresent())
        EndLockOnToTarget(m_hOwner, Handle<Entity>(m_hPartner));
}

f32 AITaskHeal::DistanceToPatient() const
{
    return CalcNearestDist(m_hOwner, m_hPartner, AIUtils_Dim_All);
}

void AITaskHeal::EnterMode(u8 iMode)
{
    delete m_pAction;
    m_pAction = nullptr;
    if (!Present(m_hOwner) || !PartnerPresent())
        return;
    // Any lock from an earlier mode is ended first, so only ATTEMPT_HEAL leaves the actor locked
    // on.
    EndLockOnToTarget(m_hOwner, Handle<Entity>(m_hPartner));
    if (iMode == GOTO_PATIENT)
    {
        auto* pWalk = new AIActionMoveToObject;
        pWalk->Init(m_hOwner, Handle<BaseObject>(m_hPartner), kWalkMagnitude, kWalkSlowDown, kWalkSuccess, kWalkOffset);
        m_pAction = pWalk;
    }
    else if (iMode == ATTEMPT_HEAL)
        LockOnToTarget(m_hOwner, Handle<Entity>(m_hPartner));
}

u8 AITaskHeal::ModeOnMacroState(u8 iMacroState) const
{
    if (m_Mode == ATTEMPT_HEAL && iMacroState == kHealMacroState)
        return HEAL;
    if (m_Mode == HEAL && iMacroState != kHealMacroState)
        return SUCCEDED;
    return m_Mode;
}

void AITaskHeal::Animate(float dt, InputState& input)
{
    // SUCCEDED and every lower mode are final: nothing is pressed or walked.
    if (m_Mode <= SUCCEDED)
        return;
    // A patient that is gone can no longer be healed.
    if (!PartnerPresent())
    {
        SetMode(FAIL);
        return;
    }
    // More than 800 from the patient in ATTEMPT_HEAL sends the healer walking again. A walk that
    // arrives switches to ATTEMPT_HEAL and starts pressing in this same frame.
    if (m_Mode == ATTEMPT_HEAL && DistanceToPatient() > kWalkAgainDistance)
        SetMode(GOTO_PATIENT);
    else if (m_Mode == GOTO_PATIENT && VEK_ASSERT(m_pAction))
    {
        const u8 iWalk = m_pAction->EvaluateStatus();
        if (iWalk == AIACTION_STATUS_SUCCEDED)
            SetMode(ATTEMPT_HEAL);
        else if (iWalk == AIACTION_STATUS_FAILING)
            SetMode(FAIL);
    }
    // HEAL matches neither branch, so the input is left alone while the animation plays.
    if (m_Mode == ATTEMPT_HEAL)
    {
        input.m_Down.ClearFlags(INPUT_DEAD_STICK);
        input.ButtonEvent(TimeBarServices::Get().AIInputCommand(kHealCommand), true, ActorSceneTime(m_hOwner));
        // Between 400 and 800 the healer keeps pressing while stepping at angle 0 and half
        // magnitude.
        if (DistanceToPatient() > kStandDistance)
        {
            input.m_fAngle = 0.0f;
            input.m_fMagnitude = kStepMagnitude;
        }
    }
    else if (m_Mode == GOTO_PATIENT && VEK_ASSERT(m_pAction))
        m_pAction->Animate(dt, input);
}
