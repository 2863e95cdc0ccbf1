/*
 * Finds the actor behind the handle and its skeleton, reads the torso-twist settings registered on
 * that skeleton, and measures the built heading bone's yaw against the actor's own facing.
 */
#include "Common/actor/MovementModeZAxis.h"

#include "Common/actor/Actor.h"
#include "Common/anim/PACInfo.h"
#include "Common/anim/Skeleton.h"
#include "Common/math/MathFunctions.h"

VEK_DEFINE_ABSTRACT_CLASS(MovementModeAxis, MovementMode, "Movement Mode Axis")
VEK_DEFINE_ABSTRACT_CLASS(MovementModeZAxis, MovementModeAxis, "Movement Mode Z Axis")

bool MovementModeZAxis::GetTorsoTwist(const Handle<AnimObject>& hActor, f32& fHeading, f32& fTwist) const
{
    const auto* pActor = dynamic_cast<const Actor*>(hActor.Ptr());
    // A skeleton index that Skeletons rejects gives no answer, unlike a skeleton that has no
    // settings.
    if (!pActor || !Skeletons.Valid(pActor->GetSkeletonIdx()))
        return false;
    const auto* pInfo = static_cast<const PACTorsoTwistInfo*>(
        Skeletons[pActor->GetSkeletonIdx()].GetPACInfo(PACTorsoTwistInfo::StaticClass.m_dwID));
    if (!pInfo)
        return true;
    const Matrix3* pBone = pActor->BuiltBoneMatrix(pInfo->m_nHeadingBone);
    if (!pBone)
        return false;
    fHeading = pBone->GetRotation().GetEuler(Z_AXIS);
    fTwist = NormaliseAngle(pActor->m_qDirection.GetEuler(Z_AXIS) - fHeading);
    return true;
}
