// Questions the transition machinery asks of the animation data without playing anything: root
// poses and root movement, anchor-point movement between anchor events, where the base must stand
// for an anchor point to land on a world point, the next anchor event, the mirror of an anchor
// point, and the friction of a contact's surface.

#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorAnchor.h"
#include "Common/actor/Evaluator.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/effects/ContactMaterial.h"

namespace
{
// A sum of friction weights this close to 0 is none, this close to 1 is whole.
constexpr f32 kFrictionEpsilon = 0.00001f;

bool InRange(f32 v, f32 lo, f32 hi)
{
    return v >= lo && v <= hi;
}

// The slot in BlendAnims of the axis's animation on the weight's side; -1 for a weight of 0.
int BlendSlot(int iAxis, f32 w)
{
    if (w == 0.0f)
        return -1;
    return 2 * iAxis + (w > 0.0f ? 1 : 0);
}

// The animation index of the axis's blend on the weight's side; -1 for none.
int BlendIndex(const Animation& anim, int iAxis, f32 w)
{
    const int iSlot = BlendSlot(iAxis, w);
    return iSlot >= 0 ? anim.BlendAnims[iSlot] : -1;
}

// p moved toward q by the fraction f; the rotation along the shorter arc when bNear.
Pose BlendToward(const Pose& p, const Pose& q, f32 f, bool bNear)
{
    return Pose(p.Pos + (q.Pos - p.Pos) * f, bNear ? p.Qrot.SlerpNear(q.Qrot, f) : p.Qrot.Slerp(q.Qrot, f));
}

// The anchor event at index i of the animation; null outside its list or for another class.
const AnchorEvent* AnchorAt(const Animation& anim, int i)
{
    if (i < 0 || i >= anim.m_apEvent.Count() || !anim.m_apEvent[i] || anim.m_apEvent[i]->ClassID() != EventClassID::kAnchor)
        return nullptr;
    return static_cast<const AnchorEvent*>(anim.m_apEvent[i]);
}

// Where the animation places its anchor point at the event (slot -1) or, for a blend slot, where
// that blend animation places it; the root for no event.
Vector3 AnchorPosition(const AnchorEvent* pEvent, int iSlot)
{
    if (!pEvent)
        return Vector3::Zero;
    return iSlot < 0 ? pEvent->m_vA : pEvent->m_avA[iSlot];
}
} // namespace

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

bool GetBlendedFrictionAngles(const ActorAnchor& anchor, f32* pfAngleA, f32* pfAngleB)
{
    f32 a = 0.0f, b = 0.0f, total = 0.0f;
    for (int i = 0; i < anchor.m_aLayers.Count(); ++i)
    {
        const ActorAnchorLayer& layer = anchor.m_aLayers[i];
        ContactMaterial material;
        if (!ContactMaterial::Read(layer.m_hMaterial, material) || !material.m_bFriction)
            continue;
        a += layer.m_fFrictionWeight * material.m_fStaticFrictionAngle;
        b += layer.m_fFrictionWeight * material.m_fDynamicFrictionAngle;
        total += layer.m_fFrictionWeight;
    }
    const bool bAny = std::fabs(total) >= kFrictionEpsilon;
    // A whole weight is normalised; a partial one stays a weighted sum.
    if (bAny && std::fabs(total - 1.0f) < kFrictionEpsilon)
    {
        a /= total;
        b /= total;
    }
    if (pfAngleA)
        *pfAngleA = bAny ? a : 0.0f;
    if (pfAngleB)
        *pfAngleB = bAny ? b : 0.0f;
    return bAny;
}

int Actor::FindNextAnchorEvent(int iSkeleton, int iAnim, int iAfter)
{
    const Animation* pAnim = LoadedAnimation(iSkeleton, iAnim);
    if (!pAnim)
        return -1;
    for (int i = iAfter + 1 > 0 ? iAfter + 1 : 0; i < pAnim->m_apEvent.Count(); ++i)
        if (AnchorAt(*pAnim, i))
            return i;
    if (!pAnim->TestFlags(Animation::Loops))
        return -1;
    for (int i = 0; i < pAnim->m_apEvent.Count(); ++i)
        if (AnchorAt(*pAnim, i))
            return i;
    return -1;
}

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
    return GetBlendedDeltaPose(iSkeleton, context.m_pAC->mAnim, context.m_afBlendAdjusted, context.IsAnimMirrored());
}

