// The dispatch of an animated object's animation events: which events a span of animation time
// fires, and what each class of event does.

#include "Common/anim/AnimEventServices.h"
#include "Common/anim/AnimObject.h"
#include "Common/anim/ManipulationServices.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/Matrix.h"
#include "Common/object/Class.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarMessage.h"

namespace
{
constexpr u32 kNoVocal = 0xFFFFFFFF;
// How far around the object's bounds the link search looks.
constexpr f32 kLinkSearchMargin = 100.0f;

bool IsClass(const AnimObject& obj, u32 dwClassID)
{
    return obj.DynamicClass()->m_dwID == dwClassID;
}

bool IsActor(const AnimObject& obj)
{
    const Class* actor = Class::Find(CLASS_ACTOR);
    return actor && obj.IsA(actor);
}

bool Plays(const AnimObject& obj, int nSkeleton, int nAnim)
{
    return obj.mSkel == nSkeleton && obj.mMajorAnim.mAnim == nAnim;
}
}

void AnimObject::ProcessAnimEvents(int anim, f32 from, f32 to, bool bThroughEnd)
{
    const Animation* pAnim = to > from ? AnimationAt(anim) : nullptr;
    if (!pAnim)
        return;
    // A handler may let go of the object's last handle (a script message destroying it).
    const Handle<ControlledObject> keep = KeepAlive();
    for (int i = 0; i < pAnim->m_apEvent.Count(); ++i)
    {
        const Event& e = *pAnim->m_apEvent[i];
        if (e.m_fTime < from)
            continue;
        if (e.m_fTime > to || (e.m_fTime == to && !bThroughEnd))
            break;
        HandleEvent(e, to - e.m_fTime);
    }
}

namespace
{
// The event's index in the object's major animation for a hand-over to the actor: -1 when it is
// not there; false (reported) when the major animation cannot be locked.
bool MajorEventIndex(const AnimObject& obj, const Event& e, int& index)
{
    const Animation* pAnim = obj.MajorAnimation();
    if (!pAnim)
    {
        AssertDialog("pAnim.IsValid()", __FILE__, __LINE__);
        return false;
    }
    index = pAnim->FindEvent(&e);
    return true;
}
}

void AnimObject::HandleEvent(const Event& e, f32 elapsed)
{
    const AnimEventServices& services = AnimEventServices::Get();
    int index = -1;
    switch (e.ClassID())
    {
    case EventClassID::kAnchor:
        if (IsClass(*this, CLASS_ACTOR) && MajorEventIndex(*this, e, index))
            OnAnchorEvent(static_cast<const AnchorEvent&>(e), index);
        break;
    case EventClassID::kCutsceneAnchor:
        if (IsClass(*this, CLASS_ACTOR) && MajorEventIndex(*this, e, index))
            OnCutsceneAnchorEvent(static_cast<const CutsceneAnchorEvent&>(e), index);
        break;
    case EventClassID::kWindow:
        if (IsActor(*this) && MajorEventIndex(*this, e, index))
            OnWindowEvent(static_cast<const WindowEvent&>(e), index);
        break;
    case EventClassID::kLinkController:
        HandleLinkControllerEvent(static_cast<const LinkControllerEvent&>(e), elapsed);
        break;
    case EventClassID::kVocal:
        HandleVocalEvent(static_cast<const VocalEvent&>(e), elapsed);
        break;
    case EventClassID::kSample:
        HandleSampleEvent(static_cast<const SampleEvent&>(e), elapsed);
        break;
    case EventClassID::kPortal:
        if (CrossingAPortal() && m_pSceneGraphNode)
            services.SetPortalMark(*this, !static_cast<const PortalEvent&>(e).m_PortalFlags.TestFlags(1));
        break;
    case EventClassID::kTextAdvance:
        services.MoveToNextSubtitle(GetScene());
        break;
    case EventClassID::kParticleSetup:
        if (IsClass(*this, CLASS_PARTICLE_EMITTER))
            services.StartEmitter(*this, static_cast<const ParticleSetupEvent&>(e).m_hParticleSystem);
        break;
    case EventClassID::kParticleStop:
        if (IsClass(*this, CLASS_PARTICLE_EMITTER))
            services.StopEmitter(*this);
        break;
    case EventClassID::kVarMessage:
    {
        Handle<ControlledObject> self(this);
        delete static_cast<const VarMessageEvent&>(e).m_Message.RunConst(self, self);
        break;
    }
    default: // cutbacks, time blocks and damage act elsewhere
        break;
    }
}

