// The AI controller's messages: the routing of the AI's message groups, the orders and other
// messages of group 0x0B, the manipulation and actor events, and the commands and queries of
// group 0x11 that drive the virtual pad directly.

#include "Common/actor/Actor.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AILIntegrator.h"
#include "Common/ai/AIGeneralData.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/GroupControllers.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/TimeBarServices.h"
#include "Common/resource/VarResource.h"

namespace
{
// The high 16 bits select the group: 0x110005 & kGroupMask gives 0x110000, the command group.
constexpr u32 kGroupMask = 0xFFFF0000;
constexpr u32 kOrderGroup = 0x0B0000;
constexpr u32 kCommandGroup = 0x110000;
constexpr u32 kSensesGroup = 0x120000;
constexpr u32 kTaskGenGroup = 0x130000;
constexpr u32 kIntegratorGroup = 0x160000;

struct OrderKind
{
    u32 dwID;
    int iTaskClassID;
};

// Each order and the task kind it makes.
constexpr OrderKind kOrders[] = {
    {0xB0001, AITask::CLASS_AITASK_FACE},         {0xB0002, AITask::CLASS_AITASK_GOTOPOSITION},
    {0xB0003, AITask::CLASS_AITASK_GOTOOBJECT},   {0xB0005, AITask::CLASS_AITASK_MANIPULATE},
    {0xB0006, AITask::CLASS_AITASK_GOTOOBJECT},   {0xB0007, AITask::CLASS_AITASK_MANIPULATE},
    {0xB0008, AITask::CLASS_AITASK_GOTOPOSITION}, {0xB0009, AITask::CLASS_AITASK_FOLLOWLEADER},
    {0xB000A, AITask::CLASS_AITASK_MANIPULATE},   {0xB0011, AITask::CLASS_AITASK_FIGHT},
    {0xB0012, AITask::CLASS_AITASK_IDLE},         {0xB0013, AITask::CLASS_AITASK_DEFEND},
    {0xB0014, AITask::CLASS_AITASK_BOOST},        {0xB0015, AITask::CLASS_AITASK_THROWSELF},
    {0xB0016, AITask::CLASS_AITASK_BRAIN},        {0xB0017, AITask::CLASS_AITASK_FOLLOWLEADER},
    {0xB0018, AITask::CLASS_AITASK_LIFTUP},       {0xB0019, AITask::CLASS_AITASK_HEAL},
    {0xB001A, AITask::CLASS_AITASK_RUNAWAY},
};

// The task kind of an order; 0 for another message.
int OrderTask(u32 dwID)
{
    // Linear search of kOrders. Several orders share a kind; 0xB0003 and 0xB0006 both make a
    // go-to-object task. A result of 0 means the message is not an order, and callers test it as a
    // truth value.
    for (const OrderKind& order : kOrders)
        if (order.dwID == dwID)
            return order.iTaskClassID;
    return 0;
}

// Commands of group 0x11.
enum : u32
{
    // An ID of this group that appears in no table or case here, such as 0x110001, makes
    // HandleCommand answer false.
    CMD_OFF = 0x110002,
    CMD_ON = 0x110003,
    CMD_CURRENT_TASK = 0x110004,
    CMD_STICK = 0x110005,
    CMD_PRESS_0 = 0x110006,
    CMD_PRESS_1 = 0x110007,
    CMD_RELEASE_0 = 0x110008,
    CMD_RELEASE_1 = 0x110009,
    CMD_TAP_0 = 0x11000A,
    CMD_TAP_1 = 0x11000B,
    CMD_STICK_FORWARD = 0x11000C,
    CMD_STICK_BACK = 0x11000D,
    CMD_STICK_LEFT = 0x11000E,
    CMD_STICK_RIGHT = 0x11000F,
    CMD_TAP_3_FORWARD = 0x110010,
    CMD_PRESS_3_FORWARD = 0x110011,
    CMD_RELEASE_3 = 0x110012,
    CMD_DROP_BRAIN = 0x110013,
    CMD_SWAP_BRAIN = 0x110014,
    CMD_FLOCKING = 0x110015,
    CMD_MAP_RANGE = 0x110016,
    CMD_PRESS_2 = 0x110019,
    CMD_RELEASE_2 = 0x11001A,
    CMD_PROXIMITY_ALL = 0x11001B,
    CMD_PROXIMITY_HORIZ = 0x11001C,
    CMD_PROXIMITY_VERT = 0x11001D,
    CMD_SUCCESS_RADIUS = 0x11001E,
    CMD_ATTACK_RADIUS = 0x11001F,
    CMD_TAP_2 = 0x110020,
};

// The fixed stick pushes: angle (turns) and magnitude.
struct StickPush
{
    u32 dwID;
    f32 fAngle, fMagnitude;
};
// Forward and back push at 0.6, half a turn apart; left and right push at 0.4. The two 3-forward
// commands reuse the forward push.
constexpr StickPush kPushes[] = {
    {CMD_STICK_FORWARD, 0.0f, 0.6f},
    {CMD_STICK_BACK, 0.5f, 0.6f},
    {CMD_STICK_LEFT, 0.8f, 0.4f},
    {CMD_STICK_RIGHT, 0.2f, 0.4f},
};

// Presses (true), releases (false) and taps of AI input commands.
struct ButtonCommand
{
    u32 dwID;
    int iCommand;
    enum Kind
    {
        PRESS,
        RELEASE,
        TAP
    } kind;
};
// Command 3 has only a release here; it is pressed through the two 3-forward commands in
// HandleCommand.
constexpr ButtonCommand kButtons[] = {
    {CMD_PRESS_0, 0, ButtonCommand::PRESS},   {CMD_PRESS_1, 1, ButtonCommand::PRESS},
    {CMD_RELEASE_0, 0, ButtonCommand::RELEASE}, {CMD_RELEASE_1, 1, ButtonCommand::RELEASE},
    {CMD_TAP_0, 0, ButtonCommand::TAP},       {CMD_TAP_1, 1, ButtonCommand::TAP},
    {CMD_RELEASE_3, 3, ButtonCommand::RELEASE}, {CMD_PRESS_2, 2, ButtonCommand::PRESS},
    {CMD_RELEASE_2, 2, ButtonCommand::RELEASE}, {CMD_TAP_2, 2, ButtonCommand::TAP},
};

// The command bit of AI input command k (the game constants').
int CommandBit(int k)
{
    // k runs from 0 to 3 in the calls here. The bit comes from the game's constants through
    // TimeBarServices, not from k itself.
    return TimeBarServices::Get().AIInputCommand(k);
}
}

