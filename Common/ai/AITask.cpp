/*
 * Holds the three maker registries that turn an AI class ID into a new action, task or task
 * generator, along with the base behaviour shared by those kinds. Kinds fill the tables through
 * Register, and Create answers null for any ID whose slot is empty or out of range. A task owns at
 * most one action through m_pAction. It deletes that action on re-initialisation and destruction,
 * and forwards reactivation, fixups, flocking and messages to it. In the archive, the task stores
 * the action as its class ID followed by the action's own fields.
 */
#include "Common/ai/AITask.h"

#include <cstdio>

#include "Common/actor/Actor.h"
#include "Common/actor/LockonController.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarMessage.h"
#include "Common/scene/Entity.h"

namespace
{
// These tables of function pointers are zero-initialised, so every slot reads null until a kind
// registers, whatever order dynamic initialisation takes in other files.
AIAction::Maker s_apfnActions[AIAction::CLASS_AIACTION_MAX] = {};
AITask::Maker s_apfnTasks[AITask::CLASS_AITASK_MAX] = {};
AITaskGen::Maker s_pfnBrainGen = nullptr;

// The maker of an ID in a table whose entries from iFirst on may be registered; null outside.
template <class Maker, size_t N>
Maker* Slot(Maker (&apfn)[N], int iClassID, int iFirst)
{
    // Accepts IDs from iFirst up to N - 1. For actions that range is 1 to 7, so IDs 0 and 8 answer
    // null.
    return iClassID >= iFirst && iClassID < int(N) ? &apfn[iClassID] : nullptr;
}
}

// ---------------------------------------------------------------------------------------------
// Actions

bool AIAction::Register(int iClassID, Maker pfnMake)
{
    // The move base lies inside the range but is refused, so no maker can ever be installed for ID
    // 2.
    Maker* pSlot = iClassID == CLASS_AIACTION_MOVE ? nullptr : Slot(s_apfnActions, iClassID, CLASS_AIACTION_IDLE);
    if (!pSlot)
        return false;
    *pSlot = pfnMake;
    return true;
}

AIAction::Maker AIAction::Registered(int iClassID)
{
    Maker* pSlot = Slot(s_apfnActions, iClassID, CLASS_AIACTION_IDLE);
    return pSlot ? *pSlot : nullptr;
}

AIAction* AIAction::Create(int iClassID)
{
    Maker* pSlot = Slot(s_apfnActions, iClassID, CLASS_AIACTION_IDLE);
    // Creation needs both an in-range slot and an installed maker; the maker builds a default
    // object, which its kind's typed Init then sets up.
    return pSlot && *pSlot ? (*pSlot)() : nullptr;
}

AIAction::AIAction() : m_aiActionStatus(AIACTION_STATUS_WORKING)
{
}

AIAction::~AIAction() = default;

void AIAction::Serialize(Archive& ar)
{
    m_hOwner.Serialize(ar);
    ar.Serialize(m_aiActionStatus);
}

u8 AIAction::EvaluateStatus()
{
    AssertDialog("0", __FILE__, __LINE__);
    return AIACTION_STATUS_FAILING;
}

void AIAction::Animate(float, InputState&)
{
    AssertDialog("0", __FILE__, __LINE__);
}

void AIAction::Init(Handle<Actor> owner)
{
    m_hOwner = owner;
    m_aiActionStatus = AIACTION_STATUS_WORKING;
}

Handle<LockonController> AIAction::GetLockOnController()
{
    if (!m_hOwner.IsValid())
        return Handle<LockonController>();
    // An existing controller of the lock-on class is reused; the dynamic_cast yields null if that
    // controller is of another type.
    const Handle<BaseController> hHeld = m_hOwner->GetController(LockonController::kLockonClassID);
    if (hHeld.IsValid())
        return Handle<LockonController>(dynamic_cast<LockonController*>(hHeld.Ptr()));
    const Handle<BaseController> hMade = BaseController::Create(LockonController::kLockonClassID);
    auto* pLockon = dynamic_cast<LockonController*>(hMade.Ptr());
    if (!pLockon)
        return Handle<LockonController>();
    // A newly made controller is started with the owner and an empty entity handle, so it begins
    // with no target.
    pLockon->Init(m_hOwner, Handle<Entity>());
    return Handle<LockonController>(pLockon);
}

// ---------------------------------------------------------------------------------------------
// Tasks

AITask::IdleMaker AITask::sm_pfnMakeIdle = nullptr;
AITask::LockMaker AITask::sm_pfnMakeLock = nullptr;

bool AITask::Register(int iClassID, Maker pfnMake)
{
    Maker* pSlot = Slot(s_apfnTasks, iClassID, CLASS_AITASK_IDLE);
    if (!pSlot)
        return false;
    *pSlot = pfnMake;
    return true;
}

AITask::Maker AITask::Registered(int iClassID)
{
    Maker* pSlot = Slot(s_apfnTasks, iClassID, CLASS_AITASK_IDLE);
    return pSlot ? *pSlot : nullptr;
}

AITask* AITask::Create(int iClassID)
{
    Maker* pSlot = Slot(s_apfnTasks, iClassID, CLASS_AITASK_IDLE);
    return pSlot && *pSlot ? (*pSlot)() : nullptr;
}

