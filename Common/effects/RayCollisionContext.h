#pragma once
// The ray query: what a segment hits first. The box and triangle tests suited to the ray's shape
// are chosen once per ray and called by the answering geometry through member pointers; each
// accepted triangle narrows the hit fraction, so the context ends holding the nearest hit, whose
// point, normal and weights are computed only when asked for.

#include <algorithm>
#include <cfloat>

#include "Common/effects/CollisionContext.h"
#include "Common/math/Bounds.h"
#include "Common/math/Matrix.h"
#include "Common/math/Ray.h"

class RayCollisionContext : public CollisionContext
{
public:
    // State bits.
    enum : u32
    {
        ZERO_X = 0x1, // Delta.x is exactly 0
        ZERO_Y = 0x2,
        ZERO_Z = 0x4,
        ZERO_AXES = ZERO_X | ZERO_Y | ZERO_Z,
        HIT_POINT_VALID = 0x8,
        HIT_NORMAL_VALID = 0x10,
        HIT_BARY_VALID = 0x20,
        HIT_INTERP_NORMAL_VALID = 0x40,
        IN_OBJECT_SPACE = 0x80,  // m_Ray is in an object's space now
        HIT_IN_OBJECT = 0x100,   // the recorded hit was found in an object's space (m_HitFrame)
    };

    typedef bool (RayCollisionContext::*BoxTest)(const AxisAlignedBoundingBox& box);
    typedef bool (RayCollisionContext::*TriTest)(const Vector3& a, const Vector3& b, const Vector3& c,
                                                 CollisionFace** face);

    // Reset masks, no callback, an empty recorded face and a zero ray set up.
    RayCollisionContext();

    // After the caller set m_Ray and m_dwFlags: the reciprocals and the tests for the ray's shape;
    // with reset, every result bit cleared and the hit fraction back to 1.
    void SetupContext(bool bReset);
    void Reset() override { SetupContext(true); }
    // The scene tests the objects of its scene-graph nodes too.
    void CollideAllObjects();
    // Called by the scene for each object it reaches: the object's own ray test, when the filter
    // lets it be tested. The scene offers no object the ray passes by (BaseObject::RayPassesBy).
    bool Collide(Handle<BaseObject> hObject);

    // Moves the query into an object's space (frames object-to-world and its inverse).
    void InverseTransform(const Matrix3& object, const Matrix3& inverse);

    // Slab tests of a node's box against the ray up to the nearest hit so far; nothing recorded.
    // Fast for a ray with no zero component, Slow for any ray.
    bool IntersectBoxFast(const AxisAlignedBoundingBox& box);
    bool IntersectBoxSlow(const AxisAlignedBoundingBox& box);
    // A box around the part of the ray up to the nearest hit so far that every box passing
    // IntersectBox meets too (see WidenedPastRounding): a cheap first test for a walk over many
    // boxes, to be taken again once a hit narrows the ray or the ray changes space.
    AxisAlignedBoundingBox ReachBox() const;
    // The test m_pfnBoxTest names, for a caller that tests many boxes in a row.
    bool IntersectBox(const AxisAlignedBoundingBox& box)
    {
        return m_dwState & ZERO_AXES ? IntersectBoxSlow(box) : IntersectBoxFast(box);
    }

    // Triangle tests, the front side seen counter-clockwise; *face receives the recorded face.
    bool TriIntersect(const Vector3& a, const Vector3& b, const Vector3& c, CollisionFace** face);
    // For vertical rays.
    bool TriIntersectZOnly(const Vector3& a, const Vector3& b, const Vector3& c, CollisionFace** face);
    // Back faces strictly inside the segment; the hit fraction is left alone.
    bool TriIntersectTolerant(const Vector3& a, const Vector3& b, const Vector3& c, CollisionFace** face);

    // Results on demand, each setting its valid bit.
    void CalcHitPoint();
    void CalcHitBary();
    void CalcHitNormal();
    void CalcHitInterpolatedNormal();

