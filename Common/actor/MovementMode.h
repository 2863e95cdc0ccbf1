#pragma once
// The movement modes of the actor's states and their tuning items. A state's mode says how the
// stick steers an actor in the state (its desired direction), how the follow camera turns and
// where the torso twists; modes select per-skeleton tuning (pitch limits, damping, the terrain
// search) from the skeleton's item table, blended across a running transition between the item
// of the state left and that of the state entered.
//
// None does not steer; Upright (walking) turns about the vertical axis and pitches the camera
// with the terrain ahead; Ballistic (flight) steers as Upright and pitches the camera with the
// flight path; Climbing keeps the actor's facing; Freeform (swimming) pitches, turns and rolls.
// Every mode is constant data and keeps nothing per actor.

#include "Common/anim/MotionRecords.h"
#include "Common/math/Quat.h"

class Actor;
class Class;

// ---- Tuning items ----

class MMItemAxis : public MMItem
{
    VEK_DECLARE_ABSTRACT_CLASS(MMItemAxis)

    // The name, then from project 135 the damping, from 126 rate and limits, from 156 the
    // lock-on limits.
    void Serialize(Archive& ar) override;
    // The damping, rate and limits.
    bool NumbersInReach() const override;

    f32 m_fPitchDamping = 0.9f;
    f32 m_fPitchRate = 1.5707964f;      // radians per second
    f32 m_fPitchMin = 0.0f;             // radians
    f32 m_fPitchMax = -0.87266463f;     // -50 degrees
    f32 m_fPitchLockonMin = -1.0471976f; // -60 degrees
    f32 m_fPitchLockonMax = 1.0471976f;  // 60 degrees
};

class MMItemZAxis : public MMItemAxis
{
    VEK_DECLARE_ABSTRACT_CLASS(MMItemZAxis)
};

class MMItemUpright : public MMItemZAxis
{
    VEK_DECLARE_CLASS(MMItemUpright)

    enum : u8
    {
        INVERTED_SEARCH = 0x1, // the terrain search looks up from below
    };

    // The axis record, then from project 126 flags, mid pitch and the search sizes, from 154 the
    // centre height, from 155 the raise.
    void Serialize(Archive& ar) override;
    // The axis's numbers, the mid pitch, the centre height and the search sizes.
    bool NumbersInReach() const override;

    Flags8 m_Flags{0};
    f32 m_fPitchMid = -0.17453292f; // -10 degrees
    f32 m_fCenterHeight = 100.0f;   // world units, as the actor's position
    f32 m_fSearchDist = 100.0f;
    f32 m_fSearchWidth = 40.0f;
    f32 m_fSearchDrop = 100.0f;
    f32 m_fSearchRaise = 100.0f;
};

class MMItemBallistic : public MMItemZAxis
{
    VEK_DECLARE_CLASS(MMItemBallistic)
};

class MMItemClimbing : public MMItemAxis
{
    VEK_DECLARE_CLASS(MMItemClimbing)
};

// Stores its name only.
class MMItemFreeform : public MMItem
{
    VEK_DECLARE_CLASS(MMItemFreeform)
};

// The tuning accessors handed to GetMMInfoBlendedFloat: one member of an item of their class.
using MMItemAccessor = f32 (*)(const MMItem& item);
f32 GetPitchDampingCB(const MMItem& item);
f32 GetPitchRateCB(const MMItem& item);
f32 GetPitchMinCB(const MMItem& item);
f32 GetPitchMaxCB(const MMItem& item);
f32 GetPitchLockonMinCB(const MMItem& item);
f32 GetPitchLockonMaxCB(const MMItem& item);
f32 GetPitchMidCB(const MMItem& item);
f32 GetCenterHeightCB(const MMItem& item);
f32 GetSearchDistCB(const MMItem& item);
f32 GetSearchRaiseCB(const MMItem& item);
f32 GetSearchDropCB(const MMItem& item);
f32 GetSearchWidthCB(const MMItem& item);

// ---- Modes ----

class MovementModeNone : public MovementMode
{
    VEK_DECLARE_CLASS(MovementModeNone)

