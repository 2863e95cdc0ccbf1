/*
 * An AI action that fights one opponent: it owns a brain built from a task brain resource and a
 * single current AIFightMove. Make finds the brain resource, and Init records the opponent, marks
 * the owner as fighting, registers it as an attacker and enters FIGHT mode, which builds the brain
 * and locks on. Each Animate runs the brain, retires a finished move, reports that move's outcome
 * to the owner as a message and then advances the move. Messages command moves by priority, queue
 * combos of attacks that step forward on each window message, or pass on to the brain and the base
 * action. The destructor undoes the marks Init set.
 */
#include "Common/ai/AIActionFight.h"

#include <algorithm>

#include "Common/actor/Actor.h"
#include "Common/ai/AIBrain.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIUtils.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"

namespace
{
// Registered during static initialisation, so AIAction can create this class from its class id.
[[maybe_unused]] const bool s_bRegistered = AIAction::Register(
    AIAction::CLASS_AIACTION_FIGHT, [] { return static_cast<AIAction*>(new AIActionFight); });

// A combo names its attacks by 0-based move number: 0 ATTACK to 4 ATTACK_RIGHT.
constexpr s32 kLastComboNumber = AIFightMove::ATTACK_RIGHT - AIFightMove::ATTACK;
}

AIActionFight* AIActionFight::Make(Handle<Actor> owner, Handle<Actor> opponent, int iTaskClassID)
{
    // No AI controller, or no brain resource for the task class, gives no action at all.
    const auto hAIC =
        HandleAs<AIController>(Present(owner) ? owner->GetController(CLASS_AI_CONTROLLER) : Handle<BaseController>());
    const ResourceHandle hBrain = hAIC.IsValid() ? hAIC->GetTaskBrainRes(iTaskClassID) : ResourceHandle();
    if (!hBrain.IsValid())
        return nullptr;
    auto* pFight = new AIActionFight;
    pFight->Init(owner, Handle<BaseTarget>(opponent), hBrain);
    return pFight;
}

AIActionFight::AIActionFight()
{
    // The combo slots are sized up front; Combo resizes them again if a load left fewer.
    m_aiComboMoves.Resize(MAX_COMBO_MOVES);
    m_Move.Reset();
}

AIActionFight::~AIActionFight()
{
    // An action never started (an empty one, or one read but never fighting) changed nothing.
    if (m_iMode != UNINITIALISED)
    {
        if (Present(m_hOwner))
            SetAIAttribute(m_hOwner, kFightingAttribute, false);
        if (Present(m_hOpponent))
        {
            RemoveAttacker(Handle<ControlledObject>(m_hOpponent));
            if (Present(m_hOwner))
                EndLockOnToTarget(m_hOwner, Handle<Entity>(m_hOpponent));
        }
    }
    AIBrain::Drop(m_hBrain);
}

void AIActionFight::Init(Handle<Actor> hOwner, Handle<BaseTarget> hOpponent, const ResourceHandle& hAIBrainResource)
{
    VEK_ASSERT(hOpponent.IsValid());
    VEK_ASSERT(hAIBrainResource.IsValid());
    AIAction::Init(hOwner);
    m_hOpponent = hOpponent;
    m_hBrainResource = hAIBrainResource;
    m_Move.Init(hOwner, m_hOpponent);
    SetMode(FIGHT);
    if (Present(hOwner))
        SetAIAttribute(hOwner, kFightingAttribute, true);
    if (Present(m_hOpponent))
        AddAttacker(Handle<ControlledObject>(m_hOpponent));
}

