#pragma once
// The console's sound driver. This build plays no audio: no platform sound is ever made, every
// scene sound rates as audibility 0.0 and can be heard nowhere (its bounds are the empty box), and
// samples keep no data and report no samples at 0 samples per second; a sample's file is still
// checked (its WAV header and sizes), so that a damaged one is refused and named.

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
    void CalcAudibilityBounds(SceneSound* sound, AxisAlignedBoundingBox& box) override;
};

// The console's samples: nothing is kept or written.
class GCSample : public Sample
{
    VEK_DECLARE_CLASS(GCSample)

public:
    // Reading checks the file's WAV header against its size; a damaged file fails the archive,
    // logged as "Sound sample <name> could not be used: <why>".
    void Serialize(Archive& ar) override;
    void SetResourceTree(ResourceTree* tree) override;
    ResourceTree* GetResourceTree() const override;
    u32 SamplesPerSecond() const override { return 0; }
    u32 Samples() const override { return 0; }

    static ResourceTree* sm_pResourceTree; // the class's one tree
};

// A new console sound driver; null when it cannot be allocated.
SoundDriver* CreateGCSoundDriver();
