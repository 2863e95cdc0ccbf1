/*
 * Keeps a water surface point: its rest position, the displaced position and normal the renderer
 * reads, its environment texture coordinates, its lit colour, and one effect slot for each
 * in-range effect of its box. A point with two parents can phase between virtual and real, with
 * each Update stepping m_iVirtualBlend one way. Each blended value adds the parents' midpoint
 * weighted by 1 - VirtualWeight() to the point's own value weighted by VirtualWeight(); the
 * parents' part is dropped at iVirtualMax and the own part at 0. Derived values are computed on
 * the first read after their dirty flag is set.
 */
#include "Common/water/WaterPoint.h"

#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/render/Lighter.h"
#include "Common/render/Transformer.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterVolumeBox.h"

namespace
{
Vector2 Scaled(const Vector2& v, f32 s)
{
    return Vector2(v.x * s, v.y * s);
}

Vector4 Scaled(const Vector4& v, f32 s)
{
    return Vector4(v.x * s, v.y * s, v.z * s, v.w * s);
}

// 0.5 (a + b) x (1 - w): a virtual point's share of its parents' values.
Vector3 MidShare(const Vector3& a, const Vector3& b, f32 w)
{
    return (a + b) * 0.5f * (1.0f - w);
}

Vector2 MidShare(const Vector2& a, const Vector2& b, f32 w)
{
    return Scaled(Vector2(a.x + b.x, a.y + b.y), 0.5f * (1.0f - w));
}

Vector4 MidShare(const Vector4& a, const Vector4& b, f32 w)
{
    return Scaled(Vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w), 0.5f * (1.0f - w));
}
}

// The point registers in the store at once. A parentless point starts fully real and gathers its
// box's effects now. A point with parents starts fully virtual, without effects, until
// Virtualize(false). Every derived value starts dirty.
WaterPoint::WaterPoint(WaterPlane* pPlane, const Vector3& vPos, WaterPoint* pParentA, WaterPoint* pParentB)
    : m_Flags(0), m_vPos(vPos), m_vSimPos(vPos), m_vTex(Vector2::Zero), m_vColor(Vector4::Zero),
      m_vNormal(Vector3::Zero), m_vSimNormal(Vector3::Zero), m_fHeight(0.0f), m_paEffect(nullptr), m_iEffectCount(0),
      m_pPlane(pPlane), m_iIndex(kNoIndex), m_iVirtualBlend(0), m_pParent{pParentA, pParentB}, m_nRef(0),
      m_iRenderStamp(0), m_iLocalIndex(0)
{
    JoinStore();
    if (!pParentA)
    {
        m_iVirtualBlend = iVirtualMax;
        CalcEffects();
    }
    m_Flags = POINT_SIM_POS_DIRTY | POINT_ENV_TEX_DIRTY | POINT_PRELIGHT_DIRTY;
}

WaterPoint::~WaterPoint()
{
    // Only a point with a plane can be in a store. Effects are released afterwards, each through
    // its effect's CleanupBuf.
    if (m_pPlane)
        LeaveStore();
    FreeEffects();
}

void WaterPoint::JoinStore()
{
    // Without a plane or a store, the point stays unindexed.
    WaterGeometry* pGeom = m_pPlane ? m_pPlane->m_pGeom : nullptr;
    if (pGeom)
        pGeom->AddPoint(this);
}

void WaterPoint::LeaveStore()
{
    // Needs a plane. The index is cleared even when the store is missing.
    WaterGeometry* pGeom = m_pPlane->m_pGeom;
    if (pGeom && m_iIndex != kNoIndex)
        pGeom->RemovePoint(this);
    m_iIndex = kNoIndex;
}

// A point handed to a plane of another box takes that box's effects: the effects it holds are
// the old box's, which need not outlive the hand-over.
void WaterPoint::SetPlane(WaterPlane* pPlane)
{
    // The same plane does nothing, and losing the plane leaves the store. Gaining a plane from
    // none joins the store. Moving to a plane of the same box keeps the index and the effects.
    // Moving to a plane of another box swaps the effects, gathering new ones only when the point
    // is not fully virtual.
    if (pPlane == m_pPlane)
        return;
    if (m_pPlane && !pPlane)
        LeaveStore();
    const bool join = !m_pPlane && pPlane;
    const bool otherBox = m_pPlane && pPlane && m_pPlane->Box() != pPlane->Box();
    if (otherBox)
        FreeEffects();
    m_pPlane = pPlane;
    if (join)
        JoinStore();
    if (otherBox && m_iVirtualBlend > 0)
        CalcEffects();
}

