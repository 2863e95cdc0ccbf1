/*
 * Checks the camera's scene-chunk record by writing objects with WriteArchive and reading them
 * into separate, freshly made objects with ReadArchive, so every value seen after a read came from
 * the bytes. The fixture's Write stores a target and then the camera. Read sets
 * Scene::sm_hLoadingScene around the read, clears it, and only then runs the read camera's Fixup,
 * which is where targets stored as null are dropped. Several tests write older layouts by hand,
 * field by field, to pin down what each layout holds. The scene's active camera is the state
 * shared between the read and the checks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Common/base/ArchiveVersions.h"
#include "Common/scene/Camera.h"
#include "Common/scene/CameraTargetController.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/CameraSceneTestSupport.h"
#include "tests/Common/scene/GeometryRecordSupport.h"

using namespace camerascenetest;

namespace
{
// Chunks of the last scene version before the versioned camera record, and of the first.
const u16 kOldScene[] = {52, 0};
// These replace SceneVersions as the versions list when a test writes or reads one of the older
// layouts by hand.
const u16 kFirstVersionedScene[] = {53, 0};

// A camera written in one scene chunk (with the objects it targets before it) and read back
// while a scene is being loaded.
class CameraRecord : public testing::Test
{
protected:
    // Clears the loading scene first, so a test that failed mid-read does not leave it set. A
    // handle is destroyed only if it is still valid and alive, because Fill destroys m_hGoneTarget
    // and the controller test destroys m_hOther. The scene goes last, after the objects made for
    // it.
    ~CameraRecord() override
    {
        Scene::sm_hLoadingScene = Handle<Scene>();
        for (Handle<BaseObject>* h : {&m_hTarget, &m_hGoneTarget, &m_hTargetRead})
            if (h->IsValid() && !(*h)->IsDestroyed())
                (*h)->Destroy();
        for (Handle<Camera>* h : {&m_hStored, &m_hRead, &m_hOther})
            if (h->IsValid() && !(*h)->IsDestroyed())
                (*h)->Destroy();
        m_hScene->Destroy();
    }

    // The stored camera: every stored field away from its constructed value.
    void Fill()
    {
        Camera& c = *m_hStored;
        c.m_BasePose = Pose(Vector3(1.0f, 2.0f, 3.0f), Quat(0.0f, 0.0f, 0.6f, 0.8f));
        // The raw 0x20 bit goes in with the named flags. The first test expects it, ACTIVE and
        // WORLD_TESTS to survive the round trip, while the three blend bits are dropped.
        c.SetFlags(Camera::ACTIVE | Camera::WORLD_TESTS | Camera::BLENDING | Camera::RENDER_NEXT |
                   Camera::BLEND_NOT_FOLLOW | 0x20);
        c.m_nMode = 11;
        // A roll of 4.0 lies outside (-pi, pi], so the read copy comes back wrapped to 4 - 2pi,
        // about -2.283.
        c.m_CurPose = {Pose(Vector3(10.0f, -20.0f, 30.0f), Quat(0.6f, 0.0f, 0.0f, 0.8f)), 250.0f, 4.0f, 1.2f};
        c.m_fNearPlane = 2.5f;
        c.m_fFarPlane = 5000.0f;
        // Destroyed before it is listed, so the camera's second target handle is written as null
        // rather than as a live object.
        m_hGoneTarget->Destroy();
        // Append returns the new slot or null. A failed ASSERT here only returns from Fill, and
        // the test is then marked failed.
        ASSERT_NE(c.m_Parms.m_ahTarget.Append(), nullptr);
        c.m_Parms.m_ahTarget[0] = m_hTarget;
        ASSERT_NE(c.m_Parms.m_ahTarget.Append(), nullptr);
        c.m_Parms.m_ahTarget[1] = m_hGoneTarget;
    }
    // The target goes into the chunk before the camera, so the camera's target handle can refer to
    // an object already written. Read must take them back in the same order.
    Bytes Write(const u16* versions = SceneVersions)
    {
        return WriteArchive(0, kLevelMagic, versions, [&](Archive& ar) {
            m_hTarget->Serialize(ar);
            m_hStored->Serialize(ar);
        });
    }
    // Reads the target and the camera in the loading scene, then the word after the camera when
    // asked (else the chunk must end there); then the camera's fixup.
    bool Read(const Bytes& bytes, const u16* versions = SceneVersions, u32* after = nullptr)
    {
        // Set only while the read runs. The camera's read consults the loading scene to decide
        // whether it becomes that scene's active camera.
        Scene::sm_hLoadingScene = m_hScene;
        bool atEnd = true;
        const bool read = ReadArchive(bytes, kLevelMagic, versions, [&](Archive& ar) {
            m_hTargetRead->Serialize(ar);
            m_hRead->Serialize(ar);
            // When a caller asks for the word after the record, reading it proves the camera read
            // consumed exactly its own bytes. Otherwise the record must end the chunk, so a layout
            // that reads too little also fails.
            if (after)
                ar.Serialize(*after);
            else
                atEnd = ar.AtChunkEnd();
        });
        // Cleared before Fixup, so only the read itself sees the loading scene.
        Scene::sm_hLoadingScene = Handle<Scene>();
        Archive unused;
        // Fixup is given an empty Archive. It resolves the read targets and removes the ones
        // stored as null.
        m_hRead->Fixup(unused);
        // False when the archive failed, for example on truncated bytes, or when bytes were left
        // in the chunk.
        return read && atEnd;
    }

    // Records dialogs raised during the test; Quiet and Saw check them.
    DialogRecorder m_dialogs;
    Handle<Scene> m_hScene = Scene::Create();
    // The stored and read cameras are separate objects, so a value seen on m_hRead can only have
    // come from the bytes. m_hOther serves as the scene's other active camera or as a destroyed
    // camera.
    Handle<Camera> m_hStored = Make<Camera>(CLASS_CAMERA);
    Handle<Camera> m_hRead = Make<Camera>(CLASS_CAMERA);
    Handle<Camera> m_hOther = Make<Camera>(CLASS_CAMERA);
    Handle<BaseObject> m_hTarget = Make<BaseObject>(CLASS_ENTITY);
    Handle<BaseObject> m_hGoneTarget = Make<BaseObject>(CLASS_ENTITY);
    Handle<BaseObject> m_hTargetRead = Make<BaseObject>(CLASS_ENTITY);
};
}

TEST_F(CameraRecord, ACameraIsReadBackWithItsTargetsPoseAndPlanesAndWithoutItsBlendBits)
{
    Fill();
    ASSERT_TRUE(Read(Write()));
    const Camera& r = *m_hRead;
    EXPECT_EQ(r.m_BasePose.Pos.z, 3.0f);
    EXPECT_EQ(r.m_nMode, 11);
    // BLENDING, RENDER_NEXT and BLEND_NOT_FOLLOW are not kept. ACTIVE stays because it was stored
    // set.
    EXPECT_EQ(r.m_dwFlags, Camera::ACTIVE | Camera::WORLD_TESTS | 0x20u);
    EXPECT_EQ(r.m_CurPose.m_TargetPose.Pos.y, -20.0f);
    EXPECT_EQ(r.m_CurPose.m_TargetPose.Qrot.x, 0.6f);
    EXPECT_EQ(r.m_CurPose.m_fZoom, 250.0f);
    EXPECT_FLOAT_EQ(r.m_CurPose.m_fRoll, 4.0f - 2.0f * kPi); // wrapped into (-pi, pi]
    EXPECT_EQ(r.m_CurPose.m_fFOV, 1.2f);
    EXPECT_EQ(r.m_fNearPlane, 2.5f);
    EXPECT_EQ(r.m_fFarPlane, 5000.0f);
    // The clipped zoom starts at the read zoom, 250.
    EXPECT_EQ(r.m_fClippedZoom, 250.0f);
    // The destroyed target was stored as null, and the fixup dropped it.
    ASSERT_EQ(r.TargetCount(), 1);
    // The surviving target resolves to the target read from the same chunk, not to the one that
    // was written.
    EXPECT_EQ(r.Target(0).Ptr(), m_hTargetRead.Ptr());
    // The matrices follow the read pose: the eye 250 behind the look-at point.
    const Vector3 eye = m_hRead->Matrices()[1].GetTranslation();
    const Vector3 expected = r.m_CurPose.m_TargetPose.Pos - r.m_CurPose.m_TargetPose.Qrot.GetHeadingDirection() * 250.0f;
    EXPECT_FLOAT_EQ(eye.y, expected.y);
    EXPECT_FLOAT_EQ(eye.z, expected.z);
    EXPECT_TRUE(m_dialogs.Quiet());
}

TEST_F(CameraRecord, ACameraReadFromALevelBecomesItsActiveCameraWhenStoredActiveOrWhenTheSceneHasNone)
{
    // The rule under test: the read camera becomes active when it was stored active, taking over
    // from m_hOther, or when the scene has no active camera. A camera stored inactive leaves an
    // existing active camera in place.
    const struct
    {
        bool m_bStoredActive;
        bool m_bSceneHasOne;
        bool m_bBecomesActive;
    } cases[] = {{true, true, true}, {false, false, true}, {false, true, false}, {true, false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stored active " << c.m_bStoredActive << ", scene has one " << c.m_bSceneHasOne);
        m_hScene->SetActiveCamera(c.m_bSceneHasOne ? m_hOther : Handle<Camera>());
        m_hStored->m_dwFlags = c.m_bStoredActive ? u32(Camera::ACTIVE) : 0u;
        // Cleared so that an ACTIVE bit seen afterwards can only come from the read.
        m_hRead->m_dwFlags = 0;
        ASSERT_TRUE(Read(Write()));
        EXPECT_EQ(m_hScene->GetActiveCamera().Ptr() == m_hRead.Ptr(), c.m_bBecomesActive);
        EXPECT_EQ(m_hRead->TestFlags(Camera::ACTIVE) != 0, c.m_bBecomesActive);
        // Reset so the next case starts from the scene state its own row sets.
        m_hScene->SetActiveCamera(Handle<Camera>());
    }
}

TEST_F(CameraRecord, TheOldLayoutBeforeSceneVersion53IsReadAndNeverActivatesTheCamera)
{
    // The version-52 layout written field by field: the BaseObject part, base position and
    // rotation, flags, eleven floats the reader skips, the mode, field of view, near and far
    // planes, zoom, and a trailing word that is also skipped.
    const Bytes bytes = WriteArchive(0, kLevelMagic, kOldScene, [&](Archive& ar) {
        m_hTarget->Serialize(ar);
        m_hStored->BaseObject::Serialize(ar);
        Vector3 basePos(4.0f, 5.0f, 6.0f);
        Quat baseRot(0.0f, 0.6f, 0.0f, 0.8f);
        basePos.Serialize(ar);
        baseRot.Serialize(ar);
        u32 dwFlags = Camera::ACTIVE | Camera::ORTHOGRAPHIC;
        ar.Serialize(dwFlags);
        f32 afSkipped[11] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        // Eleven four-byte elements. The 9s are never expected on the read camera.
        ar.Serialize(afSkipped, 4, 11);
        s32 nMode = 3;
        ar.Serialize(nMode);
        f32 afFovNearFarZoom[4] = {0.9f, 1.5f, 900.0f, 40.0f};
        ar.Serialize(afFovNearFarZoom, 4, 4);
        u32 dwSkipped = 7;
        ar.Serialize(dwSkipped);
    });
    // Read requires the chunk to end after the camera, so this also checks that the old reader
    // takes exactly these bytes.
    ASSERT_TRUE(Read(bytes, kOldScene));
    const Camera& r = *m_hRead;
    EXPECT_EQ(r.m_BasePose.Pos.y, 5.0f);
    EXPECT_EQ(r.m_BasePose.Qrot.y, 0.6f);
    EXPECT_EQ(r.m_dwFlags, u32(Camera::ORTHOGRAPHIC)); // the active bit is cleared
    EXPECT_EQ(r.m_nMode, 3);
    EXPECT_EQ(r.m_CurPose.m_fFOV, 0.9f);
    EXPECT_EQ(r.m_fNearPlane, 1.5f);
    EXPECT_EQ(r.m_fFarPlane, 900.0f);
    EXPECT_EQ(r.m_CurPose.m_fZoom, 40.0f);
    // Unlike the versioned layouts, this layout leaves a scene that has no active camera still
    // without one.
    EXPECT_TRUE(m_hScene->GetActiveCamera().IsNull());
}

// The fixed pose is not stored: a camera in a mode that holds or works from it would otherwise
// jump to the constructor's fixed pose when its level is loaded.
TEST_F(CameraRecord, ACameraInAModeOfTheFixedPoseReloadsWithItsStoredPoseAsTheFixedPose)
{
    Fill();
    const CameraPose start = m_hRead->m_Parms.m_FixedPose;
    // Covers modes 10 to 15 and 17. Mode 10 keeps whatever fixed pose the read camera already had.
    // Each other mode takes the stored current pose (y -20, rotation x 0.6, zoom 250, field of
    // view 1.2) as its fixed pose.
    for (const int mode : {10, 11, 12, 13, 14, 15, 17})
    {
        SCOPED_TRACE(mode);
        m_hStored->m_nMode = mode;
        // Restored each round, so a value carried over from the previous mode cannot pass the
        // mode-10 check.
        m_hRead->m_Parms.m_FixedPose = start;
        ASSERT_TRUE(Read(Write()));
        const CameraPose& fixed = m_hRead->m_Parms.m_FixedPose;
        const bool bTakesStored = mode != 10;
        EXPECT_EQ(fixed.m_TargetPose.Pos.y, bTakesStored ? -20.0f : start.m_TargetPose.Pos.y);
        EXPECT_EQ(fixed.m_TargetPose.Qrot.x, bTakesStored ? 0.6f : start.m_TargetPose.Qrot.x);
        EXPECT_EQ(fixed.m_fZoom, bTakesStored ? 250.0f : start.m_fZoom);
        EXPECT_EQ(fixed.m_fFOV, bTakesStored ? 1.2f : start.m_fFOV);
    }
}

TEST_F(CameraRecord, ACameraTargetControllerIsStoredWithItsCamera)
{
    // Two controllers are written and two fresh ones are read back. storedGone names m_hOther,
    // which is destroyed before writing.
    Handle<CameraTargetController> stored, storedGone, read, readGone;
    for (Handle<CameraTargetController>* h : {&stored, &storedGone, &read, &readGone})
        *h = BaseController::Create(CLASS_CAMERA_TARGET_CONTROLLER);
    stored->m_hCamera = m_hStored;
    storedGone->m_hCamera = m_hOther;
    m_hOther->Destroy();
    const Bytes bytes = WriteArchive(0, kLevelMagic, SceneVersions, [&](Archive& ar) {
        // The camera is written first, so each controller's camera handle can refer to it within
        // the chunk.
        m_hStored->Serialize(ar);
        stored->Serialize(ar);
        storedGone->Serialize(ar);
    });
    Scene::sm_hLoadingScene = m_hScene;
    const bool bRead = ReadArchive(bytes, kLevelMagic, SceneVersions, [&](Archive& ar) {
        m_hRead->Serialize(ar);
        read->Serialize(ar);
        readGone->Serialize(ar);
        // Checked inside the read, so the three records together must fill the chunk.
        EXPECT_TRUE(ar.AtChunkEnd());
    });
    Scene::sm_hLoadingScene = Handle<Scene>();
    ASSERT_TRUE(bRead);
    // The handle resolves to the camera read from the same chunk.
    EXPECT_EQ(read->m_hCamera, m_hRead);
    EXPECT_TRUE(readGone->m_hCamera.IsNull()) << "a destroyed camera is stored as none";
}

TEST_F(CameraRecord, RecordVersionOneIsReadWithoutTargetsOrPose)
{
    // Record version 1 written by hand: the version word, the AnimObject part, flags, a skipped
    // word, the mode, field of view, near and far planes, zoom and a second skipped word. It has
    // no targets, base pose or current pose.
    const Bytes bytes = WriteArchive(0, kLevelMagic, kFirstVersionedScene, [&](Archive& ar) {
        m_hTarget->Serialize(ar);
        u32 dwVersion = 1;
        ar.Serialize(dwVersion);
        m_hStored->AnimObject::Serialize(ar);
        u32 dwFlags = Camera::WORLD_TESTS;
        ar.Serialize(dwFlags);
        u32 dwSkipped = 7;
        ar.Serialize(dwSkipped);
        s32 nMode = 10;
        ar.Serialize(nMode);
        f32 afFovNearFarZoom[4] = {0.7f, 3.0f, 800.0f, 60.0f};
        ar.Serialize(afFovNearFarZoom, 4, 4);
        ar.Serialize(dwSkipped);
    });
    ASSERT_TRUE(Read(bytes, kFirstVersionedScene));
    const Camera& r = *m_hRead;
    EXPECT_EQ(r.m_dwFlags, Camera::WORLD_TESTS | Camera::ACTIVE); // made active: the scene had none
    EXPECT_EQ(r.m_nMode, 10);
    EXPECT_EQ(r.m_CurPose.m_fFOV, 0.7f);
    EXPECT_EQ(r.m_fNearPlane, 3.0f);
    EXPECT_EQ(r.m_fFarPlane, 800.0f);
    EXPECT_EQ(r.m_CurPose.m_fZoom, 60.0f);
    // Versioned layouts make the camera active in a scene that has none.
    EXPECT_EQ(m_hScene->GetActiveCamera().Ptr(), m_hRead.Ptr());
}

TEST_F(CameraRecord, AnUnknownRecordVersionIsReportedAndReadsNothingMore)
{
    // Only the target and a record version of 3 are written, followed by a marker word. The
    // camera's own Serialize is not used here.
    const Bytes bytes = WriteArchive(0, kLevelMagic, SceneVersions, [&](Archive& ar) {
        m_hTarget->Serialize(ar);
        u32 dwVersion = 3, dwNext = 0xABCD;
        ar.Serialize(dwVersion);
        ar.Serialize(dwNext);
    });
    // These values are set before the read so the steps that run after reading can be seen. The
    // roll of 3pi wraps to pi, BLENDING is cleared, and the camera still becomes the empty scene's
    // active camera.
    m_hRead->m_CurPose.m_fRoll = 3.0f * kPi;
    m_hRead->SetFlags(Camera::BLENDING);
    u32 dwAfter = 0;
    ASSERT_TRUE(Read(bytes, SceneVersions, &dwAfter));
    EXPECT_TRUE(m_dialogs.Saw("Unknown Version in Camera::Serialize()"));
    // The marker is read back intact, so on the unknown version the camera consumed nothing after
    // its version word.
    EXPECT_EQ(dwAfter, 0xABCDu);
    // The steps after reading still run on the values the camera had.
    EXPECT_FLOAT_EQ(m_hRead->m_CurPose.m_fRoll, kPi);
    EXPECT_EQ(m_hRead->TestFlags(Camera::BLENDING), 0u);
    EXPECT_EQ(m_hScene->GetActiveCamera().Ptr(), m_hRead.Ptr());
}

TEST_F(CameraRecord, ATruncatedRecordFailsTheArchive)
{
    Fill();
    Bytes bytes = Write();
    // Dropping three bytes cuts into the end of the record, so the read cannot complete and Read
    // returns false.
    bytes.resize(bytes.size() - 3);
    EXPECT_FALSE(Read(bytes));
}

TEST_F(CameraRecord, DestroyingTheActiveCameraLeavesItsSceneWithoutOne)
{
    // The camera is placed in the scene before it is made the active camera. Destroying it then
    // clears the scene's active-camera handle.
    m_hStored->AddToScene(m_hScene, 0xFFFFFFFF);
    m_hScene->SetActiveCamera(m_hStored);
    m_hStored->Destroy();
    EXPECT_TRUE(m_hScene->GetActiveCamera().IsNull());
}

TEST(NormaliseAngle, WrapsIntoMinusPiExclusiveToPiInclusive)
{
    const struct
    {
        f32 m_fIn;
        f32 m_fOut;
    } cases[] = {{-kPi, kPi}, {3.0f * kPi, kPi}, {7.0f, 7.0f - 2.0f * kPi}, {0.5f, 0.5f}, {-0.5f, -0.5f},
                 {-7.0f, -7.0f + 2.0f * kPi}};
    // -pi maps to pi because the range excludes its lower end. 3pi comes down by one turn to pi. 7
    // becomes about 0.7168 and -7 about -0.7168. Values already in range are unchanged. The
    // tolerance is 1e-5.
    for (const auto& c : cases)
        EXPECT_NEAR(NormaliseAngle(c.m_fIn), c.m_fOut, 1e-5f) << c.m_fIn;
}
