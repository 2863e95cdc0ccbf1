// The generic object messages (group 0x01) every controlled object answers, and the start of time
// bars through an object.

#include "Common/base/Array.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/BaseObject.h"
#include "Common/object/GroupLinks.h"
#include "Common/object/Inventory.h"
#include "Common/object/ObjectMessageHandlers.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"

namespace
{
// The IDs MessageProc checks or answers in this file; an ID in this list that GenericMessage does
// not handle can still reach a registered handler.
enum : u32
{
    MSG_AND = 0x10002,
    MSG_OR = 0x10003,
    MSG_XOR = 0x10004,
    MSG_ADD = 0x10005,
    MSG_NOT = 0x10006,
    MSG_EQUAL = 0x10007,
    MSG_NOT_EQUAL = 0x10008,
    MSG_LESS = 0x10009,
    MSG_LESS_EQUAL = 0x1000A,
    MSG_GREATER = 0x1000B,
    MSG_GREATER_EQUAL = 0x1000C,
    MSG_FLAGS_NOT = 0x1000D,
    MSG_FLAGS_AND = 0x1000E,
    MSG_FLAGS_OR = 0x1000F,
    MSG_FLAGS_XOR = 0x10010,
    MSG_NEGATE = 0x10011,
    MSG_MULTIPLY = 0x10012,
    MSG_DIVIDE = 0x10013,
    MSG_SUBTRACT = 0x10014,
    MSG_PLAY_TIME_BAR = 0x10015,
    MSG_CARRIES = 0x10016,
    MSG_ACTIVATE = 0x10017,
    MSG_GUID_EQUAL = 0x1001A,
    MSG_GUID_NOT_EQUAL = 0x1001B,
    MSG_LEAVE_PARENT = 0x1001C,
    MSG_DROP_CHILDREN = 0x1001D,
    MSG_DROP_ACTOR_CHILDREN = 0x1001E,
    MSG_GROUP_TO_LEADER = 0x1001F,
    MSG_GROUP_TO_ALL = 0x10020,
    MSG_GROUP_FIND = 0x10021,
    MSG_GROUP_HAS_MEMBER = 0x10022,
    MSG_STOP_TIME_BARS = 0x10023,
    MSG_CHILD_COUNT = 0x10026,
    MSG_RELAY = 0x10027,
    MSG_FLAGS_EQUAL = 0x10028,
    MSG_FLAGS_NOT_EQUAL = 0x10029,
    MSG_SAME_RESOURCE = 0x1002A,
    MSG_RANDOM = 0x1002B,
    MSG_SCENE_TIME = 0x1002C,
    MSG_PLAY_TIME_BAR_WITH = 0x1002D,
};

// How many parameter elements an ID reads at most (0: none, or the whole parameter).
int ElementsRead(u32 id)
{
    // MessageProc rejects an ID whose array holds fewer elements than this; for example,
    // MSG_PLAY_TIME_BAR_WITH needs at least three. IDs answered by registered handlers, such as
    // MSG_PLAY_TIME_BAR and MSG_SAME_RESOURCE, are checked here as well.
    switch (id)
    {
    case MSG_PLAY_TIME_BAR_WITH:
        return 3;
    case MSG_AND:
    case MSG_OR:
    case MSG_XOR:
    case MSG_ADD:
    case MSG_EQUAL:
    case MSG_NOT_EQUAL:
    case MSG_LESS:
    case MSG_LESS_EQUAL:
    case MSG_GREATER:
    case MSG_GREATER_EQUAL:
    case MSG_FLAGS_AND:
    case MSG_FLAGS_OR:
    case MSG_FLAGS_XOR:
    case MSG_MULTIPLY:
    case MSG_DIVIDE:
    case MSG_SUBTRACT:
    case MSG_PLAY_TIME_BAR:
    case MSG_CARRIES:
    case MSG_GUID_EQUAL:
    case MSG_GUID_NOT_EQUAL:
    case MSG_GROUP_TO_LEADER:
    case MSG_GROUP_TO_ALL:
    case MSG_GROUP_FIND:
    case MSG_GROUP_HAS_MEMBER:
    case MSG_RELAY:
    case MSG_FLAGS_EQUAL:
    case MSG_FLAGS_NOT_EQUAL:
    case MSG_SAME_RESOURCE:
    case MSG_RANDOM:
        return 2;
    default:
        return 0;
    }
}

const VarArray* ArgsOf(const VarMessage& msg)
{
    // Null when the message has no parameter or the parameter is no array.
    return msg.m_pParam ? msg.m_pParam->As<VarArray>() : nullptr;
}

// The message stored as element 1, taken as a description (not run); null when it is none.
VarMessage* StoredMessageOf(const VarMessage& msg)
{
    // ArgsOf is not null-checked: the IDs that use this need two elements, which MessageProc
    // already checked.
    Var* e = ArgsOf(msg)->Element(1);
    return e ? e->As<VarMessage>() : nullptr;
}

// The controlled object a GUID element names, resolved with self as the implicit context.
Handle<ControlledObject> ObjectNamed(const Handle<ControlledObject>& self, const VarMessage& msg, int index)
{
    // Reads the element as a GUID and resolves it into m_hBT, with self as the implicit context.
    VarGUID guid(self, msg, index);
    guid.SetImplicit(self);
    Handle<ControlledObject> object;
    object = guid.m_hBT;
    return object;
}

template <class Leader>
Leader* FirstOf(const ControlledObject& object, u32 classID)
{
    // Looks only at the first controller with the class ID, and casts it only after IsA confirms
    // the type.
    BaseController* c = object.GetController(classID).Ptr();
    return c && c->IsA(CLASSOF(Leader)) ? static_cast<Leader*>(c) : nullptr;
}

// The leader controller of the group object is a member of; null when it has none.
GroupLeaderLink* LeaderOf(const ControlledObject& object)
{
    // Goes from the object's member link to its leader object, then to that object's leader link.
    const GroupMemberLink* member = FirstOf<GroupMemberLink>(object, CLASS_GROUP_MEMBER_CONTROLLER);
    const Handle<ControlledObject> leader = member ? member->GetLeader() : Handle<ControlledObject>();
    return leader.IsValid() ? FirstOf<GroupLeaderLink>(*leader, CLASS_GROUP_LEADER_CONTROLLER) : nullptr;
}

Var* Truth(bool b)
{
    // A new VarBool, which belongs to the sender once it is stored in result.
    return new VarBool(b);
}

// The comparisons, in single precision (every test with NaN is false but inequality).
bool Compare(u32 id, f32 a, f32 b)
{
    switch (id)
    {
    case MSG_EQUAL:
        return a == b;
    case MSG_NOT_EQUAL:
        return a != b;
    case MSG_LESS:
        return a < b;
    case MSG_LESS_EQUAL:
        return a <= b;
    case MSG_GREATER:
        return a > b;
    default:
        // Every ID other than the five above, MSG_GREATER_EQUAL included, takes this branch.
        return a >= b;
    }
}

f32 Arithmetic(u32 id, f32 a, f32 b)
{
    switch (id)
    {
    case MSG_ADD:
        return a + b;
    case MSG_MULTIPLY:
        return a * b;
    case MSG_DIVIDE:
        return a / b;
    default:
        // Every ID other than add, multiply and divide subtracts: element 0 minus element 1.
        return a - b;
    }
}

u32 Bitwise(u32 id, u32 a, u32 b)
{
    switch (id)
    {
    case MSG_FLAGS_AND:
        return a & b;
    case MSG_FLAGS_OR:
        return a | b;
    default:
        // Every ID other than AND and OR combines with XOR.
        return a ^ b;
    }
}
}

