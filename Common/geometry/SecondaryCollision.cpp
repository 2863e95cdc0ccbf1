/*
 * Collision shapes of secondary physics work out how particles are pushed. Each shape answers only
 * CalcTrajectory: whether a point lies within a range of it, how far, and which way. Expulsion,
 * repulsion and containment are built on that answer. The sphere and the capsule share
 * SphereTrajectory. The plane overrides all three rules because it measures height above a
 * surface, and its normal is cached in NotifyMicroStart, so that call must come before any query
 * in a micro-step. Notifications and validation are passed on to the owned footings, and Serialize
 * reads a record whose fields depend on the data version.
 */
#include "Common/geometry/SecondaryCollision.h"

#include "Common/base/Archive.h"
#include "Common/geometry/SecondaryConnectors.h"
#include "Common/geometry/SecondaryData.h"
#include "Common/geometry/SecondaryRunning.h"

SecondaryCollision* SecondaryCollision::Create(u8 kind)
{
    SecondaryCollision* pShape =
        NewSecondaryElement<SecondaryCollision, SecondaryCollisionSphere, SecondaryCollisionCylinder, SecondaryCollisionPlane>(kind);
    // The kind goes into the low bits, which GetKind reads back, and COLLISION_EXPEL is added, so
    // every new shape expels by default.
    if (pShape)
        pShape->m_dwFlags = u8(kind | COLLISION_EXPEL);
    return pShape;
}

// Flags start empty; only Create gives them a kind.
SecondaryCollision::SecondaryCollision() : Flags8(0) {}

SecondaryCollision::~SecondaryCollision()
{
    // Walks every slot, not just GetNumFooting, so a sphere's unused second slot is released too;
    // deleting a null entry does nothing.
    for (SecondaryFooting*& pFooting : m_pFooting)
    {
        delete pFooting;
        pFooting = nullptr;
    }
}

u32 SecondaryCollision::GetSizeof(bool bDeep) const
{
    u32 n = sizeof(SecondaryCollision);
    // A deep count adds each footing's own size; an absent footing adds nothing.
    if (bDeep)
        for (int i = 0; i < GetNumFooting(); ++i)
            n += m_pFooting[i] ? m_pFooting[i]->GetSizeof(bDeep) : 0;
    return n;
}

f32 SecondaryCollision::Radius() const
{
    // Scaled by the running controller, so a radius of 10 at scale 2 acts as 20.
    return m_fRadius * SecondaryRunning::Scale();
}

f32 SecondaryCollision::Margin() const
{
    return m_fMargin * SecondaryRunning::Scale();
}

// With a strength the expulsion stops half-way into the repulsion band.
f32 SecondaryCollision::ExpulsionExtra() const
{
    return m_fStrength != 0.0f ? 0.5f * Margin() : 0.0f;
}

bool SecondaryCollision::CalcExpulsion(const Vector3& pos, Vector3& out)
{
    const f32 r = Radius();
    f32 dist = 0.0f;
    Vector3 dir;
    if (!CalcTrajectory(pos, r, dist, dir))
        return false;
    // For example, radius 10, distance 4, margin 5 and a nonzero strength give a push of 10 - 4 +
    // 2.5 = 8.5, leaving the particle 12.5 from the centre.
    out = dir * (r - dist + ExpulsionExtra());
    return true;
}

bool SecondaryCollision::CalcRepulsion(const Vector3& pos, Vector3& out)
{
    const f32 r = Radius();
    const f32 m = Margin();
    f32 dist = 0.0f;
    Vector3 dir;
    if (!CalcTrajectory(pos, r + m, dist, dir))
        return false;
    // Inside the radius the force is full strength; in the band it falls linearly to zero at r +
    // m. For example, r 10, m 5, dist 12 and strength 20 give 20 * (1 - 2/5) = 12. With a zero
    // margin a hit always has dist < r, so the branch that divides by m is never taken.
    out = dist > r ? dir * (m_fStrength * (1.0f - (dist - r) / m)) : dir * m_fStrength;
    return true;
}

bool SecondaryCollision::Contain(const Vector3& pos)
{
    f32 dist = 0.0f;
    Vector3 dir;
    // Contain tests the radius plus the band, so a particle that is only being repelled counts as
    // contained.
    return CalcTrajectory(pos, Radius() + Margin(), dist, dir);
}

