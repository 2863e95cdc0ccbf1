/*
 * Builds an animated object's bone matrices, plays and advances its major animation, and places,
 * snaps and stores the object. Matrices() goes through PrepareMatrices, which calls AllocMatrices
 * when the storage no longer fits the skeleton and calls CalculateMatrices when GF_MATRICES_VALID
 * is clear. CalculateMatrices fills the shared entityPoses scratch with reference poses, points
 * entityDOFs descriptors into it, lets CompositeDOF write the animated channels through them, then
 * ChainMatrices turns the poses into world matrices. Only ChainMatrices sets GF_MATRICES_VALID,
 * and anything that moves the pose or the animation time clears it. Animate leads to
 * UpdateAnimContext, which advances the time, fires events and handles an animation's end by
 * holding, running on or looping.
 */
#include "Common/anim/AnimObject.h"

#include <cmath>
#include <new>
#include <string>

#include "Common/anim/ManipulationServices.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"
#include "Common/object/Inventory.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarTypes.h"

VEK_DEFINE_ABSTRACT_CLASS(AnimObject, BaseObject, "Animated object")

Pose entityPoses[AnimObject::kMaxBones];
// FillBoneDOFs writes at most one position and one rotation descriptor per bone, so twice
// kMaxBones bounds its output.
DOFdescriptor entityDOFs[2 * AnimObject::kMaxBones];

// An animation index of -1 selects no animation, so CompositeDOF composes nothing and ReAnchor
// returns early until one is played.
AnimObject::AnimObject()
    : m_BasePose(Pose::I), m_CapturedCentrePose(Pose::I), mSkel(kNoSkeleton), mGeneralFlags(0), mSpecificFlags(0),
      mMajorAnim{0.0f, -1, Flags16(0)}, mMeshSet(0)
{
}

AnimObject::~AnimObject()
{
    // This also frees the matrices of an object that was never Destroyed; ReleaseMatrices nulls
    // the pointer, so freeing here again after Destroy deletes nothing twice.
    delete[] mMatrices;
}

void AnimObject::Destroy()
{
    ReleaseMatrices();
    BaseObject::Destroy();
}

void AnimObject::ReleaseMatrices()
{
    delete[] mMatrices;
    mMatrices = nullptr;
    m_nMatrices = 0;
    // Reset so that, once the skeleton changes, a new reason for not building is reported again.
    m_bUnbuiltReported = false;
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
}

void AnimObject::Animate(float dt)
{
    UpdateAnimContext(mMajorAnim, dt);
}

void AnimObject::SendSelf(u32 id, Var* param)
{
    MessageSend(Handle<ControlledObject>(this), id, param, false);
}

// ---------------------------------------------------------------------------------------------
// Bone matrices

bool AnimObject::AllocMatrices()
{
    // The old storage is freed first, so every failing return below leaves a null pointer and a
    // count of 0, which MatricesFit reads as not fitting.
    delete[] mMatrices;
    mMatrices = nullptr;
    m_nMatrices = 0;
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    // Placed without a skeleton, or of one the animation project refused (its refusal named the
    // skeleton once for all its objects): nothing to build, and nothing more to say.
    if (mSkel == kNoSkeleton || (Skeletons.Valid(mSkel) && Skeletons[mSkel].m_bRefused))
        return false;
    const std::string problem = UnbuiltReason();
    if (!problem.empty())
    {
        // Reported once: an unbuilt object is asked for its bones every frame.
        if (!m_bUnbuiltReported)
            ErrorDialog((IdentityText() + " builds nothing: " + problem).c_str(), __FILE__, __LINE__);
        m_bUnbuiltReported = true;
        return false;
    }
    const int nBones = Skeletons[mSkel].Bones.Count();
    // With nothrow a failed allocation yields null; the object then returns false without a
    // report.
    mMatrices = new (std::nothrow) Matrix3[nBones];
    m_nMatrices = mMatrices ? nBones : 0;
    return mMatrices != nullptr;
}

