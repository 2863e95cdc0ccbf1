#pragma once
// An entity's per-light shadowing cache: for each light that lit the entity lately, the light's
// visibility (share of the entity's sample points that see it) and activation weight at the last
// two samples, faded between them over a quarter second so that lights dim smoothly as the entity
// walks into shadow; and the average light direction and its strength, faded the same way, along
// which the entity's projected and drop shadows fall. The entity makes it on its first shadowed
// drawing and frees it when destroyed. Main thread only, during drawing.

#include "Common/base/Array.h"
#include "Common/base/HeapObject.h"
#include "Common/math/Vector.h"
#include "Common/object/Handle.h"

class Light;

class EntityRenderCache : public HeapObject
{
public:
    // How long a sample lasts: values fade from one sample to the next over this time.
    static constexpr f32 kSamplePeriod = 0.25f;

    // One light's samples.
    struct LightInfo
    {
        // Advance of the stagger at every sample, and the value past which it wraps to 0.
        static constexpr f32 kBiasStep = 0.05f;
        static constexpr f32 kBiasWrap = 0.25f;

        LightInfo();
        LightInfo(const LightInfo& other);
        LightInfo& operator=(const LightInfo& other);
        ~LightInfo();

        // Takes the light (its reference; the former one is released) and starts both samples of
        // visibility and weight at the light's current values.
        void SetLight(const Handle<Light>& light);
        // Tests the light from the points (1 when it cannot be occluded, else the share of the
        // points whose path to it is clear), then shifts the samples: the light keeps showing the
        // older value, which fades to the new one over the next sample period.
        void CalculateShadow(const Vector3* points, int count);
        // A new sample at time t: dated back by the stagger, tested, the shadowed-out flag set.
        void Sample(f32 t, const Vector3* points, int count);
        // Between samples: the light's visibility and weight faded to time t, the shadowed-out
        // flag set.
        void Fade(f32 t);
        // True when time t calls for a new sample rather than a fade.
        bool NeedsSample(f32 t) const { return t < m_fSampleTime || t > m_fSampleTime + kSamplePeriod; }
        // A light of zero visibility or weight is marked shadowed for the entity being drawn.
        void ApplyShadowedOut() const;

        Handle<Light> m_hLight;
        f32 m_fPrevVisibility, m_fNextVisibility;
        f32 m_fPrevWeight, m_fNextWeight;
        f32 m_fSampleTime; // scene time of the last sample, dated back by the stagger
        u8 m_bUsed;        // the light is active for the entity this frame

        // The class-wide stagger that spreads samples over frames, so that not every light of
        // every entity is tested in the same frame.
        static f32 sm_fBias;
    };

    EntityRenderCache();
    // Releases the lights.
    ~EntityRenderCache();

    // Per-light shadowing of the first shadowed drawing at scene time t: one entry per active
    // light of the Lighter, in order, each sampled from the points.
    void StartLights(f32 t, const Vector3* points, int count);
    // Per-light shadowing of a later drawing: the entries follow the Lighter's active lights (new
    // ones sampled at once, gone ones dropped), each light receiving this entity's visibility and
    // weight, sampled again once its sample has run out, else faded.
    void UpdateLights(f32 t, const Vector3* points, int count);
    // The average light direction at scene time t: faded between samples, or sampled afresh
    // from the Lighter set up at the centre (which changes the Lighter's current object).
    void UpdateDirection(f32 t, const Vector3& centre);
    // The entry of the light; null when it has none.
    LightInfo* Find(const Light* light);

    ReAllocArray<LightInfo> m_aLights;
    Vector3 m_vPrevDir;     // average direction at the start of the current fade
    Vector3 m_vDir;         // ... and at its end
    Vector3 m_vCurDir;      // the faded direction the shadows use
    f32 m_fPrevStrength;
    f32 m_fStrength;        // 1 when the last sample found a direction, else 0
    f32 m_fCurStrength;
    f32 m_fDirTime;         // scene time of the last direction sample

private:
    // Drops the entries whose light was not active this frame, the last one moving into the gap.
    void DropUnused();
    // Appends an entry for the light and samples it; nothing when memory runs out.
    void Add(const Handle<Light>& light, f32 t, const Vector3* points, int count);
};
