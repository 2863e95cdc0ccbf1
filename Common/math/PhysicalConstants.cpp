/*
 * Holds the values of the world's gravity vector and air-resistance factor that the header
 * declares.
 */
#include "Common/math/PhysicalConstants.h"

#include <bit>

const Vector3 PhysicalConstants::Gravity(0.0f, 0.0f, std::bit_cast<f32>(0xC4754001u));
const f32 PhysicalConstants::AirResistance = 0.15f;
