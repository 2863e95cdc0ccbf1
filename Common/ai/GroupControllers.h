#pragma once
// AI groups: a leader controller (2018) on the group's leading object keeps the group's member
// controllers (2002), one on each member object, each naming the leader. For now the group is a
// plain list of members and follow mode a flag; the follow slots and what the party orders do to
// the members' AI come with the AI's party groups: an order is taken (SendCommand) and has no
// effect yet.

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

    // The party orders the menus give (SendCommand's order numbers).
    enum Order
    {
        ORDER_ESCAPE,
        ORDER_COME,
        ORDER_USE,
        ORDER_GOTO,
        ORDER_PROTECT,
        ORDER_ATTACK,
        ORDER_THROW_SELF,
        ORDER_BOOST,
        ORDER_HEAL,
        ORDER_CATCH,
    };

    // The leader controller on the object; null for none or a null object.
    static GroupLeaderController* On(const Handle<ControlledObject>& object);

    // Puts the member controller on the list and names this controller its leader.
    void AddMember(Handle<GroupMemberController> member);
    int MemberCount() const { return m_aMembers.Count(); }
    // Member i in joining order; null outside 0 to MemberCount() - 1.
    Handle<GroupMemberController> GetMember(int i) const;
    // Gives a member (a null member: the whole group) one of the party orders. The orders change
    // nothing in the members' AI yet.
    virtual void SendCommand(Handle<GroupMemberController> member, int order);
    void SendMessageToGroup(VarMessage* msg, bool leaderOnly) override;
    Handle<BaseController> FindMember(Handle<ControlledObject> member) const override;
    // Lets go of the members, then leaves the leader's chain.
    void Destroy() override;

    ReAllocArray<Handle<GroupMemberController>> m_aMembers;
};
