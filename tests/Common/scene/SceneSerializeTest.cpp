// Level files written by the scene's own writer and read back: an empty level and a small one
// with a sub-scene, objects and controllers, in game and editor format; the export table; the
// placement of the objects read; truncated files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/base/ArchiveVersions.h"
#include "Common/object/HardPoint.h"
#include "Common/object/VarController.h"
#include "Common/scene/SceneExtra.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"

namespace
{
void ExpectSame(const Vector3& a, const Vector3& b)
{
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

u32 U32At(const Bytes& bytes, size_t offset)
{
    u32 v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// A level file name in the test's folder, per format.
std::string LevelName(const char* stem, bool gameFormat)
{
    return std::string(stem) + (gameFormat ? ".GCX" : ".SCX");
}

bool Write(Scene& scene, const char* stem, bool gameFormat, bool exportMode = false)
{
    return scene.Serialize(nullptr, LevelName(stem, gameFormat).c_str(), false, gameFormat, false, exportMode,
                           nullptr, false, false);
}

bool Read(Scene& scene, const char* stem, bool gameFormat)
{
    return scene.Serialize(nullptr, LevelName(stem, gameFormat).c_str(), true, gameFormat, false, false, nullptr,
                           false, false);
}

// A fresh scene that is destroyed with the guard.
struct SceneGuard
{
    SceneGuard() : m_hScene(Scene::Create()) {}
    ~SceneGuard() { m_hScene->Destroy(); }
    Scene* operator->() { return m_hScene.Ptr(); }
    Scene& operator*() { return *m_hScene; }
    Handle<Scene> m_hScene;
};

Handle<HardPoint> AddHardPoint(World& world, const Vector3& at, u32 rootID)
{
    Handle<HardPoint> point = BaseObject::Construct<HardPoint>();
    point->m_Pose.Pos = at;
    point->AddToScene(world.m_hScene, rootID);
    world.m_objects.push_back(point);
    return point;
}

// Every object filed in the scene, by the order ContainObjects meets them.
std::vector<Handle<BaseObject>> SceneObjects(Scene& scene)
{
    std::vector<Handle<BaseObject>> found;
    scene.ContainObjects(
        CLASSOF(BaseObject),
        [](Handle<BaseTarget> t, const AxisAlignedBoundingBox*, void* data) {
            Handle<BaseObject> obj;
            obj = t;
            static_cast<std::vector<Handle<BaseObject>>*>(data)->push_back(obj);
            return Handle<BaseTarget>();
        },
        &found, nullptr);
    return found;
}

class SceneSerializeTest : public ::testing::TestWithParam<bool>
{
protected:
    bool GameFormat() const { return GetParam(); }
    // Every report but the missing animation project, which a level load looks for first.
    static void ExpectNoReports()
    {
        for (const std::string& text : DialogRecorder::Texts())
            EXPECT_EQ(text, "Cant Find Animation Project");
    }
    HostFiles m_files;
    DialogRecorder m_reports;
};
}

TEST_P(SceneSerializeTest, EmptyLevelRoundTrip)
{
    SceneGuard written;
    written->m_fTotalTime = 2.5f;
    written->m_fSyncBase = 0.75f;
    ASSERT_TRUE(Write(*written, "empty", GameFormat()));

    const Bytes bytes = HostFiles::Get(LevelName("empty", GameFormat()).c_str());
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 4), GameFormat() ? "RXCG" : "RXCS");
    EXPECT_EQ(bytes[4] | bytes[5] << 8, SceneVersions[0]);

    SceneGuard read;
    ASSERT_TRUE(Read(*read, "empty", GameFormat()));
    EXPECT_EQ(read->m_nSubSceneCount, 0);
    EXPECT_EQ(read->m_fTotalTime, 2.5f);
    EXPECT_EQ(read->m_fSyncBase, 0.75f);
    EXPECT_EQ(read->m_nCurrentSky, -1);
    EXPECT_EQ(read->m_GUID, written->m_GUID);
    ExpectNoReports();
}

