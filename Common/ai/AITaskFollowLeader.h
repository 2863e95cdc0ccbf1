#pragma once
// The follow-leader task (task 6, orders 0xB0017 naming the leader and 0xB0009 following the
// leader of the actor's party): the actor walks to the leader, turns to face it on arrival and
// waits there until the leader moves away, then walks again. It never ends by itself.

#include "Common/ai/AITask.h"
#include "Common/math/Vector.h"

class AITaskFollowLeader : public AITask
{
public:
    static constexpr u32 MSG_ORDER = 0xB0017;       // [priority, leader, magnitude]
    static constexpr u32 MSG_ORDER_GROUP = 0xB0009; // [priority, (magnitude)]
    // The follow walk's slow-down radius.
    static constexpr f32 kSlowDownRadius = 1000.0f;
    // The level version from which the arrival gap is stored.
    static constexpr u16 kRecordArrivalGap = 176;

    enum AITaskFollowMode : u8
    {
        FOLLOW,
        WAIT,
    };

    using AITask::Init;
    // A group order to an actor in no group is refused; one whose group has no leader makes a task
    // with nothing to walk to, which fails at its first evaluation.
    bool Init(Handle<Actor> owner, const VarMessage& order) override;
    // Starts walking to the leader.
    void Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<Actor> leader, f32 fMagnitude);
    // The task's record, the mode, the leader, the goal, the magnitude and (from 176) the gap.
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AITASK_FOLLOWLEADER; }
    // WORKING while it has an action; FAILING otherwise.
    u8 EvaluateStatus() override;
    // Walks, waits or walks again, then runs the action.
    void Animate(float dt, InputState& input) override;

    // Drops the action and makes the mode's own: the walk to the leader or the face toward it.
    void SetMode(u8 iMode);

    Handle<Actor> m_hLeader;
    Vector3 m_vGoal = Vector3::Zero;
    f32 m_fArrivalGap = 0.0f;
    u8 m_iMode = FOLLOW;
    f32 m_fMagnitude = 1.0f;

private:
    void SelectMode();
    // The leader's anchor nearest the follower, and the gap between their facing anchors.
    Vector3 LeaderAnchor() const;
    f32 FacingGap() const;
};
