/*
 * Turns a transition into a slide. Evaluate builds a slide velocity from the previous motion's
 * velocity, gravity, a current, controller steering and surface friction. It then checks the
 * velocity against the direction mode and pushes a displace motion and a slide data event for the
 * rest of the chain. EvaluateSlide creates one displace stage, trims or redirects it with a
 * forward ray, a centre ray and a drop ray, and places the next anchor. When the rest of the chain
 * rejects, TrySlideRetry tries shorter stages and then a stop. If everything is rejected, the
 * direction, collision type and transition time are restored. Build marks anchors so slide effects
 * carry over.
 */
#include "Common/actor/ComponentSlideBlend.h"

#include <algorithm>
#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/PushedEvents.h"
#include "Common/actor/VBoxCurrent.h"
#include "Common/anim/Animation.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/Matrix.h"
#include "Common/math/PhysicalConstants.h"
#include "Common/scene/Scene.h"

VEK_DEFINE_CLASS(ComponentSlideBlend, Component, ComponentClassID::kSlideBlend, "Slide Blend")

namespace
{
// Project versions of the record's groups.
constexpr u16 kSlideFields = 47;
constexpr u16 kSlideTimes = 48;
constexpr u16 kSlideMap = 54;
constexpr u16 kSlideDrop = 55;
constexpr u16 kSlideCollision = 61;
constexpr u16 kSlideRetries = 63;
constexpr u16 kSlideCurrentMask = 76;
constexpr u16 kSlideCurrentScale = 77;

constexpr f32 kQuarterTurn = 0.5f * VEK_PI;
constexpr f32 kEighthTurn = 0.25f * VEK_PI;
constexpr f32 kLevelPitch = 0.0017453292f; // 0.1 degree: flatter slides weigh no blend
constexpr f32 kWalkable = 1.5533431f;      // 89 degrees from +z
// Squared speed below which a velocity counts as at rest, used both for gravity and for the
// friction fallback.
constexpr f32 kNearRestSq = 0.1f;
constexpr f32 kLeastSlide = 1.0f;  // friction never slows a slide below it
// Floor on the transition time that a retry sets.
constexpr f32 kLeastTransTime = 0.01f;
constexpr f32 kNearDrop = 2.0f;    // a drop ray's hit nearer than this leaves the stage as it is
constexpr u32 kCheckQuery = 0x18;  // hit point and normal
constexpr u32 kAnchorQuery = 0x1C018;
const Vector3 kUp(0.0f, 0.0f, 1.0f);

ActorEventMotionDisplace::DisplaceStage& LastStage(ActorEventMotionDisplace& motion)
{
    // Every caller reaches this with at least one stage present, either after Append succeeded or
    // after Count was checked.
    return motion.m_aStages[motion.m_aStages.Count() - 1];
}

// The time of the target animation from its current time to the next anchor event.
f32 Span(const ComponentListContext& clc)
{
    const Animation* pAnim = clc.TargetAnimation();
    const AnchorEvent* pNAE = clc.TargetEvent(clc.m_iNAE);
    if (!pAnim || !pNAE || !clc.m_pToASC->m_pAC)
        return 0.0f;
    // Unlike the path test, the span ends at the next event's anchor time 0. It is 0 when the
    // animation, the event or the controller is missing.
    return Animation::GetTimeSpan(clc.m_pToASC->m_pAC->mTime, pNAE->GetAnchorTime(0), pAnim->mDuration);
}

Vector3 HitNormal(RayCollisionContext& ray)
{
    // The normal is computed at most once and then reused from the ray's state.
    if (!(ray.m_dwState & RayCollisionContext::HIT_NORMAL_VALID))
        ray.CalcHitNormal();
    return ray.m_vHitNormal;
}

Vector3 HitPoint(RayCollisionContext& ray)
{
    if (!(ray.m_dwState & RayCollisionContext::HIT_POINT_VALID))
        ray.CalcHitPoint();
    return ray.m_vHitPoint;
}

void SetSlideTuple(ActorEventData& data, const Vector3& v)
{
    // The item is cast to a vector tuple, as set up by Init with DATA_ID_SLIDE. A null item is
    // skipped.
    if (auto* pItem = static_cast<AEDataTupleVector3*>(data.m_pAEData))
    {
        pItem->m_Value.SetWorld(v);
        pItem->m_Value.InverseTransform();
    }
}
} // namespace

