// The actor's pose: the base pose of a step, pose captures, the motions' displacement, and
// mirrored and scaled poses.

#include "Common/actor/Actor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "Common/anim/Skeleton.h"

bool Actor::CalcBasePose(Pose& out)
{
    out = m_BasePose;
    return true;
}

void Actor::UpdateBlends()
{
    ActorEventAction* pAction = m_pAction;
    if (!m_pCurrASC || !pAction || !pAction->IsStarted() || pAction->GetClass() != ActorEventClassID::kMidblend)
        return;
    const auto& midblend = static_cast<const ActorEventActionMidblend&>(*pAction);
    const f32 s = 1.0f - midblend.GetT();
    for (int i = 0; i < 2; ++i)
        m_pCurrASC->m_afBlend[i] = m_pCurrASC->m_afBlendAdjusted[i] =
            midblend.m_afFromBlend[i] + (midblend.m_afToBlend[i] - midblend.m_afFromBlend[i]) * s;
    AdjustBlendWeights(m_pCurrASC->m_afBlendAdjusted);
}

ActorCapturedPose* Actor::CapturePose(bool bWithoutMotion)
{
    auto* pCapture = new ActorCapturedPose;
    const Matrix3* pMatrices = Matrices();
    const int nBones = pMatrices ? MatrixCount() : 0;
    if (!pCapture->AllocatePoses(nBones > 0 ? nBones : 1))
        return pCapture;
    Pose root = m_BasePose;
    if (nBones > 0)
    {
        Matrix3 m = pMatrices[0];
        m.RemoveScale();
        root = m.GetTransform();
    }
    if (!bWithoutMotion)
        UpdateMotionBase(root);
    pCapture->m_pPoses[0] = root;
    // Each other bone relative to its parent, or to the scaled base for a bone without one.
    Matrix3 base = Matrix3::I;
    base.SetRotation(m_BasePose.Qrot);
    base.SetTranslation(m_BasePose.Pos);
    base.Scale(Scale());
    const Skeleton* pSkeleton = GetSkeleton();
    for (int i = 1; i < nBones; ++i)
    {
        const int parent = pSkeleton->Bones[i].Parent;
        Matrix3 local;
        local.InvertOrthogonal(parent >= 0 && parent < i ? pMatrices[parent] : base);
        local.Multiply(pMatrices[i]);
        pCapture->m_pPoses[i] = local.GetTransform();
    }
    return pCapture;
}

void Actor::UpdateMotionBase(Pose& pose)
{
    if (!m_pMotion)
        return;
    Handle<Actor> self(this);
    pose.Pos += m_pMotion->GetBasePoseDelta(self).Pos;
}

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