std::string AnimObject::UnbuiltReason() const
{
    if (!Skeletons.Valid(mSkel))
        return "its skeleton " + std::to_string(mSkel) + " is not one of the animation project's " +
               std::to_string(Skeletons.Count());
    const Skeleton& skeleton = Skeletons[mSkel];
    const std::string name = std::string("its skeleton '") + skeleton.GetName() + "'";
    // The scratch arrays hold kMaxBones poses, so a skeleton of 65 bones is refused here rather
    // than overrunning them.
    if (skeleton.Bones.Count() > kMaxBones)
        return name + " has more bones than an animated object can build (" + std::to_string(kMaxBones) + ")";
    if (skeleton.Bones.Count() == 0)
        return name + " has no bones";
    return std::string();
}

bool AnimObject::MatricesFit() const
{
    // Comparing the bone count makes storage built for an earlier skeleton unfit, so the next
    // PrepareMatrices reallocates it.
    return mMatrices && Skeletons.Valid(mSkel) && Skeletons[mSkel].Bones.Count() == m_nMatrices;
}

bool AnimObject::PrepareMatrices()
{
    // AllocMatrices runs only when the current storage does not fit.
    if (!MatricesFit() && !AllocMatrices())
        return false;
    if (!mGeneralFlags.TestFlags(GF_MATRICES_VALID))
        CalculateMatrices();
    return true;
}

Matrix3* AnimObject::Matrices()
{
    return PrepareMatrices() ? mMatrices : nullptr;
}

int AnimObject::GetBoneSet() const
{
    // mMeshSet is unsigned, so only the upper bound needs checking.
    if (!Skeletons.Valid(mSkel) || mMeshSet >= Skeletons[mSkel].MeshSets.Count())
        return -1;
    return Skeletons[mSkel].MeshSets[mMeshSet].mBoneSet;
}

void AnimObject::CopyReferencePoses(const Skeleton& skel, int nBoneSet, Pose* poses, int nBones)
{
    // An invalid set falls back to set 0 only when the skeleton has no mesh sets and at least one
    // bone set. For example, -1 with 0 mesh sets and 2 bone sets gives set 0, and -1 with 1 mesh
    // set gives no set.
    if (nBoneSet < 0 || nBoneSet >= skel.BoneSets.Count())
        nBoneSet = skel.MeshSets.Count() == 0 && skel.BoneSets.Count() > 0 ? 0 : -1;
    const int nPoses = nBoneSet >= 0 ? skel.BoneSets[nBoneSet].Poses.Count() : 0;
    // A set with 10 poses on 12 bones leaves bones 10 and 11 at the identity.
    for (int i = 0; i < nBones; ++i)
        poses[i] = i < nPoses ? skel.BoneSets[nBoneSet].Poses[i] : Pose::I;
}

int AnimObject::FillBoneDOFs(const Skeleton& skel, Pose* poses, int nFirst, int nBones, DOFdescriptor* dofs)
{
    int n = 0;
    for (int i = nFirst; i < nBones; ++i)
        if (skel.Bones[i].mFlags.TestFlags(Bone::PositionAnimated))
            dofs[n++] = DOFdescriptor{&poses[i].Pos, u32(i), DOFKind::kPosition};
    for (int i = nFirst; i < nBones; ++i)
        if (skel.Bones[i].mFlags.TestFlags(Bone::RotationAnimated))
            dofs[n++] = DOFdescriptor{&poses[i].Qrot, u32(i), DOFKind::kRotation};
    return n;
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
}

