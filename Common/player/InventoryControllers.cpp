#include "Common/player/InventoryControllers.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/math/Matrix.h"
#include "Common/object/BaseObject.h"

VEK_DEFINE_CLASS(InventoryParentController, InventoryParentLink, CLASS_INVENTORY_PARENT_CONTROLLER,
                 "InventoryParentController")
VEK_DEFINE_CLASS(InventoryChildController, InventoryChildLink, CLASS_INVENTORY_CHILD_CONTROLLER,
                 "InventoryChildController")
VEK_DEFINE_CLASS(InventoryChildSurfaceController, InventoryChildController,
                 CLASS_INVENTORY_CHILD_SURFACE_CONTROLLER, "InventoryChildSurfaceController")

namespace
{
// The placement of a scene object; other objects have none.
BaseObject* Placed(const Handle<ControlledObject>& h)
{
    return h.IsValid() && h->IsA(CLASSOF(BaseObject)) ? static_cast<BaseObject*>(h.Ptr()) : nullptr;
}

Matrix3 FrameOf(const Pose& pose)
{
    Matrix3 m = Matrix3::I;
    m.SetRotation(pose.Qrot);
    m.SetTranslation(pose.Pos);
    return m;
}
}

void InventoryParentController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    m_hChild.Serialize(ar);
}

void InventoryParentController::Init(Handle<ControlledObject> parent, Handle<ControlledObject> child)
{
    m_hChild = child;
    SetOwner(parent, kDefaultPriority);
}

void InventoryParentController::Destroy()
{
    m_hChild.SetHandle(nullptr);
    BaseController::Destroy();
}

void InventoryChildController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    m_hParent.Serialize(ar);
    ar.Serialize(m_iIndex);
    m_RelPose.Pos.Serialize(ar);
    m_RelPose.Qrot.Serialize(ar);
}

void InventoryChildController::Init(Handle<ControlledObject> child, Handle<ControlledObject> parent,
                                    const InventoryAttachRequester& req)
{
    m_hParent = parent;
    m_iIndex = req.m_iIndex;
    SetOwner(child, kDefaultPriority);
    if (req.m_pPose)
        SetBoneTransform(*req.m_pPose);
    else
        UpdateBoneTransform();
}

void InventoryChildController::SetBoneTransform(const Pose& rel)
{
    m_RelPose = rel;
}

void InventoryChildController::UpdateBoneTransform()
{
    const BaseObject* parent = Placed(m_hParent);
    const BaseObject* child = Placed(m_hOwner);
    if (!parent || !child)
        return;
    const Pose carrier = parent->Transform();
    const Pose carried = child->Transform();
    m_RelPose.Pos = FrameOf(carrier).VectorTransformByOrthogonalInverse(carried.Pos);
    m_RelPose.Qrot = carrier.Qrot.GetConjugate() * carried.Qrot;
}

void InventoryChildController::UpdateConstraints(float dt)
{
    if (m_hParent.IsNull())
        return;
    const Handle<ControlledObject> parent = m_hParent;
    parent->Update(dt);
    BaseObject* child = Placed(m_hOwner);
    const BaseObject* carrier = Placed(parent);
    if (!child || !carrier)
        return;
    const Pose frame = carrier->Transform();
    child->SetTransform(Pose(frame.Pos + FrameOf(frame).TransformVector(m_RelPose.Pos), frame.Qrot * m_RelPose.Qrot),
                        true);
}

void InventoryChildController::Destroy()
{
    m_hParent.SetHandle(nullptr);
    BaseController::Destroy();
}

void InventoryChildSurfaceController::Init(Handle<ControlledObject> child, Handle<ControlledObject> parent,
                                           const InventoryAttachRequester& req)
{
    VEK_ASSERT(req.m_bSurface);
    InventoryChildController::Init(child, parent, req);
}