void ComponentSlideBlend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    const u16 v = ar.Version();
    // Each group is read only from its version on. At older versions the members keep the values
    // they held.
    if (v >= kSlideFields)
    {
        m_SlideFlags.Serialize(ar);
        ar.Serialize(m_afBlendPitch[0]);
        ar.Serialize(m_afBlendPitch[1]);
        ar.Serialize(m_fReserved);
    }
    if (v >= kSlideTimes)
    {
        ar.Serialize(m_fMinTransTime);
        ar.Serialize(m_fSteepSlope);
        ar.Serialize(m_fSteepFrictionAngle);
    }
    if (v >= kSlideMap)
        ar.Serialize(m_cControllerMap);
    if (v >= kSlideDrop)
        ar.Serialize(m_fDropScale);
    if (v >= kSlideCollision)
        ar.Serialize(m_iCollisionType);
    if (v >= kSlideRetries)
        ar.Serialize(m_nRetries);
    if (v >= kSlideCurrentMask)
        m_CurrentMask.Serialize(ar);
    if (v >= kSlideCurrentScale)
        ar.Serialize(m_fCurrentScale);
}

int ComponentSlideBlend::DirectionMode() const
{
    const int mode = m_SlideFlags.m_dwFlags & DIRECTION_MASK;
    // A direction value of 3 is read as FORWARD.
    return mode == 3 ? FORWARD : mode;
}

void ComponentSlideBlend::SetUpRay(RayCollisionContext& ray, u32 dwQueryFlags, FuserData& fuser,
                                   ComponentListContext& clc) const
{
    SetUpAnchorRay(ray, fuser, FuserData::NO_ACTOR_CHILDREN | FuserData::NO_NON_TRAVERSABLE, clc);
    // The query flags replace, rather than add to, whatever flags SetUpAnchorRay set.
    ray.m_dwFlags = dwQueryFlags;
}

EvalResult ComponentSlideBlend::Evaluate(ComponentListContext& clc) const
{
    // Any missing anchor or state context rejects before anything is pushed.
    if (!clc.m_pCAEAnchor || !clc.m_pNAEAnchor || !clc.m_pToASC || !clc.m_pFromASC)
        return EVAL_REJECTED;
    const Vector3 vPrev = CalcPrevForce(clc);
    // The force is built in a fixed order: the previous velocity, then gravity and current, then
    // steering, then friction.
    const Vector3 f = CalcFrictionForce(CalcUserForce(CalcNewForce(vPrev, clc), clc), clc);
    const int mode = DirectionMode();
    if (mode != EITHER)
    {
        const f32 d = NormaliseAngle(f.Yaw() - clc.m_FromCP.Qrot.GetEuler(Z_AXIS));
        // BACKWARD needs the slide more than 90 degrees off the source heading, and any other mode
        // except EITHER needs it within 90 degrees. For example, a difference of 120 degrees
        // rejects a forward slide and passes a backward one.
        if ((mode == BACKWARD) != (std::fabs(d) > kQuarterTurn))
            return EVAL_REJECTED;
    }

    ActorEventMotionDisplace motion;
    ActorEventData data;
    PushedEvents pushed(clc);
    motion.m_nRunState = 1;
    motion.m_MotionFlags.SetFlags(ActorEventMotion::ATTACH_AT_START | ActorEventMotion::DETACH_AT_START);
    motion.m_DisplaceFlags.SetFlags(ActorEventMotionDisplace::SLIDE);
    // This signature is the one CalcNewForce searches for in the previous motion, which is how an
    // ongoing slide is recognised.
    motion.m_dwSignature = ActorEventMotion::GenSignature(GetClassID(), 0);
    motion.m_vVelocity = f;
    data.Init(ActorEventData::DATA_ID_SLIDE);
    // The data event carries the same velocity as the motion.
    SetSlideTuple(data, f);
    pushed.Push(motion);
    pushed.Push(data);

    CalcAnimBlends(f, clc);
    // The direction is saved before CalcDirReorient overwrites it. The transition time and the
    // collision type are saved before EvaluateSlide and the override change them.
    const Quat qDirection = clc.m_qDirection;
    const f32 fTransTime = clc.m_fTransTime;
    const s32 iCollisionType = clc.m_pCAEAnchor->m_iCollisionType;
    CalcDirReorient(motion, clc);
    EvaluateSlide(motion, clc);
    EvalResult r = EVAL_REJECTED;
    // The only way to have no stage is a failed Append, and that leads to rejection.
    if (motion.m_aStages.Count())
    {
        // A negative collision type leaves the anchor's own type in place.
        if (m_iCollisionType >= 0)
            clc.m_pCAEAnchor->m_iCollisionType = m_iCollisionType;
        r = NextComponent(clc);
        if (r == EVAL_REJECTED)
            r = TrySlideRetry(motion, data, clc);
    }
    if (r == EVAL_REJECTED)
    {
        clc.m_qDirection = qDirection;
        clc.m_pCAEAnchor->m_iCollisionType = iCollisionType;
        // What an earlier component tries next starts from the transition time it set.
        clc.m_fTransTime = fTransTime;
    }
    return r;
}