Vector3 Actor::GetBlendedAnchorOffset(int iSkeleton, int iAnim, const f32* pfWeights, bool bMirrored, int iFrom,
                                      int iTo)
{
    const Animation* pAnim = LoadedAnimation(iSkeleton, iAnim);
    if (!pAnim)
        return Vector3::Zero;
    Vector3 offset = Vector3::Zero;
    if (iFrom != iTo)
    {
        const AnchorEvent* pFrom = AnchorAt(*pAnim, iFrom);
        const AnchorEvent* pTo = AnchorAt(*pAnim, iTo);
        const auto Offset = [&](int iSlot) {
            return ApplyMirrorScale(AnchorPosition(pTo, iSlot) - AnchorPosition(pFrom, iSlot), bMirrored, 1.0f);
        };
        offset = Offset(-1);
        for (int iAxis = 0; iAxis < 2; ++iAxis)
        {
            const f32 w = pfWeights[iAxis];
            if (BlendIndex(*pAnim, iAxis, w) >= 0)
                offset = offset + (Offset(BlendSlot(iAxis, w)) - offset) * std::fabs(w);
        }
    }
    // A stretch that wraps past the end takes one whole pass of the root along.
    if (iTo <= iFrom && iFrom >= 0)
        offset += GetBlendedDeltaPose(iSkeleton, iAnim, pfWeights, bMirrored).Pos;
    return offset;
}

Vector3 Actor::GetBlendedAnchorOffset(int iSkeleton, const AnimStateContext& context, int iFrom, int iTo)
{
    if (!context.m_pAC)
        return Vector3::Zero;
    return GetBlendedAnchorOffset(iSkeleton, context.m_pAC->mAnim, context.m_afBlendAdjusted,
                                  context.IsAnimMirrored(), iFrom, iTo);
}

Pose Actor::GetBasePoseFromAnchor(int iSkeleton, const AnimStateContext& context, int iEvent,
                                  const Vector3& vAnchorPos, const Vector3& vEuler, f32 fScale)
{
    const Animation* pAnim = context.m_pAC ? LoadedAnimation(iSkeleton, context.m_pAC->mAnim) : nullptr;
    // The base relative to the anchor point: minus where the animation puts the point.
    Pose local = Pose::I;
    if (pAnim)
    {
        const AnchorEvent* pEvent = AnchorAt(*pAnim, iEvent);
        const bool bMirrored = context.IsAnimMirrored();
        const auto Local = [&](int iSlot) {
            return Pose(-ApplyMirrorScale(AnchorPosition(pEvent, iSlot), bMirrored, fScale), Quat::I);
        };
        local = Local(-1);
        for (int iAxis = 0; iAxis < 2; ++iAxis)
        {
            const f32 w = context.m_afBlendAdjusted[iAxis];
            if (BlendIndex(*pAnim, iAxis, w) >= 0)
                local = BlendToward(local, Local(BlendSlot(iAxis, w)), std::fabs(w), true);
        }
    }
    Quat q;
    q.FromEuler(vEuler);
    return GetRelPose(Pose(vAnchorPos, q), local);
}

int Actor::MirrorAnchorSkel(int iSkeleton, int iAnchor)
{
    const Skeleton* pSkeleton = Skeletons.Valid(iSkeleton) ? &Skeletons[iSkeleton] : nullptr;
    if (iAnchor < 1 || !pSkeleton || iAnchor >= pSkeleton->AnchorPoints.Count())
        return iAnchor;
    const int nBone = pSkeleton->AnchorPoints[iAnchor].mBone;
    if (nBone < 0 || nBone >= pSkeleton->Bones.Count())
        return iAnchor;
    const int nMirror = pSkeleton->Bones[nBone].MirrorBone;
    if (nMirror != nBone)
    {
        for (int i = 0; i < pSkeleton->AnchorPoints.Count(); ++i)
            if (pSkeleton->AnchorPoints[i].mBone == nMirror)
                return i;
        return iAnchor;
    }
    for (int i = pSkeleton->AnchorPoints.Count() - 1; i >= 0; --i)
        if (i != iAnchor && pSkeleton->AnchorPoints[i].mBone == nBone)
            return i;
    return iAnchor;
}
