/*
 * Computes the height that each of the six water effect kinds adds at a point, and reads or writes
 * each kind's fields through the archive. A point's slot carries a weight and, for displacement
 * and helix records, a float block that InitBuf fills from the point's rest position and
 * CleanupBuf frees; CalcHeight then reads only that slot, the point and the time. The radial
 * record also serves as the ripple shape of a displacement record, which calls its Height with a
 * per-entry weight and the entry's age. Noise records sample one static field.
 */
#include "Common/water/WaterEffectKinds.h"

#include <algorithm>
#include <cmath>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/math/MathFunctions.h"
#include "Common/water/WaterPoint.h"

// One field for every noise record, so all of them sample the same values.
Noise WaterEffectNoiseData::m_Noise;

namespace
{
constexpr f32 kTwoPi = 2.0f * VEK_PI;
// Axis indices 0 to 2 are x, y and z; noise and helix records treat an index at or above this as
// no axis.
constexpr int kAxes = 3;

// The two coordinates of v across the axis (x and y for an axis outside 0-2).
Vector2 Across(const Vector3& v, u8 axis)
{
    // Example: axis 1 with v (1, 2, 3) gives (1, 3).
    switch (axis)
    {
    case 0:
        return Vector2(v.y, v.z);
    case 1:
        return Vector2(v.x, v.z);
    default:
        return Vector2(v.x, v.y);
    }
}

f32 Dot(const Vector2& a, const Vector2& b)
{
    return a.x * b.x + a.y * b.y;
}

Vector2 Minus(const Vector2& a, const Vector2& b)
{
    return Vector2(a.x - b.x, a.y - b.y);
}

// Null when InitBuf allocated nothing or its allocation failed; the callers test for that.
f32* Block(const WaterEffectSlot& slot)
{
    return static_cast<f32*>(slot.m_pData);
}

void FreeBlock(WaterEffectSlot& slot)
{
    S_Mem::Free(slot.m_pData);
    // Nulling the pointer keeps Block from handing out the freed block afterwards.
    slot.m_pData = nullptr;
}
}

// ---- Wave ----

void WaterEffectWaveData::Serialize(Archive& ar, u8)
{
    // Reading and writing share this order, which is the stored order rather than the field order;
    // reordering breaks existing data.
    ar.Serialize(m_iReserved);
    ar.Serialize(m_bDisabled);
    ar.Serialize(m_fAmplitude);
    ar.Serialize(m_fSpeed);
    ar.Serialize(m_fWaveLength);
    m_vDirection.Serialize(ar);
}

f32 WaterEffectWaveData::CalcHeight(WaterPoint& point, WaterEffectSlot& slot, f32 time)
{
    // A zero wavelength would divide by zero below.
    if (m_fAmplitude == 0.0f || m_bDisabled || m_fWaveLength == 0.0f)
        return 0.0f;
    // Moving the sample point back along the direction by S t carries the crests forward. Example:
    // dir (1,0,0), S 2, t 3, p (10,0,0) gives q.x 4; with L 8 the phase is 2pi/8 x 4 = pi, so h =
    // -w A.
    const Vector3 q = point.m_vPos - m_vDirection * m_fSpeed * time;
    return slot.m_fWeight * m_fAmplitude * std::cos(kTwoPi / m_fWaveLength * m_vDirection.DotProduct(q));
}

// ---- Radial ----

void WaterEffectRadialData::Serialize(Archive& ar, u8)
{
    ar.Serialize(m_bDisabled);
    ar.Serialize(m_fAmplitude);
    ar.Serialize(m_fSpeed);
    ar.Serialize(m_fWaveLength);
}

f32 WaterEffectRadialData::Height(f32 weight, f32 time) const
{
    if (m_fAmplitude == 0.0f || m_bDisabled || m_fWaveLength == 0.0f)
        return 0.0f;
    // The weight is turned back into a distance. Example: w 0.75, R 20 gives d 5; with L 10, S 1,
    // t 5 the phase is 0, so h = 0.75 A.
    const f32 d = (1.0f - weight) * Radius();
    return weight * m_fAmplitude * std::cos(kTwoPi / m_fWaveLength * (d - m_fSpeed * time));
}

