/*
 * Classifies points by the volume boxes that hold them and builds the water components' motions:
 * the water test passes or refuses by that class, the float and the dive push displacement (and
 * swim or ballistic) events, and the current pushes a drifting displacement. Every ray goes
 * through Cast, which ties the ray to the evaluation's actor and to a filter callback, so that a
 * query keeps to float boxes, water boxes, or everything but float boxes. Each Evaluate pushes its
 * events through PushedEvents and then hands on with NextComponent. The dive blend also rewrites
 * the context's transition time and restores it whenever it or the rest of the chain rejects.
 */
#include "Common/actor/ComponentWater.h"

#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/PushedEvents.h"
#include "Common/actor/VBoxCurrent.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/Matrix.h"
#include "Common/scene/Scene.h"
#include "Common/water/WaterController.h"
#include "Common/water/WaterTrack.h"
#include "Common/water/WaterVolumeBox.h"

VEK_DEFINE_CLASS(ComponentWater, Component, ComponentClassID::kWater, "Water Test")
VEK_DEFINE_CLASS(ComponentFloat, Component, ComponentClassID::kFloat, "Float")
VEK_DEFINE_CLASS(ComponentCurrent, Component, ComponentClassID::kCurrent, "Current Motion")
VEK_DEFINE_CLASS(ComponentDiveBlend, ComponentBlend, ComponentClassID::kDiveBlend, "Dive Blend")

