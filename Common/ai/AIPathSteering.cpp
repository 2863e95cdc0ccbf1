// Steering and speed control along a path: each frame the goal point of the current leg becomes a
// stick angle, as the skeleton's AI data says the current macro state steers, and a magnitude,
// from looking ahead at where the actor will be: faster while that stays in the path, the same
// speed, slower, or back into the path after straying. The actor's own state machine then chooses
// its gait from the stick, as it does for a player.

#include <algorithm>
#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIMovement.h"
#include "Common/ai/AIPath.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/Waypoint.h"
#include "Common/input/InputState.h"
#include "Common/math/MathFunctions.h"

namespace
{
// Bearings run from 0 up to this whole turn: below pi lies to the right and above it to the left,
// so the maps for the left side end here.
constexpr f32 kTwoPi = 2.0f * VEK_PI;

// Macro states the speed control steers into: the slowest moving one, the stationary one, and the
// ones whose heading thresholds the turn from stationary reads.
constexpr u8 kSlowestMovingState = 2;
constexpr u8 kStationaryState = 3;
// The turn from stationary moves off while the heading angle is below this state's threshold, and
// turns about while it is above pi less the threshold of state 5.
constexpr u8 kFastestForwardState = 0;
constexpr u8 kTurnAboutState = 5;

// The AI attribute that allows dangerous movements.
constexpr int kDangerousMovesAttribute = 0;

// Movement modes in which an actor off the path heads straight for the path's nearest point.
constexpr u32 kFreeformMode = 10002;
constexpr u32 kClimbingMode = 10003;

// Steering methods of the macro states.
enum : u8
{
    // These are matched against the macro state's m_iSteeringMethod. There is no method 4, so 4 or
    // any other value falls to the default and leaves the stick as it was.
    STEER_FORWARD = 0,
    STEER_FROM_STATIONARY = 1,
    STEER_BACKWARDS = 2,
    STEER_FREE = 3,
    STEER_FREE_INVERTED = 5,
};

// The free methods' dead zones of the yaw, and that of the pitch.
constexpr f32 kFreeYawDeadZone = 0.1f;
// This wider dead zone lets the inverted method steer by pitch alone more often, since
// MixYawAndPitch then skips the average.
constexpr f32 kInvertedYawDeadZone = VEK_PI / 4.0f;
constexpr f32 kPitchDeadZone = 0.1f;

// The turn from stationary: the stick's angles (right, left) for moving off, turning about and
// turning on the spot.
constexpr f32 kMoveOffAngle[2] = {0.15f, 0.85f};
constexpr f32 kTurnAboutAngle[2] = {0.45f, 0.55f};
constexpr f32 kTurnOnSpotAngle[2] = {0.26f, 0.74f};

constexpr const char* kNoData = " in funny state, or no data in project";

// 0 for a bearing to the right (below pi), 1 to the left.
int Side(f32 bearing)
{
    return bearing < VEK_PI ? 0 : 1;
}
}

void AIPath::CalculateStick(f32 dt, InputState& input, bool flock, bool control)
{
    // This is added every frame before any check. InStuckState zeroes it whenever no stuck
    // condition holds, so it measures how long the current condition has lasted.
    m_fStuckTime += dt;
    if (m_hOwner.IsNull())
        return;
    // Dangerous moves are allowed only on a leg where both ends carry the flag. It is set before
    // the stuck check so that an escape option can override it in the same frame.
    const bool bDangerousLeg = m_hCurrentNode.IsValid() && m_hNextNode.IsValid() &&
                               m_hCurrentNode->m_Flags.TestFlags(Waypoint::DANGEROUS) &&
                               m_hNextNode->m_Flags.TestFlags(Waypoint::DANGEROUS);
    SetAIAttribute(m_hOwner, kDangerousMovesAttribute, bDangerousLeg);
    // While the actor is stuck, the escape option drives the stick and normal steering is skipped.
    if (InStuckState())
    {
        CheckForNewEscapeOption();
        ExecuteCurrentEscapeOption(input);
        return;
    }
    f32 bearing = 0.0f, pitch = 0.0f;
    CalculateBearingAndPitch(dt, bearing, pitch, flock);
    SteerActor(input, bearing, pitch, control);
}

