/*
 * Implements the goto tasks. An order or a direct Init fills the shared pacing fields. The first
 * Animate or EvaluateStatus then calls Startup, which either warps at once (magnitude 0) or asks
 * the subclass's MakeMove for a move action. Each Animate lets CalculateSpeed cap that move's
 * stick magnitude so it covers the remaining distance in the time left, until the limit passes and
 * Warp sends the actor to GetPosition, with an idle action replacing the move. EvaluateStatus maps
 * the action's outcome to the task's and treats the idle action as success; the position task aims
 * at a stored point, the object task at its target handle's current position.
 */
#include "Common/ai/AITaskGoto.h"

#include <algorithm>

#include "Common/actor/Actor.h"
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AITaskIdle.h"
#include "Common/ai/AIUtils.h"
#include "Common/anim/AnimObject.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"

namespace
{
// The goal's root the long goto-position order names.
constexpr u32 kOrderGoalRootID = 10000;
// Added to the paced magnitude so the actor is not always just too late.
constexpr f32 kPaceMargin = 0.1f;
// Keeps the pace finite as the time runs out.
constexpr f32 kPaceTimeFloor = 0.01f;

// Factories for the two task class ids registered below; each returns a new task that is not yet
// initialised.
AITask* MakeGotoPosition()
{
    return new AITaskGotoPosition;
}
AITask* MakeGotoObject()
{
    return new AITaskGotoObject;
}
// Runs at static initialisation; the && skips the second registration when the first returns
// false.
const bool s_bRegistered = AITask::Register(AITask::CLASS_AITASK_GOTOPOSITION, &MakeGotoPosition) &&
                           AITask::Register(AITask::CLASS_AITASK_GOTOOBJECT, &MakeGotoObject);

// Only these two action classes are cast to AIBaseActionMove, for DistanceToGoal and the magnitude
// cap, so CalculateSpeed leaves idle or null actions untouched.
bool IsMoveAction(const AIAction* pAction)
{
    return pAction && (pAction->GetClassID() == AIAction::CLASS_AIACTION_MOVETOOBJECT ||
                       pAction->GetClassID() == AIAction::CLASS_AIACTION_MOVETOPOSITION);
}

// The magnitude in general state info iInfo's ring of the actor's zones that gives the speed, the
// ring spanning fLow to fHigh; false without the info or its zone.
bool MagnitudeForSpeed(const Handle<Actor>& actor, u8 iInfo, f32 fSpeed, f32 fLow, f32 fHigh, f32& fMagnitude)
{
    const AIGeneralStateInfo* pInfo = GetGeneralStateInfo(actor, iInfo);
    f32 fAngle0 = 0.0f, fAngle1 = 0.0f, fRing0 = 0.0f, fRing1 = 0.0f;
    // Only the two ring bounds from GetThresholds are used; the angle bounds are discarded, and
    // fMagnitude is written only on success.
    if (!pInfo || !GetThresholds(*pInfo, actor, fAngle0, fAngle1, fRing0, fRing1))
        return false;
    fMagnitude = MapRange(fSpeed, fLow, fHigh, fRing0, fRing1);
    return true;
}
}

// ---------------------------------------------------------------------------------------------
// AIBaseTaskGoto

void AIBaseTaskGoto::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, f32 fMaxMagnitude,
                          f32 fTimeLimit, f32 fSlowDownRadius)
{
    AITask::Init(owner, origin, priority);
    m_fMaxMagnitude = fMaxMagnitude;
    m_fTimeLimit = fTimeLimit;
    m_fSlowDownRadius = fSlowDownRadius;
    m_fElapsedTime = 0.0f;
}

// Arguments are read by index: 0 priority, 2 magnitude, 3 time limit, 4 slow-down radius (long
// form only), 6 the clear flag, with the message's sender as origin. The clear deletes every
// queued task node and advances the controller before Init runs.
void AIBaseTaskGoto::InitFromOrder(Handle<Actor> owner, const VarMessage& order, bool bLongForm)
{
    const Handle<ControlledObject> self(owner);
    if (bLongForm && VarBool(self, order, 6).IsTrue())
        if (const Handle<BaseController> hAIC = owner->GetController(CLASS_AI_CONTROLLER); hAIC.IsValid())
        {
            auto* pAIC = static_cast<AIController*>(hAIC.Ptr());
            pAIC->DeleteAllTaskNodes();
            pAIC->NextTask();
        }
    Init(owner, HandleAs<ControlledObject>(order.m_Object.m_hBT), VarInt(self, order, 0).m_nInt,
         VarFloat(self, order, 2).m_fFloat, VarFloat(self, order, 3).m_fFloat,
         bLongForm ? VarFloat(self, order, 4).m_fFloat : kDefaultSlowDownRadius);
}

