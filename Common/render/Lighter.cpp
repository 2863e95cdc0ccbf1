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
Lighter::ShadowRayFn Lighter::sm_pfnShadowRay = nullptr;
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

void Lighter::RecordModel(const Matrix3* model, bool perVertex)
{
    forcePerVertex = perVertex;
    if (!model)
    {
        lightModelPos = Matrix3::I;
        lightScale = lightScaleRecip = 1.0f;
        return;
    }
    lightModelPos = *model;
    lightScaleRecip = model->ooScale;
    Matrix3 inverse;
    inverse.InvertOrthogonal(*model);
    lightScale = inverse.ooScale;
}

void Lighter::LightSetup(const Matrix3* model, const Vector3*, bool perVertex, const AxisAlignedBoundingBox*)
{
    sm_aLightCalcs.Clear();
    if (!RendererSupport::bScreenMode)
    {
        RendererSupport::Flush();
        RendererSupport::BeginEnableLight();
    }
    // Recorded even without lights: the caustic layer projects with the object's own matrix.
    RecordModel(model, perVertex);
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

void Lighter::SumLights(const Vector3* position, const Vector3* normal, bool diffuse, bool specular, Vector3& sum,
                        Vector3& specularSum)
{
    const bool shiny = specular && sm_fShiny > 0.0f;
    for (int i = 0; i < sm_aLightCalcs.Count(); ++i)
    {
        const LightCalculator& calc = sm_aLightCalcs[i];
        float f = 0.0f;
        int r = 1;
        if (diffuse && (r = (calc.*calc.calcFn)(*position, *normal, f)) < 0)
            return; // inside a darkness light
        if (r == 0)
            continue;
        sum += calc.dynamicColor * f;
        if (!shiny || !calc.calcSpecFn)
            continue;
        if ((r = (calc.*calc.calcSpecFn)(*position, *normal, f)) < 0)
            return;
        if (r > 0)
            specularSum += Vector3(calc.dynamicColor.r * sm_vSpecularColor.r,
                                   calc.dynamicColor.g * sm_vSpecularColor.g,
                                   calc.dynamicColor.b * sm_vSpecularColor.b) *
                           f;
    }
}

void Lighter::LightCalculate(const Vector3* position, const Vector3* normal, const Vector4* colour, Vector4* diffuse,
                             Vector4* specular, float depth)
{
    if (whiteOut)
    {
        if (diffuse)
            *diffuse = Vector4(whiteOutColor.r, whiteOutColor.g, whiteOutColor.b, alphaComponent * colour->a);
        if (specular)
            *specular = Vector4::Zero;
        return;
    }
    Vector3 sum = calcFlags & CF_NoAmbient ? Vector3::Zero : (allDisabled ? Vector3(1.0f, 1.0f, 1.0f) : activeAmbientColor);
    Vector3 specularSum = Vector3::Zero;
    SumLights(position, normal, diffuse != nullptr, specular != nullptr, sum, specularSum);
    if (diffuse)
    {
        const float e = sm_fEmissive;
        *diffuse = Vector4(colour->r * (e + (1.0f - e) * Clamp(sum.r)), colour->g * (e + (1.0f - e) * Clamp(sum.g)),
                           colour->b * (e + (1.0f - e) * Clamp(sum.b)), alphaSet ? colour->a * alphaComponent : colour->a);
    }
    if (!specular)
        return;
    if (sm_fShiny <= 0.0f)
        specularSum = Vector3::Zero;
    const float fog = calcFlags & CF_FogAlpha ? kFull - Clamp(fFogDepthRecipW * (depth - fFogNearW)) : 0.0f;
    *specular = Vector4(Clamp(specularSum.r), Clamp(specularSum.g), Clamp(specularSum.b), fog);
}
