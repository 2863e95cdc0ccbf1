#include "Common/effects/RayCollisionContext.h"

#include <cmath>

namespace
{
// Below this the unnormalised determinant counts as a back face or a parallel triangle.
constexpr f32 kMinDet = 0.0001f;
}

RayCollisionContext::RayCollisionContext()
    : m_pCallbackData(nullptr), m_pfnCallback(nullptr)
{
    m_Ray.Start = m_Ray.Delta = Vector3::Zero;
    m_vRecipDelta = Vector3::Zero;
    SetupContext(true);
}

void RayCollisionContext::SetupContext(bool bReset)
{
    const Vector3& d = m_Ray.Delta;
    u32 dwZero = 0;
    if (d.x != 0.0f)
        m_vRecipDelta.x = 1.0f / d.x;
    else
        dwZero |= ZERO_X;
    if (d.y != 0.0f)
        m_vRecipDelta.y = 1.0f / d.y;
    else
        dwZero |= ZERO_Y;
    if (d.z != 0.0f)
        m_vRecipDelta.z = 1.0f / d.z;
    else
        dwZero |= ZERO_Z;

    m_pfnBoxTest = dwZero ? &RayCollisionContext::IntersectBoxSlow : &RayCollisionContext::IntersectBoxFast;
    if (m_dwFlags & TOLERANT)
        m_pfnTriTest = &RayCollisionContext::TriIntersectTolerant;
    else if ((dwZero & (ZERO_X | ZERO_Y)) == (ZERO_X | ZERO_Y))
        m_pfnTriTest = &RayCollisionContext::TriIntersectZOnly;
    else
        m_pfnTriTest = &RayCollisionContext::TriIntersect;

    if (bReset)
    {
        m_dwState = dwZero;
        m_fHitT = 1.0f;
    }
    else
    {
        m_dwState = (m_dwState & ~ZERO_AXES) | dwZero;
    }
}

void RayCollisionContext::CollideAllObjects()
{
    m_pfnCallback = &AllObjectCallback;
    m_pCallbackData = nullptr;
}

bool RayCollisionContext::AllObjectCallback(Handle<BaseObject>, void*)
{
    return true;
}

bool RayCollisionContext::Collide(Handle<BaseObject> hObject)
{
    return Admits(m_pfnCallback, hObject, m_pCallbackData) && hObject->Collide(*this);
}

void RayCollisionContext::InverseTransform(const Matrix3& object, const Matrix3& inverse)
{
    m_WorldRay = m_Ray;
    m_ObjectFrame = object;
    m_Ray.Start = inverse.TransformPoint(m_Ray.Start);
    m_Ray.Delta = inverse.TransformVector(m_Ray.Delta);
    SetupContext(false);
    m_dwState |= IN_OBJECT_SPACE;
}

AxisAlignedBoundingBox RayCollisionContext::ReachBox() const
{
    // The span's negative and positive parts by arithmetic, so that a NaN reaches the box.
    const Vector3 span = m_Ray.Delta * m_fHitT;
    const Vector3 size(std::fabs(span.x), std::fabs(span.y), std::fabs(span.z));
    return WidenedPastRounding(m_Ray.Start + (span - size) * 0.5f, m_Ray.Start + (span + size) * 0.5f);
}

// The weights are the ray's side of each edge, worked out from the corners relative to the
// ray's start: two triangles sharing an edge get exactly opposite values for it, so a ray through
// the edge is taken by one of them (weights worked out from each triangle's first corner round
// differently and could let it pass between both). A weight below 0, which Accept refuses, ends
// the test before the rest are worked out: most triangles a ray is tested against lie beside it.
bool RayCollisionContext::TriIntersect(const Vector3& a, const Vector3& b, const Vector3& c, CollisionFace** face)
{
    const Vector3& D = m_Ray.Delta;
    const Vector3 ra = a - m_Ray.Start;
    const Vector3 rc = c - m_Ray.Start;
    const f32 u = D.DotProduct(ra.CrossProduct(rc));
    if (u < 0.0f)
        return false;
    const Vector3 rb = b - m_Ray.Start;
    const f32 v = D.DotProduct(rb.CrossProduct(ra));
    if (v < 0.0f)
        return false;
    const f32 w = D.DotProduct(rc.CrossProduct(rb));
    const Vector3 Q = (m_Ray.Start - a).CrossProduct(b - a);
    return Accept(a, b, c, face, u, v, w, (c - a).DotProduct(Q));
}

