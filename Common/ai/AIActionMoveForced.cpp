// Transition mode of the move actions: the path sections that cannot be walked. The actor reaches
// the speed and heading the section needs at its start, makes the movement with a fixed stick
// (and the jump command for jumps), then checks that it has arrived in the movement mode the
// section leads to before it carries on along the path.

#include "Common/actor/Actor.h"
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIMovement.h"
#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AIUtils.h"
#include "Common/math/MathFunctions.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/resource/TimeBarServices.h"
#include "Common/scene/Scene.h"

namespace
{
// The movement modes' class IDs.
enum : u32
{
    // Class IDs that GetCurrMovementModeClassID returns; ForcedMovementState judges each stage's
    // progress by them.
    MODE_UPRIGHT = 10001,
    MODE_FREEFORM = 10002,
    MODE_CLIMBING = 10003,
    MODE_BALLISTIC = 10004,
};

// The macro states the stages look for.
enum : u8
{
    MACRO_STATIONARY = 3,
    MACRO_MID_MOVEMENT = 12, // hanging on or pulling up: never sent back to the path
    MACRO_MID_MOVEMENT_2 = 14,
};

// How far along the transition's direction the actor turns toward.
constexpr f32 kTargetPointDistance = 100.0f;
// A drop walks backwards slowly this long before the fixed magnitude.
constexpr f32 kDropSlowTime = 1.0f;
// The magnitude used for a drop once kDropSlowTime has passed.
constexpr f32 kDropMagnitude = 0.6f;
// The facing tolerance for turning toward a mid-air grab before pushing forward.
constexpr f32 kGrabTolerance = VEK_PI / 8.0f;
// The AI attribute set for the whole of transition mode: dangerous movements allowed.
constexpr int kAttributeDangerous = 0;

// The links that change between floor, wall and ceiling; being in freeform, or ballistic on one of
// these, counts as failure.
constexpr u32 kFloorWallCeilingBits = PathInfo::FLOOR_TO_WALL_UP | PathInfo::FLOOR_TO_WALL_DOWN |
                                      PathInfo::CEILING_TO_WALL_UP | PathInfo::CEILING_TO_WALL_DOWN |
                                      PathInfo::WALL_TO_FLOOR_UP | PathInfo::WALL_TO_FLOOR_DOWN |
                                      PathInfo::WALL_TO_CEILING_UP | PathInfo::WALL_TO_CEILING_DOWN;
// Jump links of types 0-3 (the special kinds).
constexpr u32 kJumpBits =
    PathInfo::SPECIAL_KIND_200 | PathInfo::SPECIAL_KIND_4 | PathInfo::SPECIAL_KIND_8 | PathInfo::SPECIAL_KIND_10;
// Grab links steer toward m_vDirection while the actor is still unsettled after the movement.
constexpr u32 kGrabBits = PathInfo::GRAB_20 | PathInfo::GRAB_40 | PathInfo::GRAB_80 | PathInfo::GRAB_100;
// Running off an edge and stopping before the transition (special kinds too).
constexpr u32 kRunOff = PathInfo::SPECIAL_KIND_2;
// This flag makes the reach stage stop and stand still before starting the movement.
constexpr u32 kStopFirst = PathInfo::SPECIAL_EXTRA;

// The manipulate order the stage gives the actor for an object on the path.
constexpr u32 kMsgManipulate = 0xB0007;
// Priority of the manipulate order sent to the scene.
constexpr int kManipulatePriority = 110;

// The macro state of the actor's current general state; false without one.
bool CurrentMacroState(const Handle<Actor>& actor, u8& iMacroState)
{
    // Without general state info the macro state is unknown, so every test that needs it fails.
    const AIGeneralStateInfo* pInfo = GetGeneralStateInfo(actor);
    if (!pInfo)
        return false;
    iMacroState = pInfo->m_iMacroState;
    return true;
}

// The jump's stick, when the actor's skeleton set has the jump.
void JumpStick(const Handle<Actor>& actor, int iJumpType, InputState& input, bool bToVelocity)
{
    // Actors whose skeleton set lacks this jump leave the input untouched. bToVelocity picks the
    // run-up stick over the jump's own stick.
    if (const AIJumpInfo* pJump = GetJumpInfo(actor, iJumpType))
    {
        if (bToVelocity)
            SetStickToVelocity(*pJump, actor, input);
        else
            SetStick(*pJump, actor, input);
    }
}

// The actor's scene total time, used to stamp button events; 0 when the scene is not a Scene.
f32 SceneTime(const Handle<Actor>& actor)
{
    const Handle<SceneBase> scene = actor->GetScene();
    const auto* pScene = scene.IsValid() ? dynamic_cast<const Scene*>(scene.Ptr()) : nullptr;
    return pScene ? pScene->m_fTotalTime : 0.0f;
}
}

