#pragma once
// A sound sample (resource class 8001, folder "Sounds"). The sound driver makes samples, so their
// data is in the driver's own format; the portable layer asks only their rate and length.

#include "Common/resource/Resource.h"

class Sample : public Resource
{
    VEK_DECLARE_ABSTRACT_CLASS(Sample)

public:
    static constexpr u32 kClassID = 8001;

    // The rate of the sample's data; 0 for a sample without data.
    virtual u32 SamplesPerSecond() const = 0;
    // The length of the sample's data in samples.
    virtual u32 Samples() const = 0;
};
