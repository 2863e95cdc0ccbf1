#include "Common/ai/GroupControllers.h"

#include "Common/base/Diagnostics.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/VarMessage.h"

VEK_DEFINE_CLASS(GroupMemberController, GroupMemberLink, CLASS_GROUP_MEMBER_CONTROLLER, "GroupMemberController")
VEK_DEFINE_CLASS(GroupLeaderController, GroupLeaderLink, CLASS_GROUP_LEADER_CONTROLLER, "GroupLeaderController")

void GroupMemberController::Init(Handle<ControlledObject> member, Handle<GroupLeaderController> group)
{
    VEK_ASSERT(group.IsValid());
    SetOwner(member, kDefaultPriority);
    if (group.IsValid())
        group->AddMember(Handle<GroupMemberController>(this));
}

Handle<ControlledObject> GroupMemberController::GetLeader() const
{
    return m_hLeader.IsValid() ? m_hLeader->m_hOwner : Handle<ControlledObject>();
}

void GroupMemberController::Destroy()
{
    m_hLeader.SetHandle(nullptr);
    BaseController::Destroy();
}

void GroupLeaderController::AddMember(Handle<GroupMemberController> member)
{
    if (Handle<GroupMemberController>* slot = m_aMembers.Append())
    {
        *slot = member;
        member->m_hLeader.SetHandle(this);
    }
}

void GroupLeaderController::SendMessageToGroup(VarMessage* msg, bool leaderOnly)
{
    const Handle<ControlledObject> leader = m_hOwner;
    // A run may change the group: the members are taken as they stand before the first one.
    ReAllocArray<Handle<ControlledObject>> members;
    for (int i = 0; i < m_aMembers.Count(); ++i)
        if (Handle<ControlledObject>* slot = members.Append())
            *slot = m_aMembers[i]->m_hOwner;
    for (int i = 0; i < members.Count(); ++i)
        if (members[i].IsValid() && (!leaderOnly || members[i] == leader))
            delete msg->Run(members[i], leader);
}

Handle<BaseController> GroupLeaderController::FindMember(Handle<ControlledObject> member) const
{
    for (int i = 0; i < m_aMembers.Count(); ++i)
        if (m_aMembers[i]->m_hOwner == member)
            return m_aMembers[i];
    return Handle<BaseController>();
}

void GroupLeaderController::Destroy()
{
    m_aMembers.Clear();
    BaseController::Destroy();
}
