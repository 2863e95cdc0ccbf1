/*
 * Implements the move actions as a mode machine that EvaluateStatus advances. A path search runs
 * first, then the resulting path is followed, and the action ends in SUCCEDED or FAILED.
 * EvaluateStatus asks EvaluateMode, which calls EvaluatePathCalculation while searching and
 * EvaluatePathFollow while following. Animate separately turns the path into stick input each
 * frame. The search manager and the path are raw owned pointers, deleted when replaced, on load
 * and in the destructor. The two concrete actions only supply the goal and seed the search. The
 * object version also searches again when its target drifts and reports the search outcome to its
 * commander.
 */
#include "Common/ai/AIActionMove.h"

#include <algorithm>

#include "Common/actor/Actor.h"
#include "Common/actor/LockonController.h"
#include "Common/ai/AICallAndResponse.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIPathSearchManager.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/Waypoint.h"
#include "Common/anim/AIRecords.h"
#include "Common/anim/AnimObject.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Scene.h"

namespace
{
// The message an actor gets when it enters a new animation state.
constexpr u32 kMsgNewState = 0x180001;
// Bit of the pad's down flags that Animate clears whenever the stick is strong enough to count.
constexpr u32 kDeadStickBit = 30;

// One record flag: 1 when the object is there, then its record (a reader makes an empty one).
template <class T>
void SerializeOwned(Archive& ar, T*& p)
{
    // On save the flag records whether the object exists; on load this value is overwritten by the
    // stored flag.
    u8 bThere = p ? 1 : 0;
    ar.Serialize(bThere);
    if (ar.IsLoading())
    {
        // Loading replaces any current object: the old one is freed first, and a default one is
        // made only when the record says one was stored.
        delete p;
        p = bThere ? new T : nullptr;
    }
    // Both directions then run the object's own record, so reading and writing stay in step.
    if (p)
        p->Serialize(ar);
}

AIAction* MakeMoveToObject()
{
    return new AIActionMoveToObject;
}
AIAction* MakeMoveToPosition()
{
    return new AIActionMoveToPosition;
}
// Both factories are registered with AIAction during static initialisation, keyed by the class IDs
// the actions' GetClassID returns.
const bool s_bRegistered = AIAction::Register(AIAction::CLASS_AIACTION_MOVETOOBJECT, &MakeMoveToObject) &&
                           AIAction::Register(AIAction::CLASS_AIACTION_MOVETOPOSITION, &MakeMoveToPosition);
}

// ---------------------------------------------------------------------------------------------
// AIBaseActionMove

AIBaseActionMove::~AIBaseActionMove()
{
    // The search and path are freed unconditionally; leaving simple movement and ending the
    // lock-on dereference the owner, so they happen only while the owner handle is valid.
    DeleteSearch();
    delete m_pPath;
    m_pPath = nullptr;
    if (m_hOwner.IsValid())
    {
        m_hOwner->ExitSimpleMovement();
        EndLockon();
    }
}

void AIBaseActionMove::Init(Handle<Actor> owner, f32 fMaxMagnitude, f32 fSlowDownRadius, f32 fSuccessRadius)
{
    AIAction::Init(owner);
    m_fMaxMagnitude = fMaxMagnitude;
    m_fSlowDownRadius = fSlowDownRadius;
    m_fSuccessRadius = fSuccessRadius;
}

// Safe to call with no search running; the pointer is nulled so a later delete is harmless.
void AIBaseActionMove::DeleteSearch()
{
    delete m_pPathSearch;
    m_pPathSearch = nullptr;
}

void AIBaseActionMove::DeletePath()
{
    // The forced mode is reset with the path because every transition stage dereferences m_pPath.
    delete m_pPath;
    m_pPath = nullptr;
    m_iForcedMode = FORCED_NONE;
}

