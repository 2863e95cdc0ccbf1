// The actor's pose: where its base stands in a step, how the state's animations blend over their
// two axes into the bones (over a captured pose while a transition or cutback blends, with moving
// weights while a midblend runs), the motions' displacement, pose captures, mirrored and scaled
// poses, and the fade when the camera comes close.

#include <algorithm>
#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "Common/actor/Interruption.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"
#include "Common/scene/Camera.h"
#include "Common/scene/CameraTargetController.h"

namespace
{
// Base positions closer than this (squared) are one: the midblend then interpolates them.
constexpr f32 kSamePlace = 0.001f;
// The camera fades the actor out within this share of its half diagonal.
constexpr f32 kFadeReach = 0.3f;

// What a started transition or cutback blends from.
const CapturedBlend& BlendOf(const ActorEventAction& action)
{
    if (action.GetClass() == ActorEventClassID::kCutback)
        return static_cast<const ActorEventActionCutback&>(action);
    return static_cast<const ActorEventActionTransition&>(action);
}

Pose Interpolate(const Pose& a, const Pose& b, f32 w)
{
    return Pose(a.Pos + (b.Pos - a.Pos) * w, a.Qrot.SlerpNear(b.Qrot, w));
}


} // namespace

// ---------------------------------------------------------------------------------------------
// The started action

const ActorEventAction* Actor::StartedAction(u32 dwClassA, u32 dwClassB) const
{
    const ActorEventAction* p = m_pAction;
    if (!p || !p->IsStarted() || (p->GetClass() != dwClassA && p->GetClass() != dwClassB))
        return nullptr;
    return p;
}

const ActorEventAction* Actor::StartedBlend() const
{
    return StartedAction(ActorEventClassID::kTransition, ActorEventClassID::kCutback);
}

const ActorEventActionMidblend* Actor::StartedMidblend() const
{
    return static_cast<const ActorEventActionMidblend*>(
        StartedAction(ActorEventClassID::kMidblend, ActorEventClassID::kMidblend));
}

// ---------------------------------------------------------------------------------------------
// The base pose

Pose Actor::CalcPose() const
{
    const ActorEventAction* pBlend = StartedBlend();
    if (!VEK_ASSERT(pBlend))
        return m_BasePose;
    const CapturedBlend& blend = BlendOf(*pBlend);
    return Interpolate(blend.m_FromCentre.m_World, blend.m_ToCentre.m_World, 1.0f - pBlend->GetT());
}

Pose Actor::StandingBasePose() const
{
    if (!StartedBlend() || !m_pCurrASC)
        return m_BasePose;
    // The centre is the base composed with the root: the root's inverse composed after it
    // leaves the base.
    return BaseUnder(Matrix3::FromPose(m_BasePose));
}

bool Actor::CalcBasePose(Pose& out)
{
    out = m_BasePose;
    if (StartedBlend())
    {
        out = CalcPose();
        return true;
    }
    const ActorEventActionMidblend* pMidblend = StartedMidblend();
    if (!pMidblend)
        return true;
    const f32 w = 1.0f - pMidblend->GetT();
    const Pose& a = pMidblend->m_FromPose.m_World;
    const Pose& b = pMidblend->m_ToPose.m_World;
    // Over a real move the base follows the anchor so that the feet stay put; a started midblend
    // without an active anchor (one read from an older record) interpolates instead.
    const ActorAnchor* pActive = m_pActiveAnchor;
    if (pActive && pActive->m_iAnchor != 0 && (a.Pos - b.Pos).DotProduct(a.Pos - b.Pos) > kSamePlace && m_pCurrASC)
    {
        const Quat q = pMidblend->m_qFromDirection.SlerpNear(pMidblend->m_qToDirection, w);
        const Vector3& m = pMidblend->m_AnchorOffset.m_vWorld;
        const Vector3 v = m + (pActive->m_Pos.m_vWorld - m) * w;
        out = GetBasePoseFromAnchor(mSkel, *m_pCurrASC, pActive->m_iEvent, v, q.GetEuler(), Scale());
        return true;
    }
    out = Interpolate(a, b, w);
    return true;
}

