#pragma once
// Camera: the scene object through which a scene is viewed (class 1005). The scene makes one
// camera its active camera and each step loads its view into the renderer: the field of view,
// the near and far distances, the orthographic size (the final zoom) and the view, which is the
// camera's second matrix (the eye frame).
//
// A camera works in one of 18 modes: fixed angles, following a character, the lock-on aim, fixed
// poses, poses of objects and poses of camera animations. Each mode produces the current pose; a
// change of mode may blend from the pose captured when it began. Parameters for the next mode are
// staged (by messages or code) and adopted by SetMode.
//
// The class lives in the scene library because the scene, the level reader and the view set-up
// read it, and the actor, the menus and the lock-on drive it from below the player library. The
// per-step update (the modes' steps, blends, world clipping) and the matrices belong to the
// player library, which installs itself as the camera's driver at start-up; without a driver the
// camera holds still and its final pose is its current pose.

#include "Common/anim/AnimObject.h"
#include "Common/base/Array.h"
#include "Common/base/Flags.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/Matrix.h"

class Camera;

// A camera pose: a look-at point with the view rotation (the heading is its -Y axis), the
// distance back to the eye, the roll about the view axis and the horizontal field of view
// (radians). The eye lies at the look-at point - heading x zoom.
struct CameraPose
{
    Pose m_TargetPose;
    f32 m_fZoom;
    f32 m_fRoll;
    f32 m_fFOV;
};

// What a mode works from; the camera keeps a current set and a staged one.
struct CameraParms
{
    ReAllocArray<Handle<BaseObject>> m_ahTarget; // the first is the main target
    CameraPose m_FixedPose;   // mode 11; its zoom, roll and field of view serve modes 12-15 too
    Vector3 m_vEyePos;        // the eye of mode 14
    s32 m_nLookAtPoint;       // reference point of an animated target (modes 13, 17)
    f32 m_fFollowExDistance;  // sideways offset of the extended follow
    f32 m_fFollowExHeightOffset;
};

// The history of the follow modes: the look-at point last followed and the pitch the target's
// movement mode last gave.
struct FollowData
{
    u8 m_bValidPrev;
    Vector3 m_vTargetPrev;
    f32 m_fPitchPrev;
};

// The game's camera constants. Until the game applies its own: linear blends, a clipped zoom that
// recovers at once and a look-at point that follows its target exactly.
struct CameraTuning
{
    f32 m_fBlendEaseIn = 0.0f;    // ease fractions of a blend
    f32 m_fBlendEaseOut = 0.0f;
    f32 m_fZoomRecoverSpeed = 1.0e30f; // distance per second the clipped zoom grows back
    f32 m_fTargetDamping = 0.0f;  // fraction of the previous look-at point kept each step
    f32 m_fTargetLeash = 1.0e30f; // the farthest the look-at point trails its target
};

