#include "Common/render/Lighter.h"

namespace
{
constexpr float kFull = 0.998f;

float Clamp(float v)
{
    return v > kFull ? kFull : (v > 0.0f ? v : 0.0f);
}
}

float Lighter::alphaComponent = kFull;
bool Lighter::alphaSet = false;
bool Lighter::whiteOut = false;
Vector3 Lighter::whiteOutColour(kFull, kFull, kFull);
Vector3 Lighter::ambient(0.0f, 0.0f, 0.0f);
float Lighter::emissive = 0.0f;

void Lighter::SetAlpha(float alpha)
{
    alphaComponent = Clamp(alpha);
    alphaSet = alphaComponent < kFull;
}

void Lighter::LightCalculate(const Vector3* position, const Vector3* normal, const Vector4* colour, Vector4* diffuse,
                             Vector4* specular, float depth)
{
    if (specular)
        *specular = Vector4::Zero;
    if (!diffuse)
        return;
    const float a = alphaSet ? colour->a * alphaComponent : colour->a;
    if (whiteOut)
    {
        *diffuse = Vector4(whiteOutColour.r, whiteOutColour.g, whiteOutColour.b, a);
        return;
    }
    const Vector3 light(Clamp(ambient.r), Clamp(ambient.g), Clamp(ambient.b));
    const float e = emissive;
    *diffuse = Vector4(colour->r * (e + (1.0f - e) * light.r), colour->g * (e + (1.0f - e) * light.g),
                       colour->b * (e + (1.0f - e) * light.b), a);
}
