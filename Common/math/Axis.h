#pragma once
// Axis numbers shared by the vector, quaternion, matrix and bounds code.

#include "Common/base/Types.h"

enum AXIS : u8
{
    X_AXIS = 0,
    Y_AXIS = 1,
    Z_AXIS = 2
};
