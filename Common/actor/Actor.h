#pragma once
// Actor: every character, player and computer-controlled (class 1007). For now it keeps the count
// of the time bars it plays in, its attributes, its direction and its extra-animation processor,
// and answers its torso-twist controller; the state machine, motion components and input come
// with the actor subsystem.

#include "Common/anim/EAProcessor.h"
#include "Common/base/Attributes.h"
#include "Common/math/Quat.h"
#include "Common/scene/Entity.h"

class MovementMode;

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

    // The running state kept in the actor's detailed block: for now its extra-animation threads
    // (the state machine's part of the block comes with the state machine). Reading marks the
    // detailed state as kept.
    void SerializeDetailed(Archive& ar);
    // After the level's objects are read and bound: the controllers' fix-up, then, when a
    // detailed state was kept, the extra-animation processor's.
    void Fixup(Archive& ar) override;

    // The movement mode of the actor's current animation state; null while it has none (always,
    // until the state machine gives the actor a current state).
    virtual const MovementMode* GetCurrMovementMode() const { return nullptr; }
    // What the torso-twist controller turns the spine by: the current movement mode's answer
    // (heading = the yaw of the heading bone, twist = how far the actor's direction is turned
    // from it); false without a mode.
    virtual bool GetTorsoTwist(f32& fHeading, f32& fTwist);

    // Tells every overlay controller (class exactly 2011, in chain order) to fade: within t when
    // its own fade is longer, else with its own fade; t = 0 removes those at once. The number told.
    int DestroyOverlayControllers(f32 t);
    // The same for the procedural controllers whose kind's bit (1 << kind) mask holds; the bits of
    // the kinds told.
    u32 DestroyProceduralControllers(u32 dwKindMask, f32 t);

    // A time bar starts driving the actor: one more in the count. The actor's procedural
    // controllers that a time bar replaces are removed once the actor has any.
    void OnTimebarStart();
    // A time bar ends: one less in the count, never below 0.
    void OnTimebarEnd();

    u8 m_iTimebarRefCount;
    Attributes m_Attribs;            // the actor's current attribute set
    EAProcessor* m_pEAProcessor;     // owned; made with the actor
    Quat m_qDirection;               // the direction the actor wants to face
    bool m_bSerializeDetailed;       // a detailed state was read and kept
};
