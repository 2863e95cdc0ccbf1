/*
 * Derives, on demand, what motion components read while one candidate transition is evaluated at
 * an anchor event. ComponentListContext::Prepare copies the transition's and list's fields and
 * finds the next anchor event. The Calc methods then build poses, anchors, velocities, times and
 * cutbacks from the target animation and the chosen motions. Each returns its cached member while
 * its bit in m_dwCalcFlags is set, and several build on others: the NAE anchor needs the CAE base
 * pose and the predicted motion, and the cutback poses need the NAE base pose. Clearing bits is
 * therefore what forces recomputation. The list context sends ray and box queries to the actor's
 * scene, and free functions integrate a ballistic flight and give the debug drawing empty bodies.
 */
#include "Common/actor/Evaluator.h"

#include <cmath>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "Common/math/PhysicalConstants.h"
#include "Common/scene/Scene.h"

namespace
{
constexpr f32 kFlightStep = 0.01f;
// Bounds the loop in BallisticPosition however large t is.
constexpr int kMaxFlightSteps = 100000;
// Transition flag: never a midblend.
constexpr u32 kNeverMidblend = 1u << 30;
// A probe of the NAE anchor looks this far beyond the NAE.
constexpr f32 kProbeTime = 1.0f;

Pose PoseTranslation(const Vector3& v)
{
    // A pure translation with no rotation, used to step a pose back by a pass's movement.
    return Pose(v, Quat::I);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The list context

TransListContext::~TransListContext()
{
    // Both are owned here; deleting a null pointer does nothing.
    delete m_pCapturedPose;
    delete m_pNewData;
}

void TransListContext::AddRejection(u32 dwReason, u32 dwComponentClassID)
{
    // When Append yields no slot, the note is silently dropped.
    if (u32* p = m_aiRejections.Append())
        *p = (dwReason & 0xFFFF) | (((dwComponentClassID - 9000) << 8) & 0xFFFF00);
}

Scene* TransListContext::GetScene() const
{
    // Null also when the actor's scene is not a Scene, since dynamic_cast then yields null.
    return m_hActor.IsValid() ? dynamic_cast<Scene*>(m_hActor->GetScene().Ptr()) : nullptr;
}

bool TransListContext::Collide(RayCollisionContext& ray) const
{
    // The ray is set up again before every query, so it can be reused across calls.
    ray.SetupContext(true);
    Scene* pScene = GetScene();
    return pScene && pScene->Collide(ray, Handle<BaseObject>(m_hActor));
}

bool TransListContext::Contain(ContainContext& box) const
{
    Scene* pScene = GetScene();
    return pScene && pScene->Contain(box, Handle<BaseObject>(m_hActor));
}

// ---------------------------------------------------------------------------------------------
// The component list context: what it reads

int ComponentListContext::SkeletonIndex() const
{
    const TransListContext* pTLC = GetTLC();
    return pTLC ? pTLC->m_iSkeleton : -1;
}

f32 ComponentListContext::Scale() const
{
    const TransListContext* pTLC = GetTLC();
    return pTLC ? pTLC->m_fScale : 1.0f;
}

const Animation* ComponentListContext::TargetAnimation() const
{
    if (!m_pToASC || !m_pToASC->m_pAC)
        return nullptr;
    return Actor::LoadedAnimation(SkeletonIndex(), m_pToASC->m_pAC->mAnim);
}

const AnchorEvent* ComponentListContext::TargetEvent(int i) const
{
    const Animation* pAnim = TargetAnimation();
    if (!pAnim || i < 0 || i >= pAnim->m_apEvent.Count() || !pAnim->m_apEvent[i] ||
        pAnim->m_apEvent[i]->ClassID() != EventClassID::kAnchor)
        return nullptr;
    return static_cast<const AnchorEvent*>(pAnim->m_apEvent[i]);
}

f32 ComponentListContext::ToStateTime(f32 t) const
{
    const f32 fSpeed = m_pToASC ? m_pToASC->m_fSpeed : 1.0f;
    // Example: t = 0.5 at speed 2 gives 0.25 of actor time.
    return fSpeed != 0.0f ? t / fSpeed : t;
}

f32 ComponentListContext::FromTime() const
{
    return m_pFromASC && m_pFromASC->m_pAC ? m_pFromASC->m_pAC->mTime : 0.0f;
}

f32 ComponentListContext::ToTime() const
{
    return m_pToASC && m_pToASC->m_pAC ? m_pToASC->m_pAC->mTime : 0.0f;
}

bool ComponentListContext::IsMidblendHere() const
{
    return m_pFromASC && m_pToASC && IsMidblend(SkeletonIndex(), m_iFromAE, *m_pFromASC, m_iCAE, *m_pToASC, m_dwTransFlags);
}

Pose ComponentListContext::Scaled(const Pose& p) const
{
    return Actor::ApplyMirrorScale(p, false, Scale());
}

Pose ComponentListContext::TargetRoot(f32 t) const
{
    // TargetRoot(-1.0f) takes the animation at its own current time.
    return m_pToASC ? Scaled(Actor::GetBlendedAnimPose(SkeletonIndex(), *m_pToASC, t)) : Pose::I;
}

Pose ComponentListContext::AfterPass(const Pose& root) const
{
    return Actor::GetRelPose(TargetPass(), root);
}

Pose ComponentListContext::TargetPass() const
{
    return m_pToASC ? Scaled(Actor::GetBlendedDeltaPose(SkeletonIndex(), *m_pToASC)) : Pose::I;
}

void ComponentListContext::Validate(u32 dwBit, bool bTemporary)
{
    // A temporary probe computes the value but leaves the mask as it was, so the next ask computes
    // it again.
    if (!bTemporary)
        m_dwCalcFlags |= dwBit;
}

bool ComponentListContext::IsMidblend(int, int iFromAE, const AnimStateContext& from, int iToAE,
                                      const AnimStateContext& to, u32 dwTransFlags)
{
    // The flag is tested first, so it overrides matching events, states and animations.
    if ((dwTransFlags & kNeverMidblend) || iFromAE != iToAE || from.m_iState != to.m_iState)
        return false;
    // Two contexts that both lack an animation count as a midblend; only one missing does not.
    if (!from.m_pAC || !to.m_pAC)
        return !from.m_pAC && !to.m_pAC;
    return from.m_pAC->mAnim == to.m_pAC->mAnim && from.IsAnimMirrored() == to.IsAnimMirrored();
}

bool ComponentListContext::Prepare(ActorAnchor& naeAnchor)
{
    const TransListContext* pTLC = GetTLC();
    // Without a list context the chain is refused before any field is copied.
    if (!VEK_ASSERT(pTLC))
        return false;
    const TransContext& tc = *m_pTC;
    m_iFromAE = pTLC->m_iFromAE;
    m_iFromAnchorTime = tc.m_iFromAnchorTime;
    m_pFromASC = tc.m_pFromASC;
    m_FromBP = tc.m_FromBP;
    m_iCAE = tc.m_iCAE;
    m_iCAEAnchorTime = tc.m_iCAEAnchorTime;
    m_pToASC = tc.m_pToASC;
    m_qDirection = tc.m_qDirection;
    m_dwTransFlags = tc.m_dwTransFlags;
    m_fTransTime = tc.m_fTransTime;
    const ActorCapturedPose* pCapture = pTLC->m_pCapturedPose;
    // The source centre pose is the captured pose's first bone, or the identity when nothing was
    // captured.
    m_FromCP = pCapture && pCapture->m_nBones > 0 ? pCapture->m_pPoses[0] : Pose::I;
    m_vFromVelocityLEGACY = pTLC->m_vVelocityLEGACY;
    m_vFromVelocity = pTLC->m_vVelocity;
    m_pFromMotion = pTLC->m_pMotion;
    m_pFromData = pTLC->m_pData;
    m_pPrevAnchor = pTLC->m_pPrevAnchor;
    m_qFromDirection = pTLC->m_qPrevDirection;
    m_pCAEAnchor = pTLC->m_pActiveAnchor;
    // The chain's data starts as the list's new data, which the list context owns.
    m_pData = pTLC->m_pNewData;
    return PrepareNAE(naeAnchor);
}

bool ComponentListContext::PrepareNAE(ActorAnchor& naeAnchor)
{
    // With no target animation, -1 is passed as the animation.
    const int iAnim = m_pToASC && m_pToASC->m_pAC ? m_pToASC->m_pAC->mAnim : -1;
    m_iNAE = Actor::FindNextAnchorEvent(SkeletonIndex(), iAnim, m_iCAE);
    const AnchorEvent* pNAE = TargetEvent(m_iNAE);
    if (!pNAE)
        return false;
    const int iAnchor = int(pNAE->m_nAnchor);
    naeAnchor.m_iEvent = m_iNAE;
    // A mirrored target animation uses the skeleton's mirrored counterpart of the event's anchor.
    naeAnchor.m_iAnchor = m_pToASC->IsAnimMirrored() ? Actor::MirrorAnchorSkel(SkeletonIndex(), iAnchor) : iAnchor;
    naeAnchor.m_iCollisionType = s32(pNAE->m_dwValue);
    // The caller's anchor is kept by pointer, so it must outlive the evaluation.
    m_pNAEAnchor = &naeAnchor;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Times and motions

f32 ComponentListContext::CalcTimeNAE(bool bMid)
{
    const Animation* pAnim = TargetAnimation();
    const AnchorEvent* pNAE = TargetEvent(m_iNAE);
    if (!pAnim || !pNAE)
        return m_fTransTime;
    const f32 d = pAnim->mDuration;
    const f32 t0 = pNAE->GetAnchorTime(0);
    const f32 t1 = pNAE->GetAnchorTime(1);
    if (!HasCutback())
        return m_fTransTime + Animation::GetTimeSpan(ToTime(), bMid ? t1 : t0, d);
    // On a midblend the animation is already running, so time counts from the source's time with
    // no transition time; otherwise the transition time comes first and then the target's run from
    // its current time to the cut.
    f32 t = IsMidblendHere() ? Animation::GetTimeSpan(FromTime(), m_fCBStart, d)
                             : m_fTransTime + Animation::GetTimeSpan(ToTime(), m_fCBStart, d);
    t += m_fCBBlend;
    // After the cut, run on to the NAE's second time, or to its first time unless the cut already
    // ends inside the window from the first to the second time.
    if (bMid)
        t += Animation::GetTimeSpan(m_fCBEnd, t1, d);
    else if (!Animation::WithinTimePeriod(m_fCBEnd, t0, t1, d))
        t += Animation::GetTimeSpan(m_fCBEnd, t0, d);
    return t;
}

f32 ComponentListContext::CalcTimeCAE()
{
    const Animation* pAnim = TargetAnimation();
    if (!pAnim || !HasCutback() || !IsMidblendHere())
        return m_fTransTime;
    const f32 fToCut = Animation::GetTimeSpan(FromTime(), m_fCBStart, pAnim->mDuration);
    // The smaller of the time to the cut and the transition time.
    return fToCut < m_fTransTime ? fToCut : m_fTransTime;
}

void ComponentListContext::ValidateCAEMotion(bool bTemporary)
{
    // The motion validates itself once; the bit then suppresses repeat calls.
    if (!IsValid(VALID_MOTION) && m_pMotion)
        m_pMotion->ValidateCLCMotion(*this);
    Validate(VALID_MOTION, bTemporary);
}

Pose ComponentListContext::CalcCAEMotion(f32 t, bool bTemporary)
{
    ValidateCAEMotion(bTemporary);
    // Animation time t becomes actor time before the motion predicts from it.
    return m_pMotion ? m_pMotion->PredictBasePoseDelta(ToStateTime(t), *this) : Pose::I;
}

Pose ComponentListContext::CalcCAEMotionDiff(f32 t1, f32 t2, bool bTemporary)
{
    const Pose p1 = CalcCAEMotion(t1, bTemporary);
    const Pose p2 = CalcCAEMotion(t2, bTemporary);
    Matrix3 m = Matrix3::I;
    m.SetRotation(p2.Qrot);
    m.SetTranslation(p2.Pos);
    m.Rotate(p1.Qrot.GetConjugate());
    m.Translate(-p1.Pos);
    return m.GetTransform();
}

bool ComponentListContext::IsLastPass()
{
    const AnchorEvent* pNAE = TargetEvent(m_iNAE);
    return pNAE && pNAE->m_AnchorFlags.TestFlags(BaseAnchorEvent::AnchorEnd);
}

// ---------------------------------------------------------------------------------------------
// Poses, anchors and velocities at the anchor events

const Pose& ComponentListContext::CalcCAEBP(bool bTemporary)
{
    // Without a target context the last cached pose, the identity at first, is returned.
    if (IsValid(VALID_CAE_BP) || !m_pToASC)
        return m_CAEBP;
    // With no CAE anchor, the source base position stands in for the anchor point.
    const Vector3 vAnchor = m_pCAEAnchor ? m_pCAEAnchor->m_Pos.m_vWorld : m_FromBP.Pos;
    m_CAEBP = Actor::GetBasePoseFromAnchor(SkeletonIndex(), *m_pToASC, m_iCAE, vAnchor, m_qDirection.GetEuler(), Scale());
    Validate(VALID_CAE_BP, bTemporary);
    return m_CAEBP;
}

const Pose& ComponentListContext::CalcCAECP(bool bTemporary)
{
    if (IsValid(VALID_CAE_CP))
        return m_CAECP;
    m_CAECP = Actor::GetRelPose(CalcCAEBP(bTemporary), TargetRoot(-1.0f));
    Validate(VALID_CAE_CP, bTemporary);
    return m_CAECP;
}

ActorAnchor* ComponentListContext::CalcNAEAnchor(bool bTemporary)
{
    // Returns the pointer as it is, which may be null, when there is no NAE anchor or no target
    // context.
    if (IsValid(VALID_NAE_ANCHOR) || !m_pNAEAnchor || !m_pToASC)
        return m_pNAEAnchor;
    const Pose m = CalcCAEBP(bTemporary);
    // A probe looks kProbeTime further, so its anchor is placed one second past the NAE.
    f32 t = CalcTimeNAE(false);
    if (bTemporary)
        t += kProbeTime;
    const Pose d = CalcCAEMotion(t, false);
    // How far the anchor point moves from the CAE to the NAE, turned into the world by the base.
    const Vector3 o = Actor::ApplyMirrorScale(Actor::GetBlendedAnchorOffset(SkeletonIndex(), *m_pToASC, m_iCAE, m_iNAE),
                                              false, Scale());
    Matrix3 turn = Matrix3::I;
    turn.SetRotation(m.Qrot);
    const Vector3 vFrom = m_pCAEAnchor ? m_pCAEAnchor->m_Pos.m_vWorld : m_FromBP.Pos;
    // The anchor point is the CAE point, plus the CAE-to-NAE offset turned by the base rotation,
    // plus the predicted translation; the up vector is +z.
    m_pNAEAnchor->Init(vFrom + turn.TransformVector(o) + d.Pos, false, Vector3(0.0f, 0.0f, 1.0f), false);
    Validate(VALID_NAE_ANCHOR, bTemporary);
    return m_pNAEAnchor;
}

const Pose& ComponentListContext::CalcNAEBPStart(bool bTemporary)
{
    if (IsValid(VALID_NAE_BP_START) || !m_pToASC)
        return m_NAEBPStart;
    // Reuses the NAE anchor when current; a missing anchor falls back to the origin.
    const ActorAnchor* pNAE = IsValid(VALID_NAE_ANCHOR) ? m_pNAEAnchor : CalcNAEAnchor(bTemporary);
    const Vector3 vAnchor = pNAE ? pNAE->m_Pos.m_vWorld : Vector3::Zero;
    m_NAEBPStart =
        Actor::GetBasePoseFromAnchor(SkeletonIndex(), *m_pToASC, m_iNAE, vAnchor, m_qDirection.GetEuler(), Scale());
    Validate(VALID_NAE_BP_START, bTemporary);
    return m_NAEBPStart;
}

const Pose& ComponentListContext::CalcNAECPMid(bool bTemporary)
{
    if (IsValid(VALID_NAE_CP_MID))
        return m_NAECPMid;
    const AnchorEvent* pNAE = TargetEvent(m_iNAE);
    const f32 t1 = pNAE ? pNAE->GetAnchorTime(1) : 0.0f;
    // Past the end of the loop: one more pass of the root.
    const bool bWraps = t1 < ToTime();
    Pose a = TargetRoot(t1);
    if (HasCutback())
    {
        // The cut takes its share (fraction - 1) of the move from the CAE out of the pose.
        const Pose c = TargetRoot(-1.0f);
        // For a wrapped NAE, the cut's share is measured over one more pass.
        const Pose a2 = bWraps ? AfterPass(a) : a;
        const f32 k = m_fCBFraction - 1.0f;
        const Quat q((a2.Qrot.x - c.Qrot.x) * k, (a2.Qrot.y - c.Qrot.y) * k, (a2.Qrot.z - c.Qrot.z) * k,
                     (a2.Qrot.w - c.Qrot.w) * k);
        Matrix3 m = Matrix3::I;
        m.SetRotation(a.Qrot);
        m.SetTranslation(a.Pos);
        m.Translate((a2.Pos - c.Pos) * k);
        m.Rotate(q);
        a = m.GetTransform();
    }
    if (bWraps)
        a = AfterPass(a);
    m_NAECPMid = Actor::GetRelPose(CalcCAEBP(bTemporary), a);
    // The motions' predicted translation up to the NAE's second time is added.
    m_NAECPMid.Pos += CalcCAEMotion(CalcTimeNAE(true), false).Pos;
    Validate(VALID_NAE_CP_MID, bTemporary);
    return m_NAECPMid;
}

const Vector3& ComponentListContext::CalcCAEVelocity(bool bTemporary)
{
    if (IsValid(VALID_CAE_VELOCITY))
        return m_vCAEVelocity;
    // A transition that reaches the NAE at once has no time to move over: no velocity.
    const f32 t = ToStateTime(CalcTimeNAE(false));
    const Vector3 vMove = CalcNAECPMid(bTemporary).Pos - m_FromCP.Pos;
    // Example: a 3 m move over 1.5 s of actor time gives 2 m/s.
    m_vCAEVelocity = t > 0.0f ? vMove / t : Vector3::Zero;
    Validate(VALID_CAE_VELOCITY, bTemporary);
    return m_vCAEVelocity;
}

const Vector3& ComponentListContext::CalcCAEVelocityLEGACY(bool bTemporary)
{
    if (IsValid(VALID_CAE_VELOCITY_LEGACY))
        return m_vCAEVelocityLEGACY;
    const Animation* pAnim = TargetAnimation();
    m_vCAEVelocityLEGACY = Vector3::Zero;
    if (pAnim && pAnim->mDuration > 0.0f)
    {
        // A non-null animation implies m_pToASC is set, because TargetAnimation checks it.
        const Vector3 vPass = Actor::GetBlendedDeltaPose(SkeletonIndex(), *m_pToASC).Pos;
        Matrix3 turn = Matrix3::I;
        turn.SetRotation(CalcCAEBP(bTemporary).Qrot.GetEuler());
        // One pass's root movement divided by the animation's duration, turned by the CAE base's
        // rotation.
        m_vCAEVelocityLEGACY = turn.TransformVector(vPass / pAnim->mDuration);
    }
    Validate(VALID_CAE_VELOCITY_LEGACY, bTemporary);
    return m_vCAEVelocityLEGACY;
}

// ---------------------------------------------------------------------------------------------
// The cutback

int ComponentListContext::CalcCB()
{
    if (IsValid(VALID_CB_EVENT))
        return m_iCBEvent;
    // Reset first; the early returns below leave the bit clear, so the search runs again on the
    // next call.
    m_iCBEvent = -1;
    const Animation* pAnim = TargetAnimation();
    const AnchorEvent* pCAE = TargetEvent(m_iCAE);
    const AnchorEvent* pNAE = TargetEvent(m_iNAE);
    if (!HasCutback() || !pAnim || !pCAE || !pNAE)
        return -1;
    const f32 d = pAnim->mDuration;
    const f32 fSegStart = pCAE->GetAnchorTime(1);
    const f32 fSegEnd = pNAE->GetAnchorTime(1);
    int iEvent = -1;
    // The first cutback event whose time lies between the two second times is taken.
    for (int i = 0; i < pAnim->m_apEvent.Count() && iEvent < 0; ++i)
    {
        const Event* e = pAnim->m_apEvent[i];
        if (e && e->ClassID() == EventClassID::kCutback && Animation::WithinTimePeriod(e->m_fTime, fSegStart, fSegEnd, d))
            iEvent = i;
    }
    if (iEvent < 0)
        return -1;
    const auto& cutback = static_cast<const CutbackEvent&>(*pAnim->m_apEvent[iEvent]);
    // s spans the segment between the second times; l is the cutback's stretch between its two
    // times.
    const f32 s = Animation::GetTimeSpan(fSegStart, fSegEnd, d);
    const f32 l = Animation::GetTimeSpan(cutback.m_fTime, cutback.m_fSecondTime, d);
    const f32 f = m_fCBFraction;
    if (s <= 0.0f)
        return -1;
    // The least share of the segment the cutback can leave: even cut whole it keeps too much.
    const f32 m = 1.0f - l / s;
    if (m > f)
        return -1;
    // The segment keeps s*f in total: s - cut length + blend. Example: s = 2, l = 1, duration 0.2,
    // f = 0.8 gives m = 0.5, g = 0.7, blend 0.2 and length 1 - 2*0.2 = 0.6, so 2 - 0.6 + 0.2 =
    // 1.6. When g would fall below m, the whole stretch is cut and the blend grows to s*(f - m).
    f32 g = f - cutback.m_fDuration / s;
    if (m > g)
    {
        g = m;
        m_fCBBlend = s * (f - m);
    }
    else
        m_fCBBlend = cutback.m_fDuration;
    // The cut, centred in the cutback's stretch.
    m_fCBLength = l * (1.0f - (g - m) / (1.0f - m));
    // fmod wraps times past the end back into the animation, e.g. duration 2 and time 2.0 become
    // 0.
    m_fCBStart = std::fmod(cutback.m_fTime + 0.5f * (l - m_fCBLength), d);
    m_fCBEnd = std::fmod(m_fCBStart + m_fCBLength, d);
    // A cut starting between the CAE's first time and the current time is already passed, so it is
    // refused unless the transition is a midblend.
    if (Animation::WithinTimePeriod(m_fCBStart, pCAE->GetAnchorTime(0), ToTime(), d) && !IsMidblendHere())
        return -1;
    // Refused when the CAE's first time lies between the NAE's first time and the segment end.
    if (Animation::WithinTimePeriod(pCAE->GetAnchorTime(0), pNAE->GetAnchorTime(0), fSegEnd, d))
        return -1;
    m_iCBEvent = iEvent;
    // The bit is set directly; this method has no temporary form.
    m_dwCalcFlags |= VALID_CB_EVENT;
    return iEvent;
}

const Pose& ComponentListContext::CalcCBBP()
{
    if (IsValid(VALID_CB_BP))
        return m_CBBP;
    m_CBBP = CalcNAEBPStart(false);
    const AnchorEvent* pNAE = TargetEvent(m_iNAE);
    const f32 t0 = pNAE ? pNAE->GetAnchorTime(0) : 0.0f;
    // Only a cut that neither wraps nor starts or ends at or before the NAE's first time.
    if (t0 < m_fCBStart && t0 < m_fCBEnd && m_fCBStart < m_fCBEnd)
    {
        // The cut lies in the pass before the NAE.
        const Pose l = TargetPass();
        m_CBBP = Actor::GetRelPose(m_CBBP, PoseTranslation(-l.Pos));
        m_CBBP = Actor::GetRelPose(m_CBBP, Pose(Vector3::Zero, Quat(-l.Qrot.x, -l.Qrot.y, -l.Qrot.z, -l.Qrot.w)));
    }
    const Pose p = CalcCAEMotion(CalcTimeNAE(false), false);
    // The motions' predicted translation to the NAE is taken out of the base pose, and only when
    // it is not zero.
    if (std::fabs(p.Pos.x) + std::fabs(p.Pos.y) + std::fabs(p.Pos.z) > 0.0f)
        m_CBBP.Pos -= p.Pos;
    m_dwCalcFlags |= VALID_CB_BP;
    return m_CBBP;
}

const Pose& ComponentListContext::CalcCBCP()
{
    if (IsValid(VALID_CB_CP))
        return m_CBCP;
    // The centre pose is the target root at the cut's end, placed by the cut base pose.
    m_CBCP = Actor::GetRelPose(CalcCBBP(), TargetRoot(m_fCBEnd));
    m_dwCalcFlags |= VALID_CB_CP;
    return m_CBCP;
}

// ---------------------------------------------------------------------------------------------
// Flight

Vector3 BallisticPosition(const Vector3& vStart, const Vector3& vVelocity, f32 fDrag, f32 t)
{
    const f32 g = PhysicalConstants::Gravity.z;
    Vector3 p = vStart;
    f32 e = 0.0f;
    int nSteps = 0;
    do
    {
        // The last step is shortened so that integration stops exactly at t.
        const f32 eNext = e + kFlightStep < t ? e + kFlightStep : t;
        const f32 dt = eNext - e;
        // Horizontal speed decays as (1 - drag) to the elapsed seconds; with drag 0.5 it halves
        // after 1 s.
        const f32 k = std::pow(1.0f - fDrag, eNext);
        p.x += vVelocity.x * k * dt;
        p.y += vVelocity.y * k * dt;
        // Vertical speed gets gravity times the elapsed time and no drag.
        p.z += (vVelocity.z + g * eNext) * dt;
        // Advancing by a full step, even after a shortened one, ends the loop once t is reached.
        e += kFlightStep;
    } while (e < t && ++nSteps < kMaxFlightSteps);
    return p;
}

Vector3 BallisticVelocity(const Vector3& vVelocity, f32 fDrag, f32 t)
{
    // The same horizontal decay and vertical gravity as BallisticPosition, evaluated at t.
    const f32 k = std::pow(1.0f - fDrag, t);
    return Vector3(vVelocity.x * k, vVelocity.y * k, vVelocity.z + PhysicalConstants::Gravity.z * t);
}

// ---------------------------------------------------------------------------------------------
// Debug drawing: the components call these freely; nothing is drawn.

void RenderDebugBox(const OrientedBoundingBox&, const Vector3&, RenderList*) {}
void RenderDebugPoint(const Vector3&, const Vector3&, f32, RenderList*) {}
void RenderDebugLine(const Ray&, const Vector3&, RenderList*) {}
void RenderDebugLine(const Ray&, const Vector3&, const Vector3&, RenderList*) {}
void RenderDebugLine(const Vector3&, const Vector3&, const Vector3&, RenderList*) {}