namespace
{
// Project versions of the records.
constexpr u16 kCurrentTuning = 70;
// An archive older than one of these versions leaves the matching fields at their defaults.
constexpr u16 kFloatFlags = 74;
constexpr u16 kDiveExtraTime = 75;

// The scores of VBoxContainmentCB.
constexpr int kScorePlain = 0;
// Higher wins in VBoxContainmentCB; a plain box scores 0, the starting best, so it never becomes
// the best box.
constexpr int kScoreWater = 1;
constexpr int kScoreDryWater = 2;
constexpr int kScoreFloat = 3;

// Ray query flags: first hit; skip scene instances; volume boxes hit from both sides, their shared
// faces passed; the hit face's identity and owner, and its vertex normals.
constexpr u32 kFirstHit = CollisionContext::ANY_HIT;
constexpr u32 kSkipInstances = CollisionContext::SKIP_INSTANCES;
constexpr u32 kFloatQuery = VolumeBox::QUERY_TWO_SIDED | VolumeBox::QUERY_SKIP_SHARED | VolumeBox::QUERY_BOXES |
                            kSkipInstances; // 0x3804
constexpr u32 kTrackQuery = CollisionContext::HIT_NORMALS | CollisionContext::FACE_ID |
                            CollisionContext::OWNER_HANDLE | VolumeBox::QUERY_BOXES; // 0x2E000
// ORed into whatever the context already rejects, so the earlier rejections stay.
constexpr u32 kSeeThrough = 0x20; // faces of this collision bit are passed

// For example, with a transition of 0.4 s and a crossing found halfway, the dive's first stage
// reaches 0.4 × 1.01 × 0.5 = 0.202 s along the flight.
constexpr f32 kBeyond = 1.01f;        // the dive's probes reach a little past the crossing
constexpr f32 kNearlyLevel = 1.5533431f; // 89 degrees from +z
constexpr f32 kNearlyLevelDown = 1.5882496f; // 91 degrees
// The largest finite f32.
constexpr f32 kWholeAction = 3.4028235e38f;   // a stage that lasts as long as its action

Handle<Actor>* ActorOf(ComponentListContext& clc)
{
    // The actor's handle doubles as the filter callbacks' data.
    return &clc.GetTLC()->m_hActor;
}

// A ray query of the evaluation's scene with the flags and filter; true on a hit.
bool Cast(RayCollisionContext& ray, const Vector3& vStart, const Vector3& vDelta, u32 dwFlags,
          CollisionCallback pfnFilter, ComponentListContext& clc)
{
    ray.m_Ray.Start = vStart;
    ray.m_Ray.Delta = vDelta;
    ray.m_dwFlags = dwFlags;
    ray.m_dwRejected |= kSeeThrough;
    ray.m_pfnCallback = pfnFilter;
    // The filters get the actor through this pointer.
    ray.m_pCallbackData = ActorOf(clc);
    return clc.GetTLC()->Collide(ray);
}

Vector3 HitPoint(RayCollisionContext& ray)
{
    ray.CalcHitPoint();
    return ray.m_vHitPoint;
}

// The NAE anchor: the current one, else placed now (kept with bTemporary false).
ActorAnchor* NAEAnchor(ComponentListContext& clc, bool bTemporary)
{
    // The anchor comes back null when it can be neither found nor placed; callers reject then.
    return clc.IsValid(ComponentListContext::VALID_NAE_ANCHOR) ? clc.m_pNAEAnchor : clc.CalcNAEAnchor(bTemporary);
}

// The facing of a leap out of the water: along the flight, or (nearly level) away from the
// direction the character faced.
void AimLeap(ActorEventMotionBallistic& flight, const Vector3& v, const Quat& qDirection)
{
    // The angle is measured from +z, so below 89° the flight rises, above 91° it falls, and in
    // between it is nearly level.
    const f32 angle = Vector3(0.0f, 0.0f, 1.0f).AngleWithUnit(v.GetNormalised());
    const u8 kind = angle < kNearlyLevel ? 0x10 : (angle > kNearlyLevelDown ? 0x20 : 0x30);
    flight.m_BallisticFlags.SetFlags(kind);
    // Only the nearly level kind (0x30) turns half a circle from the current facing; the other two
    // face along the flight's own yaw.
    const f32 yaw = kind == 0x30 ? NormaliseAngle(VEK_PI + qDirection.GetEuler(Z_AXIS)) : v.Yaw();
    flight.m_qDirection.FromEuler(Vector3(0.0f, 0.0f, yaw));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Containment and currents

Handle<BaseTarget> VBoxContainmentCB(Handle<BaseTarget> hBox, const AxisAlignedBoundingBox*, void* pData)
{
    auto& data = *static_cast<VBoxContainmentData*>(pData);
    const auto* pBox = dynamic_cast<const VolumeBox*>(hBox.Ptr());
    // Boxes that are not volume boxes, or that do not hold the point, leave the best unchanged and
    // let the walk go on.
    if (!pBox || !pBox->Inside(data.m_vPoint))
        return Handle<BaseTarget>();
    int score = pBox->m_Flags.TestFlags(VolumeBox::FLOAT_VOLUME) ? kScoreFloat : kScorePlain;
    if (const auto* pWater = dynamic_cast<const WaterVolumeBox*>(pBox))
        score = pWater->m_WaterFlags.TestFlags(WaterVolumeBox::WATERBOX_DRY) ? kScoreDryWater : kScoreWater;
    // Strictly greater: among boxes of equal score the first one met stays the best.
    if (score > data.m_nBest)
    {
        data.m_nBest = score;
        data.m_hBest = hBox;
    }
    return score == kScoreFloat ? hBox : Handle<BaseTarget>();
}

int CalcVBoxContainment(const Vector3& vPoint, Scene& scene)
{
    VBoxContainmentData data;
    data.m_vPoint = vPoint;
    // Only boxes overlapping one unit around the point are walked.
    const AxisAlignedBoundingBox around{vPoint - Vector3(1.0f), vPoint + Vector3(1.0f)};
    scene.ContainObjects(CLASSOF(VolumeBox), &VBoxContainmentCB, &data, &around);
    // Scores 0 and 1 equal VBOX_DRY and VBOX_WATER and pass through; the flagged water score maps
    // to dry, and a float volume maps to VBOX_FLOAT.
    switch (data.m_nBest)
    {
    case kScoreDryWater:
        return VBOX_DRY;
    case kScoreFloat:
        return VBOX_FLOAT;
    default:
        return data.m_nBest;
    }
}

int CalcVBoxContainment(const Vector3& vPoint, ComponentListContext& clc)
{
    Scene* pScene = clc.GetTLC()->GetScene();
    return pScene ? CalcVBoxContainment(vPoint, *pScene) : VBOX_DRY;
}

// ---------------------------------------------------------------------------------------------
// Water test

void ComponentWater::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_WaterFlags.Serialize(ar);
}

bool ComponentWater::PreReject(ComponentListContext& clc) const
{
    const int level = CalcVBoxContainment(clc.m_FromCP.Pos, clc);
    const bool bRequired = m_WaterFlags.TestFlags(REQUIRED) != 0;
    // Example: with the level bits at VBOX_WATER and REQUIRED set, a dry centre gives false !=
    // true, so the transition is rejected; with REQUIRED clear, a centre in water is rejected
    // instead.
    return (level == m_WaterFlags.TestFlags(LEVEL_MASK)) != bRequired;
}

// ---------------------------------------------------------------------------------------------
// Float

void ComponentFloat::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    if (ar.Version() >= kFloatFlags)
        m_FloatFlags.Serialize(ar);
}