f32 WaterEffectRadialData::CalcHeight(WaterPoint&, WaterEffectSlot& slot, f32 time)
{
    // The point is not read: the slot weight already carries its distance.
    return Height(slot.m_fWeight, time);
}

// ---- Noise ----

void WaterEffectNoiseData::Serialize(Archive& ar, u8)
{
    ar.Serialize(m_iAxis);
    ar.Serialize(m_fSpeed);
    ar.Serialize(m_fScale);
    ar.Serialize(m_fAmplitude);
    ar.Serialize(m_iOctaves);
    ar.Serialize(m_fPersistence);
}

f32 WaterEffectNoiseData::CalcHeight(WaterPoint& point, WaterEffectSlot& slot, f32 time)
{
    if (m_fAmplitude == 0.0f)
        return 0.0f;
    Vector3 q = point.m_vPos * m_fScale;
    // The chosen coordinate is replaced rather than offset, so points that differ only along that
    // axis get the same sample.
    if (m_iAxis < kAxes)
        q[m_iAxis] = m_fSpeed * time;
    // Zero or one octave takes the single-sample call; persistence matters only for more.
    const f32 n = m_iOctaves > 1 ? m_Noise.CalcNoise(q, m_iOctaves, m_fPersistence) : m_Noise.CalcNoise(q);
    return (slot.m_fWeight * m_fAmplitude) * n;
}

// ---- Displacement ----

WaterEffectDisplacementData::WaterEffectDisplacementData(WaterEffect* pEffect)
    : WaterEffectData(pEffect), m_pRipple(new WaterEffectRadialData(pEffect))
{
}

WaterEffectDisplacementData::~WaterEffectDisplacementData()
{
    // The ripple record is owned and goes with this one.
    delete m_pRipple;
    S_Mem::Free(m_pEntry);
    m_iActive = m_iFresh = m_iFreshPrev = 0;
}

void WaterEffectDisplacementData::Serialize(Archive& ar, u8 version)
{
    ar.Serialize(m_iCount);
    ar.Serialize(m_fDuration);
    if (ar.IsLoading())
    {
        S_Mem::Free(m_pEntry);
        // Only the count is stored, so loading makes the entries anew with none active. A failed
        // allocation drops the count to 0, so Entries never indexes a null array.
        m_pEntry = m_iCount ? static_cast<DisplacementEntry*>(S_Mem::Alloc(m_iCount * sizeof(DisplacementEntry), true))
                            : nullptr;
        if (!m_pEntry)
            m_iCount = 0;
        m_iActive = m_iFresh = m_iFreshPrev = 0;
    }
    // The ripple's radial fields follow the displacement's own fields in the stream.
    if (m_pRipple)
        m_pRipple->Serialize(ar, version);
}

void WaterEffectDisplacementData::Weigh(const Vector3& p, f32* block, int i) const
{
    // Example: an entry 5 away with R 20 weighs 0.75; beyond R the weight goes negative.
    block[i] = 1.0f - (m_pEntry[i].m_vPosition - p).Length() / Radius();
}

void WaterEffectDisplacementData::InitBuf(WaterPoint& point, WaterEffectSlot& slot)
{
    // The block holds one float per counted entry. Only active entries are weighed here; others
    // are weighed in CalcHeight once they turn fresh.
    auto* block = static_cast<f32*>(m_iCount ? S_Mem::Alloc(m_iCount * sizeof(f32), true) : nullptr);
    slot.m_pData = block;
    for (int i = 0; block && i < Entries(); ++i)
        if (m_iActive & (1u << i))
            Weigh(point.m_vPos, block, i);
}

void WaterEffectDisplacementData::CleanupBuf(WaterPoint&, WaterEffectSlot& slot)
{
    FreeBlock(slot);
}

