#include "Common/anim/AnimObject.h"

#include <new>

#include "Common/anim/Skeleton.h"
#include "Common/math/Matrix.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/object/ObjectMessageHandlers.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarArray.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"

VEK_DEFINE_ABSTRACT_CLASS(AnimObject, BaseObject, "Animated object")

namespace
{
// 0x70001: an animated object (the message's object) asks a scene object for an answer about
// its skeleton; this object answers it with 0x70002 [anim {skeleton, -1}, -1], and the answer to
// that becomes this message's result. A message that names no animated object gets nothing.
bool AnswerSkeleton(ControlledObject& self, const VarMessage& msg, Var*& result)
{
    if (!self.IsA(CLASSOF(BaseObject)))
        return false;
    Handle<AnimObject> asker;
    asker = msg.m_Object.m_hBT;
    if (asker.IsNull())
        return true;
    VarArray* param = new VarArray;
    if (param->m_apVars.Resize(2))
    {
        param->m_apVars[0] = new VarAnim(asker->m_nSkeleton, -1);
        param->m_apVars[1] = new VarInt(-1);
    }
    asker->MessageSend(Handle<ControlledObject>(&self), BaseObject::MSG_SKELETON_ANSWER, param, result, false);
    return true;
}

const ObjectMessageRegistrar s_AnswerSkeleton(BaseObject::MSG_ASK_SKELETON, AnswerSkeleton);
}

AnimObject::AnimObject()
    : m_Pose(Pose::I), m_CentrePose(Pose::I), m_nSkeleton(kNoSkeleton), mGeneralFlags(0), mSpecificFlags(0),
      mMajorAnim{0.0f, -1, Flags16(0)}, mMeshSet(0)
{
}

AnimObject::~AnimObject()
{
    delete[] m_pMatrices;
}

void AnimObject::Destroy()
{
    delete[] m_pMatrices;
    m_pMatrices = nullptr;
    m_nMatrices = 0;
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    BaseObject::Destroy();
}

bool AnimObject::AllocMatrices()
{
    const int nBones = Skeletons.Valid(m_nSkeleton) ? Skeletons[m_nSkeleton].Bones.Count() : 0;
    const int nWanted = nBones > 0 ? nBones : 1;
    if (m_pMatrices && m_nMatrices == nWanted)
        return true;
    delete[] m_pMatrices;
    m_pMatrices = new (std::nothrow) Matrix3[nWanted];
    m_nMatrices = m_pMatrices ? nWanted : 0;
    return m_pMatrices != nullptr;
}

const Matrix3* AnimObject::Matrices()
{
    if (!m_pMatrices || !mGeneralFlags.TestFlags(GF_MATRICES_VALID))
        CalculateMatrices();
    return m_pMatrices;
}

namespace
{
Matrix3 PoseMatrix(const Pose& pose)
{
    Matrix3 m = Matrix3::I;
    m.SetRotation(pose.Qrot);
    m.SetTranslation(pose.Pos);
    return m;
}

// A bone's matrix: its parent's (matrix 0 for a root or a parent not yet computed) times its
// reference pose in bone set 0 (none: the parent's frame).
Matrix3 BoneMatrix(const Skeleton& skel, const Matrix3* pMatrices, int i)
{
    const int parent = skel.Bones[i].Parent;
    Matrix3 m = pMatrices[parent >= 0 && parent < i ? parent : 0];
    if (skel.BoneSets.Count() > 0 && i < skel.BoneSets[0].Poses.Count())
        m.Multiply(PoseMatrix(skel.BoneSets[0].Poses[i]));
    return m;
}
}

void AnimObject::CalculateMatrices()
{
    if (!AllocMatrices())
        return;
    m_pMatrices[0] = PoseMatrix(m_Pose);
    m_pMatrices[0].Scale(Scale());
    if (Skeletons.Valid(m_nSkeleton))
    {
        const Skeleton& skel = Skeletons[m_nSkeleton];
        for (int i = 1; i < m_nMatrices; ++i)
            m_pMatrices[i] = BoneMatrix(skel, m_pMatrices, i);
    }
    mGeneralFlags.SetFlags(GF_MATRICES_VALID);
}

const Animation* AnimObject::MajorAnimation() const
{
    if (!Skeletons.Valid(m_nSkeleton) || mMajorAnim.mAnim < 0 || mMajorAnim.mAnim >= Skeletons[m_nSkeleton].Animations.Count())
        return nullptr;
    const ResourceHandle& h = Skeletons[m_nSkeleton].Animations[mMajorAnim.mAnim];
    Resource* p = h.IsValid() ? h->Lock() : nullptr;
    return p && p->IsA(CLASSOF(Animation)) ? static_cast<const Animation*>(p) : nullptr;
}

void AnimObject::CompositeDOF(DOFcompositor& dof) const
{
    if (const Animation* pAnim = MajorAnimation())
    {
        dof.m_fTime = mMajorAnim.mTime;
        dof.m_fWeight = 1.0f;
        dof.m_Flags = Flags(mMajorAnim.mFlags.TestFlags(AnimContext::Mirrored) ? u32(DOFcompositor::Mirrored) : 0u);
        pAnim->CompositeDOF(dof);
    }
    BaseObject::CompositeDOF(dof);
}

namespace
{
u16 MeshSetCount(u16 nSkeleton)
{
    return Skeletons.Valid(nSkeleton) ? u16(Skeletons[nSkeleton].MeshSets.Count()) : 0;
}
}

void AnimObject::Serialize(Archive& ar)
{
    u32 dwVersion = kRecordVersion;
    ar.Serialize(dwVersion);
    if (dwVersion < 1)
        ErrorDialog("Unknown version in AnimObject::Serialize()", __FILE__, __LINE__);
    else
    {
        BaseObject::Serialize(ar);
        m_Pose.Pos.Serialize(ar);
        m_Pose.Qrot.Serialize(ar);
        ar.Serialize(mMajorAnim.mAnim);
        ar.Serialize(mMajorAnim.mTime);
        mMajorAnim.mFlags.Serialize(ar);
        ar.Serialize(m_nSkeleton);
        ar.Serialize(mMeshSet);
        u16 awReserved[2] = {0, 0};
        ar.Serialize(awReserved, 2, 2);
        mGeneralFlags.Serialize(ar);
        mSpecificFlags.Serialize(ar);
    }
    if (dwVersion >= 2)
    {
        m_CentrePose.Pos.Serialize(ar);
        m_CentrePose.Qrot.Serialize(ar);
    }
    if (!ar.IsLoading())
        return;
    // Animation poses are not sampled yet: the first frame of the stored animation places the
    // root at the base pose.
    if (dwVersion < 2)
        m_CentrePose = m_Pose;
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    if (mMeshSet >= MeshSetCount(m_nSkeleton))
        mMeshSet = 0;
}

void AnimObject::SetTransform(const Pose& pose, bool bNoAttach)
{
    m_Pose = pose;
    m_Pose.Qrot.Normalise();
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    BaseObject::SetTransform(pose, bNoAttach);
}

AxisAlignedBoundingBox AnimObject::CalculateBounds()
{
    return AxisAlignedBoundingBox{m_Pose.Pos, m_Pose.Pos};
}

void AnimObject::CaptureCentrePose()
{
    m_CentrePose = m_Pose;
}

void AnimObject::NotifyWarp(bool b)
{
    BaseObject::NotifyWarp(b);
}

void AnimObject::SnapToObject(Handle<BaseObject> target)
{
    if (target.IsNull())
        return;
    SetTransform(target->Transform(), false);
    AddToScene(target->GetScene(), target->SceneRootID());
}
