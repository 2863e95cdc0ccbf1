#include "Common/actor/Evaluator.h"

#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/PhysicalConstants.h"

namespace
{
constexpr f32 kFlightStep = 0.01f;
constexpr int kMaxFlightSteps = 100000;

bool InRange(f32 v, f32 lo, f32 hi)
{
    return v >= lo && v <= hi;
}

// The animation index of the blend variant of the axis on the weight's side; -1 for none.
int BlendIndex(const Animation& anim, int iAxis, f32 w)
{
    if (w < 0.0f)
        return anim.BlendAnims[2 * iAxis];
    return w > 0.0f ? anim.BlendAnims[2 * iAxis + 1] : -1;
}

// p moved toward q by the fraction f; the rotation along the shorter arc when bNear.
Pose BlendToward(const Pose& p, const Pose& q, f32 f, bool bNear)
{
    return Pose(p.Pos + (q.Pos - p.Pos) * f, bNear ? p.Qrot.SlerpNear(q.Qrot, f) : p.Qrot.Slerp(q.Qrot, f));
}
} // namespace

Vector3 BallisticPosition(const Vector3& vStart, const Vector3& vVelocity, f32 fDrag, f32 t)
{
    const f32 g = PhysicalConstants::Gravity.z;
    Vector3 p = vStart;
    f32 e = 0.0f;
    int nSteps = 0;
    do
    {
        const f32 eNext = e + kFlightStep < t ? e + kFlightStep : t;
        const f32 dt = eNext - e;
        const f32 k = std::pow(1.0f - fDrag, eNext);
        p.x += vVelocity.x * k * dt;
        p.y += vVelocity.y * k * dt;
        p.z += (vVelocity.z + g * eNext) * dt;
        e += kFlightStep;
    } while (e < t && ++nSteps < kMaxFlightSteps);
    return p;
}

Vector3 BallisticVelocity(const Vector3& vVelocity, f32 fDrag, f32 t)
{
    const f32 k = std::pow(1.0f - fDrag, t);
    return Vector3(vVelocity.x * k, vVelocity.y * k, vVelocity.z + PhysicalConstants::Gravity.z * t);
}

void AdjustBlendWeights(f32* w)
{
    if (w[0] != 0.0f && w[1] != 0.0f)
    {
        const f32 d = 1.0f - std::fabs(w[1]);
        if (d > 0.001f)
            w[0] = w[0] / d;
        else
            w[0] = w[0] > 0.0f ? 1.0f : -1.0f;
    }
    if (!InRange(w[0], -1.001f, 1.001f))
        AssertDialog("InRange(fBlend[0], -1.001f, 1.001f)", __FILE__, __LINE__);
    if (!InRange(w[1], -1.001f, 1.001f))
        AssertDialog("InRange(fBlend[1], -1.001f, 1.001f)", __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------------------------
// The actor's animation queries

Pose Actor::GetRelPose(const Pose& a, const Pose& b)
{
    Matrix3 m = Matrix3::I;
    m.SetRotation(a.Qrot);
    m.SetTranslation(a.Pos);
    m.Translate(b.Pos);
    m.Rotate(b.Qrot);
    return m.GetTransform();
}

Pose Actor::GetBlendedAnimPose(int iSkeleton, AnimStateContext& context, f32 fTime)
{
    AnimContext* pAC = context.m_pAC;
    const Animation* pAnim = pAC ? LoadedAnimation(iSkeleton, pAC->mAnim) : nullptr;
    if (!pAnim)
        return Pose::I;
    const f32 fOwnTime = pAC->mTime;
    if (fTime >= 0.0f)
        pAC->mTime = fTime;
    Pose p = GetAnimPose(iSkeleton, *pAC, 1.0f);
    for (int iAxis = 0; iAxis < 2; ++iAxis)
    {
        const f32 w = context.m_afBlendAdjusted[iAxis];
        const int iBlend = BlendIndex(*pAnim, iAxis, w);
        if (iBlend >= 0)
            p = BlendToward(p, GetAnimPose(iSkeleton, AnimContext{pAC->mTime, s16(iBlend), pAC->mFlags}, 1.0f),
                            std::fabs(w), true);
    }
    pAC->mTime = fOwnTime;
    return p;
}

Pose Actor::GetBlendedDeltaPose(int iSkeleton, int iAnim, const f32* pfWeights, bool bMirrored)
{
    const Animation* pAnim = LoadedAnimation(iSkeleton, iAnim);
    if (!pAnim)
        return Pose::I;
    Pose p = pAnim->mPoseDelta;
    for (int iAxis = 0; iAxis < 2; ++iAxis)
    {
        const f32 w = pfWeights[iAxis];
        if (const Animation* pBlend = LoadedAnimation(iSkeleton, BlendIndex(*pAnim, iAxis, w)))
            p = BlendToward(p, pBlend->mPoseDelta, std::fabs(w), false);
    }
    return ApplyMirrorScale(p, bMirrored, 1.0f);
}

Pose Actor::GetBlendedDeltaPose(int iSkeleton, const AnimStateContext& context)
{
    if (!context.m_pAC)
        return Pose::I;
    return GetBlendedDeltaPose(iSkeleton, context.m_pAC->mAnim, context.m_afBlendAdjusted,
                               context.m_pAC->mFlags.TestFlags(AnimContext::Mirrored) != 0);
}

Vector3 Actor::GetBlendedAnchorOffset(int, const AnimStateContext&, int, int)
{
    return Vector3::Zero;
}
