#include "Common/render/Lighter.h"

#include <cfloat>

#include "Common/render/RendererSupport.h"

namespace
{
constexpr float kFull = 0.998f;

float Clamp(float v)
{
    return v > kFull ? kFull : (v > 0.0f ? v : 0.0f);
}
}

u32 Lighter::calcFlags = 0;
Matrix3 Lighter::lightModelPos{};
float Lighter::lightScale = 1.0f;
float Lighter::lightScaleRecip = 1.0f;
Vector3 Lighter::ambient(0.0f, 0.0f, 0.0f);
Vector3 Lighter::activeAmbientColor(0.0f, 0.0f, 0.0f);
s32 Lighter::shadowMode = 0;
bool Lighter::allDisabled = false;
bool Lighter::lockOnLight = false;
bool Lighter::forcePerVertex = false;
float Lighter::alphaComponent = kFull;
bool Lighter::alphaSet = false;
bool Lighter::whiteOut = false;
Vector3 Lighter::whiteOutColor(1.0f, 1.0f, 1.0f);
LightListItem* Lighter::sm_pActive[3] = {nullptr, nullptr, nullptr};
ReAllocArray<LightCalculator> Lighter::sm_aLightCalcs;
Vector3 Lighter::averageDir(0.0f, 0.0f, -1.0f);
bool Lighter::averageDirValid = false;
Vector3 Lighter::sm_vSpecularColor(1.0f, 1.0f, 1.0f);
float Lighter::sm_fShiny = 0.0f;
float Lighter::sm_fEmissive = 0.0f;
float Lighter::fFogNearW = 0.0f;
float Lighter::fFogFarW = 0.0f;
float Lighter::fFogDepthRecipW = FLT_MAX;

void Lighter::ClearActiveLights()
{
    sm_pActive[0] = sm_pActive[1] = sm_pActive[2] = nullptr;
}

void Lighter::LightSetup(const Matrix3*, const Vector3*, bool, const AxisAlignedBoundingBox*)
{
    sm_aLightCalcs.Clear();
    if (!RendererSupport::bScreenMode)
    {
        RendererSupport::Flush();
        RendererSupport::BeginEnableLight();
    }
    // No light can be active yet: the object receives the scene ambient only.
    averageDirValid = false;
    activeAmbientColor = ambient;
    if (RendererSupport::bScreenMode)
        return;
    RendererSupport::ambient = activeAmbientColor;
    RendererSupport::RastSetAmbient();
    RendererSupport::EndEnableLight();
}

bool Lighter::AverageDir(Vector3& out)
{
    out = averageDir;
    return averageDirValid;
}

void Lighter::SetAlpha(float alpha)
{
    alphaComponent = Clamp(alpha);
    alphaSet = alphaComponent < kFull;
}

void Lighter::LightCalculate(const Vector3*, const Vector3*, const Vector4* colour, Vector4* diffuse,
                             Vector4* specular, float)
{
    if (specular)
        *specular = Vector4::Zero;
    if (!diffuse)
        return;
    const float a = alphaSet ? colour->a * alphaComponent : colour->a;
    if (whiteOut)
    {
        *diffuse = Vector4(whiteOutColor.r, whiteOutColor.g, whiteOutColor.b, a);
        return;
    }
    const Vector3 light(Clamp(activeAmbientColor.r), Clamp(activeAmbientColor.g), Clamp(activeAmbientColor.b));
    const float e = sm_fEmissive;
    *diffuse = Vector4(colour->r * (e + (1.0f - e) * light.r), colour->g * (e + (1.0f - e) * light.g),
                       colour->b * (e + (1.0f - e) * light.b), a);
}
