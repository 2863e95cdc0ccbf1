// The sample level's camera: stored active in the follow mode, with the world tests on, its one
// target the sample character (which carries the camera-target controller naming it). Each step it
// takes its pose from the camera animation of the character's animation (SampleCameraRig.h); it
// is stored where that puts it while the character stands: behind the character, looking past it
// along room 1.

#include "Common/scene/Camera.h"
#include "Common/scene/CameraTargetController.h"
#include "Common/scene/Scene.h"
#include "tools/sampledata/SampleCameraRig.h"
#include "tools/sampledata/SampleCharacter.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr f32 kNear = 5.0f;
constexpr f32 kFar = 6000.0f; // beyond the far end of the other room
constexpr u32 kCharacterRoom = 1; // sub-scene 0, root 1
}

// Filed in the second room, where the character stands; its target comes with FollowCharacter.
void SampleLevel::AddCamera(Builder& level)
{
    Handle<Camera> camera;
    camera = BaseObject::Create(CLASS_CAMERA);
    SetIdentity(*camera, 0x43414D53, 0); // "CAMS"
    Quat view;
    view.FromEuler(Vector3(SampleCameraRig::kPitch, 0.0f, 0.0f)); // the character's heading
    const Vector3 lookAt = SampleCharacter::kPosition + Vector3(0.0f, 0.0f, SampleCameraRig::kLookAtHeight);
    camera->m_CurPose = CameraPose{Pose(lookAt, view), SampleCameraRig::kZoom, 0.0f, SampleCameraRig::kFOV};
    camera->m_fNearPlane = kNear;
    camera->m_fFarPlane = kFar;
    camera->m_fClippedZoom = SampleCameraRig::kZoom;
    camera->SetFlags(Camera::WORLD_TESTS);
    camera->RecomputeMatrices();
    camera->AddToScene(level.m_hScene, kCharacterRoom);
    level.m_hScene->SetActiveCamera(camera);
    level.m_hCamera = Handle<BaseObject>(camera);
}

void SampleLevel::FollowCharacter(Builder& level)
{
    Handle<Camera> camera;
    camera = level.m_hCamera;
    if (camera.IsNull())
        return;
    camera->AddTarget(level.m_hCharacter);
    camera->SetMode(Camera::MODE_FOLLOW, 0.0f);
    // Stored where its first step puts it behind the standing character, to the last bit, as the
    // game steps it on from there.
    camera->Animate(0.0f);
    // The target's controller naming the camera is stored with the character.
    const Handle<BaseController> link = level.m_hCharacter->GetController(CameraTargetController::StaticClass.m_dwID);
    if (link.IsValid())
        SetIdentity(*link, 0x43414D53, 1);
}
