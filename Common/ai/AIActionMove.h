#pragma once
// Move actions: take the actor to a goal through its virtual pad. A path search over the waypoint
// graph makes a path; the action follows it by setting the stick each frame, hands the sections
// that cannot be walked (climbs, drops, jumps, grabs, objects to use) to transition mode, and
// succeeds once the actor's active anchor lies within the success radius of the goal.
// AIActionMoveToPosition goes to a fixed point; AIActionMoveToObject goes to an object that may
// move, searching again when it has moved too far, looks at it, and tells the commander of its
// task the outcome of the search.
//
// The steering and transition stages live in AIActionMoveForced.cpp.

#include "Common/ai/AIPath.h"
#include "Common/ai/AITask.h"

class AIPathSearchManager;
class BaseObject;

class AIBaseActionMove : public AIAction
{
public:
    enum : u8
    {
        MOVEMODE_UNINITIALISED,
        MOVEMODE_CALCULATE_PATH,
        MOVEMODE_FOLLOW_PATH,
        MOVEMODE_SUCCEDED,
        MOVEMODE_FAILED,
        MOVEMODE_RESTART,
    };
    // Transition stages.
    enum : u8
    {
        FORCED_NONE,
        FORCED_REACH_TRANSITION,
        FORCED_MOVEMENT,
        FORCED_POST_MOVEMENT,
        FORCED_MANIPULATE,
    };
    // ForcedMovementState's answers.
    enum : u8
    {
        FORCED_FAILED,
        FORCED_DONE,
        FORCED_UNDER_WAY,
        FORCED_LEFT_PATH,
    };
    // Level versions the records change at.
    enum : u16
    {
        kRecordFlocking = 144,
        kRecordWideFlags = 164,
        kRecordNoSpareFields = 166,
    };
    static constexpr f32 kLostTime = 4.0f;       // off the path this long: search again
    static constexpr f32 kLostTimeForced = 3.0f; // the same outside the path in a transition stage
    static constexpr f32 kDeadStick = 0.01f;     // a stick this weak or weaker is let go

    ~AIBaseActionMove() override;

    // The action's start (WORKING) and its three values.
    void Init(Handle<Actor> owner, f32 fMaxMagnitude, f32 fSlowDownRadius, f32 fSuccessRadius);
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AIACTION_MOVE; }
    // Advances the mode by the search's or the path's progress; the status byte, also returned.
    u8 EvaluateStatus() override;
    // Steers along the path, or runs the transition stage.
    void Animate(float dt, InputState& input) override;
    // A new animation state lets the path choose its stick method again; never consumed.
    bool MessageProc(const VarMessage& msg, Var*& result) override;
    void UseFlocking(bool bOn) override { m_bUseFlocking = bOn; }

    // Where the goal lies now (a copy: callers may keep it across other calls).
    virtual Vector3 GetTargetPosition() const;
    // Along the path to its end and on to the goal while following; straight there otherwise.
    virtual f32 DistanceToGoal();
    AIPath* GetPath() const { return m_pPath; }
    // Drops the search and the path and starts a new search.
    virtual void InitialisePathSearch();
    virtual u8 EvaluatePathFollow();
    u8 EvaluatePathCalculation();
    // Tells the commander the search's outcome (5 no path, 6 a path); the base tells nobody.
    virtual void SendCommandAndResponse(u8) {}

    u8 EvaluateMode();
    // Lets go of the actor's lock-on (class 2021).
    void RemoveLockon();
    // The path's stick, slowed down inside the slow-down radius and capped on open stretches.
    void CalcUnForcedDirectionMovementJoystick(float dt, InputState& input, bool bControl);

    // Transition mode (AIActionMoveForced.cpp).
    void EnterTransitionMode();
    void ExitTransitionMode();
    void CalcForcedDirectionMovementJoystick(float dt, InputState& input);
    void ReachTransitionSpeedAndPosition(float dt, InputState& input);
    void MakeForcedMovement(float dt, InputState& input);
    void MakePostForcedMovement(InputState& input);
    void ManipulateObject(float dt, InputState& input);
    u8 ForcedMovementState() const;

    f32 m_fMaxMagnitude = 1.0f;
    f32 m_fSlowDownRadius = 0.0f;
    f32 m_fSuccessRadius = 0.0f;
    AIPathSearchManager* m_pPathSearch = nullptr; // owned, while searching
    AIPath* m_pPath = nullptr;                    // owned, while following
    PathInfo m_PathInfo;
    u8 m_iMode = MOVEMODE_UNINITIALISED;
    int m_iLastMovementMode = 0;
    u8 m_iForcedMode = FORCED_NONE;
    f32 m_fForcedTime = 0.0f;
    f32 m_fLostTime = 0.0f;
    u8 m_bUseFlocking = 0;

protected:
    void DeleteSearch();
    // Deleting the path also ends transition mode.
    void DeletePath();
    // Ends the actor's lock-on, the player's or another.
    void EndLockon();
    f32 DistanceFromAnchorToGoal() const;
};

class AIActionMoveToPosition : public AIBaseActionMove
{
public:
    using AIBaseActionMove::Init;
    // Starts the search toward the position.
    void Init(Handle<Actor> owner, const Vector3& vTarget, f32 fMaxMagnitude, f32 fSlowDownRadius, f32 fSuccessRadius,
              u32 dwGoalRootID);
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AIACTION_MOVETOPOSITION; }
    Vector3 GetTargetPosition() const override { return m_vTarget; }
    void InitialisePathSearch() override;

    u32 m_dwGoalRootID = 0;
    Vector3 m_vTarget = Vector3::Zero;
};

class AIActionMoveToObject : public AIBaseActionMove
{
public:
    // The look-at request the actor gets as a search starts toward an entity.
    static constexpr u32 MSG_LOOK_AT = 0x80006;

    using AIBaseActionMove::Init;
    // Starts the search toward the object (failing at once without one); fTargetOffset puts the
    // goal that far ahead of a target actor.
    void Init(Handle<Actor> owner, Handle<BaseObject> target, f32 fMaxMagnitude, f32 fSlowDownRadius,
              f32 fSuccessRadius, f32 fTargetOffset);
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AIACTION_MOVETOOBJECT; }
    // An actor's leading anchor (plus the offset along its heading), an animated object's centre,
    // another object's position; the origin without a target.
    Vector3 GetTargetPosition() const override;
    void InitialisePathSearch() override;
    // Searches again when the target has moved too far for the nodes still ahead; without a path
    // it arrives within the success radius or searches again.
    u8 EvaluatePathFollow() override;
    void SendCommandAndResponse(u8 iType) override;

    Handle<BaseObject> m_hTarget;
    f32 m_fTargetOffset = 0.0f; // not stored
    Vector3 m_vLastTargetPos = Vector3::Zero;
};