bool ComponentFloat::FindFloatSurface(const Vector3& vStart, const Vector3& vDelta, ComponentListContext& clc,
                                      Vector3& vPoint) const
{
    RayCollisionContext toFloat;
    if (!Cast(toFloat, vStart, vDelta, kFloatQuery, OnlyFloatVBoxesCB, clc))
        return false;
    const Vector3 h = HitPoint(toFloat);
    RayCollisionContext solid;
    // A solid hit before the float face shortens the result to that hit; otherwise the float face
    // itself is used.
    vPoint = Cast(solid, vStart, h - vStart, VolumeBox::QUERY_TWO_SIDED, NoFloatVBoxesCB, clc) ? HitPoint(solid) : h;
    return true;
}

bool ComponentFloat::FindWaterSurface(const Vector3& vStart, const Vector3& vDelta, f32 fTime,
                                      ComponentListContext& clc, Vector3& vPoint, Vector3& vNormal) const
{
    const bool bMoving = fTime > 0.0f;
    RayCollisionContext ray;
    // A still query asks only for the hit point; the moving one also needs the face identity,
    // owner and vertex normals for the water track.
    if (Cast(ray, vStart, vDelta, kSkipInstances | (bMoving ? kTrackQuery : 0u), OnlyWaterVBoxesCB, clc))
    {
        const Vector3 hit = HitPoint(ray);
        if (!bMoving)
        {
            vPoint = hit;
            vNormal = Vector3(0.0f, 0.0f, 1.0f);
            return true;
        }
        const auto* pBox = dynamic_cast<const WaterVolumeBox*>(ray.m_HitFace.m_hObject.Ptr());
        const WaterController* pWater = pBox ? pBox->Controller() : nullptr;
        // Bits 16 to 23 and bits 0 to 7 of the face identity select the track.
        const u32 dwData = ray.m_HitFace.m_adwFaceID[0];
        WaterTrack track;
        if (pWater && pWater->GetWaterTrack(hit, u8(dwData >> 16), u8(dwData), track) &&
            pWater->GetWaterTrackSurface(track, vPoint, fTime))
        {
            ray.CalcHitInterpolatedNormal();
            vNormal = ray.m_vHitInterpNormal;
            return true;
        }
    }
    // The still surface where the moving one cannot be tracked.
    return bMoving && FindWaterSurface(vStart, vDelta, 0.0f, clc, vPoint, vNormal);
}

