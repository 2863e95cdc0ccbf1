#pragma once
// A sound sample (resource class 8001). The sound driver makes samples, so their data is in the
// driver's own format. For now a sample is only a resource; its sound data comes with the sound
// system.

#include "Common/resource/Resource.h"

class Sample : public Resource
{
    VEK_DECLARE_ABSTRACT_CLASS(Sample)

public:
    static constexpr u32 kClassID = 8001;
};