    MovementModeNone() = default;
    MovementMode* Clone() const override { return new MovementModeNone(*this); }
    bool UpdateDesiredDirection(const Handle<AnimObject>& hActor, InputState& input, Quat& qDesired) const override;
    bool GetCameraDir(const Handle<AnimObject>& hActor, f32 fDT, const Vector3& vTarget, const Quat& qCurrent,
                      Quat& qResult) const override;
};

class MovementModeAxis : public MovementMode
{
    VEK_DECLARE_ABSTRACT_CLASS(MovementModeAxis)

protected:
    MovementModeAxis() = default;
    MovementModeAxis(const MovementModeAxis&) = default;
};

// Steering about the vertical axis: the rule of Upright and Ballistic.
class MovementModeZAxis : public MovementModeAxis
{
    VEK_DECLARE_ABSTRACT_CLASS(MovementModeZAxis)

    // The mode's record, then the controller map.
    void Serialize(Archive& ar) override;
    // Hold facing; else, in this order: toward the lock-on point just left, the stick dead (the
    // yaw kept), locked on (toward the target offset by the stick), no map (false), the map's
    // turn rate. The result keeps only a yaw.
    bool UpdateDesiredDirection(const Handle<AnimObject>& hActor, InputState& input, Quat& qDesired) const override;
    // Locked on: the stick's angle turned back (2 pi x -angle), else 0; always an answer.
    bool GetLockonRotation(const Handle<AnimObject>& hActor, InputState& input, f32& fRotation) const override;
    // The heading is the yaw of the actor's bone its skeleton's torso-twist settings name, the
    // twist how far the actor's direction is turned from it. Without settings it answers and
    // leaves both as they were; an owner that is not an actor, or a heading bone not built, gets
    // no answer.
    bool GetTorsoTwist(const Handle<AnimObject>& hActor, f32& fHeading, f32& fTwist) const override;
    // The lean, then the yaw toward the target (pitch toward it within the lock-on limits) or by
    // what the actor still has to turn.
    bool GetCameraDir(const Handle<AnimObject>& hActor, f32 fDT, const Vector3& vTarget, const Quat& qCurrent,
                      Quat& qResult) const override;
    int LargestControllerMap() const override { return m_iControllerMap; }
    void ConvertFromState(bool bHoldFacing, s8 nMap) override;

    s8 m_iControllerMap = -1; // in the skeleton's maps; -1 none

protected:
    MovementModeZAxis() = default;
    MovementModeZAxis(const MovementModeZAxis&) = default;
};

class MovementModeUpright : public MovementModeZAxis
{
    VEK_DECLARE_CLASS(MovementModeUpright)

    MovementModeUpright() = default;
    MovementMode* Clone() const override { return new MovementModeUpright(*this); }
    // The Z-axis record, then from project 125 the item index.
    void Serialize(Archive& ar) override;
    // The Z-axis camera, then (not locked on) its pitch damped toward CalcPitch within the pitch
    // rate.
    bool GetCameraDir(const Handle<AnimObject>& hActor, f32 fDT, const Vector3& vTarget, const Quat& qCurrent,
                      Quat& qResult) const override;
    int GetMMItemIdx() const override { return m_iMMItem; }

    // The camera pitch the terrain ahead of the actor asks for: a ray ahead along the desired
    // direction; when it is clear, a box search below its end for the nearest ground, whose depth
    // chooses between the pitch limits and the mid pitch.
    f32 CalcPitch(Actor& actor, f32 fDT) const;

    s16 m_iMMItem = -1;
};

class MovementModeBallistic : public MovementModeZAxis
{
    VEK_DECLARE_CLASS(MovementModeBallistic)

    MovementModeBallistic() = default;
    MovementMode* Clone() const override { return new MovementModeBallistic(*this); }
    void Serialize(Archive& ar) override;
    // The Z-axis camera, then (not locked on) its pitch damped toward the flight path's.
    bool GetCameraDir(const Handle<AnimObject>& hActor, f32 fDT, const Vector3& vTarget, const Quat& qCurrent,
                      Quat& qResult) const override;
    int GetMMItemIdx() const override { return m_iMMItem; }

    s16 m_iMMItem = -1;
};

