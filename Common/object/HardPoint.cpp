/*
 * Registers HardPoint as a concrete object class under its class ID.
 */
#include "Common/object/HardPoint.h"

VEK_DEFINE_CLASS(HardPoint, PR_Object, CLASS_HARD_POINT, "HardPoint")
