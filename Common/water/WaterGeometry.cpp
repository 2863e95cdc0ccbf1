/*
 * Keeps the dense array of every registered water point, plus the face and texture arrays that
 * planes share while drawing, and runs the per-frame simulate and project passes over it. AddPoint
 * and RemovePoint keep a point's index equal to its slot by moving the last point into any hole,
 * and the projection pass writes buffer entry i for the point in slot i. Planes bracket their use
 * with AddPlane and CleanupShared: the first allocates starting room and the last frees the
 * arrays.
 */
#include "Common/water/WaterGeometry.h"

#include <cfloat>
#include <cmath>

#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/water/WaterPoint.h"

WaterGeometry::WaterGeometry()
    : m_pPoint(nullptr), m_pFace(nullptr), m_pTex(nullptr), m_nPoint(0), m_nPlane(0), m_zPoint(0), m_nFace(0),
      m_zFace(0), m_bFullReported(false)
{
}

WaterGeometry::~WaterGeometry()
{
    VEK_ASSERT(!m_nPoint);
    VEK_ASSERT(!m_nPlane);
    S_Mem::Free(m_pPoint);
    S_Mem::Free(m_pFace);
    S_Mem::Free(m_pTex);
}

bool WaterGeometry::HasRoom(u32 n)
{
    // Widened to u32 so m_nPoint + n cannot wrap at 16 bits.
    if (u32(m_nPoint) + n <= kMaxPoints)
        return true;
    if (!m_bFullReported)
        ErrorDialog("Water point store is full: water surfaces are not refined further", __FILE__, __LINE__);
    m_bFullReported = true;
    return false;
}

bool WaterGeometry::GrowPoints(u32 capacity)
{
    // Only the pointer array keeps its contents; the texture array is made anew. If that fails the
    // capacity drops to 0, so the next AddPoint tries growing again.
    auto* points = static_cast<WaterPoint**>(S_Mem::Realloc(m_pPoint, capacity * sizeof(WaterPoint*)));
    if (!points)
        return false;
    m_pPoint = points;
    S_Mem::Free(m_pTex);
    m_pTex = static_cast<WaterTexBlend*>(S_Mem::Alloc(capacity * sizeof(WaterTexBlend), false));
    m_zPoint = m_pTex ? u16(capacity) : 0;
    return m_pTex != nullptr;
}

bool WaterGeometry::AddPoint(WaterPoint* pPoint)
{
    // Cleared first so a refused point carries no stale index.
    pPoint->m_iIndex = WaterPoint::kNoIndex;
    if (!HasRoom(1))
        return false;
    // Example: 10 points at capacity 10 grow the arrays to 21.
    if (m_nPoint + 1u > m_zPoint && !GrowPoints(m_nPoint + 1u + iPointAllocBlock))
        return false;
    pPoint->m_iIndex = m_nPoint;
    m_pPoint[m_nPoint++] = pPoint;
    return true;
}

void WaterGeometry::RemovePoint(WaterPoint* pPoint)
{
    const u16 i = pPoint->GetIndex();
    if (!VEK_ASSERT(m_nPoint) || !VEK_ASSERT(i < m_nPoint) || !VEK_ASSERT(m_pPoint[i] == pPoint))
        return;
    // Removal costs one move but reorders the points; removing the last point writes it back onto
    // itself.
    WaterPoint* last = m_pPoint[--m_nPoint];
    m_pPoint[i] = last;
    last->m_iIndex = i;
    pPoint->m_iIndex = WaterPoint::kNoIndex;
}

void WaterGeometry::AddPlane()
{
    // Only the first plane allocates; later ones are just counted.
    if (m_nPlane++ != 0)
        return;
    if (m_zPoint < iPointAllocBlock)
        GrowPoints(2 * iPointAllocBlock);
    if (m_zFace < iFaceAllocBlock)
        ReserveFaces(2 * iFaceAllocBlock);
}

void WaterGeometry::CleanupShared()
{
    // The arrays are kept until the last plane has gone.
    if (!VEK_ASSERT(m_nPlane) || --m_nPlane != 0)
        return;
    VEK_ASSERT(!m_nPoint);
    S_Mem::Free(m_pPoint);
    S_Mem::Free(m_pFace);
    S_Mem::Free(m_pTex);
    m_pPoint = nullptr;
    m_pFace = nullptr;
    m_pTex = nullptr;
    m_zPoint = 0;
    m_zFace = 0;
}

bool WaterGeometry::ReserveFaces(u32 n)
{
    if (n <= m_zFace)
        return true;
    // Old faces are freed, not copied, so a plane must reserve before writing its faces.
    S_Mem::Free(m_pFace);
    m_pFace = static_cast<u16*>(S_Mem::Alloc((unsigned long)n * 3 * sizeof(u16), false));
    m_zFace = m_pFace ? n : 0;
    return m_pFace != nullptr;
}

void WaterGeometry::Simulate(f32 time)
{
    for (u16 i = 0; i < m_nPoint; ++i)
    {
        WaterPoint& point = *m_pPoint[i];
        point.Update();
        point.Simulate(time, point.m_fHeight, false);
    }
}

// The points lie in blocks of their own: the pass asks for the ones a few slots ahead early.
void WaterGeometry::PreRenderPass()
{
    constexpr u16 kAhead = 8;
    const Matrix4& m = Transformer::model2screen;
    for (u16 i = 0; i < m_nPoint; ++i)
    {
        if (i + kAhead < m_nPoint)
            __builtin_prefetch(m_pPoint[i + kAhead]);
        WaterPoint& point = *m_pPoint[i];
        point.SetFlags(WaterPoint::POINT_ENV_TEX_DIRTY);
        const Vector3& p = point.GetBlendSimPosition();
        ProjectedVertex& out = Transformer::projBuff[i];
        // The matrix times (x, y, z, 1), row by row.
        out.x = m.m11 * p.x + m.m12 * p.y + m.m13 * p.z + m.m14;
        out.y = m.m21 * p.x + m.m22 * p.y + m.m23 * p.z + m.m24;
        out.z = m.m31 * p.x + m.m32 * p.y + m.m33 * p.z + m.m34;
        out.w = m.m41 * p.x + m.m42 * p.y + m.m43 * p.z + m.m44;
        // A w within 1e-5 of 0 gets FLT_MAX instead of a huge or infinite reciprocal.
        out.rhw = std::fabs(out.w) < 1e-5f ? FLT_MAX : 1.0f / out.w;
        point.m_iRenderStamp = 0;
    }
}
