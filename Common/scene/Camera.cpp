/*
 * Keeps a camera's mode, current and staged parameters, targets and pose, and builds its two
 * matrices. SetMode is where staged parameters become current: it captures the pose to blend from,
 * adopts targets and clears the follow history. The pose edits change the current pose and rebuild
 * the matrices at once, and the matrices are cached behind GF_MATRICES_VALID. An installed driver
 * does the per-step update and the matrix building; without one the final pose copies the current
 * pose. Each target carries a camera-target controller naming this camera.
 */
#include "Common/scene/Camera.h"

#include <algorithm>

#include "Common/anim/Skeleton.h"
#include "Common/scene/CameraTargetController.h"
#include "Common/scene/Scene.h"

VEK_DEFINE_CLASS(Camera, AnimObject, CLASS_CAMERA, "Camera")

const CameraDriver* Camera::sm_pDriver = nullptr;
CameraTuning Camera::sm_Tuning;

namespace
{
constexpr f32 kStartZoom = 100.0f;
constexpr f32 kStartFOV = 1.5707964f; // pi/2
constexpr f32 kStartNear = 10.0f;
constexpr f32 kStartFar = 100000.0f;
constexpr f32 kStartFollowExDistance = 100.0f;
constexpr CameraPose kStartPose = {Pose::I, kStartZoom, 0.0f, kStartFOV};
// The smallest zoom of a perspective camera and of an orthographic one.
constexpr f32 kMinZoom = 1.0f;
constexpr f32 kMinOrthoZoom = 0.01f;

// The view angles (pitch, yaw) of the fixed-angle modes 0-7.
constexpr f32 kFixedAngles[Camera::kFixedAngleModes][2] = {
    {-0.17453292f, VEK_PI},        // 10 degrees down
    {-VEK_PI * 0.25f, VEK_PI},     // 45 degrees down
    {0.0f, VEK_PI},                {0.0f, 0.0f}, {0.0f, -VEK_HALF_PI}, {0.0f, VEK_HALF_PI},
    {-VEK_HALF_PI, VEK_PI},        // straight down
    {VEK_HALF_PI, VEK_PI},         // straight up
};
}

Camera::Camera()
    : Flags(0), m_nMode(0), m_CurPose(kStartPose), m_CapturedPose(kStartPose), m_FinalPose(kStartPose),
      m_fNearPlane(kStartNear), m_fFarPlane(kStartFar), m_fBlendAccum(0.0f), m_fBlendTime(0.0f), m_fBlend(1.0f),
      m_fClippedZoom(kStartZoom), m_FollowData{}
{
    m_Parms.m_FixedPose = kStartPose;
    m_Parms.m_vEyePos = Vector3::Zero;
    m_Parms.m_nLookAtPoint = 0;
    m_Parms.m_fFollowExDistance = kStartFollowExDistance;
    m_Parms.m_fFollowExHeightOffset = 0.0f;
    m_NextParms = m_Parms;
    const int skeleton = Skeletons.FindSkeletonWithClassID(kSkeletonClassID);
    mSkel = u16(skeleton >= 0 ? skeleton : 0);
    m_aMatrices[0] = m_aMatrices[1] = Matrix3::I;
    // Run last: it copies the staged parameters set above into the current ones, gives mode 0 its
    // rotation (10 degrees down) and rebuilds the matrices.
    SetMode(0, 0.0f);
}

// With null, Animate does nothing and CalculateMatrices copies the current pose.
const CameraDriver* Camera::InstallDriver(const CameraDriver* driver)
{
    const CameraDriver* previous = sm_pDriver;
    sm_pDriver = driver;
    return previous;
}

// ---- Modes and parameters ----