void Actor::UpdateBlends()
{
    const ActorEventActionMidblend* pMidblend = StartedMidblend();
    if (!m_pCurrASC || !pMidblend)
        return;
    const f32 w = 1.0f - pMidblend->GetT();
    for (int i = 0; i < 2; ++i)
        m_pCurrASC->m_afBlend[i] = m_pCurrASC->m_afBlendAdjusted[i] =
            pMidblend->m_afFromBlend[i] + (pMidblend->m_afToBlend[i] - pMidblend->m_afFromBlend[i]) * w;
    AdjustBlendWeights(m_pCurrASC->m_afBlendAdjusted);
}

void Actor::UpdateMotionBase(Pose& pose)
{
    if (!m_pMotion)
        return;
    Handle<Actor> self(this);
    pose.Pos += m_pMotion->GetBasePoseDelta(self).Pos;
}

void Actor::UpdateMotionCenter(Pose& pose) const
{
    const ActorEventMotion* pMotion = m_pMotion;
    if (!pMotion || pMotion->m_nRunState != 1 || pMotion->GetClass() != ActorEventClassID::kSwim)
        return;
    const auto& swim = static_cast<const ActorEventMotionSwim&>(*pMotion);
    f32 angle = swim.m_fRoll;
    if (const ActorEventActionMidblend* pMidblend = StartedMidblend())
        angle = NormaliseAngle(angle + swim.m_fRollBlend * pMidblend->GetT());
    pose.Qrot.Rotate(Y_AXIS, -angle);
}

// ---------------------------------------------------------------------------------------------
// Composing the state's animations

void Actor::CompositeAnim(DOFcompositor& dc, const Animation* pAnim, f32 fWeight)
{
    dc.m_fWeight = fWeight;
    if (pAnim)
        pAnim->CompositeDOF(dc);
}

void Actor::CompositeAnimState(DOFcompositor& dc, int iSkeleton, const AnimStateContext& asc, f32 fWeight)
{
    const AnimContext* pAC = asc.m_pAC;
    const Animation* pMain = pAC ? LoadedAnimation(iSkeleton, pAC->mAnim) : nullptr;
    if (!pMain)
        return;
    // The blend of each axis on the side of its weight, when that side has a loadable animation.
    f32 u[2];
    const Animation* apBlend[2] = {nullptr, nullptr};
    int n = 0;
    for (int i = 0; i < 2; ++i)
    {
        // A weight beyond 1 (adjusting may give one, reported) composites as 1.
        const f32 b = std::clamp(asc.m_afBlendAdjusted[i], -1.0f, 1.0f);
        apBlend[i] = b != 0.0f ? LoadedAnimation(iSkeleton, pMain->BlendAnims[2 * i + (b > 0.0f ? 1 : 0)]) : nullptr;
        u[i] = apBlend[i] ? b : 0.0f;
        n += apBlend[i] ? 1 : 0;
    }
    // Weights that, composited one after another over what the bones hold, give the main
    // animation and its blends their shares of the weight.
    f32 m = fWeight;
    if (fWeight < 1.0f && n == 1)
    {
        const int j = u[0] != 0.0f ? 0 : 1;
        const f32 a = std::fabs(u[j]);
        m = fWeight * (1.0f - a) / (1.0f - fWeight * a);
        u[j] = std::copysign(fWeight * a, u[j]);
    }
    else if (fWeight < 1.0f && n == 2)
    {
        const f32 a0 = std::fabs(u[0]);
        const f32 a1 = std::fabs(u[1]);
        const f32 u1 = fWeight * a1;
        const f32 u0 = fWeight * (1.0f - a1) * a0 / (1.0f - fWeight * a1);
        m = fWeight * (1.0f - a1) * (1.0f - a0) / ((1.0f - u0) * (1.0f - fWeight * a1));
        u[0] = std::copysign(u0, u[0]);
        u[1] = std::copysign(u1, u[1]);
    }
    dc.m_fTime = pAC->mTime;
    dc.m_Flags = Flags(pAC->mFlags.TestFlags(AnimContext::Mirrored) ? u32(DOFcompositor::Mirrored) : 0u);
    CompositeAnim(dc, pMain, m);
    for (int i = 0; i < 2; ++i)
        if (apBlend[i])
            CompositeAnim(dc, apBlend[i], std::fabs(u[i]));
}

