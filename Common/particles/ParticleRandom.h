#pragma once
// The ranges every particle draw takes from the generator all particle work shares: a float range
// scales a double in [0, 1), an integer range scales a raw draw by the span, so the top of an
// integer range is drawn only when the range holds one value. Both report a reversed range and
// go on with it.

#include "Common/math/Random.h"

namespace ParticleRandom
{
inline f32 Range(RandomNumberGenerator& rng, f32 fMin, f32 fMax)
{
    VEK_ASSERT(fMin<=fMax);
    return f32(fMin + (fMax - fMin) * rng.GenerateDouble());
}

inline u32 Range(RandomNumberGenerator& rng, u32 nMin, u32 nMax)
{
    VEK_ASSERT(nMin<=nMax);
    return nMin + u32((u64(rng.GenerateUInt32()) * u64(nMax - nMin)) >> 32);
}

// A float in [0, 1).
inline f32 Unit(RandomNumberGenerator& rng)
{
    return f32(rng.GenerateDouble());
}
}
