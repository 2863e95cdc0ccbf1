/*
 * Implements the manipulate task and its action. Startup asks the target object for a ticket,
 * applies the anchor mask and hold flag, then either warps (magnitude 0) or walks to the heading
 * the ticket gives for the actor's active anchor. EvaluateStatus moves the mode from GOTO_OBJECT
 * through READY to MANIPULATING, swapping actions with Become and starting the ticket through the
 * manipulate action. The ticket is destroyed on a new Startup and in the destructor. The action
 * holds the actor still and reports the ticket's state, and MakeLock is the controller's hook for
 * the lock task.
 */
#include "Common/ai/AITaskManipulate.h"

#include "Common/actor/Actor.h"
#include "Common/actor/LockonController.h"
#include "Common/actor/ManipulateController.h"
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AITaskIdle.h"
#include "Common/ai/AIUtils.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/input/InputState.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"

namespace
{
// The controller's own task while the actor is locked to an object.
constexpr int kLockPriority = 9999;
// MakeLock's fixed settings: full magnitude, no time limit and anchor mask 6.
constexpr f32 kLockMagnitude = 1.0f;
constexpr f32 kLockTimeLimit = -1.0f;
constexpr u32 kLockAnchorMask = 6;

AITask* MakeLock(Handle<Actor> owner, Handle<Entity> object)
{
    auto* pTask = new AITaskManipulate;
    // The locked object is both the origin and the target.
    pTask->Init(owner, Handle<ControlledObject>(object), kLockPriority, Handle<BaseObject>(object), kLockMagnitude,
                kLockTimeLimit, AIBaseTaskGoto::kDefaultSlowDownRadius, kLockAnchorMask);
    return pTask;
}

bool RegisterManipulate()
{
    // The hook is set before either registration runs, whatever they return.
    AITask::sm_pfnMakeLock = &MakeLock;
    return AITask::Register(AITask::CLASS_AITASK_MANIPULATE, [] { return static_cast<AITask*>(new AITaskManipulate); }) &&
           AIAction::Register(AIAction::CLASS_AIACTION_MANIPULATE,
                              [] { return static_cast<AIAction*>(new AIActionManipulate); });
}
[[maybe_unused]] const bool s_bRegistered = RegisterManipulate();

// The command bit the manipulate action releases each frame.
constexpr u32 kFirstCommandBit = 0x1;

bool Exists(const Handle<ManipulateController>& h)
{
    // A ticket counts only while its handle is valid and it is not destroyed.
    return h.IsValid() && !h->IsDestroyed();
}
}

// ---------------------------------------------------------------------------------------------
// AIActionManipulate

void AIActionManipulate::Init(Handle<Actor> owner, Handle<BaseTarget> target, f32 fMaxMagnitude,
                              Handle<ManipulateController> moc)
{
    AIAction::Init(owner);
    m_hTarget = target;
    m_fMaxMagnitude = fMaxMagnitude;
    // The owner's lock-on controller, when it has one, is handed the ticket before the handle is
    // stored.
    if (const Handle<LockonController> hLockon = GetLockOnController(); hLockon.IsValid())
        hLockon->SetManipulate(moc, true);
    m_hMOC = moc;
}

void AIActionManipulate::Serialize(Archive& ar)
{
    AIAction::Serialize(ar);
    m_hTarget.Serialize(ar);
    m_hMOC.Serialize(ar);
    ar.Serialize(m_fMaxMagnitude);
}

int AIActionManipulate::EvaluateMode()
{
    // The mode indexes kStatusOfMode. A gone ticket or actor forgets the ticket and gives 1,
    // SUCCEDED, so losing the ticket ends the action as success. A heading with anchors gives 2,
    // WORKING; one without gives 0, FAILING.
    if (!Exists(m_hMOC) || !Present(m_hOwner))
    {
        m_hMOC = Handle<ManipulateController>();
        return 1;
    }
    ManipulateHeadingInfo info;
    m_hMOC->GetHeading(info, m_hOwner->GetActiveAnchorPos());
    return info.m_dwAnchors != 0 ? 2 : 0;
}

u8 AIActionManipulate::EvaluateStatus()
{
    static constexpr u8 kStatusOfMode[] = {AIACTION_STATUS_FAILING, AIACTION_STATUS_SUCCEDED, AIACTION_STATUS_WORKING};
    return m_aiActionStatus = kStatusOfMode[EvaluateMode()];
}

void AIActionManipulate::Animate(float, InputState& input)
{
    // The actor's stick is dead and the first command bit released while this action runs.
    input.DeadStick();
    input.m_Down.ClearFlags(kFirstCommandBit);
}

void AIActionManipulate::StartManipulate(bool bHold)
{
    if (Exists(m_hMOC))
        m_hMOC->Start(bHold);
}

// ---------------------------------------------------------------------------------------------
// AITaskManipulate

