#pragma once
// A party: a leader controller (2018) on the leader's actor keeps the list of the group's member
// controllers (2002), one on each companion's actor. The leader turns the party orders the menus
// give into task orders for the members' AI controllers, with the exchange the leader and the
// companion act out; a member names its group, answers who its leader is and keeps a follow
// slot. Neither does any work per frame: everything happens in calls from outside.

#include "Common/base/Array.h"
#include "Common/math/Vector.h"
#include "Common/object/GroupLinks.h"

class Actor;
class Entity;
class GroupLeaderController;
class LockonController;
class Var;
class VarArray;

class GroupMemberController : public GroupMemberLink
{
    VEK_DECLARE_CLASS(GroupMemberController)

    // The follow slots' offsets in the leader's frame; kept with the group, steering nothing.
    static const Vector3 m_vSlotPositions[4];

    // Attaches the controller to the member at the class's priority, names the group and joins
    // it (none for a null group, which is reported).
    void Init(Handle<ControlledObject> member, Handle<GroupLeaderController> group);
    // The group leader's actor; null without a group.
    Handle<ControlledObject> GetLeader() const override;
    // Enters follow mode (taking the slot after the highest taken) or leaves it (the members
    // above close the gap); nothing when the mode does not change.
    void SetFollowLeader(bool bOn);
    // The base record, the importance, a reserved word and the group.
    void Serialize(Archive& ar) override;
    // Leaves the member's chain, then the group.
    void Destroy() override;

    Handle<GroupLeaderController> m_hGroup;
    s16 m_iImportance = 0;
    Vector3 m_vGroupGoal = Vector3::Zero; // not stored
    u8 m_bFollowingLeader = 0;            // not stored: a loaded member does not follow
    s16 m_iFollowOffsetSlot = -1;         // -1: no slot yet
};

// One entry of a leader's member list; owned by the leader controller.
struct GroupMemberListItem
{
    Handle<GroupMemberController> m_hMember; // null for a member missing when a level was read
    GroupMemberListItem* m_pNext = nullptr;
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
    // Its parameter is a message relayed to every member.
    static constexpr u32 MSG_RELAY_TO_GROUP = 0x8000B;

    ~GroupLeaderController() override;

    // The leader controller on the object; null for none or a null object.
    static GroupLeaderController* On(const Handle<ControlledObject>& object);

    // Attaches the controller to the actor at the class's priority.
    void Init(Handle<ControlledObject> actor);
    // Gives a member (null: the whole group) one of the party orders: task orders to the members'
    // AI controllers, each after a clear, with the leader's call-and-response. Orders 2, 3 and 8
    // take their target from the leader's lock-on and end it; without one they do nothing.
    virtual void SendCommand(Handle<GroupMemberController> member, int order);

    // Appends the member; false (the list unchanged) when it is already in it or null.
    bool AddMember(Handle<GroupMemberController> member);
    // Appends the item (taking it over); with checkDuplicates an item whose member is already in
    // the list is freed and false returned.
    bool AddMember(GroupMemberListItem* pItem, bool checkDuplicates);
    // Takes the member's first item out; false when it holds none.
    bool RemoveMember(Handle<GroupMemberController> member);
    int MemberCount() const { return m_iNumMembers; }
    // Member i in joining order (0 joined first); null outside 0 to MemberCount() - 1.
    Handle<GroupMemberController> GetMember(int i) const;
    // The member controller owned by member, or null.
    Handle<BaseController> FindMember(Handle<ControlledObject> member) const override;
    void SendMessageToGroup(VarMessage* msg, bool leaderOnly) override;
    bool MessageProc(const VarMessage& msg, Var*& result) override;

    // The member takes the slot after the highest held by another following member (0 when none
    // follows); slots compare by their low byte.
    void MemberInFollowMode(Handle<GroupMemberController> member);
    // Every following member above the member's slot moves down by one.
    void MemberOutOfFollowMode(Handle<GroupMemberController> member);

    // The base record, the member count and one stored handle per member. A read list keeps
    // each member once: repeats are dropped, reported, when the handles are bound (Fixup).
    void Serialize(Archive& ar) override;
    void Fixup(Archive& ar) override;
    // Leaves the leader's chain, then destroys every member controller: the party disbands.
    void Destroy() override;

    GroupMemberListItem* m_pMembers = nullptr; // head of the list, in joining order
    int m_iNumMembers = 0;
    f32 m_fMeanImportance = 0.0f; // not stored

private:
    // The live members' actors in list order, as they stand before an order changes the group.
    void MemberActors(ReAllocArray<Handle<ControlledObject>>& actors) const;
    // The player's lock-on on the leader; null when it holds none.
    Handle<LockonController> PlayerLockon() const;
    void Send(const Handle<ControlledObject>& member, u32 id, Var* param = nullptr) const;
    using Members = ReAllocArray<Handle<ControlledObject>>;
    void Come(const Members& members, bool bGroup) const;
    void Use(const Members& members, bool bGroup, LockonController& lockon) const;
    void Goto(const Members& members, bool bGroup, LockonController& lockon) const;
    void PartnerOrder(const Handle<ControlledObject>& member, int order) const;
    void Heal(const Handle<ControlledObject>& member, LockonController& lockon) const;
    // A member's order to wait where its task ended: idle, priority 1, no duration.
    void QueueIdle(const Handle<ControlledObject>& member) const;
    // Whether an item ahead of pBefore (null: any item) holds the member.
    bool Listed(const Handle<GroupMemberController>& member, const GroupMemberListItem* pBefore) const;
    void FreeList();
};
