#include <gtest/gtest.h>

#include "Common/manipulate/PlayerLockonController.h"
#include "Common/object/PositionalObjects.h"
#include "Common/player/CameraAnimConvention.h"
#include "tests/Common/anim/CameraInfoTestSupport.h"
#include "tests/Common/player/CameraTestSupport.h"

using namespace cameratest;

namespace
{
constexpr s16 kCameraSkeleton = 1;
constexpr f32 kStep = 0.1f;

// An animated object of the character skeleton whose bounds are its position.
class Puppet : public AnimObject
{
public:
    static inline const Class StaticClass = TestClass(2972, "Puppet", CLASSOF(AnimObject));
    const Class* DynamicClass() const override { return &StaticClass; }
};

// An object with a pose that is not animated.
class Marker : public PR_Object
{
public:
    static inline const Class StaticClass = TestClass(2973, "Marker", CLASSOF(PR_Object));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override { return {m_Pose.Pos, m_Pose.Pos}; }
};

Quat Yaw(f32 yaw)
{
    Quat q;
    q.FromEuler(Vector3(0.0f, 0.0f, yaw));
    return q;
}

// Skeleton 0 a character whose animations are associated with camera animations, skeleton 1 the
// camera's; a camera in the scene.
class DrivenModes : public CameraScene
{
protected:
    DrivenModes()
    {
        animtest::FillCameraProject();
        MakeCamera();
    }
    template <class T>
    Handle<T> Add(const Pose& pose)
    {
        Handle<T> o = BaseObject::Construct<T>();
        o->SetTransform(pose, true);
        o->AddToScene(m_hScene, 0);
        m_objects.push_back(Handle<BaseObject>(o.Ptr()));
        return o;
    }
    void Mode(int mode, std::initializer_list<BaseObject*> targets)
    {
        for (BaseObject* t : targets)
            m_hCamera->m_NextParms.m_ahTarget.Append()->SetHandle(t);
        m_hCamera->SetMode(mode, 0.0f);
    }
    const CameraPose& Step()
    {
        m_hCamera->Animate(kStep);
        return m_hCamera->m_CurPose;
    }
    // A camera animation's look-at point and rotation, placed on a frame.
    static Pose Placed(const Matrix3& frame, const animtest::CameraKeys& keys)
    {
        Matrix3 m = frame;
        m.Translate(keys.m_vLookAt);
        m.Rotate(CameraAnimConvention::FromAnimation(keys.m_qView));
        return m.GetTransform();
    }
    // Bone 1's roll about Y as a camera animation stores it.
    static f32 EyeRoll(const animtest::CameraKeys& keys)
    {
        Quat bone1 = Quat::I;
        bone1.Rotate(Y_AXIS, keys.m_fRoll);
        bone1.Rotate(X_AXIS, -VEK_HALF_PI);
        return bone1.GetEuler(Y_AXIS);
    }
};
} // namespace

TEST_F(DrivenModes, TheAnimationModePlaysTheCameraAnimationOfTheTargetsAnimation)
{
    const Pose at(Vector3(100.0f, 20.0f, 0.0f), Yaw(0.5f));
    Handle<Puppet> puppet = Add<Puppet>(at);
    puppet->mSkel = 0;
    puppet->mMajorAnim = AnimContext{0.3f, animtest::kRun, Flags16(0)};
    Mode(Camera::MODE_ANIMATION, {puppet.Ptr()});
    const CameraPose& pose = Step();
    EXPECT_EQ(m_hCamera->mMajorAnim.mAnim, 0) << "the run's camera animation";
    EXPECT_NEAR(m_hCamera->mMajorAnim.mTime, 0.4f, 1e-6f) << "in step with the target, then advanced";
    const Pose expected = Placed(Matrix3::FromPose(at), animtest::kRunCamera);
    ExpectNear(pose.m_TargetPose.Pos, expected.Pos);
    ExpectSameRotation(pose.m_TargetPose.Qrot, expected.Qrot);
    EXPECT_NEAR(pose.m_fZoom, -animtest::kRunCamera.m_fZoomY, 1e-3f);
    EXPECT_NEAR(pose.m_fRoll, EyeRoll(animtest::kRunCamera), 1e-5f) << "the eye bone's angle about Y as sampled";
    EXPECT_NEAR(pose.m_fFOV, animtest::kRunCamera.m_fFOV, 1e-6f);

    // Keeping its rotation, the camera moves without turning.
    const Quat kept = Yaw(-1.0f);
    m_hCamera->m_CurPose.m_TargetPose.Qrot = kept;
    m_hCamera->SetFlags(Camera::KEEP_ROTATION);
    Step();
    ExpectSameRotation(pose.m_TargetPose.Qrot, kept);
    Matrix3 moved = Matrix3::FromPose(at);
    moved.Translate(animtest::kRunCamera.m_vLookAt);
    ExpectNear(pose.m_TargetPose.Pos, moved.GetTranslation());
    m_hCamera->ClearFlags(Camera::KEEP_ROTATION);

    // An animation without a camera animation leaves the camera none: it stands on the target.
    puppet->mMajorAnim.mAnim = animtest::kNoCamera;
    Step();
    EXPECT_LT(m_hCamera->mMajorAnim.mAnim, 0);
    ExpectNear(pose.m_TargetPose.Pos, at.Pos);
}