void AIActionFight::SetMode(u8 iMode)
{
    // Re-entering the current mode does nothing, so FIGHT never builds a second brain.
    if (iMode == m_iMode)
        return;
    // Any move in progress is abandoned and lock-on is released before the new mode takes over, so
    // only FIGHT locks on again.
    if (m_Move.m_iType != AIFightMove::NO_MOVE)
        m_Move.Reset();
    const bool bBoth = Present(m_hOwner) && Present(m_hOpponent);
    if (bBoth)
        EndLockOnToTarget(m_hOwner, Handle<Entity>(m_hOpponent));
    switch (iMode)
    {
    case UNINITIALISED:
        m_aiActionStatus = AIACTION_STATUS_WORKING;
        break;
    case FIGHT:
        m_aiActionStatus = AIACTION_STATUS_WORKING;
        VEK_ASSERT(m_hBrainResource.IsValid());
        VEK_ASSERT(m_hBrain.IsNull());
        // Drops any brain still held before making a new one.
        AIBrain::Drop(m_hBrain);
        m_hBrain = AIBrain::Make(m_hOwner, m_hBrainResource, 0, true);
        if (bBoth)
            LockOnToTarget(m_hOwner, Handle<Entity>(m_hOpponent));
        break;
    case FAIL:
        m_aiActionStatus = AIACTION_STATUS_FAILING;
        break;
    case SUCCEDED:
        m_aiActionStatus = AIACTION_STATUS_SUCCEDED;
        break;
    default:
        AssertDialog("0", __FILE__, __LINE__);
        break;
    }
    // The mode is stored after the switch, including a value that the default case reported.
    m_iMode = iMode;
}

void AIActionFight::ClearCombo()
{
    m_bComboActive = 0;
    m_iComboIndex = 0;
    m_iComboCount = 0;
}

bool AIActionFight::OpponentConscious() const
{
    return Present(m_hOpponent) && !Unconcious(m_hOpponent);
}

void AIActionFight::Report(u32 dwID, u8 iType)
{
    if (Present(m_hOwner))
        m_hOwner->MessageSend(Handle<ControlledObject>(m_hOwner), dwID, new VarInt(iType), false);
}

void AIActionFight::Animate(float dt, InputState& input)
{
    if (m_iMode != FIGHT)
        return;
    if (const Handle<AIBrain> hBrain = m_hBrain; hBrain.IsValid())
        hBrain->Animate(dt);
    // Status and type are read before the move is reset.
    const u8 iStatus = m_Move.m_iStatus;
    if (iStatus == AIFightMove::MOVE_SUCCEDED || iStatus == AIFightMove::MOVE_FAILED)
    {
        // The move is gone before the brain hears of it, so what it commands in answer stands.
        const u8 iType = m_Move.m_iType;
        m_Move.Reset();
        if (m_bComboActive)
            ClearCombo();
        Report(iStatus == AIFightMove::MOVE_SUCCEDED ? MSG_MOVE_SUCCEEDED : MSG_MOVE_FAILED, iType);
    }
    m_Move.Animate(dt, input);
}

bool AIActionFight::Start(u8 iType, int iPriority)
{
    // A move starts only over a strictly lower current priority: against a current priority of 3,
    // a command at priority 3 is refused and one at 4 starts.
    if (iPriority <= m_Move.m_iPriority)
        return false;
    m_Move.SetCommonData(iType, iPriority);
    return true;
}