void AIPath::CalculateBearingAndPitch(f32, f32& bearing, f32& pitch, bool flock)
{
    m_vSteerTarget = m_vGoalPos;
    if (!m_bOutsidePath && flock)
    {
        // This stays zero when the owner has no AI controller.
        m_vFlock = Vector3::Zero;
        const Handle<BaseController> ai = m_hOwner->GetController(CLASS_AI_CONTROLLER);
        if (ai.IsValid())
            static_cast<AIController&>(*ai).GetSenses()->CalcFlockingVector(m_vFlock);
        const Vector3 anchor = CalcNearestAnchor(m_hOwner, m_vGoalPos);
        // The actor aims at the point the fight range from its nearest anchor towards the goal,
        // pushed against the flocking vector. Example: anchor at the origin, goal at (10,0,0),
        // fight range 2 and no flocking give (2,0,0).
        m_vSteerTarget = anchor + (m_vGoalPos - anchor).GetNormalised() * GetFightRange(m_hOwner) - m_vFlock;
    }
    GetRequiredPitchAndYaw(m_hOwner, m_vSteerTarget, pitch, bearing);
}

void AIPath::SteerActor(InputState& input, f32 bearing, f32 pitch, bool control)
{
    const AIGeneralMacroStateInfo* pMacro = GetGeneralMacroStateInfo(m_hOwner);
    if (!pMacro)
    {
        // Missing macro data is reported. Missing state data below just returns, and the stick is
        // left untouched in both cases.
        AIController::DebugError(m_hOwner, kNoData);
        return;
    }
    const AIGeneralStateInfo* pState = GetGeneralStateInfo(m_hOwner);
    if (!pState)
        return;
    f32 a0 = 0.0f, a1 = 0.0f, r0 = 0.0f, r1 = 0.0f;
    // Only the angle limits a0 and a1 are read by the methods below.
    GetThresholds(*pState, m_hOwner, a0, a1, r0, r1);
    switch (pMacro->m_iSteeringMethod)
    {
    case STEER_FORWARD:
        // The forward zone wraps through 0: from a0 up to a whole turn, then from 0 to a1.
        if (!(a0 > a1))
        {
            AIController::DebugError(m_hOwner, "actor ai state set up incorrectly... expected forward steering state");
            return;
        }
        // Example with a0 0.9 and a1 0.1: a bearing of 15pi/8 gives 0.9 and a bearing of 0 gives
        // 0. Bearings between pi/8 and 15pi/8 lie outside both input ranges.
        input.m_fAngle = bearing > VEK_PI ? MapRange(bearing, 15.0f * VEK_PI / 8.0f, kTwoPi, a0, 1.0f)
                                          : MapRange(bearing, 0.0f, VEK_PI / 8.0f, 0.0f, a1);
        CalculateSpeed(input, bearing, pitch, control);
        return;
    case STEER_FROM_STATIONARY:
        SteerFromStationary(input, bearing, pitch, control);
        return;
    case STEER_BACKWARDS:
        // Without stationary data the angle is left as it was, but the speed is still worked out.
        if (const AISpecificMacroStateInfo* pStationary = GetMacroStateInfo(m_hOwner, kStationaryState))
        {
            const f32 m3 = pStationary->m_fThresholdHeadingAngle;
            // Straight back (a bearing of pi) gives 0.5. Turning by the stationary threshold m3
            // either way reaches a1 on the left or a0 on the right.
            input.m_fAngle = bearing > VEK_PI ? MapRange(bearing, VEK_PI, VEK_PI + m3, 0.5f, a1)
                                              : MapRange(bearing, VEK_PI, VEK_PI - m3, 0.5f, a0);
        }
        CalculateSpeed(input, bearing, pitch, control);
        return;
    case STEER_FREE:
        MixYawAndPitch(input, bearing, pitch, kFreeYawDeadZone, false);
        m_iSpeedRequest = SPEED_NONE;
        CalculateSpeed(input, bearing, pitch, control);
        return;
    case STEER_FREE_INVERTED:
        MixYawAndPitch(input, bearing, -pitch, kInvertedYawDeadZone, true);
        // With control false, CalculateSpeed never touches the stick or this request. The mixed
        // stick therefore stands, the request stays none, and the call only keeps the path state
        // and goal current.
        m_iSpeedRequest = SPEED_NONE;
        CalculateSpeed(input, bearing, pitch, false);
        return;
    default:
        return;
    }
}

