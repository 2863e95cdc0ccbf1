/*
 * Turns a party's membership and the menus' party orders into work for companion actors. A leader
 * controller keeps a singly linked list of items, each naming a member controller. Members join
 * through Init and AddMember, leave through Destroy and RemoveMember, and take or give up follow
 * slots through SetFollowLeader, which calls back into the leader. SendCommand picks the receiving
 * actors, then a helper per order sends each one a clear followed by a task order built from the
 * helpers below, and plays the leader's call-and-response. Reading a list appends items unchecked,
 * and Fixup, run once handles are bound, drops repeated members.
 */
#include "Common/ai/GroupControllers.h"

#include <algorithm>

#include "Common/actor/Actor.h"
#include "Common/actor/LockonController.h"
#include "Common/ai/AICallAndResponse.h"
#include "Common/ai/AIUtils.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"

VEK_DEFINE_CLASS(GroupMemberController, GroupMemberLink, CLASS_GROUP_MEMBER_CONTROLLER, "GroupMemberController")
VEK_DEFINE_CLASS(GroupLeaderController, GroupLeaderLink, CLASS_GROUP_LEADER_CONTROLLER, "GroupLeaderController")

namespace
{
// The task orders a party order becomes (group 0x0B).
enum : u32
{
    MSG_CLEAR = 0xB0004,
    MSG_GOTO_OBJECT = 0xB0006,
    MSG_MANIPULATE = 0xB0007,
    MSG_GOTO_POSITION = 0xB0008,
    MSG_IDLE = 0xB0012,
    MSG_BOOST = 0xB0014,
    MSG_THROW_SELF = 0xB0015,
    MSG_LIFT_UP = 0xB0018,
    MSG_HEAL = 0xB0019,
};

// The priority carried by every task order here, in the standard list and in the partner and heal
// lists alike.
constexpr int kOrderPriority = 100;
// The manipulate task's anchor mask in the standard list; the goto tasks ignore it.
constexpr int kOrderAnchorMask = 6;
constexpr f32 kOrderSlowDownRadius = 1000.0f;

// A stored handle takes at least its class ID.
constexpr u32 kStoredHandleBytes = 4;

template <class T>
bool Live(const Handle<T>& h)
{
    return h.IsValid() && !h->IsDestroyed();
}

Handle<Actor> ActorOf(const Handle<ControlledObject>& object)
{
    return HandleAs<Actor>(object);
}

// The list the goto and manipulate tasks read: priority, target, magnitude, no time limit, the
// slow-down radius, the anchor mask and "drop the queued tasks first".
VarArray* StandardOrder(Var* pTarget)
{
    // Element 1 is the target the caller built and every other element is fixed, so a new array is
    // built on each call, one per message sent.
    return NewVarArray({new VarInt(kOrderPriority), pTarget, new VarFloat(1.0f), new VarFloat(-1.0f),
                 new VarFloat(kOrderSlowDownRadius), new VarInt(kOrderAnchorMask), new VarBool(true)});
}

VarHandle* HandleVar(const Handle<Entity>& object)
{
    auto* p = new VarHandle;
    p->m_hBT = object;
    return p;
}

// An object by its GUID, with the object itself as the cached find.
template <class T>
VarGUID* GUIDVar(const Handle<T>& object)
{
    auto* p = new VarGUID;
    // For an invalid handle the GUID keeps the value VarGUID is constructed with, while m_hBT
    // still copies the handle.
    if (object.IsValid())
        p->m_GUID = object->m_GUID;
    p->m_hBT = object;
    return p;
}
}

// ---------------------------------------------------------------------------------------------
// GroupMemberController

const Vector3 GroupMemberController::m_vSlotPositions[4] = {
    Vector3(-80.0f, 120.0f, 0.0f),
    Vector3(80.0f, 120.0f, 0.0f),
    Vector3(-130.0f, 200.0f, 0.0f),
    Vector3(130.0f, 200.0f, 0.0f),
};

