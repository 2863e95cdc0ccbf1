#include "Common/water/Noise.h"

#include <cmath>

#include "Common/math/Random.h"

u32 Noise::p[Noise::kTable];
f32 Noise::g3[Noise::kTable][3];
bool Noise::m_bSetup = false;

namespace
{
constexpr int BM = Noise::B - 1;

// The lattice cell (b0, b0 + 1, both modulo 256) and the fractions from each (r0, r1) of one
// coordinate. The cell comes from the integer part truncated toward zero; a float too large for
// an int is a whole number, whose cell is its value modulo 256 (and a value that is no number
// takes cell 0).
struct Lattice
{
    explicit Lattice(f32 v)
    {
        const f32 t = v + Noise::N;
        if (std::fabs(t) < 2147483648.0f)
        {
            const int whole = int(t);
            b0 = whole & BM;
            r0 = t - f32(whole);
        }
        else
        {
            b0 = std::isfinite(t) ? int(std::fmod(t, f32(Noise::B))) & BM : 0;
            r0 = 0.0f;
        }
        b1 = (b0 + 1) & BM;
        r1 = r0 - 1.0f;
        s = r0 * r0 * (3.0f - 2.0f * r0);
    }

    int b0, b1;
    f32 r0, r1;
    f32 s; // the fade weight of r0
};

f32 Lerp(f32 f, f32 a, f32 b)
{
    return a + f * (b - a);
}

f32 At(const f32* g, f32 x, f32 y, f32 z)
{
    return x * g[0] + y * g[1] + z * g[2];
}
}

void Noise::Init(u16)
{
    if (m_bSetup)
        return;
    static RandomNumberGenerator s_rng;
    s_rng.Seed();
    for (int i = 0; i < B; ++i)
    {
        p[i] = u32(i);
        for (f32& c : g3[i])
            c = f32(int(s_rng.GenerateUInt32() & (B + B - 1)) - B) / f32(B);
        const f32 length = std::sqrt(g3[i][0] * g3[i][0] + g3[i][1] * g3[i][1] + g3[i][2] * g3[i][2]);
        if (length != 0.0f)
            for (f32& c : g3[i])
                c = c / length;
    }
    for (int i = B - 1; i > 0; --i)
    {
        const u32 j = s_rng.GenerateUInt32() & BM;
        const u32 k = p[i];
        p[i] = p[j];
        p[j] = k;
    }
    for (int i = 0; i < B + 2; ++i)
    {
        p[B + i] = p[i];
        for (int c = 0; c < 3; ++c)
            g3[B + i][c] = g3[i][c];
    }
    m_bSetup = true;
}

f32 Noise::CalcNoise(const Vector3& v)
{
    const Lattice x(v.x), y(v.y), z(v.z);
    const u32 i = p[x.b0];
    const u32 j = p[x.b1];
    const u32 b00 = p[i + y.b0];
    const u32 b10 = p[j + y.b0];
    const u32 b01 = p[i + y.b1];
    const u32 b11 = p[j + y.b1];

    // The two faces of the cell at z's lower and upper lattice planes, then between them.
    f32 face[2];
    const int bz[2] = {z.b0, z.b1};
    const f32 rz[2] = {z.r0, z.r1};
    for (int k = 0; k < 2; ++k)
    {
        const f32 a = Lerp(x.s, At(g3[b00 + bz[k]], x.r0, y.r0, rz[k]), At(g3[b10 + bz[k]], x.r1, y.r0, rz[k]));
        const f32 b = Lerp(x.s, At(g3[b01 + bz[k]], x.r0, y.r1, rz[k]), At(g3[b11 + bz[k]], x.r1, y.r1, rz[k]));
        face[k] = Lerp(y.s, a, b);
    }
    return Lerp(z.s, face[0], face[1]);
}

f32 Noise::CalcNoise(const Vector3& v, u8 octaves, f32 persistence)
{
    Vector3 q = v;
    f32 n = CalcNoise(q);
    f32 amplitude = persistence;
    for (int i = 1; i < octaves; ++i)
    {
        q = q * 2.0f;
        n += amplitude * CalcNoise(q);
        amplitude *= persistence;
    }
    return n;
}