AITaskManipulate::~AITaskManipulate()
{
    // Destroying the ticket takes the actor out of the object's table.
    if (Exists(m_hMOC))
        m_hMOC->Destroy();
}

bool AITaskManipulate::Init(Handle<Actor> owner, const VarMessage& order)
{
    const Handle<ControlledObject> self(owner);
    Handle<BaseObject> object;
    object = VarHandle(self, order, 1).m_hBT;
    // The object is checked before the id, so a missing or destroyed object is refused whatever
    // the order.
    if (object.IsNull() || object->IsDestroyed())
        return false;
    const u32 dwID = u32(order.m_nID);
    if (dwID != MSG_ORDER_SHORT && dwID != MSG_ORDER && dwID != MSG_ORDER_HELD)
    {
        AssertDialog("0", __FILE__, __LINE__);
        return true;
    }
    // Both the plain and the held long orders read the anchor mask from argument 5; the short
    // order uses kShortOrderAnchorMask.
    const bool bLongForm = dwID != MSG_ORDER_SHORT;
    InitFromOrder(owner, order, bLongForm);
    m_hTarget = object;
    m_dwAnchorMask = bLongForm ? u32(VarInt(self, order, 5).m_nInt) : kShortOrderAnchorMask;
    m_bHold = dwID == MSG_ORDER_HELD;
    return true;
}

void AITaskManipulate::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority,
                            Handle<BaseObject> object, f32 fMaxMagnitude, f32 fTimeLimit, f32 fSlowDownRadius,
                            u32 dwAnchorMask)
{
    AITaskGotoObject::Init(owner, origin, priority, object, fMaxMagnitude, fTimeLimit, fSlowDownRadius);
    m_dwAnchorMask = dwAnchorMask;
}

bool AITaskManipulate::TicketPresent() const
{
    return Exists(m_hMOC);
}

bool AITaskManipulate::Heading(Vector3& vPos, u32& dwAnchors) const
{
    ManipulateHeadingInfo info;
    // No validity check here: its only caller, Startup, reaches it once a ticket is present.
    m_hMOC->GetHeading(info, m_hOwner->GetActiveAnchorPos());
    vPos = info.m_vPos;
    dwAnchors = info.m_dwAnchors;
    return dwAnchors != 0;
}

void AITaskManipulate::Become(AIAction* pAction)
{
    // Become takes ownership of the new action and deletes the old one; nullptr leaves none.
    delete m_pAction;
    m_pAction = pAction;
}

AIAction* AITaskManipulate::NewIdle() const
{
    auto* pIdle = new AIActionIdle;
    pIdle->Init(m_hOwner);
    return pIdle;
}

AIAction* AITaskManipulate::NewManipulate() const
{
    auto* pManipulate = new AIActionManipulate;
    pManipulate->Init(m_hOwner, Handle<BaseTarget>(m_hTarget), m_fMaxMagnitude, m_hMOC);
    return pManipulate;
}

void AITaskManipulate::Startup()
{
    // A ticket taken before would keep the actor's place in the object's table beside the new one:
    // the actor leaves the table before it asks again.
    if (Exists(m_hMOC))
        m_hMOC->Destroy();
    m_hMOC = Handle<ManipulateController>();
    if (Present(m_hTarget) && Present(m_hOwner))
    {
        Var* pResult = nullptr;
        // The request carries no payload. A VarHandle result becomes the ticket; any other result,
        // or none, leaves the task without one.
        m_hTarget->MessageSend(Handle<ControlledObject>(m_hOwner), MSG_MANIPULATE_REQUEST, nullptr, pResult, false);
        if (const VarHandle* pTicket = pResult ? pResult->As<VarHandle>() : nullptr)
            m_hMOC = pTicket->m_hBT;
        delete pResult;
    }
    if (!TicketPresent())
    {
        m_Mode = FAILED;
        Become(NewIdle());
        return;
    }
    // The mask and hold go on the ticket before Heading is asked for below.
    m_hMOC->SetAnchorMask(m_dwAnchorMask);
    if (m_bHold)
        m_hMOC->Hold();
    u32 dwAnchors = 0;
    // Magnitude 0: m_vGoal still takes the heading (its result ignored), the actor warps, and the
    // manipulate action made here is replaced and started when EvaluateStatus runs in READY.
    if (m_fMaxMagnitude == 0.0f)
    {
        Heading(m_vGoal, dwAnchors);
        m_Mode = READY;
        Warp();
        Become(NewManipulate());
        return;
    }
    m_Mode = GOTO_OBJECT;
    if (!Heading(m_vGoal, dwAnchors))
    {
        ErrorDialog("Manipulated object has no anchors for the manipulate!", "AITaskManipulate", 73);
        m_Mode = FAILED;
        Become(NewIdle());
        return;
    }
    auto* pWalk = new AIActionMoveToPosition;
    pWalk->Init(m_hOwner, m_vGoal, m_fMaxMagnitude, m_fSlowDownRadius, GetSuccessRadius(m_hOwner),
                u32(m_hTarget->SceneRootID()));
    Become(pWalk);
}

