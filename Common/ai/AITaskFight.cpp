/*
 * Runs the fight task as a mode machine recomputed each frame. Animate asks the path search for a
 * path between owner and opponent, finds where each stands relative to that path, and hands these
 * facts, with their horizontal distance, to ChooseMode, whose first matching rule may switch
 * modes. SetMode deletes the current action and builds the next one: a walk to the opponent, a
 * fight action or a walk to a point. So m_pAction always belongs to the current mode. The fight
 * radius is taken from the owner at Init and again at Fixup, because it is not stored.
 */
#include "Common/ai/AITaskFight.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIActionFight.h"
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AIPath.h"
#include "Common/ai/AIPathSearchManager.h"
#include "Common/ai/Waypoint.h"
#include "Common/ai/AIUtils.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"

namespace
{
[[maybe_unused]] const bool s_bRegistered =
    AITask::Register(AITask::CLASS_AITASK_FIGHT, [] { return static_cast<AITask*>(new AITaskFight); });
}

bool AITaskFight::Init(Handle<Actor> owner, const VarMessage& order)
{
    Init(owner, HandleAs<ControlledObject>(order.m_Object.m_hBT), VarInt(Handle<ControlledObject>(owner), order, 0).m_nInt,
         OrderedActor(owner, order, 1));
    return true;
}

void AITaskFight::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<Actor> opponent)
{
    AITask::Init(owner, origin, priority);
    m_hOpponent = opponent;
    // The opponent is stored even when it is null, and the task then fails at once.
    if (opponent.IsNull())
    {
        SetMode(AITASK_MODE_FAIL, nullptr);
        return;
    }
    m_fFightRadius = GetFightRange(owner);
    SetMode(CHASE, nullptr);
}

Handle<Entity> AITaskFight::GetOpponent() const
{
    return Handle<Entity>(m_hOpponent);
}

void AITaskFight::SetMode(u8 iMode, const Vector3* pvPoint)
{
    delete m_pAction;
    m_pAction = nullptr;
    switch (iMode)
    {
    case CHASE:
    {
        auto* pChase = new AIActionMoveToObject;
        pChase->Init(m_hOwner, Handle<BaseObject>(m_hOpponent), 1.0f, kSlowDownRadius, m_fFightRadius, 0.0f);
        m_pAction = pChase;
        break;
    }
    case FIGHT:
        m_pAction = AIActionFight::Make(m_hOwner, m_hOpponent, CLASS_AITASK_FIGHT);
        if (!m_pAction)
            iMode = AITASK_MODE_FAIL;
        break;
    case RETURN_TO_PATH:
    case GOTO_PATH_POINT:
    {
        auto* pWalk = new AIActionMoveToPosition;
        // Only the walk back into the path passes the owner's scene root ID as the goal's root;
        // the walk to the opponent's point passes 0.
        const u32 dwGoalRootID = iMode == RETURN_TO_PATH && Present(m_hOwner) ? u32(m_hOwner->SceneRootID()) : 0u;
        // Without a point the walk heads for the zero vector. ChooseMode always passes a point for
        // these modes, and Fixup never enters them.
        pWalk->Init(m_hOwner, pvPoint ? *pvPoint : Vector3::Zero, 1.0f, kSlowDownRadius, GetSuccessRadius(m_hOwner),
                    dwGoalRootID);
        m_pAction = pWalk;
        break;
    }
    default:
        break;
    }
    m_iMode = TakeMode(iMode, MODE_MAX);
}

