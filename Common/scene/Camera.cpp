#include "Common/scene/Camera.h"

VEK_DEFINE_CLASS(Camera, AnimObject, CLASS_CAMERA, "Camera")

namespace
{
constexpr f32 kStartZoom = 100.0f;
constexpr f32 kStartFOV = 1.5707964f; // pi/2
constexpr f32 kStartNear = 10.0f;
constexpr f32 kStartFar = 100000.0f;
}

Camera::Camera()
    : Flags(0), m_nMode(0), m_FinalPose{Pose::I, kStartZoom, 0.0f, kStartFOV}, m_fNearPlane(kStartNear),
      m_fFarPlane(kStartFar)
{
    Matrices();
}

void Camera::SetZoom(float zoom, bool)
{
    m_FinalPose.m_fZoom = zoom;
}

void Camera::SetMode(int mode, float)
{
    m_nMode = mode;
}

void Camera::SetFOV(float fov)
{
    m_FinalPose.m_fFOV = fov;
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