void Actor::CompositeDOF(DOFcompositor& dc) const
{
    if (!m_pCurrASC || !IsDynamic())
    {
        Entity::CompositeDOF(dc);
        return;
    }
    AnimContext* pAC = m_pCurrASC->m_pAC;
    if (pAC && pAC->mAnim >= 0)
    {
        f32 fWeight = 1.0f;
        const f32 fOwnTime = pAC->mTime;
        if (const ActorEventAction* pBlend = StartedBlend())
        {
            fWeight = 1.0f - pBlend->GetT();
            // A cutback shows the new animation where it will be once the cut is over.
            if (pBlend->GetClass() == ActorEventClassID::kCutback)
                pAC->mTime = static_cast<const ActorEventActionCutback*>(pBlend)->m_fAnimTime;
        }
        CompositeAnimState(dc, mSkel, *m_pCurrASC, fWeight);
        pAC->mTime = fOwnTime;
    }
    if (!sm_pCapturedPose)
        BaseObject::CompositeDOF(dc);
}

void Actor::CalculateMatrices()
{
    if (!m_pCurrASC || !IsDynamic() || mGeneralFlags.TestFlags(GF_SIMPLE_MOVEMENT))
    {
        Entity::CalculateMatrices();
        return;
    }
    const Skeleton* pSkeleton = GetSkeleton();
    const int nBones = pSkeleton ? pSkeleton->Bones.Count() : 0;
    if (nBones <= 0 || nBones > kMaxBones)
        return;
    ActorCapturedPose* pCapture = sm_pCapturedPose;
    if (pCapture && pCapture->m_nBones < nBones)
        return;
    Pose* poses = pCapture ? pCapture->m_pPoses : entityPoses;
    // Every bone starts from its rest pose; while a transition or cutback blends, from the capture
    // instead (a capture of fewer bones, read from an older record, leaves the rest at rest).
    CopyReferencePoses(*pSkeleton, GetBoneSet(), poses, nBones);
    const ActorEventAction* pBlend = StartedBlend();
    const ActorCapturedPose* pFrom = pBlend ? BlendOf(*pBlend).m_pCapturedPose : nullptr;
    for (int i = 0; pFrom && i < nBones && i < pFrom->m_nBones; ++i)
        poses[i] = pFrom->m_pPoses[i];
    // While a transition or cutback blends, the base pose alone places the root.
    const int nFirst = pBlend ? 1 : 0;
    DOFcompositor dc{Flags(0), entityDOFs, FillBoneDOFs(*pSkeleton, poses, nFirst, nBones, entityDOFs), 0.0f, 0.0f};
    CompositeDOF(dc);
    if (m_pMotion)
        UpdateMotionCenter(poses[0]);
    if (pCapture)
        return;
    const Matrix3* pMatrices = MatrixStorage();
    if (!pMatrices)
        return;
    Pose base = m_BasePose;
    UpdateMotionBase(base);
    if (nFirst == 1)
        UpdateMotionCenter(base);
    Matrix3 root = Matrix3::FromPose(base);
    root.Scale(Scale());
    ChainMatrices(*pSkeleton, root, poses, nFirst);
    m_LastCP = pMatrices[0].GetTransform();
    m_bLastCPValid = 1;
}

// ---------------------------------------------------------------------------------------------
// Captures

