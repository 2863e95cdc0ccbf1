/*
 * Finishes texture-matrix products. The two-component Project overloads go through Finish, which
 * takes u and v from the first two rows, then sphere-corrects from the third row or, only without
 * Sphere, divides by the fourth; the four-component overload divides first and may then also
 * sphere-correct.
 */
#include "Common/render/TextureMatrix.h"

#include <bit>

namespace
{
// The largest r * r the sphere correction takes: 0.99999 in single precision.
const float kSphereBound = std::bit_cast<float>(0x3F7FFF58u);
}

void TextureMatrix::SphereCorrect(float r, float& u, float& v)
{
    const float rr = r * r;
    // Clamping r * r keeps the root positive; r = 0.6 gives s = 1 / 0.8 = 1.25, pushing (u, v) out
    // from the centre 0.5.
    const float s = 1.0f / vek_sqrt(1.0f - (rr < kSphereBound ? rr : kSphereBound));
    u = (u - 0.5f) * s + 0.5f;
    v = (v - 0.5f) * s + 0.5f;
}

void TextureMatrix::Finish(const Vector4& p, Vector2& out) const
{
    float u = Row(0, p);
    float v = Row(1, p);
    if (Is(Sphere))
        SphereCorrect(Row(2, p), u, v);
    else if (Is(Divide))
    {
        const float h = Row(3, p);
        u = u / h;
        v = v / h;
    }
    out = Vector2(u, v);
}

void TextureMatrix::Project(const Vector2& in, Vector2& out) const
{
    Finish(Vector4(in.x, in.y, 0.0f, 1.0f), out);
}

void TextureMatrix::Project(const Vector4& in, Vector2& out) const
{
    Finish(in, out);
}

void TextureMatrix::Project(const Vector4& in, Vector4& out) const
{
    Vector4 q(Row(0, in), Row(1, in), Row(2, in), Row(3, in));
    if (Is(Divide))
    {
        const float k = 1.0f / q.w;
        q.x *= k;
        q.y *= k;
        q.z *= k;
    }
    if (Is(Sphere))
        SphereCorrect(q.z, q.x, q.y);
    out = q;
}