bool RayCollisionContext::TriIntersectZOnly(const Vector3& a, const Vector3& b, const Vector3& c,
                                            CollisionFace** face)
{
    // D = (0, 0, dz): only the z part of each edge's cross product counts.
    const f32 dz = m_Ray.Delta.z;
    const auto Side = [dz](const Vector3& p, const Vector3& q) { return dz * (p.x * q.y - p.y * q.x); };
    const Vector3 ra = a - m_Ray.Start;
    const Vector3 rc = c - m_Ray.Start;
    const f32 u = Side(ra, rc);
    if (u < 0.0f)
        return false;
    const Vector3 rb = b - m_Ray.Start;
    const f32 v = Side(rb, ra);
    if (v < 0.0f)
        return false;
    const Vector3 Q = (m_Ray.Start - a).CrossProduct(b - a);
    return Accept(a, b, c, face, u, v, Side(rc, rb), (c - a).DotProduct(Q));
}

bool RayCollisionContext::Accept(const Vector3& a, const Vector3& b, const Vector3& c, CollisionFace** face, f32 u,
                                 f32 v, f32 w, f32 tt)
{
    // The weights of b, c and a, each 0 on the edge facing its corner; their sum is the
    // unnormalised determinant.
    if (u < 0.0f || v < 0.0f || w < 0.0f)
        return false;
    const f32 det = u + v + w;
    if (det < kMinDet || tt < 0.0f || tt >= m_fHitT * det)
        return false;
    RecordFace(a, b, c, face);
    if (m_dwFlags & ANY_HIT)
        return true;
    m_fInvDet = 1.0f / det;
    m_fHitT = tt * m_fInvDet;
    m_afBary[0] = u + v;
    m_afBary[1] = u;
    m_afBary[2] = v;
    if (m_dwState & IN_OBJECT_SPACE)
    {
        m_dwState |= HIT_IN_OBJECT;
        m_HitFrame = m_ObjectFrame;
    }
    else
    {
        m_dwState &= ~HIT_IN_OBJECT;
    }
    return true;
}

void RayCollisionContext::RecordFace(const Vector3& a, const Vector3& b, const Vector3& c, CollisionFace** face)
{
    m_HitFace.m_aVertex[0] = a;
    m_HitFace.m_aVertex[1] = b;
    m_HitFace.m_aVertex[2] = c;
    m_HitFace.m_nKind = CollisionFace::KIND_RAY;
    m_HitFace.m_pPortal = nullptr;
    if (face)
        *face = &m_HitFace;
}

bool RayCollisionContext::TriIntersectTolerant(const Vector3& a, const Vector3& b, const Vector3& c,
                                               CollisionFace** face)
{
    const Vector3 e1 = b - a;
    const Vector3 e2 = c - a;
    const Vector3& D = m_Ray.Delta;
    const Vector3 P = D.CrossProduct(e2);
    const f32 det = e1.DotProduct(P);
    if (det > -kMinDet)
        return false;
    const Vector3 T = m_Ray.Start - a;
    const f32 u = T.DotProduct(P);
    if (u < det || u >= 0.0f)
        return false;
    const Vector3 Q = T.CrossProduct(e1);
    const f32 v = D.DotProduct(Q);
    if (v >= 0.0f || u + v < det)
        return false;
    const f32 tt = e2.DotProduct(Q);
    if (tt <= det || tt >= 0.0f)
        return false;
    m_fInvDet = 1.0f / det;
    m_afBary[0] = u + v;
    m_afBary[1] = u;
    m_afBary[2] = v;
    if (m_dwFlags & TOLERANT_RECORDS)
        RecordFace(a, b, c, face);
    return true;
}

void RayCollisionContext::CalcHitPoint()
{
    m_vHitPoint = m_Ray.Start + m_Ray.Delta * m_fHitT;
    m_dwState |= HIT_POINT_VALID;
}

void RayCollisionContext::CalcHitBary()
{
    const f32 sum = m_afBary[0];
    m_afBary[0] = 1.0f - sum * m_fInvDet;
    m_afBary[1] *= m_fInvDet;
    m_afBary[2] *= m_fInvDet;
    m_dwState |= HIT_BARY_VALID;
}

Vector3 RayCollisionContext::ToWorld(const Vector3& n) const
{
    return (m_dwState & HIT_IN_OBJECT) ? m_HitFrame.TransformVector(n) * m_HitFrame.ooScale : n;
}

void RayCollisionContext::CalcHitNormal()
{
    const Vector3* v = m_HitFace.m_aVertex;
    m_vHitNormal = ToWorld((v[1] - v[0]).CrossProduct(v[2] - v[1]).GetNormalised());
    m_dwState |= HIT_NORMAL_VALID;
}

void RayCollisionContext::CalcHitInterpolatedNormal()
{
    if (!(m_dwState & HIT_BARY_VALID))
        CalcHitBary();
    const Vector3 n = m_avVertexNormal[0] * m_afBary[0] + m_avVertexNormal[1] * m_afBary[1] +
                      m_avVertexNormal[2] * m_afBary[2];
    m_vHitInterpNormal = ToWorld(n.GetNormalised());
    m_dwState |= HIT_INTERP_NORMAL_VALID;
}
