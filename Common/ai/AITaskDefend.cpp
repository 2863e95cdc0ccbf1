/*
 * Runs the defend task as a mode machine driven from Animate. Each frame it first fails the task
 * when the owner or the defended actor is gone, or the defended actor is dead. Then the current
 * mode picks the next one, and then the mode's action runs. SetMode owns m_pAction and swaps it
 * for a walk to the defended actor, a walk to the attacker or a fight action. GUARD runs no
 * action; instead it polls the senses through Threat. Distances are nearest distances between
 * actors, measured separately in the horizontal plane and vertically.
 */
#include "Common/ai/AITaskDefend.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIActionFight.h"
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIUtils.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"

namespace
{
[[maybe_unused]] const bool s_bRegistered =
    AITask::Register(AITask::CLASS_AITASK_DEFEND, [] { return static_cast<AITask*>(new AITaskDefend); });

f32 Horizontal(const Handle<Actor>& a, const Handle<Actor>& b)
{
    return CalcNearestDist(a, b, AIUtils_Dim_Horiz);
}

f32 Vertical(const Handle<Actor>& a, const Handle<Actor>& b)
{
    return CalcNearestDist(a, b, AIUtils_Dim_Vert);
}
}

bool AITaskDefend::Init(Handle<Actor> owner, const VarMessage& order)
{
    Init(owner, HandleAs<ControlledObject>(order.m_Object.m_hBT), VarInt(Handle<ControlledObject>(owner), order, 0).m_nInt,
         OrderedActor(owner, order, 1));
    return true;
}

void AITaskDefend::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<Actor> hDefended)
{
    VEK_ASSERT(hDefended.IsValid());
    AITask::Init(owner, origin, priority);
    m_hDefended = hDefended;
    SetMode(GOTO_DEFENDED);
}

void AITaskDefend::SetMode(u8 iMode)
{
    // Entering the mode already running does nothing, so a walk or fight is not restarted when a
    // rule picks the current mode again.
    if (iMode == m_iMode)
        return;
    delete m_pAction;
    m_pAction = nullptr;
    switch (iMode)
    {
    case GOTO_DEFENDED:
    case GOTO_ATTACKER:
    {
        auto* pWalk = new AIActionMoveToObject;
        const Handle<Actor>& hGoal = iMode == GOTO_DEFENDED ? m_hDefended : m_hAttacker;
        pWalk->Init(m_hOwner, Handle<BaseObject>(hGoal), 1.0f, kSlowDownRadius, GetFightRange(m_hOwner), 0.0f);
        m_pAction = pWalk;
        break;
    }
    case FIGHT:
        // Without a fight action for the attacker, the task fails rather than standing idle in
        // FIGHT.
        m_pAction = AIActionFight::Make(m_hOwner, m_hAttacker, CLASS_AITASK_DEFEND);
        if (!m_pAction)
            iMode = AITASK_MODE_FAIL;
        break;
    default:
        break;
    }
    m_iMode = TakeMode(iMode, MODE_MAX);
}

Handle<Actor> AITaskDefend::Threat()
{
    const auto hAIC = HandleAs<AIController>(m_hOwner->GetController(CLASS_AI_CONTROLLER));
    AISenses* pSenses = hAIC.IsValid() ? hAIC->GetSenses() : nullptr;
    // Without an AI controller or its senses there is nothing to see, so there is no threat.
    if (!VEK_ASSERT(hAIC.IsValid()) || !VEK_ASSERT(pSenses))
        return Handle<Actor>();
    const Handle<Entity> hTarget = pSenses->GetTarget();
    const Handle<Actor> hActor = HandleAs<Actor>(hTarget);
    const KnownObjectInfo* pKnown = Present(hActor) ? pSenses->GetEntityKnowledgeInfo(hTarget) : nullptr;
    // Height is measured from the defender, horizontal distance from the defended actor. For
    // example, a visible target 1100 from the defended actor but 350 above the defender is
    // ignored.
    if (!pKnown || !(pKnown->m_wFlags & KnownObjectInfo::VISIBLE) || Vertical(hActor, m_hOwner) >= kVerticalLimit ||
        Horizontal(hActor, m_hDefended) >= kDefendRange)
        return Handle<Actor>();
    return hActor;
}

void AITaskDefend::Guard()
{
    const f32 fFightRange = GetFightRange(m_hOwner);
    // With a fight range of 200, near means within 240 horizontally and under 300 vertically;
    // beyond that the guard walks back.
    const bool bNear = Vertical(m_hOwner, m_hDefended) < kVerticalLimit &&
                       Horizontal(m_hOwner, m_hDefended) < kGuardFactor * fFightRange;
    if (!bNear)
        return SetMode(GOTO_DEFENDED);
    const Handle<Actor> hThreat = Threat();
    if (hThreat.IsNull())
        return;
    m_hAttacker = hThreat;
    // An attacker already within fight range is fought at once; otherwise the defender walks to it
    // first.
    SetMode(Horizontal(m_hOwner, m_hAttacker) < fFightRange ? FIGHT : GOTO_ATTACKER);
}

void AITaskDefend::FollowWalk(u8 iNext)
{
    if (!VEK_ASSERT(m_pAction))
        return;
    const u8 status = m_pAction->EvaluateStatus();
    if (status == AIACTION_STATUS_SUCCEDED)
        SetMode(iNext);
    else if (status == AIACTION_STATUS_FAILING)
        SetMode(AITASK_MODE_FAIL);
}

void AITaskDefend::Animate(float dt, InputState& input)
{
    // Once the task has failed, this check is skipped and the task stays in its failure mode.
    if (m_iMode != AITASK_MODE_FAIL && (!Present(m_hDefended) || m_hDefended->IsDead() || !Present(m_hOwner)))
    {
        SetMode(AITASK_MODE_FAIL);
        return;
    }
    switch (m_iMode)
    {
    case GUARD:
        Guard();
        break;
    case GOTO_DEFENDED:
        FollowWalk(GUARD);
        break;
    case GOTO_ATTACKER:
        FollowWalk(FIGHT);
        break;
    case FIGHT:
        // The fight is over when the attacker has gone; it drifted too far when either of them
        // left the circle around the defended actor.
        if (!Present(m_hAttacker) || Horizontal(m_hOwner, m_hDefended) > kDefendRange ||
            Horizontal(m_hDefended, m_hAttacker) > kDefendRange)
            SetMode(GOTO_DEFENDED);
        else if (Horizontal(m_hOwner, m_hAttacker) > kGuardFactor * GetFightRange(m_hOwner))
            SetMode(GOTO_ATTACKER);
        break;
    default:
        break;
    }
    // Only the two walks and the fight have an action; GUARD and the end modes run none.
    if (m_iMode >= GOTO_DEFENDED && m_iMode <= FIGHT && VEK_ASSERT(m_pAction))
        m_pAction->Animate(dt, input);
}

void AITaskDefend::Serialize(Archive& ar)
{
    AITask::Serialize(ar);
    // Only the mode and the two actors are written; the action itself is not.
    ar.Serialize(m_iMode);
    m_hDefended.Serialize(ar);
    m_hAttacker.Serialize(ar);
}
