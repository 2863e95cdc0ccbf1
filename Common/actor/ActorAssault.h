#pragma once
// ActorAssault: one attack on an actor, kept by the attacked actor for as long as it lasts (the
// actor ages it every step and drops it when its time runs out). The attacker's fight component
// adds it (Actor::AddAssault) until the attacker's next anchor event; while it lasts, the
// attacked actor's defend components may choose a defence against it.

#include "Common/base/Flags.h"
#include "Common/object/Handle.h"

class Actor;
class Archive;

class ActorAssault
{
public:
    // The defences the attack calls for (m_AssaultFlags).
    enum : u8
    {
        DEFEND_A = 0x1,
        DEFEND_B = 0x2,
    };

    // The attacker (a destroyed one is let go of and stored as none) and the time left. The
    // flags are not stored: a loaded assault calls for no defence.
    void Serialize(Archive& ar);

    Flags8 m_AssaultFlags{0}; // only DEFEND_A and DEFEND_B mean anything
    Handle<Actor> m_hActor;   // the attacker
    f32 m_fTime = 0.0f;       // how long the attack still lasts, in seconds
};
