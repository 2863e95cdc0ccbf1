/*
 * Hangs a carried object from its carrier. The carrier's controller holds the child and, on each
 * inventory update, hands the carrier's bone matrices to the child's controller. That controller
 * places the child at the bone's frame combined with an offset pose. The surface variant also
 * shifts the child so it follows a point on the carrier's skinned mesh, taken from three vertices
 * by barycentric weights. Offsets come either from a requested pose or from where the child
 * already is. After loading, Fixup destroys either controller whose counterpart handle did not
 * survive. Each controller reports a fault at most once.
 */
#include "Common/player/InventoryControllers.h"

#include "Common/actor/ActorAnchor.h"
#include "Common/anim/AnimObject.h"
#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/MathFunctions.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/object/BaseObject.h"

VEK_DEFINE_CLASS(InventoryParentController, InventoryParentLink, CLASS_INVENTORY_PARENT_CONTROLLER,
                 "InventoryParentController")
VEK_DEFINE_CLASS(InventoryChildController, InventoryChildLink, CLASS_INVENTORY_CHILD_CONTROLLER,
                 "InventoryChildController")
VEK_DEFINE_CLASS(InventoryChildSurfaceController, InventoryChildController,
                 CLASS_INVENTORY_CHILD_SURFACE_CONTROLLER, "InventoryChildSurfaceController")

// ---------------------------------------------------------------------------------------------
// The carrier's side

void InventoryParentController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    m_hChild.Serialize(ar, {"its child"});
}

void InventoryParentController::Init(Handle<ControlledObject> parent, Handle<ControlledObject> child)
{
    m_hChild = child;
    SetOwner(parent, kDefaultPriority);
}

void InventoryParentController::UpdateInventory(const Matrix3* pBoneMatrices)
{
    if (m_hChild.IsNull())
        return;
    // The child's own controller does the placing; a child without one is asserted on and skipped.
    const Handle<BaseController> hICC = m_hChild->GetControllerIsA(CLASSOF(InventoryChildController));
    if (!VEK_ASSERT(hICC.IsValid()))
        return;
    auto& icc = static_cast<InventoryChildController&>(*hICC);
    // A negative bone leaves the child unplaced here, as does a child that is no BaseObject.
    if (icc.m_nBone >= 0 && m_hChild->IsA(CLASSOF(BaseObject)))
        icc.UpdateInventory(pBoneMatrices);
}

void InventoryParentController::NotifyWarp(bool)
{
    // A warp of the carrier always reaches the child as a warp, whatever the argument says.
    if (m_hChild.IsValid())
        m_hChild->NotifyWarp(true);
}

void InventoryParentController::Fixup(Archive&)
{
    // A child lost in loading leaves nothing to carry, so the controller destroys itself.
    if (m_hChild.IsNull())
        Destroy();
}

void InventoryParentController::Destroy()
{
    m_hChild.SetHandle(nullptr);
    BaseController::Destroy();
}

// ---------------------------------------------------------------------------------------------
// The carried object on a bone

namespace
{
constexpr const char* kNoSuchBone =
    "InventoryChildController: the bone is not one of the carrier's; the child stays where it is";
}

void InventoryChildController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    // Writing and reading share this order, so the fields must keep it; the surface controller
    // appends its own fields after these.
    ar.Serialize(m_nBone);
    m_OffsetPose.Pos.Serialize(ar);
    m_OffsetPose.Qrot.Serialize(ar);
    m_hParent.Serialize(ar, {"its parent"});
}

bool InventoryChildController::NumbersInReach() const
{
    return InReach(m_OffsetPose);
}

void InventoryChildController::Init(Handle<ControlledObject> child, Handle<ControlledObject> parent,
                                    const InventoryAttachRequester& req)
{
    m_hParent = parent;
    m_nBone = req.m_nBone;
    SetOwner(child, kDefaultPriority);
    // A requested pose becomes the offset; without one, the offset is taken from where the child
    // already stands, so attaching does not move it.
    if (req.m_pPose)
        SetBoneTransform(*req.m_pPose);
    else
        UpdateBoneTransform();
}

BaseObject* InventoryChildController::PlacedChild() const
{
    const Handle<ControlledObject> owner = GetOwner();
    return owner.IsValid() && owner->IsA(CLASSOF(BaseObject)) ? static_cast<BaseObject*>(owner.Ptr()) : nullptr;
}

AnimObject* InventoryChildController::AnimatedParent() const
{
    return m_hParent.IsValid() && m_hParent->IsA(CLASSOF(AnimObject)) ? static_cast<AnimObject*>(m_hParent.Ptr())
                                                                       : nullptr;
}

const Matrix3* InventoryChildController::ParentMatrices() const
{
    AnimObject* parent = AnimatedParent();
    return parent ? parent->Matrices() : nullptr;
}

void InventoryChildController::ReportOnce(const char* text)
{
    // The flag is set whether or not the dialog shows, so a fault that repeats every step is
    // reported only the first time.
    if (!m_bReported)
        ErrorDialog(text, __FILE__, __LINE__);
    m_bReported = true;
}

