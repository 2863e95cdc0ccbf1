/*
 * Reacts to the horizontal change of velocity a transition asks for. CalcForceDelta takes the
 * target state's root velocity, turned to the new direction, less the velocity the character
 * brings and less the scaled current push. Evaluate computes this force once, before EvaluateLean
 * tilts clc.m_qDirection, and hands the same force to EvaluateLean and EvaluateSlip. EvaluateSlip
 * weighs the surface's friction angles against the push and builds a one-stage displacement whose
 * way EvalauteSlipPath tests with two rays. Evaluate keeps the direction and the contact's
 * collision type to put back on any rejection, and Build marks the contact when the built motion
 * holds a slip.
 */
#include "Common/actor/ComponentLeanSlip.h"

#include <algorithm>
#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/PushedEvents.h"
#include "Common/actor/VBoxCurrent.h"
#include "Common/anim/Animation.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/Matrix.h"
#include "Common/math/PhysicalConstants.h"

VEK_DEFINE_CLASS(ComponentLeanSlip, Component, ComponentClassID::kLeanSlip, "Lean Slip")

namespace
{
// Project versions of the record.
constexpr u16 kSlipFields = 45;
constexpr u16 kStoredOnlyBit = 44;
constexpr u16 kWideFlags = 56;
constexpr u16 kCollisionType = 61;
constexpr u16 kCurrentMask = 76;
constexpr u16 kCurrentScale = 77;

constexpr f32 kLeastLean = 0.017453292f; // 1 degree, pitch and roll together
constexpr f32 kSlipBlocked = 0.1f;       // a slip blocked before this share of its way is none
constexpr f32 kGroundReach = 20.0f;      // how far below the slip's end ground must lie
constexpr u32 kSeeThrough = 0x20;
constexpr u32 kGroundQuery = 0x18;
const Vector3 kUp(0.0f, 0.0f, 1.0f);

// The average root velocity of the context's animation over one pass, in its base's frame; zero
// without the animation or for an in-place loop.
Vector3 AverageRootVelocity(int iSkeleton, const AnimStateContext& asc, f32 fScale)
{
    const int iAnim = asc.m_pAC ? asc.m_pAC->mAnim : -1;
    const Animation* pAnim = Actor::LoadedAnimation(iSkeleton, iAnim);
    // The negated comparison turns away zero, negative and NaN durations before they divide.
    if (!pAnim || pAnim->TestFlags(Animation::InPlaceLoop) || !(pAnim->mDuration > 0.0f))
        return Vector3::Zero;
    const f32 afLevel[2] = {0.0f, 0.0f};
    const Vector3 d = Actor::GetBlendedDeltaPose(iSkeleton, iAnim, afLevel, asc.IsMirrored()).Pos;
    // The velocity is one pass's root displacement times speed and scale over the duration: a
    // 100-unit pass lasting 2 s at speed 1 and scale 1 gives 50 units per second.
    return d * (asc.m_fSpeed * fScale / pAnim->mDuration);
}

Vector3 Turned(const Quat& q, const Vector3& v)
{
    Matrix3 turn = Matrix3::I;
    turn.SetRotation(q);
    return turn.TransformVector(v);
}

// The share of the full lean: the force over the full lean's force, within -1..1 (none for no
// force, whatever the full lean's force).
f32 LeanShare(f32 fForce, f32 fFull)
{
    // The zero test keeps 0/0 from giving NaN when the full lean's force is also zero. Example: a
    // force of 500 against a full force of 1000 gives 0.5; 2500 is held to 1.
    return fForce == 0.0f ? 0.0f : std::clamp(fForce / fFull, -1.0f, 1.0f);
}

void StartMotion(ActorEventMotion& motion, u32 dwClassID)
{
    motion.m_dwSignature = ActorEventMotion::GenSignature(dwClassID, 0);
    motion.m_nRunState = 1;
    motion.m_MotionFlags.SetFlags(ActorEventMotion::ATTACH_AT_START | ActorEventMotion::DETACH_AT_START);
}
} // namespace

