/*
 * Implements the entity's record loading and saving, destruction, per-step damage, its two
 * messages, alpha, scale and the skeleton lookups shared by drawing and bounds. Skeleton data is
 * reached through the Skeletons table by mSkel and mMeshSet, and each lookup checks the skeleton
 * before indexing, giving null or a zero count otherwise. A new scale, a new mesh set or an old
 * record clears GF_MATRICES_VALID. Bounds come from the finest models posed by the bone matrices,
 * widened by the secondary controllers.
 */
#include "Common/scene/Entity.h"

#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/EntityRenderCache.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/scene/SceneGraph.h"
#include "Common/geometry/SecondaryController.h"

VEK_DEFINE_CLASS(Entity, AnimObject, CLASS_ENTITY, "Entity")

f32 Entity::sm_fLodBias = 1.0f;
u8 Entity::sm_bQuickRender = 0;

Entity::Entity()
    : m_iVocalSet(-1), m_iMaterialEffectSet(-1), m_fScale(1.0f), m_fMeshLOD(0.0f), m_iMeshLOD(0), m_nDamageSet(-1),
      m_pDamage(nullptr), m_pDamageID(nullptr), m_pRenderCache(nullptr)
{
    m_bMetWithinBounds = true;
}

Entity::~Entity()
{
    delete m_pRenderCache;
}

void Entity::Serialize(Archive& ar)
{
    if (ar.Version() < kOldestSceneVersion)
    {
        // Such levels hold entity records of a layout nothing reads: the load fails here rather
        // than read on out of step.
        ErrorDialog("Entity::Serialize() Im gonna crash now!", __FILE__, __LINE__);
        ar.Fail();
        return;
    }
    u32 dwVersion = kRecordVersion;
    ar.Serialize(dwVersion);
    // Saving writes kRecordVersion and so always takes this branch. A version 5 record in a scene
    // older than 138 carries no damage set and, below 139, no effect sets, which keep the
    // constructor's -1.
    if (dwVersion == kRecordVersion)
    {
        AnimObject::Serialize(ar);
        ar.Serialize(m_fScale);
        if (ar.Version() >= kDamageSetVersion)
            ar.Serialize(m_nDamageSet);
        if (ar.Version() >= kEffectSetsVersion)
        {
            ar.Serialize(m_iMaterialEffectSet);
            ar.Serialize(m_iVocalSet);
        }
    }
    else if (dwVersion >= 1 && dwVersion < kRecordVersion && ar.IsLoading())
        SerializeOld(ar, dwVersion);
    else
    {
        ErrorDialog("Unknown version in Entity::Serialize()", __FILE__, __LINE__);
        ar.Fail();
    }
}

void Entity::SerializeOld(Archive& ar, u32 dwVersion)
{
    BaseObject::Serialize(ar);
    m_BasePose.Pos.Serialize(ar);
    m_BasePose.Qrot.Serialize(ar);
    ar.Serialize(m_fScale);
    mMajorAnim = AnimContext{0.0f, -1, Flags16(0)};
    // Version 4 stores animation, time and flags; versions 1 and 2 store time then animation;
    // version 3 stores none, leaving the reset animation -1 at time 0.
    if (dwVersion == 4)
    {
        ar.Serialize(mMajorAnim.mAnim);
        ar.Serialize(mMajorAnim.mTime);
        mMajorAnim.mFlags.Serialize(ar);
    }
    else if (dwVersion < 3)
    {
        ar.Serialize(mMajorAnim.mTime);
        ar.Serialize(mMajorAnim.mAnim);
    }
    ar.Serialize(mSkel);
    ar.Serialize(mMeshSet);
    // These bytes, and from version 2 the two words, are read only to stay in step with the
    // record.
    u8 abDropped[2];
    ar.Serialize(abDropped, 1, 2);
    if (dwVersion >= 2)
    {
        u16 awDropped[2];
        ar.Serialize(awDropped, 2, 2);
    }
    mGeneralFlags.Serialize(ar);
    mSpecificFlags.Serialize(ar);
    m_CapturedCentrePose = m_BasePose;
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    // A missing skeleton or a stored set beyond its mesh sets falls back to set 0.
    if (!Skeletons.Valid(mSkel) || mMeshSet >= Skeletons[mSkel].MeshSets.Count())
        mMeshSet = 0;
}

void Entity::Destroy()
{
    RemoveAllDamage(true);
    delete m_pRenderCache;
    // Nulled so the destructor's delete finds nothing to free again.
    m_pRenderCache = nullptr;
    AnimObject::Destroy();
}

void Entity::Animate(float dt)
{
    AnimObject::Animate(dt);
    ProcessDamageEvents();
}

