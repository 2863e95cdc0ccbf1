#pragma once
// The defend task (task 10, order 0xB0013 naming the defended actor): the actor stays near the
// defended one and fights whoever its senses make their target near it. It walks to the defended
// actor and guards it; a visible target within 1200 of the defended actor (and less than 300 above
// or below the defender) becomes the attacker, walked to and fought with the fight action; when
// the fight leaves the 1200 circle around the defended actor the defender walks back. It fails
// when the defended actor is missing or dead, or a walk fails; it never succeeds by itself.

#include "Common/ai/AITask.h"

class AITaskDefend : public AITask
{
public:
    static constexpr u32 MSG_ORDER = 0xB0013; // [priority, defended]
    static constexpr f32 kDefendRange = 1200.0f;   // around the defended actor
    static constexpr f32 kVerticalLimit = 300.0f;  // of "near" and of a target taken on
    static constexpr f32 kGuardFactor = 1.2f;      // times the fight range: near enough
    static constexpr f32 kSlowDownRadius = 1000.0f;

    enum AITaskDefendMode : u8
    {
        GUARD = 3,
        GOTO_DEFENDED = 4,
        GOTO_ATTACKER = 5,
        FIGHT = 6,
        MODE_MAX = 7,
    };

    using AITask::Init;
    // The order's priority and defended actor (a GUID resolved in the owner's scene); always taken.
    bool Init(Handle<Actor> owner, const VarMessage& order) override;
    // Walks to the defended actor (asserted).
    void Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<Actor> hDefended);
    // The task's record, the mode, the defended actor and the attacker.
    void Serialize(Archive& ar) override;
    int GetClassID() const override { return CLASS_AITASK_DEFEND; }
    void Animate(float dt, InputState& input) override;

    // Nothing for the current mode; otherwise the mode's action in place of the old one.
    void SetMode(u8 iMode);

    u8 m_iMode = AITASK_MODE_UNINITIALISED;
    Handle<Actor> m_hDefended;
    Handle<Actor> m_hAttacker; // chosen last; fought in FIGHT

private:
    void Guard();
    // The senses' target when it may be taken on as the attacker; null otherwise.
    Handle<Actor> Threat();
    // The walk's outcome: success enters next, failure fails the task.
    void FollowWalk(u8 iNext);
};
