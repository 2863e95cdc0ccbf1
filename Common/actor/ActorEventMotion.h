#pragma once
// The motion events (category 4): how an actor's root moves independently of its animation while
// they run: a ballistic flight (300), a swim at constant velocity (301), a camera lean (302) that
// moves nothing, a displacement through timed stages (303). The actor keeps its running motions
// in one chain; an action carries the motions it brings as pending ones and attaches or detaches
// them at its start or end. Every question asked of the head of a chain is answered for the whole
// chain (each motion's own share summed); the evaluation asks the candidate chain where the actor
// will be after a time and how fast it moves.

#include "Common/actor/ActorEvent.h"
#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/math/Pose.h"

class ComponentListContext;

class ActorEventMotion : public ActorEventWithDuration
{
public:
    // m_MotionFlags: what the actions do with the motion.
    enum : u8
    {
        ATTACH_AT_START = 1,
        ATTACH_AT_END = 2,
        DETACH_AT_START = 4, // at the start of a later action
        DETACH_AT_END = 8,
        STOP_AT_END = 16, // its OnEnd runs and it stops running, staying in the chain
    };
    // The signature FindFirstMotion takes for any.
    static constexpr u32 kAnySignature = 0xFFFFFFFF;

    ActorEventMotion() = default;

    u32 GetCategory() const override { return CATEGORY_MOTION; }
    // The motion's part of the record: run state, flags, run time, signature, uncommitted time.
    void Serialize(Archive& ar) override;
    // For every motion of the chain from here: a running one adds dt to its timers.
    void ElapseTime(f32 dt) override;
    // The uncommitted time of every motion of the chain from here goes back to 0.
    void CommitElapsedTime();

    // The chain's displacement of the actor's base since each motion started (no motion turns
    // the base: the rotation is the identity).
    Pose GetBasePoseDelta(Handle<Actor>& hActor) const;
    // No motion moves the centre or the camera by itself: the identity.
    Pose GetCenterPoseDelta(Handle<Actor>&) const { return Pose::I; }
    Pose GetCameraPoseDelta(Handle<Actor>&) const { return Pose::I; }
    // The chain's velocity as a component of the class asks for it.
    Vector3 EstimateVelocity(u32 dwComponentClassID, ComponentListContext& clc) const;
    // The displacement of the base the chain will have made t seconds from now.
    Pose PredictBasePoseDelta(f32 t, ComponentListContext& clc) const;
    Pose PredictCenterPoseDelta(f32, ComponentListContext&) const { return Pose::I; }
    // Lets the chain check the evaluation it is predicted for; no motion needs to.
    void ValidateCLCMotion(ComponentListContext&) const {}

    // ((component class ID - 9000) << 16) | index: which component made a motion.
    static u32 GenSignature(u32 dwComponentClassID, u16 nIndex);
    // This motion or the first after it of the class with the signature (kAnySignature: any);
    // null when none.
    ActorEventMotion* FindFirstMotion(u32 dwClassID, u32 dwSignature);
    const ActorEventMotion* FindFirstMotion(u32 dwClassID, u32 dwSignature) const;
    // The same search, from the motion after this one.
    ActorEventMotion* FindNextMotion(u32 dwClassID, u32 dwSignature);
    // Unlinks this motion from the chain that starts at head (unchanged when it is not in it);
    // its own successor link is cleared.
    void RemoveMotion(ActorEventMotion*& pHead);
    // The next motion of the chain; null at its end.
    ActorEventMotion* NextMotion() const { return static_cast<ActorEventMotion*>(NextOf(CATEGORY_MOTION)); }

    // ActorEvent::SerializePtr for a chain of motions (an event of another family fails it).
    static void SerializePtr(ActorEventMotion*& pHead, Archive& ar);

    u8 m_nRunState = 0; // 1 while it runs: only then does time elapse
    Flags8 m_MotionFlags{0};
    f32 m_fRunTime = 0.0f;
    u32 m_dwSignature = 0;
    f32 m_fUncommitted = 0.0f; // running time since the last CommitElapsedTime

protected:
    ActorEventMotion(const ActorEventMotion&) = default;

    // This motion's own share of the chain's answers; none by default.
    virtual Vector3 BaseDelta() const { return Vector3::Zero; }
    virtual Vector3 Velocity(u32 dwComponentClassID, ComponentListContext& clc) const { return Vector3::Zero; }
    virtual Vector3 PredictedDelta(f32 t, ComponentListContext& clc) const { return Vector3::Zero; }
};

class ActorEventMotionBallistic : public ActorEventMotion
{
public:
    enum : u8
    {
        STRAIGHT = 0x1,   // no gravity nor air resistance
        KIND_MASK = 0x30, // the launch: 0x10 forward, 0x20 backward, 0x30 vertical
    };

    ActorEventMotionBallistic() = default;

    ActorEvent* Clone() const override { return new ActorEventMotionBallistic(*this); }
    u32 GetClass() const override { return ActorEventClassID::kBallistic; }
    const char* GetDescription() const override { return "Motion_Ballistic"; }
    const char* GetDescriptionShort() const override { return "Ball"; }
    // The motion's record, then direction, launch centre, flags, velocity.
    void Serialize(Archive& ar) override;
    // The velocity t seconds into the flight.
    Vector3 CalcBallisticVel(f32 t) const;