namespace
{
// The object a manipulation pairs this one with for the link: through a manipulate-target
// controller's manipulate-anim controller, or the manipulated object's one. False when the
// object takes part in no manipulation.
bool FindManipulationPartner(const AnimObject& obj, const LinkControllerEvent& e, Handle<AnimObject>& found)
{
    const ManipulationServices& manip = ManipulationServices::Get();
    if (Handle<BaseController> target = obj.GetController(CLASS_MANIPULATE_TARGET_CONTROLLER); target.IsValid())
    {
        found = manip.FindObject(manip.GetMAC(target), e.m_nSkeleton, e.m_nAnim);
        return true;
    }
    Handle<BaseController> manipulator = obj.GetController(CLASS_MANIPULATE_OBJECT_CONTROLLER);
    if (manipulator.IsNull())
        return false;
    if (Handle<BaseObject> object = manip.GetManipObject(manipulator); object.IsValid())
        if (Handle<BaseController> mac = object->GetController(CLASS_MANIPULATE_ANIM_CONTROLLER); mac.IsValid())
            found = manip.FindObject(mac, e.m_nSkeleton, e.m_nAnim);
    return true;
}
}

Handle<BaseTarget> AnimObject::FindLinkObject(Handle<BaseTarget> hObject, const AxisAlignedBoundingBox* pBox,
                                              void* pData)
{
    const auto* e = static_cast<const LinkControllerEvent*>(pData);
    const auto* candidate = dynamic_cast<const AnimObject*>(hObject.Ptr());
    if (candidate && Plays(*candidate, e->m_nSkeleton, e->m_nAnim))
        return hObject;
    return {};
}

void AnimObject::HandleLinkControllerEvent(const LinkControllerEvent& e, f32 elapsed)
{
    if (e.m_nLinkBone < 0)
    {
        UnAttachMe();
        return;
    }
    Handle<AnimObject> parent;
    parent = GetParent();
    if (parent.IsValid() && Plays(*parent, e.m_nSkeleton, e.m_nAnim))
    {
        AttachMe(parent, e.m_nLinkBone, &e.m_Offset);
        return;
    }
    Handle<AnimObject> found;
    if (!FindManipulationPartner(*this, e, found))
    {
        if (Handle<SceneBase> scene = GetScene(); scene.IsValid())
        {
            AxisAlignedBoundingBox box = m_Bounds;
            box.m_vecMin -= Vector3(kLinkSearchMargin);
            box.m_vecMax += Vector3(kLinkSearchMargin);
            found = scene->ContainObjects(CLASSOF(AnimObject), &AnimObject::FindLinkObject,
                                          const_cast<LinkControllerEvent*>(&e), &box);
        }
    }
    if (found.IsValid())
        AttachMe(found, e.m_nLinkBone, &e.m_Offset);
}

namespace
{
// Plays the sound at the pose and hangs it on the object's bone; the sound, or null.
Handle<BaseObject> PlayOnBone(AnimObject& obj, const ResourceHandle& hMaterial, const Pose& pose, int nBone)
{
    Handle<BaseObject> sound =
        AnimEventServices::Get().PlaySound(hMaterial, obj.GetScene(), u32(obj.SceneRootID()), pose);
    if (sound.IsValid())
        sound->AttachMe(Handle<ControlledObject>(&obj), nBone, nullptr);
    return sound;
}

// The bone's matrix, or null when the object has no such bone.
const Matrix3* BoneMatrix(AnimObject& obj, int nBone)
{
    const Matrix3* m = obj.Matrices();
    return m && nBone >= 0 && nBone < obj.MatrixCount() ? &m[nBone] : nullptr;
}

// The pose of a point given in a bone's space: the point carried by the matrix, the matrix's
// rotation.
Pose PoseOn(const Matrix3& bone, const Vector3& offset)
{
    Matrix3 m = bone;
    m.RemoveScale();
    return Pose(bone.TransformPoint(offset), m.GetRotation());
}
}

void AnimObject::HandleVocalEvent(const VocalEvent& e, f32 elapsed)
{
    const int nSet = AnimEventServices::Get().VocalSet(*this);
    if (nSet < 0 || e.m_nVocal == kNoVocal || !Skeletons.Valid(mSkel))
        return;
    // Sets and entries the skeleton does not have are ignored like a missing one.
    const Skeleton& skel = Skeletons[mSkel];
    if (nSet >= skel.m_aVocalSet.Count() || e.m_nVocal >= u32(skel.m_aVocalSet[nSet].m_aVocal.Count()))
        return;
    if (const Matrix3* m = BoneMatrix(*this, e.m_nBone))
        PlayOnBone(*this, skel.m_aVocalSet[nSet].m_aVocal[int(e.m_nVocal)], PoseOn(*m, Vector3::Zero), e.m_nBone);
}

void AnimObject::HandleSampleEvent(const SampleEvent& e, f32 elapsed)
{
    if (!Skeletons.Valid(mSkel))
        return;
    Vector3 offset;
    const int nBone = Skeletons[mSkel].GetRefPoint(0, offset);
    const Matrix3* m = BoneMatrix(*this, nBone);
    if (!m)
        return;
    const Handle<BaseObject> sound = PlayOnBone(*this, e.m_hSoundMaterial, PoseOn(*m, offset), nBone);
    // Flags 1 (synchronise, not bit 1): a cut-scene's sound sets the scene's pace.
    if (sound.IsValid() && e.m_SampleFlags.TestFlags(3) == 1)
        AnimEventServices::Get().SyncTime(GetScene(), sound);
}