bool AIActionFight::Command(const VarMessage& msg)
{
    const Handle<ControlledObject> hOwner(m_hOwner);
    const u32 dwID = u32(msg.m_nID);
    switch (dwID)
    {
    case MSG_STOP:
        m_Move.Reset();
        return true;
    case MSG_ATTACK_FORWARD:
    case MSG_ATTACK_FORWARD + 1:
    case MSG_ATTACK_FORWARD + 2:
    case MSG_ATTACK_RIGHT:
        // The move type is the id's offset from MSG_MOVE_SUCCEEDED; attacks are refused against an
        // absent or unconscious opponent.
        return OpponentConscious() && Start(u8(dwID - MSG_MOVE_SUCCEEDED), VarInt(hOwner, msg).m_nInt);
    case MSG_ADVANCE:
    case MSG_RETREAT:
    case MSG_ATTACK:
    {
        static constexpr u8 kTypes[] = {AIFightMove::ADVANCE, AIFightMove::RETREAT, AIFightMove::ATTACK};
        // The ADVANCE, RETREAT and ATTACK ids run consecutively from MSG_ADVANCE, which lets them
        // index kTypes.
        return OpponentConscious() && Start(kTypes[dwID - MSG_ADVANCE], VarInt(hOwner, msg).m_nInt);
    }
    case MSG_BLOCK:
        // Blocking needs no conscious opponent.
        return Start(AIFightMove::BLOCK, VarInt(hOwner, msg).m_nInt);
    case MSG_BLOCK_FOR:
        if (!Start(AIFightMove::BLOCK, VarInt(hOwner, msg, 0).m_nInt))
            return false;
        // The block time comes from the second argument and is set only after Start has succeeded.
        m_Move.m_fBlockTime = VarFloat(hOwner, msg, 1).m_fFloat;
        return true;
    case MSG_MOVE_TO_PROX:
    {
        const int iPriority = VarInt(hOwner, msg, 0).m_nInt;
        const f32 fDesired = VarFloat(hOwner, msg, 1).m_fFloat;
        const f32 fTolerance = VarFloat(hOwner, msg, 2).m_fFloat;
        // Refused when the priority does not win, either party is missing, the distance is already
        // within the band, or there is no room to move.
        if (iPriority <= m_Move.m_iPriority || !Present(m_hOwner) || !Present(m_hOpponent) ||
            m_Move.InBand(fDesired, fTolerance) ||
            !m_Move.MoveSpaceClear(AIFightMove::MOVE_TO_PROX, fDesired, fTolerance))
            return false;
        // Start cannot fail here, because the priority test above has already passed.
        Start(AIFightMove::MOVE_TO_PROX, iPriority);
        m_Move.m_fDesiredDistance = fDesired;
        m_Move.m_fTolerance = fTolerance;
        return true;
    }
    case MSG_CIRCLE_LEFT:
    case MSG_CIRCLE_RIGHT:
    {
        const u8 iType = dwID == MSG_CIRCLE_LEFT ? AIFightMove::CIRCLE_LEFT : AIFightMove::CIRCLE_RIGHT;
        const int iPriority = VarInt(hOwner, msg, 0).m_nInt;
        if (iPriority <= m_Move.m_iPriority || !m_Move.MoveSpaceClear(iType))
            return false;
        Start(iType, iPriority);
        // The step count comes from the second argument and is set after Start.
        m_Move.m_iSteps = VarInt(hOwner, msg, 1).m_nInt;
        return true;
    }
    default:
        return false;
    }
}

void AIActionFight::Combo(const VarMessage& msg)
{
    const Handle<ControlledObject> hOwner(m_hOwner);
    const int iPriority = VarInt(hOwner, msg, 0).m_nInt;
    const VarArray list(hOwner, msg, 1);
    const int iNumElements = list.Count();
    // The five slots hold at most four moves: a list that does not fit is refused whole.
    if (!(iNumElements > 0 && iNumElements < MAX_COMBO_MOVES))
    {
        AssertDialog("iNumElements > 0 && iNumElements < MAX_COMBO_MOVES", __FILE__, __LINE__);
        return;
    }
    // A losing priority leaves any current combo untouched.
    if (iPriority <= m_Move.m_iPriority)
        return;
    if (m_aiComboMoves.Count() < MAX_COMBO_MOVES && !m_aiComboMoves.Resize(MAX_COMBO_MOVES))
        return;
    for (int i = 0; i < iNumElements; ++i)
    {
        VarInt number;
        number.Evaluate(hOwner, Handle<ControlledObject>(), list.Element(i));
        // Only attacks chain.
        if (number.m_nInt < 0 || number.m_nInt > kLastComboNumber)
        {
            // An invalid number clears the whole combo; the slots already written stay but go
            // unused.
            ClearCombo();
            return;
        }
        // Example: the list 0, 4 puts ATTACK then ATTACK_RIGHT in slots 0 and 1, with a count of
        // 2.
        m_aiComboMoves[i] = number.m_nInt + AIFightMove::ATTACK;
    }
    m_bComboActive = 1;
    m_iComboIndex = 0;
    m_iComboCount = iNumElements;
    const u8 iFirst = u8(m_aiComboMoves[0]);
    // The first move starts at once; an index of 1 means the next window message starts slot 1.
    if ((iFirst == AIFightMove::BLOCK || OpponentConscious()) && Start(iFirst, iPriority))
        m_iComboIndex = 1;
    else
        ClearCombo();
}