Vector3 ComponentSlideBlend::CalcPrevForce(ComponentListContext& clc) const
{
    Vector3 v = clc.m_pFromMotion ? clc.m_pFromMotion->EstimateVelocity(GetClassID(), clc) : Vector3::Zero;
    // Only an exactly zero estimate falls back to the legacy velocity, scaled by the source
    // state's speed and the actor's scale.
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
        v = clc.m_vFromVelocityLEGACY * (clc.m_pFromASC->m_fSpeed * clc.GetTLC()->m_fScale);
    return v;
}

Vector3 ComponentSlideBlend::CalcNewForce(const Vector3& vForce, ComponentListContext& clc) const
{
    Vector3 f = vForce;
    const ActorEventMotion* pSlide =
        clc.m_pFromMotion ? clc.m_pFromMotion->FindFirstMotion(ActorEventClassID::kDisplace,
                                                               ActorEventMotion::GenSignature(GetClassID(), 0))
                          : nullptr;
    const bool bSliding =
        pSlide && static_cast<const ActorEventMotionDisplace*>(pSlide)->m_DisplaceFlags.TestFlags(ActorEventMotionDisplace::SLIDE);
    // Gravity over the transition time is added only when the previous motion is already this
    // component's slide, or when the speed is near rest.
    if (bSliding || f.DotProduct(f) < kNearRestSq)
        f += PhysicalConstants::Gravity * clc.m_fTransTime;
    if (!m_CurrentMask.m_dwFlags)
        return f;
    const Vector3 c = CalcVBoxCurrent(m_CurrentMask, clc) * m_fCurrentScale;
    // A zero current is skipped before the division below.
    if (std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z) <= 0.0f)
        return f;
    const f32 fLength = c.Length();
    const Vector3 u = c / fLength;
    const f32 a = f.DotProduct(u);
    // The part along the current is raised: a value from 0 up to the current's length becomes that
    // length, and a negative one gains the length. For example, with a length of 3, a = 1 becomes
    // 3, a = -5 becomes -2, and a = 4 stays.
    const f32 aNew = a < fLength ? std::min(a + fLength, fLength) : a;
    return f - u * a + u * aNew;
}

