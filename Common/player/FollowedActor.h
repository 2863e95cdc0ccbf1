#pragma once
// What the follow camera asks of the actor it follows: its movement mode, its current blend, the
// transition it is playing and the view its movement mode wants. The actor's state machine
// answers these; until it does, each answers as an actor without them (no blend, no transition,
// no view of its own), so the follow modes leave an actor's camera where it is. The camera asks
// through the installed answerer.

#include "Common/anim/Animation.h"
#include "Common/math/Quat.h"

class Actor;

class FollowedActor
{
public:
    // A transition the actor is playing.
    struct Transition
    {
        AnimContext m_Context; // the incoming state's animation
        f32 m_afBlend[2];      // the incoming state's blend weights
        f32 m_fT;              // how far the transition has come, 0 to 1
    };

    virtual ~FollowedActor() = default;

    // The class ID of the actor's current movement mode; 0 for none.
    virtual u32 MovementModeClassID(const Actor& actor) const;
    // The time the camera samples an animation context of the actor at.
    virtual f32 BlockedTime(const Actor& actor, const AnimContext& ctx) const;
    // The two weights of the actor's current blend; null without one.
    virtual const f32* CurrBlend(const Actor& actor) const;
    // The transition the actor plays, when one runs for longer than no time into an animation.
    virtual bool RunningTransition(const Actor& actor, Transition& out) const;
    // The view rotation the actor's movement mode wants from position, given the previous pitch
    // as a rotation; false when its state has no movement mode.
    virtual bool GetCameraDir(Actor& actor, f32 dt, const Vector3& position, const Quat& previous,
                              Quat& direction) const;

    static const FollowedActor& Get() { return *sm_pAnswers; }
    // Installs an answerer (null: the built-in one) and returns the one it replaces.
    static const FollowedActor* Install(const FollowedActor* answers);

private:
    static const FollowedActor* sm_pAnswers;
};
