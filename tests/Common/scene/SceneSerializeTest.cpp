// Level files written by the scene's own writer and read back: an empty level and a small one
// with a sub-scene, objects and controllers, in game and editor format; the export table; the
// placement of the objects read; truncated files.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "Common/base/ArchiveVersions.h"
#include "Common/base/DataPaths.h"
#include "Common/geometry/SecondaryController.h"
#include "Common/object/HardPoint.h"
#include "Common/object/Inventory.h"
#include "Common/object/VarController.h"
#include "Common/object/VarObject.h"
#include "Common/object/VarTypes.h"
#include "Common/render/Light.h"
#include "Common/scene/Camera.h"
#include "Common/render/LightMapPage.h"
#include "Common/scene/LightMapPageArray.h"
#include "Common/scene/SceneExtra.h"
#include "Common/scene/SceneGeometryGraphRoot.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/PatchTestSupport.h"
#include "tests/Common/scene/PolyGeometryTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/LogLines.h"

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
    // After the table position and the sub-scene count, the state section: the scene's record
    // (class ID, GUID, flags: no name), its controller count, current sky and clocks.
    EXPECT_EQ(U32At(bytes, 20), 4015u);
    EXPECT_EQ(U32At(bytes, 44), 0xFFFFFFFFu);
    f32 time = 0.0f;
    std::memcpy(&time, bytes.data() + 48, 4);
    EXPECT_EQ(time, 2.5f);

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
        // A variable naming the first point: a handle the reader binds when the file closes.
        Handle<BaseController> vars = BaseController::Create(CLASS_VAR_CONTROLLER);
        vars->SetOwner(m_hSecond, BaseController::kDefaultPriority);
        auto& table = static_cast<VarController*>(vars.Ptr())->m_aVars;
        table.Allocate(1);
        table[0].m_nID = 1;
        auto* handle = new VarHandle;
        handle->m_hBT = m_hFirst;
        table[0].m_pVar = handle;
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

// Objects read from a level are made as their records come, each taking a fresh run-time GUID
// first; here the first one made takes the scene's stored GUID, read just before. It is still
// known by its own stored GUID, so the variable naming it binds.
TEST_P(SceneSerializeTest, ObjectsWhoseFreshGuidWasReadBeforeStillBind)
{
    SmallLevel level;
    ASSERT_TRUE(Write(*level, "fresh", GameFormat()));
    const VEK_GUID counter = VEK_GUID::Dynamic;
    SceneGuard read;
    VEK_GUID::Dynamic = (*level).m_GUID;
    const bool ok = Read(*read, "fresh", GameFormat());
    VEK_GUID::Dynamic = counter;
    ASSERT_TRUE(ok);
    Handle<BaseObject> first, second;
    for (const Handle<BaseObject>& obj : SceneObjects(*read))
        (obj->m_GUID == level.m_hFirst->m_GUID ? first : second) = obj;
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ(second->m_GUID, level.m_hSecond->m_GUID);
    const Handle<BaseController> vars = second->GetController(CLASS_VAR_CONTROLLER);
    ASSERT_TRUE(vars.IsValid());
    const auto* named = dynamic_cast<VarHandle*>(static_cast<VarController*>(vars.Ptr())->m_aVars[0].m_pVar);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->m_hBT.Ptr(), static_cast<BaseTarget*>(first.Ptr()));
    first->Destroy();
    second->Destroy();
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

// The smallest level that draws something: a sky and one piece of level geometry under the
// root's top node.
class DrawnLevel : public SmallLevel
{
public:
    DrawnLevel()
    {
        Scene& scene = *m_world.m_hScene;
        scene.m_pSkys.Resize(1);
        auto* sky = new SceneMaterialGeometry;
        scene.m_pSkys[0] = sky;
        sky->m_pGeometry = Triangles();
        sky->m_aStates.Resize(2);
        sky->m_aStates[1].m_dwFlags = 0x10;
        sky->m_anFaceCounts.Resize(2);
        sky->m_anFaceCounts[0] = 2;
        sky->m_anFaceCounts[1] = 1;
        sky->m_Bounds = Box3(-100, -100, -100, 100, 100, 100);
        scene.m_nCurrentSky = 0;

        auto* root = new SceneGeometryGraphRoot;
        root->m_pGeometry = Triangles();
        root->m_Primitive = {0, 3};
        root->m_LocalBox = Box3(0, 0, -1, 1, 1, 1);
        scene.m_paSubScenes[0]->m_ppRoots[0]->m_pNode->SetBranch(0, root, scene.m_paSubScenes[0]->m_ppRoots[0]->m_pNode);
    }

    static PolyGeometry* Triangles()
    {
        auto* geometry = new PolyGeometry;
        Mesh(*geometry, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
             {SameIndexFace(0, 1, 2), SameIndexFace(1, 3, 2), SameIndexFace(0, 1, 3)});
        return geometry;
    }
};

TEST_P(SceneSerializeTest, SmallestDrawnLevelRoundTrip)
{
    DrawnLevel level;
    ASSERT_TRUE(Write(*level, "drawn", GameFormat()));

    SceneGuard read;
    ASSERT_TRUE(Read(*read, "drawn", GameFormat()));
    ASSERT_EQ(read->m_pSkys.Count(), 1);
    EXPECT_EQ(read->m_nCurrentSky, 0);
    const SceneMaterialGeometry& sky = *read->m_pSkys[0];
    const auto* skyGeometry = dynamic_cast<PolyGeometry*>(sky.m_pGeometry);
    ASSERT_NE(skyGeometry, nullptr);
    EXPECT_EQ(skyGeometry->m_nFaces, 3);
    ASSERT_EQ(sky.m_aStates.Count(), 2);
    EXPECT_EQ(sky.m_aStates[1].m_dwFlags, 0x10u);
    ASSERT_EQ(sky.m_anFaceCounts.Count(), 2);
    EXPECT_EQ(sky.m_anFaceCounts[0], 2);
    EXPECT_EQ(sky.m_anFaceCounts[1], 1);
    ExpectSame(sky.m_Bounds.m_vecMax, Vector3(100, 100, 100));

    ASSERT_EQ(read->m_nSubSceneCount, 1);
    SceneGraphNode* top = read->m_paSubScenes[0]->m_ppRoots[0]->m_pNode;
    const auto* root = dynamic_cast<SceneGeometryGraphRoot*>(top->GetBranch(0));
    ASSERT_NE(root, nullptr);
    const auto* geometry = dynamic_cast<PolyGeometry*>(root->m_pGeometry);
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->m_nFaces, 3);
    EXPECT_EQ(geometry->m_nVerts, 4);
    for (const Handle<BaseObject>& obj : SceneObjects(*read))
        obj->Destroy();
    ExpectNoReports();
}

