#include "Common/scene/Camera.h"

#include <cmath>

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/scene/Scene.h"

VEK_DEFINE_CLASS(Camera, AnimObject, CLASS_CAMERA, "Camera")

namespace
{
constexpr f32 kStartZoom = 100.0f;
constexpr f32 kStartFOV = 1.5707964f; // pi/2
constexpr f32 kStartNear = 10.0f;
constexpr f32 kStartFar = 100000.0f;

// Fields of old records that nothing uses any more.
void Skip(Archive& ar, u32 words)
{
    for (u32 i = 0; i < words; ++i)
    {
        u32 dwIgnored = 0;
        ar.Serialize(dwIgnored);
    }
}
}

Camera::Camera()
    : Flags(0), m_nMode(0), m_CurPose{Pose::I, kStartZoom, 0.0f, kStartFOV}, m_FinalPose(m_CurPose),
      m_fNearPlane(kStartNear), m_fFarPlane(kStartFar), m_fClippedZoom(kStartZoom)
{
    Matrices();
}

void Camera::SetZoom(float zoom, bool)
{
    m_CurPose.m_fZoom = zoom;
    m_fClippedZoom = zoom;
    m_FinalPose = m_CurPose;
    Matrices();
}

void Camera::SetMode(int mode, float)
{
    m_nMode = mode < 0 ? 0 : mode;
}

void Camera::SetFOV(float fov)
{
    m_CurPose.m_fFOV = fov;
    m_FinalPose = m_CurPose;
    Matrices();
}

void Camera::Serialize(Archive& ar)
{
    if (ar.IsLoading())
        RemoveAllTargets();
    const bool versioned = ar.Version() >= kFirstVersionedScene;
    if (!versioned)
        SerializeOldRecord(ar);
    else
        SerializeVersioned(ar);
    if (ar.IsLoading())
        Loaded(versioned);
}

void Camera::SerializeOldRecord(Archive& ar)
{
    BaseObject::Serialize(ar);
    m_BasePose.Pos.Serialize(ar);
    m_BasePose.Qrot.Serialize(ar);
    Flags::Serialize(ar);
    Skip(ar, 3 + 4 + 3 + 1); // a vector, a rotation, a vector and a word
    SerializeOldView(ar);
}

void Camera::SerializeOldView(Archive& ar)
{
    ar.Serialize(m_nMode);
    ar.Serialize(m_CurPose.m_fFOV);
    ar.Serialize(m_fNearPlane);
    ar.Serialize(m_fFarPlane);
    ar.Serialize(m_CurPose.m_fZoom);
    Skip(ar, 1);
}

void Camera::SerializeVersioned(Archive& ar)
{
    u32 dwVersion = kRecordVersion;
    ar.Serialize(dwVersion);
    if (dwVersion != 1 && dwVersion != 2)
    {
        ErrorDialog("Unknown Version in Camera::Serialize()", __FILE__, __LINE__);
        return;
    }
    AnimObject::Serialize(ar);
    Flags::Serialize(ar);
    if (dwVersion == 1)
    {
        Skip(ar, 1);
        SerializeOldView(ar);
        return;
    }
    m_Parms.m_ahTarget.Serialize(ar);
    ar.Serialize(m_nMode);
    m_CurPose.m_TargetPose.Pos.Serialize(ar);
    m_CurPose.m_TargetPose.Qrot.Serialize(ar);
    ar.Serialize(m_CurPose.m_fZoom);
    ar.Serialize(m_CurPose.m_fRoll);
    ar.Serialize(m_CurPose.m_fFOV);
    ar.Serialize(m_fNearPlane);
    ar.Serialize(m_fFarPlane);
}

void Camera::Loaded(bool versioned)
{
    m_CurPose.m_fRoll = NormaliseAngle(m_CurPose.m_fRoll);
    m_fClippedZoom = m_CurPose.m_fZoom;
    ClearFlags(BLENDING | RENDER_NEXT | BLEND_NOT_FOLLOW);
    m_FinalPose = m_CurPose;
    Matrices();
    if (!versioned)
    {
        ClearFlags(ACTIVE);
        return;
    }
    const Handle<Scene> scene = Scene::LoadingScene();
    if (scene.IsNull())
        return;
    if (TestFlags(ACTIVE) || scene->GetActiveCamera().IsNull())
        scene->SetActiveCamera(Handle<Camera>(this));
}

void Camera::Fixup(Archive& ar)
{
    ReAllocArray<Handle<BaseObject>>& targets = m_Parms.m_ahTarget;
    int kept = 0;
    for (int i = 0; i < targets.Count(); ++i)
    {
        if (targets[i].Validate())
            targets[kept++] = targets[i];
    }
    targets.Resize(kept);
    AnimObject::Fixup(ar);
}

void Camera::Destroy()
{
    Handle<Scene> scene;
    scene = GetScene();
    if (scene.IsValid() && scene->GetActiveCamera().Ptr() == this)
        scene->SetActiveCamera(Handle<Camera>());
    RemoveAllTargets();
    AnimObject::Destroy();
}

AxisAlignedBoundingBox Camera::CalculateBounds()
{
    const Vector3 eye = Matrices()[1].GetTranslation();
    return AxisAlignedBoundingBox{eye, eye};
}

void Camera::RemoveAllTargets()
{
    m_Parms.m_ahTarget.Clear();
}

const Matrix3* Camera::Matrices()
{
    const Pose& pose = m_FinalPose.m_TargetPose;
    m_aMatrices[0].Identity();
    m_aMatrices[0].SetRotation(pose.Qrot);
    m_aMatrices[0].SetTranslation(pose.Pos);
    // The eye lies behind the look-at point along the heading (the rotation's -Y axis).
    m_aMatrices[1] = m_aMatrices[0];
    m_aMatrices[1].SetTranslation(pose.Pos - pose.Qrot.GetHeadingDirection() * m_FinalPose.m_fZoom);
    return m_aMatrices;
}