EvalResult ComponentFloat::Evaluate(ComponentListContext& clc) const
{
    const ActorAnchor* pNext = NAEAnchor(clc, true);
    if (!pNext || !clc.m_pCAEAnchor)
        return EVAL_REJECTED;
    const Vector3 p = pNext->m_Pos.m_vWorld;
    // The probes reach 1000 units along the current contact's normal, and the same distance
    // against it.
    const Vector3 d = clc.m_pCAEAnchor->m_Normal.m_vWorld * 1000.0f;
    Vector3 s1, s2;
    // Both directions must meet a float volume; the water surface is then searched between the two
    // hits.
    if (!FindFloatSurface(p, d, clc, s1) || !FindFloatSurface(p, d * -1.0f, clc, s2))
        return EVAL_REJECTED;
    // No time to the next contact would make the move to the surface endless.
    const f32 t = clc.CalcTimeNAE(false) / clc.m_pToASC->m_fSpeed;
    // The negated comparison also rejects NaN.
    if (!(t > 0.0f) || !std::isfinite(t))
        return EVAL_REJECTED;
    Vector3 s, n;
    if (!FindWaterSurface(s1, s2 - s1, m_FloatFlags.TestFlags(MOVING_SURFACE) ? t : 0.0f, clc, s, n))
        return EVAL_REJECTED;
    ActorEventMotionDisplace displace;
    PushedEvents pushed(clc);
    // The velocity is chosen so that over t the root moves by s - p and the next contact ends on
    // the surface.
    if (!displace.InitStage(GetClassID(), (s - p) / t, t))
        return EVAL_REJECTED;
    pushed.Push(displace);
    // The contact placed with the displacement takes the surface's normal.
    if (ActorAnchor* pAnchor = NAEAnchor(clc, false))
        pAnchor->m_Normal.SetWorld(n);
    return NextComponent(clc);
}

// ---------------------------------------------------------------------------------------------
// Current

void ComponentCurrent::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    m_CurrentMask.Serialize(ar);
    if (ar.Version() >= kCurrentTuning)
    {
        ar.Serialize(m_fCurrentScale);
        ar.Serialize(m_fCurrentBlend);
    }
}

EvalResult ComponentCurrent::Evaluate(ComponentListContext& clc) const
{
    // The signature matches only displacements this component class pushed, so only its own drift
    // is blended.
    const u32 signature = ActorEventMotion::GenSignature(GetClassID(), 0);
    const auto* pLast = static_cast<const ActorEventMotionDisplace*>(
        clc.m_pFromMotion ? clc.m_pFromMotion->FindFirstMotion(ActorEventClassID::kDisplace, signature) : nullptr);
    const Vector3 prev = pLast ? pLast->m_vVelocity : Vector3::Zero;
    const Vector3 c = CalcVBoxCurrent(m_CurrentMask, clc);
    // Example: scale 1, blend 0.4, current (10, 0, 0) and previous drift (0, 5, 0) give (4, 3, 0).
    const Vector3 v = c * (m_fCurrentScale * m_fCurrentBlend) + prev * (1.0f - m_fCurrentBlend);
    ActorEventMotionDisplace displace;
    PushedEvents pushed(clc);
    if (!displace.InitStage(GetClassID(), v, kWholeAction))
        return EVAL_REJECTED;
    pushed.Push(displace);
    return NextComponent(clc);
}

// ---------------------------------------------------------------------------------------------
// Dive blend

void ComponentDiveBlend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    ar.Serialize(m_fProbeTime);
    if (ar.Version() >= kDiveExtraTime)
        ar.Serialize(m_fExtraTime);
    m_vLocalVelocity.Serialize(ar);
}

Vector3 ComponentDiveBlend::CalcLastVelocity(ComponentListContext& clc) const
{
    Vector3 v = clc.m_vFromVelocityLEGACY * clc.m_pFromASC->m_fSpeed;
    const Vector3& l = m_vLocalVelocity;
    // A zero local velocity skips the rotation.
    if (std::fabs(l.x) + std::fabs(l.y) + std::fabs(l.z) > 0.0f)
    {
        Matrix3 turn = Matrix3::I;
        turn.SetRotation(clc.m_FromCP.Qrot);
        v += turn.TransformVector(l);
    }
    return v;
}

bool ComponentDiveBlend::EvaluateRay(const Vector3& vStart, const Vector3& vDelta, f32& fFraction,
                                     ComponentListContext& clc) const
{
    RayCollisionContext toFloat;
    if (!Cast(toFloat, vStart, vDelta, kFloatQuery, OnlyFloatVBoxesCB, clc))
        return false;
    // m_fHitT is the fraction of vDelta at which the float face lies.
    const f32 f = toFloat.m_fHitT;
    RayCollisionContext solid;
    // Any first hit outside float boxes before that fraction blocks the way, and the ray fails.
    if (Cast(solid, vStart, vDelta * f, kFirstHit, NoFloatVBoxesCB, clc))
        return false;
    fFraction = f;
    return true;
}

