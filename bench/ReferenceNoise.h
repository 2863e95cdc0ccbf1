#pragma once
// An independent, straightforward form of the classic 3D gradient noise, written as its textbook
// reference is, to hold the water's noise field against: the same generator (a 32-bit linear
// congruential one from the standard seed 0x12345678) fills the same 256-entry permutation and
// gradient tables, and a sample is eight gradient dot products blended by the s-curve. It takes
// nothing from the engine.

#include <cmath>
#include <cstdint>

class ReferenceNoise
{
public:
    ReferenceNoise()
    {
        std::uint32_t seed = 0x12345678u;
        auto random = [&seed] { return seed = seed * 1103515245u + 12345u; };
        int i = 0;
        for (i = 0; i < B; i++)
        {
            p[i] = i;
            for (int j = 0; j < 3; j++)
                g3[i][j] = (float)((int)(random() % (B + B)) - B) / B;
            normalize3(g3[i]);
        }
        while (--i)
        {
            const int k = p[i];
            const int j = (int)(random() % B);
            p[i] = p[j];
            p[j] = k;
        }
        for (i = 0; i < B + 2; i++)
        {
            p[B + i] = p[i];
            for (int j = 0; j < 3; j++)
                g3[B + i][j] = g3[i][j];
        }
    }

    float noise3(const float vec[3]) const
    {
        int bx0, bx1, by0, by1, bz0, bz1;
        float rx0, rx1, ry0, ry1, rz0, rz1;
        setup(vec[0], bx0, bx1, rx0, rx1);
        setup(vec[1], by0, by1, ry0, ry1);
        setup(vec[2], bz0, bz1, rz0, rz1);

        const int i = p[bx0];
        const int j = p[bx1];
        const int b00 = p[i + by0];
        const int b10 = p[j + by0];
        const int b01 = p[i + by1];
        const int b11 = p[j + by1];

        const float t = s_curve(rx0);
        const float sy = s_curve(ry0);
        const float sz = s_curve(rz0);

        float u = at3(g3[b00 + bz0], rx0, ry0, rz0);
        float v = at3(g3[b10 + bz0], rx1, ry0, rz0);
        float a = lerp(t, u, v);
        u = at3(g3[b01 + bz0], rx0, ry1, rz0);
        v = at3(g3[b11 + bz0], rx1, ry1, rz0);
        float b = lerp(t, u, v);
        const float c = lerp(sy, a, b);

        u = at3(g3[b00 + bz1], rx0, ry0, rz1);
        v = at3(g3[b10 + bz1], rx1, ry0, rz1);
        a = lerp(t, u, v);
        u = at3(g3[b01 + bz1], rx0, ry1, rz1);
        v = at3(g3[b11 + bz1], rx1, ry1, rz1);
        b = lerp(t, u, v);
        const float d = lerp(sy, a, b);

        return lerp(sz, c, d);
    }

    // The octaves summed: each doubles the frequency and scales by the persistence once more.
    float fractal3(const float vec[3], int octaves, float persistence) const
    {
        float q[3] = {vec[0], vec[1], vec[2]};
        float sum = noise3(q);
        float scale = persistence;
        for (int o = 1; o < octaves; o++)
        {
            for (float& c : q)
                c = c * 2.0f;
            sum += scale * noise3(q);
            scale *= persistence;
        }
        return sum;
    }

private:
    static constexpr int B = 0x100;
    static constexpr int BM = 0xff;
    static constexpr float N = 0x1000;

    static float s_curve(float t) { return t * t * (3.0f - 2.0f * t); }
    static float lerp(float t, float a, float b) { return a + t * (b - a); }
    static float at3(const float* q, float rx, float ry, float rz) { return rx * q[0] + ry * q[1] + rz * q[2]; }
    static void setup(float v, int& b0, int& b1, float& r0, float& r1)
    {
        const float t = v + N;
        b0 = ((int)t) & BM;
        b1 = (b0 + 1) & BM;
        r0 = t - (int)t;
        r1 = r0 - 1.0f;
    }
    static void normalize3(float v[3])
    {
        const float s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        v[0] = v[0] / s;
        v[1] = v[1] / s;
        v[2] = v[2] / s;
    }

    int p[B + B + 2];
    float g3[B + B + 2][3];
};
