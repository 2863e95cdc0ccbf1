/*
 * Sets the next anchor, and sometimes the blend weights or the whole transition, for three blends.
 * The ray-hit blend casts rays between the current event's B origin and the B points of one blend
 * axis. Its first usable hit fixes that axis's weight and the next anchor before the rest of the
 * chain runs. The no blend carries the current anchor forward by the motion up to the next event.
 * The manipulate blend searches the actor's controllers for a manipulation that can take the
 * current anchor, and builds a transition action straight to that manipulation's animation.
 */
#include "Common/actor/ComponentContact.h"

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/AnimStateContext.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/ManipulateController.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/Color.h"
#include "Common/math/Matrix.h"
#include "Common/scene/Scene.h"

VEK_DEFINE_CLASS(ComponentRayHitBlend, Component, ComponentClassID::kRayHitBlend, "Ray Hit Blend")
VEK_DEFINE_CLASS(ComponentNoBlend, Component, ComponentClassID::kNoBlend, "No Blend")
VEK_DEFINE_CLASS(ComponentManipulateBlend, Component, ComponentClassID::kManipulateBlend, "Manipulate Blend")

namespace
{
// Project versions that add fields.
constexpr u16 kNoBlendFlags = 28;
constexpr u16 kRayFlags = 79;
// The rays reach a little past their ends.
constexpr f32 kBeyond = 0.01f;
// A predicted move shorter than this (squared) leaves the contact where it is.
constexpr f32 kLeastMove = 0.001f;
constexpr int kAxes = 2;

} // namespace

// ---------------------------------------------------------------------------------------------
// Ray-hit blend

void ComponentRayHitBlend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    if (ar.Version() >= kRayFlags)
        m_RayFlags.Serialize(ar);
    ar.Serialize(m_nBlendAxis);
}

EvalResult ComponentRayHitBlend::Evaluate(ComponentListContext& clc) const
{
    const Animation* pAnim = clc.TargetAnimation();
    if (!pAnim || m_nBlendAxis >= kAxes || (clc.m_fCBFraction < 1.0f && clc.CalcCB() < 0))
        return EVAL_REJECTED;
    const AnchorEvent* pCAE = clc.TargetEvent(clc.m_iCAE);
    if (!pCAE || !clc.TargetEvent(clc.m_iNAE) || !clc.m_pCAEAnchor)
        return EVAL_REJECTED;
    TransListContext& tlc = *clc.GetTLC();
    AnimStateContext& to = *clc.m_pToASC;
    const Quat qSaved = clc.m_qDirection;
    // WITHOUT_ANIM_TURN strips the blended animation pose's rotation from the direction. The saved
    // direction is put back on every path past this point, even on acceptance.
    if (m_RayFlags.TestFlags(WITHOUT_ANIM_TURN))
        clc.m_qDirection = clc.m_qDirection * Actor::GetBlendedAnimPose(tlc.m_iSkeleton, to, -1.0f).Qrot.GetConjugate();
    const Pose moved = clc.CalcCAEMotion(0.0f + clc.CalcTimeNAE(false), false);
    const Matrix3 frame = Matrix3::FromPose(Pose(clc.m_pCAEAnchor->m_Pos.m_vWorld + moved.Pos, clc.m_qDirection));
    const bool bMirrored = to.IsAnimMirrored();
    const f32 s = clc.m_fCBFraction * tlc.m_fScale;
    // Event vectors are mirrored and scaled by the fraction times the list scale, then placed in
    // the frame at the current anchor moved to the next event's time.
    const auto placed = [&](const Vector3& v) { return frame.TransformPoint(Actor::ApplyMirrorScale(v, bMirrored, s)); };
    // The ray origin and the ray points are the event's second set of vectors.
    const Vector3 o = placed(pCAE->m_vB);

    FuserData fuser;
    RayCollisionContext ray;
    SetUpAnchorRay(ray, fuser,
                   FuserData::NO_ACTOR_CHILDREN | (m_RayFlags.TestFlags(IGNORE_FOES) ? u32(FuserData::NO_FOES) : 0u) |
                       (m_RayFlags.TestFlags(IGNORE_NOMINATED) ? u32(FuserData::NO_NOMINATED) : 0u) |
                       (m_RayFlags.TestFlags(THROUGH_NON_TRAVERSABLE) ? u32(FuserData::NO_NON_TRAVERSABLE) : 0u),
                   clc);
    const int a = m_nBlendAxis;
    EvalResult r = EVAL_REJECTED;
    // Axis a uses blend slots 2a and 2a + 1, for example slots 2 and 3 for axis 1. SWAP_SIDES
    // exchanges the two slots, and a slot without a blend animation is skipped.
    for (int i = 2 * a; i <= 2 * a + 1; ++i)
    {
        const int j = m_RayFlags.TestFlags(SWAP_SIDES) ? i ^ 1 : i;
        if (pAnim->BlendAnims[j] < 0)
            continue;
        const Vector3 p = placed(pCAE->m_avB[j]);
        // Only the odd slot of axis 0 casts outward from o past p; every other ray runs from p in
        // to o, reaching kBeyond beyond its end.
        const bool bOutward = (i & 1) && a == 0;
        ray.m_Ray.Start = bOutward ? o - (p - o) * kBeyond : p;
        ray.m_Ray.Delta = bOutward ? (p - o) * (1.0f + kBeyond) : (o - p) * (1.0f + kBeyond);
        const bool bHit = tlc.Collide(ray);
        RenderDebugLine(ray.m_Ray, StdColor::White, nullptr);
        if (!bHit)
            continue;
        const BaseObject* pHit = ray.m_HitFace.m_hObject.Ptr();
        // A hit on an object refused by NoNonTraversableCB ends the search, and the blend rejects.
        if (pHit && !NoNonTraversableCB(ray.m_HitFace.m_hObject, nullptr))
            break;
        const f32 t = ray.m_fHitT;
        // Odd slots give t, the even slot of axis 0 gives t - 1, and the even slot of axis 1 gives
        // 1 - t. Slot 0 hit at t = 0.4 gives -0.6 and slot 1 gives 0.4; SWAP_SIDES negates the
        // weight.
        f32 w = (i & 1) ? t : a == 0 ? t - 1.0f : 1.0f - t;
        if (m_RayFlags.TestFlags(SWAP_SIDES))
            w = -w;
        to.m_afBlend[a] = to.m_afBlendAdjusted[a] = w;
        clc.m_dwCalcFlags |= ComponentListContext::VALID_NAE_ANCHOR;
        clc.m_pNAEAnchor->Init(ray, Handle<Scene>(tlc.GetScene()));
        // Only the first hit is used, and whatever the rest of the chain returns becomes this
        // blend's result.
        r = NextComponent(clc);
        break;
    }
    clc.m_qDirection = qSaved;
    return r;
}