void AIPath::MixYawAndPitch(InputState& input, f32 bearing, f32 pitch, f32 yawDeadZone, bool bPitchAloneInDeadZone) const
{
    const bool bYawDead = std::fabs(bearing) < yawDeadZone;
    f32 yawAngle = 0.0f, yawMagnitude = 0.0f;
    if (!bYawDead)
    {
        const bool bLeft = bearing > VEK_PI;
        yawAngle = bLeft ? 0.75f : 0.25f;
        yawMagnitude = bLeft ? MapRange(bearing, 7.0f * VEK_PI / 4.0f, kTwoPi, 1.0f, 0.0f)
                             : MapRange(bearing, 0.0f, VEK_PI / 4.0f, 0.0f, 1.0f);
    }
    // A dead pitch keeps the yaw's angle, so the average below leaves the angle unchanged but
    // halves the magnitude. A bearing of pi/4 with no pitch gives angle 0.25 and magnitude 0.5.
    f32 pitchAngle = yawAngle, pitchMagnitude = 0.0f;
    if (!(std::fabs(pitch) < kPitchDeadZone))
    {
        const bool bUp = pitch > 0.0f;
        // Looking down pairs forward 0 with a right yaw and forward 1 with a left yaw, so the
        // average stays on the yaw's side: 0.25 with 0 gives 0.125, and 0.75 with 1 gives 0.875.
        pitchAngle = bUp ? 0.5f : (yawAngle == 0.25f || yawAngle == 0.0f ? 0.0f : 1.0f);
        pitchMagnitude = bUp ? MapRange(pitch, 0.0f, 3.0f * VEK_PI / 4.0f, 0.0f, 1.0f)
                             : MapRange(pitch, -3.0f * VEK_PI / 4.0f, 0.0f, 1.0f, 0.0f);
    }
    // For the inverted method with a dead yaw, pitch alone sets the stick. Looking up then gives
    // angle 0.5 at the full pitch magnitude rather than an average with zero yaw.
    if (bYawDead && bPitchAloneInDeadZone)
    {
        input.m_fAngle = pitchAngle;
        input.m_fMagnitude = pitchMagnitude;
        return;
    }
    // When both yaw and pitch are dead, either branch gives angle 0 and magnitude 0.
    input.m_fAngle = (yawAngle + pitchAngle) * 0.5f;
    input.m_fMagnitude = std::min((yawMagnitude + pitchMagnitude) * 0.5f, 1.0f);
}

