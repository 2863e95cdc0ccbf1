#pragma once
// Actor: every character, player and computer-controlled (class 1007). For now it keeps the count
// of the time bars it plays in, its attributes and its extra-animation processor; the state
// machine, motion components and input come with the actor subsystem.

#include "Common/anim/EAProcessor.h"
#include "Common/base/Attributes.h"
#include "Common/scene/Entity.h"

class Actor : public Entity
{
    VEK_DECLARE_CLASS(Actor)

    Actor();
    ~Actor() override;

    // Ends the extra-animation programs (their overlays fade), then the entity's clean-up.
    void Destroy() override;
    // The entity's update, then one frame of the extra-animation programs.
    void Animate(float dt) override;
    // The actor enters an animation state: its extra-animation programs follow.
    void OnAnimStateChange(const AnimState& state);
    // The actor as its extra-animation programs see it.
    EAContext MakeEAContext();

    // A time bar starts driving the actor: one more in the count. The actor's procedural
    // controllers that a time bar replaces are removed once the actor has any.
    void OnTimebarStart();
    // A time bar ends: one less in the count, never below 0.
    void OnTimebarEnd();

    u8 m_iTimebarRefCount;
    Attributes m_Attribs;            // the actor's current attribute set
    EAProcessor* m_pEAProcessor;     // owned; made with the actor
};