Vector3 ComponentSlideBlend::CalcUserForce(const Vector3& vForce, ComponentListContext& clc) const
{
    // A negative map index turns steering off.
    if (m_cControllerMap < 0)
        return vForce;
    const TransListContext& tlc = *clc.GetTLC();
    const Actor* pActor = tlc.m_hActor.Ptr();
    // A map the skeleton lacks counts as none (the project's load reports it).
    const ControllerMap* pMap = pActor ? pActor->GetControllerMap(m_cControllerMap) : nullptr;
    if (!pMap || !tlc.m_pInput)
        return vForce;
    const f32 t = pMap->MapTurn(*tlc.m_pInput, tlc.m_fLockonRotation, clc.m_pToASC->IsAnimMirrored());
    // A zero or NaN turn leaves the force unchanged.
    if (!(std::fabs(t) > 0.0f))
        return vForce;
    f32 ref = clc.m_qDirection.GetEuler(Z_AXIS);
    // A negative turn steers toward the reverse of the heading.
    if (t < 0.0f)
        ref = NormaliseAngle(ref + VEK_PI);
    f32 d = NormaliseAngle(ref - vForce.Yaw());
    if (std::fabs(d) > kQuarterTurn)
        d = std::copysign(VEK_PI - std::fabs(d), d);
    Matrix3 turn = Matrix3::I;
    // The force is rotated about z by the angle times |t|, so |t| = 0.5 turns it halfway.
    turn.SetRotation(Vector3(0.0f, 0.0f, d * std::fabs(t)));
    return turn.TransformVector(vForce);
}

Vector3 ComponentSlideBlend::CalcFrictionForce(const Vector3& vForce, ComponentListContext& clc) const
{
    const ActorAnchor& anchor = *clc.m_pCAEAnchor;
    const Vector3& n = anchor.m_Normal.m_vWorld;
    // The force is split into the part along the anchor normal and the part along the surface.
    Vector3 normal = n * vForce.DotProduct(n);
    Vector3 along = vForce - normal;
    if (along.DotProduct(along) < kNearRestSq)
    {
        // No speed along the surface: the slide starts where the actor heads.
        const Vector3 f = vForce + clc.m_qDirection.GetHeadingDirection();
        normal = n * f.DotProduct(n);
        along = f - normal;
    }
    f32 fDynamic = 0.0f;
    // Without blended friction angles the surface part is returned with no friction applied.
    if (!GetBlendedFrictionAngles(anchor, nullptr, &fDynamic))
        return along;
    if (n.AngleWithUnit(kUp) >= m_fSteepSlope)
        fDynamic = std::min(fDynamic, m_fSteepFrictionAngle);
    // The dynamic friction angle takes away tan(angle) times the normal speed, with a floor of
    // kLeastSlide. For example, along 10 and normal 4 at 45 degrees gives 6, while normal 12 would
    // give -2 and so ends at 1.
    const f32 fLength = std::max(along.Length() - std::tan(fDynamic) * normal.Length(), kLeastSlide);
    return along.GetNormalised() * fLength;
}

void ComponentSlideBlend::CalcAnimBlends(const Vector3& vForce, ComponentListContext& clc) const
{
    AnimStateContext& to = *clc.m_pToASC;
    const f32 p = vForce.Pitch();
    const f32 a = std::fabs(p);
    // Both blends are cleared on every call, so a level slide plays with no pitch blend.
    to.m_afBlend[0] = to.m_afBlend[1] = 0.0f;
    if (a <= kLevelPitch)
        return;
    int primary = m_afBlendPitch[0] > 0.0f ? 0 : -1;
    int secondary = -1;
    if (m_afBlendPitch[1] > 0.0f)
    {
        // With both pitches positive, primary is index 1 and secondary is index 0 only when pitch
        // 0 is the larger. Otherwise index 1 blends alone.
        secondary = primary == 0 && m_afBlendPitch[1] < m_afBlendPitch[0] ? 0 : -1;
        primary = 1;
    }
    // With neither pitch positive there is no blend.
    if (primary < 0)
        return;
    const f32 sign = p < 0.0f ? -1.0f : 1.0f;
    const f32 fPrimary = m_afBlendPitch[primary];
    if (a <= fPrimary || secondary < 0)
    {
        // The weight rises linearly to 1 at the primary pitch and takes the sign of the pitch. For
        // example, with a primary of 0.2 and a pitch of -0.1 the weight is -0.5.
        to.m_afBlend[primary] = sign * std::clamp(a / fPrimary, 0.0f, 1.0f);
        std::copy(to.m_afBlend, to.m_afBlend + 2, to.m_afBlendAdjusted);
        return;
    }
    // Past the primary pitch, the weight crossfades toward the secondary. For example, with a
    // primary of 0.2, a secondary of 0.6 and a = 0.4, each weight is 0.5.
    const f32 w = std::clamp((a - fPrimary) / (m_afBlendPitch[secondary] - fPrimary), 0.0f, 1.0f);
    to.m_afBlend[secondary] = sign * w;
    to.m_afBlend[primary] = sign * (1.0f - w);
    std::copy(to.m_afBlend, to.m_afBlend + 2, to.m_afBlendAdjusted);
    // Only the crossfaded pair is passed through AdjustBlendWeights.
    AdjustBlendWeights(to.m_afBlendAdjusted);
}

