/*
 * Rejects a transition whose path runs into the world, and otherwise hands on to the rest of the
 * chain. Evaluate runs the enabled stretch tests in order A, B, C, D, and stops at the first that
 * reports a block. Each stretch samples a series of centre poses and passes every consecutive pair
 * to CheckPath. CheckPath casts a ray through the FuserCB filter and then has BoxBlocked test one
 * of the skeleton's path boxes. Every sampled step is first charged through TakeStep, and a
 * refused step counts as a block.
 */
#include "Common/actor/ComponentPath.h"

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/actor/Evaluator.h"
#include "Common/anim/Skeleton.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/Color.h"
#include "Common/math/Matrix.h"
#include "Common/math/Ray.h"

VEK_DEFINE_CLASS(ComponentPath, Component, ComponentClassID::kPath, "Path Test")

namespace
{
// Project versions that change the record.
constexpr u16 kStepsA = 53;
// Records older than this end after the steps of A, so the steps of D and the three box indices
// keep whatever values they already held.
constexpr u16 kStepsDAndBoxes = 58;
constexpr u16 kWordFlags = 92;
constexpr u16 kLongFlags = 100;
// A step shorter than this (squared) is not swept: its box stands at its end.
constexpr f32 kShortestSweep = 0.01f;
// Faces of this collision bit stop no path.
constexpr u32 kSeeThrough = 0x20;
// How far the debug line shows the heading a box's up is taken from.
constexpr f32 kHeadingLine = 25.0f;


// Per-axis product, used to scale a box's offset and size by the bone set's scale vector.
Vector3 Times(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

// The pose with its position moved by the motions' prediction t seconds into the transition.
Pose Moved(Pose p, ComponentListContext& clc, f32 t)
{
    // Only the position is moved; the pose keeps its rotation.
    p.Pos += clc.CalcCAEMotion(t, false).Pos;
    return p;
}

// The scale vector of the bone set the actor uses; 1 on every axis without one.
Vector3 BoneSetScale(const TransListContext& tlc)
{
    const Actor* pActor = tlc.m_hActor.Ptr();
    // Without an actor the set is -1, which fails the range test below, so the scale falls back to
    // 1.
    const int iSet = pActor ? pActor->GetBoneSet() : -1;
    if (!Skeletons.Valid(tlc.m_iSkeleton) || iSet < 0 || iSet >= Skeletons[tlc.m_iSkeleton].BoneSets.Count())
        return Vector3(1.0f);
    return Skeletons[tlc.m_iSkeleton].BoneSets[iSet].m_vScale;
}

// The root of the state's animation at time t (one pass later, the pass taken in the base's frame,
// when t wrapped below fWrapBefore), scaled, placed on the base.
Pose SampledRoot(const TransListContext& tlc, AnimStateContext& asc, const Pose& base, f32 t, f32 fWrapBefore)
{
    // The sample is taken unmirrored and scaled by the actor's scale.
    Pose p = Actor::ApplyMirrorScale(Actor::GetBlendedAnimPose(tlc.m_iSkeleton, asc, t), false, tlc.m_fScale);
    // A wrapped sample time falls below the start time. For example, with a duration of 2, a start
    // of 1.5 and a step of 1.0, t is 0.5. One full pass's delta is then prepended so the pose lies
    // a pass ahead instead of jumping back.
    if (t < fWrapBefore)
        p = Actor::GetRelPose(Actor::ApplyMirrorScale(Actor::GetBlendedDeltaPose(tlc.m_iSkeleton, asc), false, tlc.m_fScale), p);
    return Actor::GetRelPose(base, p);
}

f32 Wrapped(f32 t, f32 fDuration)
{
    // A zero or negative duration leaves t as it is, so fmod is never asked to divide by zero.
    return fDuration > 0.0f ? std::fmod(t, fDuration) : t;
}

f32 AnimTime(const AnimStateContext* pASC)
{
    // With no state context or no controller, the time is taken as 0.
    return pASC && pASC->m_pAC ? pASC->m_pAC->mTime : 0.0f;
}
} // namespace

void ComponentPath::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    if (ar.Version() < kWordFlags)
    {
        // Old records hold the flags in a byte. Narrowing before writing keeps only bits 0 to 7
        // (the CHECK_ and BOXES_AT_POSES_ bits), so the IGNORE_ bits are not written at these
        // versions.
        u8 b = u8(m_dwPathFlags.m_dwFlags);
        ar.Serialize(b);
        m_dwPathFlags = Flags(b);
    }
    else if (ar.Version() < kLongFlags)
    {
        u16 w = u16(m_dwPathFlags.m_dwFlags);
        ar.Serialize(w);
        m_dwPathFlags = Flags(w);
    }
    else
        m_dwPathFlags.Serialize(ar);
    // The fields are read in record order: the steps of B, the ray share and the look-ahead come
    // before the steps of A because A's count was added later.
    ar.Serialize(m_nStepsB);
    ar.Serialize(m_fAnchorRayFraction);
    ar.Serialize(m_fLookAhead);
    if (ar.Version() >= kStepsA)
        ar.Serialize(m_nStepsA);
    if (ar.Version() < kStepsDAndBoxes)
        return;
    ar.Serialize(m_nStepsD);
    ar.Serialize(m_iBoxA);
    ar.Serialize(m_iBoxB);
    ar.Serialize(m_iBoxD);
}

