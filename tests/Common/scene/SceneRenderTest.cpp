/*
 * Tests drawing one frame of a scene. The fixture starts the scene system with a recording raster
 * back end. It builds one sub-scene of two roots, each holding a RecordingLeaf, and makes a camera
 * in root 0 the active camera. Frame calls Audibility, BeginFrame, Render and EndFrame in that
 * order. Leaves and deferred Lamp objects append their names to the shared Drawn list, which each
 * test compares with the order it expects. TearDown destroys lamps and camera before deleting the
 * world and terminating the scene, then reinstalls the previous back end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/render/RasterBackEnd.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
// A function-local static, so every leaf and lamp appends to one list; SetUp clears it before each
// test.
std::vector<std::string>& Drawn()
{
    static std::vector<std::string> drawn;
    return drawn;
}

// A geometry leaf that notes when it is drawn (only when the pass reached it, as real leaves).
class RecordingLeaf : public SceneGraphLeaf
{
public:
    static inline const Class StaticClass = TestClass(2961, "RecordingLeaf", CLASSOF(SceneGraphLeaf));
    const Class* DynamicClass() const override { return &StaticClass; }
    void DeleteNode() override { delete this; }
    BaseCommon* GetGeometry() override { return nullptr; }
    void Render() override
    {
        // The suffix makes any draw outside the render phase fail the expected name lists.
        if (IsVisible())
            Drawn().push_back(m_name + (Scene::sm_bInRenderPhase ? "" : " outside the render phase"));
    }

    std::string m_name;
};

// An object waiting in the deferred list; it notes its drawing.
class Lamp : public BaseObject
{
public:
    static inline const Class StaticClass = TestClass(2962, "Lamp", CLASSOF(BaseObject));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override { return m_Bounds; }
    void Render() override { Drawn().push_back(m_name); }

    std::string m_name;
};

// A started scene system, a world of two roots in one sub-scene with a leaf in each, and a
// camera in the first root.
class SceneRender : public testing::Test
{
protected:
    void SetUp() override
    {
        Drawn().clear();
        // Kept so TearDown can reinstall whatever back end was there before the test.
        m_pPrevious = RasterBackEnd::Installed();
        RasterBackEnd::Install(&m_BackEnd);
        ASSERT_TRUE(Scene::Init(0, 640, 448));
        SubScene& sub = m_pWorld->AddSubScene();
        AddLeaf(m_pWorld->AddRoot(sub, Box3(-1000, -1000, -1000, 1000, 1000, 1000)), "near room");
        // This root lies thousands of units from the camera in root 0; the first test expects only
        // "near room", so the pass never reaches this leaf.
        AddLeaf(m_pWorld->AddRoot(sub, Box3(5000, 5000, 5000, 6000, 6000, 6000)), "closed room");
        m_hCamera = BaseObject::Construct<Camera>();
        m_hCamera->AddToScene(m_pWorld->m_hScene, 0);
        m_pWorld->m_hScene->SetActiveCamera(m_hCamera);
    }
    void TearDown() override
    {
        for (Handle<Lamp>& lamp : m_lamps)
            lamp->Destroy();
        m_hCamera->Destroy();
        delete m_pWorld;
        Scene::Terminate();
        RasterBackEnd::Install(m_pPrevious);
        // The streamed text is only evaluated when the check fails, so front() is only read when
        // Texts holds at least one report.
        EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front();
    }

    static void AddLeaf(SceneGraphNode& node, const char* name)
    {
        auto* leaf = new RecordingLeaf;
        leaf->m_name = name;
        // The leaf takes the node's box, root ID and sub-scene, then hangs as branch 0 of that
        // node.
        leaf->m_LocalBox = node.m_Box;
        leaf->SetRootID(node.RootID());
        leaf->SetSubScene(node.GetSubScene());
        node.SetBranch(0, leaf, &node);
    }
    // Queues a lamp at distance d along the view.
    void Defer(const char* name, f32 d, u32 flags)
    {
        Handle<Lamp> lamp = BaseObject::Construct<Lamp>();
        lamp->m_name = name;
        // The lamp's bounds are a single point d units along the view; for example, d = 80 lies
        // four times as far as d = 20, and that distance orders the transparent entries.
        const Vector3 at = Transformer::viewPos + Transformer::viewDir * d;
        lamp->m_Bounds = {at, at};
        m_lamps.push_back(lamp);
        auto* entry = new Scene::DeferredRenderObject;
        entry->m_Flags = Flags(flags | Scene::DeferredRenderObject::NO_LIGHTS);
        entry->m_hObject = lamp;
        // Pushed on the head of the scene's linked list, so the entries sit in the reverse order
        // of the Defer calls.
        entry->m_pNext = Scene().m_pDRO;
        Scene().m_pDRO = entry;
    }
    void Frame()
    {
        Scene().Audibility();
        Scene().BeginFrame();
        Scene().Render();
        Scene().EndFrame();
    }
    ::Scene& Scene() { return *m_pWorld->m_hScene; }

    DialogRecorder m_dialogs;
    RecordingRasterBackEnd m_BackEnd;
    RasterBackEnd* m_pPrevious = nullptr;
    World* m_pWorld = new World;
    Handle<Camera> m_hCamera;
    std::vector<Handle<Lamp>> m_lamps;
};
}

TEST_F(SceneRender, AFrameDrawsWhatThePassReachedThenTheDeferredObjectsFarToNear)
{
    Frame();
    EXPECT_EQ(Drawn(), std::vector<std::string>{"near room"});
    EXPECT_EQ(Scene().m_nFrame, 1u);
    EXPECT_EQ(Scene().m_nVisibilityFrame, 0u); // the pass of BeginFrame, before the frame counted
    EXPECT_FALSE(Scene::sm_bInRenderPhase);
    EXPECT_EQ(Scene::sm_nAudibilityFrame, 1);

    ASSERT_GT(Transformer::viewDir.DotProduct(Transformer::viewDir), 0.5f); // the camera's view is set
    Drawn().clear();
    Defer("near lamp", 20.0f, Scene::DeferredRenderObject::TRANSPARENT);
    Defer("solid lamp", 50.0f, 0);
    Defer("far lamp", 80.0f, Scene::DeferredRenderObject::TRANSPARENT);
    Frame();
    // The solid lamp comes first, then the transparent ones far to near (80 before 20), whatever
    // order they were queued in.
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"near room", "solid lamp", "far lamp", "near lamp"}));
    // The frame consumes the deferred list, leaving it empty.
    EXPECT_EQ(Scene().m_pDRO, nullptr);
    EXPECT_EQ(Scene().m_nFrame, 2u);
}

TEST_F(SceneRender, WithoutACameraNothingIsDrawnYetTheFrameBeginsAndEnds)
{
    Scene().SetActiveCamera(Handle<Camera>());
    m_BackEnd.Clear();
    Frame();
    EXPECT_TRUE(Drawn().empty());
    // With no camera the frame count stays 0, yet the back end still sees one RastBegin and one
    // RastEnd.
    EXPECT_EQ(Scene().m_nFrame, 0u);
    EXPECT_EQ(m_BackEnd.Count("RastBegin"), 1);
    EXPECT_EQ(m_BackEnd.Count("RastEnd"), 1);
}

TEST_F(SceneRender, AClearBackgroundOnlyWithoutASky)
{
    Frame();
    EXPECT_TRUE(RendererSupport::GetSupportFlag(RendererSupport::SF_ColorClear));
    // Giving the scene a current sky 0 makes the next frame drop the colour clear.
    Scene().m_pSkys.Resize(1);
    Scene().m_nCurrentSky = 0;
    Frame();
    EXPECT_FALSE(RendererSupport::GetSupportFlag(RendererSupport::SF_ColorClear));
}