// Null until InstallTimeBarStarter runs, and PlayTimeBar does nothing while it stays null.
ControlledObject::TimeBarStarter ControlledObject::sm_pfnStartTimeBar = nullptr;

bool ControlledObject::MessageProc(const VarMessage& msg, Var*& result)
{
    const u32 id = u32(msg.m_nID);
    // Handlers read their elements by position: a shorter array is not a message they know.
    if (const int n = ElementsRead(id); n > 0)
    {
        const VarArray* args = ArgsOf(msg);
        if (!args || args->Count() < n)
            return false;
    }
    // A registered handler for an ID this class answers is reached only when GenericMessage
    // returns false, as the group and relay IDs do without a stored message.
    if (GenericMessage(id, msg, result))
        return true;
    const ObjectMessageHandler handler = ObjectMessageHandlers::Find(id);
    return handler && handler(*this, msg, result);
}

// The IDs this class answers itself; false for any other.
bool ControlledObject::GenericMessage(u32 id, const VarMessage& msg, Var*& result)
{
    const Handle<ControlledObject> self(this);
    switch (id)
    {
    case MSG_AND:
    case MSG_OR:
    {
        // The second element is read (and a message in it run) only when the first leaves the
        // answer open.
        const bool first = VarBool(self, msg, 0).IsTrue();
        // For AND, a false first element decides the result (false) and element 1 is never read;
        // for OR, a true first element decides it (true).
        const bool bOpen = id == MSG_AND ? first : !first;
        result = Truth(bOpen ? VarBool(self, msg, 1).IsTrue() : first);
        return true;
    }
    case MSG_XOR:
    {
        const bool a = VarBool(self, msg, 0).IsTrue();
        // XOR always reads both elements.
        result = Truth(a != VarBool(self, msg, 1).IsTrue());
        return true;
    }
    case MSG_NOT:
        // Reads the whole parameter, not an element.
        result = Truth(!VarBool(self, msg).IsTrue());
        return true;
    case MSG_ADD:
    case MSG_MULTIPLY:
    case MSG_DIVIDE:
    case MSG_SUBTRACT:
    {
        const f32 a = VarFloat(self, msg, 0).m_fFloat;
        // Element 0 comes first, as in a / b and a - b.
        result = new VarFloat(Arithmetic(id, a, VarFloat(self, msg, 1).m_fFloat));
        return true;
    }
    case MSG_EQUAL:
    case MSG_NOT_EQUAL:
    case MSG_LESS:
    case MSG_LESS_EQUAL:
    case MSG_GREATER:
    case MSG_GREATER_EQUAL:
    {
        const f32 a = VarFloat(self, msg, 0).m_fFloat;
        result = Truth(Compare(id, a, VarFloat(self, msg, 1).m_fFloat));
        return true;
    }
    case MSG_NEGATE:
        // Reads the whole parameter as a float.
        result = new VarFloat(-VarFloat(self, msg).m_fFloat);
        return true;
    case MSG_FLAGS_NOT:
        // The complement of all 32 bits.
        result = new VarFlags(~VarFlags(self, msg).m_Flags.m_dwFlags);
        return true;
    case MSG_FLAGS_AND:
    case MSG_FLAGS_OR:
    case MSG_FLAGS_XOR:
    case MSG_FLAGS_EQUAL:
    case MSG_FLAGS_NOT_EQUAL:
    {
        const u32 a = VarFlags(self, msg, 0).m_Flags.m_dwFlags;
        const u32 b = VarFlags(self, msg, 1).m_Flags.m_dwFlags;
        if (id == MSG_FLAGS_EQUAL || id == MSG_FLAGS_NOT_EQUAL)
            result = Truth((a == b) == (id == MSG_FLAGS_EQUAL));
        else
            result = new VarFlags(Bitwise(id, a, b));
        return true;
    }
    case MSG_GUID_EQUAL:
    case MSG_GUID_NOT_EQUAL:
    {
        const VEK_GUID a = VarGUID(self, msg, 0).m_GUID;
        // The same equality pattern as the flags tests.
        result = Truth((a == VarGUID(self, msg, 1).m_GUID) == (id == MSG_GUID_EQUAL));
        return true;
    }
    case MSG_CARRIES:
    {
        const Handle<ControlledObject> object = ObjectNamed(self, msg, 0);
        bool bFound = false;
        // Element 0 names the carrier, which need not be self; only a carrier with HAS_CHILDREN is
        // searched, through its whole tree, so a grandchild counts.
        if (object.IsValid() && object->mFlags.TestFlag(HAS_CHILDREN))
            bFound = object->FindChild(VarGUID(self, msg, 1).m_GUID).IsValid();
        result = Truth(bFound);
        return true;
    }
    case MSG_ACTIVATE:
    {
        Handle<BaseObject> object;
        object = VarHandle(self, msg).m_hBT;
        // Only a valid handle is activated, and the message counts as handled either way, with no
        // result.
        if (object.IsValid())
            object->Activate();
        return true;
    }
    case MSG_LEAVE_PARENT:
        // Having no parent is no failure, and the message still counts as handled.
        if (mFlags.TestFlag(HAS_PARENT))
            UnAttachMe();
        return true;
    case MSG_DROP_CHILDREN:
    case MSG_DROP_ACTOR_CHILDREN:
        // MSG_DROP_ACTOR_CHILDREN drops only children of the actor class.
        DropChildren(id == MSG_DROP_ACTOR_CHILDREN);
        return true;
    case MSG_GROUP_TO_LEADER:
    case MSG_GROUP_TO_ALL:
    case MSG_GROUP_FIND:
        // Without a message in element 1, the ID is left to the registered handlers.
        if (!StoredMessageOf(msg))
            return false;
        RelayToGroup(id, msg);
        return true;
    case MSG_GROUP_HAS_MEMBER:
        result = Truth(IsInGroup(msg));
        return true;
    case MSG_STOP_TIME_BARS:
        // The first time bar is looked up again after each one is handled, until none remains.
        for (Handle<BaseController> c = GetController(CLASS_TIME_BAR_CONTROLLER); c.IsValid();
             c = GetController(CLASS_TIME_BAR_CONTROLLER))
        {
            c->Destroy();
            if (c->m_hOwner.Ptr() == this)
                RemoveController(c); // a time bar that stayed would hold this loop for ever
        }
        return true;
    case MSG_CHILD_COUNT:
        // Zero when HAS_CHILDREN is clear, without walking the chain.
        result = new VarInt(mFlags.TestFlag(HAS_CHILDREN) ? NumInventoryChildren() : 0);
        return true;
    case MSG_RELAY:
        if (!StoredMessageOf(msg))
            return false;
        RelayByGuid(msg, result);
        return true;
    case MSG_RANDOM:
    {
        const f32 fMin = VarFloat(self, msg, 0).m_fFloat;
        const f32 fMax = VarFloat(self, msg, 1).m_fFloat;
        result = new VarFloat(BaseObj_RndNumGen().FloatRange(fMin, fMax));
        return true;
    }
    case MSG_SCENE_TIME:
    {
        const Handle<SceneBase> hScene = FindScene();
        // With no scene, the assertion reports it and the message counts as handled with no
        // result.
        if (VEK_ASSERT(hScene.IsValid()))
            result = new VarFloat(hScene->m_fTotalTime);
        return true;
    }
    default:
        return false;
    }
}