// Export mode stores no sky, nothing in its place and no script controller; otherwise both stay.
TEST_P(SceneSerializeTest, ExportModeStoresNoSkiesNorScripts)
{
    DrawnLevel level;
    BaseController::Create(CLASS_SCRIPT_CONTROLLER)->SetOwner(level.m_hFirst, BaseController::kDefaultPriority);
    for (const bool exportMode : {false, true})
    {
        ASSERT_TRUE(Write(*level, "exported", GameFormat(), exportMode));
        SceneGuard read;
        ASSERT_TRUE(Read(*read, "exported", GameFormat())) << exportMode;
        EXPECT_EQ(read->m_pSkys.Count(), exportMode ? 0 : 1);
        EXPECT_EQ(read->m_nCurrentSky, exportMode ? -1 : 0);
        EXPECT_EQ(read->m_nSubSceneCount, 1);
        for (const Handle<BaseObject>& obj : SceneObjects(*read))
        {
            const int expected = obj->m_GUID != level.m_hFirst->m_GUID ? obj->NumControllers() : exportMode ? 0 : 1;
            EXPECT_EQ(obj->NumControllers(), expected);
            obj->Destroy();
        }
    }
}

// Secondary physics is never stored: the level holds a 0 in its place, which reading skips, and
// the controller is not asked to write itself.
TEST_P(SceneSerializeTest, SecondaryPhysicsIsLeftOutOfTheLevel)
{
    SmallLevel level;
    BaseController::Create(CLASS_SECONDARY_CONTROLLER)->SetOwner(level.m_hFirst, BaseController::kDefaultPriority);
    ASSERT_TRUE(Write(*level, "secondary", GameFormat()));
    SceneGuard read;
    ASSERT_TRUE(Read(*read, "secondary", GameFormat()));
    for (const Handle<BaseObject>& obj : SceneObjects(*read))
    {
        EXPECT_FALSE(obj->GetControllerIsA(CLASSOF(SecondaryController)).IsValid());
        obj->Destroy();
    }
    ExpectNoReports();
}

