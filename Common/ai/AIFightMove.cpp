/*
 * Drives one fighting move of an AI actor against its opponent by writing to the virtual pad each
 * AI frame. Animate checks the status, locks on to the opponent again, ages the start timer and
 * checks room for the step, then hands over to Press, which sets the stick and presses commands
 * for the move's type. Macro-state messages reach OnMacroState through MessageProc and move the
 * status from MOVE_STARTING to MOVE_UNDER_WAY or to an end status. End always releases the owner's
 * controller pad before it stores the status. A move only runs after SetCommonData has given it a
 * type.
 */
#include "Common/ai/AIFightMove.h"

#include <algorithm>

#include "Common/actor/Actor.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIPathSearchManager.h"
#include "Common/ai/Waypoint.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AIUtils.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/input/InputState.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/TimeBarServices.h"

namespace
{
// Stick angles (turns) and magnitudes of the moves.
constexpr f32 kAhead = 0.0f;
constexpr f32 kBehind = 0.5f;
constexpr f32 kLeft = 0.8f;
constexpr f32 kRight = 0.2f;
constexpr f32 kPush = 0.5f;
constexpr f32 kBandPush = 0.4f;

// Clearing INPUT_DEAD_STICK keeps the angle and magnitude written here from being marked as a dead
// stick.
void SetStick(InputState& input, f32 fAngle, f32 fMagnitude)
{
    input.m_fAngle = fAngle;
    input.m_fMagnitude = fMagnitude;
    input.m_Down.ClearFlags(INPUT_DEAD_STICK);
}

// The stick of each attack type (ATTACK to ATTACK_RIGHT).
struct AttackStick
{
    f32 m_fAngle, m_fMagnitude;
};
// Indexed by m_iType - ATTACK, so the order must follow the enum. ATTACK_LEFT (4) gives index 3,
// {kLeft, kPush}. Plain ATTACK pushes with zero magnitude.
constexpr AttackStick kAttackSticks[] = {
    {kAhead, 0.0f}, {kAhead, kPush}, {kBehind, kPush}, {kLeft, kPush}, {kRight, kPush},
};

bool IsLocomotion(int iMacroState)
{
    // True both for MACRO_LOCOMOTION and for every state below AIMACRO_STATIONARY.
    return iMacroState == AIFightMove::MACRO_LOCOMOTION || iMacroState < AIMACRO_STATIONARY;
}

// A stored number too large for the one-byte field keeps the largest value (a type or status
// that names nothing either way).
u8 ByteOf(u32 dw)
{
    // For example, a stored 300 comes back as 255.
    return u8(std::min<u32>(dw, 0xFF));
}
}

void AIFightMove::Init(Handle<Actor> hOwner, Handle<Actor> hOpponent)
{
    VEK_ASSERT(hOwner.IsValid());
    VEK_ASSERT(hOpponent.IsValid());
    m_hOwner = hOwner;
    m_hOpponent = hOpponent;
    // The asserts do not stop a bad handle from being stored.
    Reset();
}

void AIFightMove::Reset()
{
    // SetCommonData sets MOVE_STARTING, so the status has to be overwritten after it.
    SetCommonData(NO_MOVE, -1);
    m_iStatus = MOVE_UNINITIALISED;
}

void AIFightMove::SetCommonData(u8 iType, int iPriority)
{
    m_iType = iType;
    m_iStatus = MOVE_STARTING;
    m_iPriority = iPriority;
    m_fDesiredDistance = -1.0f;
    m_fTolerance = 0.0f;
    m_iSteps = -1;
    m_fStartTimer = kStartTime;
    m_fBlockHold = kBlockNotStarted;
    m_fBlockTime = kBlockTime;
    m_bHit = 0;
}

bool AIFightMove::InBand(f32 fDesired, f32 fTolerance, f32* pfSurplus) const
{
    f32 fSurplus = 0.0f;
    // A null pfSurplus is replaced by a local, so NearestInProx always gets somewhere to write.
    return NearestInProx(m_hOwner, m_hOpponent, AIUtils_Dim_All, fDesired, fTolerance, pfSurplus ? pfSurplus : &fSurplus);
}

bool AIFightMove::MoveSpaceClear(u8 iType) const
{
    return MoveSpaceClear(iType, m_fDesiredDistance, m_fTolerance);
}

