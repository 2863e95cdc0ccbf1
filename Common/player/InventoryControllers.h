#pragma once
// The inventory controllers: the parent-side controller (2019) on a carrier names the carried
// object and hands it the carrier's bone matrices each time they are built; the child-side
// controller (2022) on the carried object hangs it from one of the carrier's bones at an offset;
// the surface controller (2043) hangs it from a point of the carrier's skinned surface instead,
// which it follows as the mesh deforms while keeping the bone's orientation.

#include "Common/math/Matrix.h"
#include "Common/math/Pose.h"
#include "Common/object/Inventory.h"

class AnimObject;
class BaseObject;
class GeometryModel;
class Skeleton;

class InventoryParentController : public InventoryParentLink
{
    VEK_DECLARE_CLASS(InventoryParentController)

    // The base record, then the child.
    void Serialize(Archive& ar) override;
    void Init(Handle<ControlledObject> parent, Handle<ControlledObject> child) override;
    Handle<ControlledObject> GetChild() const override { return m_hChild; }
    // Places the child on its bone (or surface point) from the carrier's freshly built matrices.
    void UpdateInventory(const Matrix3* pBoneMatrices) override;
    // A carrier that jumps carries the jump to its child.
    void NotifyWarp(bool b) override;
    // A controller whose child did not resolve on loading destroys itself.
    void Fixup(Archive& ar) override;
    // Lets go of the child, then leaves the parent's chain.
    void Destroy() override;

    Handle<ControlledObject> m_hChild;
};

class InventoryChildController : public InventoryChildLink
{
    VEK_DECLARE_CLASS(InventoryChildController)

    InventoryChildController() : m_OffsetPose(Pose::I), m_nBone(-1) {}

    // The base record, then the bone, the offset pose and the parent.
    void Serialize(Archive& ar) override;
    // The offset pose.
    bool NumbersInReach() const override;
    void Init(Handle<ControlledObject> child, Handle<ControlledObject> parent,
              const InventoryAttachRequester& req) override;
    Handle<ControlledObject> GetParent() const override { return m_hParent; }
    int ParentBone() const override { return m_nBone; }
    // The offset becomes pose; the child goes to its attachment frame on the carrier's present
    // matrices.
    virtual void SetBoneTransform(const Pose& pose);
    // The offset becomes the child's present pose relative to its bone (the child does not move).
    void UpdateBoneTransform() override;
    // The child goes to its attachment frame on the matrices given (the carrier's).
    virtual void UpdateInventory(const Matrix3* pBoneMatrices);
    // The parent is brought up to date within the child's constraints stage, so that its bones
    // are current before the child is placed on them.
    void UpdateConstraints(float dt) override;
    // A controller whose parent did not resolve on loading destroys itself.
    void Fixup(Archive& ar) override;
    // Lets go of the parent, then leaves the child's chain.
    void Destroy() override;

    Pose m_OffsetPose; // the child's pose relative to the bone
    s32 m_nBone;       // the carrier's bone; negative: none (the child stays where it is)
    Handle<ControlledObject> m_hParent;

protected:
    // The child and the carrier when the child can be placed on a bone: a scene object carried by
    // an animated object, with a bone; null otherwise.
    BaseObject* PlacedChild() const;
    AnimObject* AnimatedParent() const;
    // The carrier's matrices, built when they are not yet (null when it has none).
    const Matrix3* ParentMatrices() const;
    // The bone's frame without its scale, translated and rotated by the offset; false (reported
    // once) when the bone is not one of the carrier's matrices.
    bool AttachmentFrame(const Matrix3* pBoneMatrices, Matrix3& frame);
    // Reports a bad index of the attachment once for the controller's life.
    void ReportOnce(const char* text);

    bool m_bReported = false;
};

class InventoryChildSurfaceController : public InventoryChildController
{
    VEK_DECLARE_CLASS(InventoryChildSurfaceController)

    // Only for a request of a surface point, whose fields it copies.
    void Init(Handle<ControlledObject> child, Handle<ControlledObject> parent,
              const InventoryAttachRequester& req) override;
    // The bone's behaviour, then the surface point's offset from the attachment point.
    void SetBoneTransform(const Pose& pose) override;
    void UpdateBoneTransform() override;
    // The attachment frame moved by how far the surface point has moved relative to it since
    // the offset was captured.
    void UpdateInventory(const Matrix3* pBoneMatrices) override;
    // The base record, then the surface fields (the surface offset is not stored).
    void Serialize(Archive& ar) override;
    // The surface point's world position on the matrices: the zero vector when the carrier has no
    // model there; false (reported once) when an index of the attachment is out of range.
    bool CalcAnchorPos(const Matrix3* pBoneMatrices, Vector3& pos);

    u16 m_nMeshSet = 0;
    u8 m_nMesh = 0;
    u8 m_nLOD = 0;
    u16 m_anVertex[3] = {0, 0, 0};
    f32 m_afBary[3] = {0.0f, 0.0f, 0.0f};
    u8 m_anSkinWeight[3] = {0, 0, 0};
    Vector3 m_vSurfaceOffset = Vector3::Zero; // surface point minus attachment point when captured

private:
    // The offset captured from the carrier's present matrices (kept when they cannot give one).
    void CaptureSurfaceOffset();
    // The vertex's world position on a skinned model; false when its bone is out of range.
    bool SkinnedVertex(const GeometryModel& model, const Skeleton& skel, const Matrix3* pBoneMatrices, int nMatrices,
                       int i, Vector3& pos) const;
};
