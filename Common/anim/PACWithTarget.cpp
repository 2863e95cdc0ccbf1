/*
 * Aims a chain of bones at a target. GetTarget resolves the object or fixed point into m_vTarget,
 * the Peek hook captures a reference bone's matrix, and the Link hook on each chain bone uses
 * AimInBoneFrame to split the aim into a reference heading and a turn. That turn is clamped per
 * frame by turn speed and by angle limits. The look-at spreads the turn along the chain and keeps
 * angles per link, while the point-at keeps a single pitch and yaw.
 */
#include "Common/anim/PACWithTarget.h"

#include <algorithm>

#include "Common/anim/AnimObject.h"
#include "Common/anim/AnimObjectRequester.h"
#include "Common/anim/PACInfo.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/object/BaseObject.h"

VEK_DEFINE_ABSTRACT_CLASS(PACWithTarget, ProceduralAnimController, "PACWithTarget")
VEK_DEFINE_CLASS(PACLookAt, PACWithTarget, CLASS_PAC_LOOK_AT, "Look At Controller")
VEK_DEFINE_CLASS(PACPointAt, PACWithTarget, CLASS_PAC_POINT_AT, "Point At Controller")

namespace
{
// The point of an animated target: its look-at point, unless its skeleton leaves that at the root
// without offset, when the middle of its bounds stands for it.
Vector3 AnimTargetPoint(AnimObject& target, s16 refPoint)
{
    if (Skeletons.Valid(target.GetSkeletonIdx()))
    {
        const Skeleton& s = Skeletons[target.GetSkeletonIdx()];
        // A look-at point at the root with zero offset would sit at the object's origin, so the
        // centre of its bounds is used instead.
        if (s.nLookAtBone == 0 && s.vLookAtOffset.x == 0.0f && s.vLookAtOffset.y == 0.0f && s.vLookAtOffset.z == 0.0f)
            return target.Center();
    }
    return target.GetRefPoint(refPoint);
}

// Pitch and yaw of a direction as a rotation.
Quat AimRotation(const Vector3& d)
{
    Quat q;
    q.FromEuler(Vector3(d.Pitch(), 0.0f, d.Yaw()));
    return q;
}

// Turns r about axis so that its Euler angle on that axis goes from current to wanted.
void TurnTo(Quat& r, AXIS axis, f32 current, f32 wanted)
{
    // Normalising the difference turns the short way round: going from 3.0 to -3.0 rad turns by
    // about 0.28 rather than by -6.0.
    r.Rotate(axis, NormaliseAngle(wanted - current));
}
}

bool PACWithTarget::GetTarget(Vector3& out)
{
    if (!m_bHasTarget)
    {
        out = m_vTarget;
        return true;
    }
    BaseObject* object = m_hTarget.Validate() ? dynamic_cast<BaseObject*>(m_hTarget.Ptr()) : nullptr;
    // A target that no longer validates, or is the owner itself, is dropped, and the last position
    // found stays in out and m_vTarget.
    if (!object || m_hTarget.Ptr() == m_hOwner.Ptr())
    {
        m_hTarget = Handle<ControlledObject>();
        out = m_vTarget;
        return false;
    }
    auto* animated = dynamic_cast<AnimObject*>(object);
    out = animated ? AnimTargetPoint(*animated, m_nRefPoint) : object->Center();
    // Cached so that a lost target leaves the controller aiming at its last known position.
    m_vTarget = out;
    return true;
}

void PACWithTarget::SetTarget(Handle<ControlledObject> target, s16 refPoint, const Vector3& point)
{
    m_hTarget = target;
    m_nRefPoint = refPoint;
    m_vTarget = point;
    m_bHasTarget = target.IsValid();
}

bool PACWithTarget::PACInit(const ProceduralAnimRequester& r)
{
    SetTarget(r.m_hTarget, r.m_nRefPoint, r.m_vOffset);
    // Resolves the target once so that m_vTarget holds a real position before the first frame
    // bends any bone.
    GetTarget(m_vTarget);
    return true;
}

void PACWithTarget::PostAnimate(float dt)
{
    // Checking IsFading means a lost target starts the fade only once; -1 keeps the configured
    // blend-out time.
    if (!GetTarget(m_vTarget) && !IsFading())
        BlendOut(-1.0f);
}

void PACWithTarget::Serialize(Archive& ar)
{
    ProceduralAnimController::Serialize(ar);
    m_hTarget.Serialize(ar);
    ar.Serialize(m_nRefPoint);
    if (ar.Version() >= 127)
    {
        ar.Serialize(m_bHasTarget);
        ar.Serialize(&m_vTarget, 4, 3);
    }
}