void AIBaseActionMove::EnterTransitionMode()
{
    // Flags of 0 mean a plain walking leg, so no stage is entered and the attribute stays unset.
    if (m_PathInfo.m_dwFlags == 0)
    {
        m_iForcedMode = FORCED_NONE;
        return;
    }
    AIController::DebugInfo(m_hOwner, "**ENTERING TRANSITION MODE**");
    // A usable object outranks every other flag. A wall-to-floor-up link skips the reach stage and
    // starts the movement at once.
    if (m_PathInfo.m_dwFlags & PathInfo::USABLE_OBJECT)
        m_iForcedMode = FORCED_MANIPULATE;
    else if (m_PathInfo.m_dwFlags & PathInfo::WALL_TO_FLOOR_UP)
        m_iForcedMode = FORCED_MOVEMENT;
    else
        m_iForcedMode = FORCED_REACH_TRANSITION;
    SetAIAttribute(m_hOwner, kAttributeDangerous, true);
}

void AIBaseActionMove::ExitTransitionMode()
{
    AIController::DebugInfo(m_hOwner, "**EXITING TRANSITION MODE**");
    // Clearing the flags makes a later EnterTransitionMode stay plain until new path info arrives.
    m_PathInfo.m_dwFlags = 0;
    m_iForcedMode = FORCED_NONE;
    SetAIAttribute(m_hOwner, kAttributeDangerous, false);
}

void AIBaseActionMove::CalcForcedDirectionMovementJoystick(float dt, InputState& input)
{
    // Flocking stays off through every stage; the plain path in Animate turns it back on.
    m_bUseFlocking = 0;
    switch (m_iForcedMode)
    {
    case FORCED_REACH_TRANSITION:
        ReachTransitionSpeedAndPosition(dt, input);
        break;
    case FORCED_MOVEMENT:
        MakeForcedMovement(dt, input);
        break;
    case FORCED_POST_MOVEMENT:
        MakePostForcedMovement(input);
        break;
    case FORCED_MANIPULATE:
        ManipulateObject(dt, input);
        break;
    default:
        // An unknown stage falls back to reaching the transition.
        m_iForcedMode = FORCED_REACH_TRANSITION;
        break;
    }
}