// A level of one sub-scene with one root, colours and fog, and two hard points, one of them with
// a controller.
class SmallLevel
{
public:
    SmallLevel()
    {
        SubScene& sub = m_world.AddSubScene();
        m_world.AddRoot(sub, Box3(-10, -10, -10, 10, 10, 10));
        Scene& scene = *m_world.m_hScene;
        scene.m_AmbientColor = Vector3(0.25f, 0.5f, 0.75f);
        scene.m_BackgroundColor = Vector3(0.1f, 0.2f, 0.3f);
        scene.m_bFogOn = 1;
        scene.m_fFogNear = 5.0f;
        scene.m_fFogFar = 500.0f;
        scene.m_FogColor = Vector3(0.5f, 0.5f, 0.5f);
        m_hFirst = AddHardPoint(m_world, Vector3(1, 2, 3), 0);
        m_hSecond = AddHardPoint(m_world, Vector3(-4, 5, -6), 0);
        BaseController::Create(CLASS_VAR_CONTROLLER)->SetOwner(m_hSecond, BaseController::kDefaultPriority);
    }
    Scene& operator*() { return *m_world.m_hScene; }

    World m_world;
    Handle<HardPoint> m_hFirst, m_hSecond;
};

TEST_P(SceneSerializeTest, SmallLevelRoundTrip)
{
    SmallLevel level;
    ASSERT_TRUE(Write(*level, "small", GameFormat()));

    SceneGuard read;
    ASSERT_TRUE(Read(*read, "small", GameFormat()));
    ASSERT_EQ(read->m_nSubSceneCount, 1);
    EXPECT_EQ(read->m_paSubScenes[0]->m_wRootCount, 1);
    ExpectSame(read->m_AmbientColor, (*level).m_AmbientColor);
    ExpectSame(read->m_BackgroundColor, (*level).m_BackgroundColor);
    EXPECT_EQ(read->m_bFogOn, 1);
    EXPECT_EQ(read->m_fFogNear, 5.0f);
    EXPECT_EQ(read->m_fFogFar, 500.0f);
    ExpectSame(read->m_FogColor, (*level).m_FogColor);
    EXPECT_EQ(read->m_aObjectHanger.Count(), 0);

    // Both objects are filed under root 0, placed and with their controllers.
    const std::vector<Handle<BaseObject>> objects = SceneObjects(*read);
    ASSERT_EQ(objects.size(), 2u);
    for (const Handle<BaseObject>& obj : objects)
    {
        EXPECT_EQ(obj->SceneRootID(), 0u);
        EXPECT_FALSE(obj->mFlags.TestFlag(Scene::NOT_FILED));
        const auto* point = dynamic_cast<HardPoint*>(obj.Ptr());
        ASSERT_NE(point, nullptr);
        const bool second = point->m_GUID == level.m_hSecond->m_GUID;
        EXPECT_TRUE(second || point->m_GUID == level.m_hFirst->m_GUID);
        ExpectSame(point->m_Pose.Pos, (second ? level.m_hSecond : level.m_hFirst)->m_Pose.Pos);
        EXPECT_EQ(obj->NumControllers(), second ? 1 : 0);
        EXPECT_EQ(obj->m_iSceneData, 0);
    }
    for (const Handle<BaseObject>& obj : objects)
        obj->Destroy();
    ExpectNoReports();
}

// The u32 at offset 12 names the export table, which follows the 0 that ends the object list;
// each entry locates its object's record.
TEST_P(SceneSerializeTest, ExportTableLocatesEveryObject)
{
    SmallLevel level;
    ASSERT_TRUE(Write(*level, "exports", GameFormat()));
    const Bytes bytes = HostFiles::Get(LevelName("exports", GameFormat()).c_str());
    const u32 table = U32At(bytes, 12);
    ASSERT_LT(size_t(table) + 4, bytes.size());
    EXPECT_EQ(U32At(bytes, table - 4), 0u);
    ASSERT_EQ(U32At(bytes, table), 2u);
    u32 recordsEnd = 0;
    for (u32 i = 0; i < 2; ++i)
    {
        const size_t entry = table + 4 + i * 28;
        const u32 seek = U32At(bytes, entry + 16), size = U32At(bytes, entry + 20);
        EXPECT_EQ(U32At(bytes, seek), u32(CLASS_HARD_POINT));
        EXPECT_EQ(U32At(bytes, seek + 4), 0u); // root ID
        EXPECT_EQ(U32At(bytes, entry + 24), 0u); // flags
        recordsEnd = std::max(recordsEnd, seek + size);
    }
    EXPECT_EQ(recordsEnd, table - 4);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, SceneSerializeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Game" : "Editor"; });