void AITaskFight::Animate(float dt, InputState& input)
{
    // A finished or uninitialised task does nothing, and the path search is not run for it.
    if (m_iMode == AITASK_MODE_UNINITIALISED || m_iMode == AITASK_MODE_FAIL || m_iMode == AITASK_MODE_SUCCEDED)
        return;
    AIPath* pPath = nullptr;
    const bool bClear =
        Present(m_hOwner) && Present(m_hOpponent) && AIPathSearchManager::PathClear(m_hOwner, m_hOpponent, &pPath);
    // Having no path between them, which includes either actor being gone, fails the task; pPath
    // is still null here, so nothing needs freeing.
    if (!pPath)
    {
        SetMode(AITASK_MODE_FAIL, nullptr);
        return;
    }
    Vector3 vOwnerPoint, vOpponentPoint;
    const bool bOwnerInside = pPath->ActorInsidePath(m_hOwner, vOwnerPoint);
    // The walk back goes to a point inside the path: one outside it (ActorInsidePath's foot on the
    // leg's line) may lie within the walk's success radius, and the walk would end where it began.
    if (!bOwnerInside)
        vOwnerPoint = pPath->ClosestPointInsideLeg(m_hOwner);
    const bool bOpponentInside = pPath->ActorInsidePath(m_hOpponent, vOpponentPoint);
    ChooseMode(bClear, bOwnerInside, vOwnerPoint, bOpponentInside, vOpponentPoint,
               CalcNearestDist(m_hOwner, m_hOpponent, AIUtils_Dim_Horiz));
    if (m_iMode >= CHASE && m_iMode <= GOTO_PATH_POINT && VEK_ASSERT(m_pAction))
        m_pAction->Animate(dt, input);
    // The path is owned here and freed only after the mode choice and the action, since both
    // points came from it.
    delete pPath;
}

void AITaskFight::ChooseMode(bool bClear, bool bOwnerInside, const Vector3& vOwnerPoint, bool bOpponentInside,
                             const Vector3& vOpponentPoint, f32 fDistance)
{
    // Coming within the fight radius overrides every walk; for example, a distance of 190 with a
    // radius of 200 starts the fight.
    if (m_iMode != FIGHT && fDistance <= m_fFightRadius)
        return SetMode(FIGHT, nullptr);
    // Leaving the path is handled next, then the opponent standing outside it. Each rule is
    // skipped while that case is already being handled or while fighting.
    if (m_iMode != FIGHT && m_iMode != RETURN_TO_PATH && !bOwnerInside)
        return SetMode(RETURN_TO_PATH, &vOwnerPoint);
    if (m_iMode != FIGHT && m_iMode != RETURN_TO_PATH && m_iMode != GOTO_PATH_POINT && !bOpponentInside)
        return SetMode(GOTO_PATH_POINT, &vOpponentPoint);
    if (m_iMode == FIGHT)
    {
        // With a radius of 200 the fight goes on up to 220, but it stops past 200 when the way is
        // not clear.
        if (fDistance > kHysteresis * m_fFightRadius || (!bClear && fDistance > m_fFightRadius))
            SetMode(CHASE, nullptr);
        return;
    }
    if (m_iMode == RETURN_TO_PATH && bOwnerInside)
        return SetMode(CHASE, nullptr);
    if (m_iMode == GOTO_PATH_POINT && bOpponentInside)
        return SetMode(CHASE, nullptr);
    // Otherwise the running walk decides: success moves on and failure fails the task.
    if (!VEK_ASSERT(m_pAction))
        return;
    switch (m_pAction->EvaluateStatus())
    {
    case AIACTION_STATUS_SUCCEDED:
        // A chase that arrives without a clear way heads for the opponent's point in the path. A
        // finished walk back resumes the chase. A finished walk to the opponent's point starts
        // again toward the opponent's current point.
        if (m_iMode == CHASE)
            SetMode(bClear ? FIGHT : GOTO_PATH_POINT, &vOpponentPoint);
        else if (m_iMode == RETURN_TO_PATH)
            SetMode(CHASE, nullptr);
        else
            SetMode(GOTO_PATH_POINT, &vOpponentPoint);
        break;
    case AIACTION_STATUS_FAILING:
        SetMode(AITASK_MODE_FAIL, nullptr);
        break;
    default:
        break;
    }
}

void AITaskFight::Serialize(Archive& ar)
{
    AITask::Serialize(ar);
    ar.Serialize(m_iMode);
    // The fight radius and the action are not written; Fixup rebuilds both.
    m_hOpponent.Serialize(ar);
}

void AITaskFight::Fixup(Archive& ar)
{
    AITask::Fixup(ar);
    m_fFightRadius = GetFightRange(m_hOwner);
    // A walk to a point of the path does not know its point any more: the chase finds it again.
    const u8 iMode = m_iMode == RETURN_TO_PATH || m_iMode == GOTO_PATH_POINT ? u8(CHASE) : m_iMode;
    SetMode(iMode, nullptr);
}