int ControlledObject::NumInventoryChildren() const
{
    int count = 0;
    for (const BaseController* c = mControllers.Ptr(); c; c = c->m_hNext.Ptr())
        count += c->IsA(CLASSOF(InventoryParentLink)) ? 1 : 0;
    return count;
}

// The children present when the message arrives are asked to leave, one after the other.
void ControlledObject::DropChildren(bool bActorsOnly)
{
    // The flag spares the chain walk for an object with no children.
    if (!mFlags.TestFlag(HAS_CHILDREN))
        return;
    ReAllocArray<Handle<ControlledObject>> children;
    // The children are collected first because each one that leaves destroys its link; with
    // children a and b, after a leaves, GetChild(1) would already be null. A failed append stops
    // the collecting.
    for (Handle<ControlledObject> child = GetChild(0); child.IsValid(); child = GetChild(children.Count()))
        if (Handle<ControlledObject>* slot = children.Append())
            *slot = child;
        else
            break;
    // If the actor class is not found, dropping actors only drops nothing.
    const Class* actor = Class::Find(CLASS_ACTOR);
    const Handle<ControlledObject> self(this);
    for (int i = 0; i < children.Count(); ++i)
        if (!bActorsOnly || (actor && children[i]->IsA(actor)))
            children[i]->MessageSend(self, MSG_LEAVE_PARENT, nullptr, false);
}

