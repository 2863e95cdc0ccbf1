/*
 * Keeps, per entity, each active Lighter light's visibility and weight and the averaged light
 * direction. Each is sampled once per quarter second and faded between samples. StartLights fills
 * the entries on the first shadowed drawing. UpdateLights then matches active lights to entries by
 * pointer, adding, resampling, fading or dropping them. Each LightInfo writes its current values
 * straight into the shared Light. A shared stagger backdates samples by varying amounts so that
 * resamples fall due on different frames.
 */
#include "Common/scene/EntityRenderCache.h"

#include "Common/math/Matrix.h"
#include "Common/math/Quat.h"
#include "Common/render/Light.h"
#include "Common/render/Lighter.h"

// Shared by every entry of every cache, so each Sample call moves the stagger for the next one.
f32 EntityRenderCache::LightInfo::sm_fBias = 0.0f;

namespace
{
// The flags that exempt a light from occlusion tests: ambient and projected lights.
constexpr u32 kNeverOccluded = Light::Ambient | Light::Projected;
// The direction before any sample: straight down.
const Vector3 kDown(0.0f, 0.0f, -1.0f);
}

// ---- One light ----

EntityRenderCache::LightInfo::LightInfo()
    : m_fPrevVisibility(0.0f), m_fNextVisibility(0.0f), m_fPrevWeight(0.0f), m_fNextWeight(0.0f),
      m_fSampleTime(0.0f), m_bUsed(0)
{
}

EntityRenderCache::LightInfo::LightInfo(const LightInfo& other) = default;
EntityRenderCache::LightInfo& EntityRenderCache::LightInfo::operator=(const LightInfo& other) = default;
EntityRenderCache::LightInfo::~LightInfo() = default;

void EntityRenderCache::LightInfo::SetLight(const Handle<Light>& light)
{
    m_hLight = light;
    if (m_hLight.IsNull())
        return;
    // Equal ends make the next CalculateShadow fade from the light's own current values toward the
    // tested ones.
    m_fPrevVisibility = m_fNextVisibility = m_hLight->shadowFactor;
    m_fPrevWeight = m_fNextWeight = m_hLight->weight;
}

void EntityRenderCache::LightInfo::CalculateShadow(const Vector3* points, int count)
{
    Light& light = *m_hLight;
    // Lights that cast no shadows or can never be occluded, and calls with no points, stay fully
    // visible; e.g. 4 points with 3 clear paths give 0.75.
    light.shadowFactor = 1.0f;
    if (light.flags.TestFlags(Light::CastsShadows) && !light.flags.TestFlags(kNeverOccluded) && count > 0)
    {
        int clear = 0;
        for (int i = 0; i < count; ++i)
            if (!light.ShadowAttenuate(points[i]))
                ++clear;
        light.shadowFactor = f32(clear) / f32(count);
    }
    // The new result only becomes the fade target; the light is put back to the previous value so
    // the change shows gradually through Fade.
    m_fPrevVisibility = m_fNextVisibility;
    m_fNextVisibility = light.shadowFactor;
    light.shadowFactor = m_fPrevVisibility;
    m_fPrevWeight = m_fNextWeight;
    m_fNextWeight = light.weight;
    light.weight = m_fPrevWeight;
}

void EntityRenderCache::LightInfo::Sample(f32 t, const Vector3* points, int count)
{
    // E.g. with sm_fBias at 0.1, a sample at t=2 is dated 1.975 and runs out 0.025 sooner; the
    // stagger climbs by 0.05 and goes back to 0 once past 0.25.
    m_fSampleTime = t - kSamplePeriod * sm_fBias;
    sm_fBias += kBiasStep;
    if (sm_fBias > kBiasWrap)
        sm_fBias = 0.0f;
    CalculateShadow(points, count);
    ApplyShadowedOut();
}

void EntityRenderCache::LightInfo::Fade(f32 t)
{
    // Fade is only called when NeedsSample is false, so f lies in [0,1]; at f=0.5 a visibility
    // going from 0.2 to 1.0 shows 0.6.
    const f32 f = (t - m_fSampleTime) / kSamplePeriod;
    m_hLight->shadowFactor = m_fPrevVisibility + f * (m_fNextVisibility - m_fPrevVisibility);
    m_hLight->weight = m_fPrevWeight + f * (m_fNextWeight - m_fPrevWeight);
    ApplyShadowedOut();
}