void AIBaseActionMove::EndLockon()
{
    // Only ends a lock-on the owner reports, through its lock-on accessor; RemoveLockon instead
    // looks the controller up by class ID without asking.
    if (m_hOwner->IsLockon())
        if (const Handle<LockonController> lockon = m_hOwner->GetLockonController(); lockon.IsValid())
            lockon->Destroy();
}

void AIBaseActionMove::RemoveLockon()
{
    if (const Handle<BaseController> lockon = m_hOwner->GetController(LockonController::kLockonClassID);
        lockon.IsValid())
        lockon->Destroy();
}

Vector3 AIBaseActionMove::GetTargetPosition() const
{
    // The base has no goal: every concrete move overrides this, and the origin is returned only if
    // the assert is dismissed.
    AssertDialog("0", __FILE__, __LINE__);
    return Vector3::Zero;
}

f32 AIBaseActionMove::DistanceFromAnchorToGoal() const
{
    // Success and slow-down are measured from the active anchor, not from the transform position.
    return (m_hOwner->GetActiveAnchorPos() - GetTargetPosition()).Length();
}

f32 AIBaseActionMove::DistanceToGoal()
{
    const Vector3 vGoal = GetTargetPosition();
    // Example: 12 units of path left and a path end 3 units short of the goal give 15.
    if (m_iMode == MOVEMODE_FOLLOW_PATH && m_pPath)
        return m_pPath->CalculateDistanceToPathEnd(m_hOwner->Transform().Pos) + (m_pPath->PathEndPos() - vGoal).Length();
    return (m_hOwner->Transform().Pos - vGoal).Length();
}

void AIBaseActionMove::InitialisePathSearch()
{
    // Both the old search and the old path go, and the lost timer restarts, so a fresh search gets
    // the full lost window before anything gives up on it.
    DeleteSearch();
    DeletePath();
    m_iMode = MOVEMODE_CALCULATE_PATH;
    m_pPathSearch = new AIPathSearchManager;
    m_iForcedMode = FORCED_NONE;
    m_fLostTime = 0.0f;
}

void AIBaseActionMove::Animate(float dt, InputState& input)
{
    // Both timers run every frame, path or not; the stages that use them reset them when they
    // begin.
    m_fLostTime += dt;
    m_fForcedTime += dt;
    const int iMovementMode = int(m_hOwner->GetCurrMovementModeClassID());
    if (iMovementMode != m_iLastMovementMode)
    {
        // What was held for the last mode means something else in this one.
        m_iLastMovementMode = iMovementMode;
        input.Initialise(0.0f);
    }
    // While searching there is no path, so the input is left as it came and only the dead-stick
    // test below applies.
    if (m_pPath)
    {
        m_hOwner->ExitSimpleMovement();
        if (m_iForcedMode == FORCED_NONE)
        {
            // Walking freely drops any lock-on and turns flocking back on, which the forced stages
            // switch off.
            RemoveLockon();
            m_bUseFlocking = 1;
            CalcUnForcedDirectionMovementJoystick(dt, input, true);
        }
        else
            CalcForcedDirectionMovementJoystick(dt, input);
    }
    // A magnitude of 0.01 or less counts as releasing the stick.
    if (input.m_fMagnitude <= kDeadStick)
        input.DeadStick();
    else
        input.m_Down.ClearFlags(1u << kDeadStickBit);
}

void AIBaseActionMove::CalcUnForcedDirectionMovementJoystick(float dt, InputState& input, bool bControl)
{
    if (!m_pPath)
        return;
    m_pPath->CalculateStick(dt, input, m_bUseFlocking != 0, bControl);
    const f32 fDistance = DistanceFromAnchorToGoal();
    // Inside the slow-down radius the magnitude is mapped from the goal distance, falling toward
    // zero as the anchor reaches the goal; max keeps it from going negative.
    if (fDistance < m_fSlowDownRadius)
        input.m_fMagnitude = std::max(MapRange(fDistance, 0.0f, m_fSlowDownRadius, 0.0f, input.m_fMagnitude), 0.0f);
    // The cap applies only when the path asks to go faster or keep speed; other speed requests
    // pass uncapped.
    if (m_pPath->m_iSpeedRequest == AIPath::SPEED_FASTER || m_pPath->m_iSpeedRequest == AIPath::SPEED_KEEP)
        input.m_fMagnitude = std::min(input.m_fMagnitude, m_fMaxMagnitude);
}

