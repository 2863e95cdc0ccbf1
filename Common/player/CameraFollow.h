#pragma once
// The follow modes of the camera (10, and 17, the extended follow): the camera takes its pose
// from the camera animation associated with the animation its main target character plays,
// sampled in step with the character (through its blend and across a running transition), lets
// the look-at point trail the character on a leash, lets the character's movement mode turn the
// view and, extended, shifts the view sideways to frame a second target.

#include "Common/object/Handle.h"
#include "Common/scene/Camera.h"

class BaseObject;

class CameraFollow
{
public:
    // One step of a follow mode into the camera's current pose. A main target that is no actor
    // only moves the look-at point to its centre; an actor without a playing animation, bones or
    // a current blend leaves the pose as it is.
    static void FollowTarget(Camera& camera, f32 dt, bool bExtended);
    // Moves point toward where it trails previous: damped by the camera tuning each step (dt is
    // not used), at most the leash behind, and, when the camera tests the world, short of what
    // lies between the main target and it.
    static void LazyTarget(Camera& camera, f32 dt, const Vector3& previous, Vector3& point);
    // The filter of the camera's world tests (data: a handle to the followed object): false for
    // the followed object itself, for objects whose flags variable marks them transparent to
    // the camera, and for what the followed object carries.
    static bool LazyTargetCollisionCB(Handle<BaseObject> object, void* data);

    // The object-flags variable and its bit that lets the camera see through an object.
    static constexpr int kObjectFlagsVar = 20;
    static constexpr u32 kCameraTransparent = 0x40;
};
