#pragma once
// What the follow camera asks of the actor it follows: its movement mode, its current blend, the
// transition it is playing and the view its movement mode wants. The built-in answerer reads them
// from the actor's state machine; tests install answerers of their own to script them. The
// camera asks through the installed answerer.

#include "Common/anim/Animation.h"
#include "Common/math/Quat.h"

class Actor;

class FollowedActor
{
public:
    // A transition the actor is playing, seen from the state it leaves: the camera starts from
    // that state's view and comes over to the current state's as the transition runs out.
    struct Transition
    {
        AnimContext m_Context; // the animation of the state the transition leaves
        f32 m_afBlend[2];      // that state's blend weights
        f32 m_fT;              // how much of the transition is left: 1 at its start, 0 at its end
    };

    virtual ~FollowedActor() = default;

    // The class ID of the actor's current movement mode; 0 for none.
    virtual u32 MovementModeClassID(const Actor& actor) const;
    // The time the camera samples an animation context of the actor at: its time after the
    // animation's time blocks.
    virtual f32 BlockedTime(const Actor& actor, const AnimContext& ctx) const;
    // The two weights of the actor's current blend (as composed); null without a state context.
    virtual const f32* CurrBlend(Actor& actor) const;
    // The transition the actor plays: its head action, started, a transition of some duration
    // whose state left has an animation.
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