u8 AIBaseActionMove::EvaluateStatus()
{
    switch (m_iMode)
    {
    case MOVEMODE_CALCULATE_PATH:
        switch (EvaluateMode())
        {
        case AIACTION_STATUS_SUCCEDED:
            // Once a path exists the search manager is no longer needed.
            DeleteSearch();
            m_iMode = MOVEMODE_FOLLOW_PATH;
            m_aiActionStatus = AIACTION_STATUS_WORKING;
            break;
        case AIACTION_STATUS_FAILING:
            // No way to the goal: the move has failed, and its commander hears so.
            DeleteSearch();
            EndLockon();
            m_iMode = MOVEMODE_FAILED;
            m_aiActionStatus = AIACTION_STATUS_FAILING;
            break;
        default:
            m_aiActionStatus = AIACTION_STATUS_WORKING;
        }
        break;
    case MOVEMODE_FOLLOW_PATH:
        switch (EvaluateMode())
        {
        case AIACTION_STATUS_SUCCEDED:
            // Arrival frees the path before ending the lock-on, leaving nothing owned behind.
            DeletePath();
            EndLockon();
            m_iMode = MOVEMODE_SUCCEDED;
            m_aiActionStatus = AIACTION_STATUS_SUCCEDED;
            break;
        case AIACTION_STATUS_FAILING:
            DeletePath();
            m_iMode = MOVEMODE_FAILED;
            m_aiActionStatus = AIACTION_STATUS_FAILING;
            break;
        default:
            m_aiActionStatus = AIACTION_STATUS_WORKING;
        }
        break;
    case MOVEMODE_SUCCEDED:
        m_aiActionStatus = AIACTION_STATUS_SUCCEDED;
        break;
    case MOVEMODE_FAILED:
    case MOVEMODE_UNINITIALISED:
        m_aiActionStatus = AIACTION_STATUS_FAILING;
        break;
    // RESTART is set by ManipulateObject after the manipulate order goes out; the action then
    // searches afresh from wherever the actor is.
    case MOVEMODE_RESTART:
        InitialisePathSearch();
        m_aiActionStatus = AIACTION_STATUS_WORKING;
        break;
    // Unknown modes leave the status byte as it was.
    default:
        break;
    }
    return m_aiActionStatus;
}

u8 AIBaseActionMove::EvaluateMode()
{
    switch (m_iMode)
    {
    case MOVEMODE_FOLLOW_PATH:
        // Arrival is tested before path progress, so reaching the goal wins even when the path
        // would report the actor lost.
        if (DistanceFromAnchorToGoal() < m_fSuccessRadius)
            return AIACTION_STATUS_SUCCEDED;
        return EvaluatePathFollow();
    case MOVEMODE_CALCULATE_PATH:
        return EvaluatePathCalculation();
    case MOVEMODE_UNINITIALISED:
    case MOVEMODE_SUCCEDED:
        // EvaluateStatus never calls this in these modes; WORKING keeps it neutral.
        return AIACTION_STATUS_WORKING;
    case MOVEMODE_FAILED:
        return AIACTION_STATUS_FAILING;
    default:
        AssertDialog("0", __FILE__, __LINE__);
        return AIACTION_STATUS_FAILING;
    }
}

