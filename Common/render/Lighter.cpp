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
Vector3 Lighter::sm_vWhiteOutColour(kFull, kFull, kFull);
Vector3 Lighter::sm_vAmbient(0.0f, 0.0f, 0.0f);
float Lighter::sm_fEmissive = 0.0f;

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
        *diffuse = Vector4(sm_vWhiteOutColour.r, sm_vWhiteOutColour.g, sm_vWhiteOutColour.b, a);
        return;
    }
    const Vector3 light(Clamp(sm_vAmbient.r), Clamp(sm_vAmbient.g), Clamp(sm_vAmbient.b));
    const float e = sm_fEmissive;
    *diffuse = Vector4(colour->r * (e + (1.0f - e) * light.r), colour->g * (e + (1.0f - e) * light.g),
                       colour->b * (e + (1.0f - e) * light.b), a);
}