void AIBaseActionMove::ReachTransitionSpeedAndPosition(float dt, InputState& input)
{
    if (!m_pPath->ActorInsidePath())
    {
        AIController::DebugInfo(m_hOwner, "AI forced movement : Actor outside path... is returning to path");
        CalcUnForcedDirectionMovementJoystick(dt, input, true);
        return;
    }
    AIController::DebugInfo(m_hOwner, "AI forced movement : Reaching transition speed & turning...");
    // Away from both the leg's start and end spheres, the actor just walks the path with control;
    // the run-up begins only inside one of them.
    if (!m_pPath->InsidePathStartSphere() && !m_pPath->InsidePathEndSphere())
    {
        CalcUnForcedDirectionMovementJoystick(dt, input, true);
        return;
    }
    // Inside a sphere the path's stick runs without control, then the heading is turned toward a
    // point 100 units along the transition direction, within half the path's forced tolerance.
    CalcUnForcedDirectionMovementJoystick(dt, input, false);
    const Vector3 vTarget = m_hOwner->Center() + m_PathInfo.m_vDirection * kTargetPointDistance;
    const f32 fTolerance = 0.5f * m_pPath->CalculateForcedMovementTolerance();
    bool bReady = false;
    if (!(m_PathInfo.m_dwFlags & kStopFirst))
    {
        const u32 dwFlags = m_PathInfo.m_dwFlags;
        // Jump kinds 4, 8 and 10 map to jump types 1 to 3 and set the run-up stick from the jump's
        // velocity. Kind 200, type 0, gets no run-up here.
        const int iJumpType = (dwFlags & PathInfo::SPECIAL_KIND_4)    ? 1
                              : (dwFlags & PathInfo::SPECIAL_KIND_8)  ? 2
                              : (dwFlags & PathInfo::SPECIAL_KIND_10) ? 3
                                                                      : 0;
        if (iJumpType)
            JumpStick(m_hOwner, iJumpType, input, true);
        bReady = RotateTowardsTarget(m_hOwner, vTarget, input, fTolerance);
    }
    else
    {
        AIController::DebugInfo(m_hOwner, "..... Stopping before transition");
        m_pPath->SetSpeedStationary(input);
        const bool bFacing = RotateTowardsTarget(m_hOwner, vTarget, input, fTolerance);
        u8 iMacroState = 0;
        // A stop-first link is ready only when the actor faces the target and its macro state is
        // stationary (3).
        bReady = CurrentMacroState(m_hOwner, iMacroState) && iMacroState == MACRO_STATIONARY && bFacing;
    }
    if (bReady)
    {
        // The forced timer restarts so the drop's slow phase is timed from the movement's start.
        m_iForcedMode = FORCED_MOVEMENT;
        m_fForcedTime = 0.0f;
    }
}

void AIBaseActionMove::MakeForcedMovement(float dt, InputState& input)
{
    u8 iMacroState = 0;
    // While hanging or pulling up (macro states 12 and 14) the path test is skipped, so such an
    // actor is never steered back.
    const bool bMidMovement = CurrentMacroState(m_hOwner, iMacroState) &&
                              (iMacroState == MACRO_MID_MOVEMENT || iMacroState == MACRO_MID_MOVEMENT_2);
    Vector3 vClosest = Vector3::Zero;
    if (!bMidMovement && !m_pPath->ActorInsidePath(m_hOwner, vClosest))
    {
        AIController::DebugInfo(m_hOwner, "AI forced movement : Actor outside path... is returning to path");
        m_bUseFlocking = 0;
        CalcUnForcedDirectionMovementJoystick(dt, input, true);
        return;
    }
    switch (ForcedMovementState())
    {
    case FORCED_UNDER_WAY:
    {
        const u32 dwFlags = m_PathInfo.m_dwFlags;
        // The first matching flag wins: jumps first, by type 0 to 3, then drops, climbs, pull-ups
        // and floor-ceiling jumps.
        if (dwFlags & PathInfo::SPECIAL_KIND_200)
            JumpStick(m_hOwner, 0, input, false);
        else if (dwFlags & PathInfo::SPECIAL_KIND_4)
            JumpStick(m_hOwner, 1, input, false);
        else if (dwFlags & PathInfo::SPECIAL_KIND_8)
            JumpStick(m_hOwner, 2, input, false);
        else if (dwFlags & PathInfo::SPECIAL_KIND_10)
            JumpStick(m_hOwner, 3, input, false);
        else if (dwFlags & (PathInfo::FLOOR_TO_WALL_DOWN | PathInfo::WALL_TO_FLOOR_DOWN | PathInfo::WALL_TO_CEILING_DOWN))
        {
            // Drops use angle 0.5, slow until kDropSlowTime. Example: at 0.4 s the path's slow
            // speed applies; at 1.2 s the magnitude is 0.6.
            input.m_fAngle = 0.5f;
            if (m_fForcedTime >= kDropSlowTime)
                input.m_fMagnitude = kDropMagnitude;
            else
                m_pPath->SetSpeedSlow(input);
        }
        else if (dwFlags &
                 (PathInfo::FLOOR_TO_WALL_UP | kRunOff | PathInfo::CEILING_TO_WALL_UP | PathInfo::CEILING_TO_WALL_DOWN))
        {
            input.m_fAngle = 0.0f;
            input.m_fMagnitude = 1.0f;
        }
        else if (dwFlags & (PathInfo::WALL_TO_FLOOR_UP | PathInfo::WALL_TO_CEILING_UP))
        {
            input.m_fAngle = 0.0f;
            input.m_fMagnitude = 0.5f;
        }
        else if (dwFlags & (PathInfo::FLOOR_TO_CEILING | PathInfo::CEILING_TO_FLOOR))
            JumpStick(m_hOwner, 0, input, false);
        break;
    }
    case FORCED_FAILED:
        AIController::DebugInfo(m_hOwner, "AI FORCED MOVEMENT UNSUCCESSFUL");
        // The new search deletes the path, which resets the forced mode; ExitTransitionMode then
        // clears the flags and the attribute.
        InitialisePathSearch();
        ExitTransitionMode();
        break;
    case FORCED_DONE:
        // The mid-air grab direction is written into m_PathInfo for the post stage's grab
        // steering.
        m_pPath->CalculateMidAirGrabDirection(m_PathInfo);
        m_iForcedMode = FORCED_POST_MOVEMENT;
        break;
    case FORCED_LEFT_PATH:
        AIController::DebugInfo(m_hOwner, "AI forced movement : Actor out of path.. starting forced movement again...");
        // The run-up starts over with the timer reset.
        m_iForcedMode = FORCED_REACH_TRANSITION;
        m_fForcedTime = 0.0f;
        break;
    default:
        break;
    }
}