void AITaskManipulate::NextAction()
{
    // The old action is deleted first; any mode but READY and GOTO_OBJECT is left with none.
    // Example from READY: MANIPULATING with a manipulate action, after which StartManipulate
    // starts the ticket and its own NextAction drops that action.
    Become(nullptr);
    if (m_Mode == READY)
    {
        m_Mode = MANIPULATING;
        Become(NewManipulate());
    }
    else if (m_Mode == GOTO_OBJECT)
    {
        m_Mode = READY;
        Become(NewIdle());
    }
}

void AITaskManipulate::StartManipulate(bool bHold)
{
    // Only a manipulate action can start the ticket; otherwise neither the ticket nor the mode
    // changes.
    if (!m_pAction || m_pAction->GetClassID() != AIAction::CLASS_AIACTION_MANIPULATE)
        return;
    static_cast<AIActionManipulate*>(m_pAction)->StartManipulate(bHold);
    NextAction();
}

u8 AITaskManipulate::EvaluateStatus()
{
    switch (m_Mode)
    {
    case FAILED:
        return m_aiStatus = AITASK_STATUS_FAILING;
    case GOTO_OBJECT:
    {
        // A missing walk counts as a failed one.
        const u8 iWalk = m_pAction ? m_pAction->EvaluateStatus() : u8(AIACTION_STATUS_FAILING);
        if (iWalk == AIACTION_STATUS_FAILING)
        {
            ErrorDialog("Goto part of manipulate failed!", "AITaskManipulate", 227);
            m_Mode = FAILED;
            return m_aiStatus = AITASK_STATUS_FAILING;
        }
        if (iWalk == AIACTION_STATUS_SUCCEDED)
        {
            // Held, the actor takes its place at once and waits for the start order.
            if (m_bHold)
                m_Mode = READY;
            NextAction();
        }
        else if (m_fTimeLimit == -1.0f || m_fElapsedTime < m_fTimeLimit)
        {
            // Within the time, a ticket reporting IsCurrent ends the walk early in MANIPULATING,
            // with a manipulate action that has not been started.
            if (TicketPresent() && m_hMOC->IsCurrent())
            {
                m_Mode = READY;
                NextAction();
            }
        }
        else
        {
            // Time up: the actor warps, then from READY a manipulate action is made and started at
            // once.
            m_Mode = READY;
            Warp();
            NextAction();
            StartManipulate(m_bHold != 0);
        }
        return m_aiStatus = AITASK_STATUS_WORKING;
    }
    case READY:
        NextAction();
        StartManipulate(m_bHold != 0);
        return m_aiStatus = AITASK_STATUS_WORKING;
    case MANIPULATING:
        // Only a failing manipulate action fails the task; with no action it stays WORKING.
        if (m_pAction && m_pAction->EvaluateStatus() == AIACTION_STATUS_FAILING)
        {
            m_Mode = FAILED;
            return m_aiStatus = AITASK_STATUS_FAILING;
        }
        return m_aiStatus = AITASK_STATUS_WORKING;
    default:
        // Any other mode is WORKING while the ticket exists and SUCCEDED once it is gone.
        return m_aiStatus = TicketPresent() ? AITASK_STATUS_WORKING : AITASK_STATUS_SUCCEDED;
    }
}

void AITaskManipulate::Animate(float dt, InputState& input)
{
    // Time only counts for a positive limit. CalculateSpeed paces the walk and leaves other
    // actions alone; the time-out itself is handled in EvaluateStatus, since the base Animate is
    // not called.
    if (m_fTimeLimit > 0.0f)
        m_fElapsedTime += dt;
    CalculateSpeed();
    if (m_pAction)
        m_pAction->Animate(dt, input);
}

void AITaskManipulate::Serialize(Archive& ar)
{
    const u16 version = ar.Version();
    // Records from version 151 hold the full goto-object record, older ones only the task record.
    // Those older ones that carry the anchor mask store the slow-down radius right after it, and
    // the goal is read only from kRecordGoal.
    if (version >= kRecordSlowDown)
        AITaskGotoObject::Serialize(ar);
    else
        AITask::Serialize(ar);
    ar.Serialize(m_bHold);
    ar.Serialize(m_Mode);
    m_hMOC.Serialize(ar);
    if (version >= kRecordAnchorMask)
    {
        ar.Serialize(m_dwAnchorMask);
        if (version < kRecordSlowDown)
            ar.Serialize(m_fSlowDownRadius);
    }
    if (version >= kRecordGoal)
        ar.Serialize(&m_vGoal, sizeof(f32), 3);
}
