#pragma once
// The damage records of an entity. A Damage is one damage event of the entity's animation while
// its window is open: which bone group strikes (of the entity or of an entity it holds), the box
// of the previous frame from which the sweep is made, the victims' bone groups already hit and the
// contact effects it keeps running. A DamageID is one strike of the animation, shared by every
// event with the same strike number: it caps what the strike deals across events, frames and
// victims, and remembers how a victim's interruption scaled it.

#include "Common/base/Flags.h"
#include "Common/math/OrientedBoundingBox.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/Handle.h"

class CollisionEffects;

class Damage
{
public:
    enum : u16
    {
        PREV_BOX_VALID = 0x1, // m_PrevBox holds the last frame's box
        MIRROR_SIDES = 0x2,   // the event's side flags reach the victim mirrored
    };

    Damage(s16 nAnim, s16 nEvent, s16 nBoneGroup, Handle<ControlledObject> hSource);
    // Ends the running effects and lets the source go.
    ~Damage();
    Damage(const Damage&) = delete;
    Damage& operator=(const Damage&) = delete;

    Damage* m_pNext = nullptr;
    CollisionEffects* m_pEffects = nullptr; // owned
    OrientedBoundingBox m_PrevBox{};
    Handle<ControlledObject> m_hSource; // the held entity that strikes; null for the entity's own group
    s16 m_nAnim;                        // in the entity's skeleton
    s16 m_nEvent;                       // in that animation's event list
    Flags16 m_Flags{0};
    s16 m_nBoneGroup;   // in the striking entity's skeleton
    u32 m_dwHitGroups = 0; // victims' bone groups already damaged, one bit per group 0 to 31
};

class DamageID
{
public:
    enum : u16
    {
        TAKEN = 0x1, // a victim has accepted a damage interruption of this strike
    };

    DamageID(s16 nAnim, u8 nStrike) : m_nAnim(nAnim), m_nStrike(nStrike) {}

    DamageID* m_pNext = nullptr;
    f32 m_fDealt = 0.0f; // the largest per-group damage dealt so far
    f32 m_fScale = 1.0f; // as the victim's interruption left it; below 1 the blow was reduced
    s16 m_nAnim;
    Flags16 m_Flags{0};
    u8 m_nStrike;
};

// The containment filter of a strike: data points to the attacker's handle. False for the
// attacker and for everything it carries (its parent chain reaches the attacker).
bool NoEntityChildrenCB(Handle<BaseObject> hObject, void* pData);
