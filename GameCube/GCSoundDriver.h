#pragma once
// The console's sound driver. This build plays no audio: every operation does nothing, no
// platform sound is ever made and every scene sound is inaudible.

#include "Common/effects/Sample.h"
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
    Sample* CreateSample() override;
    DriverSound* CreateSound(SceneSound* sound) override;
    float CalcAudibilityValue(SceneSound* sound) override;
    // Leaves the box as it is.
    void CalcAudibilityBounds(SceneSound* sound, AxisAlignedBoundingBox& bounds) override;
};

// The console's samples: nothing is read, and a sample has no samples at 0 per second.
class GCSample : public Sample
{
    VEK_DECLARE_CLASS(GCSample)

public:
    void Serialize(Archive& ar) override;
    void SetResourceTree(ResourceTree* tree) override;
    ResourceTree* GetResourceTree() const override;
    u32 SamplesPerSecond() const override;
    u32 Samples() const override;

    static ResourceTree* sm_pResourceTree; // the class's one tree
};

// A new console sound driver; null when it cannot be allocated.
SoundDriver* CreateGCSoundDriver();
