/*
 * Gathers the frame's active lights and turns them into the lighting used for each drawn object.
 * ActivateLightList threads the lights through two chains in activation order: darkness lights in
 * chain 0, all others in chain 1. LightSetup runs once per object: it records the model matrix and
 * scales, builds one LightCalculator per reaching light in sm_aLightCalcs, picks a dominant
 * direction, adds projected texture layers and sends hardware lights. LightCalculate then sums
 * those calculators for each vertex, so it must follow LightSetup for the same object. All state
 * is static; Init loads the materials and Terminate releases them.
 */
#include "Common/render/Lighter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Common/math/Bounds.h"
#include "Common/math/Quat.h"
#include "Common/math/Random.h"
#include "Common/object/SceneBase.h"
#include "Common/render/DynamicLayer.h"
#include "Common/render/Light.h"
#include "Common/render/Material.h"
#include "Common/render/MaterialState.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"

namespace
{
constexpr float kFull = 0.998f;

// Clamps to [0, 0.998]; a NaN fails both tests and becomes 0, and 1.5 becomes 0.998.
float Clamp(float v)
{
    return v > kFull ? kFull : (v > 0.0f ? v : 0.0f);
}

// The dominant direction ignores lights pointing almost straight up (within 5 degrees).
constexpr float kUpCos = 0.9961947f;
// Lights within this of the best value compete for the dominant direction by distance.
constexpr float kValueTie = 0.01f;
// The caustic pattern scrolls along x at this many units a second.
constexpr float kCausticSpeed = 50.0f;
// Seconds between the lock-on glow's new target directions.
constexpr float kLockOnPeriod = 2.0f;

// Texture-matrix kinds of the projection layers (position-generated, with range and spot bits).
enum : u32
{
    kKindOrtho = 0x41,
    kKindPersp = 0x45,
    kKindRanged = 0x10,
    kKindPointRange = 0x49,
    kKindLockOn = 0x1,
};

// The lock-on generator is seeded on the first Animate, not at start-up.
RandomNumberGenerator s_LockOnRng;
bool s_bLockOnSeeded = false;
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
// Starts at kFull with alphaSet false, so colour alpha is untouched until SetAlpha lowers it.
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
// FLT_MAX until LightSetup computes the real reciprocal fog span.
float Lighter::fFogDepthRecipW = FLT_MAX;
Handle<Light> Lighter::activeAmbient;
ResourceHandle Lighter::sm_hCircleMat;
ResourceHandle Lighter::sm_hLockOnMat;
ResourceHandle Lighter::sm_hCausticMat;
float Lighter::fCausticTime = 0.0f;
RandomBlendNormal Lighter::vLockOnVec{};
Handle<SceneBase> Lighter::sm_hSetupScene;

void Lighter::Init()
{
    calcFlags = 0;
    ClearActiveLights();
    // The flare material and its texture are loaded now, without mip maps.
    const bool mipMaps = Texture::sm_bMipMaps;
    Texture::sm_bMipMaps = false;
    sm_hCircleMat = G_ResourceDirectory.Add(Material::kClassID, "light.mat");
    sm_hLockOnMat = G_ResourceDirectory.Add(Material::kClassID, "lockondyn.mat");
    sm_hCausticMat = G_ResourceDirectory.Add(Material::kClassID, "caustic.mat");
    if (ResourcePtr<Material> circle{sm_hCircleMat})
        ResourcePtr<Texture> texture{circle->GetTexture()};
    Texture::sm_bMipMaps = mipMaps;
    vLockOnVec.Init();
}

void Lighter::Terminate()
{
    // Scene, material and ambient handles are released, the chains are cleared, and the calculator
    // storage is freed.
    sm_hSetupScene = Handle<SceneBase>();
    sm_hCausticMat = ResourceHandle();
    sm_hLockOnMat = ResourceHandle();
    sm_hCircleMat = ResourceHandle();
    activeAmbient = Handle<Light>();
    ClearActiveLights();
    sm_aLightCalcs.Free();
}

void Lighter::Animate(float dt)
{
    if (!s_bLockOnSeeded)
    {
        s_LockOnRng.Seed();
        s_bLockOnSeeded = true;
    }
    vLockOnVec.Animate(dt, kLockOnPeriod, s_LockOnRng, 0.0f, 1.0f, nullptr);
    // The time grows without reset and drives the caustic layer's scroll, 50 units per second.
    fCausticTime += dt;
}

void Lighter::ClearActiveLights()
{
    sm_pActive[0] = sm_pActive[1] = sm_pActive[2] = nullptr;
}

void Lighter::AppendActive(int list, LightListItem* item)
{
    // The link is reset because the item may still carry a link from an earlier chain. The walk to
    // the tail keeps activation order, at the cost of one full walk per append.
    item->m_pActiveNext = nullptr;
    LightListItem** link = &sm_pActive[list];
    while (*link)
        link = &(*link)->m_pActiveNext;
    *link = item;
}

void Lighter::ActivateLightList(LightListItem* chain, float weight)
{
    // With allDisabled no light is activated, and LightCalculate lights everything with white
    // ambient.
    if (allDisabled)
        return;
    for (LightListItem* item = chain; item; item = item->m_pNext)
    {
        if (!ActiveLight(item->m_hLight))
            continue;
        Light& light = *item->m_hLight;
        // A light reached through several lists is appended only once; it keeps the largest
        // weight, e.g. 0.3 then 0.7 gives 0.7.
        if (IsActiveLight(item->m_hLight))
        {
            light.weight = std::max(light.weight, weight);
            continue;
        }
        // Darkness lights go to chain 0 so ChooseLights meets them first, which also places their
        // calculators first.
        AppendActive(light.flags.TestFlags(Light::Darkness) ? 0 : 1, item);
        // A newly activated light starts unshadowed, at full shadow factor, with this list's
        // weight.
        light.flags.ClearFlags(Light::Shadowed);
        light.shadowFactor = 1.0f;
        light.weight = weight;
    }
}

void Lighter::ForgetItem(const LightListItem* item)
{
    // Finding the item drops every chain rather than unlinking it, so no chain can still reach the
    // item; lights must then be activated again.
    for (int list = 0; list < 2; ++list)
        for (const LightListItem* active = sm_pActive[list]; active; active = active->m_pActiveNext)
            if (active == item)
            {
                ClearActiveLights();
                return;
            }
}

bool Lighter::ActiveLight(const Handle<Light>& light)
{
    if (light.IsNull())
        return false;
    const Flags& f = light->flags;
    // Lights that are off, or whose intensity is animated to zero, are never active.
    return !f.TestFlags(Light::Off) && !(f.TestFlags(Light::IntensityAnimated) && light->intensity == 0.0f);
}

bool Lighter::IsActiveLight(const Handle<Light>& light)
{
    for (int list = 0; list < 2; ++list)
        for (const LightListItem* item = sm_pActive[list]; item; item = item->m_pActiveNext)
            if (item->m_hLight.Ptr() == light.Ptr())
                return true;
    return false;
}

int Lighter::ActiveLightCount()
{
    int n = 0;
    // Each index walks the chain from its head again, so the count costs a walk per light.
    while (GetActiveLight(n).IsValid())
        ++n;
    return n;
}

Handle<Light> Lighter::GetActiveLight(int i)
{
    for (const LightListItem* item = sm_pActive[1]; item; item = item->m_pActiveNext)
        if (!item->m_hLight->flags.TestFlags(Light::PerVertexOnly) && i-- == 0)
            return item->m_hLight;
    return Handle<Light>();
}

void Lighter::ClearShadowing()
{
    // Only chain 1 is reset, with the weight set back to 1 as well.
    for (const LightListItem* item = sm_pActive[1]; item; item = item->m_pActiveNext)
    {
        Light& light = *item->m_hLight;
        light.flags.ClearFlags(Light::Shadowed);
        light.shadowFactor = 1.0f;
        light.weight = 1.0f;
    }
}

void Lighter::SetCalculator(LightCalculator& calc, const Handle<Light>& handle)
{
    Light& light = *handle;
    // The slot is reset first so nothing, such as calcFn or halfway, survives from an earlier use.
    calc = LightCalculator();
    // The bits in Light::NotCopied stay out of the calculator's flags.
    calc.m_dwFlags = light.flags.m_dwFlags & ~u32(Light::NotCopied);
    calc.rangeStart = light.rangeStart;
    calc.rangeEnd = light.rangeEnd;
    calc.rangeRecip = light.rangeRecip;
    calc.rangeEndRecip = light.rangeEndRecip;
    calc.rangeStartRecip = light.rangeStartRecip;
    calc.spotInner = light.spotInner;
    calc.spotOuter = light.spotOuter;
    calc.spotInnerCos = light.spotInnerCos;
    calc.spotOuterCos = light.spotOuterCos;
    calc.spotRecip = light.spotRecip;
    calc.spotOuterRecip = light.spotOuterRecip;
    calc.spotInnerRecip = light.spotInnerRecip;
    const Matrix3* m = light.Matrices();
    // A light without matrices gets the identity: at the origin, shining along -Y.
    calc.m_Matrix = m ? *m : Matrix3::I;
}

Handle<SceneBase> Lighter::LightSetupScene()
{
    return sm_hSetupScene;
}

void Lighter::RecordModel(const Matrix3* model, bool perVertex, Matrix3& inverse)
{
    forcePerVertex = perVertex;
    inverse = Matrix3::I;
    // Without a model matrix, model and world space coincide: identity matrices and unit scales.
    if (!model)
    {
        lightModelPos = Matrix3::I;
        lightScale = lightScaleRecip = 1.0f;
        return;
    }
    lightModelPos = *model;
    // lightScaleRecip comes from the model matrix and lightScale from its inverse, the pair
    // LightCalculator uses between model and world distances.
    lightScaleRecip = model->ooScale;
    inverse.InvertOrthogonal(*model);
    lightScale = inverse.ooScale;
}

void Lighter::LightSetup(const Matrix3* model, const Vector3* centre, bool perVertex,
                         const AxisAlignedBoundingBox* bounds)
{
    sm_aLightCalcs.Clear();
    // In screen mode no hardware lights are touched; otherwise pending drawing is flushed before
    // the lights change.
    if (!RendererSupport::bScreenMode)
    {
        RendererSupport::Flush();
        RendererSupport::BeginEnableLight();
    }
    // Recorded even without lights: the caustic layer projects with the object's own matrix.
    Matrix3 inverse;
    RecordModel(model, perVertex, inverse);
    averageDirValid = false;
    // With both chains empty only the global ambient lights the object, and averageDir stays
    // invalid.
    if (!sm_pActive[0] && !sm_pActive[1])
    {
        activeAmbientColor = ambient;
        SendHardwareLights();
        return;
    }
    sm_hSetupScene = Handle<SceneBase>();
    activeAmbient = Handle<Light>();
    averageDir = Vector3::Zero;
    fFogNearW = RendererSupport::fogNear;
    fFogFarW = RendererSupport::fogFar;
    const float d = fFogFarW - fFogNearW;
    // A fog span under 0.0001 in size gives FLT_MAX; near 10 and far 110 give 0.01.
    fFogDepthRecipW = std::fabs(d) - 0.0001f >= 0.0f ? 1.0f / d : FLT_MAX;
    if (!ChooseLights(model, inverse, centre, perVertex, bounds))
        sm_aLightCalcs.Clear(); // inside a darkness light: ambient light only
    ChooseDominantDirection();
    // An ambient light found in the chains replaces the global ambient.
    activeAmbientColor = activeAmbient.IsValid() ? activeAmbient->colour * activeAmbient->intensity : ambient;
    if (lockOnLight)
        AddLockOnLayer(model, centre);
    SendHardwareLights();
}

bool Lighter::ChooseLights(const Matrix3* model, const Matrix3& inverse, const Vector3* centre, bool perVertex,
                           const AxisAlignedBoundingBox* bounds)
{
    // Becomes false when any calculator finds itself inside a darkness light; the walk still
    // finishes, so ambient and projected lights are still gathered.
    bool lit = true;
    for (int list = 0; list < 2; ++list)
        for (const LightListItem* item = sm_pActive[list]; item; item = item->m_pActiveNext)
        {
            Light& light = *item->m_hLight;
            const Flags& f = light.flags;
            // Per-vertex objects skip NotPerVertex lights, and other objects skip PerVertexOnly
            // lights.
            if (f.TestFlags(perVertex ? Light::NotPerVertex : Light::PerVertexOnly))
                continue;
            if (f.TestFlags(Light::Ambient))
            {
                // When several ambient lights are active, the last one met wins.
                activeAmbient = item->m_hLight;
                continue;
            }
            if (f.TestFlags(Light::Shadowed))
                continue;
            // A range light whose sphere misses the object's bounds is skipped; without bounds it
            // is kept.
            if (f.TestFlags(Light::Range) && bounds && !bounds->Intersect(light.Position(), light.rangeEnd))
                continue;
            // The colour is premultiplied once here by intensity, shadow factor and activation
            // weight.
            const Vector3 colour = light.colour * (light.intensity * light.shadowFactor * light.weight);
            // Projected lights become texture layers, never calculators, except in white-out. No
            // layer is added for per-vertex objects or under CF_NoProjected.
            if (f.TestFlags(Light::Projected) && !whiteOut)
            {
                if (!perVertex && !(calcFlags & CF_NoProjected))
                    AddProjectedLayer(light, colour);
                continue;
            }
            if (!AddCalculator(item->m_hLight, colour, model, inverse, centre))
                lit = false;
        }
    return lit;
}

bool Lighter::AddCalculator(const Handle<Light>& light, const Vector3& colour, const Matrix3* model,
                            const Matrix3& inverse, const Vector3* centre)
{
    LightCalculator* calc = sm_aLightCalcs.Append();
    // When the array cannot grow, the light is skipped without counting as darkness.
    if (!calc)
        return true;
    SetCalculator(*calc, light);
    // The scene of the last light added is the one LightSetupScene reports.
    sm_hSetupScene = light->GetScene();
    calc->dynamicColor = colour;
    // A light shines along the -Y column of its matrix.
    const Vector3 forward = -calc->m_Matrix.GetColumn(1);
    calc->worldPos = calc->m_Matrix.GetTranslation();
    calc->modelPos = model ? inverse.TransformPoint(calc->worldPos) : calc->worldPos;
    calc->modelDir = model ? inverse.TransformVector(forward) * lightScale : forward;
    // Per-vertex calculators skip the centre tests and have no specular function.
    if (forcePerVertex || calc->TestFlags(Light::AlwaysPerVertex))
    {
        // The hardware light still needs a direction: the light's own axis.
        calc->worldDir = forward;
        calc->value = 1.0f;
        calc->calcFn = &LightCalculator::PerVertexCalc;
        calc->calcSpecFn = nullptr;
        return true;
    }
    const int r = PrepareCentre(*calc, model, centre ? *centre : Vector3::Zero, forward);
    // A calculator that misses (0) or sits in darkness (-1) is dropped again; only -1 makes the
    // call report false.
    if (r <= 0)
        sm_aLightCalcs.Resize(sm_aLightCalcs.Count() - 1);
    return r >= 0;
}

int Lighter::PrepareCentre(LightCalculator& calc, const Matrix3* model, const Vector3& centre, const Vector3& forward)
{
    Vector3 delta = centre - calc.modelPos;
    // The centre distance is also the tie-break in ChooseDominantDirection.
    calc.modelRange = delta.Length();
    if (!calc.IsPositional())
        calc.worldDir = forward;
    else
    {
        // A light at the centre itself has no direction: the zero vector.
        calc.modelPosNorm = delta.GetNormalised();
        calc.worldDir = model ? model->TransformVector(calc.modelPosNorm) : calc.modelPosNorm;
    }
    calc.value = 1.0f;
    calc.ClearFlags(Light::CentreCleared);
    Vector3 dir = calc.IsPositional() ? calc.modelPosNorm : calc.modelDir;
    if (calc.TestFlags(Light::Range))
    {
        const int r = calc.RangeAttenuate(calc.value, delta, calc.modelRange);
        // A fall-off that lands on exactly zero counts as missing too, e.g. d at rangeEnd gives 1
        // - recip * (end - start) = 0.
        if (r <= 0 || calc.value == 0.0f)
            return r < 0 ? -1 : 0;
    }
    if (calc.TestFlags(Light::Spot))
    {
        const int r = calc.SpotAttenuate(centre, calc.value, delta, dir);
        if (r <= 0 || calc.value == 0.0f)
            return r < 0 ? -1 : 0;
    }
    // A FaceIgnore light lights every vertex with the centre value alone and has no highlight.
    if (calc.TestFlags(Light::FaceIgnore))
    {
        calc.calcFn = &LightCalculator::ObjectCenterFaceIgnoreCalc;
        calc.calcSpecFn = nullptr;
        return 1;
    }
    const Vector3 eye = (Transformer::viewPos - centre).GetNormalised();
    // dir points from the light to the centre, so eye - dir is the sum of the directions to the
    // eye and to the light. It is negated to match the negated dot product in
    // SpecularObjectCenterCalc.
    calc.halfway = -(eye - dir).GetNormalised();
    calc.calcSpecFn = &LightCalculator::SpecularObjectCenterCalc;
    calc.calcFn = calc.IsPositional() ? &LightCalculator::ObjectCenterPointCalc : &LightCalculator::ObjectCenterDirCalc;
    return 1;
}

bool Lighter::IsPerVertex(const LightCalculator& calc)
{
    // Per-vertex calculators are recognised only by their function pointer.
    return calc.calcFn == &LightCalculator::PerVertexCalc;
}

void Lighter::ChooseDominantDirection()
{
    averageDirValid = false;
    float best = -1.0f;
    // First pass: the best centre value among centre calculators whose world direction is not
    // within 5 degrees of straight up (+z).
    for (int i = 0; i < sm_aLightCalcs.Count(); ++i)
    {
        const LightCalculator& calc = sm_aLightCalcs[i];
        if (!IsPerVertex(calc) && calc.value > best && calc.worldDir.z < kUpCos)
            best = calc.value;
    }
    // No qualifying light, or only zero values, leaves the direction invalid.
    if (best <= 0.0f)
        return;
    const LightCalculator* nearest = nullptr;
    // Second pass: among centre calculators within kValueTie of the best, the nearest wins, e.g.
    // value 0.8 at range 50 loses to 0.795 at range 20. This pass checks only value and range, and
    // the best calculator itself always qualifies, so nearest is set.
    for (int i = 0; i < sm_aLightCalcs.Count(); ++i)
    {
        const LightCalculator& calc = sm_aLightCalcs[i];
        if (!IsPerVertex(calc) && std::fabs(calc.value - best) < kValueTie &&
            (!nearest || calc.modelRange < nearest->modelRange))
            nearest = &calc;
    }
    averageDir = nearest->worldDir;
    averageDirValid = true;
}

void Lighter::SendHardwareLights()
{
    if (RendererSupport::bScreenMode)
        return;
    RendererSupport::ambient = activeAmbientColor;
    RendererSupport::RastSetAmbient();
    int n = sm_aLightCalcs.Count();
    const int most = RendererSupport::MaxEnableLight();
    // A negative limit means no limit; otherwise the first calculators in array order are sent,
    // darkness-list lights first.
    if (most >= 0)
        n = std::min(n, most);
    for (int i = 0; i < n; ++i)
        RendererSupport::EnableLight(sm_aLightCalcs[i]);
    RendererSupport::EndEnableLight();
}

// ---- Texture layers ----

void Lighter::AddProjectionLayer(u32 flags, u32 kind, const ResourceHandle& material, const Vector3& position,
                                 const Quat& rotation, float nearDist, float farDist, float size, bool perspective,
                                 const Vector4* colour, const Vector3* direction)
{
    DynamicLayer* layer = Transformer::NewDynamicLayer();
    // When no layer can be had, the projection is dropped.
    if (!layer)
        return;
    layer->m_dwFlags = flags;
    layer->m_hMaterial = material;
    if (colour)
        layer->m_vColour = *colour;
    if (direction)
        layer->m_vDirection = *direction;
    layer->m_TexMatrix.m_Flags = Flags(kind);
    if (perspective)
        Transformer::SimplePersp(position, rotation, nearDist, farDist, size, layer->m_TexMatrix.m_Matrix);
    else
        Transformer::SimpleOrtho(position, rotation, nearDist, farDist, size, layer->m_TexMatrix.m_Matrix);
    Transformer::AddDynamicLayer(layer);
}

void Lighter::AddProjectedLayer(Light& light, const Vector3& colour)
{
    const bool spot = light.flags.TestFlags(Light::Spot) != 0;
    const bool range = light.flags.TestFlags(Light::Range) != 0;
    const bool positional = light.IsPositional();
    // Only spot lights and positional range lights project; a directional light with range alone
    // adds no layer.
    if (!spot && !(positional && range))
        return; // nothing to project
    const Matrix3* m = light.Matrices();
    if (!m)
        return;
    const Vector4 c(colour.x, colour.y, colour.z, kFull);
    const Vector3 direction = m->GetColumn(1);
    const ResourceHandle& material = light.projectionMat.IsValid() ? light.projectionMat : sm_hCircleMat;
    // Keeps the far distance at least 0.01 past rangeStart, so the projection never has far at or
    // before near.
    const float farDist = std::max(light.rangeEnd, light.rangeStart + 0.01f);
    const Vector3 position = m->GetTranslation();
    const u32 ranged = range ? u32(kKindRanged) : 0u;
    // A positional range light projects orthographically over a size of rangeEnd. A positional
    // spot projects in perspective with size twice spotOuter. A directional spot projects
    // orthographically with size spotOuter.
    if (!spot)
        AddProjectionLayer(DynamicLayer::Projection, kKindPointRange, material, position, Quat(1.0f, 0.0f, 0.0f, 1.0f),
                           0.0f, farDist, light.rangeEnd, false, &c, &direction);
    else if (positional)
        AddProjectionLayer(DynamicLayer::Projection, kKindPersp | ranged, material, position, m->GetRotation(),
                           light.rangeStart, farDist, 2.0f * light.spotOuter, true, &c, &direction);
    else
        AddProjectionLayer(DynamicLayer::Projection, kKindOrtho | ranged, material, position, m->GetRotation(),
                           light.rangeStart, farDist, light.spotOuter, false, &c, &direction);
}

void Lighter::AddLockOnLayer(const Matrix3* model, const Vector3* centre)
{
    // The layer is centred on the object centre, else the model translation, else the origin.
    const Vector3 position = centre ? *centre : (model ? model->GetTranslation() : Vector3::Zero);
    Quat rotation;
    // The rotation turns +Z onto the animated lock-on direction.
    rotation.FromVectorVector(Vector3(0.0f, 0.0f, 1.0f), vLockOnVec.m_vecNormal);
    const Vector4 c(kFull, kFull, kFull, kFull);
    AddProjectionLayer(DynamicLayer::Projection | DynamicLayer::OwnColour, kKindLockOn, sm_hLockOnMat, position,
                       rotation, 0.0f, 100.0f, 100.0f, false, &c, nullptr);
}

void Lighter::EnableCaustic()
{
    // No caustic in white-out.
    if (whiteOut)
        return;
    // World up in model axes, negated.
    const Vector3 direction(-lightModelPos.m31, -lightModelPos.m32, -lightModelPos.m33);
    Quat rotation;
    rotation.FromNegYAxisNormal(Vector3(0.0f, 0.0f, -1.0f));
    // The pattern's origin moves along x with time, e.g. 100 units after 2 seconds.
    AddProjectionLayer(DynamicLayer::Projection, kKindOrtho, sm_hCausticMat,
                       Vector3(kCausticSpeed * fCausticTime, 0.0f, 0.0f), rotation, 0.0f, 100.0f, 100.0f, false,
                       nullptr, &direction);
}

bool Lighter::AverageDir(Vector3& out)
{
    // The last direction is written even when it is not valid; only the result tells whether to
    // use it.
    out = averageDir;
    return averageDirValid;
}

void Lighter::SetAlpha(float alpha)
{
    alphaComponent = Clamp(alpha);
    // Any alpha of kFull or more, e.g. 1, clamps to kFull and leaves alphaSet false.
    alphaSet = alphaComponent < kFull;
}

void Lighter::SumLights(const Vector3* position, const Vector3* normal, bool diffuse, bool specular, Vector3& sum,
                        Vector3& specularSum)
{
    // Highlights need both a specular output and a positive shininess.
    const bool shiny = specular && sm_fShiny > 0.0f;
    for (int i = 0; i < sm_aLightCalcs.Count(); ++i)
    {
        const LightCalculator& calc = sm_aLightCalcs[i];
        float f = 0.0f;
        int r = 1;
        // Without diffuse, r stays 1 and f 0, so the specular pass still runs. Darkness
        // calculators sit first in the array, so an early return leaves only ambient in sum.
        if (diffuse && (r = (calc.*calc.calcFn)(*position, *normal, f)) < 0)
            return; // inside a darkness light
        if (r == 0)
            continue;
        sum += calc.dynamicColor * f;
        if (!shiny || !calc.calcSpecFn)
            continue;
        // The highlight factor reuses f, replacing the diffuse one.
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
        // White-out gives a flat colour and always scales alpha by alphaComponent, whatever
        // alphaSet holds.
        if (diffuse)
            *diffuse = Vector4(whiteOutColor.r, whiteOutColor.g, whiteOutColor.b, alphaComponent * colour->a);
        if (specular)
            *specular = Vector4::Zero;
        return;
    }
    // Summing starts from zero under CF_NoAmbient, from white when all lights are disabled, else
    // from the active ambient colour.
    Vector3 sum = calcFlags & CF_NoAmbient ? Vector3::Zero : (allDisabled ? Vector3(1.0f, 1.0f, 1.0f) : activeAmbientColor);
    Vector3 specularSum = Vector3::Zero;
    SumLights(position, normal, diffuse != nullptr, specular != nullptr, sum, specularSum);
    if (diffuse)
    {
        // The emissive part is added before the lit part is scaled: e 0.2 with sum 0.5 gives
        // colour * (0.2 + 0.8 * 0.5) = colour * 0.6. Each sum is clamped first, so overbright
        // light stops at 0.998.
        const float e = sm_fEmissive;
        *diffuse = Vector4(colour->r * (e + (1.0f - e) * Clamp(sum.r)), colour->g * (e + (1.0f - e) * Clamp(sum.g)),
                           colour->b * (e + (1.0f - e) * Clamp(sum.b)), alphaSet ? colour->a * alphaComponent : colour->a);
    }
    if (!specular)
        return;
    if (sm_fShiny <= 0.0f)
        specularSum = Vector3::Zero;
    // Under CF_FogAlpha the specular alpha falls with depth: near 10, far 110 and depth 60 give
    // 0.998 - 0.5 = 0.498. Without the flag it is 0.
    const float fog = calcFlags & CF_FogAlpha ? kFull - Clamp(fFogDepthRecipW * (depth - fFogNearW)) : 0.0f;
    *specular = Vector4(Clamp(specularSum.r), Clamp(specularSum.g), Clamp(specularSum.b), fog);
}
