#pragma once
// Steering and speed-state helpers: how the move actions, path following, forced movement and the
// fight moves turn the skeleton's AI section into virtual-stick values. An AI-driven actor moves
// only through its pad, so slowing down, speeding up or keeping a speed is a stick method of the
// actor's current macro state (0-7, below) applied to the input state its controller hands the
// actor; turning toward a point is a sideways push of the stick.
//
// Stick methods: 0 magnitude 0; 1 just below the current state's zone (ring start - 0.05, not
// below 0); 2 just above it (ring end + 0.05, not above 1); 3 release AI input commands 1 and 0,
// press 0, set the pressed flag; 4 with the flag set, release 0 and 1, press 1, clear the flag;
// 5 half the ring's width; 6 release command 1, set the flag; 7 set the flag; others nothing.
// The pressed flag is the caller's, kept between frames. No method touches the stick angle.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class Actor;
class InputState;
class RandomNumberGenerator;

// The generator every caller of these helpers draws from. It is seeded from the game clock
// (seconds x 500, truncated) at its first draw, so that under a fixed-step clock runs repeat.
RandomNumberGenerator& AIMovement_G_rnd();
// Seeds the generator (tests); its next draw then goes on from this seed.
void AIMovement_Seed(u32 dwSeed);

// A random stick value (an angle in turns or a magnitude) in hundredths, from min up to below max;
// when min is not below max the range wraps through 0 as an angle does, giving values from
// min - 1 up to below max.
f32 CalculateRandomStickValueWithinBounds(f32 fMin, f32 fMax);

// 0 when current is the wanted macro state, 1 when the wanted one is faster, 2 when it is slower
// (of 0-3 the lower number is the faster; any wanted state of 4 or more counts as faster).
u8 IsAFasterForwardState(u8 iCurrent, u8 iWanted);
// The angle between the facing and a bearing in [0, 2pi).
f32 CalcAngleFromBearing(f32 fBearing);
// Whether the macro state's record lets the actor run at the bearing (within its threshold heading
// angle); true, logged, without a record.
bool SpeedStateOKForCurrentBearing(Handle<Actor> hActor, u8 iMacroState, f32 fBearing);

// The current macro state's keep, slow-down or speed-up method applied to the stick; nothing
// without a record.
void GetCurrentSpeedStick(Handle<Actor> hActor, InputState& input, bool& bPressed);
void GetDecreasedSpeedStick(Handle<Actor> hActor, InputState& input, bool& bPressed);
void GetIncreasedSpeedStick(Handle<Actor> hActor, InputState& input, bool& bPressed);
// One stick method (see the top of this file).
void ApplyMethodToJoystick(Handle<Actor> hActor, InputState& input, u8 iMethod, bool& bPressed);
// One step toward the wanted macro state: the current state's speed-up, keep or slow-down method.
void ForceCharacterIntoState(Handle<Actor> hActor, u8 iWanted, InputState& input, bool& bPressed);

// The turn that faces the point from the actor's centre: pitch (not wrapped) and yaw in [0, 2pi),
// the point to the right for a yaw below pi.
void GetRequiredPitchAndYaw(Handle<Actor> hActor, const Vector3& target, f32& fPitch, f32& fYaw);
// True when the actor faces the point within the tolerance (radians, either side); otherwise the
// stick goes sideways toward it (0.25 or 0.75 turn), its magnitude raised by the yaw's share of a
// quarter turn up to 1, and false.
bool RotateTowardsTarget(Handle<Actor> hActor, const Vector3& target, InputState& input, f32 fTolerance);