// The group is named before joining, so GetLeader answers at once; AddMember checks for
// duplicates, so a second Init with the same group adds no second item.
void GroupMemberController::Init(Handle<ControlledObject> member, Handle<GroupLeaderController> hGroup)
{
    VEK_ASSERT(hGroup.IsValid());
    SetOwner(member, kDefaultPriority);
    m_hGroup = hGroup;
    m_vGroupGoal = Vector3::Zero;
    if (hGroup.IsValid())
        hGroup->AddMember(Handle<GroupMemberController>(this));
}

Handle<ControlledObject> GroupMemberController::GetLeader() const
{
    // A destroyed group reads as no group, so a member whose leader has gone answers null even
    // though m_hGroup is still set.
    return Live(m_hGroup) ? m_hGroup->m_hOwner : Handle<ControlledObject>();
}

void GroupMemberController::SetFollowLeader(bool bOn)
{
    // Comparing first keeps the leader's bookkeeping from running twice for one change; a repeated
    // false would otherwise move the members above down a second time.
    if (bool(m_bFollowingLeader) == bOn)
        return;
    // The flag changes before the leader is told, so MemberOutOfFollowMode no longer counts this
    // member among the followers.
    m_bFollowingLeader = bOn;
    // Without a live group only the flag changes, and the slot number stays as it was.
    if (!Live(m_hGroup))
        return;
    if (bOn)
        m_hGroup->MemberInFollowMode(Handle<GroupMemberController>(this));
    else
        m_hGroup->MemberOutOfFollowMode(Handle<GroupMemberController>(this));
}

void GroupMemberController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    ar.Serialize(m_iImportance);
    // Always written as zero; a value read here is discarded.
    u32 dwReserved = 0;
    ar.Serialize(dwReserved);
    m_hGroup.Serialize(ar, {"its group"});
}

void GroupMemberController::Destroy()
{
    // A second Destroy returns here, so the member leaves its group only once.
    if (IsDestroyed())
        return;
    // Leaving the chain or the group may give back this controller's last handle.
    const Handle<BaseController> self = KeepAlive();
    BaseController::Destroy();
    // The group handle is cleared before RemoveMember, so GetLeader already answers null while the
    // member is being taken out.
    const Handle<GroupLeaderController> group = m_hGroup;
    m_hGroup = Handle<GroupLeaderController>();
    // Without a handle of its own the controller is in no list.
    if (group.IsValid() && self.IsValid())
        group->RemoveMember(Handle<GroupMemberController>(this));
}

// ---------------------------------------------------------------------------------------------
// GroupLeaderController: membership

GroupLeaderController::~GroupLeaderController()
{
    FreeList();
}

GroupLeaderController* GroupLeaderController::On(const Handle<ControlledObject>& object)
{
    if (object.IsNull())
        return nullptr;
    // Looked up by class ID; the static_cast treats any controller found under
    // CLASS_GROUP_LEADER_CONTROLLER as this class.
    const Handle<BaseController> leader = object->GetController(CLASS_GROUP_LEADER_CONTROLLER);
    return leader.IsValid() ? static_cast<GroupLeaderController*>(leader.Ptr()) : nullptr;
}

void GroupLeaderController::Init(Handle<ControlledObject> actor)
{
    SetOwner(actor, kDefaultPriority);
}

bool GroupLeaderController::AddMember(Handle<GroupMemberController> member)
{
    auto* item = new GroupMemberListItem;
    item->m_hMember = member;
    // A null member is freed here and never reaches the list.
    if (!VEK_ASSERT(item->m_hMember.IsValid()))
    {
        delete item;
        return false;
    }
    // The duplicate check is on, so a member added twice keeps its first place.
    return AddMember(item, true);
}

