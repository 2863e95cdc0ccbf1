#pragma once
// The run-away task (task 9, order 0xB001A naming the threat): the actor flees from a threatening
// actor along the waypoint graph, three hops at a time: from the waypoint near it on its side of
// the threat it takes, three times, the neighbour farther from the threat, and walks there; on
// arrival it plans the next three hops. It succeeds once the threat is 1000 or more away, gone or
// dead, and fails without waypoints near it or when a walk fails. Its mode and threat are not
// stored: a task read back fails at its first evaluation.
//
// The investigate task (task 8) holds the place of an investigation: it idles and stays WORKING.
// Only a stored task makes one; no order does.

#include "Common/ai/AITask.h"

class AITaskRunAway : public AITask
{
public:
    static constexpr u32 MSG_ORDER = 0xB001A;   // [priority, threat]
    static constexpr f32 kSafeDistance = 1000.0f;
    static constexpr int kHops = 3;
    static constexpr f32 kSlowDownRadius = 300.0f;
    static constexpr f32 kArrivalRadius = 100.0f;

    enum AITaskRunAwayMode : u8
    {
        RUN = 3,
        MODE_MAX = 4,
    };

    using AITask::Init;
    // The order's priority and threat (a GUID resolved in the owner's scene); refused without one.
    bool Init(Handle<Actor> owner, const VarMessage& order) override;
    // Starts running; false without a threat.
    bool Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<Actor> threat);
    // The task's record only; reading leaves a task that has lost its threat and fails.
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AITASK_RUNAWAY; }
    void Animate(float dt, InputState& input) override;

    // Nothing for the current mode but RUN, which plans the next hops afresh.
    void SetMode(u8 iMode);

    u8 m_iMode = AITASK_MODE_UNINITIALISED;
    Handle<Actor> m_hThreat;

private:
    // The walk three hops away from the threat; FAIL without waypoints near the owner.
    void PlanRun();
};

class AITaskInvestigate : public AITask
{
public:
    using AITask::Init;
    // The order's priority, the sender the origin.
    bool Init(Handle<Actor> owner, const VarMessage& order) override;
    // The task and its idle action.
    void Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority) override;
    int GetClassID() const override { return CLASS_AITASK_INVESTIGATE; }
    // The action's status; the task stays WORKING.
    u8 EvaluateStatus() override;
    void Animate(float dt, InputState& input) override;
};
