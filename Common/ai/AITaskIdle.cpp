/*
 * Registers the idle task and action and sets the controller's idle-task hook, then runs the idle
 * task. Startup installs an idle action and a brain from the controller's resource. Each Animate
 * counts down a timed pause, steps the brain and runs the action, and messages reach the brain
 * before the base task. The brain is not stored but rebuilt in Fixup, and dropped in the
 * destructor.
 */
#include "Common/ai/AITaskIdle.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIBrain.h"
#include "Common/ai/AIController.h"
#include "Common/base/Archive.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"

namespace
{
// The controller's own idle task: priority -1, never ending.
AITask* MakeIdle(Handle<Actor> owner)
{
    auto* pIdle = new AITaskIdle;
    // A duration of -1 is not above 0, so this task is untimed.
    pIdle->Initialise(owner, Handle<ControlledObject>(owner), -1, -1.0f);
    return pIdle;
}

bool RegisterIdle()
{
    // The hook is set unconditionally, before either registration runs.
    AITask::sm_pfnMakeIdle = &MakeIdle;
    return AITask::Register(AITask::CLASS_AITASK_IDLE, [] { return static_cast<AITask*>(new AITaskIdle); }) &&
           AIAction::Register(AIAction::CLASS_AIACTION_IDLE, [] { return static_cast<AIAction*>(new AIActionIdle); });
}

[[maybe_unused]] const bool s_bRegistered = RegisterIdle();
}

u8 AIActionIdle::EvaluateStatus()
{
    // The status is stored on the action as well as returned.
    m_aiActionStatus = AIACTION_STATUS_WORKING;
    return m_aiActionStatus;
}

AITaskIdle::~AITaskIdle()
{
    AIBrain::Drop(m_hBrain);
}

bool AITaskIdle::Init(Handle<Actor> owner, const VarMessage& order)
{
    const Handle<ControlledObject> hOwner(owner);
    // Argument 0 is the priority, argument 1 the duration.
    Initialise(owner, HandleAs<ControlledObject>(order.m_Object.m_hBT), VarInt(hOwner, order, 0).m_nInt,
               VarFloat(hOwner, order, 1).m_fFloat);
    return true;
}

void AITaskIdle::Initialise(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, f32 fDuration)
{
    AITask::Init(owner, origin, priority);
    m_bTimed = fDuration > 0.0f;
    // Untimed, m_fTimeLeft keeps its earlier value (-1 by default), which Animate never reads.
    if (m_bTimed)
        m_fTimeLeft = fDuration;
}

void AITaskIdle::Startup()
{
    delete m_pAction;
    auto* pIdle = new AIActionIdle;
    pIdle->Init(m_hOwner);
    m_pAction = pIdle;
    SetUpBrain();
}

void AITaskIdle::SetUpBrain()
{
    // Any earlier brain is dropped first, so running this again keeps only one.
    AIBrain::Drop(m_hBrain);
    const auto hAIC = HandleAs<AIController>(m_hOwner.IsValid() ? m_hOwner->GetController(CLASS_AI_CONTROLLER)
                                                                 : Handle<BaseController>());
    // Without an owner, an AI controller or a brain resource for the idle class, no new brain is
    // made.
    const ResourceHandle hBrain = hAIC.IsValid() ? hAIC->GetTaskBrainRes(CLASS_AITASK_IDLE) : ResourceHandle();
    if (hBrain.IsValid())
        m_hBrain = AIBrain::Make(m_hOwner, hBrain, 0, true);
}

void AITaskIdle::Serialize(Archive& ar)
{
    AITask::Serialize(ar);
    ar.Serialize(m_bTimed);
    ar.Serialize(m_fTimeLeft);
}

void AITaskIdle::Fixup(Archive& ar)
{
    AITask::Fixup(ar);
    SetUpBrain();
}

void AITaskIdle::Animate(float dt, InputState& input)
{
    // A finished pause does nothing more: neither brain nor action runs.
    if (m_aiStatus == AITASK_STATUS_SUCCEDED)
        return;
    if (m_bTimed)
    {
        // Example: a 2 second pause with dt 0.5 reaches 0 on the fourth frame and SUCCEDED is set,
        // yet the brain and action still run in that frame.
        m_fTimeLeft -= dt;
        if (m_fTimeLeft <= 0.0f)
            m_aiStatus = AITASK_STATUS_SUCCEDED;
    }
    if (const Handle<AIBrain> hBrain = m_hBrain; hBrain.IsValid())
        hBrain->Animate(dt);
    if (m_pAction)
    {
        // The idle action's status is refreshed before it runs.
        m_pAction->EvaluateStatus();
        m_pAction->Animate(dt, input);
    }
}

bool AITaskIdle::MessageProc(const VarMessage& msg, Var*& result)
{
    const Handle<AIBrain> hBrain = m_hBrain;
    // The brain gets the message first; only when it declines does the base task handle it.
    if (hBrain.IsValid() && hBrain->MessageProc(msg, result))
        return true;
    return AITask::MessageProc(msg, result);
}