bool GroupLeaderController::AddMember(GroupMemberListItem* pItem, bool checkDuplicates)
{
    pItem->m_pNext = nullptr;
    if (checkDuplicates && Listed(pItem->m_hMember, nullptr))
    {
        delete pItem;
        return false;
    }
    // Walks to the last link so the list keeps joining order; each append costs one step per
    // member already listed.
    GroupMemberListItem** ppTail = &m_pMembers;
    while (*ppTail)
        ppTail = &(*ppTail)->m_pNext;
    *ppTail = pItem;
    ++m_iNumMembers;
    return true;
}

bool GroupLeaderController::RemoveMember(Handle<GroupMemberController> member)
{
    // Walking by the address of each link lets the head and an inner item be unlinked by the same
    // assignment. Only the first item naming the member is removed.
    for (GroupMemberListItem** ppItem = &m_pMembers; *ppItem; ppItem = &(*ppItem)->m_pNext)
        if ((*ppItem)->m_hMember == member)
        {
            GroupMemberListItem* pItem = *ppItem;
            *ppItem = pItem->m_pNext;
            delete pItem;
            --m_iNumMembers;
            return true;
        }
    return false;
}

Handle<GroupMemberController> GroupLeaderController::GetMember(int i) const
{
    // A negative index starts from no item, and one past the end walks off the list. With three
    // members, GetMember(2) is the last to join and GetMember(3) is null.
    GroupMemberListItem* pItem = i >= 0 ? m_pMembers : nullptr;
    for (; pItem && i > 0; --i)
        pItem = pItem->m_pNext;
    return pItem ? pItem->m_hMember : Handle<GroupMemberController>();
}

Handle<BaseController> GroupLeaderController::FindMember(Handle<ControlledObject> member) const
{
    for (const GroupMemberListItem* pItem = m_pMembers; pItem; pItem = pItem->m_pNext)
        if (Live(pItem->m_hMember) && pItem->m_hMember->m_hOwner == member)
            return pItem->m_hMember;
    return Handle<BaseController>();
}

void GroupLeaderController::MemberActors(ReAllocArray<Handle<ControlledObject>>& actors) const
{
    for (const GroupMemberListItem* pItem = m_pMembers; pItem; pItem = pItem->m_pNext)
        if (Live(pItem->m_hMember) && pItem->m_hMember->m_hOwner.IsValid())
            if (Handle<ControlledObject>* pSlot = actors.Append())
                *pSlot = pItem->m_hMember->m_hOwner;
}

void GroupLeaderController::SendMessageToGroup(VarMessage* msg, bool leaderOnly)
{
    const Handle<ControlledObject> leader = m_hOwner;
    // A run may change the group: the members are taken as they stand before the first one.
    ReAllocArray<Handle<ControlledObject>> members;
    MemberActors(members);
    for (int i = 0; i < members.Count(); ++i)
        if (!leaderOnly || members[i] == leader)
            delete msg->Run(members[i], leader);
}

bool GroupLeaderController::MessageProc(const VarMessage& msg, Var*& result)
{
    // Returning false leaves any other message to other handlers; result is never set.
    if (u32(msg.m_nID) != MSG_RELAY_TO_GROUP)
        return false;
    // The relay is consumed even when its parameter is not a message, and in that case nothing is
    // sent.
    if (auto* pRelayed = dynamic_cast<VarMessage*>(msg.m_pParam))
        SendMessageToGroup(pRelayed, false);
    return true;
}

void GroupLeaderController::MemberInFollowMode(Handle<GroupMemberController> member)
{
    // Example: others following in slots 0 and 2 give this member slot 3. The slot is one past the
    // highest, not the first gap.
    int iSlot = 0;
    for (const GroupMemberListItem* pItem = m_pMembers; pItem; pItem = pItem->m_pNext)
    {
        const Handle<GroupMemberController>& other = pItem->m_hMember;
        if (Live(other) && !(other == member) && other->m_bFollowingLeader)
            iSlot = std::max(iSlot, (other->m_iFollowOffsetSlot & 0xFF) + 1);
    }
    member->m_iFollowOffsetSlot = s16(iSlot);
}