bool AIFightMove::MoveSpaceClear(u8 iType, f32 fDesired, f32 fTolerance) const
{
    // Only the walk to the band and the four step types are probed. Attacks, the block and NO_MOVE
    // always pass.
    const bool bMeasured = iType == MOVE_TO_PROX || (iType >= ADVANCE && iType <= CIRCLE_RIGHT);
    if (!bMeasured)
        return true;
    // Nothing to measure against: no step can be taken.
    if (!Present(m_hOwner) || !Present(m_hOpponent))
        return false;
    if (iType == MOVE_TO_PROX)
    {
        f32 fSurplus = 0.0f;
        if (InBand(fDesired, fTolerance, &fSurplus))
            return true;
        // The surplus is the distance minus the desired one. With desired 200, tolerance 20 and
        // distance 150, the surplus is -50, below -20, so a retreat step is probed. A surplus
        // inside the tolerance that still misses the band passes unprobed.
        if (fSurplus < -fTolerance)
            iType = RETREAT;
        else if (fSurplus > fTolerance)
            iType = ADVANCE;
        else
            return true;
    }
    const Vector3 vCentre = m_hOwner->Center();
    Vector3 d = m_hOpponent->Center() - vCentre;
    // The direction is normalised in 3D before z is dropped, so the step is shorter than the full
    // length when the opponent stands higher or lower.
    d.Normalise();
    Vector3 vStep(d.x, d.y, 0.0f);
    // The circling steps are perpendiculars. With d = (1,0), CIRCLE_LEFT probes (0,1) and
    // CIRCLE_RIGHT probes (0,-1).
    if (iType == RETREAT)
        vStep = Vector3(-d.x, -d.y, 0.0f);
    else if (iType == CIRCLE_LEFT)
        vStep = Vector3(-d.y, d.x, 0.0f);
    else if (iType == CIRCLE_RIGHT)
        vStep = Vector3(d.y, -d.x, 0.0f);
    const AISpecificMacroStateInfo* pInfo = GetMacroStateInfo(m_hOwner);
    // A zero or missing m_fSpeedMax falls back to kDefaultStepLength. With speed 200 and d =
    // (1,0), the point probed lies 200 units ahead of the centre.
    const f32 fLength = pInfo && pInfo->m_fSpeedMax != 0.0f ? pInfo->m_fSpeedMax : kDefaultStepLength;
    return AIPathSearchManager::PathClear(m_hOwner, vCentre + vStep * fLength);
}

void AIFightMove::ReleasePad()
{
    // This zeroes the controller's own input flags, not the InputState that Animate was given. If
    // the controller is missing, the assert fires and nothing is released.
    const auto hAIC = HandleAs<AIController>(m_hOwner.IsValid() ? m_hOwner->GetController(CLASS_AI_CONTROLLER)
                                                                 : Handle<BaseController>());
    if (VEK_ASSERT(hAIC.IsValid()))
        hAIC->GetInput()->m_Down.m_dwFlags = 0;
}

void AIFightMove::End(u8 iStatus)
{
    ReleasePad();
    m_iStatus = iStatus;
}

void AIFightMove::PressCommand(InputState& input, int iCommand) const
{
    // The command index is mapped to a button through TimeBarServices and pressed at the owner's
    // scene time.
    input.ButtonEvent(TimeBarServices::Get().AIInputCommand(iCommand), true, ActorSceneTime(m_hOwner));
}

void AIFightMove::Animate(float dt, InputState& input)
{
    if (m_iType == NO_MOVE)
        return;
    switch (m_iStatus)
    {
    case MOVE_UNINITIALISED:
    case MOVE_FAILED:
    case MOVE_SUCCEDED:
        return;
    case MOVE_STARTING:
    case MOVE_UNDER_WAY:
        break;
    default:
        AssertDialog("0", __FILE__, __LINE__);
        return;
    }
    if (!Present(m_hOwner))
        return;
    // Every frame: moves that let go of the lock-on below take it up again here.
    if (Present(m_hOpponent))
        LockOnToTarget(m_hOwner, Handle<Entity>(m_hOpponent));
    // While waiting for the next macro-state change, the stick is dead every frame and nothing is
    // pressed.
    if (m_iStatus == MOVE_UNDER_WAY)
    {
        input.DeadStick();
        return;
    }
    // At 60 frames a second, the one-second start time runs out after about 60 frames unless
    // OnMacroState re-arms it.
    m_fStartTimer -= dt;
    // A block that has started holding has its own time.
    if (m_fStartTimer <= 0.0f && !(m_iType == BLOCK && m_fBlockHold != kBlockNotStarted))
    {
        End(MOVE_FAILED);
        return;
    }
    // A step without room is given up, and the brain hears that it failed.
    if (!MoveSpaceClear(m_iType))
    {
        End(MOVE_FAILED);
        return;
    }
    Press(dt, input);
}

