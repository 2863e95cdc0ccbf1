#pragma once
// Physical constants of the world (Z-up, lengths in centimetres).

#include "Common/math/Vector.h"

class PhysicalConstants
{
public:
    // (0, 0, -981.00006) centimetres per second squared.
    static const Vector3 Gravity;
    // The air resistance of ballistic flight: the share of horizontal speed lost per second.
    static const f32 AirResistance;
};
