#pragma once
// The inventory controllers: the parent-side controller (2019) on a carrier names the carried
// object; the child-side controller (2022, and 2043 for a point of a surface) on the carried
// object names its carrier and keeps the child's pose relative to it. For now the attachment
// point is the carrier's own frame; bones and skinned-surface points come with the player
// subsystem's carrying.

#include "Common/math/Pose.h"
#include "Common/object/Inventory.h"

class InventoryParentController : public InventoryParentLink
{
    VEK_DECLARE_CLASS(InventoryParentController)

    // The base record, then the child.
    void Serialize(Archive& ar) override;
    void Init(Handle<ControlledObject> parent, Handle<ControlledObject> child) override;
    Handle<ControlledObject> GetChild() const override { return m_hChild; }
    // Lets go of the child, then leaves the parent's chain.
    void Destroy() override;

    Handle<ControlledObject> m_hChild;
};

class InventoryChildController : public InventoryChildLink
{
    VEK_DECLARE_CLASS(InventoryChildController)

    InventoryChildController() : m_iIndex(-1), m_RelPose(Pose::I) {}

    // The base record, then the parent, the attachment index and the relative pose.
    void Serialize(Archive& ar) override;
    void Init(Handle<ControlledObject> child, Handle<ControlledObject> parent,
              const InventoryAttachRequester& req) override;
    Handle<ControlledObject> GetParent() const override { return m_hParent; }
    // The attachment index names the carrier's bone.
    int ParentBone() const override { return m_iIndex; }
    // The relative pose from the child's present placement on its parent.
    void UpdateBoneTransform() override;
    // Sets the child's pose relative to the attachment point.
    virtual void SetBoneTransform(const Pose& rel);
    // The parent is updated first in the micro-step, then the child is placed on it.
    void UpdateConstraints(float dt) override;
    // Lets go of the parent, then leaves the child's chain.
    void Destroy() override;

    Handle<ControlledObject> m_hParent;
    s32 m_iIndex;
    Pose m_RelPose;
};

class InventoryChildSurfaceController : public InventoryChildController
{
    VEK_DECLARE_CLASS(InventoryChildSurfaceController)

    // Only for a request of a surface point.
    void Init(Handle<ControlledObject> child, Handle<ControlledObject> parent,
              const InventoryAttachRequester& req) override;
    // A surface point is no bone.
    int ParentBone() const override { return -1; }
};