u8 AIBaseActionMove::EvaluatePathCalculation()
{
    // The search writes its result into m_pPath, so no path may be held while searching.
    VEK_ASSERT(!m_pPath);
    if (!m_pPathSearch)
        return AIACTION_STATUS_FAILING;
    switch (m_pPathSearch->CalculatePath(m_pPath))
    {
    case AIPathSearchManager::RESULT_WORKING:
        return AIACTION_STATUS_WORKING;
    case AIPathSearchManager::RESULT_FAILED:
        // A path made and then refused stays for the caller.
        DeletePath();
        SendCommandAndResponse(GOTO_ORDER_FAILURE_RESPONSE);
        return AIACTION_STATUS_FAILING;
    case AIPathSearchManager::RESULT_PATH:
        SendCommandAndResponse(GOTO_ORDER_SUCCESS_RESPONSE);
        // The new path gets m_PathInfo and the success radius first, because EnterTransitionMode
        // reads m_PathInfo's flags to decide whether the first leg is a transition.
        m_pPath->PathReInit(m_PathInfo);
        m_pPath->m_fSuccessRadius = m_fSuccessRadius;
        EnterTransitionMode();
        return AIACTION_STATUS_SUCCEDED;
    default:
        AssertDialog("0", __FILE__, __LINE__);
        return AIACTION_STATUS_FAILING;
    }
}

u8 AIBaseActionMove::EvaluatePathFollow()
{
    if (!m_pPath)
    {
        // With no path, for example after the last transition leg deleted it, a new search starts.
        InitialisePathSearch();
        return AIACTION_STATUS_WORKING;
    }
    // During a transition stage the path info is not read, so the leg cannot advance mid-movement;
    // only staying outside the path for more than 3 seconds restarts the search.
    if (m_iForcedMode != FORCED_NONE)
    {
        if (!m_pPath->ActorInsidePath())
        {
            if (m_fLostTime > kLostTimeForced)
                InitialisePathSearch();
        }
        else
            m_fLostTime = 0.0f;
        return AIACTION_STATUS_WORKING;
    }
    switch (m_pPath->GetPathInfo(m_PathInfo))
    {
    case AIPath::PATH_END:
        DeletePath();
        return AIACTION_STATUS_SUCCEDED;
    case AIPath::PATH_OUTSIDE:
        // m_fLostTime grows in Animate while the actor is off the path; after 4 seconds the search
        // restarts, and every on-path answer resets the timer.
        if (m_fLostTime > kLostTime)
        {
            InitialisePathSearch();
            m_fLostTime = 0.0f;
        }
        return AIACTION_STATUS_WORKING;
    case AIPath::PATH_NEXT_LEG:
        // The next leg may be a transition; EnterTransitionMode stays plain when its flags are 0.
        EnterTransitionMode();
        m_fLostTime = 0.0f;
        return AIACTION_STATUS_WORKING;
    case AIPath::PATH_GIVE_UP:
        InitialisePathSearch();
        m_fLostTime = 0.0f;
        return AIACTION_STATUS_WORKING;
    default:
        m_fLostTime = 0.0f;
        return AIACTION_STATUS_WORKING;
    }
}

bool AIBaseActionMove::MessageProc(const VarMessage& msg, Var*&)
{
    if (u32(msg.m_nID) == kMsgNewState && m_pPath)
        m_pPath->m_bJoystickMethodState = 1;
    // Returning false lets the message go on to other handlers.
    return false;
}

