/*
 * Builds the ballistic launches of a transition. The compress blend computes a launch velocity
 * from kept momentum, run-up input, bounce, jump and surface slip, and classes it as vertical,
 * forward or backward. It then sets the target state's blend weight from the launch pitch and
 * pushes a ballistic motion and handed-velocity data before running the rest of the chain. The
 * ballistic blend launches again from an existing flight, choosing a blend weight from its current
 * direction. Both store the velocity in the list context's legacy field with its valid flag. The
 * compress blend restores the list context's direction after NextComponent returns.
 */
#include "Common/actor/ComponentLaunch.h"

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/PushedEvents.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/input/InputState.h"
#include "Common/math/Color.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/Matrix.h"

// Registers both blends with their class IDs and display names.
VEK_DEFINE_CLASS(ComponentCompressBlend, Component, ComponentClassID::kCompressBlend, "Compress Blend")
VEK_DEFINE_CLASS(ComponentBallisticBlend, Component, ComponentClassID::kBallisticBlend, "Ballistic Blend")

namespace
{
// Project versions that change the compress blend's record.
constexpr u16 kRunUp = 25;
constexpr u16 kInputZone = 26;
constexpr u16 kWideFlags = 52;
constexpr u16 kBounce = 117;
constexpr u16 kSlip = 120;
// The bits older records cannot have.
constexpr u16 kOldFlagsMask = 0xFFF6;
// A launch this little across (|x| + |y|) is vertical.
constexpr f32 kVerticalAcross = 1.0f;
// The climb of a direction pitched to a flight stays this short of straight up or down.
constexpr f32 kSteepest = 1.5620697f;
// The two blend axes of a state.
constexpr int kAxes = 2;
// World up: the fallback normal and the axis that launch pitches are measured from.
const Vector3 kUp(0.0f, 0.0f, 1.0f);

// The normal of the current contact; up without one.
Vector3 CurrentNormal(const ComponentListContext& clc)
{
    // Without a current contact anchor the surface is taken as flat ground.
    return clc.m_pCAEAnchor ? clc.m_pCAEAnchor->m_Normal.m_vWorld : kUp;
}

// The velocity the last launch handed on (data kind 4) among the source's data; null without.
const Vector3* LastLaunch(const ComponentListContext& clc)
{
    // Only tuple-vector data is read; an item with the right ID but another type gives null.
    const AEData* pItem = GetAEData(clc.m_pFromData, ActorEventData::DATA_ID_HANDED_VELOCITY);
    return pItem && pItem->GetDataID() == AEData::DATA_TUPLE_VECTOR3
               ? &static_cast<const AEDataTupleVector3*>(pItem)->m_Value.m_vWorld
               : nullptr;
}

Vector3 WithoutPartAlong(const Vector3& v, const Vector3& n)
{
    // Removes the part of v along n, with n taken as unit: v = (3, 0, -2) and n = (0, 0, 1) give
    // (3, 0, 0).
    return v - n * v.DotProduct(n);
}

Quat YawOnly(f32 fYaw)
{
    Quat q;
    // Pitch and roll are zero, so only the heading is kept.
    q.FromEuler(Vector3(0.0f, 0.0f, fYaw));
    return q;
}

// Whether the target animation has its blend animation iSlot (0 to 3) loaded.
bool HasBlend(const ComponentListContext& clc, int iSlot)
{
    const Animation* pAnim = clc.TargetAnimation();
    const TransListContext* pTLC = clc.GetTLC();
    // A negative blend index means none, and the blend must also be loaded for the evaluating
    // skeleton.
    return pAnim && pTLC && pAnim->BlendAnims[iSlot] >= 0 && Actor::LoadedAnimation(pTLC->m_iSkeleton, pAnim->BlendAnims[iSlot]);
}

void SetWeight(AnimStateContext& asc, int iAxis, f32 w)
{
    // Sets the raw and the adjusted weight alike.
    asc.m_afBlend[iAxis] = w;
    asc.m_afBlendAdjusted[iAxis] = w;
}
} // namespace

