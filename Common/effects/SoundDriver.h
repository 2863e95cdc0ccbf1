#pragma once
// The platform sound driver: all sound output goes through one object of this abstract class,
// held in GpSoundDriver. Samples are made by the driver, so their format is the driver's. For now
// it offers only what start-up and the frame need (its settings, its frame and samples); placing
// and playing scene sounds come with the sound system.

#include "Common/base/HeapObject.h"
#include "Common/math/Pose.h"

class Sample;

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
    // A new, empty sample resource, or null.
    virtual Sample* CreateSample() = 0;
    // Writes a statistics text into text; the base writes the empty string.
    virtual void ReportStats(char* text);
    // Places the listener at the pose, moving with the velocity; the base places nothing.
    virtual void PlaceMicrophone(const Pose& pose, const Vector3& velocity) {}
};

extern SoundDriver* GpSoundDriver;