class MovementModeClimbing : public MovementModeAxis
{
    VEK_DECLARE_CLASS(MovementModeClimbing)

    MovementModeClimbing() = default;
    MovementMode* Clone() const override { return new MovementModeClimbing(*this); }
    // The mode's record, then from project 125 the item index.
    void Serialize(Archive& ar) override;
    // Hold facing; else toward the lock-on target, else the actor's own yaw. The stick never turns
    // a climber.
    bool UpdateDesiredDirection(const Handle<AnimObject>& hActor, InputState& input, Quat& qDesired) const override;
    // The lean; then, locked on, the yaw toward the target (true); otherwise false.
    bool GetCameraDir(const Handle<AnimObject>& hActor, f32 fDT, const Vector3& vTarget, const Quat& qCurrent,
                      Quat& qResult) const override;
    int GetMMItemIdx() const override { return m_iMMItem; }

    s16 m_iMMItem = -1;
};

class MovementModeFreeform : public MovementMode
{
    VEK_DECLARE_CLASS(MovementModeFreeform)

    MovementModeFreeform() = default;
    MovementMode* Clone() const override { return new MovementModeFreeform(*this); }
    // The mode's record, then from project 125 the item index, the pitch and yaw maps, from 34
    // the levelling and roll rates, from 39 the levelling's least share.
    void Serialize(Archive& ar) override;
    // Hold facing; else the pitch and yaw of the desired direction relative to the actor turned
    // by the two maps, the swim levelled when the stick rests or rolled by the roll buttons, the
    // pitch within 80 degrees.
    bool UpdateDesiredDirection(const Handle<AnimObject>& hActor, InputState& input, Quat& qDesired) const override;
    // A double tap of command bit 2 within half a second raises the swim gear; the taps are used.
    bool UpdateButtonTrigger(const Handle<AnimObject>& hActor, InputState& input) const override;
    // The lean, then the turn still between the actor and its desired direction.
    bool GetCameraDir(const Handle<AnimObject>& hActor, f32 fDT, const Vector3& vTarget, const Quat& qCurrent,
                      Quat& qResult) const override;
    int GetMMItemIdx() const override { return m_iMMItem; }
    int LargestControllerMap() const override { return m_iPitchMap > m_iYawMap ? m_iPitchMap : m_iYawMap; }

    s16 m_iMMItem = -1;
    s8 m_iPitchMap = -1;
    s8 m_iYawMap = -1;
    f32 m_fLevelRate = 0.7853982f; // radians per second
    f32 m_fRollRate = 1.5707964f;  // radians per second
    f32 m_fLevelMinScale = 0.35f;  // the levelling's least share of its full rate

private:
    // The level the stick rests at: the roll toward the world's up, at most its rate.
    f32 LevelRoll(const Quat& qActor, f32 dt) const;
};

// ---- Rules shared by the modes ----

// The actor a mode is asked about; null for any other object.
Actor* ModeActor(const Handle<AnimObject>& hActor);
// The base rule of the desired direction: with hold facing the actor's facing (during a running
// transition blended from the direction saved at its start); false without.
bool HoldFacingDirection(const MovementMode& mode, const Actor& actor, Quat& qDesired);
// The base camera rule: an active lean motion turns the result (true); false without one.
bool LeanCameraDir(const Actor& actor, Quat& qResult);
// A tuning value for the actor in the mode's state: the default, or the accessor's value of the
// mode's item when it is of the class; during a running transition moved toward the value of the
// item of the state left by the transition's t.
f32 GetMMInfoBlendedFloat(const MovementMode& mode, const Actor& actor, MMItemAccessor pfnGet, const Class* pItemClass,
                          f32 fDefault);
// The turn rate of controller map iMap for the stick (no heading, mirrored with the actor's
// state); 0 for a negative map or one beyond the skeleton's.
f32 MapTurnRate(const Actor& actor, int iMap, const InputState& input);
// The camera's pitch damped toward the target and kept within the rate.
f32 DampedPitch(const MovementMode& mode, const Actor& actor, f32 fCurrent, f32 fTarget, f32 fDT);
// The result rebuilt with the pitch replaced.
Quat WithPitch(const Quat& q, f32 fPitch);