EvalResult ComponentPath::Evaluate(ComponentListContext& clc) const
{
    // The scale is found once and shared by every stretch.
    const Vector3 vScale = BoneSetScale(*clc.GetTLC());
    const u32 f = m_dwPathFlags.m_dwFlags;
    // The tests short-circuit, so a later stretch is neither tested nor charged for its steps once
    // an earlier one blocks.
    if (((f & CHECK_A) && BlockedA(clc, vScale)) || ((f & CHECK_B) && BlockedB(clc, vScale)) ||
        ((f & CHECK_C) && BlockedC(clc)) || ((f & CHECK_D) && BlockedD(clc, vScale)))
        return EVAL_REJECTED;
    return NextComponent(clc);
}

bool ComponentPath::BlockedA(ComponentListContext& clc, const Vector3& vScale) const
{
    const bool bAtPoses = m_dwPathFlags.TestFlags(BOXES_AT_POSES_A) != 0;
    const Pose cae = clc.CalcCAECP(false);
    // Whenever m_fCBFraction is below 1, a single step is tested regardless of m_nStepsA. A count
    // of zero or less also takes that single-step path.
    const int n = clc.m_fCBFraction < 1.0f ? 1 : m_nStepsA;
    if (n <= 1)
        return CheckPath(clc, clc.m_FromCP, Moved(cae, clc, 0.0f + clc.CalcTimeCAE()), 1.0f, m_iBoxA, bAtPoses, true,
                         vScale);
    const Animation* pAnim = clc.TargetAnimation();
    // Several steps need the target animation, so without it the stretch counts as blocked.
    if (!pAnim)
        return true;
    const TransListContext& tlc = *clc.GetTLC();
    const bool bMidblend = clc.IsMidblendHere();
    const f32 fFrom = AnimTime(clc.m_pFromASC);
    Pose prev = clc.m_FromCP;
    for (int k = 1; k <= n; ++k)
    {
        if (!TakeStep(clc))
            return true;
        // Each step's share is k/n. For example, with n = 4 the shares are 0.25, 0.5, 0.75 and 1
        // of the transition time.
        const f32 fShare = f32(k) / f32(n);
        const f32 tk = clc.m_fTransTime * fShare;
        Pose p;
        if (bMidblend)
        {
            // In a midblend the source state's animation is sampled forward by tk from its current
            // time, wrapped by the target animation's duration.
            const f32 t = Wrapped(tk + fFrom, pAnim->mDuration);
            p = SampledRoot(tlc, *clc.m_pFromASC, clc.m_FromBP, t, fFrom);
        }
        else
            p = Pose(clc.m_FromCP.Pos + (cae.Pos - clc.m_FromCP.Pos) * fShare, clc.m_FromCP.Qrot);
        p = Moved(p, clc, tk);
        // Only the final step passes bLast, so the extra standing test happens once, at the
        // stretch's end.
        if (CheckPath(clc, prev, p, 1.0f, m_iBoxA, bAtPoses, k == n, vScale))
            return true;
        prev = p;
    }
    return false;
}

bool ComponentPath::BlockedB(ComponentListContext& clc, const Vector3& vScale) const
{
    const Animation* pAnim = clc.TargetAnimation();
    const AnchorEvent* pNAE = clc.TargetEvent(clc.m_iNAE);
    if (!pAnim || !pNAE)
        return true;
    const bool bAtPoses = m_dwPathFlags.TestFlags(BOXES_AT_POSES_B) != 0;
    // B starts from the same moved CAE pose that A ends at.
    const Pose start = Moved(clc.CalcCAECP(false), clc, 0.0f + clc.CalcTimeCAE());
    const int n = clc.m_fCBFraction < 1.0f ? 1 : m_nStepsB;
    if (n <= 1)
        return CheckPath(clc, start, clc.CalcNAECPMid(false), 1.0f, m_iBoxB, bAtPoses, true, vScale);
    const TransListContext& tlc = *clc.GetTLC();
    const f32 d = pAnim->mDuration;
    const f32 fTarget = AnimTime(clc.m_pToASC);
    // The span runs from the target's current time to the next anchor event's anchor time 1,
    // measured across the animation's wrap.
    const f32 fSpan = Animation::GetTimeSpan(fTarget, pNAE->GetAnchorTime(1), d);
    const Pose base = clc.CalcCAEBP(false);
    Pose prev = start;
    for (int k = 1; k <= n; ++k)
    {
        if (!TakeStep(clc))
            return true;
        // For example, with fTarget = 1.8, fSpan = 0.6, d = 2 and n = 3, the times are 0.0, 0.2
        // and 0.4. All of them fall below fTarget, so SampledRoot adds one pass to each.
        const f32 t = Wrapped(fTarget + f32(k) / f32(n) * fSpan, d);
        // The motion offset is taken at the sampled animation time plus the CAE time.
        const Pose p = Moved(SampledRoot(tlc, *clc.m_pToASC, base, t, fTarget), clc, t + clc.CalcTimeCAE());
        if (CheckPath(clc, prev, p, 1.0f, m_iBoxB, bAtPoses, k == n, vScale))
            return true;
        prev = p;
    }
    return false;
}