void ControlledObject::RelayToGroup(u32 id, const VarMessage& msg)
{
    VarMessage* stored = StoredMessageOf(msg);
    // Element 0 names the group member whose leader relays; self only supplies the context for
    // resolving the GUID.
    const Handle<ControlledObject> member = ObjectNamed(Handle<ControlledObject>(this), msg, 0);
    GroupLeaderLink* leader = member.IsValid() ? LeaderOf(*member) : nullptr;
    if (!leader || id == MSG_GROUP_FIND)
        return;
    const Handle<BaseController> keep(leader);
    // The second argument is true only for MSG_GROUP_TO_LEADER.
    leader->SendMessageToGroup(stored, id == MSG_GROUP_TO_LEADER);
}

bool ControlledObject::IsInGroup(const VarMessage& msg)
{
    const Handle<ControlledObject> self(this);
    const Handle<ControlledObject> member = ObjectNamed(self, msg, 0);
    // Both elements must resolve; the second is then looked up among the first object's group
    // through its leader.
    const Handle<ControlledObject> other = ObjectNamed(self, msg, 1);
    if (member.IsNull() || other.IsNull())
        return false;
    const GroupLeaderLink* leader = LeaderOf(*member);
    return leader && leader->FindMember(other).IsValid();
}

// The stored message goes to the object its GUID element names: sent at once when marked early
// (its answer is this message's), otherwise posted with its own delay.
void ControlledObject::RelayByGuid(const VarMessage& msg, Var*& result)
{
    // Never null here, because GenericMessage checked it before the call.
    const VarMessage* stored = StoredMessageOf(msg);
    const Handle<ControlledObject> self(this);
    const Handle<ControlledObject> target = ObjectNamed(self, msg, 0);
    if (target.IsNull())
    {
        ErrorDialog("COMSG::SendMessage : hCO is invalid... can't send message.", __FILE__, __LINE__);
        return;
    }
    // Cloned, so the stored message keeps its own parameter.
    Var* param = stored->m_pParam ? stored->m_pParam->Clone() : nullptr;
    const bool broadcast = stored->m_Flags.TestFlag(VarMessage::Broadcast);
    if (stored->m_Flags.TestFlag(VarMessage::EarlyExecute))
        target->MessageSend(self, u32(stored->m_nID), param, result, broadcast);
    else
        target->MessagePost(self, u32(stored->m_nID), param, broadcast, stored->m_fTime);
}

void ControlledObject::PlayTimeBar(const ResourceHandle& timeBar, VarArray& params, int repeat)
{
    // The controller is created before the scene and starter are checked, and the starter gets the
    // controller, scene, time bar, parameters and repeat count unchanged.
    Handle<BaseController> controller = BaseController::Create(CLASS_TIME_BAR_CONTROLLER);
    if (controller.IsNull())
        return;
    const Handle<SceneBase> scene = FindScene();
    if (scene.IsNull() || !sm_pfnStartTimeBar)
        return;
    sm_pfnStartTimeBar(controller, scene, timeBar, params, repeat);
}

ControlledObject::TimeBarStarter ControlledObject::InstallTimeBarStarter(TimeBarStarter starter)
{
    // The previous starter is returned so the caller can chain to it or put it back.
    const TimeBarStarter previous = sm_pfnStartTimeBar;
    sm_pfnStartTimeBar = starter;
    return previous;
}
