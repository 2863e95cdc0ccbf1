// The AI controller's step, its task queue and its stored record. Its messages are in
// AIControllerMessages.cpp.

#include "Common/ai/AIController.h"

#include <cstdio>

#include "Common/actor/Actor.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarTypes.h"

// Shows an error naming the unreadable class and fails the archive, so Serialize and Fixup stop at
// their next failure check. A report longer than the 96-byte buffer is cut short by snprintf.
VEK_DEFINE_CLASS(AIController, InputController, CLASS_AI_CONTROLLER, "AIController")

AILIntegrator* AIController::sm_pAILIntegrator = nullptr;

namespace
{
// Stored generator kinds: none, or the brain generator.
constexpr u32 kNoTaskGen = 0;

void ReportUnknownClass(Archive& ar, const char* pszWhat, u32 dwClassID)
{
    char acReport[96];
    std::snprintf(acReport, sizeof acReport, "AIController::Serialize: unknown %s class %u", pszWhat, unsigned(dwClassID));
    ErrorDialog(acReport, __FILE__, __LINE__);
    ar.Fail();
}
}

// Reads or writes the flag, then the object, then the ordering sender; a record is read back in
// this same order.
void AILockInfo::Serialize(Archive& ar)
{
    ar.Serialize(m_bLocked);
    m_hObject.Serialize(ar);
    m_hOrderedBy.Serialize(ar);
}

// The handle is bound within the brain-resource class tree, the same tree the generator's brain
// handle uses.
void AITaskBrainRes::Serialize(Archive& ar)
{
    ar.Serialize(m_iTaskClassID);
    m_hBrainRes.SerializeInClassTree(ar, AIController::kBrainResourceClass, true);
}

// The senses start bound to this controller with a null actor. Fixup binds the actor for records
// older than kRecordSenses.
AIController::AIController()
    : m_pTask(nullptr), m_pTaskList(nullptr), m_pIdleTask(nullptr), m_pTaskGen(nullptr), m_bTaskGenActive(1),
      m_bActive(1), m_bManipulated(0), m_fStickHoldTime(0.0f)
{
    m_Senses.Init(Handle<Actor>(), Handle<AIController>(this));
}

AIController::~AIController()
{
    // DiscardTask goes first, so an idle task that is also current is deleted once, and the later
    // delete meets a null m_pIdleTask.
    DiscardTask(m_pTask);
    DeleteAllTaskNodes();
    delete m_pIdleTask;
    delete m_pTaskGen;
}

// ---------------------------------------------------------------------------------------------
// Queries

Handle<Actor> AIController::OwnerActor() const
{
    return HandleAs<Actor>(m_hOwner);
}

bool AIController::IsOwner(const Handle<BaseTarget>& h) const
{
    // Compares the objects the two handles point to, so a null or stale handle never counts as the
    // owner.
    return h.IsValid() && h.Ptr() == static_cast<const BaseTarget*>(m_hOwner.Ptr());
}

f32 AIController::SceneTime() const
{
    const Handle<SceneBase> hScene = GetScene();
    return hScene.IsValid() ? hScene->m_fTotalTime : 0.0f;
}

ResourceHandle AIController::GetTaskBrainRes(int iTaskClassID) const
{
    // Linear search of the stored pairs: the first pair of the kind wins, and a kind with no pair
    // gives a null handle.
    VEK_ASSERT((iTaskClassID > AITask::CLASS_AITASK) && (iTaskClassID < AITask::CLASS_AITASK_MAX));
    for (int i = 0; i < m_aTaskBrainRes.Count(); ++i)
        if (m_aTaskBrainRes[i].m_iTaskClassID == iTaskClassID)
            return m_aTaskBrainRes[i].GetBrainResource();
    return ResourceHandle();
}

