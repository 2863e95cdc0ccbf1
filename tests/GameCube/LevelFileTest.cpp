// The sample level's file as the data builder wrote it: it reads back whole, holding its two rooms
// and its active camera following the character, and every shorter prefix of it fails to load without reading past the
// data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "Common/render/Material.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Camera.h"
#include "Common/scene/CameraTargetController.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SubScene.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
class SampleLevelFile : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path level = SampleDataFolder() / "Graphics" / "Levels" / "sample.GCX";
        m_Bytes = HostFiles::Get(level.c_str());
        ASSERT_GT(m_Bytes.size(), 12u);
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(Material::kClassID, "Graphics\\Materials", 0x28);
    }
    void TearDown() override { G_ResourceDirectory.Terminate(); }

    // Loads the first n bytes of the level as a level file into a new scene, which is given back
    // (null when the load failed; the scene is then destroyed, as the game does).
    Handle<Scene> Load(std::size_t n)
    {
        // Named after the test: the tests of this file run at once in one working folder.
        const std::string name = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".GCX";
        HostFiles::Put(name.c_str(), Bytes(m_Bytes.begin(), m_Bytes.begin() + std::ptrdiff_t(n)));
        Handle<Scene> scene = Scene::Create();
        if (scene->Serialize("", name.c_str(), true, true, false, false, nullptr, false, false))
            return scene;
        scene->Destroy();
        return Handle<Scene>();
    }

    HostFiles m_Files;
    DialogRecorder m_Dialogs;
    Bytes m_Bytes;
};
}

TEST_F(SampleLevelFile, TheWholeFileHoldsTheRoomsAndTheActiveCamera)
{
    Handle<Scene> scene = Load(m_Bytes.size());
    ASSERT_TRUE(scene.IsValid());
    ASSERT_EQ(scene->m_nSubSceneCount, 1);
    EXPECT_EQ(scene->m_paSubScenes[0]->m_wRootCount, SampleLevel::kRooms);
    EXPECT_EQ(scene->m_paSubScenes[0]->PortalCount(), 1);
    const Handle<Camera> camera = scene->GetActiveCamera();
    ASSERT_TRUE(camera.IsValid());
    EXPECT_EQ(camera->SceneRootID(), 1u); // filed in room 1, with the character
    // Stored active, following with the world tests on, its one target the character, which
    // carries the controller naming the camera; as its first step left it, level (the character
    // moves upright).
    EXPECT_EQ(camera->m_nMode, Camera::MODE_FOLLOW);
    EXPECT_EQ(camera->Flags::m_dwFlags, u32(Camera::ACTIVE | Camera::WORLD_TESTS | Camera::NO_ROLL));
    ASSERT_EQ(camera->TargetCount(), 1);
    const Handle<BaseObject> character = camera->Target(0);
    ASSERT_TRUE(character.IsValid());
    Handle<CameraTargetController> link;
    link = character->GetController(CameraTargetController::StaticClass.m_dwID);
    ASSERT_TRUE(link.IsValid());
    EXPECT_EQ(link->m_hCamera, camera);
    scene->Destroy();
}

// Damaged coordinates of the level's geometry (the ceiling's height made 6e31, as a flipped byte
// can) refuse the level, with the reason reported, instead of drawing it without its ceiling.
TEST_F(SampleLevelFile, ACoordinateOutOfReachRefusesTheLevel)
{
    const f32 ceiling = SampleLevel::kRoomHeight, far = 6e31f;
    const u8* height = reinterpret_cast<const u8*>(&ceiling);
    int changed = 0;
    for (auto at = m_Bytes.begin(); (at = std::search(at, m_Bytes.end(), height, height + 4)) != m_Bytes.end(); ++changed)
        std::memcpy(&*at, &far, sizeof far);
    ASSERT_GT(changed, 0);
    const Handle<Scene> scene = Load(m_Bytes.size());
    EXPECT_TRUE(scene.IsNull());
    EXPECT_TRUE(m_Dialogs.Saw("Bad coordinate (not finite or too far out) in level geometry"));
    if (scene.IsValid())
        scene->Destroy();
}

TEST_F(SampleLevelFile, EveryTruncatedPrefixFailsCleanly)
{
    for (std::size_t n = 0; n < m_Bytes.size(); ++n)
    {
        const Handle<Scene> scene = Load(n);
        EXPECT_TRUE(scene.IsNull()) << "a prefix of " << n << " of " << m_Bytes.size() << " bytes loaded";
        if (scene.IsValid())
            scene->Destroy();
    }
}