Vector3 AIBaseTaskGoto::GetPosition() const
{
    // The base has no goal of its own: it raises an assert dialog and returns the zero vector.
    AssertDialog("0", __FILE__, __LINE__);
    return Vector3::Zero;
}

void AIBaseTaskGoto::Warp()
{
    Var* pResult = nullptr;
    // The goal travels as a new VarVector3 in a warp message the actor sends to itself; any result
    // it hands back is deleted here.
    m_hOwner->MessageSend(Handle<ControlledObject>(m_hOwner), MSG_WARP, new VarVector3(GetPosition()), pResult, false);
    delete pResult;
}

void AIBaseTaskGoto::Startup()
{
    // Exactly 0 means warp: no move action is made, and the idle action that follows makes
    // EvaluateStatus report success.
    if (m_fMaxMagnitude == 0.0f)
    {
        Warp();
        BecomeIdle();
        return;
    }
    // Any existing action is deleted first, so calling Startup with one in place does not leak it.
    delete m_pAction;
    m_pAction = MakeMove();
}

void AIBaseTaskGoto::BecomeIdle()
{
    delete m_pAction;
    auto* pIdle = new AIActionIdle;
    pIdle->Init(m_hOwner);
    m_pAction = pIdle;
}

void AIBaseTaskGoto::Animate(float dt, InputState& input)
{
    // Startup is lazy: whichever of Animate or EvaluateStatus runs first makes the action.
    if (!m_pAction)
        Startup();
    // The elapsed time only advances when a limit exists, because the || skips the addition for a
    // negative limit. Example: limit 5, elapsed 4.9, dt 0.2 gives 5.1, which is not below 5, so
    // the actor warps and idles this frame.
    if (m_fTimeLimit < 0.0f || (m_fElapsedTime += dt) < m_fTimeLimit)
    {
        CalculateSpeed();
        if (m_pAction)
            m_pAction->Animate(dt, input);
        return;
    }
    Warp();
    BecomeIdle();
}

u8 AIBaseTaskGoto::EvaluateStatus()
{
    if (!m_pAction)
        Startup();
    if (!m_pAction)
        return m_aiStatus = AITASK_STATUS_FAILING;
    // Within this task an idle action only follows a warp, so it counts as arrival whatever the
    // move had reached.
    if (m_pAction->GetClassID() == AIAction::CLASS_AIACTION_IDLE)
        return m_aiStatus = AITASK_STATUS_SUCCEDED;
    // Any other action status, WORKING included, keeps the task working.
    switch (m_pAction->EvaluateStatus())
    {
    case AIACTION_STATUS_SUCCEDED:
        m_aiStatus = AITASK_STATUS_SUCCEDED;
        break;
    case AIACTION_STATUS_FAILING:
        m_aiStatus = AITASK_STATUS_FAILING;
        break;
    default:
        m_aiStatus = AITASK_STATUS_WORKING;
        break;
    }
    return m_aiStatus;
}

void AIBaseTaskGoto::CalculateSpeed()
{
    // Pacing needs a move action and a time limit; otherwise the move keeps the cap it was made
    // with.
    if (!IsMoveAction(m_pAction) || m_fTimeLimit < 0.0f)
        return;
    auto* pMove = static_cast<AIBaseActionMove*>(m_pAction);
    // The speed needed to arrive in time. Example: 500 to go with 5 left gives 500 / 5.01, about
    // 99.8; the 0.01 floor keeps this finite when the time left reaches 0.
    const f32 fSpeed = pMove->DistanceToGoal() / (kPaceTimeFloor + (m_fTimeLimit - m_fElapsedTime));
    f32 fMagnitude = 1.0f;
    // The slowest moving state first: macro states 2, 1 and 0 with general state infos 2, 3, 4.
    for (u8 s = 2; s >= 1; --s)
    {
        // Each step pairs state s with state s-1. A speed under s's maximum maps within the ring
        // of info 4-s, one between the two maxima within info 5-s. A missing state info skips the
        // step. A speed equal to a maximum, or above state 0's, matches nothing and leaves
        // fMagnitude at 1.
        const AISpecificMacroStateInfo* pA = GetMacroStateInfo(m_hOwner, s);
        const AISpecificMacroStateInfo* pB = GetMacroStateInfo(m_hOwner, u8(s - 1));
        if (!pA || !pB)
            continue;
        if (fSpeed < pA->m_fSpeedMax &&
            MagnitudeForSpeed(m_hOwner, u8(4 - s), fSpeed, 0.0f, pA->m_fSpeedMax, fMagnitude))
            break;
        if (pA->m_fSpeedMax < fSpeed && fSpeed < pB->m_fSpeedMax &&
            MagnitudeForSpeed(m_hOwner, u8(5 - s), fSpeed, pA->m_fSpeedMax, pB->m_fSpeedMax, fMagnitude))
            break;
    }
    // Example: a mapped 0.5 becomes a cap of 0.6, while the default 1 plus the margin is clamped
    // back to 1.
    pMove->m_fMaxMagnitude = std::min(fMagnitude + kPaceMargin, 1.0f);
}

