#pragma once
// The fight task (task 7, order 0xB0011 naming the opponent): the actor chases its opponent over
// the walkable path between them, fights it with the fight action once it is within the actor's
// fight range, and chases again when the opponent gets away. A fight that has started goes on
// until the opponent is beyond 1.1 times the range (or beyond the range when it cannot be reached
// straight), so the two do not flicker at the edge. The actor walks back into the path when it
// has left it, and to the opponent's nearest point inside the path when the opponent stands
// outside. The task never succeeds by itself: it fails (no opponent, no path, no fight brain, a
// walk that failed) or is replaced.

#include "Common/ai/AITask.h"
#include "Common/math/Vector.h"

class AITaskFight : public AITask
{
public:
    static constexpr u32 MSG_ORDER = 0xB0011; // [priority, opponent]
    // The band the fight goes on in, as a factor of the fight range.
    static constexpr f32 kHysteresis = 1.1f;
    static constexpr f32 kSlowDownRadius = 500.0f;

    enum AITaskFightMode : u8
    {
        CHASE = 3,           // walk to the opponent
        FIGHT = 4,           // the fight action
        RETURN_TO_PATH = 5,  // walk to the actor's nearest point inside the path
        GOTO_PATH_POINT = 6, // walk to the opponent's nearest point inside the path
        MODE_MAX = 7,
    };

    using AITask::Init;
    // The order's priority and opponent (a GUID resolved in the owner's scene); always taken.
    bool Init(Handle<Actor> owner, const VarMessage& order) override;
    // Chases the opponent with the owner's fight range; fails without an opponent.
    void Init(Handle<Actor> owner, Handle<ControlledObject> origin, int priority, Handle<Actor> opponent);
    // The task's record, the mode and the opponent (the fight range is not stored).
    void Serialize(Archive& ar) override;
    // The action's fixup, then the stored mode entered afresh with the fight range taken again; a
    // walk to a point of the path, whose point is not stored, chases instead.
    void Fixup(Archive& ar) override;
    int GetClassID() const override { return CLASS_AITASK_FIGHT; }
    void Animate(float dt, InputState& input) override;
    // The opponent, which the senses take as their target while somebody else ordered the fight.
    Handle<Entity> GetOpponent() const;

    // Replaces the action with the mode's own (pvPoint: the walks' goal); entering FIGHT without a
    // fight brain fails the task.
    void SetMode(u8 iMode, const Vector3* pvPoint);

    u8 m_iMode = AITASK_MODE_UNINITIALISED;
    Handle<Actor> m_hOpponent;
    f32 m_fFightRadius = 0.0f;

private:
    // The first rule that applies changes the mode.
    void ChooseMode(bool bClear, bool bOwnerInside, const Vector3& vOwnerPoint, bool bOpponentInside,
                    const Vector3& vOpponentPoint, f32 fDistance);
};