void AIBaseActionMove::Serialize(Archive& ar)
{
    AIAction::Serialize(ar);
    ar.Serialize(m_fMaxMagnitude);
    ar.Serialize(m_fSlowDownRadius);
    ar.Serialize(m_fSuccessRadius);
    ar.Serialize(m_iMode);
    // The movement mode goes through a u32 so the stored width is fixed whatever the field's type.
    u32 dwMovementMode = u32(m_iLastMovementMode);
    ar.Serialize(dwMovementMode);
    m_iLastMovementMode = int(dwMovementMode);
    ar.Serialize(m_iForcedMode);
    SerializeOwned(ar, m_pPathSearch);
    SerializeOwned(ar, m_pPath);
    // Example: at version 150 the record holds a spare u16, 16-bit flags, a spare vector and then
    // the direction; at version 170 it holds 32-bit flags and the direction. The timers are not
    // stored.
    const bool bSpareFields = ar.Version() < kRecordNoSpareFields;
    if (bSpareFields)
    {
        u16 wSpare = 0;
        ar.Serialize(wSpare);
    }
    if (ar.Version() < kRecordWideFlags)
    {
        // Before version 164 only the low 16 flag bits are written, and reading zero-extends them.
        u16 wFlags = u16(m_PathInfo.m_dwFlags);
        ar.Serialize(wFlags);
        m_PathInfo.m_dwFlags = wFlags;
    }
    else
        ar.Serialize(m_PathInfo.m_dwFlags);
    if (bSpareFields)
    {
        Vector3 vSpare = Vector3::Zero;
        ar.Serialize(&vSpare, sizeof(f32), 3);
    }
    ar.Serialize(&m_PathInfo.m_vDirection, sizeof(f32), 3);
}

// ---------------------------------------------------------------------------------------------
// AIActionMoveToPosition

void AIActionMoveToPosition::Init(Handle<Actor> owner, const Vector3& vTarget, f32 fMaxMagnitude,
                                  f32 fSlowDownRadius, f32 fSuccessRadius, u32 dwGoalRootID)
{
    // The goal and root ID are set before InitialisePathSearch, because the override seeds the new
    // search with them.
    DeleteSearch();
    DeletePath();
    m_dwGoalRootID = dwGoalRootID;
    AIBaseActionMove::Init(owner, fMaxMagnitude, fSlowDownRadius, fSuccessRadius);
    m_vTarget = vTarget;
    InitialisePathSearch();
}

void AIActionMoveToPosition::InitialisePathSearch()
{
    AIBaseActionMove::InitialisePathSearch();
    // The base creates the manager; this only initialises it with the fixed goal.
    m_pPathSearch->Init(m_hOwner, m_vTarget, m_dwGoalRootID);
}

void AIActionMoveToPosition::Serialize(Archive& ar)
{
    AIBaseActionMove::Serialize(ar);
    ar.Serialize(&m_vTarget, sizeof(f32), 3);
    ar.Serialize(m_dwGoalRootID);
}

// ---------------------------------------------------------------------------------------------
// AIActionMoveToObject

void AIActionMoveToObject::Init(Handle<Actor> owner, Handle<BaseObject> target, f32 fMaxMagnitude,
                                f32 fSlowDownRadius, f32 fSuccessRadius, f32 fTargetOffset)
{
    DeleteSearch();
    DeletePath();
    AIBaseActionMove::Init(owner, fMaxMagnitude, fSlowDownRadius, fSuccessRadius);
    m_hTarget = target;
    m_bUseFlocking = 1;
    m_fLostTime = 0.0f;
    m_fTargetOffset = fTargetOffset;
    // Without a target no search is made, and FAILED makes the first EvaluateStatus report
    // FAILING.
    if (target.IsNull())
    {
        AIController::DebugInfo(owner, "AI move to object action been started without a goal target!!!");
        m_iMode = MOVEMODE_FAILED;
        return;
    }
    InitialisePathSearch();
}

Vector3 AIActionMoveToObject::GetTargetPosition() const
{
    // A missing or destroyed target yields the origin rather than a stale position.
    if (m_hTarget.IsNull() || m_hTarget->IsDestroyed())
        return Vector3::Zero;
    if (const Handle<Actor> actor = HandleAs<Actor>(m_hTarget); actor.IsValid())
    {
        Vector3 vGoal = CalcRefPos(m_hTarget, AIUtils_Ref_Leading_Anchor);
        if (m_fTargetOffset != 0.0f)
            vGoal += actor->m_qDirection.GetHeadingDirection().GetNormalised() * m_fTargetOffset;
        return vGoal;
    }
    if (HandleAs<AnimObject>(m_hTarget).IsValid())
        return m_hTarget->Center();
    return m_hTarget->Transform().Pos;
}