bool Entity::MessageProc(const VarMessage& msg, Var*& result)
{
    switch (u32(msg.m_nID))
    {
    case MSG_SET_MESH_SET:
    {
        // For 0x00030002 the skeleton is 2 and the mesh set 3. The signed shift turns a set top
        // bit into a negative set that, as u32, exceeds any count; such a set, and a skeleton
        // other than mSkel, are ignored.
        const u32 dwParam = u32(VarInt(Handle<ControlledObject>(this), msg).m_nInt);
        const u16 nSkeleton = u16(dwParam & 0xFFFF);
        const u32 nMeshSet = u32(s32(dwParam) >> 16);
        if (nSkeleton == mSkel && Skeletons.Valid(nSkeleton) &&
            nMeshSet < u32(Skeletons[nSkeleton].MeshSets.Count()))
        {
            mMeshSet = u16(nMeshSet);
            mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
        }
        return true;
    }
    case MSG_HIDE:
        if (VarBool(Handle<ControlledObject>(this), msg).m_bBool)
            mFlags.SetFlags(HIDDEN);
        else
            mFlags.ClearFlags(HIDDEN);
        return true;
    default:
        return AnimObject::MessageProc(msg, result);
    }
}

f32 Entity::CalculateAlpha()
{
    if (IsHidden())
        return 0.0f;
    f32 fAlpha = 1.0f;
    // The single descriptor points the alpha channel at fAlpha, into which CompositeDOF writes the
    // composed value.
    DOFdescriptor desc{&fAlpha, 0, DOFKind::kAlpha};
    DOFcompositor dof{Flags(0), &desc, 1, 0.0f, 1.0f};
    CompositeDOF(dof);
    return fAlpha;
}

bool Entity::NumbersInReach() const
{
    // The bones and the collision divide by the scale; the boxes, rays and reaches it sizes turn
    // inside out, and the model with them, when it is below 0.
    return AnimObject::NumbersInReach() && InReach(m_fScale) && m_fScale > 0.0f;
}

void Entity::SetScale(f32 s)
{
    m_fScale = s;
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
}

const Bone* Entity::SkeletonBones() const
{
    if (!Skeletons.Valid(mSkel) || Skeletons[mSkel].Bones.Count() == 0)
        return nullptr;
    return &Skeletons[mSkel].Bones[0];
}

const MeshDescriptor* Entity::MeshDescriptors(int& n) const
{
    n = 0;
    if (!Skeletons.Valid(mSkel) || mMeshSet >= Skeletons[mSkel].MeshSets.Count())
        return nullptr;
    const MeshSet& set = Skeletons[mSkel].MeshSets[mMeshSet];
    n = set.MeshDescriptors.Count();
    return n > 0 ? &set.MeshDescriptors[0] : nullptr;
}

SecondaryController* Entity::FirstSecondary(BaseController* c)
{
    // The walk starts at c itself, so the bounds loop resumes from the link after each controller
    // it found.
    while (c && !c->IsA(CLASSOF(SecondaryController)))
        c = c->m_hNext.Ptr();
    return static_cast<SecondaryController*>(c);
}

namespace
{
bool IsEmpty(const AxisAlignedBoundingBox& box)
{
    // Minimum above maximum on any axis means the box holds no point.
    return box.m_vecMin.x > box.m_vecMax.x || box.m_vecMin.y > box.m_vecMax.y || box.m_vecMin.z > box.m_vecMax.z;
}
}

AxisAlignedBoundingBox Entity::CalculateBounds()
{
    AxisAlignedBoundingBox box = EmptyBox();
    const Matrix3* pMatrices = Matrices();
    // Without bone matrices no model can be posed, so the animated object's bounds stand in.
    if (!pMatrices)
        return AnimObject::CalculateBounds();
    int n = 0;
    const MeshDescriptor* pDesc = MeshDescriptors(n);
    for (int i = n - 1; i >= 0; --i)
    {
        // Always the finest model, whatever level is drawn.
        const GeometryModel* pModel = GeometryModel::Lock(pDesc[i].ahGeometryModel[0]);
        // A model needing more bone matrices than the entity holds is left out of the box.
        if (pModel && pModel->BonesNeeded() <= MatrixCount())
            pModel->AddBounds(box, pMatrices);
    }
    for (SecondaryController* c = FirstSecondary(mControllers.Ptr()); c; c = FirstSecondary(c->m_hNext.Ptr()))
        box.Add(c->m_Bounds);
    // For example, a mesh set with no descriptors and no secondary controllers yields a point box
    // at bone 0's translation rather than an inverted one.
    if (IsEmpty(box))
        box = AxisAlignedBoundingBox{pMatrices[0].GetTranslation(), pMatrices[0].GetTranslation()};
    return box;
}