void AIPath::SteerFromStationary(InputState& input, f32 bearing, f32 pitch, bool control)
{
    const AISpecificMacroStateInfo* pForward = GetMacroStateInfo(m_hOwner, kFastestForwardState);
    const AISpecificMacroStateInfo* pTurnAbout = GetMacroStateInfo(m_hOwner, kTurnAboutState);
    // Without either state's data the stick is left as it was.
    if (!pForward || !pTurnAbout)
        return;
    const f32 angle = CalcAngleFromBearing(bearing);
    // This call runs without control, so it only tracks whether the actor is in the path and
    // updates the goal. The stick is set below.
    CalculateSpeed(input, bearing, pitch, false);
    // A heading angle below the forward threshold means the target is nearly ahead. One above pi
    // less the turn-about threshold means it is nearly behind.
    if (angle < pForward->m_fThresholdHeadingAngle || angle > VEK_PI - pTurnAbout->m_fThresholdHeadingAngle)
    {
        const bool bMoveOff = angle < pForward->m_fThresholdHeadingAngle;
        if (bMoveOff)
            AIController::DebugInfo(m_hOwner, "bearing small enough & faster state prediction inside path, so try moving forwards from stationary...");
        input.m_fAngle = (bMoveOff ? kMoveOffAngle : kTurnAboutAngle)[Side(bearing)];
        if (control)
        {
            GetIncreasedSpeedStick(m_hOwner, input, m_bJoystickMethodState);
            m_iSpeedRequest = SPEED_FASTER;
        }
        return;
    }
    m_iSpeedRequest = SPEED_NONE;
    AIController::DebugInfo(m_hOwner, "bearing too large, so turning towards bearing from stationary...");
    input.m_fAngle = kTurnOnSpotAngle[Side(bearing)];
    // Without control the magnitude is left as it was. With control the turn grows with the
    // bearing: 0 gives 0.5, pi gives 1, and a bearing near a whole turn falls back towards 0.5.
    if (control)
        input.m_fMagnitude = bearing < VEK_PI ? MapRange(bearing, 0.0f, VEK_PI, 0.5f, 1.0f)
                                              : MapRange(bearing, VEK_PI, kTwoPi, 1.0f, 0.5f);
}

Vector3 AIPath::PredictFromCentre(f32 speed) const
{
    return CalculateFuturePosition(m_hOwner->Center(), speed);
}

void AIPath::CalculateSpeed(InputState& input, f32 bearing, f32, bool control)
{
    if (control)
    {
        // A heading past the current state's threshold slows the actor at once. The path checks
        // are skipped that frame, so m_vFuturePos keeps its old value.
        const AISpecificMacroStateInfo* pCurrent = GetMacroStateInfo(m_hOwner);
        if (pCurrent && CalcAngleFromBearing(bearing) > pCurrent->m_fThresholdHeadingAngle)
        {
            AIController::DebugInfo(m_hOwner, "decreasing speed due to bearing being greater than current state bearing threshold...");
            GetDecreasedSpeedStick(m_hOwner, input, m_bJoystickMethodState);
            m_iSpeedRequest = SPEED_SLOWER;
            return;
        }
    }
    // The actor's anchor nearest the current node, or nearest the goal when there is no node,
    // stands in for the actor in the path test. That test also records the closest path point used
    // for re-entry.
    const Vector3 at = m_hCurrentNode.IsValid() ? m_hCurrentNode->GetPosition() : m_vGoalPos;
    const Vector3 anchor = CalcRefPos(Handle<BaseObject>(m_hOwner), AIUtils_Ref_Nearest_Anchor, &at);
    f32 dist = 0.0f;
    const bool bInside = PointInsidePath(anchor, m_vClosestPos, dist);
    // This predicts at the current speed. FasterStateSpeedStateEstimateInsidePath predicts at the
    // faster state's top speed instead.
    m_vFuturePos = PredictFromCentre(m_hOwner->m_vVelocity.Length());
    if (!bInside)
    {
        SetSpeedToReEnterPath(input, control);
        return;
    }
    if (!m_bOutsidePath || m_bInPreviousLeg)
    {
        if (!control)
            return;
        Vector3 closest;
        // There are three outcomes: the future position leaves the path (slow down), the faster
        // estimate would leave it (keep speed), or both stay inside (speed up).
        if (!PointInsidePath(m_vFuturePos, closest, dist))
        {
            AIController::DebugInfo(m_hOwner, "future pos not inside path, so slowing down");
            GetDecreasedSpeedStick(m_hOwner, input, m_bJoystickMethodState);
            m_iSpeedRequest = SPEED_SLOWER;
        }
        else if (!FasterStateSpeedStateEstimateInsidePath(bearing))
        {
            AIController::DebugInfo(m_hOwner, "future pos inside path, and fater state not, so keeping speed constant...");
            GetCurrentSpeedStick(m_hOwner, input, m_bJoystickMethodState);
            m_iSpeedRequest = SPEED_KEEP;
        }
        else
        {
            AIController::DebugInfo(m_hOwner, "future pos inside path & faster state estimate inside path, so increasing to faster state...");
            GetIncreasedSpeedStick(m_hOwner, input, m_bJoystickMethodState);
            m_iSpeedRequest = SPEED_FASTER;
        }
        return;
    }
    AIController::DebugInfo(m_hOwner, "after stepping outside path, we are back inside, so slow down, redy to make next decision...");
    // The actor is back inside after straying, and its goal was bent towards the path, so the goal
    // is worked out afresh.
    CalculateGoalPosition();
    m_bOutsidePath = 0;
    if (control)
    {
        GetDecreasedSpeedStick(m_hOwner, input, m_bJoystickMethodState);
        m_iSpeedRequest = SPEED_SLOWER;
    }
}