bool ComponentPath::BlockedC(ComponentListContext& clc) const
{
    const ActorAnchor* pNext = clc.CalcNAEAnchor(false);
    // With no next anchor there is nothing to reach, so C never blocks.
    if (!pNext)
        return false;
    const Pose to(pNext->m_Pos.m_vWorld, Quat::I);
    // Only the ray is tested (kNoBox), so the target rotation does not matter. The default share
    // of 0.95 stops the ray 5% short, and a share of 0 or less turns C off entirely.
    return CheckPath(clc, clc.CalcNAECPMid(false), to, m_fAnchorRayFraction, kNoBox, false, false, Vector3(1.0f));
}

bool ComponentPath::BlockedD(ComponentListContext& clc, const Vector3& vScale) const
{
    const bool bAtPoses = m_dwPathFlags.TestFlags(BOXES_AT_POSES_D) != 0;
    const Pose mid = clc.CalcNAECPMid(false);
    const f32 l = m_fLookAhead;
    // t0 is the time of the next anchor event, and the look-ahead is measured from it.
    const f32 t0 = clc.CalcTimeNAE(true);
    const Matrix3 centre = Matrix3::FromPose(mid);
    Pose prev = mid;
    for (int k = 1; k <= m_nStepsD; ++k)
    {
        if (!TakeStep(clc))
            return true;
        // The last step uses exactly t0 + l so rounding cannot fall short. For example, with l =
        // 0.5 and 4 steps the offsets are 0.125, 0.25, 0.375 and 0.5.
        const f32 tk = k == m_nStepsD ? t0 + l : t0 + f32(k) * l / f32(m_nStepsD);
        // The motions' change from t0 to tk, as a matrix, is composed with the frame of the mid
        // pose, giving the pose relative to that centre.
        Matrix3 m = Matrix3::FromPose(clc.CalcCAEMotionDiff(t0, tk, false));
        m.Multiply(centre);
        const Pose p = m.GetTransform();
        if (CheckPath(clc, prev, p, 1.0f, m_iBoxD, bAtPoses, k == m_nStepsD, vScale))
            return true;
        prev = p;
    }
    // After the steps, a plain ray also runs from the mid pose along the legacy velocity for the
    // look-ahead time. This ray is cast even when m_nStepsD is 0 or less and the loop did nothing.
    const Pose ahead(mid.Pos + clc.CalcCAEVelocityLEGACY(false) * l, Quat::I);
    return CheckPath(clc, mid, ahead, 1.0f, kNoBox, false, false, Vector3(1.0f));
}

u32 ComponentPath::FilterFlags() const
{
    const u32 f = m_dwPathFlags.m_dwFlags;
    // Actor children are always left out of queries, and each IGNORE_ flag adds its matching
    // filter bit.
    return FuserData::NO_ACTOR_CHILDREN | ((f & IGNORE_NON_TRAVERSABLE) ? u32(FuserData::NO_NON_TRAVERSABLE) : 0u) |
           ((f & IGNORE_FOES) ? u32(FuserData::NO_FOES) : 0u) | ((f & IGNORE_NOMINATED) ? u32(FuserData::NO_NOMINATED) : 0u);
}