void PACWithTarget::AimInBoneFrame(const Matrix3& m, const Matrix3& reference, Quat& q2, Quat& r) const
{
    Matrix3 inv;
    inv.InvertOrthogonal(m);
    const Vector3 d = inv.TransformVector((m_vTarget - m.GetTranslation()).GetNormalised());
    const Vector3 h = inv.TransformVector(reference.GetRotation().GetHeadingDirection());
    // q2 turns the bone frame to the reference bone's heading, and r is the remaining turn from
    // there to the target, so q2 * r aims the bone straight at it.
    q2 = AimRotation(h);
    r = q2.GetConjugate() * AimRotation(d);
}

// ---- Look-at ----

void PACLookAt::Animate(float dt)
{
    m_fElapsed += dt;
    ProceduralAnimController::Animate(dt);
}

bool PACLookAt::PACInitInfo(const BasePACInfo* info)
{
    const auto* look = static_cast<const PACLookAtInfo*>(info);
    if (!ValidBone(Skeletons[Owner()->GetSkeletonIdx()], look->m_nReferenceBone, "reference bone"))
        return false;
    m_nReferenceBone = look->m_nReferenceBone;
    m_fYawLimit = look->m_fYawLimit;
    m_fPitchUpLimit = look->m_fPitchUpLimit;
    m_fPitchDownLimit = look->m_fPitchDownLimit;
    m_fTurnSpeed = look->m_fTurnSpeed;
    // Angles kept from a record read before the chain was known stay when they fit it.
    if (m_aLinkAngles.size() != size_t(m_nChainLength))
        m_aLinkAngles.assign(size_t(m_nChainLength), LinkAngles{0.0f, 0.0f, 0.0f});
    return true;
}

void PACLookAt::PACCompositeMatricesPeek(Matrix3* pMatrices, int b)
{
    if (b == m_nReferenceBone)
        m_ReferenceMatrix = pMatrices[b];
}

void PACLookAt::PACCompositeMatricesLink(Matrix3* pMatrices, int b, int i)
{
    if (size_t(i) >= m_aLinkAngles.size())
        return;
    pac::UnitScale unit(pMatrices[b]);
    LinkAngles& a = m_aLinkAngles[size_t(i)];
    // This is the per-frame turn budget: with the initial m_fElapsed of 1 and a turn speed of
    // 3.14, a new look-at may move up to 3.14 rad on each axis.
    const f32 step = m_fElapsed * m_fTurnSpeed;
    Quat q2, r;
    AimInBoneFrame(unit.m_M, m_ReferenceMatrix, q2, r);

    Vector3 e = r.GetEuler();
    // Each axis is first kept within step of last frame's angle, then within the look limits.
    // Pitch is applied before the Euler angles are re-read for yaw, because turning one axis
    // changes the others.
    const f32 x = pac::Limit(pac::Limit(e.x, a.fPitch - step, a.fPitch + step), -m_fPitchDownLimit, m_fPitchUpLimit);
    TurnTo(r, X_AXIS, e.x, x);
    e = r.GetEuler();
    const f32 z = pac::Limit(pac::Limit(e.z, a.fYaw - step, a.fYaw + step), -m_fYawLimit, m_fYawLimit);
    TurnTo(r, Z_AXIS, e.z, z);
    e = r.GetEuler();
    const f32 y = pac::Limit(e.y, a.fRoll - step, a.fRoll + step);
    TurnTo(r, Y_AXIS, e.y, y);
    a = LinkAngles{x, z, y};

    // Links take a growing share of the aim: a three-link chain at weight 1 bends by 1/3, 2/3 and
    // the full turn, so the last bone points at the target.
    unit.m_M.Rotate((q2 * r).SlerpNear(m_fWeight * f32(i + 1) / f32(m_nChainLength)));
    // The clock restarts only after the last link, so every link in the frame shares the same
    // budget.
    if (i + 1 == m_nChainLength)
        m_fElapsed = 0.0f;
}

