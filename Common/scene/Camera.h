#pragma once
// Camera: the scene object through which a scene is viewed (class 1005). The scene makes one
// camera its active camera and each step loads its view into the renderer: the field of view,
// the near and far distances, the orthographic size (the final zoom) and the view, which is the
// camera's second matrix (the eye frame). It lives in the scene library because the scene reads
// it and the player layer, where the camera's modes, blends and targets come, stands above.
// For now the final pose is set directly (SetZoom, SetFOV) and the matrices follow it.

#include "Common/anim/AnimObject.h"
#include "Common/base/Flags.h"
#include "Common/math/Matrix.h"

// A camera pose: a look-at point with the view rotation, the distance back to the eye, the
// roll about the view axis and the horizontal field of view (radians).
struct CameraPose
{
    Pose m_TargetPose;
    f32 m_fZoom;
    f32 m_fRoll;
    f32 m_fFOV;
};

class Camera : public AnimObject, public Flags
{
    VEK_DECLARE_CLASS(Camera)

public:
    // Bits of the camera's own flag word.
    enum : u32
    {
        ACTIVE = 0x1,        // the active camera of its scene (set and cleared by the scene)
        ORTHOGRAPHIC = 0x10, // projected orthographically, the final zoom being the view size
    };
    // The mode whose listener is placed at the final pose.
    static constexpr int kModeListenerAtPose = 10;

    Camera();

    // The zoom of the final pose (the second argument, whether to blend, waits for the blends).
    void SetZoom(float zoom, bool blend);
    // The mode (the blend time waits for the blends).
    void SetMode(int mode, float blendTime);
    void SetFOV(float fov);

    // The two matrices built from the final pose: 0 the look-at frame, 1 the eye frame (the view).
    const Matrix3* Matrices();

    int m_nMode;
    CameraPose m_FinalPose;
    f32 m_fNearPlane;
    f32 m_fFarPlane;
    Matrix3 m_aMatrices[2];
};