void WaterPoint::CalcEffects()
{
    // Gathering needs an empty list, so a second call without FreeEffects is refused.
    if (!VEK_ASSERT(m_iEffectCount == 0))
        return;
    WaterVolumeBox* pBox = m_pPlane ? m_pPlane->Box() : nullptr;
    const int count = pBox ? pBox->EffectCount() : 0;
    for (int i = 0; i < count; ++i)
    {
        // Effects that did not resolve, or carry no record, move nothing.
        WaterEffect* pEffect = pBox->m_ahEffect[i].Ptr();
        if (!pEffect || !pEffect->m_pData || !pEffect->m_pData->IsWithinRange(*this))
            continue;
        // The array grows by one entry per accepted effect. If growing fails, the entries gathered
        // so far are kept and the rest are skipped.
        auto* grown = static_cast<WaterPointEffect*>(
            S_Mem::Realloc(m_paEffect, (unsigned long)(m_iEffectCount + 1) * sizeof(WaterPointEffect)));
        if (!grown)
            return;
        m_paEffect = grown;
        WaterPointEffect& entry = m_paEffect[m_iEffectCount++];
        entry.m_pEffect = pEffect;
        // The slot starts null before the effect's InitBuf fills it.
        entry.m_Slot.m_pData = nullptr;
        pEffect->m_pData->InitBuf(*this, entry.m_Slot);
    }
}

void WaterPoint::FreeEffects()
{
    for (u8 i = 0; i < m_iEffectCount; ++i)
        m_paEffect[i].m_pEffect->m_pData->CleanupBuf(*this, m_paEffect[i].m_Slot);
    // The count returns to 0, so CalcEffects may run again.
    S_Mem::Free(m_paEffect);
    m_paEffect = nullptr;
    m_iEffectCount = 0;
}

void WaterPoint::Update()
{
    VEK_ASSERT(!(IsPhaseIn() && IsPhaseOut()));
    // Each call moves one step: a point phasing in at iVirtualMax - 1 reaches the maximum here and
    // stops phasing.
    if (IsPhaseIn() && VEK_ASSERT(m_iVirtualBlend < iVirtualMax) && ++m_iVirtualBlend == iVirtualMax)
        ClearFlags(POINT_PHASE_IN);
    // At 0 the point is fully virtual and uses only its parents, so its effects are released.
    if (IsPhaseOut() && VEK_ASSERT(m_iVirtualBlend > 0) && --m_iVirtualBlend == 0)
    {
        ClearFlags(POINT_PHASE_OUT);
        FreeEffects();
    }
}

f32 WaterPoint::EffectHeight(f32 time)
{
    f32 height = 0.0f;
    for (u8 i = 0; i < m_iEffectCount; ++i)
        height += m_paEffect[i].m_pEffect->m_pData->CalcHeight(*this, m_paEffect[i].m_Slot, time);
    // Effects whose data make no number (infinities of opposite sign) move the point nowhere.
    if (height != height)
        return 0.0f;
    // A zero height skips the box. Any other height is clamped to the box's amplitude: with
    // amplitude 2, a sum of 3.5 gives 2 and a sum of -5 gives -2.
    const WaterVolumeBox* pBox = height != 0.0f && m_pPlane ? m_pPlane->Box() : nullptr;
    if (pBox)
    {
        const f32 a = pBox->m_fAmplitude;
        height = height > a ? a : (height < -a ? -a : height);
    }
    return height;
}

void WaterPoint::Simulate(f32 time, f32& height, bool keepDirty)
{
    // The height is only reported here. The position and normal are marked dirty so that their
    // next read recomputes them, unless keepDirty is set.
    height = EffectHeight(time);
    if (!keepDirty)
        SetFlags(POINT_SIM_POS_DIRTY | POINT_SIM_NORMAL_DIRTY);
}

void WaterPoint::Virtualize(bool toVirtual)
{
    // A point already at the target end (0 for virtual, iVirtualMax for real) is left alone, flags
    // included.
    if (m_iVirtualBlend == (toVirtual ? 0 : iVirtualMax))
        return;
    if (toVirtual)
    {
        ClearFlags(POINT_PHASE_IN);
        SetFlags(POINT_PHASE_OUT);
        return;
    }
    ClearFlags(POINT_PHASE_OUT);
    SetFlags(POINT_PHASE_IN);
    // A fully virtual point holds no effects, because it was made with parents or Update freed
    // them. It steps to 1 at once and gathers them.
    if (m_iVirtualBlend == 0)
    {
        m_iVirtualBlend = 1;
        CalcEffects();
    }
}