void GroupLeaderController::MemberOutOfFollowMode(Handle<GroupMemberController> member)
{
    // Example: leaving slot 1 with others in slots 2 and 3 moves them to 1 and 2; the leaving
    // member's own number is left as it was.
    const int iLeft = member->m_iFollowOffsetSlot & 0xFF;
    for (const GroupMemberListItem* pItem = m_pMembers; pItem; pItem = pItem->m_pNext)
    {
        const Handle<GroupMemberController>& other = pItem->m_hMember;
        if (Live(other) && other->m_bFollowingLeader && (other->m_iFollowOffsetSlot & 0xFF) > iLeft)
            --other->m_iFollowOffsetSlot;
    }
}

void GroupLeaderController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    // On reading, dwCount receives the stored count, and m_iNumMembers is rebuilt from the items
    // actually appended.
    u32 dwCount = u32(m_iNumMembers);
    ar.Serialize(dwCount);
    if (ar.IsWriting())
    {
        for (GroupMemberListItem* pItem = m_pMembers; pItem; pItem = pItem->m_pNext)
            pItem->m_hMember.Serialize(ar);
        return;
    }
    // The old list is freed before the count is checked, so a count too large for the remaining
    // data (at least 4 bytes per handle) leaves the group empty.
    FreeList();
    if (!ar.CheckCount(dwCount, kStoredHandleBytes))
        return;
    // A failed archive ends the loop, and the items read so far stay.
    for (u32 i = 0; i < dwCount && !ar.IsFailed(); ++i)
    {
        // Bound when the chunk ends: the item stays where it is until then.
        auto* pItem = new GroupMemberListItem;
        pItem->m_hMember.Serialize(ar, {"one of its members"});
        // No duplicate check here: repeats are left for Fixup, after the handles are bound.
        AddMember(pItem, false);
    }
}

void GroupLeaderController::Fixup(Archive& ar)
{
    BaseController::Fixup(ar);
    for (GroupMemberListItem** ppItem = &m_pMembers; *ppItem;)
    {
        GroupMemberListItem* pItem = *ppItem;
        // Bounding Listed by pItem looks only at the items ahead, so the first item naming a
        // member stays and later ones go; null items are kept. Example: A, B, A becomes A, B and
        // the count goes from 3 to 2.
        if (pItem->m_hMember.IsNull() || !Listed(pItem->m_hMember, pItem))
        {
            // The cursor moves only past a kept item; after a removal it already points at the
            // next one.
            ppItem = &pItem->m_pNext;
            continue;
        }
        ErrorDialog("GroupLeaderController: a member listed twice is kept once", __FILE__, __LINE__);
        *ppItem = pItem->m_pNext;
        delete pItem;
        --m_iNumMembers;
    }
}

bool GroupLeaderController::Listed(const Handle<GroupMemberController>& member, const GroupMemberListItem* pBefore) const
{
    // With pBefore null the walk covers the whole list.
    for (const GroupMemberListItem* pItem = m_pMembers; pItem != pBefore; pItem = pItem->m_pNext)
        if (pItem->m_hMember == member)
            return true;
    return false;
}

void GroupLeaderController::Destroy()
{
    // The members going give back their handles to the group.
    const Handle<BaseController> self = KeepAlive();
    BaseController::Destroy();
    for (GroupMemberListItem* pItem = m_pMembers; pItem;)
    {
        // The next item is read first because the member's Destroy frees the current one through
        // RemoveMember.
        GroupMemberListItem* pNext = pItem->m_pNext;
        // Each member takes its own item out as it goes.
        if (const Handle<GroupMemberController> member = pItem->m_hMember; Live(member))
            member->Destroy();
        pItem = pNext;
    }
    // Items of null members, or of members naming another group, go too.
    FreeList();
}

