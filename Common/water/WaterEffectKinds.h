#pragma once
// The six kinds of water effect record. Below, w is the weight in the point's slot, t the scene
// time, R the effect's radius and c its centre; each record's fields are listed in memory order,
// while the file stores them in the order its Serialize gives.
//
// Everything that depends on the point's rest position alone is computed once, when the slot is
// filled, so that a height costs one cosine, one chain of noise samples or one product.
//
// Data that would divide by zero gives a defined height: a wavelength of 0 adds nothing, a vortex
// whose exit distance is not positive weighs 0 and a helix point on its axis has no twist.

#include "Common/math/Vector.h"
#include "Common/water/Noise.h"
#include "Common/water/WaterEffect.h"

// Crests travelling along m_vDirection: h = w A cos(2 pi / L (dir . (p - dir S t))). The direction
// is used as stored: its length scales both the crests' spacing and their speed.
class WaterEffectWaveData : public WaterEffectData
{
public:
    using WaterEffectData::WaterEffectData;
    // u8 reserved, u8 disabled, f32 amplitude, f32 speed, f32 wavelength, 3 x f32 direction.
    void Serialize(Archive& ar, u8 version) override;
    f32 CalcHeight(WaterPoint& point, WaterEffectSlot& slot, f32 time) override;

    u8 m_iReserved = 0; // stored, no effect
    u8 m_bDisabled = 0;
    Vector3 m_vDirection = Vector3::Zero;
    f32 m_fWaveLength = 0.0f;
    f32 m_fSpeed = 0.0f;
    f32 m_fAmplitude = 0.0f;
};

// Rings moving outward from the centre at m_fSpeed, fading to 0 at the radius:
// h = w A cos(2 pi / L (d - S t)), d = (1 - w) R the point's distance from the centre.
class WaterEffectRadialData : public WaterEffectData
{
public:
    using WaterEffectData::WaterEffectData;
    // u8 disabled, f32 amplitude, f32 speed, f32 wavelength.
    void Serialize(Archive& ar, u8 version) override;
    f32 CalcHeight(WaterPoint& point, WaterEffectSlot& slot, f32 time) override;
    // The ring height at age t of a point whose slot holds the weight.
    f32 Height(f32 weight, f32 time) const;

    u8 m_bDisabled = 0;
    f32 m_fWaveLength = 0.0f;
    f32 m_fSpeed = 0.0f;
    f32 m_fAmplitude = 0.0f;
};

// The noise field sampled at p x scale, on a slice that moves through it over time: the axis
// m_iAxis (0-2; other values none) of the sample is replaced by S t. h = w A n.
class WaterEffectNoiseData : public WaterEffectData
{
public:
    using WaterEffectData::WaterEffectData;
    // u8 axis, f32 speed, f32 scale, f32 amplitude, u8 octaves, f32 persistence.
    void Serialize(Archive& ar, u8 version) override;
    f32 CalcHeight(WaterPoint& point, WaterEffectSlot& slot, f32 time) override;

    u8 m_iAxis = 0;
    f32 m_fSpeed = 0.0f;
    f32 m_fScale = 0.0f;
    f32 m_fAmplitude = 0.0f;
    u8 m_iOctaves = 0;
    f32 m_fPersistence = 0.0f;

    // The field every noise record samples.
    static Noise m_Noise;
};

// Timed ripples that expand from given positions and fade over m_fDuration, each with the wave of
// the record's ripple. The slot holds one weight per entry. Nothing adds entries, so none is ever
// active and the record adds no height; at most 16 entries can take part (the bit sets).
class WaterEffectDisplacementData : public WaterEffectData
{
public:
    struct DisplacementEntry
    {
        f32 m_fStart;    // seconds
        f32 m_fStrength;
        Vector3 m_vPosition;
    };
    static constexpr int kMaxActive = 16;

    // With its ripple record (same owner), no entries, nothing active.
    explicit WaterEffectDisplacementData(WaterEffect* pEffect);
    ~WaterEffectDisplacementData() override;