u8 AITask::StatusOfMode(u8 iMode)
{
    // Mode 1 gives status 0 (failing) and mode 2 gives status 1 (succeeded). Mode 0, mode 3 and
    // any higher mode of a kind give status 2 (working).
    switch (iMode)
    {
    case AITASK_MODE_FAIL:
        return AITASK_STATUS_FAILING;
    case AITASK_MODE_SUCCEDED:
        return AITASK_STATUS_SUCCEDED;
    default:
        return AITASK_STATUS_WORKING;
    }
}

AITask::AITask() : m_aiStatus(AITASK_STATUS_WORKING), m_iPriority(-1), m_fRunTime(0.0f), m_pAction(nullptr)
{
}

AITask::~AITask()
{
    delete m_pAction;
}

void AITask::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority)
{
    // The old action is deleted first so that re-initialising a task does not leak the action it
    // held.
    delete m_pAction;
    m_pAction = nullptr;
    m_hOwner = owner;
    m_hTaskOrigin = origin;
    m_iPriority = priority;
    m_aiStatus = AITASK_STATUS_WORKING;
    m_fRunTime = 0.0f;
}

bool AITask::Init(Handle<Actor>, const VarMessage&)
{
    AssertDialog("0", __FILE__, __LINE__);
    return false;
}

void AITask::Reactivated()
{
    if (m_pAction)
        m_pAction->Reactivated();
}

void AITask::Serialize(Archive& ar)
{
    m_hOwner.Serialize(ar);
    ar.Serialize(m_aiStatus);
    m_hTaskOrigin.Serialize(ar);
    ar.Serialize(m_iPriority);
    ar.Serialize(m_fRunTime);
    // On save this call writes the action's class ID, or 0 when there is none; on load the same
    // call reads the stored ID into dwAction.
    u32 dwAction = m_pAction ? u32(m_pAction->GetClassID()) : 0u;
    ar.Serialize(dwAction);
    // After a failed read dwAction cannot be relied on, so the action is neither rebuilt nor read.
    if (ar.IsLoading() && !ar.IsFailed())
    {
        // Any action held before loading is dropped so that the loaded record replaces it.
        delete m_pAction;
        m_pAction = nullptr;
        // The move base is never made by itself, so no record of it is stored: it stands for none.
        const bool bNone = dwAction == AIAction::CLASS_AIACTION || dwAction == AIAction::CLASS_AIACTION_MOVE;
        if (!bNone)
            m_pAction = AIAction::Create(int(dwAction));
        // The action's record has no length of its own: an action this build cannot make leaves
        // nothing after it readable.
        if (!bNone && !m_pAction)
        {
            char acReport[96];
            std::snprintf(acReport, sizeof acReport, "AITask::Serialize: unknown AI action class %u", unsigned(dwAction));
            ErrorDialog(acReport, __FILE__, __LINE__);
            // Failing the archive and returning stops reading here, instead of misreading the
            // unknown action's fields as the data that follows.
            ar.Fail();
            return;
        }
    }
    // When saving, and after a successful load, the action's own fields follow its ID.
    if (m_pAction)
        m_pAction->Serialize(ar);
}

void AITask::Fixup(Archive& ar)
{
    if (m_pAction)
        m_pAction->Fixup(ar);
}

void AITask::UseFlocking(bool bOn)
{
    if (m_pAction)
        m_pAction->UseFlocking(bOn);
}

void AITask::Animate(float, InputState&)
{
    AssertDialog("0", __FILE__, __LINE__);
}

u8 AITask::TakeMode(u8 iMode, u8 iModeMax)
{
    // An out-of-range mode is reported but still taken, and the status is set from it.
    if (iMode >= iModeMax)
        AssertDialog("0", __FILE__, __LINE__);
    m_aiStatus = StatusOfMode(iMode);
    return iMode;
}

bool AITask::MessageProc(const VarMessage& msg, Var*& result)
{
    return m_pAction ? m_pAction->MessageProc(msg, result) : false;
}

// ---------------------------------------------------------------------------------------------
// Task generators

bool AITaskGen::Register(int iClassID, Maker pfnMake)
{
    if (iClassID != CLASS_AITASKGEN_BRAIN)
        return false;
    s_pfnBrainGen = pfnMake;
    return true;
}

AITaskGen::Maker AITaskGen::Registered(int iClassID)
{
    return iClassID == CLASS_AITASKGEN_BRAIN ? s_pfnBrainGen : nullptr;
}

AITaskGen* AITaskGen::Create(int iClassID)
{
    return iClassID == CLASS_AITASKGEN_BRAIN && s_pfnBrainGen ? s_pfnBrainGen() : nullptr;
}

void AITaskGen::Init(Handle<Actor> owner)
{
    m_hOwner = owner;
}

void AITaskGen::Serialize(Archive& ar)
{
    m_hOwner.Serialize(ar, {"its task generator's owner"});
}

void AITaskGen::Animate(float)
{
    AssertDialog("0", __FILE__, __LINE__);
}

bool AITaskGen::MessageProc(const VarMessage& msg, Var*&)
{
    // Only the reset message is handled and claimed; every other ID answers false.
    if (u32(msg.m_nID) != MSG_RESET)
        return false;
    Reset();
    return true;
}

void AITaskGen::Reset()
{
    AssertDialog("0", __FILE__, __LINE__);
}