u8 AIBaseActionMove::ForcedMovementState() const
{
    const u32 dwFlags = m_PathInfo.m_dwFlags;
    // Example for a floor-to-wall-up link: upright it is under way (or left path when stationary
    // off the path), climbing it is done, and freeform or ballistic is failed. Other modes are
    // always under way.
    switch (m_hOwner->GetCurrMovementModeClassID())
    {
    case MODE_CLIMBING:
        if (dwFlags & (PathInfo::FLOOR_TO_WALL_UP | PathInfo::FLOOR_TO_WALL_DOWN | PathInfo::CEILING_TO_WALL_UP |
                       PathInfo::CEILING_TO_WALL_DOWN))
            return FORCED_DONE;
        return (dwFlags & PathInfo::CEILING_TO_FLOOR) ? FORCED_FAILED : FORCED_UNDER_WAY;
    case MODE_UPRIGHT:
    {
        if (dwFlags & (PathInfo::WALL_TO_FLOOR_UP | PathInfo::WALL_TO_FLOOR_DOWN | PathInfo::WALL_TO_CEILING_UP |
                       PathInfo::WALL_TO_CEILING_DOWN | PathInfo::CEILING_TO_FLOOR))
            return FORCED_DONE;
        u8 iMacroState = 0;
        if (CurrentMacroState(m_hOwner, iMacroState) && iMacroState == MACRO_STATIONARY && !m_pPath->ActorInsidePath())
            return FORCED_LEFT_PATH;
        return (dwFlags & PathInfo::FLOOR_TO_CEILING) ? FORCED_FAILED : FORCED_UNDER_WAY;
    }
    case MODE_FREEFORM:
        return (dwFlags & kFloorWallCeilingBits) ? FORCED_FAILED : FORCED_UNDER_WAY;
    case MODE_BALLISTIC:
        if (dwFlags & (kRunOff | kJumpBits | PathInfo::FLOOR_TO_CEILING | PathInfo::CEILING_TO_FLOOR))
            return FORCED_DONE;
        return (dwFlags & kFloorWallCeilingBits) ? FORCED_FAILED : FORCED_UNDER_WAY;
    default:
        return FORCED_UNDER_WAY;
    }
}

