/*
 * Flies a camera that Init creates in a scene, with shared static state holding a pending move, a
 * move scale, a field of view in degrees and pending turn angles in degrees. Update applies the
 * move and the turn and then zeroes them, so each acts once. Update does nothing while the state
 * is frozen, or unless the flying camera is the scene's active camera. Terminate drops all three
 * handles.
 */
#include "Common/player/CameraFly.h"

#include <algorithm>

#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"

namespace
{
constexpr f32 kStartMoveScale = 100.0f;
constexpr f32 kStartFOV = 90.0f;
constexpr f32 kStartZoom = 2.0f;
constexpr f32 kMinMoveScale = 0.01f, kMaxMoveScale = 10000.0f;
constexpr f32 kMinFOV = 5.0f, kMaxFOV = 175.0f;
// A step's move: 50 times its time, at most that of a tenth of a second.
constexpr f32 kMovePerSecond = 50.0f;
constexpr f32 kLongestStep = 0.1f;
}

Handle<Camera> CameraFly::sm_hCamera;
Handle<Camera> CameraFly::sm_hOtherCamera;
Handle<Scene> CameraFly::sm_hScene;
Vector3 CameraFly::sm_vMove = Vector3::Zero;
f32 CameraFly::sm_fMoveScale = kStartMoveScale;
f32 CameraFly::sm_fFOV = kStartFOV;
f32 CameraFly::sm_fZDeg = 0.0f;
f32 CameraFly::sm_fYDeg = 0.0f;
u8 CameraFly::sm_bFrozen = 0;

void CameraFly::Init(Handle<Scene> scene)
{
    sm_vMove = Vector3::Zero;
    sm_fMoveScale = kStartMoveScale;
    sm_fFOV = kStartFOV;
    sm_fZDeg = sm_fYDeg = 0.0f;
    sm_bFrozen = 0;
    sm_hOtherCamera.SetHandle(nullptr);
    // Replaces any camera held from an earlier Init.
    sm_hCamera = BaseObject::Create(CLASS_CAMERA);
    if (sm_hCamera.IsValid())
    {
        sm_hCamera->SetFOV(kStartFOV * VEK_RADIANS_PER_DEGREE);
        sm_hCamera->SetZoom(kStartZoom, false);
    }
    sm_hScene = scene;
}

void CameraFly::Update(f32 dt)
{
    if (sm_hScene.IsNull() || sm_hCamera.IsNull() || sm_bFrozen || sm_hScene->GetActiveCamera() != sm_hCamera)
        return;
    Camera& camera = *sm_hCamera;
    // The step is capped for long frames: a dt of 0.05 gives 2.5, and a dt of 0.5 gives 5 rather
    // than 25.
    const f32 step = dt > kLongestStep ? kMovePerSecond * kLongestStep : kMovePerSecond * dt;
    // The stored scale itself is clamped, so out-of-range values are corrected at the next active
    // update.
    sm_fMoveScale = std::clamp(sm_fMoveScale, kMinMoveScale, kMaxMoveScale);
    camera.Pan(sm_vMove * (step * sm_fMoveScale), true);
    sm_vMove = Vector3::Zero;
    sm_fFOV = std::clamp(sm_fFOV, kMinFOV, kMaxFOV);
    // The field of view is kept in degrees and converted to radians only here.
    camera.SetFOV(sm_fFOV * VEK_RADIANS_PER_DEGREE);
    camera.RotateAroundEye(Vector3(sm_fYDeg * VEK_RADIANS_PER_DEGREE, 0.0f, sm_fZDeg * VEK_RADIANS_PER_DEGREE));
    sm_fYDeg = sm_fZDeg = 0.0f;
}

void CameraFly::Terminate()
{
    sm_hScene.SetHandle(nullptr);
    sm_hCamera.SetHandle(nullptr);
    sm_hOtherCamera.SetHandle(nullptr);
}
