#pragma once
// The console's sound driver. This build plays no audio: every operation does nothing, no
// platform sound is ever made and every scene sound is inaudible.

#include "Common/effects/SoundDriver.h"

class GCSoundDriver : public SoundDriver
{
public:
    void Initialise() override;
    void BeginFrame() override;
    void EndFrame() override;
    void SetWorldUnit(float unit) override;
    void SetDopplerEffect(float scale) override;
    void SetRollOff(float rollOff) override;
    void PlaceMicrophone(const Pose& pose, const Vector3& velocity) override;
    DriverSound* CreateSound(SceneSound* sound) override;
    float CalcAudibilityValue(SceneSound* sound) override;
    // Leaves the box as it is.
    void CalcAudibilityBounds(SceneSound* sound, AxisAlignedBoundingBox& bounds) override;
};

// A new console sound driver; null when it cannot be allocated.
SoundDriver* CreateGCSoundDriver();