// What the player library does for cameras: the per-step update and the matrices. Installed at
// start-up.
class CameraDriver
{
public:
    virtual ~CameraDriver() = default;
    virtual void Animate(Camera& camera, f32 dt) const = 0;
    virtual void CalculateMatrices(Camera& camera) const = 0;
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
        NO_ROLL = 0x4,         // the final view is kept level (the target is not in free-form movement)
        ORTHOGRAPHIC = 0x10,   // projected orthographically, the final zoom being the view size
        KEEP_ROTATION = 0x20,  // the follow and animation modes leave the view rotation alone
        BLENDING = 0x10000,    // a blend between two modes runs
        RENDER_NEXT = 0x20000, // the scene renders after this step
        BLEND_NOT_FOLLOW = 0x40000, // the running blend did not start from the follow mode
        SIDE_CHOSEN = 0x80000, // the extended follow has chosen its side
        SIDE_MINUS = 0x100000, // ... offsetting toward yaw - pi/2 (clear: yaw + pi/2)
    };

    // The modes; 0 to kFixedAngleModes - 1 look at fixed angles, and 16 only asks SetMode to
    // freeze into 11.
    static constexpr int kFixedAngleModes = 8;
    enum : int
    {
        MODE_ANIMATION = 8,    // the camera animation of the target's animation
        MODE_LOCK_ON = 9,      // the player's lock-on aim
        MODE_FOLLOW = 10,
        MODE_FIXED_POSE = 11,
        MODE_ANIM_TARGET = 12, // the camera's animation placed on the target
        MODE_OBJECT = 13,      // a target's pose or reference point
        MODE_OBJECT_FROM_EYE = 14,
        MODE_OBJECT_EYE_ANIM = 15,
        MODE_FREEZE = 16,
        MODE_FOLLOW_EXTENDED = 17,
    };

    // The messages of the camera group: 0x50001 sets the mode, the others stage parameters.
    enum : u32
    {
        MSG_SET_MODE = 0x50001,         // [VarInt mode, VarFloat blend seconds]
        MSG_FIXED_POSE = 0x50002,       // VarPose
        MSG_FIXED_POINT = 0x50003,      // VarVector3
        MSG_FIXED_ZOOM = 0x50004,       // VarFloat
        MSG_FIXED_ROLL = 0x50005,       // VarFloat, radians
        MSG_FIXED_FOV = 0x50006,        // VarFloat, degrees
        MSG_EYE_POSITION = 0x50007,     // VarVector3
        MSG_ADD_TARGET = 0x50008,       // VarHandle
        MSG_LOOK_AT_POINT = 0x50009,    // VarInt, the reference point in the upper half
        MSG_FOLLOW_EX_DISTANCE = 0x5000A, // VarFloat
        MSG_FOLLOW_EX_HEIGHT = 0x5000B, // VarFloat
    };

    // The version of the stored record written; levels before this scene version hold the old
    // record without one.
    static constexpr u32 kRecordVersion = 2;
    static constexpr u16 kFirstVersionedScene = 53;
    // The class of the camera skeleton (two bones: the look-at frame and the eye) whose cameras
    // update.
    static constexpr u32 kSkeletonClassID = 1005;

    // Zoom 100 at the origin with a field of view of pi/2, near 10, far 100000, the camera
    // skeleton (else skeleton 0), then mode 0.
    Camera();

    // ---- Modes and parameters ----

    // Switches to a mode (a negative one only sets mode 0): 16 freezes the final pose into mode
    // 11, leaving the follow mode hands its clipped zoom to the final pose, a blend time above 0
    // captures the final pose to blend from, the staged parameters (targets too, when any are
    // staged) become current, the follow history is cleared and modes 0-7 take their angles.
    void SetMode(int mode, float blendTime);
    void SetFarPlane(float far) { m_fFarPlane = far; }
    void SetFOV(float fov);
    // The zoom (at least 0.01 for an orthographic camera, else 1), also as the clipped zoom;
    // bKeepEye moves a perspective camera's look-at point so that the eye stays.
    void SetZoom(float zoom, bool bKeepEye);
    // The look-at point where the eye lies at eye.
    void SetEyePosition(const Vector3& eye);
    // Moves the look-at point by d, turned by the view rotation first when bLocal.
    void Pan(const Vector3& d, bool bLocal);
    // Turns the view about the eye: angles.x about the view's X axis, then angles.y about its Y
    // axis, then angles.z about the world's Z axis.
    void RotateAroundEye(const Vector3& angles);

    // ---- Targets ----

    int TargetCount() const { return m_Parms.m_ahTarget.Count(); }
    Handle<BaseObject> Target(int i) const { return m_Parms.m_ahTarget[i]; }
    // The first target when it is there and not destroyed; null otherwise.
    BaseObject* MainTarget() const;
    // The target's index in the list, or -1.
    int GetTargetPriority(const Handle<BaseObject>& target) const;
    bool IsTarget(const Handle<BaseObject>& target) const { return GetTargetPriority(target) >= 0; }
    // Appends a target and gives it a camera-target controller naming this camera; a null or
    // destroyed object, or a target already listed, is ignored.
    void AddTarget(Handle<BaseObject> target);
    // Destroys the targets' controllers naming this camera and empties the list.
    void RemoveAllTargets();

    // ---- The object ----

    // Updates the targets first, so that the camera works from where they stand now.
    void UpdateConstraints(float dt) override;
    // The driver's step.
    void Animate(float dt) override;
    // The final pose and the two matrices: the driver's, else the current pose itself.
    void CalculateMatrices() override;
    // The two matrices of the final pose, rebuilt when out of date: 0 the look-at frame, 1 the
    // eye frame (the view). The camera keeps them itself, whatever its skeleton.
    Matrix3* Matrices();
    // Marks the matrices out of date and rebuilds them.
    void RecomputeMatrices();
    // The single point at the eye.
    AxisAlignedBoundingBox CalculateBounds() override;
    // The look-at frame (matrix 0) becomes the centre pose.
    void CaptureCentrePose() override;
    // Cameras take no part in containment queries.
    bool Contain(ContainContext&) override { return false; }
    // Leaves its scene's active-camera slot and its targets.
    void Destroy() override;
    // The camera messages (applied when their parameter is complete and of its kind), then the
    // animated object's handling of every message, whose answer is returned.
    bool MessageProc(const VarMessage& msg, Var*& result) override;

    // The camera's record in levels: the old layout below scene version 53, else a record version
    // (2 written; 1 read) and the animated object's record, flags, targets, mode and current
    // pose. Read, the targets go first, the roll is wrapped, the blend bits are cleared, a camera
    // in a mode that uses the fixed pose takes its current pose as the fixed pose and, in the
    // versioned layouts, the camera becomes the active camera of the scene being loaded when it
    // was stored active, or when that scene has none.
    void Serialize(Archive& ar) override;
    // The animated object's numbers and the current view's: its target pose in reach; zoom, roll,
    // field of view and far plane finite; the near plane in reach and in front of the eye (above 0).
    bool NumbersInReach() const override;
    // After a level's handles are bound: targets that did not resolve or are gone are dropped.
    void Fixup(Archive& ar) override;

    // Installs the driver (null: none) and returns the one it replaces.
    static const CameraDriver* InstallDriver(const CameraDriver* driver);
    static CameraTuning sm_Tuning;

    int m_nMode;
    CameraPose m_CurPose;      // the pose the current mode produces
    CameraPose m_CapturedPose; // the final pose when the last blend began
    CameraPose m_FinalPose;    // the pose the matrices are built from
    CameraParms m_Parms;
    CameraParms m_NextParms;   // staged, adopted by SetMode
    f32 m_fNearPlane;
    f32 m_fFarPlane;
    f32 m_fBlendAccum; // seconds since the blend began
    f32 m_fBlendTime;
    f32 m_fBlend;      // the eased blend weight, 1 when no blend runs
    f32 m_fClippedZoom; // the zoom the world allows the follow mode
    FollowData m_FollowData;
    Matrix3 m_aMatrices[2];

private:
    // Staged targets replace the current ones; none staged keep them.
    void AdoptTargets();
    void SerializeOldRecord(Archive& ar);
    // The end of the old records: mode, field of view, near and far planes, zoom, a spare word.
    void SerializeOldView(Archive& ar);
    // Record versions 1 and 2; another version is reported and nothing more is read.
    void SerializeVersioned(Archive& ar);
    // What reading ends with in every layout.
    void Loaded(bool versioned);
    // Applies a message of the camera group; others change nothing.
    void CameraMessage(const VarMessage& msg);

    static const CameraDriver* sm_pDriver;
};