bool AIController::MessageProc(const VarMessage& msg, Var*& result)
{
    // Every handler below runs inside this guard, so a task or generator retired by a message,
    // even through Destroy, is deleted only when the message ends.
    const Calling call(*this);
    const u32 dwID = u32(msg.m_nID);
    const u32 dwGroup = dwID & kGroupMask;
    // This test must come first: the integrator group 0x160000 lies above kTaskGenGroup and would
    // otherwise reach the generator and the task.
    if (dwGroup == kIntegratorGroup)
    {
        // For the integrator whose input is running; taken and ignored when none runs.
        if (sm_pAILIntegrator)
            sm_pAILIntegrator->MessageProc(msg, result);
        return true;
    }
    if (dwGroup == kSensesGroup)
    {
        m_Senses.MessageProc(msg, result);
        return true;
    }
    // Every ID from 0x130000 up that is not in the two groups above goes to the generator and then
    // to the current task, both writing the same result slot. It counts as handled even when
    // neither exists.
    if (dwID >= kTaskGenGroup)
    {
        if (m_pTaskGen)
            m_pTaskGen->MessageProc(msg, result);
        if (m_pTask)
            m_pTask->MessageProc(msg, result);
        return true;
    }
    if (dwGroup == kCommandGroup)
        return HandleCommand(msg, result);
    if (dwGroup == kOrderGroup)
        return HandleOrderGroup(msg, result);
    // Manipulation events are taken only while a manipulate task is current; otherwise they fall
    // through to the switch and are not handled.
    if (AIManipulationMessage(msg))
        return true;
    switch (dwID)
    {
    // A true parameter drops every queued order; the current and idle tasks stay.
    case MSG_DEAD_CHANGED:
        if (VarBool(m_hOwner, msg).IsTrue())
            DeleteAllTaskNodes();
        return false;
    case MSG_REMOVE:
        // Flags the owner to leave the animation list, then tears the controller down; the
        // deletions this causes wait for the Calling guard.
        if (m_hOwner.IsValid())
            m_hOwner->mFlags.SetFlags(ControlledObject::LEAVE_ANIM_LIST);
        Destroy();
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Group 0x0B

bool AIController::HandleOrderGroup(const VarMessage& msg, Var*& result)
{
    const u32 dwID = u32(msg.m_nID);
    // Orders are matched before the other messages of the group.
    if (const int iTaskClassID = OrderTask(dwID))
    {
        TakeOrder(msg, iTaskClassID);
        return true;
    }
    switch (dwID)
    {
    case MSG_CLEAR:
        Clear();
        return true;
    case MSG_START_MANIPULATE:
        // Needs a current manipulate task whose object also implements AIManipulateTaskOps;
        // otherwise the message is taken and ignored.
        if (m_pTask && m_pTask->GetClassID() == AITask::CLASS_AITASK_MANIPULATE)
            if (auto* pOps = dynamic_cast<AIManipulateTaskOps*>(m_pTask))
                pOps->StartManipulate(false);
        return true;
    case MSG_JOIN_GROUP:
    {
        // The parameter names the leader. A member controller is made only when the leader has a
        // group-leader controller and the owner has none yet, so a second join adds nothing.
        const VarHandle leader(m_hOwner, msg);
        const auto* pLeader = dynamic_cast<ControlledObject*>(leader.m_hBT.Ptr());
        const Handle<BaseController> hGroup =
            pLeader ? pLeader->GetController(CLASS_GROUP_LEADER_CONTROLLER) : Handle<BaseController>();
        if (hGroup.IsValid() && m_hOwner.IsValid() && m_hOwner->GetController(CLASS_GROUP_MEMBER_CONTROLLER).IsNull())
        {
            const Handle<GroupMemberController> hMember =
                HandleAs<GroupMemberController>(BaseController::Create(CLASS_GROUP_MEMBER_CONTROLLER));
            if (hMember.IsValid())
                hMember->Init(m_hOwner, HandleAs<GroupLeaderController>(hGroup));
        }
        return true;
    }
    case MSG_LEAVE_GROUP:
        // Leaving destroys the owner's member controller; when there is none, the message is
        // simply taken.
        if (m_hOwner.IsValid())
            if (const Handle<BaseController> hMember = m_hOwner->GetController(CLASS_GROUP_MEMBER_CONTROLLER); hMember.IsValid())
                hMember->Destroy();
        return true;
    case MSG_STOP_FOLLOWING:
        // Following is switched off on the member controller, and a current follow-leader task is
        // ended at once rather than left to finish.
        if (m_hOwner.IsValid())
            if (const auto hMember = HandleAs<GroupMemberController>(m_hOwner->GetController(CLASS_GROUP_MEMBER_CONTROLLER));
                hMember.IsValid())
                hMember->SetFollowLeader(false);
        if (m_pTask && m_pTask->GetClassID() == AITask::CLASS_AITASK_FOLLOWLEADER)
            NextTask();
        return true;
    default:
        return false;
    }
}

bool AIController::IsTaskOrder(u32 dwID)
{
    return OrderTask(dwID) != 0;
}

void AIController::TakeOrder(const VarMessage& msg, int iTaskClassID)
{
    // The sender decides the path. The actor's own orders pass the filters below and, when the
    // task's origin is the actor, replace the idle task; other senders' orders are queued.
    const Handle<BaseTarget> hSender = msg.m_Object.m_hBT;
    if (IsOwner(hSender))
    {
        // The actor's own orders lose against the lock of another, a manipulation and an idle
        // task of equal or higher priority.
        if ((m_LockInfo.m_bLocked && !IsOwner(m_LockInfo.m_hOrderedBy)) || m_bManipulated)
            return;
        // Parameter element 0 is the order's priority. With an idle task at priority 10, an own
        // order of 10 is dropped and one of 11 goes on.
        if (m_pIdleTask && VarInt(m_hOwner, msg, 0).m_nInt <= m_pIdleTask->m_iPriority)
            return;
    }
    AITask* pTask = AITask::Create(iTaskClassID);
    if (!pTask)
        return;
    // The manipulate order's sender is recorded as the lock's orderer; NextTask later compares it
    // with the owner.
    if (iTaskClassID == AITask::CLASS_AITASK_MANIPULATE)
        m_LockInfo.m_hOrderedBy = HandleAs<ControlledObject>(hSender);
    // A task that refuses its order is retired without being queued.
    if (!pTask->Init(OwnerActor(), msg))
    {
        Retire(pTask);
        return;
    }
    if (IsOwner(pTask->m_hTaskOrigin))
    {
        // The new default behaviour; the next step makes it current without a start.
        if (m_pTask == m_pIdleTask)
            m_pTask = nullptr;
        Retire(m_pIdleTask);
        m_pIdleTask = pTask;
        return;
    }
    // Dropping an idle current task lets the next step's NextTask take the queue head; the idle
    // task stays in m_pIdleTask.
    if (m_pTask && m_pTask == m_pIdleTask && !m_bManipulated)
        m_pTask = nullptr;
    auto* pNode = new AITaskNode;
    pNode->m_hCommander = HandleAs<Actor>(hSender);
    pNode->m_pTask = pTask;
    InsertTaskNode(pNode);
    // Only a strictly higher priority pre-empts. With the current task at 5, an order of 7 queues
    // the current task as a node with no commander, ahead of other 5s. The next step then starts
    // the queue head, which is the 7 unless a higher order waits. An order of 5 queues behind it
    // instead.
    if (!m_bManipulated && m_pTask && pTask->m_iPriority > m_pTask->m_iPriority)
    {
        // Pre-empted: back into the queue ahead of its equals, started again when it returns.
        auto* pBack = new AITaskNode;
        pBack->m_pTask = m_pTask;
        PushTaskNode(pBack);
        m_pTask = nullptr;
    }
}

void AIController::Clear()
{
    // While manipulated the manipulate task keeps running; only the queue and an idle task that is
    // not also current go.
    if (m_bManipulated)
    {
        VEK_ASSERT(m_pTask && m_pTask->GetClassID() == AITask::CLASS_AITASK_MANIPULATE);
        DeleteAllTaskNodes();
        if (m_pIdleTask != m_pTask)
            DiscardTask(m_pIdleTask);
        return;
    }
    // Otherwise everything goes. When locked, the lock's task takes over at once; else the next
    // step's NextTask makes a fresh idle task.
    DeleteAllTaskNodes();
    DiscardTask(m_pIdleTask);
    DiscardTask(m_pTask);
    if (m_LockInfo.m_bLocked)
        MakeLockCurrent();
}

bool AIController::AIManipulationMessage(const VarMessage& msg)
{
    const u32 dwID = u32(msg.m_nID);
    if (dwID != MSG_MANIPULATION_STARTED && dwID != MSG_MANIPULATION_ENDED)
        return false;
    if (!m_pTask || m_pTask->GetClassID() != AITask::CLASS_AITASK_MANIPULATE)
        return false;
    // Starting only sets the flag. While it is set, own orders are dropped, no order pre-empts,
    // and NextTask runs only a fresh idle task.
    if (dwID == MSG_MANIPULATION_STARTED)
    {
        m_bManipulated = 1;
        return true;
    }
    if (auto* pOps = dynamic_cast<AIManipulateTaskOps*>(m_pTask))
        pOps->Exit();
    // When manipulation ends, the task exits. A true parameter keeps the actor locked to the
    // message's object, which the lock then names; false unlocks and clears that object.
    const bool bStay = VarBool(m_hOwner, msg).IsTrue();
    m_bManipulated = 0;
    m_LockInfo.m_bLocked = bStay;
    m_LockInfo.m_hObject = bStay ? HandleAs<Entity>(msg.m_Object.m_hBT) : Handle<Entity>();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Group 0x11

bool AIController::HandleCommand(const VarMessage& msg, Var*& result)
{
    const u32 dwID = u32(msg.m_nID);
    // The fixed pushes and the button table are searched before the switch, so their IDs need no
    // case.
    for (const StickPush& push : kPushes)
        if (push.dwID == dwID)
        {
            PushStick(push.fAngle, push.fMagnitude);
            return true;
        }
    for (const ButtonCommand& button : kButtons)
        if (button.dwID == dwID)
        {
            if (button.kind == ButtonCommand::TAP)
                Tap(button.iCommand);
            else
                Press(button.iCommand, button.kind == ButtonCommand::PRESS);
            return true;
        }
    switch (dwID)
    {
    // Off stops the AI part of Animate; on resets the generator first so that it starts afresh.
    case CMD_OFF:
        m_bActive = 0;
        return true;
    case CMD_ON:
        if (m_pTaskGen)
            m_pTaskGen->Reset();
        m_bActive = 1;
        return true;
    case CMD_CURRENT_TASK:
        result = new VarInt(GetCurrentTaskID());
        return true;
    // Parameter 0 is the angle in turns, and parameter 1 is the magnitude.
    case CMD_STICK:
        PushStick(VarFloat(m_hOwner, msg, 0).m_fFloat, VarFloat(m_hOwner, msg, 1).m_fFloat);
        return true;
    case CMD_TAP_3_FORWARD:
        Tap(3);
        PushStick(0.0f, 0.6f);
        return true;
    case CMD_PRESS_3_FORWARD:
        Press(3, true);
        PushStick(0.0f, 0.6f);
        return true;
    case CMD_DROP_BRAIN:
        SetTaskGenBrainRes(ResourceHandle());
        return true;
    case CMD_SWAP_BRAIN:
        SwapBrain(msg);
        return true;
    case CMD_FLOCKING:
        if (m_pTask)
            m_pTask->UseFlocking(VarBool(m_hOwner, msg).IsTrue());
        return true;
    case CMD_MAP_RANGE:
    {
        // The five float parameters go to MapRange in order, and its result is returned.
        f32 af[5];
        for (int i = 0; i < 5; ++i)
            af[i] = VarFloat(m_hOwner, msg, i).m_fFloat;
        result = new VarFloat(MapRange(af[0], af[1], af[2], af[3], af[4]));
        return true;
    }
    case CMD_PROXIMITY_ALL:
    case CMD_PROXIMITY_HORIZ:
    case CMD_PROXIMITY_VERT:
        // The offset from CMD_PROXIMITY_ALL picks the dimension: all 0, horizontal 1, vertical 2.
        result = Proximity(msg, int(dwID - CMD_PROXIMITY_ALL));
        return true;
    case CMD_SUCCESS_RADIUS:
        result = new VarFloat(GetSuccessRadius(OwnerActor()));
        return true;
    case CMD_ATTACK_RADIUS:
        result = new VarFloat(GetAttackRadius(OwnerActor()));
        return true;
    default:
        return false;
    }
}

void AIController::Press(int iCommand, bool bDown)
{
    // Each press or release is stamped with the scene time, the same clock Animate uses to release
    // taps.
    m_Input.ButtonEvent(CommandBit(iCommand), bDown, SceneTime());
}

void AIController::Tap(int iCommand)
{
    // Listed before the press: a command already down gets a second press and one release.
    if (AITappedButton* pTap = m_aTappedButtons.Append())
        *pTap = AITappedButton{CommandBit(iCommand), SceneTime()};
    // If no slot could be appended, the press is still made but no release is scheduled.
    Press(iCommand, true);
}

void AIController::PushStick(f32 fAngle, f32 fMagnitude)
{
    // The hold keeps Animate from marking the stick dead for kStickHoldTime seconds, and each new
    // push restarts it.
    m_fStickHoldTime = kStickHoldTime;
    m_Input.m_Down.ClearFlags(INPUT_DEAD_STICK);
    m_Input.m_fAngle = fAngle;
    m_Input.m_fMagnitude = fMagnitude;
}

Var* AIController::Proximity(const VarMessage& msg, int iDim)
{
    // Parameter 0 names the object; parameters 1 and 2 are the distance and tolerance of the band.
    VarGUID object(m_hOwner, msg, 0);
    object.SetImplicit(m_hOwner);
    const f32 fDistance = VarFloat(m_hOwner, msg, 1).m_fFloat;
    const f32 fTolerance = VarFloat(m_hOwner, msg, 2).m_fFloat;
    const auto dim = AIUtils_Dim(iDim);
    const Handle<BaseObject> hObject = HandleAs<BaseObject>(object.m_hBT);
    const Handle<Actor> hActor = HandleAs<Actor>(object.m_hBT);
    f32 fSurplus = 0.0f;
    // An actor target with a live owner actor is measured with NearestInProx; anything else is
    // measured centre to centre with InProx. The surplus is filled in but not returned.
    const bool bInBand = hActor.IsValid() && OwnerActor().IsValid()
                             ? NearestInProx(OwnerActor(), hActor, dim, fDistance, fTolerance, &fSurplus)
                             : InProx(HandleAs<BaseObject>(m_hOwner), AIUtils_Ref_Centre, hObject, AIUtils_Ref_Centre, dim,
                                      fDistance, fTolerance, &fSurplus);
    // The answer is whether the distance lies outside the band.
    return new VarBool(!bInBand);
}

void AIController::SwapBrain(const VarMessage& msg)
{
    // The old generator is retired rather than deleted, as this runs inside MessageProc. The new
    // generator is the brain kind and is given the resource parameter as its brain.
    Retire(m_pTaskGen);
    m_pTaskGen = AITaskGen::Create(AITaskGen::CLASS_AITASKGEN_BRAIN);
    if (m_pTaskGen)
        m_pTaskGen->Init(OwnerActor());
    SetTaskGenBrainRes(VarResource(m_hOwner, msg).m_hResource);
}