Vector3 CalcSlipForce(const Vector3& vForce, const ActorAnchor& anchor)
{
    f32 a1 = 0.0f, a2 = 0.0f;
    GetBlendedFrictionAngles(anchor, &a1, &a2);
    const Vector3& n = anchor.m_Normal.m_vWorld;
    const Vector3 normal = n * vForce.DotProduct(n);
    const Vector3 along = vForce - normal;
    const f32 fAlong = along.Length();
    const f32 fInto = normal.Length();
    // The force slips only when its part along the surface exceeds tan(a1) times its part into it,
    // and the slip keeps the along direction shortened by tan(a2) times the into part: along 5,
    // into 4, tan a1 = 1 and tan a2 = 0.5 give 5 - 2 = 3.
    if (std::tan(a1) * fInto < fAlong)
        return along / fAlong * (fAlong - std::tan(a2) * fInto);
    return Vector3::Zero;
}

// ---------------------------------------------------------------------------------------------
// Compress blend

void ComponentCompressBlend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    // Before kWideFlags the flags are a single byte, widened to 16 bits on load.
    if (ar.Version() < kWideFlags)
    {
        u8 b = u8(m_CompressFlags.m_dwFlags);
        ar.Serialize(b);
        m_CompressFlags = Flags16(b);
        // Records older than kRunUp always keep momentum.
        if (ar.IsLoading() && ar.Version() < kRunUp)
            m_CompressFlags.SetFlags(KEEP_MOMENTUM);
    }
    else
        m_CompressFlags.Serialize(ar);
    // Records older than kBounce keep only the flag bits kOldFlagsMask allows.
    if (ar.IsLoading() && ar.Version() < kBounce)
        m_CompressFlags = Flags16(u16(m_CompressFlags.m_dwFlags & kOldFlagsMask));
    ar.Serialize(m_iBlendSlot);
    ar.Serialize(m_fJumpSpeed);
    // Input scales and speed exist from kRunUp and the input zone from kInputZone; older records
    // keep the defaults.
    if (ar.Version() >= kRunUp)
    {
        ar.Serialize(m_fInputScaleMin);
        ar.Serialize(m_fInputScaleMax);
        ar.Serialize(m_fInputSpeed);
    }
    if (ar.Version() >= kInputZone)
        m_InputZone.Serialize(ar);
    // Older records hold three floats in place of the bounce; they are read and dropped, and zeros
    // are written on save.
    if (ar.Version() < kBounce)
    {
        f32 afDropped[3] = {0.0f, 0.0f, 0.0f};
        for (f32& f : afDropped)
            ar.Serialize(f);
    }
    else
        ar.Serialize(m_fBounce);
    // Slip scale and minimum squared speed exist from kSlip.
    if (ar.Version() >= kSlip)
    {
        ar.Serialize(m_fSlipScale);
        ar.Serialize(m_fMinSpeedSq);
    }
}

f32 ComponentCompressBlend::GetInputMag(ComponentListContext& clc) const
{
    const TransListContext* pTLC = clc.GetTLC();
    const Actor* pActor = pTLC ? pTLC->m_hActor.Ptr() : nullptr;
    // Uses the actor's controller map; any missing link gives a magnitude of 0.
    const ControllerMap* pMap = pActor ? pActor->GetControllerMap(m_InputZone.m_iMap) : nullptr;
    if (!pMap || !pTLC->m_pInput)
        return 0.0f;
    int iZone = m_InputZone.m_iZone;
    if (clc.m_pToASC && clc.m_pToASC->IsMirrored())
        if (const int iFlipped = pMap->FlipZone(iZone))
            iZone = iFlipped;
    // Zone 0 after flipping means no zone, so no input.
    if (iZone == 0)
        return 0.0f;
    f32 x = 0.0f, y = 0.0f;
    // The zone is passed as both previous and wanted zone and is always turned by the lock-on
    // rotation. On a miss, y drops to 0 unless NEAR_ZONE is set; with it a stick with x in [-1, 1]
    // and y over 0.5 counts as 1, and other misses keep the y MapZone wrote.
    if (!pMap->MapZone(*pTLC->m_pInput, pTLC->m_fLockonRotation, iZone, iZone, x, y))
    {
        if (!m_CompressFlags.TestFlag(NEAR_ZONE))
            y = 0.0f;
        else if (x >= -1.0f && x <= 1.0f && y > 0.5f)
            y = 1.0f;
    }
    return y;
}