void AnimObject::CalculateMatrices()
{
    // MatrixStorage allocates if needed and is null for an object that cannot be built, so the
    // skeleton indexed below is valid.
    if (!MatrixStorage())
        return;
    const Skeleton& skel = Skeletons[mSkel];
    // After MatrixStorage succeeds, this count equals the skeleton's bone count, which
    // UnbuiltReason keeps at or below kMaxBones.
    const int nBones = m_nMatrices;
    CopyReferencePoses(skel, GetBoneSet(), entityPoses, nBones);
    // With GF_ROOT_NOT_ANIMATED, bone 0 gets no descriptors and ChainMatrices starts at bone 1, so
    // matrix 0 stays the scaled base pose.
    const int nFirst = mGeneralFlags.TestFlags(GF_ROOT_NOT_ANIMATED) ? 1 : 0;
    // Weight and time start at 0 and are set only when a major animation is playable.
    DOFcompositor dof{Flags(0), entityDOFs, FillBoneDOFs(skel, entityPoses, nFirst, nBones, entityDOFs), 0.0f, 0.0f};
    CompositeDOF(dof);

    Matrix3 base = PoseMatrix(m_BasePose);
    base.Scale(Scale());
    ChainMatrices(skel, base, entityPoses, nFirst);
}

void AnimObject::ChainMatrices(const Skeleton& skel, const Matrix3& root, const Pose* poses, int nFirst)
{
    // Matrix 0 is set even when nFirst is 1. When nFirst is 0, bone 0 has no earlier parent, so it
    // is recomputed from root moved by its own pose.
    mMatrices[0] = root;
    for (int i = nFirst; i < m_nMatrices; ++i)
    {
        // A parent that does not come before its bone (the project may store one) counts as
        // none: the bone hangs from the root.
        const int parent = skel.Bones[i].Parent;
        Matrix3& m = mMatrices[i];
        // Requiring parent < i means the parent's matrix is already built in this pass. For
        // example, bone 3 with parent 5 hangs from root.
        m = parent >= 0 && parent < i ? mMatrices[parent] : root;
        m.Translate(poses[i].Pos);
        m.Rotate(poses[i].Qrot);
        // Controllers see bone i after its own pose is applied and before any later child copies
        // it.
        for (Handle<BaseController> c = GetFirstController(); c.IsValid(); c = c->GetNext())
            c->CompositeMatrices(mMatrices, i);
    }
    // The flag is set only after every bone is built, and the inventory is updated after that, so
    // carried objects never read a half-built array.
    mGeneralFlags.SetFlags(GF_MATRICES_VALID);
    UpdateInventory();
}

void AnimObject::UpdateInventory()
{
    if (!mFlags.TestFlags(HAS_CHILDREN) || !mMatrices)
        return;
    // Each further search starts after the previous controller's successor, and the IsA check
    // guards the static_cast.
    for (Handle<BaseController> c = GetController(CLASS_INVENTORY_PARENT_CONTROLLER); c.IsValid();
         c = GetController(CLASS_INVENTORY_PARENT_CONTROLLER, c->GetNext()))
        if (c->IsA(CLASSOF(InventoryParentLink)))
            static_cast<InventoryParentLink&>(*c).UpdateInventory(mMatrices);
}

// ---------------------------------------------------------------------------------------------
// Animations

const Animation* AnimObject::LoadedAnimation(int nSkeleton, int index)
{
    if (!Skeletons.Valid(nSkeleton) || index < 0 || index >= Skeletons[nSkeleton].Animations.Count())
        return nullptr;
    const ResourceHandle& h = Skeletons[nSkeleton].Animations[index];
    // A null handle, a failed lock or a resource of another class each give null.
    Resource* p = h.IsValid() ? h->Lock() : nullptr;
    return p && p->IsA(CLASSOF(Animation)) ? static_cast<const Animation*>(p) : nullptr;
}

const Animation* AnimObject::AnimationAt(int index) const
{
    return LoadedAnimation(mSkel, index);
}

const Animation* AnimObject::MajorAnimation() const
{
    return AnimationAt(mMajorAnim.mAnim);
}

