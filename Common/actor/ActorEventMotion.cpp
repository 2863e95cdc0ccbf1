/*
 * Moves an actor's root by the chain of motion events, with each motion adding its own share. The
 * chain-wide queries start at the motion they are called on and sum BaseDelta, Velocity or
 * PredictedDelta over it. Ballistic, swim and displace motions override those shares, and lean
 * keeps the zero defaults. ElapseTime advances the timers only of running motions, and
 * CommitElapsedTime later clears the uncommitted part. Each Serialize writes its base class's
 * record first, so loading must read fields in the same order.
 */
#include "Common/actor/ActorEventMotion.h"

#include <utility>

#include "Common/actor/Evaluator.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/PhysicalConstants.h"

namespace
{
// One stage on the archive: three velocity components and a duration, 16 bytes, which bounds a
// loaded stage count against the bytes left.
constexpr u32 kStageBytes = 4 * sizeof(f32);
} // namespace

// ---------------------------------------------------------------------------------------------
// The chain

void ActorEventMotion::Serialize(Archive& ar)
{
    ActorEventWithDuration::Serialize(ar);
    ar.Serialize(m_nRunState);
    m_MotionFlags.Serialize(ar);
    ar.Serialize(m_fRunTime);
    ar.Serialize(m_dwSignature);
    ar.Serialize(m_fUncommitted);
}

void ActorEventMotion::ElapseTime(f32 dt)
{
    // Motions whose run state is not 1 keep their timers, so a pending or stopped motion
    // contributes its earlier elapsed time unchanged.
    for (ActorEventMotion* m = this; m; m = m->NextMotion())
        if (m->m_nRunState == 1)
        {
            m->m_fElapsed += dt;
            m->m_fRunTime += dt;
            m->m_fUncommitted += dt;
        }
}

void ActorEventMotion::CommitElapsedTime()
{
    // Unlike ElapseTime, this clears every motion, running or not.
    for (ActorEventMotion* m = this; m; m = m->NextMotion())
        m->m_fUncommitted = 0.0f;
}

Pose ActorEventMotion::GetBasePoseDelta(Handle<Actor>&) const
{
    Vector3 d = Vector3::Zero;
    // The actor handle is not used; the rotation is always the identity.
    for (const ActorEventMotion* m = this; m; m = m->NextMotion())
        d += m->BaseDelta();
    return Pose(d, Quat::I);
}

Vector3 ActorEventMotion::EstimateVelocity(u32 dwComponentClassID, ComponentListContext& clc) const
{
    Vector3 v = Vector3::Zero;
    for (const ActorEventMotion* m = this; m; m = m->NextMotion())
        v += m->Velocity(dwComponentClassID, clc);
    return v;
}

Pose ActorEventMotion::PredictBasePoseDelta(f32 t, ComponentListContext& clc) const
{
    Vector3 d = Vector3::Zero;
    for (const ActorEventMotion* m = this; m; m = m->NextMotion())
        d += m->PredictedDelta(t, clc);
    return Pose(d, Quat::I);
}

u32 ActorEventMotion::GenSignature(u32 dwComponentClassID, u16 nIndex)
{
    // For example, class 9024 with index 3 gives (24 << 16) | 3, which is 0x180003.
    return ((dwComponentClassID - 9000u) << 16) | nIndex;
}

const ActorEventMotion* ActorEventMotion::FindFirstMotion(u32 dwClassID, u32 dwSignature) const
{
    for (const ActorEventMotion* m = this; m; m = m->NextMotion())
        if (m->GetClass() == dwClassID && (dwSignature == kAnySignature || m->m_dwSignature == dwSignature))
            return m;
    return nullptr;
}

ActorEventMotion* ActorEventMotion::FindFirstMotion(u32 dwClassID, u32 dwSignature)
{
    // The non-const overload reuses the const search so both return the same motion.
    return const_cast<ActorEventMotion*>(std::as_const(*this).FindFirstMotion(dwClassID, dwSignature));
}