void Camera::SetMode(int mode, float blendTime)
{
    // Nothing else happens: no blend and no adoption of staged parameters.
    if (mode < 0)
    {
        m_nMode = 0;
        return;
    }
    // The final pose is staged as the fixed pose, and the adoption below makes it current, so mode
    // 11 starts where the view was.
    if (mode == MODE_FREEZE)
    {
        mode = MODE_FIXED_POSE;
        m_NextParms.m_FixedPose = m_FinalPose;
    }
    // What the world allowed the follow mode is where the next blend starts.
    if (m_nMode == MODE_FOLLOW && mode != MODE_FOLLOW)
        m_FinalPose.m_fZoom = m_fClippedZoom;
    // For example, going from 10 to 11 with blend 0.5 hands over the clipped zoom, leaves
    // BLEND_NOT_FOLLOW clear and captures the final pose, while going from 11 to 10 sets it. A
    // blend time of 0 clears both bits.
    if (m_nMode != MODE_FOLLOW)
        SetFlags(BLEND_NOT_FOLLOW);
    m_nMode = mode;
    if (blendTime <= 0.0f)
    {
        ClearFlags(BLENDING | BLEND_NOT_FOLLOW);
        m_fBlend = 1.0f;
    }
    else
    {
        m_fBlendTime = blendTime;
        m_fBlendAccum = 0.0f;
        m_fBlend = 0.0f;
        m_CapturedPose = m_FinalPose;
        m_fClippedZoom = m_FinalPose.m_fZoom;
        SetFlags(BLENDING);
    }
    // This runs before the copy because AdoptTargets reads both sets. Emptying the staged list
    // afterwards makes the next SetMode keep these targets unless new ones are staged.
    AdoptTargets();
    m_Parms = m_NextParms;
    m_NextParms.m_ahTarget.Clear();
    m_FollowData = FollowData{};
    // Pitch goes about X and yaw about Z, so mode 6 gives pitch -pi/2, looking straight down.
    // Other modes keep the rotation they had.
    if (mode < kFixedAngleModes)
    {
        m_CurPose.m_TargetPose.Qrot.FromEuler(Vector3(kFixedAngles[mode][0], 0.0f, kFixedAngles[mode][1]));
        m_CurPose.m_fRoll = 0.0f;
        RecomputeMatrices();
    }
    ClearFlags(SIDE_CHOSEN);
}

void Camera::AdoptTargets()
{
    // The current list is copied into the staged set so that SetMode's copy keeps it unchanged.
    ReAllocArray<Handle<BaseObject>>& staged = m_NextParms.m_ahTarget;
    if (staged.Count() == 0)
    {
        staged = m_Parms.m_ahTarget;
        return;
    }
    // Old targets lose this camera's controllers and staged ones get their own. SetMode's copy
    // then makes the staged list itself current.
    RemoveAllTargets();
    for (int i = 0; i < staged.Count(); ++i)
        AddTarget(staged[i]);
}

void Camera::SetFOV(float fov)
{
    m_CurPose.m_fFOV = fov;
    RecomputeMatrices();
}

void Camera::SetZoom(float zoom, bool bKeepEye)
{
    const bool bOrtho = TestFlags(ORTHOGRAPHIC) != 0;
    // For example, 0.005 becomes 0.01 when orthographic, and 0.5 becomes 1 otherwise.
    const f32 newZoom = std::max(zoom, bOrtho ? kMinOrthoZoom : kMinZoom);
    Pose& pose = m_CurPose.m_TargetPose;
    if (!bOrtho && bKeepEye)
        pose.Pos = pose.Pos + pose.Qrot.GetHeadingDirection() * (newZoom - m_CurPose.m_fZoom);
    m_CurPose.m_fZoom = newZoom;
    m_fClippedZoom = newZoom;
    RecomputeMatrices();
}

void Camera::SetEyePosition(const Vector3& eye)
{
    Pose& pose = m_CurPose.m_TargetPose;
    pose.Pos = eye + pose.Qrot.GetHeadingDirection() * m_CurPose.m_fZoom;
    RecomputeMatrices();
}

void Camera::Pan(const Vector3& d, bool bLocal)
{
    Pose& pose = m_CurPose.m_TargetPose;
    Matrix3 view = Matrix3::I;
    view.SetRotation(pose.Qrot);
    pose.Pos = pose.Pos + (bLocal ? view.TransformVector(d) : d);
    RecomputeMatrices();
}

void Camera::RotateAroundEye(const Vector3& angles)
{
    Pose& pose = m_CurPose.m_TargetPose;
    // The eye is taken before turning and the look-at point is rebuilt from it afterwards, so the
    // eye stays put.
    const Vector3 eye = pose.Pos - pose.Qrot.GetHeadingDirection() * m_CurPose.m_fZoom;
    pose.Qrot.Rotate(X_AXIS, angles.x);
    pose.Qrot.Rotate(Y_AXIS, angles.y);
    pose.Qrot.PreRotate(Z_AXIS, angles.z);
    pose.Pos = eye + pose.Qrot.GetHeadingDirection() * m_CurPose.m_fZoom;
    RecomputeMatrices();
}