// An entry fresh at a time value gives its weight to points whose blocks predate it.
f32 WaterEffectDisplacementData::CalcHeight(WaterPoint& point, WaterEffectSlot& slot, f32 time)
{
    f32* block = Block(slot);
    if (!m_iActive || !block || !m_pRipple)
        return 0.0f;
    // The bit sets change once per time value, on the first call at that time; later calls at the
    // same time reuse them.
    if (time != m_fLastTime)
    {
        m_iFresh = u16(m_iFresh & m_iActive & ~m_iFreshPrev);
        m_iFreshPrev = m_iFresh;
        // An entry whose start plus duration is at or before the time leaves the active set.
        for (int i = 0; i < Entries(); ++i)
            if (m_pEntry[i].m_fStart + m_fDuration <= time)
                m_iActive = u16(m_iActive & ~(1u << i));
        m_fLastTime = time;
    }
    const f32 R = Radius();
    f32 sum = 0.0f;
    for (int i = 0; i < Entries(); ++i)
    {
        if (!(m_iActive & (1u << i)))
            continue;
        // A fresh entry became active after this point's block was filled, so its weight is
        // computed now.
        if (m_iFresh & (1u << i))
            Weigh(point.m_vPos, block, i);
        const DisplacementEntry& entry = m_pEntry[i];
        const f32 age = time - entry.m_fStart;
        // The ripple's leading edge is S x age plus a quarter wavelength, capped at R. Example: S
        // 2, age 3, L 4 gives front 7, so a point at distance (1 - w) R = 5 moves and one at 8
        // stays flat.
        const f32 front = std::min(m_pRipple->m_fSpeed * age + 0.25f * m_pRipple->m_fWaveLength, R);
        if ((1.0f - block[i]) * R < front)
            sum += (1.0f - age / m_fDuration) * entry.m_fStrength * m_pRipple->Height(block[i], age);
    }
    return sum;
}

// ---- Vortex ----

void WaterEffectVortexData::Serialize(Archive& ar, u8 version)
{
    ar.Serialize(m_fDepth);
    // Older records end after the depth; the other fields keep their current values (the defaults
    // on a fresh record).
    if (version < kDataVersion)
        return;
    ar.Serialize(m_iAxis);
    ar.Serialize(m_fExponent);
    m_vOffset.Serialize(ar);
    ar.Serialize(m_iReserved);
    ar.Serialize(m_fReserved);
}

f32 WaterEffectVortexData::CalcHeight(WaterPoint&, WaterEffectSlot& slot, f32)
{
    return m_fDepth == 0.0f ? 0.0f : m_fDepth * slot.m_fWeight;
}

void WaterEffectVortexData::InitBuf(WaterPoint& point, WaterEffectSlot& slot)
{
    // Only an exactly zero offset takes the centred form, which applies the exponent here;
    // OffsetWeight applies it itself.
    const bool centred = m_vOffset.x == 0.0f && m_vOffset.y == 0.0f && m_vOffset.z == 0.0f;
    slot.m_fWeight = centred ? std::pow(Weight(point.m_vPos), m_fExponent) : OffsetWeight(point.m_vPos);
}