TEST_F(DrivenModes, WithoutAnAnimatedTargetTheAnimationPlaysInTheWorld)
{
    Handle<Marker> marker = Add<Marker>(Pose(Vector3(500.0f, 0.0f, 0.0f), Yaw(1.0f)));
    for (const int mode : {Camera::MODE_ANIMATION, Camera::MODE_ANIM_TARGET})
    {
        Mode(mode, {marker.Ptr()});
        m_hCamera->mMajorAnim = AnimContext{0.0f, 1, Flags16(0)};
        const CameraPose& pose = Step();
        const Pose expected = Placed(Matrix3::I, animtest::kRunWideCamera);
        ExpectNear(pose.m_TargetPose.Pos, expected.Pos);
        ExpectSameRotation(pose.m_TargetPose.Qrot, expected.Qrot);
    }
}

// The animation placed on the target: its look-at frame moves with the target; zoom, roll and
// field of view are the fixed pose's.
TEST_F(DrivenModes, TheAnimTargetModePlacesTheCamerasOwnAnimationOnTheTarget)
{
    const Pose at(Vector3(-50.0f, 70.0f, 10.0f), Yaw(-0.7f));
    Handle<Puppet> puppet = Add<Puppet>(at);
    puppet->mSkel = 0;
    m_hCamera->m_NextParms.m_FixedPose = {Pose::I, 250.0f, 0.3f, 0.9f};
    Mode(Camera::MODE_ANIM_TARGET, {puppet.Ptr()});
    m_hCamera->mMajorAnim = AnimContext{0.0f, 0, Flags16(0)};
    m_hCamera->SetFlags(Camera::KEEP_ROTATION); // no matter here: this mode always turns
    const CameraPose& pose = Step();
    const Pose expected = Placed(Matrix3::FromPose(at), animtest::kRunCamera);
    ExpectNear(pose.m_TargetPose.Pos, expected.Pos);
    ExpectSameRotation(pose.m_TargetPose.Qrot, expected.Qrot);
    EXPECT_EQ(pose.m_fZoom, 250.0f);
    EXPECT_EQ(pose.m_fRoll, 0.3f);
    EXPECT_EQ(pose.m_fFOV, 0.9f);
}

// The lock-on view: the eye exactly at the aim's origin whatever the zoom, looking along the aim.
TEST_F(DrivenModes, TheLockOnModeLooksFromTheAimOrigin)
{
    Handle<Actor> actor = AddActor(Pose(Vector3(0.0f, 0.0f, 0.0f), Quat::I));
    Mode(Camera::MODE_LOCK_ON, {actor.Ptr()});
    const CameraPose before = m_hCamera->m_CurPose;
    Step();
    ExpectNear(m_hCamera->m_CurPose.m_TargetPose.Pos, before.m_TargetPose.Pos); // no lock-on: nothing moves

    Handle<PlayerLockonController> aim;
    aim = BaseController::Create(CLASS_PLAYER_LOCKON_CONTROLLER);
    aim->SetOwner(Handle<ControlledObject>(actor), BaseController::kDefaultPriority);
    aim->m_vAimOrigin = Vector3(10.0f, 20.0f, 150.0f);
    aim->m_fYaw = 0.6f;
    aim->m_fPitch = -0.2f;
    for (const f32 zoom : {100.0f, 7.0f})
    {
        m_hCamera->m_CurPose.m_fZoom = zoom;
        m_hCamera->m_CurPose.m_fRoll = 1.0f;
        Step();
        ExpectNear(Eye(), aim->m_vAimOrigin);
        Quat view;
        view.FromEuler(Vector3(-0.2f, 0.0f, 0.6f));
        ExpectSameRotation(m_hCamera->m_CurPose.m_TargetPose.Qrot, view);
        EXPECT_EQ(m_hCamera->m_CurPose.m_fRoll, 0.0f);
        EXPECT_EQ(m_hCamera->m_CurPose.m_fZoom, zoom);
    }
    // The actor knows its following camera aims: it looks where the lock-on aims.
    EXPECT_TRUE(actor->IsLookat());
    m_hCamera->SetMode(Camera::MODE_FOLLOW, 0.0f);
    EXPECT_FALSE(actor->IsLookat());
    aim->Destroy();
}

