#pragma once
// A unit direction that drifts smoothly from one random target direction to the next.

#include "Common/math/Random.h"

class Matrix3;

class RandomBlendNormal
{
public:
    Vector3 m_vecNormal; // current direction
    Vector3 m_vecAxis;   // rotation axis toward the current target
    f32 m_fAngle;        // rotation angle from the direction at the choice to the target
    f32 m_fTime;         // seconds since the current target was chosen

    // Points up and makes the next Animate choose a target at once.
    void Init();
    // Turns the direction by dt / period of the angle toward the current target, first choosing
    // a new target once more than period has passed since the last choice. A period below 0.01
    // jumps straight to a fresh target. Targets have heights within [zMin, zMax] in the frame of
    // m (whose rotation turns them into the space of the direction), or in that space when m is
    // null. Always true.
    bool Animate(f32 dt, f32 period, RandomNumberGenerator& rng, f32 zMin, f32 zMax, const Matrix3* m);
};