// Measured in the plane across the axis. 1 / t* = 2 |D|^2 / (sqrt(disc) - b) is the point's share
// of the way from the eye to where its ray leaves the circle. An eye on or outside the circle can
// leave no positive way out: such points weigh 0.
f32 WaterEffectVortexData::OffsetWeight(const Vector3& p) const
{
    const Vector2 centre = Across(Centre(), m_iAxis);
    const Vector2 offset = Across(m_vOffset, m_iAxis);
    const Vector2 at = Across(p, m_iAxis);
    const f32 R = Radius();
    const Vector2 q = Minus(at, centre);
    // Points outside the circle around c weigh 0 before any ray is cast.
    if (Dot(q, q) >= R * R)
        return 0.0f;
    const Vector2 d = Minus(at, Vector2(centre.x + offset.x, centre.y + offset.y));
    const f32 dd = Dot(d, d);
    // At the eye the ray has no direction, so the weight is taken as 1.
    if (dd == 0.0f)
        return 1.0f;
    const f32 b = 2.0f * Dot(d, offset);
    // These are the terms of |offset + t d|^2 = R^2 in t. Example: offset (5,0), R 10, p at
    // (7.5,0) gives dd 6.25, b 25, disc 2500, way 25, so 2 dd / way = 0.5 and the weight is 0.5,
    // halfway from eye to rim.
    const f32 disc = b * b - 4.0f * dd * (Dot(offset, offset) - R * R);
    if (!(disc > 0.0f))
    {
        AssertDialog("IsPositive(d) && !IsZero(d)", __FILE__, __LINE__);
        return 0.0f;
    }
    const f32 way = std::sqrt(disc) - b;
    if (!(way > 0.0f))
        return 0.0f;
    // The clamp keeps pow from seeing a negative base.
    return std::pow(std::max(1.0f - 2.0f * dd / way, 0.0f), m_fExponent);
}

// ---- Helix ----

void WaterEffectHelixData::Serialize(Archive& ar, u8)
{
    ar.Serialize(m_iAxis);
    ar.Serialize(m_bReverse);
    ar.Serialize(m_fSpeed);
    ar.Serialize(m_fAmplitude);
    ar.Serialize(m_fWaveLength);
    ar.Serialize(m_iArms);
    ar.Serialize(m_fCentreFactor);
}

f32 WaterEffectHelixData::Angle(const Vector3& p) const
{
    if (m_iAxis >= kAxes)
        return 0.0f;
    // A point on the axis has no direction across it: the zero vector stays zero and meets every
    // direction at a right angle.
    Vector3 d = p - Centre();
    // Dropping the axis component measures the direction in the plane across the axis.
    d[m_iAxis] = 0.0f;
    d.Normalise();
    const Vector3& from = m_iAxis == 0 ? Vector3::AxisY : Vector3::AxisX;
    // The angle is measured from y for axis 0 and from x otherwise. The sign of the remaining
    // coordinate picks the half turn. Example: axis 2 with d (0,-1,0) is pi/2 from x with y < 0,
    // giving 3pi/2.
    const f32 side = m_iAxis == 2 ? d.y : d.z;
    const f32 angle = d.AngleWithUnit(from);
    return side < 0.0f ? kTwoPi - angle : angle;
}

void WaterEffectHelixData::InitBuf(WaterPoint& point, WaterEffectSlot& slot)
{
    // Two floats, the weight and the arm phase. On failure the slot stays null and CalcHeight
    // gives 0.
    auto* block = static_cast<f32*>(S_Mem::Alloc(2 * sizeof(f32), false));
    slot.m_pData = block;
    if (!block)
        return;
    block[0] = Weight(point.m_vPos);
    const f32 angle = m_bReverse ? -Angle(point.m_vPos) : Angle(point.m_vPos);
    // Multiplying by the arm count repeats the pattern m_iArms times per turn.
    block[1] = angle * f32(m_iArms);
}

void WaterEffectHelixData::CleanupBuf(WaterPoint&, WaterEffectSlot& slot)
{
    FreeBlock(slot);
}

f32 WaterEffectHelixData::CalcHeight(WaterPoint&, WaterEffectSlot& slot, f32 time)
{
    const f32* block = Block(slot);
    if (m_fAmplitude == 0.0f || !block)
        return 0.0f;
    const f32 w = block[0];
    // Example: L 10, F 3, w 0.5 gives L' 20; F 1 keeps L everywhere.
    const f32 wavelength = m_fWaveLength * (1.0f + (m_fCentreFactor - 1.0f) * w);
    if (wavelength == 0.0f)
        return 0.0f;
    const f32 d = (1.0f - w) * Radius();
    return w * m_fAmplitude * std::cos(kTwoPi * m_fSpeed * time + kTwoPi * d / wavelength + block[1]);
}