void ComponentSlideBlend::CalcDirReorient(const ActorEventMotionDisplace& motion, ComponentListContext& clc) const
{
    const Vector3& v = motion.m_vVelocity;
    const bool bBackward = DirectionMode() == BACKWARD;
    // A backward slide faces against its velocity.
    const f32 fYaw = bBackward ? (-v).Yaw() : v.Yaw();
    f32 fRoll = 0.0f;
    const Vector3& n = clc.m_pCAEAnchor->m_Normal.m_vWorld;
    // Roll is applied only on surfaces steeper than 45 degrees.
    if (n.AngleWithUnit(kUp) > kEighthTurn)
    {
        // Up across the slide: how far the surface leans sideways from it.
        const Vector3 u = v.CrossProduct(kUp).CrossProduct(v).GetNormalised();
        const f32 b = n.AngleWith(u);
        if (b > kEighthTurn)
        {
            // Only the lean beyond 45 degrees becomes roll. Its sign flips for a backward slide
            // and for a lean to the other side.
            fRoll = b - kEighthTurn;
            if (bBackward)
                fRoll = -fRoll;
            if (u.CrossProduct(v).DotProduct(n) > 0.0f)
                fRoll = -fRoll;
        }
    }
    clc.m_qDirection.FromEuler(Vector3(0.0f, fRoll, fYaw));
}

void ComponentSlideBlend::EvaluateSlide(ActorEventMotionDisplace& motion, ComponentListContext& clc) const
{
    const f32 fSpan = Span(clc);
    ActorEventMotionDisplace::DisplaceStage* pStage = motion.m_aStages.Append();
    if (!pStage)
        return;
    pStage->m_vVelocity = motion.m_vVelocity;
    // The stage covers the transition time plus the span to the next anchor event.
    pStage->m_fDuration = clc.m_fTransTime + fSpan;

    // Each ray gets its own filter record.
    FuserData fusers[3];
    RayCollisionContext check, centre, drop;
    SetUpRay(check, kCheckQuery, fusers[0], clc);
    SetUpRay(centre, kAnchorQuery, fusers[1], clc);
    SetUpRay(drop, kAnchorQuery, fusers[2], clc);
    // The order matters. The check ray may shorten the stage and turn the velocity, the centre ray
    // then works on that shortened stage, and the drop ray falls from the stage's final end.
    const bool bCheck = TestCheckRay(check, motion, clc);
    TestCenterRay(centre, motion, clc);
    const bool bDrop = TestDropRay(drop, motion, clc);

    ActorEventMotionDisplace::DisplaceStage& stage = LastStage(motion);
    if (!bCheck && !bDrop)
        clc.m_pNAEAnchor->Init(clc.m_pCAEAnchor->m_Pos.m_vWorld + stage.m_vVelocity * stage.m_fDuration, true, kUp, false);
    else
        clc.m_pNAEAnchor->Init(bCheck ? check : drop, Handle<Scene>(clc.GetTLC()->GetScene()));
    clc.m_dwCalcFlags |= ComponentListContext::VALID_NAE_ANCHOR;
    // The transition time is whatever remains of the stage after the span.
    clc.m_fTransTime = stage.m_fDuration - fSpan;
    if (clc.m_fTransTime < m_fMinTransTime)
    {
        // The same distance over a longer time.
        const f32 d = fSpan + m_fMinTransTime;
        // For example, with a span of 0.4, a duration of 0.5 and a minimum of 0.3, the duration
        // becomes 0.7 and the velocity is scaled by 0.5/0.7.
        stage.m_vVelocity = stage.m_vVelocity * (stage.m_fDuration / d);
        stage.m_fDuration = d;
        clc.m_fTransTime = m_fMinTransTime;
    }
}

