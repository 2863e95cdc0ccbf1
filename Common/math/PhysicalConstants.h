#pragma once
// Physical constants of the world (Z-up, lengths in centimetres).

#include "Common/math/Vector.h"

class PhysicalConstants
{
public:
    // (0, 0, -981.00006) centimetres per second squared.
    static const Vector3 Gravity;
};