void AIController::SetTaskGenBrainRes(const ResourceHandle& hBrain)
{
    // The handle is stored even when the generator is missing or is not the brain kind, and
    // Serialize records it all the same. The guard defers deleting anything retired through this
    // controller until the call ends.
    const Calling call(*this);
    m_hTaskGenBrainRes = hBrain;
    if (VEK_ASSERT(m_pTaskGen && m_pTaskGen->GetClassID() == AITaskGen::CLASS_AITASKGEN_BRAIN))
        m_pTaskGen->SetBrain(hBrain);
}

int AIController::QueueLength() const
{
    int n = 0;
    // Walks the whole list on each call, so the cost grows with the queue.
    for (const AITaskNode* p = m_pTaskList; p; p = p->m_pNext)
        ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// The step

void AIController::Animate(float dt)
{
    // After a push the hold of 0.3 s falls by dt each step. With dt 0.1 it reaches zero in about
    // three steps, and the first step that finds it at zero marks the stick dead.
    if (m_fStickHoldTime > 0.0f)
    {
        m_fStickHoldTime -= dt;
        if (m_fStickHoldTime <= 0.0f)
            m_fStickHoldTime = 0.0f;
    }
    else
        m_Input.DeadStick();
    m_Input.m_fTime = dt;
    // While inactive the AI part is skipped, but the stick still decays and due taps are still
    // released below.
    if (m_bActive)
    {
        const Calling call(*this);
        if (OwnerActor().IsValid())
            m_Senses.Animate(dt);
        if (m_pTaskGen && m_bTaskGenActive)
            m_pTaskGen->Animate(dt);
        // A task the actor gave itself gives way at once to any queued order; an ordered task runs
        // until it ends.
        if (!m_pTask || (IsOwner(m_pTask->m_hTaskOrigin) && !m_bManipulated && m_pTaskList))
            NextTask();
        // The report goes to the finishing task's origin before NextTask replaces it. The task
        // NextTask starts is first evaluated on the next step, though it is animated below in this
        // one.
        if (m_pTask)
        {
            const u8 status = m_pTask->EvaluateStatus();
            if (status == AITASK_STATUS_SUCCEDED || status == AITASK_STATUS_FAILING)
            {
                ReportStatus(status == AITASK_STATUS_SUCCEDED ? MSG_TASK_SUCCEEDED : MSG_TASK_FAILED,
                             m_pTask->GetClassID());
                NextTask();
            }
            else if (status == AITASK_STATUS_WORKING)
                ReportStatus(MSG_TASK_WORKING, m_pTask->GetClassID());
            else
                AssertDialog("0", __FILE__, __LINE__);
        }
        // Reads the action of whatever task is current now, which is the new task's after a switch
        // above.
        ReportActionStatus();
        if (m_pTask)
            m_pTask->Animate(dt, m_Input);
    }
    // Taps pressed before the scene's present time are released now.
    const f32 fNow = SceneTime();
    // Filters the list in place and keeps its order. A tap pressed at scene time 5.0 survives a
    // step at 5.0 and is released by the first step at a later time, so every tap stays down for
    // at least one step. Outside a scene the time stays 0, and a tap made there is never released.
    int nKept = 0;
    for (int i = 0; i < m_aTappedButtons.Count(); ++i)
    {
        const AITappedButton tap = m_aTappedButtons[i];
        if (tap.m_fPressTime < fNow)
            m_Input.ButtonEvent(tap.m_iButton, false, fNow);
        else
            m_aTappedButtons[nKept++] = tap;
    }
    m_aTappedButtons.Resize(nKept);
    m_Input.HistoryFlush(fNow);
}

void AIController::ReportStatus(u32 dwMessage, int iClassID) const
{
    // The message goes from the owner to the task's origin, with the class ID as its parameter; a
    // task without a live origin reports to no one.
    if (!m_pTask)
        return;
    Handle<ControlledObject> hOrigin = m_pTask->m_hTaskOrigin;
    if (hOrigin.IsValid())
        hOrigin->MessageSend(m_hOwner, dwMessage, new VarInt(iClassID), false);
}

void AIController::ReportActionStatus() const
{
    if (!m_pTask || !m_pTask->m_pAction)
        return;
    const AIAction& action = *m_pTask->m_pAction;
    switch (action.m_aiActionStatus)
    {
    case AIACTION_STATUS_SUCCEDED:
        ReportStatus(MSG_ACTION_SUCCEEDED, action.GetClassID());
        break;
    case AIACTION_STATUS_FAILING:
        ReportStatus(MSG_ACTION_FAILED, action.GetClassID());
        break;
    case AIACTION_STATUS_WORKING:
        ReportStatus(MSG_ACTION_WORKING, action.GetClassID());
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// The task queue

void AIController::Retire(AITask* pTask)
{
    // Inside a Calling scope the pointer is kept until the outermost scope ends, because the
    // caller may still be running this very task; outside one it is deleted at once. A null
    // pointer is accepted.
    if (pTask && m_nCalls > 0)
        *m_apRetiredTasks.Append() = pTask;
    else
        delete pTask;
}

void AIController::Retire(AITaskGen* pTaskGen)
{
    if (pTaskGen && m_nCalls > 0)
        *m_apRetiredGens.Append() = pTaskGen;
    else
        delete pTaskGen;
}

void AIController::DiscardTask(AITask*& pTask)
{
    // Clears the referenced pointer as well as any matching field, so a task that is both current
    // and idle is retired exactly once, whichever field is passed.
    AITask* pDiscarded = pTask;
    if (!pDiscarded)
        return;
    // The idle task may be the current one too: neither may keep it.
    if (m_pIdleTask == pDiscarded)
        m_pIdleTask = nullptr;
    if (m_pTask == pDiscarded)
        m_pTask = nullptr;
    pTask = nullptr;
    Retire(pDiscarded);
}

void AIController::MakeIdleCurrent()
{
    DiscardTask(m_pTask);
    DiscardTask(m_pIdleTask);
    // Without a registered maker both the idle and the current task stay null, and each Animate
    // step calls NextTask, which tries again.
    if (!AITask::sm_pfnMakeIdle)
        return;
    m_pIdleTask = AITask::sm_pfnMakeIdle(OwnerActor());
    m_pTask = m_pIdleTask;
    if (m_pTask)
        m_pTask->Startup();
}

void AIController::MakeLockCurrent()
{
    VEK_ASSERT(m_LockInfo.m_hObject.IsValid());
    DiscardTask(m_pTask);
    DiscardTask(m_pIdleTask);
    // Without a registered maker no task is current, and the next step calls NextTask again.
    m_pTask = AITask::sm_pfnMakeLock ? AITask::sm_pfnMakeLock(OwnerActor(), m_LockInfo.m_hObject) : nullptr;
    if (m_pTask)
        m_pTask->Startup();
}

bool AIController::NextTask()
{
    // The commander is kept only for a task taken from the queue; every other path leaves it null.
    m_hCommander.SetHandle(nullptr);
    // While manipulated the queue is left untouched, and only a fresh idle task runs.
    if (m_bManipulated)
    {
        MakeIdleCurrent();
        return true;
    }
    // When the current task is the idle task, this drops the idle task too, so the empty-queue
    // branch below makes a new one.
    DiscardTask(m_pTask);
    if (m_pTaskList)
    {
        // A lock outranks the queue: its manipulate task runs and the queued orders stay queued.
        if (m_LockInfo.m_bLocked)
        {
            MakeLockCurrent();
            return true;
        }
        AITaskNode* pHead = m_pTaskList;
        m_pTaskList = pHead->m_pNext;
        if (m_pTaskList)
            m_pTaskList->m_pPrev = nullptr;
        m_hCommander = pHead->m_hCommander;
        m_pTask = pHead->m_pTask;
        delete pHead;
        // A queued task is started each time it becomes current, including one that was pre-empted
        // earlier.
        m_pTask->Startup();
        return true;
    }
    // With an empty queue there are four cases. With no idle task, a new one is made. When
    // unlocked, the existing idle task is reused without a start. When locked, the lock is kept
    // only if the actor ordered it itself; otherwise a new idle task is made.
    if (!m_pIdleTask)
        MakeIdleCurrent();
    else if (!m_LockInfo.m_bLocked)
        m_pTask = m_pIdleTask;
    else if (!IsOwner(m_LockInfo.m_hOrderedBy))
        MakeIdleCurrent();
    else
        MakeLockCurrent();
    return true;
}

void AIController::LinkTaskNode(AITaskNode* pNode, bool bAheadOfEquals)
{
    // The queue runs from highest priority down. With priorities 5, 3, 3, 1, inserting a 3 places
    // it after both 3s and before the 1, while pushing a 3 places it after the 5 and before the
    // first 3.
    const int iPriority = pNode->m_pTask->m_iPriority;
    AITaskNode* pPrev = nullptr;
    AITaskNode* pNext = m_pTaskList;
    while (pNext && (pNext->m_pTask->m_iPriority > iPriority ||
                     (!bAheadOfEquals && pNext->m_pTask->m_iPriority == iPriority)))
    {
        pPrev = pNext;
        pNext = pNext->m_pNext;
    }
    pNode->m_pPrev = pPrev;
    pNode->m_pNext = pNext;
    (pPrev ? pPrev->m_pNext : m_pTaskList) = pNode;
    if (pNext)
        pNext->m_pPrev = pNode;
}

void AIController::DeleteTaskNode(AITaskNode* pNode)
{
    (pNode->m_pPrev ? pNode->m_pPrev->m_pNext : m_pTaskList) = pNode->m_pNext;
    if (pNode->m_pNext)
        pNode->m_pNext->m_pPrev = pNode->m_pPrev;
    Retire(pNode->m_pTask);
    delete pNode;
}

void AIController::DeleteAllTaskNodes()
{
    while (m_pTaskList)
        DeleteTaskNode(m_pTaskList);
}

// ---------------------------------------------------------------------------------------------
// Lifetime and record

const char* AIController::MissingPart() const
{
    // The checks run in this order, and the first gap found is the one reported.
    const AISenses& senses = m_Senses;
    const bool bSensesOwned =
        senses.m_hOwner.IsValid() || (senses.m_hController.IsValid() && senses.m_hController->OwnerActor().IsValid());
    if (!bSensesOwned)
        return "its senses' owner";
    // A generator is checked only when a brain handle is stored.
    if (m_pTaskGen && m_hTaskGenBrainRes.IsValid() && m_pTaskGen->m_hOwner.IsNull())
        return "its task generator's owner";
    if (m_pTask && m_pTask->m_hOwner.IsNull())
        return "its task's owner";
    if (m_LockInfo.m_bLocked && m_LockInfo.m_hObject.IsNull())
        return "the object it is locked to";
    return nullptr;
}

std::string AIController::OwnerText() const
{
    const Handle<Actor> hActor = OwnerActor();
    return hActor.IsValid() ? hActor->IdentityText() : "no actor";
}

void AIController::Destroy()
{
    // Everything held goes before the controller leaves the chain, whose handle may be the last.
    DiscardTask(m_pTask);
    DeleteAllTaskNodes();
    DiscardTask(m_pIdleTask);
    Retire(m_pTaskGen);
    m_pTaskGen = nullptr;
    m_hTaskGenBrainRes.SetHandle(nullptr);
    m_aTaskBrainRes.Clear();
    m_Senses.Destroy();
    BaseController::Destroy();
}

void AIController::Serialize(Archive& ar)
{
    // Each part below is read only from the version that stored it, so an older record leaves the
    // later fields at their current values.
    InputController::Serialize(ar);
    const u16 wVersion = ar.Version();
    if (wVersion < kRecordSenses)
        return;
    m_Senses.Serialize(ar);
    SerializeTaskGen(ar);
    // A generator that could not be made leaves the rest unreadable, so reading stops here.
    if (ar.IsFailed())
        return;
    m_hTaskGenBrainRes.SerializeInClassTree(ar, kBrainResourceClass, true);
    m_aTaskBrainRes.SerializeEach(ar, 4 + 4, [&](AITaskBrainRes& r) { r.Serialize(ar); });
    ar.Serialize(m_bActive);
    if (wVersion >= kRecordTaps)
    {
        m_aTappedButtons.SerializeEach(ar, 4 + 4, [&](AITappedButton& tap) {
            ar.Serialize(tap.m_iButton);
            ar.Serialize(tap.m_fPressTime);
        });
        SerializeCurrentTask(ar);
    }
    if (wVersion >= kRecordLock && !ar.IsFailed())
    {
        ar.Serialize(m_bManipulated);
        ar.Serialize(m_fStickHoldTime);
        m_LockInfo.Serialize(ar);
    }
    if (wVersion >= kRecordTaskGenActive)
        ar.Serialize(m_bTaskGenActive);
}

void AIController::SerializeTaskGen(Archive& ar)
{
    // Saving writes the generator's class ID, or kNoTaskGen when there is none; loading overwrites
    // dwKind with the stored ID.
    u32 dwKind = m_pTaskGen ? u32(m_pTaskGen->GetClassID()) : kNoTaskGen;
    ar.Serialize(dwKind);
    if (ar.IsLoading() && !ar.IsFailed())
    {
        // The generator held before loading is retired even when the record stores none.
        Retire(m_pTaskGen);
        m_pTaskGen = nullptr;
        // The generator's record has no length of its own: one this build cannot make leaves
        // nothing after it readable.
        if (dwKind != kNoTaskGen && !(m_pTaskGen = AITaskGen::Create(int(dwKind))))
        {
            ReportUnknownClass(ar, "task generator", dwKind);
            return;
        }
    }
    if (m_pTaskGen)
        m_pTaskGen->Serialize(ar);
}

void AIController::SerializeCurrentTask(Archive& ar)
{
    // Follows the generator's scheme, with 0 standing for no task.
    u32 dwTask = m_pTask ? u32(m_pTask->GetClassID()) : 0u;
    ar.Serialize(dwTask);
    if (ar.IsLoading() && !ar.IsFailed())
    {
        DiscardTask(m_pTask);
        if (dwTask != 0 && !(m_pTask = AITask::Create(int(dwTask))))
        {
            ReportUnknownClass(ar, "task", dwTask);
            return;
        }
    }
    if (m_pTask)
        m_pTask->Serialize(ar);
}

void AIController::Fixup(Archive& ar)
{
    // Anything retired during the fixups below is deleted only when this guard ends.
    const Calling call(*this);
    BaseController::Fixup(ar);
    // Records older than kRecordSenses store no senses, so the senses are bound here to the actor
    // the base fixup has just bound.
    if (ar.Version() < kRecordSenses)
        m_Senses.Init(OwnerActor(), Handle<AIController>(this));
    // A part whose handles name no object (only damage leaves one so) would fail at every step:
    // the file is refused, naming the controller's actor.
    if (const char* part = MissingPart())
    {
        ar.FailWith("the AI controller of " + OwnerText() + " names no object for " + part);
        return;
    }
    // From kRecordBrainFixup on, the brain is given again now that the stored handle is bound;
    // older records skip this.
    if (ar.Version() >= kRecordBrainFixup && m_pTaskGen &&
        m_pTaskGen->GetClassID() == AITaskGen::CLASS_AITASKGEN_BRAIN)
        m_pTaskGen->SetBrain(m_hTaskGenBrainRes);
    if (m_pTask)
        m_pTask->Fixup(ar);
}