void ComponentLeanSlip::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    const u16 v = ar.Version();
    if (v < kWideFlags)
    {
        // Records before version 56 hold the flags in one byte, so NO_DISTANCE_LIMIT and
        // NO_STEEPNESS_LIMIT, above bit 7, read as clear and are dropped on writing.
        u8 b = u8(m_LeanSlipFlags.m_dwFlags);
        ar.Serialize(b);
        if (ar.IsLoading())
            m_LeanSlipFlags = Flags16(v < kStoredOnlyBit ? u16(b & ~STORED_ONLY) : u16(b));
    }
    else
        m_LeanSlipFlags.Serialize(ar);
    // The fields follow in a fixed order; each later one is present only from its version, so
    // loading an older record keeps the default.
    ar.Serialize(m_fMaxPitchLean);
    ar.Serialize(m_fMaxRollLean);
    ar.Serialize(m_fPitchLeanForce);
    ar.Serialize(m_fRollLeanForce);
    if (v >= kSlipFields)
    {
        ar.Serialize(m_fSlipScale);
        ar.Serialize(m_fMaxSlipDistance);
    }
    if (v >= kCollisionType)
        ar.Serialize(m_iCollisionType);
    if (v >= kCurrentMask)
        m_CurrentMask.Serialize(ar);
    if (v >= kCurrentScale)
        ar.Serialize(m_fCurrentScale);
}

Vector3 ComponentLeanSlip::CalcForceDelta(ComponentListContext& clc) const
{
    const TransListContext& tlc = *clc.GetTLC();
    Vector3 vSource = Vector3::Zero;
    const ActorEventMotion* pFrom = clc.m_pFromMotion;
    const ActorEventMotion* pFlight =
        pFrom ? pFrom->FindFirstMotion(ActorEventClassID::kBallistic, ActorEventMotion::kAnySignature) : nullptr;
    const auto* pDisplace = static_cast<const ActorEventMotionDisplace*>(
        pFrom && !pFlight ? pFrom->FindFirstMotion(ActorEventClassID::kDisplace, ActorEventMotion::kAnySignature) : nullptr);
    // The source velocity is chosen in order: a running flight's velocity from the legacy field;
    // else a displacement marked SLIDE, searched only when there is no flight; else the source
    // state's average root velocity turned by the source pose, only for a state index above 0;
    // otherwise zero.
    if (pFlight)
        vSource = clc.m_vFromVelocityLEGACY;
    else if (pDisplace && pDisplace->m_DisplaceFlags.TestFlags(ActorEventMotionDisplace::SLIDE))
        vSource = pDisplace->m_vVelocity;
    else if (clc.m_pFromASC && clc.m_pFromASC->m_iState > 0)
        vSource = Turned(clc.m_FromBP.Qrot, AverageRootVelocity(tlc.m_iSkeleton, *clc.m_pFromASC, tlc.m_fScale));
    // Evaluate rejects a null m_pToASC before this runs. The target uses clc.m_qDirection, so this
    // must run before EvaluateLean tilts it.
    const Vector3 vTarget = Turned(clc.m_qDirection, AverageRootVelocity(tlc.m_iSkeleton, *clc.m_pToASC, tlc.m_fScale));
    const Vector3 c = CalcVBoxCurrent(m_CurrentMask, clc) * m_fCurrentScale;
    // Only x and y are kept; the vertical parts of all three velocities drop out.
    return Vector3(vTarget.x - vSource.x - c.x, vTarget.y - vSource.y - c.y, 0.0f);
}