void GroupLeaderController::FreeList()
{
    while (GroupMemberListItem* pItem = m_pMembers)
    {
        m_pMembers = pItem->m_pNext;
        delete pItem;
    }
    m_iNumMembers = 0;
}

// ---------------------------------------------------------------------------------------------
// GroupLeaderController: party orders. The clear always goes before the member's task order and
// the idle order after it; the receivers rely on this order.

void GroupLeaderController::SendCommand(Handle<GroupMemberController> member, int order)
{
    // A destroyed leader, or one without an actor, gives no orders.
    if (IsDestroyed() || m_hOwner.IsNull())
        return;
    ReAllocArray<Handle<ControlledObject>> members;
    // A null member means the whole group: the live members' actors at this moment. A single
    // member must be live and have an actor, or nothing is sent.
    const bool bGroup = member.IsNull();
    if (bGroup)
        MemberActors(members);
    else if (Live(member) && member->m_hOwner.IsValid())
        *members.Append() = member->m_hOwner;
    else
        return;
    // Example: ORDER_BOOST (7) for one member goes to PartnerOrder, while for the group it is
    // dropped. ORDER_ESCAPE, ORDER_PROTECT and ORDER_ATTACK fall to default and do nothing.
    switch (order)
    {
    case ORDER_COME:
        Come(members, bGroup);
        return;
    case ORDER_THROW_SELF:
    case ORDER_BOOST:
    case ORDER_CATCH:
        if (!bGroup)
            PartnerOrder(members[0], order);
        return;
    case ORDER_USE:
    case ORDER_GOTO:
    case ORDER_HEAL:
        break;
    default:
        return;
    }
    // Heal has no group form; it returns before the lock-on is touched, so the lock-on survives.
    if (order == ORDER_HEAL && bGroup)
        return;
    // From here the lock-on is required, and each helper ends it after reading its target.
    const Handle<LockonController> lockon = PlayerLockon();
    if (lockon.IsNull())
        return;
    if (order == ORDER_USE)
        Use(members, bGroup, *lockon);
    else if (order == ORDER_GOTO)
        Goto(members, bGroup, *lockon);
    else
        Heal(members[0], *lockon);
}

Handle<LockonController> GroupLeaderController::PlayerLockon() const
{
    const Handle<BaseController> lockon = m_hOwner->GetController(CLASS_PLAYER_LOCKON_CONTROLLER);
    return Live(lockon) ? HandleAs<LockonController>(lockon) : Handle<LockonController>();
}

void GroupLeaderController::Send(const Handle<ControlledObject>& member, u32 id, Var* param) const
{
    member->MessageSend(m_hOwner, id, param, false);
}

void GroupLeaderController::QueueIdle(const Handle<ControlledObject>& member) const
{
    Send(member, MSG_IDLE, NewVarArray({new VarInt(1), new VarFloat(0.0f)}));
}

void GroupLeaderController::Come(const ReAllocArray<Handle<ControlledObject>>& members, bool bGroup) const
{
    // Every receiver is cleared and no task order follows. The call-and-response runs once, for
    // the group and for a single member alike.
    for (int i = 0; i < members.Count(); ++i)
        Send(members[i], MSG_CLEAR);
    if (bGroup)
        RunActorCommandResponse(ActorOf(m_hOwner), GROUP_COME_ORDER);
    else
        RunTwoActorCommandResponse(ActorOf(m_hOwner), ActorOf(members[0]), COME_ORDER);
}

void GroupLeaderController::Use(const ReAllocArray<Handle<ControlledObject>>& members, bool bGroup,
                                LockonController& lockon) const
{
    // For one member the exchange plays before its orders; for the group it plays once, after all
    // members are ordered.
    const Handle<Entity> target = lockon.GetTarget();
    lockon.Destroy();
    if (!bGroup)
        RunTwoActorAndObjectCommandResponse(ActorOf(m_hOwner), ActorOf(members[0]), target, USE_ORDER);
    for (int i = 0; i < members.Count(); ++i)
    {
        Send(members[i], MSG_CLEAR);
        Send(members[i], MSG_MANIPULATE, StandardOrder(HandleVar(target)));
    }
    if (bGroup)
        RunOneActorOneObjectCommandResponse(ActorOf(m_hOwner), target, GROUP_USE_ORDER);
}