// ---- Targets ----

BaseObject* Camera::MainTarget() const
{
    if (TargetCount() == 0)
        return nullptr;
    // A destroyed first target still counts in TargetCount.
    BaseObject* target = m_Parms.m_ahTarget[0].Ptr();
    return target && !target->IsDestroyed() ? target : nullptr;
}

int Camera::GetTargetPriority(const Handle<BaseObject>& target) const
{
    for (int i = 0; i < TargetCount(); ++i)
        if (m_Parms.m_ahTarget[i] == target)
            return i;
    return -1;
}

void Camera::AddTarget(Handle<BaseObject> target)
{
    // Null, destroyed or already-listed targets add nothing, so AddTarget never gives a target a
    // second controller.
    if (target.IsNull() || target->IsDestroyed() || IsTarget(target))
        return;
    Handle<BaseObject>* slot = m_Parms.m_ahTarget.Append();
    if (!slot)
        return;
    *slot = target;
    Handle<CameraTargetController> link;
    link = BaseController::Create(CLASS_CAMERA_TARGET_CONTROLLER);
    if (link.IsValid())
        link->Init(target, Handle<Camera>(this));
}

void Camera::RemoveAllTargets()
{
    for (int i = 0; i < TargetCount(); ++i)
    {
        const Handle<BaseObject> target = m_Parms.m_ahTarget[i];
        if (target.IsNull())
            continue;
        Handle<BaseController> c = target->GetController(CLASS_CAMERA_TARGET_CONTROLLER);
        while (c.IsValid())
        {
            // The next match is fetched before c is destroyed. Controllers naming other cameras
            // stay.
            const Handle<BaseController> next = target->GetController(CLASS_CAMERA_TARGET_CONTROLLER, c->GetNext());
            if (static_cast<CameraTargetController*>(c.Ptr())->m_hCamera.Ptr() == this)
                c->Destroy();
            c = next;
        }
    }
    m_Parms.m_ahTarget.Clear();
}

// ---- The object ----

void Camera::UpdateConstraints(float dt)
{
    for (int i = 0; i < TargetCount(); ++i)
    {
        const Handle<BaseObject> target = m_Parms.m_ahTarget[i];
        if (target.IsValid() && !target->IsDestroyed())
            target->Update(dt);
    }
}

void Camera::Animate(float dt)
{
    if (sm_pDriver)
        sm_pDriver->Animate(*this, dt);
}

void Camera::CalculateMatrices()
{
    if (sm_pDriver)
    {
        sm_pDriver->CalculateMatrices(*this);
        return;
    }
    // Matrix 1 is matrix 0 moved by the zoom along Y. The bounds come after it because
    // CalculateBounds reads matrix 1.
    m_FinalPose = m_CurPose;
    const Pose& pose = m_FinalPose.m_TargetPose;
    m_aMatrices[0].Identity();
    m_aMatrices[0].SetRotation(pose.Qrot);
    m_aMatrices[0].SetTranslation(pose.Pos);
    m_aMatrices[1] = m_aMatrices[0];
    m_aMatrices[1].TranslateY(m_FinalPose.m_fZoom);
    m_Bounds = CalculateBounds();
    mGeneralFlags.SetFlags(GF_MATRICES_VALID);
}

Matrix3* Camera::Matrices()
{
    if (!mGeneralFlags.TestFlags(GF_MATRICES_VALID))
        CalculateMatrices();
    return m_aMatrices;
}

void Camera::RecomputeMatrices()
{
    // Clearing the bit makes Matrices rebuild now instead of on a later read.
    mGeneralFlags.ClearFlags(GF_MATRICES_VALID);
    Matrices();
}

AxisAlignedBoundingBox Camera::CalculateBounds()
{
    // Read as it stands: the matrices' own calculation ends by placing the bounds.
    const Vector3 eye = m_aMatrices[1].GetTranslation();
    return AxisAlignedBoundingBox{eye, eye};
}

void Camera::CaptureCentrePose()
{
    m_CapturedCentrePose = Matrices()[0].GetTransform();
}

void Camera::Destroy()
{
    Handle<Scene> scene;
    scene = GetScene();
    // The active slot is cleared only when this camera holds it.
    if (scene.IsValid() && scene->GetActiveCamera().Ptr() == this)
        scene->SetActiveCamera(Handle<Camera>());
    RemoveAllTargets();
    AnimObject::Destroy();
}
