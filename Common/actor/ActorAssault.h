#pragma once
// ActorAssault: one attack on an actor, kept by the attacked actor for as long as it lasts (the
// actor ages it every step and drops it when its time runs out). Its record and the fight
// components that add assaults come with the fight components.

#include "Common/base/Flags.h"
#include "Common/object/Handle.h"

class Actor;

class ActorAssault
{
public:
    Flags8 m_AssaultFlags{0}; // the defence kinds the attack calls for: bits 0 and 1
    Handle<Actor> m_hActor;   // the attacker
    f32 m_fTime = 0.0f;       // how long the attack still lasts, in seconds
};
