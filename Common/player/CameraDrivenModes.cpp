/*
 * Writes a camera's current pose for modes driven by an animation, a lock-on aim or an object's
 * pose. The animated modes advance the camera's major animation and then read the look-at bone,
 * the eye bone and the field of view through a DOF composite. Seeding that read with the pose's
 * own values leaves them unchanged for channels the animation lacks, and the look-at bone is
 * placed in the animated target's frame. The object modes copy the target's pose and take zoom,
 * roll and field of view from the fixed pose; the eye modes then aim the rotation from an eye
 * point.
 */
#include "Common/player/CameraDrivenModes.h"

#include "Common/anim/DOFcompositor.h"
#include "Common/anim/Skeleton.h"
#include "Common/manipulate/PlayerLockonController.h"
#include "Common/player/CameraAnimConvention.h"

namespace
{
// The camera skeleton's bones: the look-at frame and the eye.
constexpr u32 kLookAtBone = 0;
constexpr u32 kEyeBone = 1;

// The first target when it is an animated object, else null.
AnimObject* AnimatedTarget(const Camera& camera)
{
    BaseObject* target = camera.MainTarget();
    return target && target->IsA(CLASSOF(AnimObject)) ? static_cast<AnimObject*>(target) : nullptr;
}

// The frame of the first target's pose when it is animated, else the identity.
Matrix3 TargetFrame(const Camera& camera)
{
    const AnimObject* target = AnimatedTarget(camera);
    return target ? Matrix3::FromPose(target->Transform()) : Matrix3::I;
}

// What the camera's animation gives now: the look-at bone's position and rotation (converted),
// the eye bone's position and rotation, and the field of view. Channels the animation lacks keep
// the values given.
struct CameraSample
{
    Vector3 m_vLookAt = Vector3::Zero;
    Quat m_qLookAt = Quat::I;
    Vector3 m_vEye = Vector3::Zero;
    Quat m_qEye = Quat::I;
    f32 m_fFOV = 0.0f;
};

void Sample(const Camera& camera, CameraSample& s, bool bRotation)
{
    // The look-at rotation request sits last so that a count of 4 drops only it, leaving m_qLookAt
    // as given.
    DOFdescriptor requests[] = {{&s.m_vLookAt, kLookAtBone, DOFKind::kPosition},
                                {&s.m_vEye, kEyeBone, DOFKind::kPosition},
                                {&s.m_qEye, kEyeBone, DOFKind::kRotation},
                                {&s.m_fFOV, kLookAtBone, DOFKind::kCameraFloat},
                                {&s.m_qLookAt, kLookAtBone, DOFKind::kRotation}};
    DOFcompositor dof{Flags(0), requests, bRotation ? 5 : 4, 0.0f, 1.0f};
    camera.AnimObject::CompositeDOF(dof);
    // Only a rotation actually read from the animation is converted; the untouched default stays
    // as it is.
    if (bRotation)
        s.m_qLookAt = CameraAnimConvention::FromAnimation(s.m_qLookAt);
}

// Zoom, roll and field of view of the fixed pose.
void FixedLens(Camera& camera)
{
    const CameraPose& fixed = camera.m_Parms.m_FixedPose;
    camera.m_CurPose.m_fZoom = fixed.m_fZoom;
    camera.m_CurPose.m_fRoll = fixed.m_fRoll;
    camera.m_CurPose.m_fFOV = fixed.m_fFOV;
}

// The current rotation and zoom of a look from the eye at the current look-at point.
void LookFrom(Camera& camera, const Vector3& eye)
{
    // A scratch frame: only its rotation is kept, and the look-at position is left as it is.
    Matrix3 m = Matrix3::I;
    camera.m_CurPose.m_fZoom = m.SetLookAt(eye, camera.m_CurPose.m_TargetPose.Pos);
    camera.m_CurPose.m_TargetPose.Qrot = m.GetRotation();
}
}