void WaterPoint::CalcBlendSimPosition()
{
    const f32 w = VirtualWeight();
    m_vSimPos = Vector3::Zero;
    // The parents are read through their getters, so dirty parents are recomputed first,
    // recursively.
    if (m_iVirtualBlend < iVirtualMax && VEK_ASSERT(m_pParent[0] && m_pParent[1]))
        m_vSimPos = MidShare(m_pParent[0]->GetBlendSimPosition(), m_pParent[1]->GetBlendSimPosition(), w);
    if (m_iVirtualBlend > 0)
        m_vSimPos += DisplacedPosition(m_fHeight) * w;
    ClearFlags(POINT_SIM_POS_DIRTY);
}

const Vector3& WaterPoint::GetBlendSimPosition()
{
    if (TestFlags(POINT_SIM_POS_DIRTY))
        CalcBlendSimPosition();
    return m_vSimPos;
}

void WaterPoint::CalcSimNormal()
{
    // Only a fully virtual point takes its parents' normals; any other point normalises the normal
    // it already holds.
    if (m_iVirtualBlend == 0 && VEK_ASSERT(m_pParent[0] && m_pParent[1]))
        m_vSimNormal = m_pParent[0]->GetSimNormal() + m_pParent[1]->GetSimNormal();
    m_vSimNormal.Normalise();
    ClearFlags(POINT_SIM_NORMAL_DIRTY);
}

const Vector3& WaterPoint::GetSimNormal()
{
    if (TestFlags(POINT_SIM_NORMAL_DIRTY))
        CalcSimNormal();
    return m_vSimNormal;
}

void WaterPoint::CalcBlendTexture()
{
    const f32 w = VirtualWeight();
    m_vTex = Vector2::Zero;
    if (m_iVirtualBlend < iVirtualMax && VEK_ASSERT(m_pParent[0] && m_pParent[1]))
    {
        for (WaterPoint* parent : m_pParent)
            if (parent->TestFlags(POINT_ENV_TEX_DIRTY))
                parent->CalcBlendTexture();
        m_vTex = MidShare(m_pParent[0]->m_vTex, m_pParent[1]->m_vTex, w);
    }
    if (m_iVirtualBlend > 0)
    {
        Vector2 uv;
        // The environment coordinates come from the point's own displaced position and simulated
        // normal.
        Transformer::TexCoordEnvMap(DisplacedPosition(m_fHeight), GetSimNormal(), uv);
        m_vTex = Vector2(m_vTex.x + uv.x * w, m_vTex.y + uv.y * w);
    }
    ClearFlags(POINT_ENV_TEX_DIRTY);
}

void WaterPoint::CalcPreLight()
{
    const f32 w = VirtualWeight();
    // The colour held now is the unlit input and is written over. The flag cleared at the end
    // keeps PreLitColour from lighting it twice.
    const Vector4 unlit = m_vColor;
    m_vColor = Vector4::Zero;
    if (m_iVirtualBlend > 0)
    {
        const Vector3 pos = GetBlendSimPosition();
        const Vector3 normal = GetSimNormal();
        Lighter::LightCalculate(&pos, &normal, &unlit, &m_vColor, nullptr, 0.0f);
        m_vColor = Scaled(m_vColor, w);
    }
    if (m_iVirtualBlend < iVirtualMax && VEK_ASSERT(m_pParent[0] && m_pParent[1]))
    {
        for (WaterPoint* parent : m_pParent)
            if (parent->TestFlags(POINT_PRELIGHT_DIRTY))
                parent->CalcPreLight();
        const Vector4 share = MidShare(m_pParent[0]->m_vColor, m_pParent[1]->m_vColor, w);
        m_vColor = Vector4(m_vColor.x + share.x, m_vColor.y + share.y, m_vColor.z + share.z, m_vColor.w + share.w);
    }
    ClearFlags(POINT_PRELIGHT_DIRTY);
}

Vector3 WaterPoint::GetPredictSimPosition(f32 time)
{
    // Repeats CalcBlendSimPosition with effect heights at the given time. It caches nothing and
    // clears no flags, so every call recurses through the parents.
    const f32 w = VirtualWeight();
    Vector3 pos = Vector3::Zero;
    if (m_iVirtualBlend < iVirtualMax && VEK_ASSERT(m_pParent[0] && m_pParent[1]))
        pos = MidShare(m_pParent[0]->GetPredictSimPosition(time), m_pParent[1]->GetPredictSimPosition(time), w);
    if (m_iVirtualBlend > 0)
        pos += DisplacedPosition(EffectHeight(time)) * w;
    return pos;
}