Vector3 ComponentCompressBlend::CalcProposedVel(ComponentListContext& clc) const
{
    // Needs a list context; it is not checked here.
    const TransListContext& tlc = *clc.GetTLC();
    const Vector3 n = CurrentNormal(clc);
    const Vector3* pLast = LastLaunch(clc);
    Vector3 v = Vector3::Zero;
    // Momentum starts from the source velocity, or from the last handed launch with its part into
    // the surface removed, which then also sets the heading to its yaw.
    if (m_CompressFlags.TestFlag(KEEP_MOMENTUM))
    {
        Quat qHeading = clc.m_qFromDirection;
        v = clc.m_vFromVelocity;
        if (pLast)
        {
            v = WithoutPartAlong(*pLast, n);
            qHeading = YawOnly(v.Yaw());
        }
        // Turns the momentum from the old heading into the new direction by undoing qHeading and
        // then applying m_qDirection.
        if (m_CompressFlags.TestFlag(TURN_MOMENTUM))
        {
            Matrix3 m = Matrix3::I;
            m.Rotate(qHeading.GetConjugate());
            m.Rotate(clc.m_qDirection);
            v = m.TransformVector(v);
        }
        if (m_CompressFlags.TestFlag(HORIZONTAL_MOMENTUM))
            v.z = 0.0f;
    }
    // The run-up speed interpolates between the two scales by the input magnitude, times the input
    // speed and the scale, and is added along the facing's -Y: speed 4, scales 0.5 to 1.5, input
    // 0.5 and scale 1 give 4.
    if (m_CompressFlags.TestFlag(RUN_UP))
    {
        const f32 s = m_fInputSpeed * (m_fInputScaleMin + GetInputMag(clc) * (m_fInputScaleMax - m_fInputScaleMin)) *
                      tlc.m_fScale;
        Matrix3 turn = Matrix3::I;
        turn.SetRotation(clc.m_qDirection);
        v += turn.TransformVector(Vector3(0.0f, -s, 0.0f));
    }
    // Bounce adds the negated reflection of the last launch off the surface, scaled by m_fBounce,
    // only when a last launch exists.
    if (m_fBounce > 0.0f && pLast)
        v += -pLast->Reflect(n) * m_fBounce;
    if (m_fJumpSpeed > 0.0f)
    {
        // The jump grows with the square root of the scale, so a scale of 4 doubles it, and goes
        // along the surface normal or straight up.
        const f32 j = m_fJumpSpeed * std::sqrt(tlc.m_fScale);
        if (m_CompressFlags.TestFlag(JUMP_ALONG_NORMAL))
            v += n * j;
        else
            v.z += j;
    }
    return v;
}

Vector3 ComponentCompressBlend::CalcPrevVel(ComponentListContext& clc) const
{
    const Vector3* pLast = LastLaunch(clc);
    // The arriving velocity: the last handed launch flattened onto the surface, else the source
    // velocity.
    return pLast ? WithoutPartAlong(*pLast, CurrentNormal(clc)) : clc.m_vFromVelocity;
}

Vector3 ComponentCompressBlend::CalcPostVel(ComponentListContext& clc) const
{
    const ActorAnchor* pCAE = clc.m_pCAEAnchor;
    // Only a linked anchor adds its own velocity.
    return pCAE && pCAE->m_Flags.TestFlag(ActorAnchor::LINKED) ? pCAE->m_vVelocity : Vector3::Zero;
}

Vector3 ComponentCompressBlend::CalcSlipVel(const Vector3& vDifference, ComponentListContext& clc) const
{
    // No current anchor means no slip.
    return clc.m_pCAEAnchor ? CalcSlipForce(vDifference, *clc.m_pCAEAnchor) * m_fSlipScale : Vector3::Zero;
}

void ComponentCompressBlend::CalcAnimBlends(const Vector3& vLaunch, ComponentListContext& clc, int& iReason) const
{
    // Maps the launch's angle from up, 0 to π, onto -1 to 1: straight up gives -1, horizontal 0,
    // straight down 1.
    f32 w = 2.0f * vLaunch.GetNormalised().AngleWithUnit(kUp) / VEK_PI - 1.0f;
    // A nonzero weight needs the blend on its side, slot 2·m_iBlendSlot for negative and one above
    // it for positive. Without that blend, NEEDS_BLEND reports kNoBlendReason, and otherwise the
    // weight falls back to 0.
    if (w != 0.0f && !HasBlend(clc, m_iBlendSlot * 2 + (w > 0.0f ? 1 : 0)))
    {
        if (m_CompressFlags.TestFlag(NEEDS_BLEND))
        {
            iReason = int(kNoBlendReason);
            return;
        }
        w = 0.0f;
    }
    SetWeight(*clc.m_pToASC, m_iBlendSlot, w);
}