bool ComponentLeanSlip::EvaluateLean(const Vector3& vForce, ComponentListContext& clc, ActorEventMotionLean& lean,
                                     int&) const
{
    const f32 fScale = clc.GetTLC()->m_fScale;
    // b points backward along the heading, flattened. a carries the sign of vForce·b, so a
    // backward push gives a positive pitch share; p turns negative when the sideways part points
    // along b×kUp. Example: heading +x, force (-300, 0, 0), full pitch force 1000, scale 1,
    // greatest pitch 0.349: a is 300, the share 0.3, the pitch about 0.105 rad.
    Vector3 b = -clc.m_qDirection.GetHeadingDirection();
    b.z = 0.0f;
    const Vector3 along = b * vForce.DotProduct(b);
    const f32 a = along.DotProduct(b) < 0.0f ? -along.Length() : along.Length();
    const Vector3 across = vForce - along;
    const f32 p = across.DotProduct(b.CrossProduct(kUp)) > 0.0f ? -across.Length() : across.Length();
    const f32 fPitch =
        m_LeanSlipFlags.TestFlag(PITCH_LEAN) ? LeanShare(a, m_fPitchLeanForce * fScale) * m_fMaxPitchLean : 0.0f;
    const f32 fRoll = m_LeanSlipFlags.TestFlag(ROLL_LEAN) ? LeanShare(p, m_fRollLeanForce * fScale) * m_fMaxRollLean : 0.0f;
    // Under the least lean nothing is tilted and no lean motion is made.
    if (std::fabs(fPitch) + std::fabs(fRoll) <= kLeastLean)
        return false;
    Quat tilt;
    tilt.FromEuler(Vector3(fPitch, fRoll, 0.0f));
    // The direction stays tilted even when false is returned below for lack of a counter bit;
    // Evaluate puts it back only on rejection.
    clc.m_qDirection = clc.m_qDirection * tilt;
    if (!m_LeanSlipFlags.TestFlag(COUNTER_ROLL | COUNTER_PITCH))
        return false;
    lean.m_LeanFlags.SetFlags(ActorEventMotionLean::CAMERA_FOLLOWS);
    // The counter rotation negates only the chosen axes; its start is the source motion's first
    // lean, so a lean already running carries on from where it was.
    lean.m_qLean.FromEuler(Vector3(m_LeanSlipFlags.TestFlag(COUNTER_PITCH) ? -fPitch : 0.0f,
                                   m_LeanSlipFlags.TestFlag(COUNTER_ROLL) ? -fRoll : 0.0f, 0.0f));
    const ActorEventMotion* pLast =
        clc.m_pFromMotion ? clc.m_pFromMotion->FindFirstMotion(ActorEventClassID::kLean, ActorEventMotion::kAnySignature)
                          : nullptr;
    if (pLast)
        lean.m_qLeanStart = static_cast<const ActorEventMotionLean*>(pLast)->m_qLean;
    return true;
}