void AIActionMoveToObject::InitialisePathSearch()
{
    AIBaseActionMove::InitialisePathSearch();
    const Vector3 vGoal = GetTargetPosition();
    // The goal's root is the target's scene root, or 0 when the handle is invalid. The goal is
    // then kept in m_vLastTargetPos for the drift test.
    m_pPathSearch->Init(m_hOwner, vGoal, u32(m_hTarget.IsValid() ? m_hTarget->SceneRootID() : 0));
    m_vLastTargetPos = vGoal;
    const Handle<Entity> entity = HandleAs<Entity>(m_hTarget);
    // Only entities carry a GUID, so other targets get no look-at request.
    if (entity.IsNull())
        return;
    auto* pTarget = new VarGUID;
    pTarget->m_GUID = entity->m_GUID;
    pTarget->m_hBT = entity;
    VarArray* pLook = NewVarArray({new VarFloat(2.0f), new VarFloat(1.0f), new VarFloat(1.0f), new VarFloat(1.0f),
                                   new VarFloat(1.0f), pTarget, new VarInt(0)});
    // The owner sends the look-at request to itself, naming the target by GUID and handle.
    m_hOwner->MessageSend(Handle<ControlledObject>(m_hOwner), MSG_LOOK_AT, pLook, false);
}

u8 AIActionMoveToObject::EvaluatePathFollow()
{
    const AISkeletonSetInfo* pSet = GetSkeletonSetInfo(m_hOwner);
    // Without skeleton set info there is no follow proximity, so only the base rules apply.
    if (!pSet)
        return AIBaseActionMove::EvaluatePathFollow();
    if (!m_pPath)
    {
        // A path a forced movement finished and deleted is no arrival by itself.
        if (DistanceFromAnchorToGoal() < m_fSuccessRadius)
            return AIACTION_STATUS_SUCCEDED;
        InitialisePathSearch();
        return AIACTION_STATUS_WORKING;
    }
    // The drift allowance grows with the square of the nodes still ahead. Example: 10 nodes with
    // the current index at 6 leave 3 ahead, allowing 9 times the follow proximity; on the last
    // node any movement at all triggers a new search.
    const f32 fAhead = f32(m_pPath->m_iNumNodes - (m_pPath->m_iCurrentNode + 1));
    if ((m_vLastTargetPos - GetTargetPosition()).Length() > fAhead * fAhead * pSet->m_fSuccessfulFollowProximity)
    {
        InitialisePathSearch();
        return AIACTION_STATUS_WORKING;
    }
    return AIBaseActionMove::EvaluatePathFollow();
}

void AIActionMoveToObject::SendCommandAndResponse(u8 iType)
{
    const Handle<BaseController> hAIC = m_hOwner->GetController(CLASS_AI_CONTROLLER);
    if (!VEK_ASSERT(hAIC.IsValid()))
        return;
    const Handle<Actor> commander = static_cast<AIController*>(hAIC.Ptr())->GetCommander();
    // A commander that is a scene gets no response.
    if (commander.IsValid() && !commander->IsA(CLASSOF(SceneBase)))
        RunTwoActorAndObjectCommandResponse(commander, m_hOwner, HandleAs<Entity>(m_hTarget), iType);
}

void AIActionMoveToObject::Serialize(Archive& ar)
{
    AIBaseActionMove::Serialize(ar);
    m_hTarget.Serialize(ar);
    ar.Serialize(&m_vLastTargetPos, sizeof(f32), 3);
    // Flocking is stored only from version 144; the target offset is never stored.
    if (ar.Version() >= kRecordFlocking)
        ar.Serialize(m_bUseFlocking);
}