EvalResult ComponentCompressBlend::Evaluate(ComponentListContext& clc) const
{
    // Only axes 0 and 1 exist.
    if (m_iBlendSlot >= kAxes)
        return EVAL_REJECTED;
    const Vector3 p = CalcProposedVel(clc);
    // Slip works on the gap between the arriving and proposed velocities, letting through the part
    // the surface cannot hold, and a linked anchor's velocity is then added.
    const Vector3 v = p + CalcSlipVel(CalcPrevVel(clc) - p, clc) + CalcPostVel(clc);
    // The minimum is a squared speed.
    if (v.DotProduct(v) < m_fMinSpeedSq)
        return EVAL_REJECTED;
    // Little horizontal speed (|x| + |y| at most kVerticalAcross) is vertical; otherwise forward
    // when the velocity's yaw lies within 90° of the facing, else backward.
    u16 wKind = KIND_VERTICAL;
    if (std::fabs(v.x) + std::fabs(v.y) > kVerticalAcross)
        wKind = std::fabs(NormaliseAngle(clc.m_qDirection.GetEuler(Z_AXIS) - v.Yaw())) <= 0.5f * VEK_PI ? KIND_FORWARD
                                                                                                           : KIND_BACKWARD;
    // A kind required by the flags must match; no required kind allows all three.
    const u16 wRequired = m_CompressFlags.m_dwFlags & KIND_MASK;
    if (wRequired != 0 && wRequired != wKind)
        return EVAL_REJECTED;
    clc.m_vCAEVelocityLEGACY = v;
    clc.m_dwCalcFlags |= ComponentListContext::VALID_CAE_VELOCITY_LEGACY;
    // -3 marks no reason; CalcAnimBlends changes it only when a needed blend is missing, and that
    // reason is then added to the list context's rejections.
    int iReason = -3;
    CalcAnimBlends(v, clc, iReason);
    if (iReason != -3)
    {
        clc.GetTLC()->AddRejection(u32(iReason), GetClassID());
        return EVAL_REJECTED;
    }

    // Saved so it can be restored after the chain; the turns below are seen by the flight and by
    // later components.
    const Quat qSaved = clc.m_qDirection;
    // WITHOUT_ANIM_TURN multiplies the facing by the conjugate of the target animation's blended
    // rotation.
    if (m_CompressFlags.TestFlag(WITHOUT_ANIM_TURN))
        clc.m_qDirection =
            clc.m_qDirection * Actor::GetBlendedAnimPose(clc.GetTLC()->m_iSkeleton, *clc.m_pToASC, -1.0f).Qrot.GetConjugate();
    // YAW_TO_VELOCITY keeps pitch and roll and takes the yaw from the launch velocity.
    if (m_CompressFlags.TestFlag(YAW_TO_VELOCITY))
    {
        Vector3 e = clc.m_qDirection.GetEuler();
        e.z = v.Yaw();
        clc.m_qDirection.FromEuler(e);
    }
    ActorEventMotionBallistic flight;
    ActorEventData handed;
    PushedEvents pushed(clc);
    flight.m_dwSignature = ActorEventMotion::GenSignature(GetClassID(), 0);
    flight.m_MotionFlags = Flags8(ActorEventMotion::ATTACH_AT_END | ActorEventMotion::DETACH_AT_START);
    // A vertical launch keeps the facing saved before the turns above; any other launch faces
    // along its velocity's yaw.
    flight.m_qDirection = wKind == KIND_VERTICAL ? qSaved : YawOnly(v.Yaw());
    flight.m_LaunchCentre = clc.CalcCAECP(false);
    // The flight's kind flags are the launch kind shifted down four bits.
    flight.m_BallisticFlags = Flags8(u8(wKind >> 4));
    flight.m_vVelocity = clc.m_vCAEVelocityLEGACY;
    pushed.Push(flight);
    InitHandedVelocity(handed, v);
    pushed.Push(handed);
    // A linked contact passes its link on to the landing anchor when one can be computed.
    if (clc.m_pCAEAnchor && clc.m_pCAEAnchor->m_Flags.TestFlag(ActorAnchor::LINKED))
        if (ActorAnchor* pNext = clc.CalcNAEAnchor(false))
            pNext->InitLink(*clc.m_pCAEAnchor);
    const EvalResult r = NextComponent(clc);
    // The direction is restored whatever the chain returned.
    clc.m_qDirection = qSaved;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Ballistic blend

void ComponentBallisticBlend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    // The blend axis, then each angle of m_afAngle.
    ar.Serialize(m_nBlendAxis);
    for (f32& f : m_afAngle)
        ar.Serialize(f);
}

