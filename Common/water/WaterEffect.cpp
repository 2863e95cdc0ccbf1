#include "Common/water/WaterEffect.h"

#include <cstdio>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/water/WaterEffectKinds.h"
#include "Common/water/WaterPoint.h"

VEK_DEFINE_CLASS(WaterEffect, PR_Object, CLASS_WATER_EFFECT, "WaterEffect")

namespace
{
// The noise field's tables are built with the class.
const struct NoiseSetup
{
    NoiseSetup() { Noise::Init(0); }
} s_NoiseSetup;

// Reports a kind the reader cannot take and fails the archive.
void RefuseKind(Archive& ar, u32 kind)
{
    char text[96];
    std::snprintf(text, sizeof text, "Water effect of unknown kind %u", kind);
    ErrorDialog(text, __FILE__, __LINE__);
    ar.Fail();
}
}

// ---- The record contract ----

Vector3 WaterEffectData::Centre() const
{
    return m_pEffect ? m_pEffect->GetPose().Pos : Vector3::Zero;
}

f32 WaterEffectData::Radius() const
{
    return m_pEffect ? m_pEffect->m_fRadius : 0.0f;
}

f32 WaterEffectData::Weight(const Vector3& p) const
{
    return 1.0f - (Centre() - p).Length() / Radius();
}

bool WaterEffectData::IsWithinRange(WaterPoint& point)
{
    const Vector3 d = Centre() - point.m_vPos;
    const f32 r = Radius();
    return d.DotProduct(d) < r * r;
}

void WaterEffectData::InitBuf(WaterPoint& point, WaterEffectSlot& slot)
{
    slot.m_fWeight = Weight(point.m_vPos);
}

// ---- The effect ----

WaterEffect::WaterEffect() : m_pData(nullptr), m_iType(0), m_fRadius(0.0f) {}

WaterEffect::~WaterEffect()
{
    delete m_pData;
}

AxisAlignedBoundingBox WaterEffect::CalculateBounds()
{
    return {GetPose().Pos, GetPose().Pos};
}

bool WaterEffect::CreateData()
{
    delete m_pData;
    m_pData = nullptr;
    switch (m_iType)
    {
    case KIND_WAVE:
        m_pData = new WaterEffectWaveData(this);
        break;
    case KIND_RADIAL:
        m_pData = new WaterEffectRadialData(this);
        break;
    case KIND_NOISE:
        m_pData = new WaterEffectNoiseData(this);
        break;
    case KIND_DISPLACEMENT:
        m_pData = new WaterEffectDisplacementData(this);
        break;
    case KIND_VORTEX:
        m_pData = new WaterEffectVortexData(this);
        break;
    case KIND_HELIX:
        m_pData = new WaterEffectHelixData(this);
        break;
    default:
        return false;
    }
    return m_pData != nullptr;
}

// A record of a kind this reader does not know cannot be read: its length is unknown, so the rest
// of the level could not be either. Any data version is passed on: a record reads the fields of
// every version up to it (a vortex of a later version reads the fields of version 4).
void WaterEffect::Serialize(Archive& ar)
{
    PR_Object::Serialize(ar);
    u8 version = 0;
    if (ar.Version() >= kDataVersionScene)
    {
        version = WaterEffectVersions[0];
        ar.Serialize(version);
    }
    ar.Serialize(m_fRadius);
    u32 kind = m_iType;
    ar.Serialize(kind);
    if (ar.IsFailed())
        return;
    if (ar.IsLoading())
        m_iType = u8(kind);
    // A reader makes the record; a writer of an effect without one writes a new one's fields.
    if ((ar.IsLoading() || !m_pData) && !CreateData())
        return RefuseKind(ar, m_iType);
    m_pData->Serialize(ar, version);
}