ActorEventMotion* ActorEventMotion::FindNextMotion(u32 dwClassID, u32 dwSignature)
{
    ActorEventMotion* pNext = NextMotion();
    // Starting from the next motion keeps a caller iterating matches from getting this motion
    // again.
    return pNext ? pNext->FindFirstMotion(dwClassID, dwSignature) : nullptr;
}

void ActorEventMotion::RemoveMotion(ActorEventMotion*& pHead)
{
    UnlinkFamily(pHead, this);
}

void ActorEventMotion::SerializePtr(ActorEventMotion*& pHead, Archive& ar)
{
    SerializeFamily(pHead, ar, CATEGORY_MOTION);
}

// ---------------------------------------------------------------------------------------------
// Ballistic flight

void ActorEventMotionBallistic::Serialize(Archive& ar)
{
    ActorEventMotion::Serialize(ar);
    m_qDirection.Serialize(ar);
    m_LaunchCentre.Pos.Serialize(ar);
    m_LaunchCentre.Qrot.Serialize(ar);
    m_BallisticFlags.Serialize(ar);
    m_vVelocity.Serialize(ar);
}

Vector3 ActorEventMotionBallistic::CalcBallisticVel(f32 t) const
{
    // A straight flight keeps its launch velocity at every t.
    if (m_BallisticFlags.TestFlags(STRAIGHT))
        return m_vVelocity;
    return BallisticVelocity(m_vVelocity, PhysicalConstants::AirResistance, t);
}

Vector3 ActorEventMotionBallistic::Flight(const Vector3& vVelocity, f32 t) const
{
    if (m_BallisticFlags.TestFlags(STRAIGHT))
        return vVelocity * t;
    return BallisticPosition(Vector3::Zero, vVelocity, PhysicalConstants::AirResistance, t);
}

Vector3 ActorEventMotionBallistic::BaseDelta() const
{
    // Before any time has elapsed the flight has not moved the base, so the flight formula is
    // never evaluated at zero or negative time.
    return m_fElapsed > 0.0f ? Flight(m_vVelocity, m_fElapsed) : Vector3::Zero;
}

Vector3 ActorEventMotionBallistic::Velocity(u32, ComponentListContext& clc) const
{
    // The motion's own launch velocity is ignored here.
    return clc.m_vFromVelocityLEGACY;
}

Vector3 ActorEventMotionBallistic::PredictedDelta(f32 t, ComponentListContext& clc) const
{
    // A running flight is predicted at most up to the transition time. For example, t 0.5 with
    // transition time 0.3 gives 0.3 seconds of flight.
    if (m_nRunState == 1)
        return Flight(m_vVelocity, t < clc.m_fTransTime ? t : clc.m_fTransTime);
    // Not launched yet: it will be at the next anchor event, with the velocity at the current
    // one, whatever its own velocity and flags say.
    const f32 fAfterLaunch = t - clc.CalcTimeNAE(false);
    // For example, t 1.0 with the next anchor event 0.25 away gives 0.75 seconds of flight, and
    // any t up to 0.25 gives no displacement.
    if (fAfterLaunch <= 0.0f)
        return Vector3::Zero;
    return BallisticPosition(Vector3::Zero, clc.CalcCAEVelocityLEGACY(false), PhysicalConstants::AirResistance,
                             fAfterLaunch);
}

// ---------------------------------------------------------------------------------------------
// Swim, lean and displacement

void ActorEventMotionSwim::Serialize(Archive& ar)
{
    ActorEventMotion::Serialize(ar);
    m_vVelocity.Serialize(ar);
    ar.Serialize(m_fRoll);
    ar.Serialize(m_fCarry);
    ar.Serialize(m_fSpare);
    ar.Serialize(m_fRollBlend);
    ar.Serialize(m_nGear);
    m_SwimFlags.Serialize(ar);
}