bool ComponentPath::CheckPath(ComponentListContext& clc, const Pose& from, const Pose& to, f32 fRayFraction, int iBox,
                              bool bBoxesAtPoses, bool bLast, const Vector3& vScale) const
{
    TransListContext& tlc = *clc.GetTLC();
    // One filter record serves both the ray and the box query, giving FuserCB the filter flags,
    // the actor handle and the context.
    FuserData fuser;
    fuser.m_dwFlags = FilterFlags();
    fuser.m_phActor = &tlc.m_hActor;
    fuser.m_pCLC = &clc;
    if (fRayFraction > 0.0f)
    {
        RayCollisionContext ray;
        // Any hit is enough, so the query can stop at the first one.
        ray.m_dwFlags |= CollisionContext::ANY_HIT;
        ray.m_dwRejected |= kSeeThrough;
        ray.m_pfnCallback = FuserCB;
        ray.m_pCallbackData = &fuser;
        ray.m_Ray.Start = from.Pos;
        ray.m_Ray.Delta = to.Pos - from.Pos;
        // A share above 1 does not lengthen the ray; only a share below 1 shortens it.
        if (fRayFraction < 1.0f)
            ray.m_Ray.Delta = ray.m_Ray.Delta * fRayFraction;
        RenderDebugLine(ray.m_Ray, StdColor::LightGrey, StdColor::DarkGrey, nullptr);
        if (tlc.Collide(ray))
            return true;
    }
    // With no box, the ray's result stands on its own.
    if (iBox < 0)
        return false;
    const Skeleton* pSkeleton = Skeletons.Valid(tlc.m_iSkeleton) ? &Skeletons[tlc.m_iSkeleton] : nullptr;
    // A box the skeleton does not have: the data is wrong, and the transition is not risked.
    if (!pSkeleton || iBox >= pSkeleton->m_aPathBoxSet.Count())
        return true;
    if (BoxBlocked(tlc, fuser, from, to, pSkeleton->m_aPathBoxSet[iBox], bBoxesAtPoses, vScale))
        return true;
    // With standing boxes, the last step repeats the test with from equal to to and bLast false,
    // which also ends the recursion after one extra call.
    return bBoxesAtPoses && bLast && CheckPath(clc, to, to, fRayFraction, iBox, bBoxesAtPoses, false, vScale);
}

bool ComponentPath::BoxBlocked(const TransListContext& tlc, FuserData& fuser, const Pose& from, const Pose& to,
                               const PathBoxSet& box, bool bBoxesAtPoses, const Vector3& vScale) const
{
    const Vector3 d = to.Pos - from.Pos;
    f32 l = 0.0f;
    Matrix3 frame = Matrix3::FromPose(to);
    // The box is swept only when the step is at least 0.1 long (0.01 squared) and standing boxes
    // are off. Otherwise it stands in to's frame with no added length.
    if (d.DotProduct(d) >= kShortestSweep && !bBoxesAtPoses)
    {
        // The box's forward (-y) along the step, its up following the up of to.
        l = d.Length();
        Quat q;
        // q turns the box's forward (-y) onto the step direction.
        q.FromVectorVector(Vector3(0.0f, -1.0f, 0.0f), d);
        const Vector3 h = q.GetHeadingDirection();
        const auto across = [&h](const Vector3& v) { return v - h * h.DotProduct(v); };
        // to's up is projected across the step, and it sets the box's roll.
        Vector3 u = across(to.Qrot.GetUpDirection());
        // When to's up nearly lies along the step, for example on a vertical step, to's heading is
        // projected across instead.
        if (u.DotProduct(u) <= kShortestSweep)
        {
            const Vector3 heading = to.Qrot.GetHeadingDirection();
            RenderDebugLine(from.Pos, from.Pos + heading * kHeadingLine, StdColor::White, nullptr);
            u = across(heading);
        }
        // If both projections vanish, q keeps the roll FromVectorVector gave it.
        if (u.DotProduct(u) > kShortestSweep)
        {
            u.Normalise();
            // The roll about y is the angle from q's up to u. It is negated when u leans toward
            // q's left, so that q's up ends on u.
            f32 a = q.GetUpDirection().AngleWithUnit(u);
            if (q.GetLeftDirection().DotProduct(u) > 0.0f)
                a = -a;
            q.Rotate(Y_AXIS, a);
        }
        // The swept box is centred halfway along the step.
        frame = Matrix3::FromPose(Pose((from.Pos + to.Pos) * 0.5f, q));
    }
    ContainContext ctx;
    ctx.m_dwFlags |= CollisionContext::ANY_HIT;
    ctx.m_dwRejected |= kSeeThrough;
    ctx.m_pfnCallback = FuserCB;
    ctx.m_pCallbackData = &fuser;
    // The box's local offset is scaled per axis and by the actor's scale, then carried into the
    // step frame.
    ctx.m_Box.m = Matrix3::FromPose(Pose(Times(box.m_Pose.Pos, vScale) * tlc.m_fScale, box.m_Pose.Qrot));
    ctx.m_Box.m.PreMultiply(frame);
    ctx.m_Box.size = Times(box.m_vSize, vScale) * tlc.m_fScale;
    // Size y grows by half the step length. For example, a step of 40 adds 20 along the box's
    // forward.
    ctx.m_Box.size.y += 0.5f * l;
    const bool bHit = tlc.Contain(ctx);
    RenderDebugBox(ctx.m_Box, bHit ? StdColor::Red : StdColor::Grey, nullptr);
    return bHit;
}