void SecondaryCollision::NotifySimStart()
{
    // The last direction is cleared so that a particle at the exact centre falls back to +Z until
    // this step has pushed something.
    m_vLastDirection = Vector3::Zero;
    for (int i = 0; i < GetNumFooting(); ++i)
        m_pFooting[i]->NotifySimStart();
}

void SecondaryCollision::NotifyMicroStart(float t)
{
    // Footings move first, so the shape's queries in this micro-step use their new positions.
    for (int i = 0; i < GetNumFooting(); ++i)
        m_pFooting[i]->NotifyMicroStart(t);
}

void SecondaryCollision::NotifyReset()
{
    m_vLastDirection = Vector3::Zero;
    for (int i = 0; i < GetNumFooting(); ++i)
        m_pFooting[i]->NotifyReset();
}

void SecondaryCollision::NotifyResequenceParticle(u16 from, u16 to, bool bSwap)
{
    // Footings that sit on particles keep pointing at the same particle after renumbering.
    for (int i = 0; i < GetNumFooting(); ++i)
        m_pFooting[i]->NotifyResequenceParticle(from, to, bSwap);
}

bool SecondaryCollision::FindParticleFootingIndex(u16 particle, u8& index) const
{
    // The first footing holding the particle wins; missing footings are skipped, and index is left
    // unchanged when none is found.
    for (u8 i = 0; i < GetNumFooting(); ++i)
        if (m_pFooting[i] && m_pFooting[i]->FindParticle(particle))
        {
            index = i;
            return true;
        }
    return false;
}

bool SecondaryCollision::Serialize(Archive& ar)
{
    // Reads the static version of the data being serialized, so that version must be set before
    // any record is read.
    const u8 v = SecondaryData::sm_iVersion;
    if (!SerializeSecondaryKindFlags(ar, *this, KIND_MASK, "Secondary physics: a collision record names another kind"))
        return false;
    if (v >= 14)
        Name::Serialize(ar);
    ar.Serialize(m_fStrength);
    ar.Serialize(m_fRadius);
    // Records before version 2 get a zero margin, which also makes ExpulsionExtra zero.
    if (v >= 2)
        ar.Serialize(m_fMargin);
    else
        m_fMargin = 0.0f;
    // Each footing carries its own kind byte; on loading, each slot is replaced by a newly made
    // footing.
    for (int i = 0; i < GetNumFooting(); ++i)
        if (!SecondaryFooting::SerializeWithKind(ar, m_pFooting[i]))
            return false;
    // Non-game-format records older than version 14 carry a pad of 80 after the footings.
    if (!ar.m_Flags.TestFlags(Archive::GameFormat) && v < 14)
        SecondaryPad(ar, 80);
    return !ar.IsFailed();
}

bool SecondaryCollision::IndicesValid(const SecondaryData& data) const
{
    // A missing footing fails validation.
    for (int i = 0; i < GetNumFooting(); ++i)
        if (!m_pFooting[i] || !m_pFooting[i]->IndicesValid(data))
            return false;
    return true;
}

bool SecondaryCollision::SphereTrajectory(const Vector3& c, const Vector3& pos, f32 range, f32& dist, Vector3& dir)
{
    dir = pos - c;
    const f32 sq = dir.DotProduct(dir);
    // The squared distance is compared to avoid a square root on a miss; the negated test also
    // rejects a NaN distance, and a range of zero never hits.
    if (!(sq < range * range))
        return false;
    if (sq == 0.0f)
    {
        // No outward direction at the centre (or on the axis): keep pushing the way this shape
        // last pushed in the step, else up.
        const bool bLast = m_vLastDirection.DotProduct(m_vLastDirection) != 0.0f;
        dir = bLast ? m_vLastDirection : Vector3(0.0f, 0.0f, 1.0f);
        dist = 0.0f;
        return true;
    }
    // sq is positive here, so the division is defined, and only a real direction is remembered for
    // later centred points.
    dist = vek_sqrt(sq);
    dir = dir / dist;
    m_vLastDirection = dir;
    return true;
}

bool SecondaryCollisionSphere::CalcTrajectory(const Vector3& pos, f32 range, f32& dist, Vector3& dir)
{
    return SphereTrajectory(m_pFooting[0]->GetPosition(), pos, range, dist, dir);
}