void EntityRenderCache::LightInfo::ApplyShadowedOut() const
{
    Light& light = *m_hLight;
    // The product is zero when either visibility or weight is zero, so a full-weight light with no
    // clear path is marked shadowed.
    if (light.shadowFactor * light.weight > 0.0f)
        light.flags.ClearFlags(Light::Shadowed);
    else
        light.flags.SetFlags(Light::Shadowed);
}

// ---- The cache ----

EntityRenderCache::EntityRenderCache()
    : m_vPrevDir(kDown), m_vDir(kDown), m_vCurDir(kDown), m_fPrevStrength(0.0f), m_fStrength(0.0f),
      m_fCurStrength(0.0f), m_fDirTime(0.0f)
{
}

EntityRenderCache::~EntityRenderCache() = default;

void EntityRenderCache::StartLights(f32 t, const Vector3* points, int count)
{
    const int n = Lighter::ActiveLightCount();
    if (!m_aLights.Resize(n))
        return;
    for (int i = 0; i < n; ++i)
    {
        m_aLights[i].SetLight(Lighter::GetActiveLight(i));
        // A null active light leaves an entry with no light, which UpdateLights later drops
        // because it is never marked used.
        if (m_aLights[i].m_hLight.IsValid())
            m_aLights[i].Sample(t, points, count);
    }
}

void EntityRenderCache::UpdateLights(f32 t, const Vector3* points, int count)
{
    // Clearing first leaves the entries of lights no longer active unmarked, for DropUnused.
    for (int i = 0; i < m_aLights.Count(); ++i)
        m_aLights[i].m_bUsed = 0;
    const int n = Lighter::ActiveLightCount();
    for (int i = 0; i < n; ++i)
    {
        const Handle<Light> light = Lighter::GetActiveLight(i);
        if (light.IsNull())
            continue;
        LightInfo* info = Find(light.Ptr());
        if (!info)
        {
            Add(light, t, points, count);
            continue;
        }
        info->m_bUsed = 1;
        if (info->NeedsSample(t))
            info->Sample(t, points, count);
        else
            info->Fade(t);
    }
    DropUnused();
}

EntityRenderCache::LightInfo* EntityRenderCache::Find(const Light* light)
{
    for (int i = 0; i < m_aLights.Count(); ++i)
        if (m_aLights[i].m_hLight.Ptr() == light)
            return &m_aLights[i];
    return nullptr;
}

void EntityRenderCache::Add(const Handle<Light>& light, f32 t, const Vector3* points, int count)
{
    LightInfo* info = m_aLights.Append();
    if (!info)
        return;
    info->m_bUsed = 1;
    info->SetLight(light);
    info->Sample(t, points, count);
}

void EntityRenderCache::DropUnused()
{
    // Walking backwards means the last entry moved into slot i has already been checked and kept.
    for (int i = m_aLights.Count() - 1; i >= 0; --i)
    {
        if (m_aLights[i].m_bUsed)
            continue;
        const int last = m_aLights.Count() - 1;
        if (i != last)
            m_aLights[i] = m_aLights[last];
        m_aLights.Resize(last);
    }
}

void EntityRenderCache::UpdateDirection(f32 t, const Vector3& centre)
{
    // Only a t inside the current window fades; any other t, including one before the last sample,
    // takes a new sample.
    if (m_fDirTime <= t && t <= m_fDirTime + kSamplePeriod)
    {
        const f32 f = (t - m_fDirTime) / kSamplePeriod;
        Quat whole;
        // The rotation from the previous to the sampled direction is scaled by f about its own
        // axis, so at f=0.5 the current direction has turned half the angle from m_vPrevDir.
        whole.FromVectorVector(m_vPrevDir, m_vDir);
        Vector3 axis;
        f32 angle;
        whole.ToVectorAngle(axis, angle);
        Quat part;
        part.FromVectorAngle(axis, angle * f);
        Matrix3 turn;
        turn.SetRotation(part);
        m_vCurDir = turn.TransformVector(m_vPrevDir);
        m_fCurStrength = m_fPrevStrength + f * (m_fStrength - m_fPrevStrength);
        return;
    }
    Lighter::LightSetup(nullptr, &centre, false, nullptr);
    // The new fade starts from the old target; when AverageDir finds nothing, m_vDir keeps its old
    // value and only the strength drops to 0.
    m_vPrevDir = m_vDir;
    m_fPrevStrength = m_fStrength;
    Vector3 dir;
    const bool found = Lighter::AverageDir(dir);
    if (found)
        m_vDir = dir;
    m_fStrength = found ? 1.0f : 0.0f;
    m_fDirTime = t;
}