// ---------------------------------------------------------------------------------------------
// No blend

void ComponentNoBlend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    if (ar.Version() >= kNoBlendFlags)
        m_NoBlendFlags.Serialize(ar);
    else if (ar.IsLoading())
        m_NoBlendFlags = Flags8(CARRY_ANCHOR);
}

EvalResult ComponentNoBlend::Evaluate(ComponentListContext& clc) const
{
    // Without CARRY_ANCHOR or either anchor, the chain runs on with the next anchor untouched.
    if (!m_NoBlendFlags.TestFlags(CARRY_ANCHOR) || !clc.m_pCAEAnchor || !clc.m_pNAEAnchor)
        return NextComponent(clc);
    clc.m_dwCalcFlags |= ComponentListContext::VALID_NAE_ANCHOR;
    clc.m_pNAEAnchor->Init(*clc.m_pCAEAnchor);
    const Vector3 d = clc.CalcCAEMotion(0.0f + clc.CalcTimeNAE(false), false).Pos;
    // A move shorter than about 0.0316 (squared length under kLeastMove) keeps the copied
    // position.
    if (d.DotProduct(d) >= kLeastMove)
        clc.m_pNAEAnchor->m_Pos.SetWorld(clc.m_pNAEAnchor->m_Pos.m_vWorld + d);
    return NextComponent(clc);
}

// ---------------------------------------------------------------------------------------------
// Manipulate blend

void ComponentManipulateBlend::Serialize(Archive& ar)
{
    Component::Serialize(ar);
    ar.Serialize(m_fMaxDistance);
}