void AnimObject::CompositeDOF(DOFcompositor& dof) const
{
    // Without a playable major animation nothing composes: the bones keep their reference poses.
    const Animation* pAnim = MajorAnimation();
    if (!pAnim)
        return;
    dof.m_fWeight = 1.0f;
    dof.m_fTime = pAnim->BlockTime(mMajorAnim.mTime);
    dof.m_Flags = Flags(mMajorAnim.mFlags.TestFlags(AnimContext::Mirrored) ? u32(DOFcompositor::Mirrored) : 0u);
    pAnim->CompositeDOF(dof);
    // The base object's compositing runs after the animation's, so it acts on the values the
    // animation wrote.
    BaseObject::CompositeDOF(dof);
}

Pose AnimObject::GetAnimPose(int nSkeleton, const AnimContext& context, f32 scale)
{
    const Animation* pAnim = LoadedAnimation(nSkeleton, context.mAnim);
    if (!pAnim)
        return Pose::I;
    Pose pose = pAnim->GetPose(context);
    // Only the position is scaled; the rotation is left as sampled.
    pose.Pos = pose.Pos * scale;
    return pose;
}

void AnimObject::PlayAnimation(const AnimContext& context, bool bInvalidate, bool bQuiet, bool bRebase)
{
    // The old pose is built before the change, so the handler of 0x3000D and a direct ReAnchor
    // read bone 0 where the old animation left it; the valid flag is still set for that pose.
    PrepareMatrices();
    if (!bQuiet)
        SendSelf(MSG_ANIMATION_CHANGING);
    mMajorAnim = context;
    if (!bQuiet)
        SendSelf(MSG_ANIMATION_CHANGED);
    else if (bRebase)
        ReAnchor();
    if (bInvalidate)
        mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    // The start message is sent even for a quiet change.
    SendSelf(MSG_ANIMATION_STARTED);
}

void AnimObject::ReAnchor()
{
    // An object with a parent is not re-anchored, and neither is one without a major animation.
    if (mFlags.TestFlags(HAS_PARENT) || mMajorAnim.mAnim < 0)
        return;
    const Matrix3* pMatrices = Matrices();
    if (!pMatrices)
        return;
    const Pose start = GetAnimPose(mSkel, AnimContext{0.0f, mMajorAnim.mAnim, mMajorAnim.mFlags}, 1.0f);
    // The inverse of the start pose has the conjugate rotation and the position -start.Pos turned
    // back by that rotation, so base times start gives back bone 0's current matrix. For example,
    // with no rotation, start at (0,0,1) and bone 0 at (5,0,1) give a base at (5,0,0).
    const Quat back = start.Qrot.GetConjugate();
    Matrix3 inverse = Matrix3::I;
    inverse.SetRotation(back);
    inverse.SetTranslation(inverse.TransformVector(-start.Pos));
    Matrix3 b = pMatrices[0];
    b.Multiply(inverse);
    // The scale is removed because CalculateMatrices applies Scale() to the base pose again.
    b.RemoveScale();
    m_BasePose = b.GetTransform();
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    // The base class is called directly, so this override's normalising and centre capture are
    // skipped.
    BaseObject::SetTransform(m_BasePose, false);
}