void AIActionFight::ComboStep()
{
    // Nothing happens without an active combo, or once every slot has run.
    if (!m_bComboActive || m_iComboIndex >= m_iComboCount)
        return;
    // The combo keeps the priority of the move it replaces; a priority of -1 or below ends the
    // combo.
    const int p = m_Move.m_iPriority;
    m_Move.Reset();
    const s32 iType = m_aiComboMoves[m_iComboIndex];
    // Only the types from ATTACK to BLOCK continue the chain.
    const bool bKnown = iType >= AIFightMove::ATTACK && iType <= AIFightMove::BLOCK;
    if (bKnown && (iType == AIFightMove::BLOCK || OpponentConscious()) && p > -1)
    {
        m_Move.SetCommonData(u8(iType), p);
        ++m_iComboIndex;
    }
    else
        ClearCombo();
}

bool AIActionFight::MessageProc(const VarMessage& msg, Var*& result)
{
    const u32 dwID = u32(msg.m_nID);
    // Macro-state queries go straight to the move and are always answered here.
    if (dwID == MSG_MACRO_STATE)
    {
        m_Move.MessageProc(msg, result);
        return true;
    }
    // Ids from MSG_STOP to MSG_BLOCK_FOR are fight commands, consumed here whether or not they
    // succeed.
    if (dwID >= MSG_STOP && dwID <= MSG_BLOCK_FOR)
    {
        // A fresh command ends a combo.
        if (dwID == MSG_COMBO)
            Combo(msg);
        else if (Command(msg) && m_bComboActive)
            ClearCombo();
        return true;
    }
    // Window and hit messages are still offered to the brain and the base action after this.
    if (dwID == MSG_WINDOW)
        ComboStep();
    else if (dwID == AIFightMove::MSG_HIT)
        m_Move.MessageProc(msg, result);
    if (const Handle<AIBrain> hBrain = m_hBrain; hBrain.IsValid() && hBrain->MessageProc(msg, result))
        return true;
    return AIAction::MessageProc(msg, result);
}

void AIActionFight::Serialize(Archive& ar)
{
    // Files older than kRecord carry no fight record, and the action stays as constructed.
    if (ar.Version() < kRecord)
        return;
    AIAction::Serialize(ar);
    m_hOpponent.Serialize(ar);
    u32 dwMode = m_iMode;
    ar.Serialize(dwMode);
    // A mode above 255 is clamped to 255 rather than wrapped.
    m_iMode = u8(std::min<u32>(dwMode, 0xFF));
    m_hBrainResource.SerializeInClassTree(ar, AIController::kBrainResourceClass, true);
    // On load the old brain is dropped before its handle is overwritten.
    if (ar.IsLoading())
        AIBrain::Drop(m_hBrain);
    m_hBrain.Serialize(ar);
    m_Move.Serialize(ar);
    ar.Serialize(m_bComboActive);
    m_aiComboMoves.Serialize(ar);
    ar.Serialize(m_iComboIndex);
    ar.Serialize(m_iComboCount);
    if (ar.IsLoading())
    {
        // Loaded values are clamped, the count to the slots present and the index to the count, so
        // ComboStep stays inside the array; for example, a stored count of 9 with 5 slots becomes
        // 5.
        m_iComboCount = std::clamp(m_iComboCount, 0, m_aiComboMoves.Count());
        m_iComboIndex = std::clamp(m_iComboIndex, 0, m_iComboCount);
    }
}
