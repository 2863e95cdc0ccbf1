#include "Common/geometry/SecondaryController.h"

VEK_DEFINE_ABSTRACT_CLASS(SecondaryController, BaseController, "Secondary Controller")