// An object astride a portal stores the portal's index and gets the portal read back; the other
// objects store that they straddle none.
TEST_P(SceneSerializeTest, StraddledPortalsAreStoredByIndex)
{
    World world;
    SubScene& sub = world.AddSubScene();
    SceneGraphNode& left = world.AddRoot(sub, Box3(-10, -10, -10, 0, 10, 10));
    SceneGraphNode& right = world.AddRoot(sub, Box3(0, -10, -10, 10, 10, 10));
    World::WithRamp(World::AddPortal(sub, left, -5, Box3(0, -1, -1, 0, 1, 1), &left, &right, 0));
    World::WithRamp(World::AddPortal(sub, left, 0, Box3(0, -1, -1, 0, 1, 1), &right, &left, 0));
    const Handle<HardPoint> astride = AddHardPoint(world, Vector3(0, 0, 0), Scene::kPortalRootIndex);
    astride->m_iSceneData = reinterpret_cast<intptr_t>(sub.GetPortal(1));
    AddHardPoint(world, Vector3(5, 0, 0), 1);
    ASSERT_EQ(astride->SceneRootID(), u32(Scene::kPortalRootIndex));
    ASSERT_TRUE(Write(*world.m_hScene, "portals", GameFormat()));

    SceneGuard read;
    ASSERT_TRUE(Read(*read, "portals", GameFormat()));
    const std::vector<Handle<BaseObject>> objects = SceneObjects(*read);
    ASSERT_EQ(objects.size(), 2u);
    for (const Handle<BaseObject>& obj : objects)
    {
        const bool onPortal = obj->m_GUID == astride->m_GUID;
        EXPECT_EQ(obj->m_iSceneData,
                  onPortal ? reinterpret_cast<intptr_t>(read->m_paSubScenes[0]->GetPortal(1)) : intptr_t(0));
        EXPECT_EQ(obj->SceneRootID(), onPortal ? u32(Scene::kPortalRootIndex) : 1u);
        obj->Destroy();
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, SceneSerializeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Game" : "Editor"; });

namespace
{
// Every prefix of a written level is refused, and nothing read from it stays behind.
TEST(SceneSerializeFailures, TruncatedLevelsFailCleanly)
{
    HostFiles files;
    DialogRecorder reports;
    DrawnLevel level;
    ASSERT_TRUE(Write(*level, "whole", true));
    const Bytes whole = HostFiles::Get("whole.GCX");
    ASSERT_GT(whole.size(), 100u);
    for (size_t n = 1; n < whole.size(); ++n)
    {
        HostFiles::Put("cut.GCX", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
        SceneGuard read;
        EXPECT_FALSE(Read(*read, "cut", true)) << n << " bytes";
        EXPECT_EQ(read->m_aObjectHanger.Count(), 0) << n << " bytes";
        EXPECT_EQ(Scene::sm_hLoadingScene.Ptr(), nullptr);
    }
}

// A written level with one u32 changed at offset.
Bytes Patched(const Bytes& bytes, size_t offset, u32 value)
{
    Bytes patched = bytes;
    std::memcpy(patched.data() + offset, &value, 4);
    return patched;
}

TEST(SceneSerializeFailures, ExportTablesOutsideTheFileAreRefused)
{
    HostFiles files;
    SmallLevel level;
    ASSERT_TRUE(Write(*level, "table", true));
    const Bytes bytes = HostFiles::Get("table.GCX");
    const u32 table = U32At(bytes, 12);
    const struct
    {
        size_t m_offset;
        u32 m_value;
        const char* m_report;
    } cases[] = {
        {12, 0xFFFFFFF0u, "Export table position out of range in scene archive"},
        {12, 4, "Export table position out of range in scene archive"},
        {12, u32(bytes.size()) - 2, "Export table position out of range in scene archive"},
        {table, 0x10000000u, "Export table count out of range in scene archive"},
    };
    for (const auto& c : cases)
    {
        DialogRecorder reports;
        HostFiles::Put("patched.GCX", Patched(bytes, c.m_offset, c.m_value));
        SceneGuard read;
        EXPECT_FALSE(Read(*read, "patched", true)) << c.m_value;
        EXPECT_TRUE(reports.Saw(c.m_report)) << c.m_value;
        EXPECT_EQ(read->m_aObjectHanger.Count(), 0);
    }
}

// A hand-made level of an old version without sub-scenes: u32 0 sub-scenes, then the object
// list as fn writes it, then the u16 0 that ends it.
template <class Fn>
void PutOldLevel(const char* name, u16 version, Fn objects)
{
    const u16 versions[] = {version, 0};
    HostFiles::Put(name, WriteArchive(Archive::GameFormat, ArchiveMagic("GCXR"), versions, [&](Archive& ar) {
                       ar << u32(0);
                       objects(ar);
                       ar << u16(0);
                   }));
}

// One hard point's record in an old object list: u16 class ID, root ID, the record.
void OldHardPoint(Archive& ar, const Vector3& at, u32 rootID = 0)
{
    HardPoint point;
    point.m_Pose.Pos = at;
    ar << u16(CLASS_HARD_POINT) << rootID;
    point.Serialize(ar);
}

TEST(SceneSerializeOldLevels, ObjectListsBefore137)
{
    HostFiles files;
    DialogRecorder reports;
    PutOldLevel("old.GCX", 136, [](Archive& ar) {
        OldHardPoint(ar, Vector3(1, 2, 3));
        // Controllers: an obsolete record read and dropped, then one rebuilt by its owner.
        ar << u16(2) << u32(2001);
        const u8 obsolete[19] = {};
        ar.Write(obsolete, 1, 19);
        ar << u32(0);
        // A root the level does not have: filed in root 0.
        OldHardPoint(ar, Vector3(4, 5, 6), 0x00050007);
        ar << u16(0);
    });
    SceneGuard read;
    ASSERT_TRUE(Read(*read, "old", true));
    const std::vector<Handle<BaseObject>> objects = SceneObjects(*read);
    ASSERT_EQ(objects.size(), 2u);
    for (const Handle<BaseObject>& obj : objects)
    {
        EXPECT_EQ(obj->NumControllers(), 0);
        EXPECT_EQ(obj->SceneRootID(), 0u);
        EXPECT_FALSE(obj->mFlags.TestFlag(u16(Scene::NOT_FILED) | u16(ControlledObject::UPDATE_PENDING)));
        obj->Destroy();
    }
}

// Files of archive format 1 store GUIDs as one word: their objects take run-time GUIDs.
TEST(SceneSerializeOldLevels, FormatOneObjectsTakeRunTimeGuids)
{
    HostFiles files;
    Bytes bytes;
    PutOldLevel("format1.GCX", 136, [](Archive& ar) {
        for (u32 stored : {7u, 8u})
        {
            ar << u16(CLASS_HARD_POINT) << u32(0) << stored;
            const u8 name[40] = {};
            ar.Write(name, 1, 40);
            ar << u16(0) << s32(-1);
            for (f32 f : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f})
                ar << f;
            ar << u16(0);
        }
    });
    bytes = HostFiles::Get("format1.GCX");
    bytes[6] = 1;
    bytes[7] = 0;
    HostFiles::Put("format1.GCX", bytes);

    // Run-time GUIDs from a counter far from the stored words.
    const VEK_GUID counter = VEK_GUID::Dynamic;
    VEK_GUID::Dynamic.Data1 = 0x40000000;
    SceneGuard read;
    const bool ok = Read(*read, "format1", true);
    VEK_GUID::Dynamic = counter;
    ASSERT_TRUE(ok);
    const std::vector<Handle<BaseObject>> objects = SceneObjects(*read);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_NE(objects[0]->m_GUID, objects[1]->m_GUID);
    for (const Handle<BaseObject>& obj : objects)
    {
        EXPECT_GE(obj->m_GUID.Data1, 0x40000000u);
        obj->Destroy();
    }
}

// A load that cannot read every object fails; the objects read before are destroyed.
TEST(SceneSerializeOldLevels, PartialObjectListsFail)
{
    HostFiles files;
    const struct
    {
        const char* m_name;
        void (*m_write)(Archive&);
        const char* m_report;
    } cases[] = {
        {"an unknown object class",
         [](Archive& ar) {
             OldHardPoint(ar, Vector3(1, 2, 3));
             ar << u16(0) << u16(999) << u32(0);
         },
         "Object of an unknown class in scene archive"},
        {"an unknown controller class",
         [](Archive& ar) {
             OldHardPoint(ar, Vector3(1, 2, 3));
             ar << u16(0);
             OldHardPoint(ar, Vector3(1, 2, 3));
             ar << u16(1) << u32(2999) << u32(0);
         },
         "Controller of an unknown class in scene archive"},
        {"a controller count past the file",
         [](Archive& ar) {
             OldHardPoint(ar, Vector3(1, 2, 3));
             ar << u16(0xFFFF) << u32(0);
         },
         nullptr},
    };
    for (const auto& c : cases)
    {
        DialogRecorder reports;
        PutOldLevel("partial.GCX", 136, c.m_write);
        SceneGuard read;
        EXPECT_FALSE(Read(*read, "partial", true)) << c.m_name;
        if (c.m_report)
        {
            EXPECT_TRUE(reports.Saw(c.m_report)) << c.m_name;
        }
        EXPECT_EQ(read->m_aObjectHanger.Count(), 0) << c.m_name;
        EXPECT_TRUE(SceneObjects(*read).empty()) << c.m_name;
    }
}

// A level of version 35: one sub-scene, no lights, two colours, no sky (with its empty material),
// the sub-scene's old record, an empty object list; its objects and plug-in data lie in the side
// file.
void PutSideFileLevel()
{
    const u16 versions[] = {35, 0};
    HostFiles::Put("ancient.GCX", WriteArchive(Archive::GameFormat, ArchiveMagic("GCXR"), versions, [](Archive& ar) {
                       ar << u8(0) << u16(1) << u8(0); // a block nothing reads
                       ar << u32(1) << u32(0);
                       for (int i = 0; i < 6; ++i)
                           ar << 0.5f;
                       ar << u32(0xFFFFFFFF) << u32(1) << u8(0);
                       ar << u16(0);
                       Matrix3 m = Matrix3::I;
                       m.Serialize(ar);
                       ar << u32(0);
                       ar << u16(0); // the level's own object list, empty
                   }));
}

TEST(SceneSerializeOldLevels, SideFilesHoldTheObjectsOfOldLevels)
{
    HostFiles files;
    PutSideFileLevel();
    // The plug-ins that read anything at these versions: the global variables (slot 1, a count),
    // the old scripts (slot 2, a count) and at 30 the volume-box morphs (slot 4, a count). The objects come before slot 1 in side files older
    // than version 9, before slot 4 from it.
    const auto objects = [](Archive& ar) {
        OldHardPoint(ar, Vector3(1, 2, 3));
        ar << u16(0) << u16(0);
    };
    const struct
    {
        const char* what;
        u16 version;
        bool objectsFirst;
        bool cut;
    } rows[] = {
        {"version 8", 8, true, false},
        {"version 30", 30, false, false},
        {"version 30 cut short", 30, false, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const u16 versions[] = {row.version, 0};
        Bytes side = WriteArchive(Archive::GameFormat, ArchiveMagic("GOBJ"), versions, [&](Archive& ar) {
            if (row.objectsFirst)
                objects(ar);
            ar << u32(0) << u32(0);
            if (!row.objectsFirst)
            {
                objects(ar);
                ar << u32(0); // the volume-box morphs of slot 4, from version 30
            }
        });
        if (row.cut)
            side.resize(side.size() - 3);
        HostFiles::Put("ancient.GCO", side);
        DialogRecorder reports;
        SceneGuard read;
        EXPECT_EQ(Read(*read, "ancient", true), !row.cut);
        const std::vector<Handle<BaseObject>> found = SceneObjects(*read);
        ASSERT_EQ(found.size(), row.cut ? 0u : 1u);
        for (const Handle<BaseObject>& obj : found)
        {
            ExpectSame(static_cast<HardPoint*>(obj.Ptr())->m_Pose.Pos, Vector3(1, 2, 3));
            obj->Destroy();
        }
    }
    // Without its side file the level loads without objects.
    std::remove("ancient.GCO");
    DialogRecorder reports;
    SceneGuard read;
    ASSERT_TRUE(Read(*read, "ancient", true));
    EXPECT_TRUE(SceneObjects(*read).empty());
    EXPECT_EQ(read->m_nCurrentSky, -1);
    EXPECT_EQ(read->m_fFogNear, 100.0f);
    EXPECT_EQ(read->m_fFogFar, 10000.0f);
}

namespace
{
// Host files named with the engine's separators, the scene folder being the working folder.
class SceneFolderFiles : public HostFileSystem
{
public:
    SceneFolderFiles() : m_previous(FileIO::pFileSystem)
    {
        FileIO::pFileSystem = this;
        std::strcpy(m_savedPath, szScenePath);
        std::strcpy(szScenePath, ".");
    }
    ~SceneFolderFiles() override
    {
        FileIO::pFileSystem = m_previous;
        std::strcpy(szScenePath, m_savedPath);
    }
    FSRESULT Open(const char* path, unsigned long flags, long& handle, unsigned long* size) override
    {
        std::string host(path);
        std::replace(host.begin(), host.end(), '\\', '/');
        return HostFileSystem::Open(host.c_str(), flags, handle, size);
    }

private:
    FileSystem* m_previous;
    char m_savedPath[kMaxPath];
};

// Suites run at once in one working folder, so each names its own saved game.
std::string SaveName(const char* slot, bool gameFormat)
{
    return std::string(slot) + (gameFormat ? ".gdx" : ".sdx"); // found by the extension, whatever its case
}

bool WriteSave(Scene& scene, const char* baseName, bool gameFormat, const char* slot = "slot")
{
    return scene.Serialize(baseName, slot, false, gameFormat, false, false, nullptr, true, false);
}

bool ReadSave(Scene& scene, bool gameFormat, bool reloadBase, const char* slot = "slot")
{
    return scene.Serialize(nullptr, SaveName(slot, gameFormat).c_str(), true, gameFormat, false, false, nullptr,
                           false, reloadBase);
}
} // namespace

// A saved game restores the objects it holds and reads every other exported object of its base
// level again; the base level's handles bind to objects of the save. Loaded over a fresh scene
// (the base's structure read again) and over the base level already loaded (its objects cleared).
TEST_P(SceneSerializeTest, SavedGamesRestoreTheirObjectsOverTheBaseLevel)
{
    SceneFolderFiles files;
    SmallLevel level;
    const std::string base = LevelName("base", GameFormat());
    ASSERT_TRUE(Write(*level, "base", GameFormat()));
    // Play on: the second point (holding the variable that names the first) goes, the first
    // moves, a third comes.
    const VEK_GUID first = level.m_hFirst->m_GUID, second = level.m_hSecond->m_GUID;
    level.m_hSecond->Destroy();
    level.m_hFirst->m_Pose.Pos = Vector3(7, 7, 7);
    const Handle<HardPoint> third = AddHardPoint(level.m_world, Vector3(9, 9, 9), 0);
    (*level).m_fTotalTime = 42.0f;
    ASSERT_TRUE(WriteSave(*level, (".\\" + base).c_str(), GameFormat()));

    for (const bool reloadBase : {true, false})
    {
        SCOPED_TRACE(reloadBase ? "over a fresh scene" : "over the base level");
        SceneGuard read;
        if (!reloadBase)
        {
            ASSERT_TRUE(Read(*read, "base", GameFormat()));
            ASSERT_EQ(SceneObjects(*read).size(), 2u);
        }
        ASSERT_TRUE(ReadSave(*read, GameFormat(), reloadBase));
        EXPECT_EQ(read->m_fTotalTime, 42.0f);
        ASSERT_EQ(read->m_nSubSceneCount, 1);
        std::map<std::string, Handle<HardPoint>> points;
        for (const Handle<BaseObject>& obj : SceneObjects(*read))
        {
            Handle<HardPoint> point;
            point = obj;
            ASSERT_TRUE(point.IsValid());
            const std::string name = point->m_GUID == first ? "first" : point->m_GUID == second ? "second" : "third";
            EXPECT_EQ(points.count(name), 0u) << name;
            points[name] = point;
        }
        ASSERT_EQ(points.size(), 3u);
        EXPECT_EQ(points["third"]->m_GUID, third->m_GUID);
        ExpectSame(points["first"]->m_Pose.Pos, Vector3(7, 7, 7));   // from the save
        ExpectSame(points["second"]->m_Pose.Pos, Vector3(-4, 5, -6)); // from the base level
        ExpectSame(points["third"]->m_Pose.Pos, Vector3(9, 9, 9));
        const Handle<BaseController> vars = points["second"]->GetController(CLASS_VAR_CONTROLLER);
        ASSERT_TRUE(vars.IsValid());
        const auto* named = dynamic_cast<VarHandle*>(static_cast<VarController*>(vars.Ptr())->m_aVars[0].m_pVar);
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->m_hBT.Ptr(), static_cast<BaseTarget*>(points["first"].Ptr()));
        for (auto& entry : points)
            entry.second->Destroy();
    }
    ExpectNoReports();
}

// The lights a scene-graph root links read from the base level bind, like every handle of the
// base level, to the light objects of the saved game or of the base level, read again or kept.
TEST_P(SceneSerializeTest, SavedGamesKeepTheLightsOfTheBaseLevelsRoots)
{
    SceneFolderFiles files;
    World world;
    SubScene& sub = world.AddSubScene();
    world.AddRoot(sub, Box3(-10, -10, -10, 10, 10, 10));
    const Handle<Light> light = BaseObject::Construct<Light>();
    light->AddToScene(world.m_hScene, 0);
    world.m_objects.push_back(light);
    sub.GetRoot(0)->AddLight(light);
    ASSERT_EQ(sub.GetRoot(0)->LightCount(), 1);
    const std::string base = LevelName("litbase", GameFormat());
    ASSERT_TRUE(Write(*world.m_hScene, "litbase", GameFormat()));
    ASSERT_TRUE(WriteSave(*world.m_hScene, (".\\" + base).c_str(), GameFormat(), "litslot"));

    for (const bool reloadBase : {true, false})
    {
        SCOPED_TRACE(reloadBase ? "over a fresh scene" : "over the base level");
        SceneGuard read;
        if (!reloadBase)
        {
            ASSERT_TRUE(Read(*read, "litbase", GameFormat()));
        }
        ASSERT_TRUE(ReadSave(*read, GameFormat(), reloadBase, "litslot"));
        ASSERT_EQ(read->m_nSubSceneCount, 1);
        const SceneGraphRoot* root = read->m_paSubScenes[0]->GetRoot(0);
        ASSERT_EQ(root->LightCount(), 1);
        ASSERT_TRUE(root->m_pLights->m_hLight.IsValid());
        EXPECT_EQ(root->m_pLights->m_hLight->m_GUID, light->m_GUID);
        for (const Handle<BaseObject>& obj : SceneObjects(*read))
            obj->Destroy();
    }
    ExpectNoReports();
}

TEST(SceneSerializeSavedGames, BaseLevelsOutsideTheSceneFolderAreRefused)
{
    constexpr const char* kRefused = "refused";
    const std::string refusedFile = std::string(kRefused) + ".GDX";
    SceneFolderFiles files;
    SmallLevel level;
    ASSERT_TRUE(Write(*level, "outside", true));
    const char* outside[] = {"..\\outside.GCX", "sub\\..\\..\\outside.GCX", "\\outside.GCX",
                             "/tmp/outside.GCX", "C:outside.GCX", ""};
    for (const char* path : outside)
    {
        SCOPED_TRACE(path);
        // Writing: a base level not under the scene folder makes no saved game.
        EXPECT_FALSE(WriteSave(*level, path, true, kRefused));
        // Reading a save naming one.
        const u16 versions[] = {182, 0};
        HostFiles::Put(refusedFile.c_str(), WriteArchive(Archive::GameFormat, ArchiveMagic("GDXR"), versions, [&](Archive& ar) {
                           ar << u32(std::strlen(path) + 1);
                           ar.Write(path, 1, u32(std::strlen(path) + 1));
                       }));
        DialogRecorder reports;
        SceneGuard read;
        EXPECT_FALSE(ReadSave(*read, true, true, kRefused));
        EXPECT_TRUE(reports.Saw("The base level of a saved game must lie inside the scene folder"));
        EXPECT_EQ(read->m_nSubSceneCount, 0);
    }
    // A path longer than the folder's paths can be.
    const std::string longPath(kMaxPath, 'a');
    const u16 versions[] = {182, 0};
    HostFiles::Put(refusedFile.c_str(), WriteArchive(Archive::GameFormat, ArchiveMagic("GDXR"), versions, [&](Archive& ar) {
                       ar << u32(longPath.size() + 1);
                       ar.Write(longPath.c_str(), 1, u32(longPath.size() + 1));
                   }));
    DialogRecorder reports;
    SceneGuard read;
    EXPECT_FALSE(ReadSave(*read, true, true, kRefused));
    // A base level that is not there.
    HostFiles::Put(refusedFile.c_str(), WriteArchive(Archive::GameFormat, ArchiveMagic("GDXR"), versions, [&](Archive& ar) {
                       ar << u32(9);
                       ar.Write("none.GCX", 1, 9);
                   }));
    EXPECT_FALSE(ReadSave(*read, true, true, kRefused));
    EXPECT_EQ(read->m_nSubSceneCount, 0);
}

// Sub-scene and root counts the file cannot hold are refused before anything is made.
TEST(SceneSerializeOldLevels, SubSceneCountsPastTheFileAreRefused)
{
    const struct
    {
        u16 m_version;
        u32 m_count;
        const char* m_report;
    } cases[] = {
        {182, 0x7FFFFFFF, "Count in archive larger than the data left"},
        {5, 0x10000, "Root count out of range in scene archive"},
    };
    for (const auto& c : cases)
    {
        const u16 versions[] = {c.m_version, 0};
        const Bytes bytes = WriteArchive(0, ArchiveMagic("GCXR"), versions, [&](Archive& ar) { ar << c.m_count; });
        DialogRecorder reports;
        SceneGuard scene;
        EXPECT_FALSE(ReadArchive(bytes, ArchiveMagic("GCXR"), SceneVersions,
                                 [&](Archive& ar) { scene->SerializeInvariant(ar, "level.GCX"); }))
            << c.m_version;
        EXPECT_TRUE(reports.Saw(c.m_report)) << c.m_version;
        EXPECT_EQ(scene->m_nSubSceneCount, 0) << c.m_version;
    }
}

// The current sky of old sky lists: 75 chooses it, 76 keeps it, 77 to 136 read it.
TEST(SceneSerializeOldLevels, CurrentSkyOfOldSkyLists)
{
    const struct
    {
        u16 m_version;
        s32 m_before;
        std::vector<u32> m_words;
        s32 m_expected;
        bool m_ok;
    } cases[] = {
        {75, 3, {0}, -1, true},
        {76, -1, {0}, -1, true},
        {76, 7, {0}, 7, true},
        {77, 7, {0, 0xFFFFFFFF}, -1, true},
        {136, 7, {0, 0}, 0, false}, // no sky 0
    };
    for (const auto& c : cases)
    {
        const u16 versions[] = {c.m_version, 0};
        const Bytes bytes = WriteArchive(0, ArchiveMagic("GCXR"), versions, [&](Archive& ar) {
            for (u32 w : c.m_words)
                ar << w;
        });
        DialogRecorder reports;
        SceneGuard scene;
        scene->m_nCurrentSky = c.m_before;
        const bool ok = ReadArchive(bytes, ArchiveMagic("GCXR"), SceneVersions, [&](Archive& ar) { scene->SerializeSky(ar); });
        EXPECT_EQ(ok, c.m_ok) << c.m_version;
        if (c.m_ok)
        {
            EXPECT_EQ(scene->m_nCurrentSky, c.m_expected) << c.m_version;
        }
    }
}

// Sky lists that cannot be drawn as stored are refused.
TEST(SceneSerializeSkies, SkiesThatCannotBeDrawnAreRefused)
{
    const auto triangles = [](Archive& ar) {
        ar << u32(8);
        std::unique_ptr<PolyGeometry> geometry(DrawnLevel::Triangles());
        geometry->Serialize(ar);
        ar << u32(0);
    };
    const struct
    {
        const char* m_name;
        std::function<void(Archive&)> m_write;
        const char* m_report;
        u16 m_version = 182;
    } cases[] = {
        {"a count past the file", [](Archive& ar) { ar << u32(0x10000000); }, "Sky count out of range in scene archive"},
        {"a curved surface without stored bounds", [](Archive& ar) { ar << u32(1) << u32(7) << u32(0) << u32(0); },
         "Curved-surface sky in a level older than version 175, whose sky bounds come from polygon vertices", 174},
        {"an unknown geometry", [](Archive& ar) { ar << u32(1) << u32(0xFFFFFFFF) << u32(0) << u32(0); },
         "Scene geometry of an unknown class in archive"},
        {"more faces than the geometry has",
         [&](Archive& ar) {
             ar << u32(1);
             triangles(ar);
             ar << u32(2) << u16(3) << u16(1);
         },
         "Sky face counts out of range in scene archive"},
    };
    for (const auto& c : cases)
    {
        const u16 versions[] = {c.m_version, 0};
        const Bytes bytes = WriteArchive(Archive::GameFormat, ArchiveMagic("GCXR"), versions, c.m_write);
        DialogRecorder reports;
        SceneGuard scene;
        // The geometry's light-map records find their pages in the scene being read.
        Scene::sm_hLoadingScene = scene.m_hScene;
        EXPECT_FALSE(ReadArchive(bytes, ArchiveMagic("GCXR"), SceneVersions, [&](Archive& ar) { scene->SerializeSky(ar); },
                                 Archive::GameFormat))
            << c.m_name;
        Scene::sm_hLoadingScene = Handle<Scene>();
        EXPECT_TRUE(reports.Saw(c.m_report)) << c.m_name;
    }
}

// Gives the scene one sky, current: a curved surface of two patches drawn as one run.
void GiveCurvedSurfaceSky(Scene& scene)
{
    auto* sky = new SceneMaterialGeometry;
    auto* patch = new Patch;
    PatchTest::BuildBase(*patch, PatchTest::Flat, 2);
    sky->m_pGeometry = patch;
    ASSERT_TRUE(sky->m_aStates.Resize(1) && sky->m_anFaceCounts.Resize(1));
    sky->m_anFaceCounts[0] = 2;
    sky->m_Bounds = Box3(-100, -200, -300, 100, 200, 300);
    ASSERT_TRUE(scene.m_pSkys.Resize(1));
    scene.m_pSkys[0] = sky;
    scene.m_nCurrentSky = 0;
}

// Curved-surface skies store their bounds from version 175 and are read from there on.
TEST(SceneSerializeSkies, CurvedSurfaceSkiesRoundTripFrom175)
{
    for (const u16 version : {u16(175), u16(182)})
    {
        SceneGuard written;
        ASSERT_NO_FATAL_FAILURE(GiveCurvedSurfaceSky(*written));
        const u16 versions[] = {version, 0};
        const Bytes bytes = WriteArchive(Archive::GameFormat, ArchiveMagic("GCXR"), versions,
                                         [&](Archive& ar) { written->SerializeSky(ar); });

        DialogRecorder reports;
        SceneGuard read;
        Scene::sm_hLoadingScene = read.m_hScene;
        const bool ok = ReadArchive(bytes, ArchiveMagic("GCXR"), SceneVersions, [&](Archive& ar) { read->SerializeSky(ar); },
                                    Archive::GameFormat);
        Scene::sm_hLoadingScene = Handle<Scene>();
        ASSERT_TRUE(ok) << version;
        ASSERT_EQ(read->m_pSkys.Count(), 1) << version;
        const auto* readPatch = dynamic_cast<const Patch*>(read->m_pSkys[0]->m_pGeometry);
        ASSERT_NE(readPatch, nullptr) << version;
        EXPECT_EQ(readPatch->m_nPatches, 2) << version;
        EXPECT_EQ(readPatch->m_nPrimitives, 2) << version;
        EXPECT_EQ(read->m_pSkys[0]->m_anFaceCounts[0], 2) << version;
        ExpectSame(read->m_pSkys[0]->m_Bounds.m_vecMax, Vector3(100, 200, 300));
        EXPECT_TRUE(reports.Texts().empty()) << version;
    }
}

// A whole level with a curved-surface sky: the sky's layer references resolve with the level.
TEST(SceneSerializeSkies, ALevelWithACurvedSurfaceSkyRoundTrips)
{
    HostFiles files;
    {
        World world;
        SubScene& sub = world.AddSubScene();
        world.AddRoot(sub, Box3(-10, -10, -10, 10, 10, 10));
        ASSERT_NO_FATAL_FAILURE(GiveCurvedSurfaceSky(*world.m_hScene));
        ASSERT_TRUE(Write(*world.m_hScene, "patchsky", true));
    }
    DialogRecorder reports;
    SceneGuard read;
    ASSERT_TRUE(Read(*read, "patchsky", true));
    ASSERT_EQ(read->m_pSkys.Count(), 1);
    EXPECT_EQ(read->m_nCurrentSky, 0);
    const auto* patch = dynamic_cast<const Patch*>(read->m_pSkys[0]->m_pGeometry);
    ASSERT_NE(patch, nullptr);
    ASSERT_EQ(patch->m_nPrimitives, 2);
    EXPECT_EQ(patch->m_pPrimitives[1].m_pLayer, patch);
    EXPECT_EQ(patch->m_pPrimitives[1].m_nPatch, 1u);
}

// An inventory parent link for the placement tests: its child is set by hand.
class ParentLink : public InventoryParentLink
{
public:
    static inline const Class StaticClass = TestClass(2982, "ParentLink", CLASSOF(InventoryParentLink));
    const Class* DynamicClass() const override { return &StaticClass; }
    void Init(Handle<ControlledObject>, Handle<ControlledObject> child) override { m_hChild = child; }
    Handle<ControlledObject> GetChild() const override { return m_hChild; }
    Handle<ControlledObject> m_hChild;
};

// A hard point that notes when it is fixed up.
class NotedPoint : public HardPoint
{
public:
    void Fixup(Archive& ar) override
    {
        Order().push_back(m_Pose.Pos.x);
        HardPoint::Fixup(ar);
    }
    static std::vector<f32>& Order()
    {
        static std::vector<f32> order;
        return order;
    }
};

class Placement : public ::testing::Test
{
protected:
    Placement()
    {
        const u16 versions[] = {182, 0};
        m_bytes = WriteArchive(0, ArchiveMagic("GCXR"), versions, [](Archive&) {});
        NotedPoint::Order().clear();
    }
    ~Placement() override
    {
        for (Handle<NotedPoint>& p : m_points)
            p->Destroy();
        m_hScene->Destroy();
    }
    // A point read and waiting (the latest read first on the scene's list).
    Handle<NotedPoint> Hang(f32 x)
    {
        Handle<NotedPoint> p = BaseObject::Construct<NotedPoint>();
        p->m_Pose.Pos = Vector3(x, 0, 0);
        p->mFlags.SetFlags(u16(Scene::NOT_FILED) | u16(ControlledObject::UPDATE_PENDING));
        p->m_iSceneData = intptr_t(s32(-1));
        *m_hScene->m_aObjectHanger.Append() = Scene::HangingObject{p, 0};
        m_points.push_back(p);
        return p;
    }
    static void Carry(Handle<NotedPoint> parent, Handle<NotedPoint> child)
    {
        Handle<ParentLink> link = BaseController::Construct<ParentLink>();
        link->Init(parent, child);
        parent->AddController(link);
    }
    void Fixup()
    {
        ASSERT_TRUE(ReadArchive(m_bytes, ArchiveMagic("GCXR"), SceneVersions, [&](Archive& ar) { m_hScene->SerializeFixup(ar); }));
    }

    Handle<Scene> m_hScene = Scene::Create();
    std::vector<Handle<NotedPoint>> m_points;
    Bytes m_bytes;
};

TEST_F(Placement, ObjectsAreFiledInReadingOrderAndParentsAfterTheirChildren)
{
    const Handle<NotedPoint> a = Hang(1), b = Hang(2), c = Hang(3);
    Carry(c, a);
    Fixup();
    // The list holds 3, 2, 1; 3 waits for 1.
    EXPECT_EQ(NotedPoint::Order(), (std::vector<f32>{2, 1, 3}));
    EXPECT_EQ(m_hScene->m_aObjectHanger.Count(), 0);
    for (const Handle<NotedPoint>& p : {a, b, c})
    {
        EXPECT_EQ(p->SceneRootID(), 0u);
        EXPECT_EQ(p->m_iSceneData, 0);
        EXPECT_FALSE(p->mFlags.TestFlag(Scene::NOT_FILED));
    }
}

TEST_F(Placement, ParentsWaitingOnEachOtherArePlacedAllTheSame)
{
    const Handle<NotedPoint> a = Hang(1), b = Hang(2), c = Hang(3);
    Carry(a, b);
    Carry(b, a);
    Fixup();
    EXPECT_EQ(NotedPoint::Order(), (std::vector<f32>{3, 2, 1}));
    EXPECT_EQ(m_hScene->m_aObjectHanger.Count(), 0);
    for (const Handle<NotedPoint>& p : {a, b})
        EXPECT_EQ(p->SceneRootID(), 0u);
}
}

namespace
{
// A drawn level whose geometry's first face has a 2 x 2 tile on light-map page 0, with texels
// 1, 2, 3, ...
class LitLevel : public DrawnLevel
{
public:
    LitLevel()
    {
        Scene& scene = *m_world.m_hScene;
        auto* root = static_cast<SceneGeometryGraphRoot*>(scene.m_paSubScenes[0]->m_ppRoots[0]->m_pNode->GetBranch(0));
        LightMapInfo& info = static_cast<PolyGeometry*>(root->m_pGeometry)->m_pLightMaps[0];
        info.m_bHasTile = 1;
        info.m_nMinX = 4;
        info.m_nMinY = 6;
        info.m_nMaxX = 5;
        info.m_nMaxY = 7;
        LightMapPageArray* pages = LightMapPageArray::Of(m_world.m_hScene);
        pages->Grow(1);
        for (int i = 0; i < 12; ++i)
            Texel(*pages->Page(0), i) = u8(i + 1);
    }
    // Byte i of the tile (rows of 6 bytes).
    static u8& Texel(LightMapPage& page, int i)
    {
        return page.Image()[(6 + i / 6) * LightMapPage::kRowBytes + 4 * LightMapPage::kTexelBytes + i % 6];
    }
    static void ExpectTile(Scene& scene)
    {
        LightMapPageArray* pages = LightMapPageArray::Of(Handle<Scene>(&scene));
        ASSERT_TRUE(pages && pages->Page(0));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(Texel(*pages->Page(0), i), i + 1) << i;
    }
};

TEST(SceneSerializeLightMaps, EditorFormatKeepsTilesInTheLevel)
{
    HostFiles files;
    LitLevel level;
    ASSERT_TRUE(Write(*level, "lit", false));
    SceneGuard read;
    ASSERT_TRUE(Read(*read, "lit", false));
    LitLevel::ExpectTile(*read);
    for (const Handle<BaseObject>& obj : SceneObjects(*read))
        obj->Destroy();
}

// The game-format light-map file is compressed, which this platform cannot write: a level with
// tiles is refused, not written without them.
TEST(SceneSerializeLightMaps, GameFormatTilesCannotBeWrittenHere)
{
    HostFiles files;
    DialogRecorder reports;
    LitLevel level;
    EXPECT_FALSE(Write(*level, "lit", true));
    EXPECT_TRUE(reports.Saw("Light-map tiles of this level need the light-map file"));
}

// A game-format level reads its tiles from its light-map file: a "GLMP" chunk whose body is one
// zlib stream.
TEST(SceneSerializeLightMaps, GameFormatTilesComeFromTheLightMapFile)
{
    HostFiles files;
    LitLevel level;
    // The tiles as a tool would store them, gathered uncompressed while the level is written.
    Bytes tiles(1024);
    MemoryArchiveStream tileStream(tiles.data(), u32(tiles.size()));
    Archive tileArchive;
    ASSERT_TRUE(tileArchive.Open(&tileStream, Archive::Writing | Archive::Headerless, ArchiveMagic("GLMP"), nullptr));
    Scene::sm_pLightMapArchive = &tileArchive;
    const bool written = Write(*level, "litgame", true);
    Scene::sm_pLightMapArchive = nullptr;
    tiles.resize(tileArchive.m_dwBytesSoFar);
    tileArchive.Close();
    ASSERT_TRUE(written);
    ASSERT_EQ(tiles.size(), 12u);

    Bytes packed(compressBound(uLong(tiles.size())));
    uLongf packedSize = uLongf(packed.size());
    ASSERT_EQ(compress(packed.data(), &packedSize, tiles.data(), uLong(tiles.size())), Z_OK);
    packed.resize(packedSize);
    Bytes file(12);
    const u32 header[3] = {ArchiveMagic("GLMP"), 1u | 2u << 16, u32(packed.size())};
    std::memcpy(file.data(), header, 12);
    file.insert(file.end(), packed.begin(), packed.end());
    HostFiles::Put("litgame.lmp", file);

    SceneGuard read;
    ASSERT_TRUE(Read(*read, "litgame", true));
    EXPECT_EQ(Scene::sm_pLightMapArchive, nullptr);
    LitLevel::ExpectTile(*read);
    for (const Handle<BaseObject>& obj : SceneObjects(*read))
        obj->Destroy();
}

// Where the six floats of the box begin in the bytes.
size_t FindBox(const Bytes& bytes, const AxisAlignedBoundingBox& box)
{
    const f32 v[6] = {box.m_vecMin.x, box.m_vecMin.y, box.m_vecMin.z, box.m_vecMax.x, box.m_vecMax.y, box.m_vecMax.z};
    const auto* first = reinterpret_cast<const u8*>(v);
    const auto at = std::search(bytes.begin(), bytes.end(), first, first + sizeof v);
    return at == bytes.end() ? 0 : size_t(at - bytes.begin());
}

// A node record that lists a third branch replaces (and deletes) its second child with the third;
// here the replaced child lists a portal that names it. The portal is read without that side and
// nothing is bound to, or written into, the deleted child.
TEST(SceneSerializeDamaged, ThePortalOfAReplacedBranchLosesThatSide)
{
    HostFiles files;
    const AxisAlignedBoundingBox topBox = Box3(-10, -10, -10, 10.5f, 10.5f, 10.5f);
    const AxisAlignedBoundingBox replacedBox = Box3(0.25f, -9.5f, -9.5f, 9.75f, 9.5f, 9.5f);
    {
        World world;
        SubScene& sub = world.AddSubScene();
        SceneGraphNode& top = world.AddRoot(sub, topBox);
        SceneGraphNode& kept = World::AddChild(top, 0, Box3(-10, -10, -10, 0, 10, 10));
        SceneGraphNode& replaced = World::AddChild(top, 1, replacedBox);
        World::WithRamp(World::AddPortal(sub, replaced, 0, Box3(0, -1, -1, 0, 1, 1), &replaced, &kept, 0xD));
        ASSERT_TRUE(Write(*world.m_hScene, "branches", true));
    }
    Bytes bytes = HostFiles::Get("branches.GCX");
    // The top node's branch count follows its box; the replaced child's record ends 12 bytes
    // after its box (its own empty branches), where the third entry goes: an empty box node.
    const size_t count = FindBox(bytes, topBox) + 24;
    const size_t end = FindBox(bytes, replacedBox) + 24 + 12;
    ASSERT_GT(count, 24u);
    ASSERT_GT(end, count);
    ASSERT_EQ(U32At(bytes, count), 2u);
    ByteWriter third;
    third.U32(CLASS_SCENE_GRAPH_NODE - 4000).U32(9).U32(0).U32(0);
    third.F32(1).F32(1).F32(1).F32(2).F32(2).F32(2).U32(2).U32(0).U32(0);
    bytes.insert(bytes.begin() + std::ptrdiff_t(end), third.bytes.begin(), third.bytes.end());
    bytes = Patched(bytes, count, 3);
    bytes = Patched(bytes, 8, U32At(bytes, 8) + u32(third.bytes.size()));
    bytes = Patched(bytes, 12, U32At(bytes, 12) + u32(third.bytes.size()));
    HostFiles::Put("third.GCX", bytes);

    SceneGuard read;
    ASSERT_TRUE(Read(*read, "third", true));
    SceneGraphNode* top = read->m_paSubScenes[0]->GetRoot(0)->m_pNode;
    ASSERT_NE(top->GetBranch(1), nullptr);
    EXPECT_EQ(static_cast<SceneGraphNode*>(top->GetBranch(1))->m_Box.m_vecMax.x, 2.0f);
    const ScenePortal* portal = read->m_paSubScenes[0]->GetPortal(0);
    EXPECT_EQ(portal->m_pNode[0], nullptr);
    EXPECT_EQ(portal->m_pNode[1], top->GetBranch(0));
}
}

// Numbers that place an object or feed its variables, read as no number or beyond any level's
// reach: the level is refused as it loads, one line naming the file and the object, where a
// number at the edge of reach is read as it stands.
TEST(SceneSerializeDamaged, NumbersThatAreNoNumbersRefuseTheLevelNamingTheObject)
{
    constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN(), kInf = std::numeric_limits<f32>::infinity();
    const struct
    {
        const char* name;
        std::function<void(SmallLevel&)> damage;
        const char* refusal; // after the point's identity; null: read
    } rows[] = {
        {"position not a number", [&](SmallLevel& l) { l.m_hFirst->m_Pose.Pos.y = kNaN; },
         "the placement or motion of HardPoint F is not finite or out of range"},
        {"position too far out", [&](SmallLevel& l) { l.m_hFirst->m_Pose.Pos.x = -2.0e6f; },
         "the placement or motion of HardPoint F is not finite or out of range"},
        {"rotation infinite", [&](SmallLevel& l) { l.m_hFirst->m_Pose.Qrot.w = kInf; },
         "the placement or motion of HardPoint F is not finite or out of range"},
        {"position at the edge of reach", [&](SmallLevel& l) { l.m_hFirst->m_Pose.Pos.z = 1.0e6f; }, nullptr},
        {"float variable not a number",
         [&](SmallLevel& l) {
             auto& table = static_cast<VarController&>(*l.m_hSecond->GetController(CLASS_VAR_CONTROLLER)).m_aVars;
             delete table[0].m_pVar;
             table[0].m_pVar = new VarFloat(kNaN);
         },
         "variable 1 of HardPoint S is not a number"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        LogLines log;
        DialogRecorder dialogs;
        std::string expected;
        {
            SmallLevel level;
            row.damage(level);
            ASSERT_TRUE(Write(*level, "damaged", true));
            if (row.refusal)
            {
                expected = std::string("Level file damaged.GCX could not be used: ") + row.refusal;
                const auto name = [&](const char* mark, const Handle<HardPoint>& point) {
                    const size_t at = expected.find(mark);
                    if (at != std::string::npos)
                        expected.replace(at + 1, 1, GuidText(point->m_GUID));
                };
                name(" F ", level.m_hFirst);
                name(" S ", level.m_hSecond);
            }
        }
        SceneGuard read;
        EXPECT_EQ(Read(*read, "damaged", true), !row.refusal);
        if (row.refusal)
        {
            EXPECT_EQ(log.Count(expected), 1) << expected;
            EXPECT_EQ(dialogs.Texts().size(), 2u); // the one naming the record, and the missing project
        }
        else
        {
            EXPECT_EQ(log.CountHolding("could not be used"), 0);
        }
    }
}

// A stored handle that names an object the level does not hold (one never filed in the scene, so
// not written): once the level's handles are bound, a camera's target refuses the level, one line
// naming the file, the camera and the identity; a variable naming it is said once in a line naming
// the same, and the level plays without it. A null handle says nothing.
TEST(SceneSerializeDamaged, AHandleNamingNoObjectRefusesTheLevelOrIsSaidOnce)
{
    const struct
    {
        const char* name;
        bool camera;       // the missing object is the target of a camera; else a variable's
        const char* line;  // R: the record, G: the missing identity; null: nothing said
    } rows[] = {
        {"a variable's object", false, "Level file damaged.GCX: VarController of HardPoint R names no object for one "
                                       "of its handles (G); it plays without it"},
        {"a camera's target", true, "Level file damaged.GCX could not be used: Camera R names no object for one of "
                                    "its targets (G)"},
        {"a null handle", false, nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        LogLines log;
        std::string expected = row.line ? row.line : "";
        {
            SmallLevel level;
            Handle<HardPoint> missing = BaseObject::Construct<HardPoint>();
            Handle<BaseTarget> record = level.m_hSecond;
            if (row.camera)
            {
                Handle<Camera> camera = BaseObject::Construct<Camera>();
                ASSERT_NE(camera->m_Parms.m_ahTarget.Append(), nullptr);
                camera->m_Parms.m_ahTarget[0] = missing;
                camera->AddToScene(level.m_world.m_hScene, 0);
                level.m_world.m_objects.push_back(camera);
                record = camera;
            }
            else
            {
                auto& vars = static_cast<VarController&>(*level.m_hSecond->GetController(CLASS_VAR_CONTROLLER));
                static_cast<VarHandle&>(*vars.m_aVars[0].m_pVar).m_hBT = row.line ? missing : Handle<HardPoint>();
            }
            ASSERT_TRUE(Write(*level, "damaged", true));
            for (const auto& [mark, guid] : {std::pair{" R ", record->m_GUID}, std::pair{"(G)", missing->m_GUID}})
                if (const size_t at = expected.find(mark); at != std::string::npos)
                    expected.replace(at + 1, 1, GuidText(guid));
            missing->Destroy();
        }
        SceneGuard read;
        EXPECT_EQ(Read(*read, "damaged", true), !row.camera);
        EXPECT_EQ(log.CountHolding("names no object"), row.line ? 1 : 0);
        if (row.line)
        {
            EXPECT_EQ(log.Count(expected), 1) << expected;
        }
    }
}
