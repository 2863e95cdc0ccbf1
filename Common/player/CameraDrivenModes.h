#pragma once
// The camera modes driven by something other than a followed character: its own camera animation
// played in step with its first target's animation (8), the player's lock-on aim (9), its own
// animation placed on the target (12), an object's pose or reference point (13, and 14 watched
// from a fixed eye) and an object watched from an animated eye (15). Each writes the camera's
// current pose; a target missing or of the wrong kind leaves it as it is.

#include "Common/scene/Camera.h"

class CameraDrivenModes
{
public:
    // Mode 8: the camera animation associated with the first target's animation, at its time and
    // placed on its pose (in world space without an animated target).
    static void ProcessAnimation(Camera& camera, f32 dt);
    // Mode 9: the eye at the first target's lock-on aim origin, looking along the aim.
    static void LookAt(Camera& camera, f32 dt);
    // Mode 12: the camera's animation placed on the first target (world space without one); zoom,
    // roll and field of view of the fixed pose.
    static void AnimTarget(Camera& camera, f32 dt);
    // Mode 13: the first target's pose, or an animated target's reference point; zoom, roll and
    // field of view of the fixed pose.
    static void ObjTarget(Camera& camera, f32 dt);
    // Mode 14: mode 13 watched from the fixed eye position.
    static void ObjTargetFromEye(Camera& camera, f32 dt);
    // Mode 15: mode 13 watched from the eye of the camera's animation, placed on the second target
    // (the first when there is one only).
    static void ObjTargetEyeAnim(Camera& camera, f32 dt);
};