void PACLookAt::Serialize(Archive& ar)
{
    PACWithTarget::Serialize(ar);
    if (ar.IsLoading())
        m_aLinkAngles.assign(size_t(m_nChainLength), LinkAngles{0.0f, 0.0f, 0.0f});
    if (ar.Version() >= 141)
    {
        ar.Serialize(m_fElapsed);
        u8 n = u8(m_aLinkAngles.size());
        ar.Serialize(n);
        // Read before it has an owner the chain is not known yet: the angles are kept as stored
        // and fitted to the chain when the controller takes it (PACInitInfo).
        if (ar.IsLoading() && !Owner())
            m_aLinkAngles.resize(n);
        // A stored count that differs from the chain is still read, into a scratch value, so the
        // archive stays in step; the angles then stay zero.
        const bool keep = n == m_aLinkAngles.size();
        for (int k = 0; k < n && !ar.IsFailed(); ++k)
        {
            LinkAngles read = keep ? m_aLinkAngles[size_t(k)] : LinkAngles{0.0f, 0.0f, 0.0f};
            ar.Serialize(read.fPitch);
            ar.Serialize(read.fYaw);
            if (ar.Version() >= 182)
                ar.Serialize(read.fRoll);
            if (keep)
                m_aLinkAngles[size_t(k)] = read;
        }
    }
    // Without an owner this fails and leaves the chain length at 0, so Fixup tries again once the
    // level is bound.
    if (ar.IsLoading())
        TakeChain();
}

// ---- Point-at ----

void PACPointAt::Animate(float dt)
{
    m_fElapsed += dt;
    ProceduralAnimController::Animate(dt);
}

bool PACPointAt::PACInitInfo(const BasePACInfo* info)
{
    const auto* point = static_cast<const PACPointAtInfo*>(info);
    m_fPitchMin = point->m_fPitchMin;
    m_fPitchMax = point->m_fPitchMax;
    m_fYawMin = point->m_fYawMin;
    m_fYawMax = point->m_fYawMax;
    m_fTurnSpeed = point->m_fTurnSpeed;
    return true;
}

int PACPointAt::ReferenceBone() const
{
    const AnimObject* owner = Owner();
    if (!owner || !Skeletons.Valid(owner->GetSkeletonIdx()))
        return 0;
    const Skeleton& s = Skeletons[owner->GetSkeletonIdx()];
    const int parent = m_nFirstBone >= 0 && m_nFirstBone < s.Bones.Count() ? s.Bones[m_nFirstBone].Parent : -1;
    return parent >= 0 ? parent : 0;
}

void PACPointAt::PACCompositeMatricesPeek(Matrix3* pMatrices, int b)
{
    if (b == ReferenceBone())
        m_ReferenceMatrix = pMatrices[b];
}

// The limits are measured from the heading of the reference bone (ReferenceBone), so they follow
// the body the arm hangs from.
void PACPointAt::PACCompositeMatricesLink(Matrix3* pMatrices, int b, int i)
{
    if (b == 0)
        return;
    pac::UnitScale unit(pMatrices[b]);
    const f32 step = m_fElapsed * m_fTurnSpeed;
    Quat q2, r;
    AimInBoneFrame(unit.m_M, m_ReferenceMatrix, q2, r);

    Vector3 e = r.GetEuler();
    // Mirroring reflects the yaw range: min -1.13 and max 2.36 become bounds of -2.36 and 1.13,
    // and min/max keep the range ordered either way.
    const f32 yawA = m_bMirror ? -m_fYawMax : m_fYawMin;
    const f32 yawB = m_bMirror ? -m_fYawMin : m_fYawMax;
    const f32 z = pac::Limit(pac::Limit(e.z, m_fYaw - step, m_fYaw + step), std::min(yawA, yawB), std::max(yawA, yawB));
    TurnTo(r, Z_AXIS, e.z, z);
    e = r.GetEuler();
    const f32 x = pac::Limit(pac::Limit(e.x, m_fPitch - step, m_fPitch + step), std::min(m_fPitchMin, m_fPitchMax),
                             std::max(m_fPitchMin, m_fPitchMax));
    TurnTo(r, X_AXIS, e.x, x);
    m_fPitch = x;
    m_fYaw = z;
    r.FromEuler(r.GetEuler());

    Quat r2 = q2 * r;
    r2.Rotate(X_AXIS, VEK_HALF_PI);
    unit.m_M.Rotate(r2.SlerpNear(m_fWeight));
    m_fElapsed = 0.0f;
}

void PACPointAt::Serialize(Archive& ar)
{
    PACWithTarget::Serialize(ar);
    if (ar.Version() >= 155)
    {
        ar.Serialize(m_fPitch);
        ar.Serialize(m_fYaw);
    }
    if (ar.IsLoading())
        TakeChain();
}
