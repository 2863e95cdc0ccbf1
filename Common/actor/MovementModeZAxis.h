#pragma once
// MovementModeZAxis: the common part of the movement modes that steer an actor about the vertical
// axis (walking and flight). For now it gives the torso twist its answer; the modes' records,
// steering and camera rules come with the actor's state machine.

#include "Common/anim/MotionRecords.h"

class MovementModeAxis : public MovementMode
{
    VEK_DECLARE_ABSTRACT_CLASS(MovementModeAxis)
};

class MovementModeZAxis : public MovementModeAxis
{
    VEK_DECLARE_ABSTRACT_CLASS(MovementModeZAxis)

    // The heading is the yaw of the actor's bone its skeleton's torso-twist settings name, the
    // twist how far the actor's direction is turned from it. Without settings it answers and
    // leaves both as they were; an owner that is not an actor, or a heading bone not built, gets
    // no answer.
    bool GetTorsoTwist(const Handle<AnimObject>& hActor, f32& fHeading, f32& fTwist) const override;
};