// An object's pose: a plain object's own, an animated object's reference point; from the fixed eye
// (14) the view turns toward it and the zoom is the distance.
TEST_F(DrivenModes, TheObjectModesTakeAnObjectsPoseOrReferencePoint)
{
    Skeletons[0].nLookAtBone = 0;
    Skeletons[0].vLookAtOffset = Vector3(0.0f, 0.0f, 40.0f);
    const Pose markerAt(Vector3(300.0f, -100.0f, 20.0f), Yaw(0.25f));
    Handle<Marker> marker = Add<Marker>(markerAt);
    Handle<Puppet> puppet = Add<Puppet>(Pose(Vector3(-200.0f, 50.0f, 0.0f), Yaw(-0.4f)));
    puppet->mSkel = 0;
    m_hCamera->m_NextParms.m_FixedPose = {Pose::I, 80.0f, 0.2f, 1.1f};
    m_hCamera->m_NextParms.m_nLookAtPoint = 0;
    Mode(Camera::MODE_OBJECT, {marker.Ptr()});
    const CameraPose& pose = Step();
    ExpectNear(pose.m_TargetPose.Pos, markerAt.Pos);
    ExpectSameRotation(pose.m_TargetPose.Qrot, markerAt.Qrot);
    EXPECT_EQ(pose.m_fZoom, 80.0f);

    Mode(Camera::MODE_OBJECT, {puppet.Ptr()});
    Step();
    const Pose look = puppet->GetRefPose(0);
    ExpectNear(pose.m_TargetPose.Pos, look.Pos);
    ExpectNear(pose.m_TargetPose.Pos, Vector3(-200.0f, 50.0f, 40.0f));

    const Vector3 eye(-200.0f, 450.0f, 340.0f);
    m_hCamera->m_NextParms.m_vEyePos = eye;
    Mode(Camera::MODE_OBJECT_FROM_EYE, {puppet.Ptr()});
    Step();
    EXPECT_NEAR(pose.m_fZoom, 500.0f, 1e-2f);
    ExpectNear(Eye(), eye);
    ExpectNear(pose.m_TargetPose.Qrot.GetHeadingDirection(), (look.Pos - eye).GetNormalised(), 1e-5f);
}

// An animated eye: placed on the second target while the view looks at the first.
TEST_F(DrivenModes, TheEyeAnimModeWatchesTheFirstTargetFromTheSecondsAnimatedEye)
{
    const Pose firstAt(Vector3(0.0f, -300.0f, 0.0f), Quat::I);
    const Pose secondAt(Vector3(400.0f, 0.0f, 0.0f), Yaw(VEK_HALF_PI));
    Handle<Marker> first = Add<Marker>(firstAt);
    Handle<Puppet> second = Add<Puppet>(secondAt);
    second->mSkel = 0;
    Mode(Camera::MODE_OBJECT_EYE_ANIM, {first.Ptr(), second.Ptr()});
    m_hCamera->mMajorAnim = AnimContext{0.0f, 1, Flags16(0)};
    const CameraPose& pose = Step();
    const Vector3 eye = Matrix3::FromPose(secondAt).TransformPoint(animtest::kRunWideCamera.m_vLookAt);
    ExpectNear(Eye(), eye);
    EXPECT_NEAR(pose.m_fZoom, (firstAt.Pos - eye).Length(), 1e-2f);
    ExpectNear(pose.m_TargetPose.Pos, firstAt.Pos);

    // One target: the eye is placed on it when it is animated, else left in the world.
    Mode(Camera::MODE_OBJECT_EYE_ANIM, {first.Ptr()});
    m_hCamera->m_NextParms.m_ahTarget.Clear();
    m_hCamera->RemoveAllTargets();
    m_hCamera->AddTarget(Handle<BaseObject>(first));
    Step();
    ExpectNear(Eye(), animtest::kRunWideCamera.m_vLookAt);
}