void AIBaseActionMove::MakePostForcedMovement(InputState& input)
{
    AIController::DebugInfo(m_hOwner, "AI forced movement : Making Post Movement...");
    const u32 dwMode = m_hOwner->GetCurrMovementModeClassID();
    u8 iMacroState = 0;
    // Settled means upright, freeform or climbing, with a known macro state other than 12.
    const bool bSettled = dwMode >= MODE_UPRIGHT && dwMode <= MODE_CLIMBING && CurrentMacroState(m_hOwner, iMacroState) &&
                          iMacroState != MACRO_MID_MOVEMENT;
    if (!bSettled)
    {
        // Until settled only grab links steer: once facing within π/8, the stick is pushed fully
        // forward.
        if (m_PathInfo.m_dwFlags & kGrabBits)
        {
            const Vector3 vTarget = m_hOwner->Center() + m_PathInfo.m_vDirection * kTargetPointDistance;
            if (RotateTowardsTarget(m_hOwner, vTarget, input, kGrabTolerance))
            {
                input.m_fAngle = 0.0f;
                input.m_fMagnitude = 1.0f;
            }
        }
        return;
    }
    // Landing outside the next leg counts as failure and searches again.
    if (!m_pPath->ActorInsideNextPath())
    {
        AIController::DebugInfo(m_hOwner, "AI FORCED MOVEMENT UNSUCCESSFUL");
        InitialisePathSearch();
        ExitTransitionMode();
        return;
    }
    // The jump command is let go only once the jump has landed where it should.
    if (m_PathInfo.m_dwFlags & kJumpBits)
        input.ButtonEvent(TimeBarServices::Get().AIInputCommand(1), false, SceneTime(m_hOwner));
    // The flags are cleared before MoveToNextPath fills them for the next leg. With no leg left
    // the path is deleted, and the next evaluation checks arrival or searches again.
    ExitTransitionMode();
    if (!m_pPath->MoveToNextPath(m_PathInfo))
        DeletePath();
    else
        EnterTransitionMode();
    AIController::DebugInfo(m_hOwner, "AI FORCED MOVEMENT SUCCESSFUL");
}

void AIBaseActionMove::ManipulateObject(float dt, InputState& input)
{
    const Handle<BaseController> hAIC = m_hOwner->GetController(CLASS_AI_CONTROLLER);
    const auto* pAIC = hAIC.IsValid() ? static_cast<const AIController*>(hAIC.Ptr()) : nullptr;
    // While the manipulate task runs, the actor keeps creeping along the path at slow speed
    // without control.
    if (pAIC && pAIC->GetCurrentTaskID() == AITask::CLASS_AITASK_MANIPULATE)
    {
        CalcUnForcedDirectionMovementJoystick(dt, input, false);
        m_pPath->SetSpeedSlow(input);
        return;
    }
    // An existing manipulate controller means the order is already being carried out, so the stage
    // waits.
    if (m_hOwner->GetController(CLASS_MANIPULATE_OBJECT_CONTROLLER).IsValid())
        return;
    auto* pObject = new VarHandle;
    pObject->m_hBT = m_pPath->GetManipulateObject();
    VarArray* pOrder = NewVarArray({new VarInt(kManipulatePriority), pObject, new VarFloat(1.0f), new VarFloat(-1.0f),
                                    new VarFloat(1000.0f), new VarInt(6), new VarBool(false)});
    // The order goes to the scene with priority 110 and the path's object. Transition mode then
    // ends, and RESTART makes the next EvaluateStatus search again from the new position.
    m_hOwner->MessageSend(HandleAs<ControlledObject>(m_hOwner->GetScene()), kMsgManipulate, pOrder, false);
    ExitTransitionMode();
    m_iMode = MOVEMODE_RESTART;
}
