/*
 * Turns the generator's uniform floats into unit vectors, either on the circle or on the sphere at
 * a drawn height with a fixed or drawn azimuth.
 */
#include "Common/math/Random.h"

namespace
{
constexpr f32 kTwoPi = 6.2831855f;

Vector3 AtHeight(f32 z, f32 angle)
{
    // r is the radius of the circle at height z on the unit sphere, so the result has unit length
    // as long as z lies in [-1, 1].
    const f32 r = vek_sqrt(1.0f - z * z);
    return Vector3(r * std::cos(angle), r * std::sin(angle), z);
}
}

Vector2 RandomNumberGenerator::MakeVector2()
{
    const f32 angle = kTwoPi * Float();
    return Vector2(std::cos(angle), std::sin(angle));
}

Vector3 RandomNumberGenerator::MakeVector3(f32 zMin, f32 zMax, f32 turns)
{
    return AtHeight(FloatRange(zMin, zMax), kTwoPi * turns);
}

Vector3 RandomNumberGenerator::MakeVector3(f32 zMin, f32 zMax)
{
    const f32 z = FloatRange(zMin, zMax);
    return AtHeight(z, kTwoPi * Float());
}
