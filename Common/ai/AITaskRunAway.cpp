/*
 * Carries out the run-away and investigate tasks and registers both with the task factory under
 * their class IDs. Running away keeps one walk action at a time. PlanRun builds it, Animate checks
 * the escape conditions and the walk's status each frame, and SetMode(RUN) deletes a finished walk
 * and plans the next leg. The actor therefore keeps moving leg by leg until the task succeeds or
 * fails.
 */
#include "Common/ai/AITaskRunAway.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AITaskIdle.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/Waypoint.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Scene.h"

namespace
{
// Runs during static initialisation so that tasks of either class can be recreated by class ID;
// the && makes the second registration depend on the first reporting success.
[[maybe_unused]] const bool s_bRegistered =
    AITask::Register(AITask::CLASS_AITASK_RUNAWAY, [] { return static_cast<AITask*>(new AITaskRunAway); }) &&
    AITask::Register(AITask::CLASS_AITASK_INVESTIGATE, [] { return static_cast<AITask*>(new AITaskInvestigate); });
}

// ---------------------------------------------------------------------------------------------
// Running away

bool AITaskRunAway::Init(Handle<Actor> owner, const VarMessage& order)
{
    return Init(owner, HandleAs<ControlledObject>(order.m_Object.m_hBT),
                VarInt(Handle<ControlledObject>(owner), order, 0).m_nInt, OrderedActor(owner, order, 1));
}

bool AITaskRunAway::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<Actor> threat)
{
    AITask::Init(owner, origin, priority);
    // AITask::Init has already run, so a refused task still carries its owner, origin and
    // priority.
    if (threat.IsNull())
        return false;
    m_hThreat = threat;
    SetMode(RUN);
    return true;
}

void AITaskRunAway::SetMode(u8 iMode)
{
    // RUN is re-entered deliberately: each arrival calls SetMode(RUN) to discard the finished walk
    // and plan three new hops from where the actor now stands.
    if (iMode == m_iMode && iMode != RUN)
        return;
    delete m_pAction;
    m_pAction = nullptr;
    m_iMode = TakeMode(iMode, MODE_MAX);
    if (iMode == RUN)
        PlanRun();
}

void AITaskRunAway::PlanRun()
{
    Handle<Waypoint> hClosest, hSecond;
    // Without the owner or the threat both handles stay null, and the task fails below.
    if (Present(m_hOwner) && Present(m_hThreat))
    {
        Vector3 vPosition = m_hOwner->GetNextAnchorPos();
        Waypoint::FindClosestNode(HandleAs<Scene>(m_hOwner->GetScene()), m_hOwner->SceneRootID(), m_hOwner, vPosition,
                                  hClosest, hSecond);
    }
    if (hClosest.IsNull() || hSecond.IsNull())
        return SetMode(AITASK_MODE_FAIL);
    const Vector3 vDanger = m_hThreat->Center();
    const Vector3 vClosest = hClosest->GetPosition();
    // Start on the owner's side of the threat.
    Handle<Waypoint> hGoal = CalcDist(m_hOwner->Center(), vClosest, AIUtils_Dim_All) <=
                                     CalcDist(vDanger, vClosest, AIUtils_Dim_All)
                                 ? hClosest
                                 : hSecond;
    // Each hop moves to the neighbour that GetBestRunAwayPoint picks for the danger position, so
    // the goal lies kHops links along the graph.
    for (int i = 0; i < kHops; ++i)
        hGoal = hGoal->GetBestRunAwayPoint(vDanger);
    auto* pWalk = new AIActionMoveToObject;
    pWalk->Init(m_hOwner, Handle<BaseObject>(hGoal), 1.0f, kSlowDownRadius, kArrivalRadius, 0.0f);
    m_pAction = pWalk;
}

void AITaskRunAway::Animate(float dt, InputState& input)
{
    // Checked before the walk's status, so a threat that is far enough, gone or dead ends the task
    // even mid-walk; SetMode deletes the walk, and the test below then skips it.
    if (!Present(m_hThreat) || m_hThreat->IsDead() || !Present(m_hOwner) ||
        CalcNearestDist(m_hOwner, m_hThreat, AIUtils_Dim_All) >= kSafeDistance)
        SetMode(AITASK_MODE_SUCCEDED);
    // Only RUN holds a walk, so other modes do nothing here.
    if (m_iMode != RUN || !VEK_ASSERT(m_pAction))
        return;
    const u8 status = m_pAction->EvaluateStatus();
    // On arrival the next leg is planned, and the new walk is animated in this same frame by the
    // block below.
    if (status == AIACTION_STATUS_SUCCEDED)
        SetMode(RUN);
    else if (status == AIACTION_STATUS_FAILING)
        SetMode(AITASK_MODE_FAIL);
    if (m_iMode == RUN && VEK_ASSERT(m_pAction))
        m_pAction->Animate(dt, input);
}

void AITaskRunAway::Serialize(Archive& ar)
{
    AITask::Serialize(ar);
    // Neither the mode nor the threat is stored: a task read back cannot run, and says so.
    if (ar.IsLoading())
    {
        m_iMode = AITASK_MODE_FAIL;
        m_aiStatus = AITASK_STATUS_FAILING;
    }
}

// ---------------------------------------------------------------------------------------------
// Investigating

bool AITaskInvestigate::Init(Handle<Actor> owner, const VarMessage& order)
{
    // Every order is accepted; argument 0 is the priority.
    Init(owner, HandleAs<ControlledObject>(order.m_Object.m_hBT), VarInt(Handle<ControlledObject>(owner), order, 0).m_nInt);
    return true;
}

void AITaskInvestigate::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority)
{
    AITask::Init(owner, origin, priority);
    auto* pIdle = new AIActionIdle;
    pIdle->Init(owner);
    m_pAction = pIdle;
}

u8 AITaskInvestigate::EvaluateStatus()
{
    if (m_pAction)
        m_pAction->EvaluateStatus();
    // The action's status is evaluated but discarded, so the task reports WORKING whatever the
    // action reports.
    return m_aiStatus = AITASK_STATUS_WORKING;
}

void AITaskInvestigate::Animate(float dt, InputState& input)
{
    if (!m_pAction)
        return;
    m_pAction->EvaluateStatus();
    m_pAction->Animate(dt, input);
}