bool InventoryChildController::AttachmentFrame(const Matrix3* pBoneMatrices, Matrix3& frame)
{
    // A carrier without bones (no skeleton) has nothing to hang from; a bone it lacks is a fault.
    const AnimObject* parent = AnimatedParent();
    // Without matrices, an animated carrier or any matrices at all, there is no frame; every
    // caller then leaves the child where it is.
    if (!pBoneMatrices || !parent || parent->MatrixCount() == 0)
        return false;
    if (m_nBone >= parent->MatrixCount())
    {
        ReportOnce(kNoSuchBone);
        return false;
    }
    // The bone's scale is removed so that the child keeps its own size. The offset is applied
    // after the bone, so bone times offset is the child's pose.
    frame = pBoneMatrices[m_nBone];
    frame.RemoveScale();
    frame.Translate(m_OffsetPose.Pos);
    frame.Rotate(m_OffsetPose.Qrot);
    return true;
}

void InventoryChildController::SetBoneTransform(const Pose& pose)
{
    if (m_nBone < 0)
        return;
    // The offset is kept even when no frame can be built now, so later updates place the child by
    // it.
    m_OffsetPose = pose;
    BaseObject* child = PlacedChild();
    Matrix3 frame;
    if (child && AttachmentFrame(ParentMatrices(), frame))
        child->SetTransform(frame.GetTransform(), true);
}

void InventoryChildController::UpdateBoneTransform()
{
    BaseObject* child = PlacedChild();
    if (m_nBone < 0 || !child || !AnimatedParent())
        return;
    // Taken before the matrices, whose building may place the child on the old offset.
    const Pose p = child->Transform();
    const Matrix3* pMatrices = ParentMatrices();
    if (!pMatrices || AnimatedParent()->MatrixCount() == 0)
        return;
    if (m_nBone >= AnimatedParent()->MatrixCount())
    {
        ReportOnce(kNoSuchBone);
        return;
    }
    // The inverse of the bone's unscaled frame times the child's pose gives the offset that
    // AttachmentFrame turns back into that pose. For example, with an unrotated bone at (10,0,0)
    // and the child at (12,0,0), the offset position is (2,0,0).
    Matrix3 inverse = pMatrices[m_nBone];
    inverse.RemoveScale();
    inverse.InvertOrthogonal();
    inverse.Translate(p.Pos);
    inverse.Rotate(p.Qrot);
    m_OffsetPose = inverse.GetTransform();
    // Puts the child back at the pose taken before, in case building the matrices moved it.
    child->SetTransform(p, true);
}

void InventoryChildController::UpdateInventory(const Matrix3* pBoneMatrices)
{
    BaseObject* child = PlacedChild();
    Matrix3 frame;
    if (child && AttachmentFrame(pBoneMatrices, frame))
        child->SetTransform(frame.GetTransform(), true);
}

void InventoryChildController::UpdateConstraints(float dt)
{
    // The carrier is updated from the child's constraint step.
    if (m_hParent.IsValid())
        Handle<ControlledObject>(m_hParent)->Update(dt);
}

void InventoryChildController::Fixup(Archive&)
{
    // A carrier lost in loading leaves nothing to hang from, so the controller destroys itself.
    if (m_hParent.IsNull())
        Destroy();
}

void InventoryChildController::Destroy()
{
    m_hParent.SetHandle(nullptr);
    BaseController::Destroy();
}

// ---------------------------------------------------------------------------------------------
// The carried object on a point of the carrier's skinned surface

void InventoryChildSurfaceController::Init(Handle<ControlledObject> child, Handle<ControlledObject> parent,
                                           const InventoryAttachRequester& req)
{
    VEK_ASSERT(req.m_bSurface);
    m_nMeshSet = req.m_nMeshSet;
    m_nMesh = req.m_nMesh;
    m_nLOD = req.m_nLOD;
    for (int i = 0; i < 3; ++i)
    {
        m_anVertex[i] = req.m_anVertex[i];
        m_afBary[i] = req.m_afBary[i];
        m_anSkinWeight[i] = req.m_anSkinWeight[i];
    }
    InventoryChildController::Init(child, parent, req);
}

void InventoryChildSurfaceController::Serialize(Archive& ar)
{
    // The surface fields follow the base fields in the same fixed order on writing and reading.
    InventoryChildController::Serialize(ar);
    ar.Serialize(m_nMeshSet);
    ar.Serialize(m_nMesh);
    ar.Serialize(m_nLOD);
    for (u16& v : m_anVertex)
        ar.Serialize(v);
    for (f32& w : m_afBary)
        ar.Serialize(w);
    for (u8& c : m_anSkinWeight)
        ar.Serialize(c);
}

