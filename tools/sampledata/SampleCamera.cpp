// The sample level's camera: stored active, in room 0 near its end wall, looking along +x and a
// little down and to the right through the doorway into room 1.

#include <cmath>

#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
const Vector3 kEye(-270.0f, 0.0f, 95.0f);
constexpr f32 kYaw = 1.45f;    // about z from the heading -y: 1.5708 would look straight along +x
constexpr f32 kPitch = 0.08f;  // down
constexpr f32 kZoom = 50.0f;   // from the look-at point back to the eye
constexpr f32 kFOV = 1.3f;
constexpr f32 kNear = 5.0f;
constexpr f32 kFar = 2000.0f;

// A rotation by angle about a unit axis, turning the axis's other two axes the positive way
// (the engine's quaternions hold the conjugate of the textbook form).
Quat AxisRotation(const Vector3& axis, f32 angle)
{
    const f32 s = -std::sin(angle * 0.5f);
    return Quat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

// The view rotation: the heading (local -y) turned down by the pitch, then about z by the yaw.
Quat ViewRotation()
{
    return AxisRotation(Vector3(0.0f, 0.0f, 1.0f), kYaw) * AxisRotation(Vector3(1.0f, 0.0f, 0.0f), kPitch);
}
}

void SampleLevel::AddCamera(Builder& level)
{
    Handle<Camera> camera;
    camera = BaseObject::Create(CLASS_CAMERA);
    SetIdentity(*camera, 0x43414D53, 0); // "CAMS"
    const Quat rotation = ViewRotation();
    camera->m_CurPose.m_TargetPose = Pose(kEye + rotation.GetHeadingDirection() * kZoom, rotation);
    camera->m_CurPose.m_fZoom = kZoom;
    camera->m_CurPose.m_fFOV = kFOV;
    camera->m_fNearPlane = kNear;
    camera->m_fFarPlane = kFar;
    camera->m_nMode = 0; // a fixed-angle mode: no step moves the camera
    camera->m_fClippedZoom = kZoom;
    camera->RecomputeMatrices();
    camera->AddToScene(level.m_hScene, 0); // room 0 of sub-scene 0
    level.m_hScene->SetActiveCamera(camera);
}