    // u8 count, f32 duration, then the ripple's radial fields. Reading makes the entries (none
    // active) before the ripple's fields are read.
    void Serialize(Archive& ar, u8 version) override;
    f32 CalcHeight(WaterPoint& point, WaterEffectSlot& slot, f32 time) override;
    // Every point: a ripple may start anywhere.
    bool IsWithinRange(WaterPoint&) override { return true; }
    // A weight per entry, of the active ones now.
    void InitBuf(WaterPoint& point, WaterEffectSlot& slot) override;
    void CleanupBuf(WaterPoint& point, WaterEffectSlot& slot) override;

    u8 m_iCount = 0;
    f32 m_fDuration = 0.0f;
    WaterEffectRadialData* m_pRipple; // owned
    DisplacementEntry* m_pEntry = nullptr;
    u16 m_iActive = 0;
    u16 m_iFresh = 0;     // entries that became active at the last time value
    u16 m_iFreshPrev = 0;
    f32 m_fLastTime = 0.0f;

private:
    // Weight i of the block: 1 - |position i - p| / R.
    void Weigh(const Vector3& p, f32* block, int i) const;
    int Entries() const { return m_iCount < kMaxActive ? m_iCount : kMaxActive; }
};

// A dip of m_fDepth at the eye, falling off to the rim: h = depth w. Without an offset the eye is
// the centre and w = (1 - |c - p| / R)^exponent; with one, the eye is c + offset in the plane
// across the axis, and w falls from 1 at the eye to 0 where the ray from the eye through p leaves
// the circle of radius R around c.
class WaterEffectVortexData : public WaterEffectData
{
public:
    using WaterEffectData::WaterEffectData;
    // f32 depth; from data version 4 also u8 axis, f32 exponent, 3 x f32 offset, u8 reserved,
    // f32 reserved. Older records carry the depth only: the vortex is then a plain one about z
    // with a linear fall-off.
    void Serialize(Archive& ar, u8 version) override;
    f32 CalcHeight(WaterPoint& point, WaterEffectSlot& slot, f32 time) override;
    void InitBuf(WaterPoint& point, WaterEffectSlot& slot) override;

    static constexpr u8 kDataVersion = 4; // the first that stores more than the depth

    u8 m_iAxis = 2; // 0 x, 1 y, 2 z; other values measure across z
    f32 m_fDepth = 0.0f;
    Vector3 m_vOffset = Vector3::Zero;
    f32 m_fExponent = 1.0f;
    u8 m_iReserved = 0;     // stored, no effect
    f32 m_fReserved = 0.0f; // stored, no effect

private:
    f32 OffsetWeight(const Vector3& p) const;
};

// Spiral arms turning about the axis at m_fSpeed turns a second:
// h = w A cos(2 pi S t + 2 pi d / L' + a), d = (1 - w) R, L' = L (1 + (F - 1) w) the wavelength
// stretched by the centre factor F at the centre, a the point's angle about the axis times the
// number of arms (negated when reversed). The slot holds a block of w and a.
class WaterEffectHelixData : public WaterEffectData
{
public:
    using WaterEffectData::WaterEffectData;
    // u8 axis, u8 reverse, f32 speed, f32 amplitude, f32 wavelength, u8 arms, f32 centre factor.
    void Serialize(Archive& ar, u8 version) override;
    f32 CalcHeight(WaterPoint& point, WaterEffectSlot& slot, f32 time) override;
    void InitBuf(WaterPoint& point, WaterEffectSlot& slot) override;
    void CleanupBuf(WaterPoint& point, WaterEffectSlot& slot) override;

    u8 m_iAxis = 0;
    u8 m_bReverse = 0;
    f32 m_fSpeed = 0.0f;
    f32 m_fAmplitude = 0.0f;
    f32 m_fWaveLength = 0.0f;
    u8 m_iArms = 0;
    f32 m_fCentreFactor = 0.0f;

private:
    // The point's angle about the axis, 0 to 2 pi; 0 on the axis.
    f32 Angle(const Vector3& p) const;
};