bool InventoryChildSurfaceController::SkinnedVertex(const GeometryModel& model, const Skeleton& skel,
                                                    const Matrix3* pBoneMatrices, int nMatrices, int i,
                                                    Vector3& pos) const
{
    const u16 v = m_anVertex[i];
    // A vertex beyond the per-vertex bone table counts as having no bone and fails.
    const int b = v < model.VertexBones.Count() ? model.VertexBones[v] : -1;
    // The bone must be in range of both the carrier's matrices and its skeleton, or the vertex
    // cannot be skinned.
    if (b < 0 || b >= nMatrices || b >= skel.Bones.Count())
        return false;
    const Matrix3& t = pBoneMatrices[b];
    const int parent = skel.Bones[b].Parent;
    Matrix3 frame = t;
    // With a parent bone in range, the frame's rotation is blended between the parent's and the
    // bone's by the vertex's skin weight. A bone without a parent uses its own frame unchanged.
    if (parent >= 0 && parent < nMatrices)
        frame.LerpRotation(pBoneMatrices[parent], t, SkinWeightToFloat(m_anSkinWeight[i]));
    pos = frame.TransformPoint(model.Vertices[v]);
    return true;
}

bool InventoryChildSurfaceController::CalcAnchorPos(const Matrix3* pBoneMatrices, Vector3& pos)
{
    // Zero is the answer on every early failure.
    pos = Vector3::Zero;
    const AnimObject* parent = AnimatedParent();
    if (!pBoneMatrices || !parent || !Skeletons.Valid(parent->mSkel))
        return false;
    const Skeleton& skel = Skeletons[parent->mSkel];
    const int nMatrices = parent->MatrixCount();
    const char* fault = nullptr;
    const MeshDescriptor* desc = nullptr;
    // Bad mesh indices are recorded as a fault rather than returned at once, so they get reported.
    if (m_nMeshSet >= skel.MeshSets.Count() || m_nMesh >= skel.MeshSets[m_nMeshSet].MeshDescriptors.Count() ||
        m_nLOD >= MeshDescriptor::kLevels)
        fault = "InventoryChildSurfaceController: no such mesh of the carrier; the child hangs from the bone";
    else
        desc = &skel.MeshSets[m_nMeshSet].MeshDescriptors[m_nMesh];
    const GeometryModel* model = desc ? GeometryModel::Lock(desc->ahGeometryModel[m_nLOD]) : nullptr;
    if (desc && !model)
        return true; // no model there: the zero vector
    Vector3 corner[3];
    // The loop stops at the first fault, and the remaining corners are left unset.
    for (int i = 0; i < 3 && !fault; ++i)
    {
        if (m_anVertex[i] >= model->VertexCount())
            fault = "InventoryChildSurfaceController: no such vertex of the carrier's mesh; the child hangs from the "
                    "bone";
        else if (model->VertexBones.Count() < 1)
        {
            if (desc->mBone < 0 || desc->mBone >= nMatrices)
                fault = "InventoryChildSurfaceController: the mesh's bone is not one of the carrier's; the child "
                        "hangs from the bone";
            else
                corner[i] = pBoneMatrices[desc->mBone].TransformPoint(model->Vertices[m_anVertex[i]]);
        }
        else if (!SkinnedVertex(*model, skel, pBoneMatrices, nMatrices, i, corner[i]))
            fault = "InventoryChildSurfaceController: a vertex's bone is not one of the carrier's; the child hangs "
                    "from the bone";
    }
    // On a fault the caller keeps the plain bone frame, so the child hangs from the bone.
    if (fault)
    {
        ReportOnce(fault);
        return false;
    }
    // Barycentric sum of the corners. For example, weights (0.5, 0.5, 0) give the midpoint of the
    // first two corners.
    for (int i = 0; i < 3; ++i)
        pos += corner[i] * m_afBary[i];
    return true;
}

void InventoryChildSurfaceController::CaptureSurfaceOffset()
{
    const Matrix3* pMatrices = ParentMatrices();
    Matrix3 frame;
    Vector3 anchor;
    // The offset is the surface point relative to the frame's origin at this moment; if any step
    // fails, the previous offset stays.
    if (PlacedChild() && AttachmentFrame(pMatrices, frame) && CalcAnchorPos(pMatrices, anchor))
        m_vSurfaceOffset = anchor - frame.GetTranslation();
}

void InventoryChildSurfaceController::SetBoneTransform(const Pose& pose)
{
    InventoryChildController::SetBoneTransform(pose);
    // The surface offset is retaken with each new offset pose, so the child starts with no shift.
    CaptureSurfaceOffset();
}

void InventoryChildSurfaceController::UpdateBoneTransform()
{
    InventoryChildController::UpdateBoneTransform();
    // The surface offset is retaken once the offset pose is taken from the child's current place.
    CaptureSurfaceOffset();
}

void InventoryChildSurfaceController::UpdateInventory(const Matrix3* pBoneMatrices)
{
    BaseObject* child = PlacedChild();
    Matrix3 frame;
    if (!child || !AttachmentFrame(pBoneMatrices, frame))
        return;
    Vector3 anchor;
    if (CalcAnchorPos(pBoneMatrices, anchor))
    {
        // How far the surface point moved relative to the bone point since the offset was taken,
        // in the frame's own axes: the frame's origin moves by it in the world.
        const Vector3 moved = anchor - frame.GetTranslation() - m_vSurfaceOffset;
        frame.Translate(frame.VectorTransformByOrthogonalInverse(frame.GetTranslation() + moved));
    }
    // When the anchor cannot be found, the unshifted bone frame is still applied.
    child->SetTransform(frame.GetTransform(), true);
}
