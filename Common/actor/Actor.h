#pragma once
// Actor: every character, player and computer-controlled (class 1007). For now it keeps the count
// of the time bars it plays in; the state machine, motion components and input come with the
// actor subsystem.

#include "Common/scene/Entity.h"

class Actor : public Entity
{
    VEK_DECLARE_CLASS(Actor)

    Actor() : m_iTimebarRefCount(0) {}

    // A time bar starts driving the actor: one more in the count. The actor's procedural
    // controllers that a time bar replaces are removed once the actor has any.
    void OnTimebarStart();
    // A time bar ends: one less in the count, never below 0.
    void OnTimebarEnd();

    u8 m_iTimebarRefCount;
};
