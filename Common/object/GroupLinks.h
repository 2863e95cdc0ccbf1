#pragma once
// AI groups as the generic object messages see them: a member controller names its group's
// leader, a leader controller relays messages to its members. The AI library's group controllers
// (classes 2002 and 2018) implement these interfaces.

#include "Common/object/BaseController.h"

class GroupMemberLink : public BaseController
{
    VEK_DECLARE_ABSTRACT_CLASS(GroupMemberLink)

    // The object that owns the group's leader controller.
    virtual Handle<ControlledObject> GetLeader() const = 0;
};

class GroupLeaderLink : public BaseController
{
    VEK_DECLARE_ABSTRACT_CLASS(GroupLeaderLink)

    // Runs msg for each member in list order with the member as self and the leader as the
    // other party (with leaderOnly, only for the leader's own entry); msg stays the caller's.
    virtual void SendMessageToGroup(VarMessage* msg, bool leaderOnly) = 0;
    // The member controller owned by member, or null.
    virtual Handle<BaseController> FindMember(Handle<ControlledObject> member) const = 0;
};