EvalResult ComponentManipulateBlend::Evaluate(ComponentListContext& clc) const
{
    TransListContext& tlc = *clc.GetTLC();
    Actor* pActor = tlc.m_hActor.Ptr();
    const ActorAnchor* pCAE = clc.m_pCAEAnchor;
    const Skeleton* pSkeleton = pActor ? pActor->GetSkeleton() : nullptr;
    if (!pSkeleton || !pCAE)
        return EVAL_REJECTED;
    const Vector3& vAt = pCAE->m_Pos.m_vWorld;
    // Tests bit (iAnchor mod 64) of the mask widened to 64 bits. Anchor 3 tests bit 3, while
    // anchors 32 to 63 always give false.
    const auto holds = [](u32 dwMask, int iAnchor) { return ((u64(dwMask) >> (u32(iAnchor) % 64)) & 1) != 0; };
    for (Handle<BaseController> c = pActor->GetFirstController(); c.IsValid(); c = c->GetNext())
    {
        if (!c->IsA(CLASSOF(ManipulateController)))
            continue;
        auto& manipulation = static_cast<ManipulateController&>(*c);
        ManipulateHeadingInfo heading;
        manipulation.GetHeading(heading, vAt);
        const f32 fDistanceSq = (vAt - heading.m_vPos).DotProduct(vAt - heading.m_vPos);
        // A controller is skipped when its heading holds no anchors, or when it holds neither this
        // anchor nor the mirrored one within kMirroredReachSq. It is also skipped when it lies at
        // or beyond m_fMaxDistance.
        if (heading.m_dwAnchors == 0 ||
            (!holds(heading.m_dwAnchors, pCAE->m_iAnchor) &&
             !(holds(heading.m_dwAnchors, Actor::MirrorAnchorSkel(tlc.m_iSkeleton, pCAE->m_iAnchor)) &&
               fDistanceSq < kMirroredReachSq)) ||
            fDistanceSq >= m_fMaxDistance * m_fMaxDistance)
            continue;
        ManipulateInfo info;
        manipulation.GetManipulateInfo(info);
        const AnimContext ac{0.0f, info.m_nAnim, Flags16(0)};
        const Pose start = Actor::GetRelPose(info.m_Pose, AnimObject::GetAnimPose(tlc.m_iSkeleton, ac, 1.0f));
        RayCollisionContext ray;
        // An any-hit ray from the from-pose to the animation's start pose, ignoring the actor's
        // children, must be clear; a blocked path moves on to the next controller.
        ray.m_dwFlags |= CollisionContext::ANY_HIT;
        ray.m_pfnCallback = NoActorChildrenCB;
        ray.m_pCallbackData = &tlc.m_hActor;
        ray.m_Ray.Start = clc.m_FromCP.Pos;
        ray.m_Ray.Delta = start.Pos - clc.m_FromCP.Pos;
        const bool bBlocked = tlc.Collide(ray);
        RenderDebugLine(ray.m_Ray, StdColor::Green, nullptr);
        if (bBlocked)
            continue;

        auto* pTo = new AnimStateContext;
        // The new target state uses the skeleton's dynamic state count, or 0 without settings, and
        // begins at event 1 with the manipulation animation at time 0.
        pTo->Init(pSkeleton->m_pSettings ? pSkeleton->m_pSettings->m_nDynamicState : 0, false, -1, 0.0f);
        pTo->m_iNextEvent = 1;
        pTo->CreateAC(ac);
        auto* pAction = static_cast<ActorEventActionTransition*>(ActorEvent::CreateActorEvent(ActorEventClassID::kTransition));
        const AnimContext* pFrom = tlc.m_pCurrASC ? tlc.m_pCurrASC->m_pAC : nullptr;
        // Without a current state the action starts from animation -1 at time 0; the blend time
        // comes from the manipulation info.
        pAction->Init(pFrom ? pFrom->mAnim : -1, pFrom ? pFrom->mTime : 0.0f, info.m_fBlendTime, 0.0f, 0.0f);
        pAction->m_ToPose.SetWorld(info.m_Pose);
        pAction->m_ToCentre.SetWorld(start);
        if (pAction->m_pToASC)
            AssertDialog("!m_pToASC", __FILE__, __LINE__);
        // An existing target state is reported by the assert and then deleted before the new one
        // takes its place.
        delete pAction->m_pToASC;
        pAction->m_pToASC = pTo;
        pAction->m_iAnchorEvent = -1;
        // The first controller passing every check is marked current and its action returned;
        // later controllers are not examined.
        manipulation.SetCurrent(true);
        return ResultOf(pAction);
    }
    return EVAL_REJECTED;
}
