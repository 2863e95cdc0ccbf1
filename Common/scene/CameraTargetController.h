#pragma once
// CameraTargetController (class 2031): the link from a camera's target back to the camera that
// follows it, so that code holding the object (a synchronised manipulation, for one) finds the
// camera. It does nothing per step.

#include "Common/object/BaseController.h"

class BaseObject;
class Camera;

class CameraTargetController : public BaseController
{
    VEK_DECLARE_CLASS(CameraTargetController)

    // Names the camera and joins the object's chain at the default priority.
    void Init(Handle<BaseObject> object, Handle<Camera> camera);
    // The base record, then the camera (a destroyed camera as the null handle).
    void Serialize(Archive& ar) override;
    // Lets go of the camera, then leaves the chain.
    void Destroy() override;

    Handle<Camera> m_hCamera;
};