void GroupLeaderController::Goto(const ReAllocArray<Handle<ControlledObject>>& members, bool bGroup,
                                 LockonController& lockon) const
{
    bool bLand = false;
    Handle<Entity> entity;
    Pose aim = Pose::I;
    // bLand picks a position goal at aim.Pos over the lock-on's target.
    lockon.GetEffectTarget(bLand, entity, aim);
    // An object goal is read before the lock-on ends.
    const Handle<Entity> target = bLand ? Handle<Entity>() : lockon.GetTarget();
    lockon.Destroy();
    const Handle<Actor> leader = ActorOf(m_hOwner);
    for (int i = 0; i < members.Count(); ++i)
    {
        const Handle<ControlledObject>& member = members[i];
        Send(member, MSG_CLEAR);
        if (bLand)
        {
            Send(member, MSG_GOTO_POSITION, StandardOrder(new VarVector3(aim.Pos)));
            // In group mode the exchange runs inside the loop, once per member, so an empty group
            // gets none.
            if (bGroup)
                RunOneActorOnePositionCommandResponse(leader, aim.Pos, GOTO_POSITION_ORDER);
            else
                RunTwoActorAndPositionCommandResponse(leader, ActorOf(member), aim.Pos, GOTO_POSITION_ORDER);
        }
        else
        {
            Send(member, MSG_GOTO_OBJECT, StandardOrder(HandleVar(target)));
            if (bGroup)
                RunOneActorOneObjectCommandResponse(leader, target, GOTO_OBJECT_ORDER);
            else
                RunTwoActorAndObjectCommandResponse(leader, ActorOf(member), target, GOTO_OBJECT_ORDER);
        }
        // The idle order comes last, after the task order, for both kinds of goal.
        QueueIdle(member);
    }
}

void GroupLeaderController::PartnerOrder(const Handle<ControlledObject>& member, int order) const
{
    // Indexed by order - ORDER_THROW_SELF: THROW_SELF (6) gives index 0, BOOST (7) index 1 and
    // CATCH (9) index 3, which is MSG_LIFT_UP. Index 2 is HEAL's, which never comes here.
    static constexpr u32 kTaskOrders[] = {MSG_THROW_SELF, MSG_BOOST, 0, MSG_LIFT_UP};
    Send(member, MSG_CLEAR);
    // The list is the priority, then the leader named by GUID.
    Send(member, kTaskOrders[order - ORDER_THROW_SELF], NewVarArray({new VarInt(kOrderPriority), GUIDVar(m_hOwner)}));
    // CATCH plays no exchange.
    if (order == ORDER_THROW_SELF)
        RunTwoActorCommandResponse(ActorOf(m_hOwner), ActorOf(member), JUMP_DOWN_TO_CATCH_ORDER);
    else if (order == ORDER_BOOST)
        RunTwoActorCommandResponse(ActorOf(m_hOwner), ActorOf(member), BOOST_ORDER);
    // Throw-self gets no idle order afterward; boost and catch do.
    if (order != ORDER_THROW_SELF)
        QueueIdle(member);
}

void GroupLeaderController::Heal(const Handle<ControlledObject>& member, LockonController& lockon) const
{
    // The list is built first because it reads the lock-on's target, which Destroy then ends. Heal
    // queues no idle order.
    VarArray* pOrder = NewVarArray({new VarInt(kOrderPriority), GUIDVar(lockon.GetTarget())});
    lockon.Destroy();
    Send(member, MSG_CLEAR);
    Send(member, MSG_HEAL, pOrder);
}
