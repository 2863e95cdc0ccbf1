/*
 * Keeps a followed object's link to its camera: the handle is set before the controller joins the
 * object's chain, stored after the base record, and cleared before the base destroy runs.
 */
#include "Common/scene/CameraTargetController.h"

#include "Common/scene/Camera.h"

VEK_DEFINE_CLASS(CameraTargetController, BaseController, CLASS_CAMERA_TARGET_CONTROLLER, "CameraTargetController")

void CameraTargetController::Init(Handle<BaseObject> object, Handle<Camera> camera)
{
    m_hCamera = camera;
    SetOwner(Handle<ControlledObject>(object), kDefaultPriority);
}

void CameraTargetController::Serialize(Archive& ar)
{
    BaseController::Serialize(ar);
    m_hCamera.Serialize(ar, {"its camera"});
}

void CameraTargetController::Destroy()
{
    m_hCamera.SetHandle(nullptr);
    BaseController::Destroy();
}
