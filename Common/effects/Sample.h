#pragma once
// A sound sample (resource class 8001). The sound driver makes samples, so their data is in the
// driver's own format; the portable sound layer asks only how long they are.

#include "Common/core/Resource.h"

class Sample : public Resource
{
    VEK_DECLARE_ABSTRACT_CLASS(Sample)

public:
    virtual u32 SamplesPerSecond() const = 0;
    // The length in samples.
    virtual u32 Samples() const = 0;
};
