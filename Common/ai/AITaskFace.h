#pragma once
// The face task (task 2, order 0xB0001) and its action (action 3): the actor turns on the spot
// until it faces an object, the stick pushed sideways the harder the more there is still to turn:
// 0.4 just outside the tolerance (0.04 pi either side of straight ahead) up to 1.0 with the object
// straight behind.

#include "Common/ai/AITask.h"

class BaseObject;
class BaseTarget;

class AIActionFace : public AIAction
{
public:
    // Either side of straight ahead within which the actor faces its target (0.04 pi).
    static constexpr f32 kTolerance = 0.12566376f;

    void Init(Handle<Actor> owner, Handle<BaseTarget> target);
    // The action's record, then the target's handle.
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AIACTION_FACE; }
    // SUCCEDED while the actor faces the target, else WORKING.
    u8 EvaluateStatus() override;
    // Facing: a dead stick and command 0 up. Otherwise the stick a quarter turn toward the target
    // (0.25 right, 0.75 left) at a magnitude from 0.4 to 1.0 with the angle still to turn.
    void Animate(float dt, InputState& input) override;

    Handle<BaseTarget> m_hTarget;

private:
    // The bearing of the target from the owner (radians from 0 straight ahead up to 2 pi).
    f32 Bearing() const;
};

class AITaskFace : public AITask
{
public:
    static constexpr u32 MSG_ORDER = 0xB0001; // [priority, object]

    using AITask::Init;
    // The order's priority and object; refused when the handle names nothing.
    bool Init(Handle<Actor> owner, const VarMessage& order) override;
    // The task, its target and a face action on it.
    void Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<BaseObject> target);
    // The task's record, then the target's handle.
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AITASK_FACE; }
    // FAILING without a target; SUCCEDED once the action faces it; WORKING until then.
    u8 EvaluateStatus() override;
    void Animate(float dt, InputState& input) override;

    Handle<BaseObject> m_hTarget;
};
