#pragma once
// Noise: the smooth pseudo-random field behind the noise kind of water effect. Classic 3D
// gradient noise over a 256-entry permutation and gradient table, plus a fractal sum of octaves.
// The tables are static, built once from a generator seeded with its standard seed, so the field
// is the same in every run; an instance holds nothing.

#include "Common/base/Types.h"
#include "Common/math/Vector.h"

class Noise
{
public:
    static constexpr int B = 256;       // lattice cells per axis before the pattern repeats
    static constexpr int kTable = B + B + 2;
    static constexpr f32 N = 4096.0f;   // added to each coordinate before its cell is taken

    // Builds the tables the first time it is called; the argument is not used.
    static void Init(u16);

    // The noise at v: 0 at lattice points, within about [-1, 1] elsewhere.
    static f32 CalcNoise(const Vector3& v);
    // The fractal sum n(v) + P n(2v) + P^2 n(4v) ... over the octaves (0 or 1 octaves: n(v)).
    static f32 CalcNoise(const Vector3& v, u8 octaves, f32 persistence);

    // p: a permutation of 0-255 followed by a copy of its first 258 entries; g3: unit gradients
    // laid out the same way.
    static u32 p[kTable];
    static f32 g3[kTable][3];
    static bool m_bSetup;
};
