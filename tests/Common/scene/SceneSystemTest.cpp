/*
 * Tests for the scene object and the scene system's start and stop. Each fixture test gets a scene
 * from Scene::Create, and TearDown destroys it and requires that no dialog was recorded. The tests
 * cover the scene's defaults, its plug-in slots, the sky messages, the node factory, sub-scene
 * allocation and the active camera. The last test runs Init and Terminate against a recording
 * raster back end and puts the previous back end back at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/base/BitVector.h"
#include "Common/object/VarMessage.h"
#include "Common/object/VarTypes.h"
#include "Common/render/RasterBackEnd.h"
#include "Common/render/RendererSupport.h"
#include "Common/scene/Patch.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneExtra.h"
#include "Common/scene/SceneGraph.h"
#include "Common/scene/SubScene.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
class SceneSystem : public testing::Test
{
protected:
    void TearDown() override
    {
        // Destroy runs here even in tests that already destroyed the scene, so those tests need a
        // second Destroy to do no harm.
        m_hScene->Destroy();
        // gtest builds the streamed message only when the check fails, so the first recorded text
        // is read only in that case.
        EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front();
    }
    // Sends the message with an integer parameter (or none) and returns the integer answered.
    int Send(u32 id, const int* param = nullptr)
    {
        Var* result = nullptr;
        // result is an out-parameter that MessageSend fills; the caller deletes it two lines
        // below.
        m_hScene->MessageSend(Handle<ControlledObject>(), id, param ? new VarInt(*param) : nullptr, result, false);
        // A missing answer or one that is not a VarInt comes back as -100, a value no test
        // expects.
        const int answer = result && result->As<VarInt>() ? result->As<VarInt>()->m_nInt : -100;
        delete result;
        return answer;
    }

    DialogRecorder m_dialogs;
    // The default initializer runs when the fixture is built, so each test starts with a new
    // scene.
    Handle<Scene> m_hScene = Scene::Create();
};

// A sub-scene that notes its deletion.
class CountedSubScene : public SubScene
{
public:
    explicit CountedSubScene(int& deleted) : m_rDeleted(deleted) {}
    ~CountedSubScene() override { ++m_rDeleted; }
    // The counter belongs to the test and must outlive every sub-scene that refers to it.
    int& m_rDeleted;
};

}

TEST_F(SceneSystem, ANewSceneIsEmptyGreyAndWithoutFog)
{
    const Scene& s = *m_hScene;
    EXPECT_EQ(s.m_nCurrentSky, -1);
    EXPECT_EQ(s.m_bSkyOn, 1);
    EXPECT_EQ(s.m_BackgroundColor.x, 0.6875f);
    EXPECT_EQ(s.m_BackgroundColor.z, 0.6875f);
    EXPECT_EQ(s.m_bFogOn, 0);
    EXPECT_EQ(s.m_fFogNear, 1.0f);
    EXPECT_EQ(s.m_fFogFar, 10000.0f);
    EXPECT_EQ(s.m_nVisibilityFrame, 0xFFFFFFFFu);
    EXPECT_EQ(s.m_nSubSceneCount, 0);
    EXPECT_TRUE(s.m_hCamera.IsNull());
    u32 bits;
    // The bit pattern is compared rather than the float, so the check is exact without a
    // tolerance.
    std::memcpy(&bits, &s.m_fMicrostepInterval, 4);
    EXPECT_EQ(bits, 0x3D088889u);
    EXPECT_FLOAT_EQ(s.m_fMaximumInterval, 1.0f / 6.0f);
    EXPECT_EQ(s.m_fPlaybackSpeed, 1.0f);
}

TEST_F(SceneSystem, ThePlugInSlotsExistFromConstruction)
{
    ASSERT_NE(m_hScene->m_pExtras, nullptr);
    // Every slot but 5 and 8.
    for (u32 slot = 0; slot < Scene::kPluginSlots; ++slot)
        EXPECT_EQ(m_hScene->m_pExtras[slot] != nullptr, slot != 5 && slot != 8) << slot;
    EXPECT_EQ(m_hScene->m_pExtras[1]->m_hScene.Ptr(), m_hScene.Ptr());
    // After DestroyExtras the slot array is null, and the second call and AnimateExtras below must
    // cope with that.
    m_hScene->DestroyExtras();
    EXPECT_EQ(m_hScene->m_pExtras, nullptr);
    m_hScene->DestroyExtras(); // harmless twice
    m_hScene->AnimateExtras(0.1f, true);
}

TEST_F(SceneSystem, TheSkyMessages)
{
    m_hScene->m_pSkys.Resize(2);
    const struct
    {
        int value;
        int sky;
    } table[] = {{1, 1}, {2, 1}, {-1, 1}, {0, 0}};
    for (const auto& row : table)
    {
        Send(Scene::MSG_SET_SKY, &row.value);
        EXPECT_EQ(m_hScene->m_nCurrentSky, row.sky) << row.value;
        EXPECT_EQ(Send(Scene::MSG_GET_SKY), row.sky) << row.value;
    }
}

TEST_F(SceneSystem, TheNodeFactoryMakesOnlySceneNodes)
{
    for (const u32 id : {4015u, 4007u, 4008u, 4010u, 4013u, 4000u, 4018u, 1000u})
        EXPECT_EQ(Scene::CreateObject(id), nullptr) << id;
    // Of all the ids tried, only 4001 and 4016 make an object; the others must give null.
    BaseCommon* node = Scene::CreateObject(4001);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->DynamicClass()->m_dwID, 4001u);
    delete node;
    BaseCommon* sub = Scene::CreateObject(4016);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->IsA(CLASSOF(SubScene)));
    delete sub;
}

TEST_F(SceneSystem, AllocSubScenesDestroysTheSurplus)
{
    int deleted = 0;
    m_hScene->AllocSubScenes(3);
    ASSERT_EQ(m_hScene->m_nSubSceneCount, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_hScene->m_paSubScenes[i], nullptr);
        m_hScene->m_paSubScenes[i] = new CountedSubScene(deleted);
    }
    SubScene* const first = m_hScene->m_paSubScenes[0];
    // Asking for the same count deletes nothing, and shrinking to 1 deletes entries 1 and 2 but
    // keeps entry 0 at the same address.
    m_hScene->AllocSubScenes(3);
    EXPECT_EQ(deleted, 0);
    m_hScene->AllocSubScenes(1);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(m_hScene->m_paSubScenes[0], first);
    // Destroy deletes the one remaining sub-scene and resets the count to 0.
    m_hScene->Destroy();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(m_hScene->m_nSubSceneCount, 0);
}

TEST_F(SceneSystem, DestroyingTheSceneDropsItsCameraAndItsProximityPoint)
{
    Handle<Camera> camera = BaseObject::Construct<Camera>();
    // Activation sets the camera's ACTIVE flag and adds exactly one proximity entry to the scene.
    m_hScene->SetActiveCamera(camera);
    EXPECT_TRUE(camera->TestFlags(Camera::ACTIVE));
    ASSERT_EQ(m_hScene->m_aProximals.Count(), 1);
    m_hScene->Destroy();
    EXPECT_TRUE(m_hScene->m_hCamera.IsNull());
    EXPECT_FALSE(camera->TestFlags(Camera::ACTIVE));
    EXPECT_EQ(m_hScene->m_aProximals.Count(), 0);
    // The test built the camera, so it destroys it as well.
    camera->Destroy();
}

TEST(SceneSystemStart, StartsWithARendererAndStopsAgain)
{
    RasterBackEnd* previous = RasterBackEnd::Installed();
    RecordingRasterBackEnd backEnd;
    // This test has no fixture: it installs its own back end and restores the previous one before
    // it returns.
    RasterBackEnd::Install(&backEnd);

    // A back end that cannot be made sets up no render pass: start-up fails and leaves nothing.
    backEnd.m_bCreate = false;
    EXPECT_FALSE(Scene::Init(0, 640, 448));
    EXPECT_FALSE(Scene::sm_bSystemStarted);
    EXPECT_EQ(RendererSupport::sm_paRenderPass.Count(), 0);

    backEnd.m_bCreate = true;
    backEnd.Clear();
    // Mb[0] is cleared first so that the -1 written by a successful Init can be seen.
    Patch::Mb[0] = 0.0f;
    ASSERT_TRUE(Scene::Init(0, 640, 448));
    ASSERT_FALSE(backEnd.m_aCalls.empty());
    EXPECT_EQ(backEnd.m_aCalls.front(), "RastCreate"); // the renderer starts before the rest
    EXPECT_GE(RendererSupport::sm_paRenderPass.Count(), 1);
    EXPECT_EQ(Patch::Mb[0], -1.0f);
    ASSERT_NE(Scene::currentPortals, nullptr);
    EXPECT_NE(Scene::currentRootPortals, nullptr);
    EXPECT_NE(Scene::sm_pOuterPortals, nullptr);
    EXPECT_EQ(Scene::sm_nDeferSortMax, 30);
    EXPECT_EQ(Scene::sm_nSmallestPortal, -1);
    EXPECT_EQ(Scene::sm_dwCurrentRootPortalsID, 0xFFFFFFFFu);

    backEnd.Clear();
    Scene::Terminate();
    EXPECT_EQ(backEnd.Count("RastDestroy"), 1); // the renderer stops last but the clock
    EXPECT_FALSE(Scene::sm_bSystemStarted);
    EXPECT_EQ(RendererSupport::sm_paRenderPass.Count(), 0);
    EXPECT_EQ(Scene::currentPortals, nullptr);
    EXPECT_EQ(Scene::aPortals.m_nCapacity, 0);
    EXPECT_EQ(Scene::sm_pDeferSortDepth, nullptr);
    EXPECT_EQ(Scene::sm_nDeferSortMax, 0);
    Scene::Terminate(); // nothing when stopped
    RasterBackEnd::Install(previous);
}
