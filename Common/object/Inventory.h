#pragma once
// Inventory links: one controlled object carries others (an item on a bone, a crate on a
// platform). A link is a pair of controllers: a parent-side controller on the carrier that names
// the child, and a child-side controller on the carried object that names the parent and places
// the child relative to it. The object model makes, breaks, queries and repairs links through the
// two interfaces below; the player-control library's inventory controllers implement them
// (classes 2019, 2022 and 2043).

#include "Common/object/BaseController.h"

class Pose;

// The argument record of AttachMe.
struct InventoryAttachRequester
{
    bool m_bSurface = false;      // a surface child controller (2043) rather than the plain one (2022)
    s32 m_nBone = -1;             // the parent's bone to hang from; negative: none
    const Pose* m_pPose = nullptr; // the child's pose relative to the bone; null: keep the placement
    // A surface point: the parent's mesh (mesh set, descriptor, level of detail), the face's three
    // vertices, the point's barycentric weights in it and the vertices' skin-weight codes.
    u16 m_nMeshSet = 0xFFFF;
    u8 m_nMesh = 0xFF;
    u8 m_nLOD = 0xFF;
    u16 m_anVertex[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    f32 m_afBary[3] = {0.0f, 0.0f, 0.0f};
    u8 m_anSkinWeight[3] = {0, 0, 0};
};

// The parent-side controller: names the child.
class InventoryParentLink : public BaseController
{
    VEK_DECLARE_ABSTRACT_CLASS(InventoryParentLink)

    // Stores the child and joins the parent's chain at the class default priority.
    virtual void Init(Handle<ControlledObject> parent, Handle<ControlledObject> child) = 0;
    // The child; null when cleared.
    virtual Handle<ControlledObject> GetChild() const = 0;
    // Hands the carrier's freshly built bone matrices on to the child, which it places on them
    // (a link that places nothing ignores them).
    virtual void UpdateInventory(const Matrix3* pBoneMatrices) {}
};

// The child-side controller: names the parent and keeps the child placed on it.
class InventoryChildLink : public BaseController
{
    VEK_DECLARE_ABSTRACT_CLASS(InventoryChildLink)

    // Stores the parent and the attachment point, joins the child's chain at the class default
    // priority, then takes the relative pose from the requester or from the current placement.
    virtual void Init(Handle<ControlledObject> child, Handle<ControlledObject> parent,
                      const InventoryAttachRequester& req) = 0;
    virtual Handle<ControlledObject> GetParent() const = 0;
    // The carrier's bone the child hangs from; -1 when it hangs from none.
    virtual int ParentBone() const { return -1; }
    // Recomputes the child's offset on its carrier after the child's transform was set.
    virtual void UpdateBoneTransform() = 0;
};