void AIFightMove::Press(float dt, InputState& input)
{
    switch (m_iType)
    {
    case ATTACK:
    case ATTACK_FORWARD:
    case ATTACK_BACK:
    case ATTACK_LEFT:
    case ATTACK_RIGHT:
    {
        const AttackStick& stick = kAttackSticks[m_iType - ATTACK];
        SetStick(input, stick.m_fAngle, stick.m_fMagnitude);
        PressCommand(input, kAttackCommand);
        break;
    }
    case BLOCK:
        // Until OnMacroState arms the hold, only this one press is made each frame.
        PressCommand(input, kBlockCommand);
        if (m_fBlockHold == kBlockNotStarted)
            break;
        // With a hold of 0.75 and dt of 0.25, the hold goes 0.5, then 0.25, then 0, and the third
        // frame clamps it and hands over to MOVE_UNDER_WAY.
        m_fBlockHold -= dt;
        if (m_fBlockHold > 0.0f)
            PressCommand(input, kBlockCommand);
        else
        {
            m_fBlockHold = 0.0f;
            End(MOVE_UNDER_WAY);
        }
        break;
    case MOVE_TO_PROX:
    {
        f32 fSurplus = 0.0f;
        // When the owner is too close, it lets go of the lock-on and backs off at kBandPush. When
        // it is too far, it pushes ahead. A surplus inside the tolerance that still misses the
        // band leaves the stick untouched.
        if (InBand(m_fDesiredDistance, m_fTolerance, &fSurplus))
            input.DeadStick();
        else if (fSurplus < -m_fTolerance)
        {
            EndLockOnToTarget(m_hOwner, Handle<Entity>(m_hOpponent));
            SetStick(input, kBehind, kBandPush);
        }
        else if (fSurplus > m_fTolerance)
            SetStick(input, kAhead, kBandPush);
        break;
    }
    case ADVANCE:
        SetStick(input, kAhead, kPush);
        break;
    case RETREAT:
        // Retreating lets go of the lock-on before pushing back.
        EndLockOnToTarget(m_hOwner, Handle<Entity>(m_hOpponent));
        SetStick(input, kBehind, kPush);
        break;
    case CIRCLE_LEFT:
        SetStick(input, kLeft, kPush);
        break;
    case CIRCLE_RIGHT:
        SetStick(input, kRight, kPush);
        break;
    default:
        break;
    }
}

bool AIFightMove::MessageProc(const VarMessage& msg, Var*&)
{
    // Every message ID other than the two handled here is ignored, and false is returned in every
    // case.
    switch (u32(msg.m_nID))
    {
    case MSG_MACRO_STATE:
        OnMacroState(VarInt(Handle<ControlledObject>(m_hOwner), msg).m_nInt);
        break;
    case MSG_HIT:
        m_bHit = 1;
        break;
    default:
        break;
    }
    return false;
}

void AIFightMove::OnMacroState(int iMacroState)
{
    // While under way, any macro-state change at all counts as the move's end.
    if (m_iStatus == MOVE_UNDER_WAY)
    {
        End(MOVE_SUCCEDED);
        return;
    }
    if (m_iStatus != MOVE_STARTING)
        return;
    switch (m_iType)
    {
    case ATTACK:
    case ATTACK_FORWARD:
    case ATTACK_BACK:
    case ATTACK_LEFT:
    case ATTACK_RIGHT:
        if (iMacroState == MACRO_ATTACK)
            End(MOVE_UNDER_WAY);
        break;
    case BLOCK:
        if (iMacroState != MACRO_BLOCK)
            break;
        // The first MACRO_BLOCK arms the hold with m_fBlockTime. A later one after the hold has
        // run out ends the move as a success.
        if (m_fBlockHold == kBlockNotStarted)
            m_fBlockHold = m_fBlockTime;
        else if (m_fBlockHold <= 0.0f)
            End(MOVE_SUCCEDED);
        break;
    case MOVE_TO_PROX:
        // Success needs a state other than MACRO_LOCOMOTION with the owner inside the band.
        // Locomotion states only keep the walk alive by re-arming the start timer.
        if (iMacroState != MACRO_LOCOMOTION && Present(m_hOwner) && Present(m_hOpponent) &&
            InBand(m_fDesiredDistance, m_fTolerance, nullptr))
        {
            End(MOVE_SUCCEDED);
            return;
        }
        if (IsLocomotion(iMacroState))
            m_fStartTimer = kStartTime;
        break;
    case ADVANCE:
    case RETREAT:
        if (IsLocomotion(iMacroState))
            End(MOVE_UNDER_WAY);
        break;
    case CIRCLE_LEFT:
    case CIRCLE_RIGHT:
        if (!IsLocomotion(iMacroState))
            break;
        // The count is decremented first. With m_iSteps = 3, the counts go 2 and 1 (re-arming each
        // time) and then 0 (success), so three locomotion states. The reset value -1 succeeds on
        // the very first one.
        if (--m_iSteps < 1)
            End(MOVE_SUCCEDED);
        else
            m_fStartTimer = kStartTime;
        break;
    default:
        break;
    }
}

void AIFightMove::Serialize(Archive& ar)
{
    m_hOwner.Serialize(ar);
    m_hOpponent.Serialize(ar);
    // Type and status are widened to u32 for the archive. On reading, they are clamped back into
    // bytes. The order of the fields is the archive's layout, for writing and reading alike.
    u32 dwType = m_iType, dwStatus = m_iStatus;
    ar.Serialize(dwType);
    ar.Serialize(dwStatus);
    m_iType = ByteOf(dwType);
    m_iStatus = ByteOf(dwStatus);
    ar.Serialize(m_iPriority);
    ar.Serialize(m_fDesiredDistance);
    ar.Serialize(m_fTolerance);
    ar.Serialize(m_iSteps);
    ar.Serialize(m_fStartTimer);
    ar.Serialize(m_fBlockHold);
    ar.Serialize(m_fBlockTime);
    ar.Serialize(m_bHit);
}
