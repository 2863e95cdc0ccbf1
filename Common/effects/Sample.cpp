#include "Common/effects/Sample.h"

VEK_DEFINE_ABSTRACT_CLASS(Sample, Resource, "Sample")
