#pragma once
// The idle task (task 1, order 0xB0012) and its action (action 1): what an AI-driven actor does
// with nothing else to do, and a timed pause an order may ask for. The action presses nothing; the
// task runs the idle brain its controller names for task 1, whose integrators may post orders and
// commands of their own. The controller makes an idle task of priority -1 that never ends whenever
// its queue runs empty.

#include "Common/ai/AITask.h"

class AIBrain;

class AIActionIdle : public AIAction
{
public:
    int GetClassID() const override { return CLASS_AIACTION_IDLE; }
    // Always WORKING.
    u8 EvaluateStatus() override;
    void Animate(float, InputState&) override {}
};

class AITaskIdle : public AITask
{
public:
    static constexpr u32 MSG_ORDER = 0xB0012; // [priority, duration]

    ~AITaskIdle() override;

    using AITask::Init;
    // The order's priority and duration, the sender the origin.
    bool Init(Handle<Actor> owner, const VarMessage& order) override;
    // A duration above 0 makes a pause that ends by itself after it; otherwise the task never ends.
    void Initialise(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, f32 fDuration);
    // An idle action, then the idle brain.
    void Startup() override;
    // The task's record, u8 timed, f32 time left; the brain is not stored.
    void Serialize(Archive& ar) override;
    // The action's fixup, then the idle brain made again.
    void Fixup(Archive& ar) override;
    int GetClassID() const override { return CLASS_AITASK_IDLE; }
    // The time left runs out (the task then SUCCEDED), the brain steps, the action runs.
    void Animate(float dt, InputState& input) override;
    // The brain's answer when it takes the message, else the action's.
    bool MessageProc(const VarMessage& msg, Var*& result) override;

    Handle<AIBrain> m_hBrain;
    u8 m_bTimed = 0;
    f32 m_fTimeLeft = -1.0f;

private:
    // A brain of the controller's brain resource for task 1, or none.
    void SetUpBrain();
};