EvalResult ComponentDiveBlend::Evaluate(ComponentListContext& clc) const
{
    const Vector3 p0 = clc.m_FromCP.Pos;
    const int l0 = CalcVBoxContainment(p0, clc);
    const Vector3 v = CalcLastVelocity(clc);
    const f32 t0 = clc.m_fTransTime;
    f32 f1 = 0.0f;
    // A source already in a float volume skips the first probe; with f1 at 0 the second probe
    // starts at the source centre.
    if (l0 != VBOX_FLOAT && !EvaluateRay(p0, v * t0, f1, clc))
        return EVAL_REJECTED;
    const Vector3 p1 = p0 + v * (t0 * kBeyond * f1);
    f32 f2 = 0.0f;
    if (!EvaluateRay(p1, v * m_fProbeTime, f2, clc))
        return EVAL_REJECTED;
    // Example: probe time 0.5, f2 0.4 and extra time 0.1 give d = 0.202 + 0.1 = 0.302.
    const f32 d = kBeyond * m_fProbeTime * f2 + m_fExtraTime;
    if (l0 == VBOX_FLOAT)
    {
        // From a float volume the transition is d alone; the extra time covers only what d adds
        // past the old transition, so with t0 0.4 and d 0.302 it is 0.
        clc.m_fTransTime = d;
        clc.m_fExtraTimeB = d - std::min(t0, d);
    }
    else
    {
        clc.m_fExtraTimeB = d;
        // With t0 0.4 and f1 0.5 the transition becomes 0.202 + 0.302 = 0.504, d of it extra.
        clc.m_fTransTime = kBeyond * t0 * f1 + d;
    }
    clc.m_dwCalcFlags |= ComponentListContext::VALID_EXTRA_TIME_B;
    // The medium at the flight's end decides between a leap and a swim.
    const int l1 = CalcVBoxContainment(p0 + v * clc.m_fTransTime, clc);
    ActorEventMotionDisplace displace;
    if (l1 == VBOX_FLOAT || l1 == l0 || !displace.InitStage(GetClassID(), v, clc.m_fTransTime))
    {
        // m_fTransTime is shared with the rest of the chain, so every rejection restores the value
        // read at the start.
        clc.m_fTransTime = t0;
        return EVAL_REJECTED;
    }
    PushedEvents pushedDisplace(clc);
    pushedDisplace.Push(displace);
    ActorEventMotionBallistic leap;
    ActorEventMotionSwim swim;
    // A dry end gets the ballistic leap; a water end gets the swim.
    ActorEventMotion& next = l1 == VBOX_DRY ? static_cast<ActorEventMotion&>(leap) : swim;
    if (l1 == VBOX_DRY)
    {
        AimLeap(leap, v, clc.m_qDirection);
        leap.m_LaunchCentre = clc.IsValid(ComponentListContext::VALID_CAE_CP) ? clc.m_CAECP : clc.CalcCAECP(true);
        clc.m_vCAEVelocityLEGACY = v;
        clc.m_dwCalcFlags |= ComponentListContext::VALID_CAE_VELOCITY_LEGACY;
    }
    else
    {
        swim.m_vVelocity = clc.m_vFromVelocityLEGACY;
        swim.m_SwimFlags.SetFlags(ActorEventMotionSwim::DATA_FLAG);
    }
    // The follow-up motion takes the displacement's signature and motion flags.
    next.m_dwSignature = displace.m_dwSignature;
    next.m_MotionFlags = displace.m_MotionFlags;
    PushedEvents pushedNext(clc);
    pushedNext.Push(next);
    const EvalResult r = NextComponent(clc);
    if (r == EVAL_REJECTED)
        clc.m_fTransTime = t0;
    return r;
}