bool ComponentSlideBlend::TestCheckRay(RayCollisionContext& ray, ActorEventMotionDisplace& motion,
                                       ComponentListContext& clc) const
{
    ActorEventMotionDisplace::DisplaceStage& stage = LastStage(motion);
    const Vector3& n = clc.m_pCAEAnchor->m_Normal.m_vWorld;
    // The ray starts one unit above the anchor and covers the stage's whole travel.
    ray.m_Ray.Start = clc.m_pCAEAnchor->m_Pos.m_vWorld + kUp;
    ray.m_Ray.Delta = stage.m_vVelocity * stage.m_fDuration;
    if (!clc.GetTLC()->Collide(ray))
        return false;
    // The stage is cut to 99% of the distance to the hit.
    stage.m_fDuration *= 0.99f * ray.m_fHitT;
    const Vector3 h = HitNormal(ray);
    // The hit's normal in the slide's vertical plane: a surface the slide can run on.
    const Vector3 s = n.CrossProduct(stage.m_vVelocity).GetNormalised();
    // The hit normal is projected into the plane that holds the surface normal and the velocity.
    const Vector3 hPlane = (h - s * h.DotProduct(s)).GetNormalised();
    // A surface within 45 degrees of the current one, and less than 89 degrees from up, can carry
    // on the slide and becomes the anchor.
    if (hPlane.AngleWithUnit(n) <= kEighthTurn && h.AngleWithUnit(kUp) < kWalkable)
        return true;
    // An obstacle: the slide turns along it.
    const Vector3 w = h.CrossProduct(n).GetNormalised();
    // The velocity keeps only its part along the line where the obstacle meets the surface. The
    // stage is cut a further 5%, and false means the anchor is not taken from this hit.
    motion.m_vVelocity = w * stage.m_vVelocity.DotProduct(w);
    stage.m_fDuration *= 0.95f;
    return false;
}

bool ComponentSlideBlend::TestCenterRay(RayCollisionContext& ray, ActorEventMotionDisplace& motion,
                                        ComponentListContext& clc) const
{
    const TransListContext& tlc = *clc.GetTLC();
    ActorEventMotionDisplace::DisplaceStage& stage = LastStage(motion);
    const Vector3& n = clc.m_pCAEAnchor->m_Normal.m_vWorld;
    const Vector3 c = Actor::GetBlendedAnimPose(tlc.m_iSkeleton, *clc.m_pToASC, -1.0f).Pos;
    const Vector3 o = Actor::GetBlendedAnchorOffset(tlc.m_iSkeleton, *clc.m_pToASC, -1, clc.m_iNAE);
    Matrix3 turn = Matrix3::I;
    turn.SetRotation(clc.m_qDirection);
    turn.Scale(tlc.m_fScale);
    // The start is shifted from the anchor by the turned, scaled offset between the state's anchor
    // offset and its root.
    ray.m_Ray.Start = clc.m_pCAEAnchor->m_Pos.m_vWorld - turn.TransformVector(o - c);
    ray.m_Ray.Delta = stage.m_vVelocity * stage.m_fDuration;
    if (!tlc.Collide(ray))
        return false;
    stage.m_fDuration *= 0.99f * ray.m_fHitT;
    const Vector3 w = HitNormal(ray).CrossProduct(n).GetNormalised();
    const f32 fSpeed = motion.m_vVelocity.Length();
    // The velocity is redirected along the obstacle at 90% of its former speed.
    motion.m_vVelocity = (w * stage.m_vVelocity.DotProduct(w)).GetNormalised() * (fSpeed * 0.9f);
    return false;
}