void AIBaseTaskGoto::Serialize(Archive& ar)
{
    AITask::Serialize(ar);
    ar.Serialize(m_fMaxMagnitude);
    ar.Serialize(m_fTimeLimit);
    ar.Serialize(m_fElapsedTime);
    // Field order is the record layout; records before version 151 carry no slow-down radius, so
    // loading one leaves the field as it was.
    if (ar.Version() >= kRecordSlowDown)
        ar.Serialize(m_fSlowDownRadius);
}

// ---------------------------------------------------------------------------------------------
// AITaskGotoPosition

bool AITaskGotoPosition::Init(Handle<Actor> owner, const VarMessage& order)
{
    const u32 dwID = u32(order.m_nID);
    // Only the two goto-position orders initialise the task; any other id raises an assert dialog
    // and still returns true.
    if (dwID != MSG_ORDER && dwID != MSG_ORDER_SHORT)
    {
        AssertDialog("0", __FILE__, __LINE__);
        return true;
    }
    const bool bLongForm = dwID == MSG_ORDER;
    // The long form (0xB0008) may clear the queue and reads a slow-down radius; the position is
    // argument 1, and the goal root is kOrderGoalRootID only for this form.
    InitFromOrder(owner, order, bLongForm);
    m_vTarget = VarVector3(Handle<ControlledObject>(owner), order, 1).m_vValue;
    m_dwGoalRootID = bLongForm ? kOrderGoalRootID : 0;
    return true;
}

void AITaskGotoPosition::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, u32 dwGoalRootID,
                              const Vector3& vPosition, f32 fMaxMagnitude, f32 fTimeLimit, f32 fSlowDownRadius)
{
    AIBaseTaskGoto::Init(owner, origin, priority, fMaxMagnitude, fTimeLimit, fSlowDownRadius);
    m_vTarget = vPosition;
    m_dwGoalRootID = dwGoalRootID;
}

AIAction* AITaskGotoPosition::MakeMove()
{
    auto* pMove = new AIActionMoveToPosition;
    pMove->Init(m_hOwner, m_vTarget, m_fMaxMagnitude, m_fSlowDownRadius, GetSuccessRadius(m_hOwner), m_dwGoalRootID);
    return pMove;
}

void AITaskGotoPosition::Serialize(Archive& ar)
{
    AIBaseTaskGoto::Serialize(ar);
    // The target is stored as three f32 values; the goal root, like the slow-down radius, only
    // from version 151.
    ar.Serialize(&m_vTarget, sizeof(f32), 3);
    if (ar.Version() >= kRecordSlowDown)
        ar.Serialize(m_dwGoalRootID);
}

// ---------------------------------------------------------------------------------------------
// AITaskGotoObject

bool AITaskGotoObject::Init(Handle<Actor> owner, const VarMessage& order)
{
    const u32 dwID = u32(order.m_nID);
    if (dwID != MSG_ORDER && dwID != MSG_ORDER_SHORT)
    {
        AssertDialog("0", __FILE__, __LINE__);
        return true;
    }
    Handle<BaseObject> target;
    // The target is resolved before InitFromOrder, so an order naming no object is refused without
    // clearing the actor's queue.
    target = VarHandle(Handle<ControlledObject>(owner), order, 1).m_hBT;
    if (target.IsNull())
        return false;
    InitFromOrder(owner, order, dwID == MSG_ORDER);
    m_hTarget = target;
    return true;
}

void AITaskGotoObject::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority,
                            Handle<BaseObject> target, f32 fMaxMagnitude, f32 fTimeLimit, f32 fSlowDownRadius)
{
    AIBaseTaskGoto::Init(owner, origin, priority, fMaxMagnitude, fTimeLimit, fSlowDownRadius);
    m_hTarget = target;
}

Vector3 AITaskGotoObject::GetPosition() const
{
    // A missing or destroyed target gives the zero vector, which a warp would then use as the
    // goal.
    if (m_hTarget.IsNull() || m_hTarget->IsDestroyed())
        return Vector3::Zero;
    // Animated objects are aimed at by their centre, any other object by its transform's position.
    if (HandleAs<AnimObject>(m_hTarget).IsValid())
        return m_hTarget->Center();
    return m_hTarget->Transform().Pos;
}

AIAction* AITaskGotoObject::MakeMove()
{
    auto* pMove = new AIActionMoveToObject;
    pMove->Init(m_hOwner, m_hTarget, m_fMaxMagnitude, m_fSlowDownRadius, GetSuccessRadius(m_hOwner), 0.0f);
    return pMove;
}

void AITaskGotoObject::Serialize(Archive& ar)
{
    AIBaseTaskGoto::Serialize(ar);
    // The target handle follows the base record, with no version check of its own.
    m_hTarget.Serialize(ar);
}