bool ComponentLeanSlip::EvaluateSlip(const Vector3& vForce, ComponentListContext& clc, ActorEventMotionDisplace& slip,
                                     int& iReason) const
{
    const TransListContext& tlc = *clc.GetTLC();
    f32 fStatic = 0.0f, fDynamic = 0.0f;
    // Without an active anchor or blended friction angles no reason is set, so the transition goes
    // on without a slip.
    if (!tlc.m_pActiveAnchor || !GetBlendedFrictionAngles(*tlc.m_pActiveAnchor, &fStatic, &fDynamic))
        return false;
    const Vector3& n = clc.m_pCAEAnchor->m_Normal.m_vWorld;
    // w is the push on the feet, gravity scaled by the normal's z less the force, split into its
    // part along the normal and its part along the surface.
    const Vector3 w = PhysicalConstants::Gravity * n.z - vForce;
    const Vector3 normal = n * w.DotProduct(n);
    const Vector3 along = w - normal;
    const f32 fAlong = along.Length();
    // This returns with no reason, so the chain continues without a slip.
    if (std::tan(fStatic) * normal.Length() >= fAlong)
        return false; // friction holds
    const Vector3 u = along / fAlong;
    // The angle between the slip direction and up, less 90°, is how far the slip points below
    // horizontal. Example: a dynamic angle of 0.5 rad and a slip 40° (0.698 rad) below horizontal
    // rejects as too steep.
    if (!m_LeanSlipFlags.TestFlag(NO_STEEPNESS_LIMIT) && u.AngleWithUnit(kUp) - 0.5f * VEK_PI > fDynamic)
    {
        iReason = REASON_TOO_STEEP;
        return false;
    }
    // The slip speed is what the dynamic angle does not hold of the surface part, scaled. Example:
    // speed 200 over a transition time of 0.3 covers 60, beyond a greatest distance of 50 at scale
    // 1, so it rejects as too long.
    const f32 s = m_fSlipScale * (fAlong - std::tan(fDynamic) * normal.Length());
    if (!m_LeanSlipFlags.TestFlag(NO_DISTANCE_LIMIT) && s * clc.m_fTransTime > m_fMaxSlipDistance * tlc.m_fScale)
    {
        iReason = REASON_TOO_LONG;
        return false;
    }
    // NO_SLIDE_ESTIMATE is also the mark Build looks for.
    slip.m_DisplaceFlags.SetFlags(ActorEventMotionDisplace::NO_SLIDE_ESTIMATE);
    slip.m_vVelocity = u * s;
    ActorEventMotionDisplace::DisplaceStage* pStage = slip.m_aStages.Append();
    // A failed append returns false with no reason, so the transition goes on without a slip.
    if (!pStage)
        return false;
    pStage->m_vVelocity = slip.m_vVelocity;
    pStage->m_fDuration = clc.CalcTimeNAE(false);
    // A state standing still (speed 0) takes the transition's time as it is.
    const f32 fSpeed = clc.m_pToASC->m_fSpeed;
    // Example: a target speed of 2 turns a transition time of 0.4 s into 0.2 s.
    const f32 t = fSpeed != 0.0f ? clc.m_fTransTime / fSpeed : clc.m_fTransTime;
    // A failing path check does not reject: the slip is still pushed, with a stage of zero
    // duration.
    if (!m_LeanSlipFlags.TestFlag(NO_PATH_CHECK) && !EvalauteSlipPath(clc, *pStage, t))
        pStage->m_fDuration = 0.0f;
    return true;
}

bool ComponentLeanSlip::EvalauteSlipPath(ComponentListContext& clc, ActorEventMotionDisplace::DisplaceStage& stage,
                                         f32 t) const
{
    TransListContext& tlc = *clc.GetTLC();
    // The ray starts one unit above the contact point and runs along the stage's velocity for time
    // t.
    const Vector3 q = clc.m_pCAEAnchor->m_Pos.m_vWorld + kUp;
    const Vector3 e = q + stage.m_vVelocity * t;
    RayCollisionContext way;
    way.m_dwFlags = 0;
    way.m_dwRejected |= kSeeThrough;
    way.m_pfnCallback = NoActorChildrenCB;
    way.m_pCallbackData = &tlc.m_hActor;
    way.m_Ray.Start = q;
    way.m_Ray.Delta = e - q;
    if (tlc.Collide(way))
    {
        // A hit within the first tenth of the way counts as blocked. A later hit cuts the stage to
        // the time to it, replacing the CalcTimeNAE duration: t 0.4 with a hit halfway gives 0.2.
        if (way.m_fHitT < kSlipBlocked)
            return false;
        stage.m_fDuration = t * way.m_fHitT;
    }
    RayCollisionContext ground;
    ground.m_dwFlags = kGroundQuery;
    ground.m_dwRejected |= kSeeThrough;
    ground.m_pfnCallback = NoActorChildrenCB;
    ground.m_pCallbackData = &tlc.m_hActor;
    // Ground is sought up to kGroundReach below the full end e, not below a hit point, and that
    // probe alone decides the result.
    ground.m_Ray.Start = e;
    ground.m_Ray.Delta = Vector3(0.0f, 0.0f, -kGroundReach);
    return tlc.Collide(ground);
}