void AnimObject::UpdateAnimContext(AnimContext& context, float dt)
{
    // A held context does not advance; while held, the sense message is sent on every update.
    if (context.mFlags.TestFlags(AnimContext::Held))
    {
        SendSelf(MSG_SENSE_ANIMATION_HELD);
        return;
    }
    const Animation* pAnim = AnimationAt(context.mAnim);
    if (!pAnim)
        return;
    const f32 t0 = context.mTime;
    // Each path past this point changes or may change the time, so the bones are marked out of
    // date first.
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    context.mTime = t0 + dt;
    const bool bLoops = pAnim->TestFlags(Animation::Loops);
    // An animation that will hold at its end: the span that reaches the end takes in an event at
    // its very end (once: the span held at the end afterwards is empty).
    const bool bHolds = !bLoops && PauseOnAnimEnd();
    // Reaching the duration exactly still counts as inside. With bHolds, the end event fires here,
    // and the later held span from duration to duration is empty.
    if (context.mTime <= pAnim->mDuration)
    {
        ProcessAnimEvents(context.mAnim, t0, context.mTime, bHolds && context.mTime == pAnim->mDuration);
        return;
    }
    // Only the major context sends the end messages and ends a state animation; other contexts
    // just hold, run on or loop.
    const bool bMajor = context.mAnim == mMajorAnim.mAnim;
    if (bMajor)
    {
        SendSelf(MSG_SENSE_ANIMATION_ENDED, new VarInt(context.mAnim));
        SendSelf(MSG_ANIMATION_ENDED);
        if (mGeneralFlags.TestFlags(GF_STATE_ANIM))
            EndStateAnimation(context.mAnim);
    }
    if (bHolds)
    {
        context.mFlags.SetFlags(AnimContext::Held);
        context.mTime = pAnim->mDuration;
        ProcessAnimEvents(context.mAnim, t0, context.mTime, true);
        return;
    }
    if (!bLoops)
    {
        // Runs on past its end.
        ProcessAnimEvents(context.mAnim, t0, context.mTime);
        return;
    }
    // Events are fired up to the overshooting time. For example, duration 2, t0 1.8 and dt 0.5
    // give the span from 1.8 to 2.3.
    ProcessAnimEvents(context.mAnim, t0, context.mTime);
    // What is left of the step when an event handler moved the time; the overshoot itself is
    // not carried into the next pass.
    const f32 rest = dt - (context.mTime - t0);
    if (bMajor)
        PlayAnimation(AnimContext{0.0f, context.mAnim, context.mFlags}, false, false, false);
    context.mTime = 0.0f;
    // Only a moved time leaves anything to play (an animation of no length would loop forever).
    if (rest != 0.0f)
        UpdateAnimContext(context, rest);
}

void AnimObject::EndStateAnimation(int nAnim)
{
    const ManipulationServices& services = ManipulationServices::Get();
    // A manipulate-animation controller is ended through the services. Otherwise a manipulation
    // controller is destroyed only when it plays this animation, and the state machine is told to
    // step on.
    if (Handle<BaseController> mac = GetController(CLASS_MANIPULATE_ANIM_CONTROLLER); mac.IsValid())
        services.AnimEnd(mac);
    else
    {
        Handle<BaseController> manip = GetController(CLASS_MANIPULATE_OBJECT_CONTROLLER);
        if (manip.IsValid() && services.ManipAnimation(manip) == nAnim)
            manip->Destroy();
        SendSelf(MSG_STATE_ANIMATION_ENDED);
    }
    mGeneralFlags.ClearFlags(GF_STATE_ANIM);
}

// ---------------------------------------------------------------------------------------------
// Poses

void AnimObject::SetTransform(const Pose& pose, bool bNoAttach)
{
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    m_BasePose = pose;
    // The rotation is normalised on the stored copy, so the base object also receives a unit
    // rotation.
    m_BasePose.Qrot.Normalise();
    BaseObject::SetTransform(m_BasePose, bNoAttach);
    // The valid flag was just cleared, so this capture rebuilds the bones at the new pose.
    CaptureCentrePose();
}

void AnimObject::CaptureCentrePose()
{
    const Matrix3* pMatrices = Matrices();
    if (!pMatrices)
    {
        m_CapturedCentrePose = m_BasePose;
        return;
    }
    Matrix3 m = pMatrices[0];
    m.RemoveScale();
    m_CapturedCentrePose = m.GetTransform();
}

Pose AnimObject::GetRefPose(int index)
{
    const Matrix3* pMatrices = Matrices();
    Vector3 offset;
    // The skeleton is indexed only when the matrices exist, which requires a valid skeleton.
    // GetRefPoint returns the bone and writes the offset.
    const int bone = pMatrices ? Skeletons[mSkel].GetRefPoint(index, offset) : -1;
    if (bone < 0 || bone >= m_nMatrices)
        return m_BasePose;
    Matrix3 m = pMatrices[bone];
    // The offset is transformed with the scale still in the matrix; the rotation is taken only
    // after the scale is removed.
    const Vector3 at = m.TransformPoint(offset);
    m.RemoveScale();
    return Pose(at, m.GetRotation());
}