// A capsule: the sphere around the nearest point of the axis segment; coinciding ends give the
// sphere around footing 0.
bool SecondaryCollisionCylinder::CalcTrajectory(const Vector3& pos, f32 range, f32& dist, Vector3& dir)
{
    const Vector3& a = m_pFooting[0]->GetPosition();
    const Vector3 axis = m_pFooting[1]->GetPosition() - a;
    const f32 len2 = axis.DotProduct(axis);
    // t is the projection of pos onto the axis, clamped to 0..1, so past either end the nearest
    // end becomes the centre. For example, ends (0,0,0) and (0,0,10) and pos (3,0,14) give t =
    // 1.4, clamped to 1, with centre (0,0,10).
    f32 t = len2 > 0.0f ? (pos - a).DotProduct(axis) / len2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return SphereTrajectory(a + axis * t, pos, range, dist, dir);
}

u32 SecondaryCollisionPlane::GetSizeof(bool bDeep) const
{
    // The base counts only sizeof(SecondaryCollision), so the plane's own fields are added here.
    return SecondaryCollision::GetSizeof(bDeep) + u32(sizeof(*this) - sizeof(SecondaryCollision));
}

void SecondaryCollisionPlane::NotifyMicroStart(float t)
{
    // The base is called first so that the footings have moved before the normal is built from
    // them.
    SecondaryCollision::NotifyMicroStart(t);
    const Vector3& p0 = m_pFooting[0]->GetPosition();
    const Vector3 n = m_pFooting[1]->GetPosition() - p0;
    const f32 len = n.Length();
    // Footings closer than 0.001 leave the plane inactive until a later micro start finds them
    // apart.
    m_bValid = len > 0.001f;
    if (!m_bValid)
        return;
    m_vNormal = n / len;
    // Chosen so that m_vNormal·p + m_fDistance is zero at footing 0, which makes h below a signed
    // height.
    m_fDistance = -m_vNormal.DotProduct(p0);
}

// Acts only on the disc of radius m_fRadius (unscaled) around footing 0: a point whose height
// above the plane is below range is pushed along the normal.
bool SecondaryCollisionPlane::CalcTrajectory(const Vector3& pos, f32 range, f32& dist, Vector3& dir)
{
    if (!m_bValid)
        return false;
    f32 h = m_vNormal.DotProduct(pos) + m_fDistance;
    // Projects pos onto the plane relative to footing 0; the disc test compares squared lengths.
    const Vector3 foot = pos - m_vNormal * h - m_pFooting[0]->GetPosition();
    if (foot.DotProduct(foot) > m_fRadius * m_fRadius)
        return false;
    h -= range;
    // Any point behind the plane inside the disc's cylinder passes, however deep it lies.
    if (!(h < 0.0f))
        return false;
    // For example, a range of 5 and a height of 2 give dist 3, the distance still to rise to reach
    // the range.
    dist = -h;
    dir = m_vNormal;
    return true;
}

bool SecondaryCollisionPlane::CalcExpulsion(const Vector3& pos, Vector3& out)
{
    f32 dist = 0.0f;
    Vector3 dir;
    // With range 0 only points strictly behind the plane hit. For example, h = -1 with margin 5
    // and a nonzero strength gives a lift of 1 + 2.5 = 3.5.
    if (!CalcTrajectory(pos, 0.0f, dist, dir))
        return false;
    out = dir * (dist + ExpulsionExtra());
    return true;
}

bool SecondaryCollisionPlane::CalcRepulsion(const Vector3& pos, Vector3& out)
{
    const f32 m = Margin();
    f32 dist = 0.0f;
    Vector3 dir;
    if (!CalcTrajectory(pos, m, dist, dir))
        return false;
    // In front of the plane, dist < m and the force grows from zero at height m to full at the
    // surface; for example, m 5 and h 2 give 20 * 3/5 = 12. Behind the plane the force is full.
    // With a zero margin dist is never below m, so there is no division by zero.
    out = dist < m ? dir * (m_fStrength * dist / m) : dir * m_fStrength;
    return true;
}

bool SecondaryCollisionPlane::Contain(const Vector3& pos)
{
    f32 dist = 0.0f;
    Vector3 dir;
    // Contain counts the points that the repulsion band reaches.
    return CalcTrajectory(pos, Margin(), dist, dir);
}
