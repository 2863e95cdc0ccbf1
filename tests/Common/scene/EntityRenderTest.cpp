/*
 * Tests that an entity draws the geometry models named by its skeleton descriptors at its chosen
 * level of detail, with a recording raster back end installed in place of whichever was current.
 * Each test starts the scene system, places the entity 20 units ahead of an eye at the origin
 * looking along +x, and turns quick rendering on; teardown undoes these in reverse order. The
 * cases cover which descriptors draw, what keeps an entity from drawing, per-light shadowing, the
 * blend of a progressive model, faces sent through the face lists, and when secondary physics is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Common/render/FaceList.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Transformer.h"
#include "tests/Common/scene/EntityTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
// A model that draws its faces through the face lists (placed by the model's drawing path), one
// material state after the other.
class FaceListModel : public GeometryModel
{
public:
    static inline const Class StaticClass = TestClass(2943, "FaceListModel", CLASSOF(GeometryModel));
    const Class* DynamicClass() const override { return &StaticClass; }

protected:
    // Projects the first lodvertices vertices, then for each render state builds a 12-entry u16
    // record per face (its three vertex indices, then nine zeros) and renders that state's faces,
    // clipped only when the context carries clip flags.
    void Draw(const MeshGeometry& mesh) const override
    {
        const GeometryModelContext& ctx = *mesh.pContext;
        Transformer::ProjectVertices(mesh.pVerts, int(ctx.lodvertices));
        const Vector3 normals[1] = {{0, 0, 1}};
        const Vector4 colours[1] = {{0.998f, 0.998f, 0.998f, 0.998f}};
        const float texCoords[2] = {0, 0};
        for (int s = 0; s < mesh.m_nStates; ++s)
        {
            const MeshRenderState& state = mesh.m_pStates[s];
            std::vector<u16> faces;
            for (int i = state.m_nFirstFace; i < state.m_nFirstFace + state.m_nFaceCount; ++i)
            {
                const u16* v = m_aFaces[i].m_anVertex;
                faces.insert(faces.end(), {v[0], v[1], v[2], 0, 0, 0, 0, 0, 0, 0, 0, 0});
            }
            Transformer::DefaultFaceContext face = {mesh.pVerts, normals, colours, texCoords, faces.data()};
            Transformer::EnableMaterialState(state.m_MaterialState, true);
            // Set again before every state's render, so each state's faces go through the default
            // face callbacks.
            Transformer::faceCBSet = &Transformer::defaultFaceCBSet;
            if (ctx.clipflags)
                Transformer::RenderFaceListClipped(&face, 0, state.m_nFaceCount);
            else
                FaceListFunctions::Render(&face, 0, state.m_nFaceCount);
        }
    }
};

// A started scene system with an eye at the origin looking along +x, and an entity 20 ahead
// showing descriptors of the set that draw in quick mode at the level the test chooses.
class EntityRender : public testing::Test
{
protected:
    void SetUp() override
    {
        // Kept so TearDown can reinstall the previous back end after the recording one has served
        // this test.
        m_pPrevious = RasterBackEnd::Installed();
        RasterBackEnd::Install(&m_BackEnd);
        ASSERT_TRUE(Scene::Init(0, 640, 448));
        m_pWorld = new World;
        m_pWorld->AddRoot(m_pWorld->AddSubScene(), Box3(-1000, -1000, -1000, 1000, 1000, 1000));
        LookAlongX(Vector3(0, 0, 0));
        m_hEntity->AddToScene(m_pWorld->m_hScene, 0);
        m_hEntity->SetTransform(Pose(Vector3(20, 0, 0), Quat::I), true);
        // A static flag, so TearDown sets it back to 0 to keep it from carrying over into other
        // tests.
        Entity::sm_bQuickRender = 1;
    }
    void TearDown() override
    {
        Entity::sm_bQuickRender = 0;
        m_hEntity->Destroy();
        delete m_pWorld;
        Scene::Terminate();
        RasterBackEnd::Install(m_pPrevious);
    }

    // Descriptor i shows a recording model (two faces) at every level.
    RecordingModel* Show(int i)
    {
        // Four vertices, two faces, one material, and one render state covering both faces.
        RecordingModel* p = BuildModel({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}}, {{0, 1, 2}, {1, 3, 2}},
                                       {TestMaterial(false)}, {2});
        TestSkeleton::Show(i, p);
        m_hEntity->ForceValidate();
        return p;
    }
    // The integer level is the float one truncated: 2.5 gives level 2, 4.5 gives level 4.
    void At(f32 lod)
    {
        m_hEntity->m_fMeshLOD = lod;
        m_hEntity->m_iMeshLOD = u8(lod);
    }

    SavedView m_View;
    RecordingRasterBackEnd m_BackEnd;
    RasterBackEnd* m_pPrevious = nullptr;
    TestSkeleton m_Skeleton{2, {3}, 0.0f};
    World* m_pWorld = nullptr;
    Handle<Entity> m_hEntity = MakeEntity();
};
}

// Descriptor 0's appearance index 5 is one its model lacks, so only descriptor 1's model draws, on
// bone 1 at level 2.
TEST_F(EntityRender, EachDescriptorDrawsItsModelAtTheEntitysLevel)
{
    RecordingModel* a = Show(0);
    RecordingModel* b = Show(1);
    TestSkeleton::Descriptor(0, 1).mBone = 1;
    TestSkeleton::Descriptor(0, 1).GMAppearanceIndices[2] = 0;
    TestSkeleton::Descriptor(0, 0).GMAppearanceIndices[2] = 5; // an appearance the model lacks: not drawn
    At(2.5f);
    m_hEntity->Render();
    EXPECT_TRUE(a->m_aDrawn.empty());
    ASSERT_EQ(b->m_aDrawn.size(), 1u);
    const GeometryModelContext& ctx = b->m_aDrawn[0];
    EXPECT_EQ(ctx.meshindex, 1u);
    EXPECT_EQ(ctx.lod, 2u);
    EXPECT_EQ(ctx.boneindex, 1);
    EXPECT_EQ(ctx.pOwner, m_hEntity.Ptr());
    EXPECT_EQ(ctx.pECC, nullptr);
    EXPECT_EQ(ctx.lodfactor, 1.0f);
    EXPECT_EQ(ctx.lodvertices, 4u);
    EXPECT_EQ(Lighter::alphaComponent, 0.998f);
    EXPECT_FALSE(Lighter::alphaSet);
}

// Each check clears the record first, so it reports only the render just made.
TEST_F(EntityRender, NothingIsDrawnOfAHiddenCulledFadedOrTooDistantEntity)
{
    RecordingModel* a = Show(0);
    const auto drawn = [&] {
        a->m_aDrawn.clear();
        m_hEntity->Render();
        return !a->m_aDrawn.empty();
    };
    EXPECT_TRUE(drawn()) << "in view";
    At(4.5f);
    // At level 4 nothing draws.
    EXPECT_FALSE(drawn()) << "level 4";
    At(0.0f);
    m_hEntity->mFlags.SetFlags(Entity::HIDDEN);
    EXPECT_FALSE(drawn()) << "hidden";
    m_hEntity->mFlags.ClearFlags(Entity::HIDDEN);
    // An alpha of 0 stops the draw; 0.5 still draws.
    Handle<AlphaController> fade = BaseController::Construct<AlphaController>();
    fade->m_fAlpha = 0.0f;
    fade->SetOwner(Handle<ControlledObject>(m_hEntity.Ptr()), 0);
    EXPECT_FALSE(drawn()) << "faded out";
    fade->m_fAlpha = 0.5f;
    EXPECT_TRUE(drawn()) << "half faded";
    // At x = -20 the entity stands behind the eye looking along +x.
    m_hEntity->SetTransform(Pose(Vector3(-20, 0, 0), Quat::I), true);
    EXPECT_FALSE(drawn()) << "behind the eye";
}

// During the draw the model sees shadow mode 1; after it, the Lighter's mode is back to 0.
TEST_F(EntityRender, PerLightShadowingHoldsOnlyWhileTheEntityDraws)
{
    RecordingModel* a = Show(0);
    Lighter::shadowMode = 0;
    m_hEntity->mGeneralFlags.SetFlags(Entity::GF_LIGHT_SHADOWING);
    m_hEntity->Render();
    ASSERT_EQ(a->m_anShadowMode.size(), 1u);
    EXPECT_EQ(a->m_anShadowMode[0], 1);
    EXPECT_EQ(Lighter::shadowMode, 0);
}

// The blend of a progressive model shared by a run of levels: 1 at the run's start, thinning
// towards its end; a model alone in its slot and a bias of 0 keep full detail.
TEST_F(EntityRender, AProgressiveModelThinsAcrossTheLevelsItServes)
{
    RecordingModel* p = Show(0);
    // Collapse table 0, 0, 1, 2: each vertex past the first collapses to the one before it.
    p->m_anCollapse.Allocate(4);
    for (u16 v = 0; v < 4; ++v)
        p->m_anCollapse[v] = v ? u16(v - 1) : 0;
    RecordingModel* fine = BuildModel({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}}, {TestMaterial(false)}, {1});
    // The fine model takes level 0, so the progressive model serves levels 1 to 3; as the rows
    // show, its blend is 1 - (lod - 1) / 3, so 2.5 gives 0.5 and 2 of 4 vertices, and 3.9 gives
    // about 0.033 and 1 vertex.
    TestSkeleton::Descriptor(0, 0).ahGeometryModel[0] = ResourceHandle(fine);
    struct Row
    {
        f32 lod;
        f32 bias;
        f32 blend;
        u32 vertices;
    };
    const Row rows[] = {{1.0f, 1.0f, 1.0f, 4}, {2.5f, 1.0f, 0.5f, 2}, {3.9f, 1.0f, 1.0f - 2.9f / 3.0f, 1},
                        {2.5f, 0.0f, 1.0f, 4}};
    // The bias is static; it is saved here and restored after the rows.
    const f32 saved = Entity::sm_fLodBias;
    for (const Row& row : rows)
    {
        Entity::sm_fLodBias = row.bias;
        p->m_aDrawn.clear();
        At(row.lod);
        m_hEntity->Render();
        ASSERT_EQ(p->m_aDrawn.size(), 1u) << row.lod;
        EXPECT_NEAR(p->m_aDrawn[0].lodfactor, row.blend, 1e-6f) << row.lod;
        EXPECT_EQ(p->m_aDrawn[0].lodvertices, row.vertices) << row.lod;
    }
    Entity::sm_fLodBias = saved;
    fine->m_aDrawn.clear();
    // Level 0 picks the fine model, alone in its slot, which keeps a blend of 1.
    At(0.5f);
    m_hEntity->Render();
    ASSERT_EQ(fine->m_aDrawn.size(), 1u);
    EXPECT_EQ(fine->m_aDrawn[0].lodfactor, 1.0f);
}

TEST_F(EntityRender, TheModelsFacesGoThroughTheFaceLists)
{
    auto* model = new FaceListModel;
    model->m_Flags.SetFlags(Resource::Dynamic);
    RecordingModel* shape = BuildModel({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}}, {{0, 1, 2}, {1, 3, 2}},
                                       {TestMaterial(false)}, {2});
    // The model copies the shape's positions, faces, render state and bounds, so it draws the same
    // two triangles through its own Draw.
    model->m_avPositions.Allocate(4);
    model->m_aFaces.Allocate(2);
    model->m_aAppearances.Allocate(1);
    for (int i = 0; i < 4; ++i)
        model->m_avPositions[i] = shape->m_avPositions[i];
    for (int i = 0; i < 2; ++i)
        model->m_aFaces[i] = shape->m_aFaces[i];
    model->m_aAppearances[0].m_aStates.Allocate(1);
    model->m_aAppearances[0].m_aStates[0] = shape->m_aAppearances[0].m_aStates[0];
    model->m_Bounds = shape->m_Bounds;
    // Holds a handle on the shape for the rest of the test.
    const ResourceHandle keep(shape);
    for (ResourceHandle& h : TestSkeleton::Descriptor(0, 0).ahGeometryModel)
        h = ResourceHandle(model);
    m_hEntity->ForceValidate();
    RendererSupport::BeginFrame();
    RendererSupport::BeginScene();
    // Cleared after the frame and scene begin, so the tally counts only what the entity's render
    // sends.
    m_BackEnd.Clear();
    m_hEntity->Render();
    RendererSupport::SendBuffer();
    size_t bytes = 0;
    for (const RecordingRasterBackEnd::Sent& sent : m_BackEnd.m_aSent)
        bytes += sent.bytes.size();
    EXPECT_EQ(bytes, 6u * 36u) << "two triangles of 36-byte vertices";
    RendererSupport::EndScene();
}

// Physics lives only while a drawn model uses it: the model of level 0 uses it, level 1 does not.
TEST_F(EntityRender, SecondaryPhysicsIsDestroyedTheFirstFrameNoDrawnModelUsesIt)
{
    RecordingModel* fine = Show(0);
    RecordingModel* coarse = BuildModel({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}}, {TestMaterial(false)}, {1});
    // Levels 1 to 3 show the coarse model, which uses no physics.
    for (int lod = 1; lod < 4; ++lod)
        TestSkeleton::Descriptor(0, 0).ahGeometryModel[lod] = ResourceHandle(coarse);
    Handle<TestPhysics> physics = BaseController::Construct<TestPhysics>();
    physics->SetOwner(Handle<ControlledObject>(m_hEntity.Ptr()), 0);
    // A box beyond the entity's position at x = 20, so the bounds' maximum must come from it.
    physics->m_Box = Box3(20, 5, 5, 21, 6, 7);
    fine->m_pPhysics = physics.Ptr();
    // Its box is part of the bounds.
    ExpectNear(m_hEntity->CalculateBounds().m_vecMax, Vector3(21, 6, 7));
    m_hEntity->Render();
    // At level 0 the fine model draws and uses the physics, so it remains the first controller.
    EXPECT_EQ(m_hEntity->GetFirstController().Ptr(), physics.Ptr());
    // Faded out, nothing is drawn and nothing destroyed.
    Handle<AlphaController> fade = BaseController::Construct<AlphaController>();
    fade->m_fAlpha = 0.0f;
    fade->SetOwner(Handle<ControlledObject>(m_hEntity.Ptr()), 0);
    // Faded out at level 1: nothing draws, and the physics controller is still there.
    At(1.0f);
    m_hEntity->Render();
    EXPECT_TRUE(m_hEntity->GetControllerIsA(CLASSOF(SecondaryController)).IsValid());
    // Fully visible at level 1: the coarse model draws, and since no drawn model uses the physics,
    // it is gone after this frame.
    fade->m_fAlpha = 1.0f;
    m_hEntity->Render();
    EXPECT_TRUE(m_hEntity->GetControllerIsA(CLASSOF(SecondaryController)).IsNull());
    EXPECT_EQ(coarse->m_aDrawn.size(), 1u);
}
