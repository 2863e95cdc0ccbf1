#pragma once
// Goto tasks: send the actor to a position (task 3, orders 0xB0008 and 0xB0002) or to an object
// (task 5, orders 0xB0006 and 0xB0003) through a move action. A time limit adapts the stick to
// arrive in time and warps the actor to the goal when the time runs out; a magnitude of 0 warps
// it there at once.

#include "Common/ai/AITask.h"
#include "Common/math/Vector.h"

class BaseObject;

class AIBaseTaskGoto : public AITask
{
public:
    // The actor's warp to a point (its state machine starts again there).
    static constexpr u32 MSG_WARP = 0x80003;
    static constexpr f32 kDefaultSlowDownRadius = 1000.0f;
    // The level version from which the slow-down radius and the goal's root are stored.
    static constexpr u16 kRecordSlowDown = 151;

    using AITask::Init;
    void Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, f32 fMaxMagnitude, f32 fTimeLimit,
              f32 fSlowDownRadius);
    // The task's record, then the magnitude, the time limit, the time spent and the slow-down radius.
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AITASK_GOTOPOSITION; }
    // Warps at once with a magnitude of 0; otherwise starts the move to the goal.
    void Startup() override;
    // The move's outcome; SUCCEDED once a warp has put the actor at the goal.
    u8 EvaluateStatus() override;
    // Paces the move to the time limit, or warps when the time is up.
    void Animate(float dt, InputState& input) override;

    // The goal (a copy).
    virtual Vector3 GetPosition() const;
    // The stick cap the time left asks for, from the speeds of the actor's moving states.
    void CalculateSpeed();
    // Puts the actor at the goal.
    void Warp();

    f32 m_fMaxMagnitude = 1.0f; // 0: warp at once
    f32 m_fTimeLimit = -1.0f;   // negative: none
    f32 m_fElapsedTime = 0.0f;
    f32 m_fSlowDownRadius = kDefaultSlowDownRadius;

protected:
    // The order's priority, magnitude, time limit and (long form) slow-down radius, after the
    // drop-everything flag of the long form has cleared the actor's queue.
    void InitFromOrder(Handle<Actor> owner, const VarMessage& order, bool bLongForm);
    // The action after a warp: an idle one.
    void BecomeIdle();
    // The move to the goal, started.
    virtual AIAction* MakeMove() = 0;
};

class AITaskGotoPosition : public AIBaseTaskGoto
{
public:
    static constexpr u32 MSG_ORDER = 0xB0008;       // [priority, position, magnitude, limit, slow-down, -, clear]
    static constexpr u32 MSG_ORDER_SHORT = 0xB0002; // [priority, position, magnitude, limit]

    using AIBaseTaskGoto::Init;
    bool Init(Handle<Actor> owner, const VarMessage& order) override;
    void Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, u32 dwGoalRootID,
              const Vector3& vPosition, f32 fMaxMagnitude, f32 fTimeLimit, f32 fSlowDownRadius);
    void Serialize(Archive& ar) override;
    Vector3 GetPosition() const override { return m_vTarget; }
    AIAction* MakeMove() override;

    Vector3 m_vTarget = Vector3::Zero;
    u32 m_dwGoalRootID = 0;
};

class AITaskGotoObject : public AIBaseTaskGoto
{
public:
    static constexpr u32 MSG_ORDER = 0xB0006;       // [priority, object, magnitude, limit, slow-down, -, clear]
    static constexpr u32 MSG_ORDER_SHORT = 0xB0003; // [priority, object, magnitude, limit]

    using AIBaseTaskGoto::Init;
    // Refused when the object does not resolve.
    bool Init(Handle<Actor> owner, const VarMessage& order) override;
    void Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<BaseObject> target,
              f32 fMaxMagnitude, f32 fTimeLimit, f32 fSlowDownRadius);
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AITASK_GOTOOBJECT; }
    // An animated object's centre, another object's position; the origin without one.
    Vector3 GetPosition() const override;
    AIAction* MakeMove() override;

    Handle<BaseObject> m_hTarget;
};