ActorCapturedPose* Actor::CapturePose(bool bWithoutMotion)
{
    VEK_ASSERT(!sm_pILC);
    UpdateBlends();
    Pose base;
    CalcBasePose(base);
    SetBasePoseWS(base);
    auto* pCapture = new ActorCapturedPose;
    const Skeleton* pSkeleton = GetSkeleton();
    const int nBones = pSkeleton ? pSkeleton->Bones.Count() : 0;
    if (nBones <= 0 || nBones > kMaxBones || !pCapture->AllocatePoses(nBones))
        return pCapture;
    sm_pCapturedPose = pCapture;
    CalculateMatrices();
    sm_pCapturedPose = nullptr;
    // The root entry becomes the root bone's world pose; the others stay local to their parents.
    Pose& root = pCapture->m_pPoses[0];
    root.Pos = ApplyMirrorScale(root.Pos, false, Scale());
    if (StartedBlend())
    {
        root = m_BasePose;
        UpdateMotionCenter(root);
        return pCapture;
    }
    Pose placed = m_BasePose;
    if (!bWithoutMotion)
        UpdateMotionBase(placed);
    Matrix3 m = Matrix3::FromPose(placed);
    m.Translate(root.Pos);
    m.Rotate(root.Qrot);
    root = m.GetTransform();
    return pCapture;
}

// ---------------------------------------------------------------------------------------------
// Mirroring and scaling

Vector3 Actor::ApplyMirrorScale(const Vector3& v, bool bMirror, f32 fScale)
{
    Vector3 out(bMirror ? -v.x : v.x, v.y, v.z);
    return fScale == 1.0f ? out : out * fScale;
}

Quat Actor::ApplyMirrorScale(const Quat& q, bool bMirror, f32)
{
    return bMirror ? Quat(-q.x, q.y, q.z, -q.w) : q;
}

Pose Actor::ApplyMirrorScale(const Pose& p, bool bMirror, f32 fScale)
{
    return Pose(ApplyMirrorScale(p.Pos, bMirror, fScale), ApplyMirrorScale(p.Qrot, bMirror, fScale));
}

// ---------------------------------------------------------------------------------------------
// Playing, warps and the fade

void Actor::PlayAnimation(const AnimContext& context, bool bInvalidate, bool bQuiet, bool bRebase)
{
    mGeneralFlags.ClearFlags(GF_DYNAMIC);
    Entity::PlayAnimation(context, bInvalidate, bQuiet, bRebase);
}

void Actor::NotifyWarp(bool b)
{
    if (!b && IsDynamic())
    {
        const Skeleton* pSkeleton = GetSkeleton();
        InitialiseState(pSkeleton && pSkeleton->m_pSettings ? pSkeleton->m_pSettings->m_nInitialState : 0);
    }
    Entity::NotifyWarp(b);
}

Handle<Camera> Actor::FollowingCamera() const
{
    const Handle<BaseController> hLink = GetController(CLASS_CAMERA_TARGET_CONTROLLER);
    return hLink.IsValid() ? static_cast<const CameraTargetController&>(*hLink).m_hCamera : Handle<Camera>();
}

f32 Actor::CalculateAlpha()
{
    const f32 a = Entity::CalculateAlpha();
    if (WhiteOut() || !IsDynamic() || m_iTimebarRefCount != 0)
        return a;
    if (mGeneralFlags.TestFlags(GF_SIMPLE_MOVEMENT))
        return 0.0f;
    return FadeForCamera(a, FollowingCamera());
}

f32 Actor::FadeForCamera(f32 a, const Handle<Camera>& hCamera) const
{
    if (!hCamera.IsValid() || !hCamera->TestFlags(1))
        return a;
    const f32 d = m_Bounds.Distance(hCamera->m_Bounds.Center());
    const f32 r = ((m_Bounds.m_vecMax - m_Bounds.m_vecMin) * 0.5f).Length();
    const f32 fReach = kFadeReach * r;
    const f32 fFade = fReach > 0.0f ? std::min(d / fReach, 1.0f) : 1.0f;
    return std::min(a, fFade);
}
