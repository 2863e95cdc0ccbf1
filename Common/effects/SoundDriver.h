#pragma once
// The platform sound driver: all sound output goes through one object of this abstract class,
// held in GpSoundDriver. The portable sound layer (scene sounds, sound materials and the sound
// canvas) never plays audio itself: it asks the driver how audible a scene sound is and how far it
// can be heard, has it make a platform sound (a DriverSound) for the sound, and places, starts,
// re-levels and stops that. Samples are made by the driver as well, so their format is the
// driver's.

#include "Common/base/HeapObject.h"
#include "Common/math/Bounds.h"
#include "Common/math/Pose.h"

class Sample;
class SceneSound;

// The platform sound of one scene sound while it is audible; the scene sound owns it and deletes
// it through this class.
class DriverSound : public HeapObject
{
public:
    virtual ~DriverSound();
    // Stops playing; the portable layer deletes a sound instead.
    virtual void Stop() = 0;
    // Starts playing offset seconds into the sound.
    virtual void Play(f32 offset) = 0;
    // Seconds played so far, negative once a one-shot sound has ended. The scene's clock follows it
    // while it plays a cut-scene's sound.
    virtual f32 PlayPosition() const = 0;
    // Puts the sound at the pose, moving with the velocity.
    virtual void Place(const Pose& pose, const Vector3& velocity) = 0;
    // The level in decibels.
    virtual void SetVolume(f32 volume) = 0;
    // Plays at rate times the samples' own rate; the portable layer sets the rates when the sound
    // is made.
    virtual void SetRate(f32 rate) = 0;
    // False once a one-shot sound has ended.
    virtual bool IsPlaying() const = 0;
};

class SoundDriver : public HeapObject
{
public:
    virtual ~SoundDriver();
    virtual void Initialise() = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // Metres per world unit.
    virtual void SetWorldUnit(float unit) = 0;
    virtual void SetDopplerEffect(float scale) = 0;
    virtual void SetRollOff(float rollOff) = 0;
    // Places the listener at the pose, moving with the velocity (once a frame, at the camera).
    virtual void PlaceMicrophone(const Pose& pose, const Vector3& velocity) = 0;
    // A new, empty sample resource, or null.
    virtual Sample* CreateSample() = 0;
    // A new platform sound for the scene sound, owned by it from now on; null when none is made.
    virtual DriverSound* CreateSound(SceneSound* sound) = 0;
    // How loud the sound is where the listener stands; greater than the game's audibility
    // threshold means audible.
    virtual float CalcAudibilityValue(SceneSound* sound) = 0;
    // Fills box with the world bounds within which the sound can be heard, the empty box for a
    // sound that can never be heard: the scene files the sound by them.
    virtual void CalcAudibilityBounds(SceneSound* sound, AxisAlignedBoundingBox& box) = 0;
    // Writes a statistics text into text; the base writes the empty string.
    virtual void ReportStats(char* text);
};

extern SoundDriver* GpSoundDriver;