    Ray m_Ray;
    u32 m_dwState;
    Vector3 m_vRecipDelta; // 1/Delta on the axes where Delta is not 0
    f32 m_fHitT;
    Vector3 m_vHitPoint;
    Vector3 m_vHitNormal;
    Vector3 m_vHitInterpNormal;
    // The test's raw (u + v, u, v) until CalcHitBary makes them the corners' weights.
    f32 m_afBary[3];
    f32 m_fInvDet;
    Ray m_WorldRay;
    Matrix3 m_ObjectFrame;
    Matrix3 m_HitFrame;
    void* m_pCallbackData;
    CollisionFace m_HitFace;
    // The recorded triangle's corner normals, filled by the answering geometry.
    Vector3 m_avVertexNormal[3];
    BoxTest m_pfnBoxTest;
    TriTest m_pfnTriTest;
    // Null: the scene tests geometry only, no objects held in its nodes.
    CollisionCallback m_pfnCallback;

    // Accepts every object.
    static bool AllObjectCallback(Handle<BaseObject> hObject, void* pData);

private:
    // Narrows [tNear, tFar] to where the ray lies within the slab [lo, hi] of one axis (r = 1/Delta).
    static void NarrowBySlab(f32 lo, f32 hi, f32 start, f32 r, f32& tNear, f32& tFar)
    {
        const f32 t0 = (lo - start) * r;
        const f32 t1 = (hi - start) * r;
        tNear = std::max(tNear, std::min(t0, t1));
        tFar = std::min(tFar, std::max(t0, t1));
    }

    // Front-face acceptance of the unnormalised edge weights u, v, w (of b, c and a) and distance
    // tt, then the recording.
    bool Accept(const Vector3& a, const Vector3& b, const Vector3& c, CollisionFace** face, f32 u, f32 v, f32 w,
                f32 tt);
    void RecordFace(const Vector3& a, const Vector3& b, const Vector3& c, CollisionFace** face);
    // A direction of the hit's frame carried to world space (rotation block times its ooScale).
    Vector3 ToWorld(const Vector3& n) const;
};

inline bool RayCollisionContext::IntersectBoxFast(const AxisAlignedBoundingBox& box)
{
    const Vector3& s = m_Ray.Start;
    f32 tNear = -FLT_MAX, tFar = FLT_MAX;
    NarrowBySlab(box.m_vecMin.x, box.m_vecMax.x, s.x, m_vRecipDelta.x, tNear, tFar);
    NarrowBySlab(box.m_vecMin.y, box.m_vecMax.y, s.y, m_vRecipDelta.y, tNear, tFar);
    NarrowBySlab(box.m_vecMin.z, box.m_vecMax.z, s.z, m_vRecipDelta.z, tNear, tFar);
    return tNear <= tFar && tFar >= 0.0f && tNear < m_fHitT;
}

// The axes the ray runs parallel to are looked at first: the start must lie within their slabs,
// which most boxes of a walk fail at once (a ground ray is parallel to two axes).
inline bool RayCollisionContext::IntersectBoxSlow(const AxisAlignedBoundingBox& box)
{
    const Vector3& s = m_Ray.Start;
    const Vector3& lo = box.m_vecMin;
    const Vector3& hi = box.m_vecMax;
    const u32 zero = m_dwState;
    if (((zero & ZERO_X) && (s.x < lo.x || s.x > hi.x)) || ((zero & ZERO_Y) && (s.y < lo.y || s.y > hi.y)) ||
        ((zero & ZERO_Z) && (s.z < lo.z || s.z > hi.z)))
        return false;
    f32 tNear = -FLT_MAX, tFar = FLT_MAX;
    if (!(zero & ZERO_X))
        NarrowBySlab(lo.x, hi.x, s.x, m_vRecipDelta.x, tNear, tFar);
    if (!(zero & ZERO_Y))
        NarrowBySlab(lo.y, hi.y, s.y, m_vRecipDelta.y, tNear, tFar);
    if (!(zero & ZERO_Z))
        NarrowBySlab(lo.z, hi.z, s.z, m_vRecipDelta.z, tNear, tFar);
    return tNear <= tFar && tFar >= 0.0f && tNear < m_fHitT;
}
