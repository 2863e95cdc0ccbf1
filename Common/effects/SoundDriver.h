#pragma once
// The platform sound driver: all sound output goes through one object of this abstract class,
// held in GpSoundDriver. The portable sound layer asks it how audible a scene sound is, to make a
// platform sound for it, and to place, start and stop that sound; samples are made by the driver
// too, so their format is the driver's.

#include "Common/core/HeapObject.h"

class AxisAlignedBoundingBox;
class DriverSound;
class Pose;
class Sample;
class SceneSound;
class Vector3;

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
    // The listener's place and velocity, once per rendered frame.
    virtual void PlaceMicrophone(const Pose& pose, const Vector3& velocity) = 0;
    // A new, empty sample resource, or null.
    virtual Sample* CreateSample() = 0;
    // A new platform sound owned by the scene sound, or null.
    virtual DriverSound* CreateSound(SceneSound* sound) = 0;
    // How audible the scene sound is; greater than the audibility threshold means audible.
    virtual float CalcAudibilityValue(SceneSound* sound) = 0;
    // The world box within which the scene sound can be heard.
    virtual void CalcAudibilityBounds(SceneSound* sound, AxisAlignedBoundingBox& bounds) = 0;
    // Writes a statistics text into text; the base writes the empty string.
    virtual void ReportStats(char* text);
};

// The platform sound of one scene sound, owned by it.
class DriverSound : public HeapObject
{
public:
    virtual ~DriverSound();
    // Starts playing offset seconds into the sound.
    virtual void Play(float offset) = 0;
    virtual void Place(const Pose& pose, const Vector3& velocity) = 0;
    virtual void SetVolume(float volume) = 0;
    // False once a sound that does not loop has ended.
    virtual bool IsPlaying() = 0;
};

extern SoundDriver* GpSoundDriver;