EvalResult ComponentBallisticBlend::Evaluate(ComponentListContext& clc) const
{
    const auto* pFlight = static_cast<const ActorEventMotionBallistic*>(
        clc.m_pFromMotion ? clc.m_pFromMotion->FindFirstMotion(ActorEventClassID::kBallistic, ActorEventMotion::kAnySignature)
                          : nullptr);
    // Needs a flight in the source's motion chain and an existing axis.
    if (!pFlight || m_nBlendAxis >= kAxes)
        return EVAL_REJECTED;
    // The flight's velocity at its elapsed time; its angle from up picks the range.
    const Vector3 v = pFlight->CalcBallisticVel(pFlight->m_fElapsed);
    const f32 fAngle = v.GetNormalised().AngleWithUnit(kUp);
    if (clc.m_pCAEAnchor)
        RenderDebugLine(clc.m_pCAEAnchor->m_Pos.m_vWorld, clc.m_pCAEAnchor->m_Pos.m_vWorld + v, StdColor::Red, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        // Range 0 spans angles 0 to 1 and range 1 spans 1 to 2; an empty or reversed range, an
        // angle outside it, or a missing blend skips it.
        const f32 lo = m_afAngle[i], hi = m_afAngle[i + 1];
        if (lo >= hi || fAngle < lo || fAngle > hi || !HasBlend(clc, 2 * m_nBlendAxis + i))
            continue;
        // Range 0 maps to weights -1 to 0 and range 1 to weights 0 to 1. With angles 0.5, 1.5 and
        // 2.5, an angle of 1.0 gives -0.5 and 2.0 gives 0.5, and the shared bound 1.5 falls in
        // range 0, giving 0.
        const f32 t = (fAngle - lo) / (hi - lo) - (i == 0 ? 1.0f : 0.0f);
        clc.m_vCAEVelocityLEGACY = v;
        clc.m_dwCalcFlags |= ComponentListContext::VALID_CAE_VELOCITY_LEGACY;
        SetWeight(*clc.m_pToASC, m_nBlendAxis, t);
        // The climb is the pitch above horizontal, π/2 less the angle from up, clamped to
        // ±kSteepest before building the direction with the flight's yaw.
        const f32 fClimb = 0.5f * VEK_PI - fAngle;
        VEK_ASSERT(std::fabs(fClimb) <= 0.5f * VEK_PI);
        const f32 e = fClimb < -kSteepest ? -kSteepest : fClimb > kSteepest ? kSteepest : fClimb;
        clc.m_qDirection.FromEuler(Vector3(e, 0.0f, pFlight->m_qDirection.GetEuler(Z_AXIS)));

        ActorEventMotionBallistic flight;
        ActorEventData handed;
        PushedEvents pushed(clc);
        flight.m_dwSignature = ActorEventMotion::GenSignature(GetClassID(), 0);
        // This flight attaches at its start and begins in run state 1, copying the source flight's
        // direction and kind flags.
        flight.m_MotionFlags = Flags8(ActorEventMotion::ATTACH_AT_START | ActorEventMotion::DETACH_AT_START);
        flight.m_nRunState = 1;
        flight.m_qDirection = pFlight->m_qDirection;
        flight.m_LaunchCentre = clc.CalcCAECP(false);
        flight.m_BallisticFlags = Flags8(pFlight->m_BallisticFlags.TestFlags(ActorEventMotionBallistic::KIND_MASK));
        flight.m_vVelocity = clc.m_vCAEVelocityLEGACY;
        pushed.Push(flight);
        InitHandedVelocity(handed, v);
        pushed.Push(handed);
        // The first matching range decides; no later range is tried, whatever the chain returns.
        return NextComponent(clc);
    }
    // No range matched.
    return EVAL_REJECTED;
}
