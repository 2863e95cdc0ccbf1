#pragma once
// Camera: the scene object through which a scene is viewed (class 1005). The scene makes one
// camera its active camera and each step loads its view into the renderer: the field of view,
// the near and far distances, the orthographic size (the final zoom) and the view, which is the
// camera's second matrix (the eye frame). It lives in the scene library because the scene reads
// it and the player layer, where the camera's modes, blends and follow behaviour come, stands
// above. The per-step update is not here yet: the final pose is the current pose (as it is
// whenever no blend runs), and the setters change both.

#include "Common/anim/AnimObject.h"
#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/math/MathFunctions.h"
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

// What a mode works from: so far the targets, the first being the main one.
struct CameraParms
{
    ReAllocArray<Handle<BaseObject>> m_ahTarget;
};


class Camera : public AnimObject, public Flags
{
    VEK_DECLARE_CLASS(Camera)

public:
    // Bits of the camera's own flag word.
    enum : u32
    {
        ACTIVE = 0x1,          // the active camera of its scene (set and cleared by the scene)
        WORLD_TESTS = 0x2,     // the follow modes keep the view out of the world's geometry
        ORTHOGRAPHIC = 0x10,   // projected orthographically, the final zoom being the view size
        BLENDING = 0x10000,    // a blend between two modes runs
        RENDER_NEXT = 0x20000, // the scene renders after this step
        BLEND_NOT_FOLLOW = 0x40000, // the running blend did not start from the follow mode
    };
    // The mode whose listener is placed at the final pose.
    static constexpr int kModeListenerAtPose = 10;
    // The version of the stored record written; levels before this scene version hold the old
    // record without one.
    static constexpr u32 kRecordVersion = 2;
    static constexpr u16 kFirstVersionedScene = 53;

    Camera();

    // The zoom of the current pose (the second argument, whether to blend, waits for the blends).
    void SetZoom(float zoom, bool blend);
    // The mode (the blend time waits for the blends).
    void SetMode(int mode, float blendTime);
    void SetFOV(float fov);

    // The camera's record in levels: the old layout below scene version 53, else a record version
    // (2 written; 1 read) and the animated object's record, flags, targets, mode and current
    // pose. Read, the targets go first, the roll is wrapped, the blend bits are cleared and, in
    // the versioned layouts, the camera becomes the active camera of the scene being loaded
    // when it was stored active, or when that scene has none.
    void Serialize(Archive& ar) override;
    // After a level's handles are bound: targets that did not resolve or are gone are dropped.
    void Fixup(Archive& ar) override;
    // Leaves its scene's active-camera slot and its targets.
    void Destroy() override;
    // The single point at the eye.
    AxisAlignedBoundingBox CalculateBounds() override;

    // Lets every target go.
    void RemoveAllTargets();
    int TargetCount() const { return m_Parms.m_ahTarget.Count(); }
    Handle<BaseObject> Target(int i) const { return m_Parms.m_ahTarget[i]; }

    // The two matrices built from the final pose: 0 the look-at frame, 1 the eye frame (the view).
    const Matrix3* Matrices();

    int m_nMode;
    CameraPose m_CurPose;   // the pose the current mode produces
    CameraPose m_FinalPose; // the pose the matrices are built from
    CameraParms m_Parms;
    f32 m_fNearPlane;
    f32 m_fFarPlane;
    f32 m_fClippedZoom; // the zoom the world allows the follow mode
    Matrix3 m_aMatrices[2];

private:
    void SerializeOldRecord(Archive& ar);
    // The end of the old records: mode, field of view, near and far planes, zoom, a spare word.
    void SerializeOldView(Archive& ar);
    // Record versions 1 and 2; another version is reported and nothing more is read.
    void SerializeVersioned(Archive& ar);
    // What reading ends with in every layout.
    void Loaded(bool versioned);
};
