#pragma once
// The engine's random numbers: a 32-bit linear congruential generator. Every user owns its own
// generator, so one user's draws never disturb another's sequence, and a generator seeded with
// Seed() repeats its sequence from run to run.

#include "Common/base/Diagnostics.h"
#include "Common/math/Vector.h"

class RandomNumberGenerator
{
public:
    // A default-constructed generator starts from the standard seed.
    RandomNumberGenerator() : m_dwState(kStandardSeed) {}
    explicit RandomNumberGenerator(u32 seed) : m_dwState(seed) {}

    void Seed() { m_dwState = kStandardSeed; }

    // Advances the state and returns the new state.
    u32 GenerateUInt32()
    {
        m_dwState = m_dwState * 1103515245u + 12345u;
        return m_dwState;
    }
    // The new state scaled into [0, 1), exactly.
    f64 GenerateDouble() { return f64(GenerateUInt32()) * (1.0 / 4294967296.0); }
    // GenerateDouble rounded to single precision: [0, 1], since the top states round up to 1.
    f32 Float() { return f32(GenerateDouble()); }
    f32 FloatRange(f32 fMin, f32 fMax)
    {
        VEK_ASSERT(fMin<=fMax);
        return fMin + (fMax - fMin) * Float();
    }
    // An integer in [dwMin, dwMax), or dwMin when the two are equal; one draw either way.
    u32 UInt32Range(u32 dwMin, u32 dwMax)
    {
        VEK_ASSERT(dwMin<=dwMax);
        return dwMin + u32((u64(GenerateUInt32()) * u64(dwMax - dwMin)) >> 32);
    }

    // A unit 2D vector at a random angle (one draw).
    Vector2 MakeVector2();
    // A unit vector whose z is drawn uniformly from [zMin, zMax] (within [-1, 1]), at the given
    // azimuth in turns (one draw) or at a random azimuth (two draws, z first).
    Vector3 MakeVector3(f32 zMin, f32 zMax, f32 turns);
    Vector3 MakeVector3(f32 zMin, f32 zMax);

    u32 m_dwState;

private:
    static constexpr u32 kStandardSeed = 0x12345678;
};