bool AIPath::FasterStateSpeedStateEstimateInsidePath(f32 bearing)
{
    const AIGeneralStateInfo* pState = GetGeneralStateInfo(m_hOwner);
    if (!pState)
    {
        AIController::DebugError(m_hOwner, kNoData);
        return false;
    }
    const u8 faster = GetFasterState(pState->m_iMacroState);
    // A faster state that is not allowed for this bearing counts as leaving the path.
    if (!SpeedStateOKForCurrentBearing(m_hOwner, faster, bearing))
        return false;
    const AISpecificMacroStateInfo* pFaster = GetMacroStateInfo(m_hOwner, faster);
    if (!pFaster)
        AIController::DebugError(m_hOwner, kNoData);
    // Without the faster state's data, the test falls back to the actor's centre, that is, whether
    // it stands in the path now.
    const Vector3 ahead = pFaster ? PredictFromCentre(pFaster->m_fSpeedMax) : m_hOwner->Center();
    Vector3 closest;
    f32 dist = 0.0f;
    return PointInsidePath(ahead, closest, dist);
}

void AIPath::SetSpeedToReEnterPath(InputState& input, bool control)
{
    AIController::DebugInfo(m_hOwner, "steering back inside path...");
    // This turns off flocking in CalculateBearingAndPitch, and it makes the next frame inside
    // recompute the goal.
    m_bOutsidePath = 1;
    const u32 mode = m_hOwner->GetCurrMovementModeClassID();
    f32 dist = 0.0f;
    // The closest point found by CalculateSpeed is tested and overwritten in place. It becomes the
    // goal only in free or climbing mode, and only when it lies in the path.
    if ((mode == kFreeformMode || mode == kClimbingMode) && PointInsidePath(m_vClosestPos, m_vClosestPos, dist))
    {
        AIController::DebugInfo(m_hOwner, "... using pos on path plane to return to path...");
        m_vGoalPos = m_vClosestPos;
    }
    else
    {
        AIController::DebugInfo(m_hOwner, "... using previous path node to return to path...");
        if (m_hCurrentNode.IsValid())
            m_vGoalPos = m_hCurrentNode->GetPosition();
    }
    if (control)
    {
        ForceCharacterIntoState(m_hOwner, kSlowestMovingState, input, m_bJoystickMethodState);
        // Asking for faster while forced slow marks the actor as wanting to move. GetStuckType
        // counts that as stuck if the actor still stands in state 3.
        m_iSpeedRequest = SPEED_FASTER;
    }
}

void AIPath::SetSpeedStationary(InputState& input)
{
    ForceCharacterIntoState(m_hOwner, kStationaryState, input, m_bJoystickMethodState);
    // A slower request while standing in state 3 never counts as stuck, unlike a faster one.
    m_iSpeedRequest = SPEED_SLOWER;
}

void AIPath::SetSpeedSlow(InputState& input)
{
    ForceCharacterIntoState(m_hOwner, kSlowestMovingState, input, m_bJoystickMethodState);
    m_iSpeedRequest = SPEED_FASTER;
}