AxisAlignedBoundingBox AnimObject::CalculateBounds()
{
    return AxisAlignedBoundingBox{m_BasePose.Pos, m_BasePose.Pos};
}

void AnimObject::NotifyWarp(bool b)
{
    BaseObject::NotifyWarp(b);
}

void AnimObject::SnapToPose(const Pose& pose, Handle<SceneBase> scene, u32 dwRootID)
{
    // The actor leaves dynamic movement before it is placed. The bones are then invalidated again
    // and the centre pose recaptured after joining the scene and the warp notice.
    MakeNonDynamic();
    SetTransform(pose, false);
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    AddToScene(scene, dwRootID);
    NotifyWarp(false);
    CaptureCentrePose();
}

void AnimObject::SnapToObject(Handle<BaseObject> other, u32 dwRootID)
{
    // Snapping onto itself is ignored.
    if (other.IsNull() || other.Ptr() == this)
        return;
    SnapToPose(other->Transform(), other->GetScene(), dwRootID);
}

void AnimObject::SnapToObject(Handle<BaseObject> other)
{
    if (other.IsValid())
        SnapToObject(other, u32(other->SceneRootID()));
}

// ---------------------------------------------------------------------------------------------
// Record

bool AnimObject::NumbersInReach() const
{
    return BaseObject::NumbersInReach() && InReach(m_CapturedCentrePose) && std::isfinite(mMajorAnim.mTime);
}

void AnimObject::Serialize(Archive& ar)
{
    // On writing, the current version is stored. On reading, it is overwritten by the stored one,
    // and a version 0 record skips everything but the clean-up below.
    u32 dwVersion = kRecordVersion;
    ar.Serialize(dwVersion);
    if (dwVersion < 1)
        ErrorDialog("Unknown version in AnimObject::Serialize()", __FILE__, __LINE__);
    else
    {
        BaseObject::Serialize(ar);
        m_BasePose.Pos.Serialize(ar);
        m_BasePose.Qrot.Serialize(ar);
        ar.Serialize(mMajorAnim.mAnim);
        ar.Serialize(mMajorAnim.mTime);
        mMajorAnim.mFlags.Serialize(ar);
        ar.Serialize(mSkel);
        ar.Serialize(mMeshSet);
        // Two zero words are written; on reading, the stored words are discarded.
        u16 awReserved[2] = {0, 0};
        ar.Serialize(awReserved, 2, 2);
        mGeneralFlags.Serialize(ar);
        mSpecificFlags.Serialize(ar);
    }
    if (dwVersion >= 2)
    {
        m_CapturedCentrePose.Pos.Serialize(ar);
        m_CapturedCentrePose.Qrot.Serialize(ar);
    }
    if (!ar.IsLoading())
        return;
    // The centre pose of an older record is the base pose matrix moved by bone 0 of the stored
    // animation's first frame, at the object's scale.
    if (dwVersion < 2)
    {
        // Where bone 0 of the stored animation's first frame stands on the base pose.
        Matrix3 m = PoseMatrix(m_BasePose);
        const Pose first = GetAnimPose(mSkel, AnimContext{0.0f, mMajorAnim.mAnim, mMajorAnim.mFlags}, Scale());
        m.Translate(first.Pos);
        m.Rotate(first.Qrot);
        m_CapturedCentrePose = m.GetTransform();
    }
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    // A mesh set that the loaded skeleton lacks, or any mesh set without a valid skeleton, becomes
    // 0.
    if (!Skeletons.Valid(mSkel) || mMeshSet >= Skeletons[mSkel].MeshSets.Count())
        mMeshSet = 0;
    // A new skeleton may have come with the record.
    ReleaseMatrices();
}