bool ComponentSlideBlend::TestDropRay(RayCollisionContext& ray, ActorEventMotionDisplace& motion,
                                      ComponentListContext& clc) const
{
    ActorEventMotionDisplace::DisplaceStage& stage = LastStage(motion);
    const f32 t = stage.m_fDuration;
    // The drop length is the fall distance ½|g.z|t² over the stage, times m_fDropScale.
    const f32 fLength = m_fDropScale * (-0.5f * PhysicalConstants::Gravity.z * t * t);
    // A zero, negative or NaN time or length casts no ray.
    if (!(t > 0.0f) || !(fLength > 0.0f))
        return false;
    const Vector3& p = clc.m_pCAEAnchor->m_Pos.m_vWorld;
    // The ray starts one unit above the stage's end and points straight down.
    ray.m_Ray.Start = p + kUp + stage.m_vVelocity * t;
    ray.m_Ray.Delta = Vector3(0.0f, 0.0f, -fLength);
    if (!clc.GetTLC()->Collide(ray))
        return false;
    // Only a hit at least kNearDrop down retargets the stage to land on it. Any hit still returns
    // true.
    if (fLength * ray.m_fHitT >= kNearDrop)
        stage.m_vVelocity = (HitPoint(ray) - p) / t; // the stage ends on the lower surface
    return true;
}

EvalResult ComponentSlideBlend::TrySlideRetry(ActorEventMotionDisplace& motion, ActorEventData& data,
                                              ComponentListContext& clc) const
{
    const int n = m_nRetries;
    // No retries, a negative count or no stage rejects at once.
    if (n == 0 || !motion.m_aStages.Count())
        return EVAL_REJECTED;
    const f32 fSpan = Span(clc);
    ActorEventMotionDisplace::DisplaceStage& stage = LastStage(motion);
    const Vector3 vVelocity = motion.m_vVelocity;
    const Vector3 vStage = stage.m_vVelocity;
    const f32 fDuration = stage.m_fDuration;
    for (int k = 1; k <= n; ++k)
    {
        const bool bStop = k == n;
        if (bStop && m_SlideFlags.TestFlags(NO_STOP_ATTEMPT))
            return EVAL_REJECTED;
        // The saved stage velocity is restored because an earlier TestDropRay may have changed it.
        stage.m_vVelocity = vStage;
        // For example, with n = 3 the durations are 2/3 and then 1/3 of the original, followed by
        // a stop with zero duration. With NO_STOP_ATTEMPT set the stop is skipped, and with n = 1
        // the stop is the only attempt.
        stage.m_fDuration = bStop ? 0.0f : fDuration * f32(n - k) / f32(n);
        clc.m_fTransTime = std::max(stage.m_fDuration - fSpan, kLeastTransTime);
        if (bStop)
            clc.m_pNAEAnchor->Init(*clc.m_pCAEAnchor);
        else
        {
            FuserData fuser;
            RayCollisionContext drop;
            SetUpRay(drop, kAnchorQuery, fuser, clc);
            // A shortened stage with no drop hit is skipped, not tried.
            if (!TestDropRay(drop, motion, clc))
                continue;
            clc.m_pNAEAnchor->Init(drop, Handle<Scene>(clc.GetTLC()->GetScene()));
        }
        clc.m_dwCalcFlags |= ComponentListContext::VALID_NAE_ANCHOR;
        // Each attempt slows the original velocity, to 90% for a shortened stage or 50% for the
        // stop, and the data event follows it.
        motion.m_vVelocity = vVelocity * (bStop ? 0.5f : 0.9f);
        SetSlideTuple(data, motion.m_vVelocity);
        const EvalResult r = NextComponent(clc);
        if (r != EVAL_REJECTED)
            return r;
    }
    return EVAL_REJECTED;
}

void ComponentSlideBlend::Build(ComponentListContext& clc, ActorEventAction&) const
{
    ActorAnchor* pCAE = clc.m_pCAEAnchor;
    if (!pCAE)
        return;
    pCAE->m_Flags.SetFlags(ActorAnchor::SLIDE);
    // When the previous anchor was also a slide, it hands its effects over to this one.
    if (clc.m_pPrevAnchor && clc.m_pPrevAnchor->m_Flags.TestFlag(ActorAnchor::SLIDE))
        clc.m_pPrevAnchor->m_Flags.SetFlags(ActorAnchor::HAND_OVER_EFFECTS);
    // A non-intermediate current anchor loses its effect-created mark.
    if (pCAE->m_Flags.TestFlag(ActorAnchor::EFFECT_CREATED) && !pCAE->m_Flags.TestFlag(ActorAnchor::INTERMEDIATE))
        pCAE->m_Flags.ClearFlags(ActorAnchor::EFFECT_CREATED);
}