Vector3 ActorEventMotionSwim::BaseDelta() const
{
    // A zero velocity gives exactly zero whatever the elapsed time.
    return m_vVelocity.DotProduct(m_vVelocity) > 0.0f ? m_vVelocity * m_fElapsed : Vector3::Zero;
}

Vector3 ActorEventMotionSwim::PredictedDelta(f32 t, ComponentListContext&) const
{
    return m_vVelocity.DotProduct(m_vVelocity) > 0.0f ? m_vVelocity * t : Vector3::Zero;
}

void ActorEventMotionLean::Serialize(Archive& ar)
{
    ActorEventMotion::Serialize(ar);
    m_LeanFlags.Serialize(ar);
    m_qLean.Serialize(ar);
    m_qLeanStart.Serialize(ar);
}

void ActorEventMotionDisplace::Serialize(Archive& ar)
{
    ActorEventMotion::Serialize(ar);
    m_DisplaceFlags.Serialize(ar);
    // When saving, this is the array's count; when loading, the value read below replaces it.
    s32 nStages = m_aStages.Count();
    ar.Serialize(nStages);
    if (ar.IsLoading())
    {
        // The old stages are dropped before the count is checked, so a failed load leaves no
        // stages.
        m_aStages.Clear();
        if (nStages < 0)
        {
            ErrorDialog("Negative stage count in ActorEventMotionDisplace::Serialize", __FILE__, __LINE__);
            return ar.Fail();
        }
        // A count larger than the remaining bytes allow at 16 bytes per stage, or a resize that
        // fails, fails the archive before any stage is read.
        if (!ar.CheckCount(u32(nStages), kStageBytes) || !m_aStages.Resize(nStages))
            return ar.Fail();
    }
    // The loop runs over the array's count, which after loading equals the count that was read.
    for (int i = 0; i < m_aStages.Count(); ++i)
    {
        m_aStages[i].m_vVelocity.Serialize(ar);
        ar.Serialize(m_aStages[i].m_fDuration);
    }
    m_vVelocity.Serialize(ar);
}

bool ActorEventMotionDisplace::InitStage(u32 dwComponentClassID, const Vector3& v, f32 fDuration)
{
    m_dwSignature = GenSignature(dwComponentClassID, 0);
    // Any earlier motion flags are replaced, not added to.
    m_MotionFlags = Flags8(ATTACH_AT_START | DETACH_AT_START);
    m_nRunState = 1;
    m_vVelocity = v;
    // Signature, flags, run state and velocity are already set, so a false return still leaves
    // them changed.
    DisplaceStage* pStage = m_aStages.Append();
    if (!pStage)
        return false;
    pStage->m_vVelocity = v;
    pStage->m_fDuration = fDuration;
    return true;
}

Vector3 ActorEventMotionDisplace::CalcDelta(f32 t) const
{
    Vector3 d = Vector3::Zero;
    for (int i = 0; i < m_aStages.Count(); ++i)
    {
        const DisplaceStage& stage = m_aStages[i];
        // For example, stages of 2 seconds at (1,0,0) and an open-ended one at (0,2,0) give
        // (2,2,0) at t 3: the first stage adds (2,0,0) and the second adds one second of its
        // velocity.
        if (t <= stage.m_fDuration)
            return d + stage.m_vVelocity * t;
        d += stage.m_vVelocity * stage.m_fDuration;
        t -= stage.m_fDuration;
    }
    return d;
}

Vector3 ActorEventMotionDisplace::Velocity(u32 dwComponentClassID, ComponentListContext&) const
{
    // Only the slide blend's own estimate drops this motion; every other component still gets the
    // velocity.
    if (dwComponentClassID == kSlideBlendClassID && m_DisplaceFlags.TestFlags(NO_SLIDE_ESTIMATE))
        return Vector3::Zero;
    return m_vVelocity;
}
