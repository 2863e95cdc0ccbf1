#pragma once
// AI groups: a leader controller (2018) on the group's leading object keeps the group's member
// controllers (2002), one on each member object, each naming the leader. For now the group is a
// plain list of members and follow mode a flag; the follow slots, orders and party commands come
// with the AI's party groups.

#include "Common/base/Array.h"
#include "Common/object/GroupLinks.h"

class GroupLeaderController;

class GroupMemberController : public GroupMemberLink
{
    VEK_DECLARE_CLASS(GroupMemberController)

    // Attaches the controller to the member at the class's priority and joins the group (none
    // for a null group).
    void Init(Handle<ControlledObject> member, Handle<GroupLeaderController> group);
    // Switches follow mode.
    void SetFollowLeader(bool bOn) { m_bFollowingLeader = bOn; }
    Handle<ControlledObject> GetLeader() const override;
    // Lets go of the leader, then leaves the member's chain.
    void Destroy() override;

    Handle<BaseController> m_hLeader; // the group's leader controller
    u8 m_bFollowingLeader = 0;
};

class GroupLeaderController : public GroupLeaderLink
{
    VEK_DECLARE_CLASS(GroupLeaderController)

    // Puts the member controller on the list and names this controller its leader.
    void AddMember(Handle<GroupMemberController> member);
    void SendMessageToGroup(VarMessage* msg, bool leaderOnly) override;
    Handle<BaseController> FindMember(Handle<ControlledObject> member) const override;
    // Lets go of the members, then leaves the leader's chain.
    void Destroy() override;

    ReAllocArray<Handle<GroupMemberController>> m_aMembers;
};
