/*
 * Makes an actor follow a leader in two modes. FOLLOW walks to the leader; on arrival the other
 * mode faces the leader and records where the leader stood and how far apart the two were.
 * SelectMode runs at the start of every Animate and returns to FOLLOW when the leader moves more
 * than the skeleton set's goal distance from that spot, or when the gap between the two grows. The
 * task can be ordered with an explicit leader or told to take the leader of the owner's group. It
 * fails only when it has no action, as after a group order whose group has no leader.
 */
#include "Common/ai/AITaskFollowLeader.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/AITaskFace.h"
#include "Common/ai/GroupControllers.h"
#include "Common/anim/AIRecords.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"

namespace
{
AITask* MakeFollowLeader()
{
    return new AITaskFollowLeader;
}
const bool s_bRegistered = AITask::Register(AITask::CLASS_AITASK_FOLLOWLEADER, &MakeFollowLeader);
}

bool AITaskFollowLeader::Init(Handle<Actor> owner, const VarMessage& order)
{
    const Handle<ControlledObject> self(owner);
    const Handle<ControlledObject> origin = HandleAs<ControlledObject>(order.m_Object.m_hBT);
    const int iPriority = VarInt(self, order, 0).m_nInt;
    switch (u32(order.m_nID))
    {
    case MSG_ORDER:
    {
        VarGUID leader(self, order, 1);
        leader.SetImplicit(Handle<BaseTarget>(self));
        Init(owner, origin, iPriority, HandleAs<Actor>(leader.m_hBT), VarFloat(self, order, 2).m_fFloat);
        return true;
    }
    case MSG_ORDER_GROUP:
    {
        const auto member = HandleAs<GroupMemberController>(owner->GetController(CLASS_GROUP_MEMBER_CONTROLLER));
        // An owner that is not a group member refuses the group order.
        if (member.IsNull())
            return false;
        const auto* pList = order.m_pParam ? order.m_pParam->As<VarArray>() : nullptr;
        // The magnitude is optional in the group order; without a second list entry the walk uses
        // 1.0.
        const f32 fMagnitude = pList && pList->Count() > 1 ? VarFloat(self, order, 1).m_fFloat : 1.0f;
        const Handle<Actor> leader = HandleAs<Actor>(member->GetLeader());
        if (leader.IsNull())
        {
            // Nothing to walk to: the task fails at its first evaluation.
            AITask::Init(owner, origin, iPriority);
            return true;
        }
        Init(owner, origin, iPriority, leader, fMagnitude);
        return true;
    }
    default:
        return false;
    }
}

void AITaskFollowLeader::Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<Actor> leader,
                              f32 fMagnitude)
{
    const Handle<Actor>& hOwner = owner;
    const Handle<Actor>& hTarget = leader;
    VEK_ASSERT(hOwner.IsValid());
    VEK_ASSERT(hTarget.IsValid());
    AITask::Init(owner, origin, priority);
    m_fMagnitude = fMagnitude;
    m_hLeader = leader;
    // The gap is reset here and set only when the follower arrives and starts to face the leader.
    m_fArrivalGap = 0.0f;
    SetMode(FOLLOW);
}

Vector3 AITaskFollowLeader::LeaderAnchor() const
{
    return CalcNearestAnchor(m_hLeader, m_hOwner->Center());
}

f32 AITaskFollowLeader::FacingGap() const
{
    // This is the distance from the leader's anchor nearest the follower's centre to the
    // follower's anchor nearest the leader's centre.
    return (LeaderAnchor() - CalcNearestAnchor(m_hOwner, m_hLeader->Center())).Length();
}

void AITaskFollowLeader::SetMode(u8 iMode)
{
    delete m_pAction;
    m_pAction = nullptr;
    if (iMode == FOLLOW)
    {
        auto* pWalk = new AIActionMoveToObject;
        pWalk->Init(m_hOwner, Handle<BaseObject>(m_hLeader), m_fMagnitude, kSlowDownRadius,
                    GetFollowSuccessRadius(m_hOwner), 0.0f);
        m_pAction = pWalk;
    }
    else
    {
        auto* pFace = new AIActionFace;
        pFace->Init(m_hOwner, Handle<BaseTarget>(m_hLeader));
        m_pAction = pFace;
        // The anchor and gap are taken at arrival and become the reference that SelectMode
        // compares against.
        m_vGoal = LeaderAnchor();
        m_fArrivalGap = FacingGap();
    }
    m_iMode = iMode;
}

void AITaskFollowLeader::SelectMode()
{
    // A gone or destroyed leader freezes the current mode rather than failing the task.
    if (!m_pAction || m_hLeader.IsNull() || m_hLeader->IsDestroyed())
        return;
    if (m_iMode == FOLLOW)
    {
        const u8 iWalk = m_pAction->EvaluateStatus();
        // A failed walk is retried with a fresh walk rather than failing the task.
        if (iWalk == AIACTION_STATUS_SUCCEDED)
            SetMode(WAIT);
        else if (iWalk == AIACTION_STATUS_FAILING)
            SetMode(FOLLOW);
        return;
    }
    const AISkeletonSetInfo* pSet = GetSkeletonSetInfo(m_hOwner);
    // Without skeleton set info, the waiting follower stays put.
    if (!pSet)
        return;
    // The leader has stepped away from where it stood, or away from the follower.
    if ((LeaderAnchor() - m_vGoal).Length() > pSet->m_fSuccessfulAnchorDistanceFromGoal ||
        FacingGap() > m_fArrivalGap)
        SetMode(FOLLOW);
}

void AITaskFollowLeader::Animate(float dt, InputState& input)
{
    SelectMode();
    if (m_pAction)
        m_pAction->Animate(dt, input);
}

u8 AITaskFollowLeader::EvaluateStatus()
{
    // The task is working whenever an action exists, so it never succeeds by itself.
    return m_aiStatus = m_pAction ? AITASK_STATUS_WORKING : AITASK_STATUS_FAILING;
}

void AITaskFollowLeader::Serialize(Archive& ar)
{
    AITask::Serialize(ar);
    ar.Serialize(m_iMode);
    m_hLeader.Serialize(ar);
    ar.Serialize(&m_vGoal, sizeof(f32), 3);
    ar.Serialize(m_fMagnitude);
    // Older records have no arrival gap and keep the value already in the member.
    if (ar.Version() >= kRecordArrivalGap)
        ar.Serialize(m_fArrivalGap);
}
