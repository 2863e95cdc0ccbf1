/*
 * Exercises the camera's modes, blending, zoom, eye placement, targets and script messages
 * directly on a Camera made through the object factory, checking the pose and matrices right after
 * each call. Messages go through Send, which stages values in m_NextParms. SetMode is the step
 * that copies the staged parameters and targets into m_Parms and links the targets through
 * CameraTargetController objects placed on them. The helpers read the heading, read the eye from
 * the view matrices, and count those links per object. The fixture's destructor fails any test
 * that raised a dialog.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Common/object/VarArray.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/scene/Camera.h"
#include "Common/scene/CameraTargetController.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/CameraSceneTestSupport.h"

// The camera's modes, parameters, targets and messages, without a driver: the final pose is the
// current pose.

using namespace camerascenetest;

namespace
{
// The unit direction from the eye to the look-at point, taken from the current pose's rotation.
Vector3 Heading(const Camera& camera)
{
    return camera.m_CurPose.m_TargetPose.Qrot.GetHeadingDirection();
}

// Matrices()[1] holds the eye's transform. Its translation is the eye position, which these tests
// expect at zoom units behind the look-at point along the heading.
Vector3 Eye(Camera& camera)
{
    return camera.Matrices()[1].GetTranslation();
}

// Builds the array parameter that MSG_SET_MODE reads its mode and blend time from, with the
// elements in the order given.
VarArray* Args(std::initializer_list<Var*> elements)
{
    auto* args = new VarArray;
    for (Var* v : elements)
        *args->m_apVars.Append() = v;
    return args;
}

// Wraps a handle for MSG_ADD_TARGET. The handle may point to any object, not only an entity, and
// one test relies on this.
VarHandle* HandleTo(const Handle<BaseObject>& object)
{
    auto* v = new VarHandle;
    v->m_hBT = object;
    return v;
}

class CameraTest : public testing::Test
{
protected:
    // Destroys only what a test left alive, since some tests destroy the camera themselves. The
    // final check turns any dialog raised during a test into a failure.
    ~CameraTest() override
    {
        for (Handle<Camera>* h : {&m_hCamera, &m_hOther})
            if (!(*h)->IsDestroyed())
                (*h)->Destroy();
        for (Handle<BaseObject>* h : {&m_hA, &m_hB, &m_hC})
            if (!(*h)->IsDestroyed())
                (*h)->Destroy();
        EXPECT_TRUE(m_dialogs.Quiet());
    }

    // Delivers a script message to the camera with no sending object.
    void Send(u32 id, Var* param) { m_hCamera->MessageSend(Handle<ControlledObject>(), id, param, false); }
    // The camera-target controllers on the object that name the camera.
    static int Links(const Handle<BaseObject>& object, const Handle<Camera>& camera)
    {
        int links = 0;
        for (Handle<BaseController> c = object->GetFirstController(); c.IsValid(); c = c->GetNext())
            if (c->DynamicClass()->m_dwID == CLASS_CAMERA_TARGET_CONTROLLER &&
                static_cast<CameraTargetController*>(c.Ptr())->m_hCamera == camera)
                ++links;
        return links;
    }
    // The camera's current targets in priority order, as raw pointers, so a duplicate shows up
    // twice.
    std::vector<BaseObject*> Targets() const
    {
        std::vector<BaseObject*> targets;
        for (int i = 0; i < m_hCamera->TargetCount(); ++i)
            targets.push_back(m_hCamera->Target(i).Ptr());
        return targets;
    }

    DialogRecorder m_dialogs;
    Handle<Camera> m_hCamera = Make<Camera>(CLASS_CAMERA);
    Handle<Camera> m_hOther = Make<Camera>(CLASS_CAMERA);
    Handle<BaseObject> m_hA = Make<BaseObject>(CLASS_ENTITY);
    Handle<BaseObject> m_hB = Make<BaseObject>(CLASS_ENTITY);
    Handle<BaseObject> m_hC = Make<BaseObject>(CLASS_ENTITY);
};
}

TEST_F(CameraTest, TheFixedAngleModesTurnTheViewLevelToTheirPitchAndYaw)
{
    const struct
    {
        int m_nMode;
        f32 m_fPitch;
        f32 m_fYaw;
    } cases[] = {{0, -10.0f * kPi / 180.0f, kPi}, {1, -kPi / 4, kPi}, {2, 0, kPi},      {3, 0, 0},
                 {4, 0, -kPi / 2},             {5, 0, kPi / 2},   {6, -kPi / 2, kPi}, {7, kPi / 2, kPi}};
    Camera& camera = *m_hCamera;
    // A new camera already faces mode 0's heading. Pitch -10 degrees (0.1745329 radians) at yaw pi
    // gives (0, cos, -sin) of that angle.
    ExpectNear(Heading(camera), Vector3(0.0f, std::cos(0.1745329f), -std::sin(0.1745329f)), kNear); // made in mode 0
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_nMode);
        // Set each round so the check below shows that SetMode resets the roll to 0.
        camera.m_CurPose.m_fRoll = 1.0f;
        camera.SetMode(c.m_nMode, 0.0f);
        Vector3 expected;
        expected.FromPolar(c.m_fPitch, c.m_fYaw, 1.0f);
        ExpectNear(Heading(camera), expected, kNear);
        EXPECT_EQ(camera.m_CurPose.m_fRoll, 0.0f);
        // The matrices follow at once: the eye 100 behind the look-at point.
        ExpectNear(Eye(camera), camera.m_CurPose.m_TargetPose.Pos - expected * 100.0f, kNear);
    }
}

TEST_F(CameraTest, ABlendStartsFromTheFinalPoseAndASetModeWithoutTimeEndsIt)
{
    Camera& camera = *m_hCamera;
    camera.m_CurPose.m_fZoom = 250.0f;
    // Refreshes the matrices so the final pose carries the 250 zoom before the blend captures it.
    camera.RecomputeMatrices();
    camera.SetMode(Camera::MODE_FIXED_POSE, 2.0f);
    EXPECT_EQ(camera.m_nMode, Camera::MODE_FIXED_POSE);
    // A blend begun outside the follow mode sets BLENDING and BLEND_NOT_FOLLOW. It starts at 0 of
    // its 2 seconds, with the captured pose taken from the current one.
    EXPECT_EQ(camera.m_dwFlags, u32(Camera::BLENDING | Camera::BLEND_NOT_FOLLOW));
    EXPECT_EQ(camera.m_fBlend, 0.0f);
    EXPECT_EQ(camera.m_fBlendTime, 2.0f);
    EXPECT_EQ(camera.m_CapturedPose.m_fZoom, 250.0f);
    EXPECT_EQ(camera.m_fClippedZoom, 250.0f);

    // A negative mode only sets mode 0: the blend runs on.
    camera.SetMode(-4, 0.0f);
    EXPECT_EQ(camera.m_nMode, 0);
    EXPECT_EQ(camera.m_fBlend, 0.0f);
    EXPECT_TRUE(camera.TestFlags(Camera::BLENDING));

    // A mode set with no blend time completes the blend at once: the blend reaches 1 and both
    // blend flags are cleared.
    camera.SetMode(3, 0.0f);
    EXPECT_EQ(camera.m_fBlend, 1.0f);
    EXPECT_EQ(camera.m_dwFlags, 0u);
}

TEST_F(CameraTest, LeavingTheFollowModeStartsTheBlendFromTheZoomTheWorldAllowed)
{
    Camera& camera = *m_hCamera;
    camera.SetMode(Camera::MODE_FOLLOW, 0.0f);
    // Represents the zoom the world allowed in the follow mode. The blend captures this value
    // instead of the pose's own zoom.
    camera.m_fClippedZoom = 40.0f;
    camera.SetMode(Camera::MODE_FIXED_POSE, 1.0f);
    EXPECT_EQ(camera.m_CapturedPose.m_fZoom, 40.0f);
    EXPECT_EQ(camera.m_fClippedZoom, 40.0f);
    EXPECT_FALSE(camera.TestFlags(Camera::BLEND_NOT_FOLLOW)) << "the blend began in the follow mode";
}

TEST_F(CameraTest, FreezingKeepsTheCameraWhereItIsInTheFixedPoseMode)
{
    Camera& camera = *m_hCamera;
    camera.m_CurPose = {Pose(Vector3(5, 6, 7), Quat(0.0f, 0.6f, 0.0f, 0.8f)), 30.0f, 0.5f, 1.1f};
    camera.RecomputeMatrices();
    // Freezing copies the whole current pose, roll and field of view included, into the fixed
    // pose, then switches to the fixed-pose mode.
    camera.SetMode(Camera::MODE_FREEZE, 0.0f);
    EXPECT_EQ(camera.m_nMode, Camera::MODE_FIXED_POSE);
    const CameraPose& fixed = camera.m_Parms.m_FixedPose;
    EXPECT_EQ(fixed.m_TargetPose.Pos.y, 6.0f);
    EXPECT_EQ(fixed.m_TargetPose.Qrot.y, 0.6f);
    EXPECT_EQ(fixed.m_fZoom, 30.0f);
    EXPECT_EQ(fixed.m_fRoll, 0.5f);
    EXPECT_EQ(fixed.m_fFOV, 1.1f);
}

TEST_F(CameraTest, StagedTargetsReplaceTheTargetsAndTheirLinksWhenTheModeIsSet)
{
    Camera& camera = *m_hCamera;
    camera.AddTarget(m_hA);
    camera.AddTarget(m_hB);
    camera.AddTarget(m_hA);                   // already a target
    camera.AddTarget(Handle<BaseObject>());   // null
    m_hOther->AddTarget(m_hA);                // another camera's link stays
    EXPECT_EQ(Targets(), (std::vector<BaseObject*>{m_hA.Ptr(), m_hB.Ptr()}));
    EXPECT_EQ(Links(m_hA, m_hCamera), 1);
    // A target's priority is its index in the list: A is 0 and B is 1.
    EXPECT_EQ(camera.GetTargetPriority(m_hB), 1);
    EXPECT_FALSE(camera.IsTarget(m_hC));

    // Nothing staged: two mode changes keep the targets.
    camera.SetMode(Camera::MODE_FOLLOW, 0.0f);
    camera.SetMode(Camera::MODE_FIXED_POSE, 0.0f);
    EXPECT_EQ(Targets(), (std::vector<BaseObject*>{m_hA.Ptr(), m_hB.Ptr()}));

    // Staged targets replace them; one staged twice is listed twice with one link.
    Send(Camera::MSG_ADD_TARGET, HandleTo(m_hC));
    Send(Camera::MSG_ADD_TARGET, HandleTo(m_hC));
    // On the mode change the staged list replaces the targets. The old links on A and B go, C gets
    // a single link although it is listed twice, the other camera's link on A stays, and the
    // staging list is emptied.
    camera.SetMode(Camera::MODE_FOLLOW, 0.0f);
    EXPECT_EQ(Targets(), (std::vector<BaseObject*>{m_hC.Ptr(), m_hC.Ptr()}));
    EXPECT_EQ(Links(m_hA, m_hCamera), 0);
    EXPECT_EQ(Links(m_hB, m_hCamera), 0);
    EXPECT_EQ(Links(m_hC, m_hCamera), 1);
    EXPECT_EQ(Links(m_hA, m_hOther), 1);
    EXPECT_EQ(m_hCamera->m_NextParms.m_ahTarget.Count(), 0);

    // A destroyed camera lets its targets go.
    camera.Destroy();
    EXPECT_EQ(Links(m_hC, m_hCamera), 0);
    EXPECT_EQ(camera.TargetCount(), 0);
}

TEST_F(CameraTest, ANewModeAdoptsTheStagedParametersAndClearsTheFollowHistory)
{
    Camera& camera = *m_hCamera;
    // The follow history and side flags are set beforehand so the checks can show that SetMode
    // clears them.
    camera.m_FollowData = {1, Vector3(1, 2, 3), 0.5f};
    camera.SetFlags(Camera::SIDE_CHOSEN | Camera::SIDE_MINUS);
    Send(Camera::MSG_EYE_POSITION, new VarVector3(Vector3(9, 8, 7)));
    Send(Camera::MSG_FOLLOW_EX_DISTANCE, new VarFloat(40.0f));
    // The new mode copies the staged eye position and follow distance into m_Parms while keeping
    // them staged. It also zeroes all three follow-history fields and clears SIDE_CHOSEN.
    camera.SetMode(Camera::MODE_FOLLOW_EXTENDED, 0.0f);
    EXPECT_EQ(camera.m_Parms.m_vEyePos.y, 8.0f);
    EXPECT_EQ(camera.m_Parms.m_fFollowExDistance, 40.0f);
    EXPECT_EQ(camera.m_NextParms.m_fFollowExDistance, 40.0f) << "staged values stay staged";
    EXPECT_EQ(camera.m_FollowData.m_bValidPrev, 0);
    EXPECT_EQ(camera.m_FollowData.m_vTargetPrev.x, 0.0f);
    EXPECT_EQ(camera.m_FollowData.m_fPitchPrev, 0.0f);
    EXPECT_FALSE(camera.TestFlags(Camera::SIDE_CHOSEN));
}

TEST_F(CameraTest, TheZoomHasItsLeastAndMayKeepTheEyeOfAPerspectiveCamera)
{
    const struct
    {
        bool m_bOrtho;
        f32 m_fZoom;
        bool m_bKeepEye;
        f32 m_fExpected;
        bool m_bEyeStays;
    } cases[] = {{false, 0.5f, false, 1.0f, false},  {true, 0.5f, false, 0.5f, false},
                 {true, 0.005f, false, 0.01f, false}, {false, 40.0f, true, 40.0f, true},
                 {true, 40.0f, true, 40.0f, false}};
    // The zoom floor is 1.0 for a perspective camera and 0.01 for an orthographic one, so 0.5
    // rises to 1.0 only in perspective, and 0.005 rises to 0.01. Keeping the eye moves the look-at
    // point instead, and only for a perspective camera. An orthographic camera keeps its look-at
    // point even when asked to keep the eye.
    Camera& camera = *m_hCamera;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_fZoom << (c.m_bOrtho ? " orthographic" : "") << (c.m_bKeepEye ? " keeping the eye" : ""));
        camera.m_dwFlags = c.m_bOrtho ? u32(Camera::ORTHOGRAPHIC) : 0u;
        // Set back to 100 each round, so every case starts from the same eye and look-at point.
        camera.SetZoom(100.0f, false);
        const Vector3 eye = Eye(camera);
        const Vector3 lookAt = camera.m_CurPose.m_TargetPose.Pos;
        camera.SetZoom(c.m_fZoom, c.m_bKeepEye);
        EXPECT_EQ(camera.m_CurPose.m_fZoom, c.m_fExpected);
        // The clipped zoom follows the new zoom as well.
        EXPECT_EQ(camera.m_fClippedZoom, c.m_fExpected);
        if (c.m_bEyeStays)
            ExpectNear(Eye(camera), eye, kNear);
        else
            ExpectNear(camera.m_CurPose.m_TargetPose.Pos, lookAt, kNear);
    }
}

TEST_F(CameraTest, TheEyeCanBePlacedAndTheViewPannedAndTurnedAboutTheEye)
{
    Camera& camera = *m_hCamera;
    camera.SetMode(3, 0.0f); // heading -y
    // With heading -y and zoom 100, placing the eye at (10, 0, 0) puts the look-at point at (10,
    // -100, 0).
    camera.SetEyePosition(Vector3(10, 0, 0));
    ExpectNear(camera.m_CurPose.m_TargetPose.Pos, Vector3(10, -100, 0), kNear);
    ExpectNear(Eye(camera), Vector3(10, 0, 0), kNear);

    camera.SetMode(5, 0.0f); // heading -x: the view's +x is world -y
    camera.SetEyePosition(Vector3::Zero);
    // Passing true pans in view axes. View +x is world -y here, so 2 units along it move the
    // look-at point from (-100, 0, 0) to (-100, -2, 0). The next pan passes false, works in world
    // axes, and adds 3 to z.
    camera.Pan(Vector3(2, 0, 0), true);
    ExpectNear(camera.m_CurPose.m_TargetPose.Pos, Vector3(-100, -2, 0), kNear);
    camera.Pan(Vector3(0, 0, 3), false);
    ExpectNear(camera.m_CurPose.m_TargetPose.Pos, Vector3(-100, -2, 3), kNear);

    // A quarter turn about the world's z axis keeps the eye and turns the heading on to +y.
    const Vector3 eye = Eye(camera);
    // Both turns keep the eye fixed, so only the look-at point and heading change.
    camera.RotateAroundEye(Vector3(0, 0, kPi / 2));
    ExpectNear(Eye(camera), eye, kNear);
    ExpectNear(Heading(camera), Vector3(0, 1, 0), kNear);
    // Turning about the view's x axis tips the heading up.
    camera.RotateAroundEye(Vector3(kPi / 2, 0, 0));
    ExpectNear(Eye(camera), eye, kNear);
    ExpectNear(Heading(camera), Vector3(0, 0, 1), kNear);
}

TEST_F(CameraTest, ScriptMessagesStageTheNextModesParametersAndSetTheMode)
{
    Camera& camera = *m_hCamera;
    // A reference to the staging area. Every case checks a staged value except the mode case,
    // which acts on the camera at once.
    const CameraParms& next = camera.m_NextParms;
    const Pose pose(Vector3(1, 2, 3), Quat(0.6f, 0.0f, 0.0f, 0.8f));
    const struct
    {
        const char* m_pWhat;
        u32 m_dwID;
        std::function<Var*()> m_Param;
        std::function<bool()> m_Check;
    } cases[] = {
        {"fixed pose", Camera::MSG_FIXED_POSE, [&] { return new VarPose(pose); },
         [&] { return next.m_FixedPose.m_TargetPose.Pos.z == 3.0f && next.m_FixedPose.m_TargetPose.Qrot.x == 0.6f; }},
        {"fixed point", Camera::MSG_FIXED_POINT, [] { return new VarVector3(Vector3(4, 5, 6)); },
         [&] { return next.m_FixedPose.m_TargetPose.Pos.x == 4.0f; }},
        {"zoom", Camera::MSG_FIXED_ZOOM, [] { return new VarFloat(75.0f); }, [&] { return next.m_FixedPose.m_fZoom == 75.0f; }},
        {"roll", Camera::MSG_FIXED_ROLL, [] { return new VarFloat(0.25f); }, [&] { return next.m_FixedPose.m_fRoll == 0.25f; }},
        {"field of view in degrees", Camera::MSG_FIXED_FOV, [] { return new VarFloat(90.0f); },
         [&] { return std::fabs(next.m_FixedPose.m_fFOV - kPi / 2) < 1e-6f; }},
        {"a whole number taken as a float", Camera::MSG_FIXED_ZOOM, [] { return new VarInt(60); },
         [&] { return next.m_FixedPose.m_fZoom == 60.0f; }},
        {"eye", Camera::MSG_EYE_POSITION, [] { return new VarVector3(Vector3(7, 8, 9)); }, [&] { return next.m_vEyePos.z == 9.0f; }},
        {"reference point in the upper half", Camera::MSG_LOOK_AT_POINT, [] { return new VarInt(0x00030000); },
         [&] { return next.m_nLookAtPoint == 3; }},
        {"a reference point of the lower half is 0", Camera::MSG_LOOK_AT_POINT, [] { return new VarInt(3); },
         [&] { return next.m_nLookAtPoint == 0; }},
        {"follow distance", Camera::MSG_FOLLOW_EX_DISTANCE, [] { return new VarFloat(12.0f); },
         [&] { return next.m_fFollowExDistance == 12.0f; }},
        {"follow height", Camera::MSG_FOLLOW_EX_HEIGHT, [] { return new VarFloat(-3.0f); },
         [&] { return next.m_fFollowExHeightOffset == -3.0f; }},
        {"a target", Camera::MSG_ADD_TARGET, [&] { return HandleTo(m_hA); },
         [&] { return next.m_ahTarget.Count() == 1 && next.m_ahTarget[0] == m_hA && next.m_nLookAtPoint == 0; }},
        {"mode and blend", Camera::MSG_SET_MODE, [] { return Args({new VarInt(11), new VarFloat(0.5f)}); },
         [&] { return camera.m_nMode == 11 && camera.m_fBlendTime == 0.5f && camera.TestFlags(Camera::BLENDING); }},
    };
    // The cases show the conversions. The field of view is given in degrees, so 90 becomes pi/2. A
    // VarInt is accepted where a float is read. The reference point is the upper 16 bits of its
    // integer, so 0x00030000 stages 3 and 3 stages 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        // Staged as 7 before each case, so the target case can show that it resets the reference
        // point to 0, and the reference-point cases can show that they overwrite it.
        Send(Camera::MSG_LOOK_AT_POINT, new VarInt(0x00070000));
        Send(c.m_dwID, c.m_Param());
        EXPECT_TRUE(c.m_Check());
    }
}

TEST_F(CameraTest, ATargetMessageWithoutAnObjectStagesNoneButStillResetsTheReferencePoint)
{
    Camera& camera = *m_hCamera;
    // Staged as 2 so the reset to 0 is visible.
    Send(Camera::MSG_LOOK_AT_POINT, new VarInt(0x00020000));
    auto* notAnObject = new VarHandle;
    // The handle points at a controller, not an object, so nothing is staged as a target. The
    // message still zeroes the reference point.
    notAnObject->m_hBT = BaseController::Create(CLASS_CAMERA_TARGET_CONTROLLER); // a target that is no object
    Send(Camera::MSG_ADD_TARGET, notAnObject);
    EXPECT_EQ(camera.m_NextParms.m_ahTarget.Count(), 0);
    EXPECT_EQ(camera.m_NextParms.m_nLookAtPoint, 0);
}

// A camera message whose value is missing or of a kind it is not read from must not act on a
// default value (mode 0, a zero zoom, the origin).
TEST_F(CameraTest, CameraMessagesWithMissingOrWrongValuesChangeNothing)
{
    Camera& camera = *m_hCamera;
    camera.SetMode(Camera::MODE_FIXED_POSE, 0.0f);
    Send(Camera::MSG_LOOK_AT_POINT, new VarInt(0x00050000));
    // The snapshot is taken after a known mode and a staged reference point of 5, so each case is
    // compared against a state that differs from the defaults.
    const CameraParms before = camera.m_NextParms;
    const struct
    {
        const char* m_pWhat;
        u32 m_dwID;
        std::function<Var*()> m_Param;
    } cases[] = {
        {"mode without parameter", Camera::MSG_SET_MODE, [] { return nullptr; }},
        {"mode without its blend time", Camera::MSG_SET_MODE, [] { return Args({new VarInt(3)}); }},
        {"mode not in an array", Camera::MSG_SET_MODE, [] { return new VarInt(3); }},
        {"mode of a wrong kind", Camera::MSG_SET_MODE, [] { return Args({new VarVector3(Vector3(1, 1, 1)), new VarFloat(0)}); }},
        {"zoom of a wrong kind", Camera::MSG_FIXED_ZOOM, [] { return new VarVector3(Vector3(1, 1, 1)); }},
        {"zoom without parameter", Camera::MSG_FIXED_ZOOM, [] { return nullptr; }},
        {"pose of a wrong kind", Camera::MSG_FIXED_POSE, [] { return new VarFloat(1.0f); }},
        {"point of a wrong kind", Camera::MSG_FIXED_POINT, [] { return new VarPose(Pose::I); }},
        {"eye without parameter", Camera::MSG_EYE_POSITION, [] { return nullptr; }},
        {"target of a wrong kind", Camera::MSG_ADD_TARGET, [] { return new VarInt(1); }},
        {"reference point of a wrong kind", Camera::MSG_LOOK_AT_POINT, [] { return new VarVector3(Vector3::Zero); }},
        {"field of view without parameter", Camera::MSG_FIXED_FOV, [] { return nullptr; }},
    };
    // Every case is checked against the same snapshot: the mode, the staged fixed pose, the staged
    // eye x, the reference point 5 and an empty staged target list. The set-mode cases cover a
    // missing value, an array without the blend time, a bare integer, and a vector where the mode
    // integer belongs.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        Send(c.m_dwID, c.m_Param());
        EXPECT_EQ(camera.m_nMode, Camera::MODE_FIXED_POSE);
        // memcmp compares the staged fixed pose byte for byte, so any changed field fails the
        // check.
        EXPECT_EQ(std::memcmp(&camera.m_NextParms.m_FixedPose, &before.m_FixedPose, sizeof(CameraPose)), 0);
        EXPECT_EQ(camera.m_NextParms.m_vEyePos.x, before.m_vEyePos.x);
        EXPECT_EQ(camera.m_NextParms.m_nLookAtPoint, 5);
        EXPECT_EQ(camera.m_NextParms.m_ahTarget.Count(), 0);
    }
}

TEST_F(CameraTest, ACameraTargetControllerJoinsItsObjectAtTheCommonPriority)
{
    // Adding a target puts a CameraTargetController on the target object.
    m_hCamera->AddTarget(m_hA);
    const Handle<BaseController> link = m_hA->GetController(CLASS_CAMERA_TARGET_CONTROLLER);
    ASSERT_TRUE(link.IsValid());
    // The link runs at BaseController::PRIORITY_COMMON and names the camera that added it.
    EXPECT_EQ(link->m_Priority, u32(BaseController::PRIORITY_COMMON));
    EXPECT_EQ(static_cast<CameraTargetController*>(link.Ptr())->m_hCamera, m_hCamera);
    // Destroying the link clears its camera handle.
    link->Destroy();
    EXPECT_TRUE(static_cast<CameraTargetController*>(link.Ptr())->m_hCamera.IsNull());
}
