/*
 * Plays an animation as a per-bone difference laid over the matrices other controllers have built.
 * On bone 1 of a matrix build, CompositeMatrices fits both pose arrays to the owner's skeleton and
 * fills them through GeneratePoses: the reference set at time 0, the current set at the
 * controller's time. Every later bone with an earlier parent then has its parent-relative
 * transform corrected by the two sets. Both arrays are owned here and freed by FreePoses, from the
 * destructor and from Destroy.
 */
#include "Common/anim/AdditiveAnimController.h"

#include <memory>

#include "Common/anim/AnimObject.h"
#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"

VEK_DEFINE_CLASS(AdditiveAnimController, BaseController, CLASS_ADDITIVE_ANIM_CONTROLLER, "AdditiveAnimController")

AdditiveAnimController::~AdditiveAnimController()
{
    FreePoses();
}

void AdditiveAnimController::CompositeDOF(DOFcompositor& dof)
{
    for (int i = 0; i < dof.m_nDOFs; ++i)
        if (dof.m_pDOFs[i].m_nType == DOFKind::kPosition || dof.m_pDOFs[i].m_nType == DOFKind::kRotation)
            return;
    Sample(dof);
}

void AdditiveAnimController::CompositeMatrices(Matrix3* aMatrices, int nBone)
{
    // The negated comparison also skips a NaN weight, not only zero or negative ones.
    if (m_Context.mAnim < 0 || !(m_fWeight > 0.0f))
        return;
    if (nBone == 1)
    {
        if (!FitPoses())
            return;
        // The clock is set to 0 only for the reference sample and then restored; without the
        // restore, both sets would hold the time-0 pose and the change would be zero.
        const f32 time = m_Context.mTime;
        m_Context.mTime = 0.0f;
        GeneratePoses(m_pReferencePoses);
        m_Context.mTime = time;
        GeneratePoses(m_pCurrentPoses);
    }
    // The pose sets are those of the owner's current skeleton (fitted at bone 1 of this build).
    if (nBone <= 0 || nBone >= m_nPoses)
        return;
    // Only a parent with a lower index is used; a root (-1) or a parent at or after the bone
    // leaves the bone alone.
    const int parent = Skeletons[OwnerObject()->GetSkeletonIdx()].Bones[nBone].Parent;
    if (parent < 0 || parent >= nBone)
        return;
    Matrix3& m = aMatrices[nBone];
    Matrix3& p = aMatrices[parent];
    // Scale is stored as its reciprocal, so ooScale 0.5 means scale 2. Both matrices lose their
    // scale so the inverse and rotations stay rigid, and get it back at the end.
    const f32 scaleM = 1.0f / m.ooScale;
    const f32 scaleP = 1.0f / p.ooScale;
    m.SetScale(1.0f);
    p.SetScale(1.0f);

    // The bone relative to its parent, then the reference pose taken out and the current one put in.
    Matrix3 local;
    local.InvertOrthogonal(p);
    local.Translate(m.GetTranslation());
    local.Rotate(m.GetRotation());
    const Pose& ref = m_pReferencePoses[nBone];
    const Pose& cur = m_pCurrentPoses[nBone];
    local.Rotate(ref.Qrot.GetConjugate());
    local.Translate(-ref.Pos);
    local.Translate(cur.Pos);
    local.Rotate(cur.Qrot);

    // Rebuilt as the parent carrying the corrected local transform.
    m = p;
    m.Translate(local.GetTranslation());
    m.Rotate(local.GetRotation());
    m.SetScale(scaleM);
    p.SetScale(scaleP);
}

void AdditiveAnimController::GeneratePoses(Pose* aPoses) const
{
    const AnimObject* pOwner = OwnerObject();
    if (!pOwner || !Skeletons.Valid(pOwner->GetSkeletonIdx()))
        return;
    const Skeleton& skel = Skeletons[pOwner->GetSkeletonIdx()];
    const int nBoneSet = pOwner->GetBoneSet();
    // A bone set outside the skeleton gives no defaults, so every pose starts as identity; bones
    // past the set's pose count start as identity too.
    const int nDefaults = nBoneSet >= 0 && nBoneSet < skel.BoneSets.Count() ? skel.BoneSets[nBoneSet].Poses.Count() : 0;
    for (int i = 0; i < m_nPoses; ++i)
        aPoses[i] = i < nDefaults ? skel.BoneSets[nBoneSet].Poses[i] : Pose::I;

    const std::unique_ptr<DOFdescriptor[]> list(new DOFdescriptor[kMaxDescriptors]);
    int n = 0;
    // Positions fill the list first, then rotations; once kMaxDescriptors is reached the rest are
    // not sampled. For example, 600 position-animated bones leave room for only 400 rotations.
    for (int i = 0; i < m_nPoses && n < kMaxDescriptors; ++i)
        if (skel.Bones[i].mFlags.TestFlags(Bone::PositionAnimated))
            list[n++] = DOFdescriptor{&aPoses[i].Pos, u32(i), DOFKind::kPosition};
    for (int i = 0; i < m_nPoses && n < kMaxDescriptors; ++i)
        if (skel.Bones[i].mFlags.TestFlags(Bone::RotationAnimated))
            list[n++] = DOFdescriptor{&aPoses[i].Qrot, u32(i), DOFKind::kRotation};
    DOFcompositor dof{Flags(0), list.get(), n, 0.0f, 0.0f};
    Sample(dof);
}

void AdditiveAnimController::Destroy()
{
    FreePoses();
    OverlayAnimController::Destroy();
}

bool AdditiveAnimController::FitPoses()
{
    const AnimObject* pOwner = OwnerObject();
    if (!pOwner || !Skeletons.Valid(pOwner->GetSkeletonIdx()))
        return false;
    const int nBones = Skeletons[pOwner->GetSkeletonIdx()].Bones.Count();
    // The pose contents are not kept across a reallocation; they are filled before use on bone 1.
    if (nBones == m_nPoses && m_pCurrentPoses)
        return true;
    FreePoses();
    m_pCurrentPoses = new Pose[nBones];
    m_pReferencePoses = new Pose[nBones];
    m_nPoses = nBones;
    return true;
}

void AdditiveAnimController::FreePoses()
{
    delete[] m_pCurrentPoses;
    delete[] m_pReferencePoses;
    m_pCurrentPoses = nullptr;
    m_pReferencePoses = nullptr;
    m_nPoses = 0;
}