void CameraDrivenModes::ProcessAnimation(Camera& camera, f32 dt)
{
    Matrix3 m = Matrix3::I;
    // m stays the identity without an animated target, so the look-at bone is then taken in world
    // space.
    if (AnimObject* target = AnimatedTarget(camera))
    {
        const Animation* played = AnimObject::LoadedAnimation(target->mSkel, target->mMajorAnim.mAnim);
        // Without a loaded animation on the target, the camera keeps its previous animation, but m
        // still takes the target's frame.
        if (played)
        {
            int skeleton = -1;
            camera.mMajorAnim.mAnim = s16(played->FindAssociatedCameraAnim(&skeleton));
            camera.mMajorAnim.mTime = target->mMajorAnim.mTime;
            camera.mMajorAnim.mFlags = target->mMajorAnim.mFlags;
        }
        m = Matrix3::FromPose(target->Transform());
    }
    camera.UpdateAnimContext(camera.mMajorAnim, dt);
    CameraPose& pose = camera.m_CurPose;
    const bool bTurns = !camera.TestFlags(Camera::KEEP_ROTATION);
    CameraSample s;
    s.m_vEye = Vector3(0.0f, -pose.m_fZoom, 0.0f);
    // The roll is stored as a turn about Y so that GetEuler(Y_AXIS) below recovers it when the
    // animation has no eye rotation.
    s.m_qEye.FromVectorAngle(Vector3(0.0f, 1.0f, 0.0f), pose.m_fRoll);
    s.m_fFOV = pose.m_fFOV;
    Sample(camera, s, bTurns);
    // Translate before Rotate: the bone's position is taken in the target's frame, and its
    // rotation is then composed on top.
    m.Translate(s.m_vLookAt);
    m.Rotate(s.m_qLookAt);
    pose.m_TargetPose.Pos = m.GetTranslation();
    // With KEEP_ROTATION the rotation is neither sampled nor written, though the position still
    // follows the animation.
    if (bTurns)
        pose.m_TargetPose.Qrot = m.GetRotation();
    pose.m_fZoom = -s.m_vEye.y;
    pose.m_fRoll = s.m_qEye.GetEuler(Y_AXIS);
    pose.m_fFOV = s.m_fFOV;
}

void CameraDrivenModes::LookAt(Camera& camera, f32)
{
    const AnimObject* target = AnimatedTarget(camera);
    // Only an animated first target is searched for the lock-on controller; anything else leaves
    // the pose untouched.
    const Handle<BaseController> c = target ? target->GetController(CLASS_PLAYER_LOCKON_CONTROLLER) : Handle<BaseController>();
    if (c.IsNull())
        return;
    const PlayerLockonController& aim = static_cast<const PlayerLockonController&>(*c);
    CameraPose& pose = camera.m_CurPose;
    pose.m_TargetPose.Qrot.FromEuler(Vector3(aim.m_fPitch, 0.0f, aim.m_fYaw));
    // The look-at point sits the zoom distance along the aim heading from the aim origin.
    pose.m_TargetPose.Pos = aim.m_vAimOrigin + pose.m_TargetPose.Qrot.GetHeadingDirection() * pose.m_fZoom;
    pose.m_fRoll = 0.0f;
}

void CameraDrivenModes::AnimTarget(Camera& camera, f32 dt)
{
    camera.UpdateAnimContext(camera.mMajorAnim, dt);
    CameraSample s;
    Sample(camera, s, true);
    Matrix3 m = TargetFrame(camera);
    m.Translate(s.m_vLookAt);
    m.Rotate(s.m_qLookAt);
    // Unlike mode 8, both position and rotation are always replaced here.
    camera.m_CurPose.m_TargetPose = Pose(m.GetTranslation(), m.GetRotation());
    FixedLens(camera);
}

void CameraDrivenModes::ObjTarget(Camera& camera, f32)
{
    BaseObject* target = camera.MainTarget();
    if (!target)
        return;
    camera.m_CurPose.m_TargetPose = target->IsA(CLASSOF(AnimObject))
                                        ? static_cast<AnimObject*>(target)->GetRefPose(camera.m_Parms.m_nLookAtPoint)
                                        : target->Transform();
    FixedLens(camera);
}

void CameraDrivenModes::ObjTargetFromEye(Camera& camera, f32 dt)
{
    ObjTarget(camera, dt);
    // The fixed eye position is used as given, not placed on any target.
    LookFrom(camera, camera.m_Parms.m_vEyePos);
}

void CameraDrivenModes::ObjTargetEyeAnim(Camera& camera, f32 dt)
{
    ObjTarget(camera, dt);
    camera.UpdateAnimContext(camera.mMajorAnim, dt);
    CameraSample s;
    // No rotation is read; the look-at bone's position is used as the eye point.
    Sample(camera, s, false);
    Vector3 eye = s.m_vLookAt;
    const int n = camera.TargetCount();
    // With two or more targets the second is used, with one the first, otherwise an empty handle.
    const Handle<BaseObject> reference = n >= 2 ? camera.Target(1) : n == 1 ? camera.Target(0) : Handle<BaseObject>();
    // An invalid, destroyed or non-animated reference leaves the eye in the animation's own space.
    if (reference.IsValid() && !reference->IsDestroyed() && reference->IsA(CLASSOF(AnimObject)))
        eye = Matrix3::FromPose(reference->Transform()).TransformPoint(eye);
    LookFrom(camera, eye);
}
