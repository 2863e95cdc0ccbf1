#include "Common/effects/Sample.h"

#include "Common/effects/SoundDriver.h"

VEK_DEFINE_ABSTRACT_CLASS(Sample, Resource, "Sample")

namespace
{
// Samples are in the sound driver's own form, so the driver makes them.
Resource* MakeSample()
{
    return GpSoundDriver ? GpSoundDriver->CreateSample() : nullptr;
}

[[maybe_unused]] const bool s_bSampleMaker = (Resource::InstallMaker(Sample::kClassID, MakeSample), true);
}