EvalResult ComponentLeanSlip::Evaluate(ComponentListContext& clc) const
{
    // With none of the lean or slip bits set, nothing is computed or saved.
    if (!m_LeanSlipFlags.TestFlag(ROLL_LEAN | PITCH_LEAN | SLIP))
        return NextComponent(clc);
    // CalcForceDelta and EvaluateSlip need both; this rejection notes no reason.
    if (!clc.m_pCAEAnchor || !clc.m_pToASC)
        return EVAL_REJECTED;
    TransListContext& tlc = *clc.GetTLC();
    const Quat qDirection = clc.m_qDirection;
    const s32 iCollisionType = clc.m_pCAEAnchor->m_iCollisionType;
    // The restore puts back the direction EvaluateLean tilts and the collision type a slip sets.
    const auto restore = [&] {
        clc.m_qDirection = qDirection;
        clc.m_pCAEAnchor->m_iCollisionType = iCollisionType;
    };
    // The force is taken before the lean changes clc.m_qDirection, on which the target velocity
    // depends.
    const Vector3 f = CalcForceDelta(clc);

    ActorEventMotionLean lean;
    ActorEventMotionDisplace slip;
    PushedEvents pushedLean(clc);
    PushedEvents pushedSlip(clc);
    StartMotion(lean, GetClassID());
    StartMotion(slip, GetClassID());
    // -1 means no reason; only EvaluateSlip sets one.
    int iReason = -1;
    if (m_LeanSlipFlags.TestFlag(ROLL_LEAN | PITCH_LEAN) && EvaluateLean(f, clc, lean, iReason))
        pushedLean.Push(lean);
    if (m_LeanSlipFlags.TestFlag(SLIP))
    {
        if (EvaluateSlip(f, clc, slip, iReason))
        {
            pushedSlip.Push(slip);
            // A negative m_iCollisionType leaves the contact's own.
            if (m_iCollisionType >= 0)
                clc.m_pCAEAnchor->m_iCollisionType = m_iCollisionType;
        }
        else if (iReason >= 0)
        {
            // A slip refused for steepness or length notes its reason and rejects; a slip that
            // friction holds goes on without one.
            tlc.AddRejection(u32(iReason), GetClassID());
            restore();
            return EVAL_REJECTED;
        }
    }
    const EvalResult r = NextComponent(clc);
    // A rejection further down the chain also puts back the direction and collision type.
    if (r == EVAL_REJECTED)
        restore();
    return r;
}

void ComponentLeanSlip::Build(ComponentListContext& clc, ActorEventAction&) const
{
    ActorAnchor* pCAE = clc.m_pCAEAnchor;
    const auto* pSlip = static_cast<const ActorEventMotionDisplace*>(
        clc.m_pMotion ? clc.m_pMotion->FindFirstMotion(ActorEventClassID::kDisplace, ActorEventMotion::kAnySignature)
                      : nullptr);
    // The first displacement in the built motion is chosen by the NO_SLIDE_ESTIMATE mark that
    // EvaluateSlip sets, not by its signature.
    if (!pCAE || !pSlip || !pSlip->m_DisplaceFlags.TestFlags(ActorEventMotionDisplace::NO_SLIDE_ESTIMATE))
        return;
    pCAE->m_Flags.SetFlags(ActorAnchor::END_EFFECTS | ActorAnchor::LEAN_SLIP);
    // EFFECT_CREATED is cleared only on a contact not marked INTERMEDIATE.
    if (pCAE->m_Flags.TestFlag(ActorAnchor::EFFECT_CREATED) && !pCAE->m_Flags.TestFlag(ActorAnchor::INTERMEDIATE))
        pCAE->m_Flags.ClearFlags(ActorAnchor::EFFECT_CREATED);
}