    Quat m_qDirection = Quat::I;
    Pose m_LaunchCentre = Pose::I;
    Flags8 m_BallisticFlags{0};
    Vector3 m_vVelocity = Vector3::Zero; // at the launch

protected:
    ActorEventMotionBallistic(const ActorEventMotionBallistic&) = default;
    // Where the flight has taken the base after its elapsed time.
    Vector3 BaseDelta() const override;
    // The source velocity of the evaluation.
    Vector3 Velocity(u32 dwComponentClassID, ComponentListContext& clc) const override;
    // A running flight: t (at most the transition time) more of it; a flight not yet running:
    // one launched at the next anchor event with the velocity at the current one.
    Vector3 PredictedDelta(f32 t, ComponentListContext& clc) const override;

private:
    // The flight's displacement after t seconds from the velocity.
    Vector3 Flight(const Vector3& vVelocity, f32 t) const;
};

class ActorEventMotionSwim : public ActorEventMotion
{
public:
    // m_SwimFlags: the freeform mode reads bits 1 and 2; bit 0 is set as the data says.
    enum : u8
    {
        DATA_FLAG = 0x1,
        LEVEL = 0x2,        // the swim levels its roll while the stick rests
        ROLL_BUTTONS = 0x4, // the roll buttons roll it
    };

    ActorEventMotionSwim() = default;

    ActorEvent* Clone() const override { return new ActorEventMotionSwim(*this); }
    u32 GetClass() const override { return ActorEventClassID::kSwim; }
    const char* GetDescription() const override { return "Motion_Swim"; }
    const char* GetDescriptionShort() const override { return "Swim"; }
    // The motion's record, then velocity, roll, carry, spare, roll blend, gear and flags.
    void Serialize(Archive& ar) override;

    Vector3 m_vVelocity = Vector3::Zero;
    f32 m_fRoll = 0.0f; // about the forward axis, radians
    f32 m_fCarry = 1.0f;
    f32 m_fSpare = 0.0f; // stored only
    f32 m_fRollBlend = 0.0f;
    u8 m_nGear = 0;
    Flags8 m_SwimFlags{0};

protected:
    ActorEventMotionSwim(const ActorEventMotionSwim&) = default;
    // Constant velocity over the elapsed time (nothing at zero velocity).
    Vector3 BaseDelta() const override;
    Vector3 PredictedDelta(f32 t, ComponentListContext& clc) const override;
};

class ActorEventMotionLean : public ActorEventMotion
{
public:
    enum : u32
    {
        CAMERA_FOLLOWS = 0x1,
    };

    ActorEventMotionLean() = default;

    ActorEvent* Clone() const override { return new ActorEventMotionLean(*this); }
    u32 GetClass() const override { return ActorEventClassID::kLean; }
    const char* GetDescription() const override { return "Motion_Lean"; }
    const char* GetDescriptionShort() const override { return "Lean"; }
    // The motion's record, then flags, lean and lean start.
    void Serialize(Archive& ar) override;

    Flags m_LeanFlags{0};
    Quat m_qLean = Quat::I;
    Quat m_qLeanStart = Quat::I; // the camera blends from it while an action blends

protected:
    ActorEventMotionLean(const ActorEventMotionLean&) = default;
};

class ActorEventMotionDisplace : public ActorEventMotion
{
public:
    enum : u8
    {
        NO_SLIDE_ESTIMATE = 0x1, // left out of the velocity the slide blend asks for
        SLIDE = 0x2,
    };
    // The class ID of the slide blend's component, which NO_SLIDE_ESTIMATE concerns.
    static constexpr u32 kSlideBlendClassID = 9024;

    struct DisplaceStage
    {
        Vector3 m_vVelocity = Vector3::Zero;
        f32 m_fDuration = 3.4028235e38f; // open-ended
    };

    ActorEventMotionDisplace() = default;

    ActorEvent* Clone() const override { return new ActorEventMotionDisplace(*this); }
    u32 GetClass() const override { return ActorEventClassID::kDisplace; }
    const char* GetDescription() const override { return "Motion_Displace"; }
    const char* GetDescriptionShort() const override { return "Disp"; }
    // The motion's record, then flags, the stages (i32 count, each velocity and duration) and the
    // velocity. A negative count, or one beyond the bytes left in the chunk, fails the archive.
    void Serialize(Archive& ar) override;
    // The displacement t seconds in, stage by stage; time beyond the last stage adds nothing.
    Vector3 CalcDelta(f32 t) const;
    // What a component pushes for the rest of its chain: running, of the component's signature,
    // attached at the action's start and detached at a later one's, one stage at velocity v for
    // the duration, which the velocity estimate reports. False when the stage cannot be made.
    bool InitStage(u32 dwComponentClassID, const Vector3& v, f32 fDuration);

    Flags8 m_DisplaceFlags{0};
    ReAllocArray<DisplaceStage> m_aStages;
    Vector3 m_vVelocity = Vector3::Zero; // what the velocity estimate reports

protected:
    ActorEventMotionDisplace(const ActorEventMotionDisplace&) = default;
    Vector3 BaseDelta() const override { return CalcDelta(m_fElapsed); }
    Vector3 Velocity(u32 dwComponentClassID, ComponentListContext& clc) const override;
    Vector3 PredictedDelta(f32 t, ComponentListContext& clc) const override { return CalcDelta(t); }
};
