#pragma once
// The console's sound driver. This build plays no audio: every operation does nothing.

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
    Sample* CreateSample() override;
};

// The console's samples: nothing is read.
class GCSample : public Sample
{
    VEK_DECLARE_CLASS(GCSample)

public:
    void Serialize(Archive& ar) override;
    void SetResourceTree(ResourceTree* tree) override;
    ResourceTree* GetResourceTree() const override;

    static ResourceTree* sm_pResourceTree; // the class's one tree
};

// A new console sound driver; null when it cannot be allocated.
SoundDriver* CreateGCSoundDriver();
