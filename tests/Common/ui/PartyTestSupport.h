#pragma once
// The party the menus command in the user-interface tests: a group leader controller that
// records the orders it is given instead of passing them to the members' AI.

#include <utility>
#include <vector>

#include "Common/ai/GroupControllers.h"

namespace uitest
{
class RecordingLeader : public GroupLeaderController
{
public:
    // The member's owner (null for the whole group) and the order.
    using Order = std::pair<ControlledObject*, int>;

    void SendCommand(Handle<GroupMemberController> member, int order) override
    {
        m_aOrders.emplace_back(member.IsValid() ? member->GetOwner().Ptr() : nullptr, order);
    }
    std::vector<Order> m_aOrders;
};

// The object joins the leader's group; its member controller.
inline Handle<GroupMemberController> Join(ControlledObject& object, GroupLeaderController& leader)
{
    Handle<GroupMemberController> member;
    member.SetHandle(GroupMemberController::CreateObject());
    member->Init(Handle<ControlledObject>(&object), Handle<GroupLeaderController>(&leader));
    return member;
}
}
