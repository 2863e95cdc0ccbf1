// Projected shadows: which objects cast, the volume's projection and frustum, the renderer state
// around a caster's drawing, the texture pools across frames and the layers receivers are given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Common/render/Light.h"
#include "Common/render/Primitives.h"
#include "Common/render/RendererSupport.h"
#include "Common/render/Texture.h"
#include "Common/render/Transformer.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Camera.h"
#include "Common/scene/EntityRenderCache.h"
#include "Common/scene/PolyGeometry.h"
#include "Common/scene/SceneGeometryGraphRoot.h"
#include "Common/scene/SceneGraphRoot.h"
#include "Common/scene/ShadowVolume.h"
#include "Common/geometry/GeometryModelWorld.h"
#include "tests/Common/scene/EntityTestSupport.h"
#include "tests/Common/scene/PolyGeometryTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/RecordingRasterBackEnd.h"

namespace
{
using T = Transformer;
using RS = RendererSupport;

// The light's travel direction: down and along +x.
const Vector3 kLightDir = Vector3(1.0f, 0.0f, -1.0f).GetNormalised();

// What the renderer looked like while a caster was drawn.
struct CasterDraw
{
    bool m_bWhiteOut;
    Vector3 m_vWhiteOutColour;
    u8 m_bQuickRender;
    int m_nViewWidth;
    int m_nViewHeight;
    bool m_bDeferNone;
    bool m_bStateLocked;
};

// An animated object with the bounds it is given that notes each drawing.
class Caster : public AnimObject
{
public:
    static inline const Class StaticClass = TestClass(2951, "ShadowCaster", CLASSOF(AnimObject));
    const Class* DynamicClass() const override { return &StaticClass; }
    AxisAlignedBoundingBox CalculateBounds() override { return m_Box; }
    void Render() override
    {
        m_aDraws.push_back({Lighter::whiteOut, Lighter::whiteOutColor, Entity::sm_bQuickRender, T::viewWidth,
                            T::viewHeight, T::sm_bDeferNone, (T::renderState & T::RS_Locked) != 0});
    }

    AxisAlignedBoundingBox m_Box = Box3(-1, -1, 0, 1, 1, 4);
    std::vector<CasterDraw> m_aDraws;
};

// A model noting the shadow layers it is drawn with.
class ShadowedModel : public GeometryModel
{
public:
    static inline const Class StaticClass = TestClass(2952, "ShadowedModel", CLASSOF(GeometryModel));
    const Class* DynamicClass() const override { return &StaticClass; }

    mutable std::vector<int> m_anLayers;

    // Placed and given the shadows of the owner's world as drawing a model does, it counts the
    // shadow layers.
    void Render(GeometryModelContext& ctx) const override
    {
        Transformer::SetModelPos(&ctx.pMatrices[ctx.boneindex], false, false, false);
        if (GeometryModelWorld* pWorld = GeometryModelWorld::Get(); pWorld && ctx.pOwner)
            pWorld->ReceiveShadows(*ctx.pOwner);
        int n = 0;
        for (const DynamicLayer* l = T::sm_pDynamicLayer[DynamicLayer::ShadowIdx]; l; l = l->m_pNext)
            ++n;
        m_anLayers.push_back(n);
    }
};

int ShadowLayerCount()
{
    int n = 0;
    for (const DynamicLayer* l = T::sm_pDynamicLayer[DynamicLayer::ShadowIdx]; l; l = l->m_pNext)
        ++n;
    return n;
}

// (u, v) of a world point in a volume's shadow texture.
Vector2 TexturePoint(const ShadowVolume& v, const Vector3& p)
{
    const Matrix4& m = v.m_Projection;
    const f32 u = m.m11 * p.x + m.m12 * p.y + m.m13 * p.z + m.m14;
    const f32 w = m.m21 * p.x + m.m22 * p.y + m.m23 * p.z + m.m24;
    const f32 q = m.m41 * p.x + m.m42 * p.y + m.m43 * p.z + m.m44;
    return Vector2(u / q, w / q);
}

int VolumeCount(const Scene& scene)
{
    int n = 0;
    for (const ShadowVolume* v = scene.m_pShadows; v; v = v->m_pNext)
        ++n;
    return n;
}

// A started scene system, a world of one root lit by a directional light shining along kLightDir,
// and a camera in it looking along +x.
class SceneShadows : public testing::Test
{
protected:
    void SetUp() override
    {
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(Texture::kClassID, "Textures", 0);
        G_ResourceDirectory.NewResourceTree(Material::kClassID, "Materials", 0);
        m_pPrevious = RasterBackEnd::Installed();
        RasterBackEnd::Install(&m_BackEnd);
        ASSERT_TRUE(Scene::Init(0, 640, 448));
        m_pWorld->AddRoot(m_pWorld->AddSubScene(), Box3(-1000, -1000, -1000, 1000, 1000, 1000));
        m_hLight = BaseObject::Construct<Light>();
        m_hLight->flags.m_dwFlags = Light::Directional;
        m_hLight->m_BasePose.Pos = Vector3(-50, 0, 50);
        m_hLight->m_BasePose.Qrot.FromVectorVector(Vector3(0, -1, 0), kLightDir);
        m_hLight->colour = Vector3(0.5f, 0.5f, 0.5f);
        m_hLight->Update();
        Root().AddLight(m_hLight);
        m_hCamera = BaseObject::Construct<Camera>();
        m_hCamera->SetTransform(Pose(Vector3(-30, 0, 2), Quat::I), true);
        m_hCamera->AddToScene(m_pWorld->m_hScene, 0);
        Scene().SetActiveCamera(m_hCamera);
        Lighter::ambient = Vector3(0.2f, 0.4f, 0.6f);
        LookAlongX(Vector3(-30, 0, 2));
    }
    void TearDown() override
    {
        Scene().DestroyShadows();
        for (Handle<Caster>& c : m_casters)
            c->Destroy();
        m_hCamera->Destroy();
        delete m_pWorld;
        m_hLight->Destroy();
        Scene::Terminate();
        EXPECT_EQ(Scene::saTextures.Count(), 0) << "the pools go with the scene system";
        EXPECT_EQ(Scene::saMaterials.Count(), 0);
        G_ResourceDirectory.Terminate();
        RasterBackEnd::Install(m_pPrevious);
        EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front();
    }

    // A shadow-casting object with the box, filed in the root.
    Caster& AddCaster(const AxisAlignedBoundingBox& box)
    {
        Handle<Caster> c = BaseObject::Construct<Caster>();
        c->m_Box = box;
        c->mGeneralFlags.SetFlags(0x80);
        c->AddToScene(m_pWorld->m_hScene, 0);
        m_casters.push_back(c);
        return *c;
    }
    // The shadow pass's callback on the object, its node found visible this frame.
    void Offer(BaseObject& object)
    {
        if (auto* node = dynamic_cast<SceneGraphStateNode*>(object.m_pSceneGraphNode))
            node->m_dwVisStamp = SceneGraphStateNode::sm_dwVisibleState;
        Scene::ShadowCB(Handle<BaseTarget>(&object), nullptr, &Scene());
    }
    // The start of a frame's drawing, as the game runs it.
    void BeginFrame()
    {
        Scene().SetupCamera(true);
        m_vCameraDir = T::viewDir;
        Scene().Visibility();
        Scene().BeginFrame();
    }
    int TexturesMade() const
    {
        const std::vector<std::string>& calls = m_BackEnd.m_aCalls;
        return int(std::count(calls.begin(), calls.end(), std::string("RastInitRenderTarget")));
    }
    ::Scene& Scene() { return *m_pWorld->m_hScene; }
    SceneGraphRoot& Root() { return *Scene().m_paSubScenes[0]->m_ppRoots[0]; }

    DialogRecorder m_dialogs;
    SavedView m_View;
    RecordingRasterBackEnd m_BackEnd;
    RasterBackEnd* m_pPrevious = nullptr;
    World* m_pWorld = new World;
    Handle<Light> m_hLight;
    Handle<Camera> m_hCamera;
    std::vector<Handle<Caster>> m_casters;
    Vector3 m_vCameraDir;
};
}

TEST_F(SceneShadows, AVisibleCasterIsDrawnFromItsLightIntoAPooledTexture)
{
    Caster& caster = AddCaster(Box3(10, -1, 0, 12, 1, 4));
    Offer(caster);
    ASSERT_EQ(VolumeCount(Scene()), 1);
    const ShadowVolume& v = *Scene().m_pShadows;
    EXPECT_EQ(Scene::snShadowCount, 1);
    ASSERT_EQ(Scene::saTextures.Count(), 1);
    ASSERT_EQ(Scene::saMaterials.Count(), 1);
    EXPECT_EQ(TexturesMade(), 1);
    EXPECT_TRUE(v.MatchBaseTarget(Handle<BaseTarget>(&caster)));
    EXPECT_TRUE(v.GetMaterial() == Scene::saMaterials[0]);
    ExpectNear(v.m_vDirection, kLightDir * 2.0f);

    ResourcePtr<Material> mat(Scene::saMaterials[0]);
    ASSERT_TRUE(mat);
    EXPECT_TRUE(mat->m_hTexture == Scene::saTextures[0]);
    EXPECT_EQ(mat->m_dwFlags, 0x4008u);
    EXPECT_EQ(mat->testFunc, RS::TestFunc_Always);
    EXPECT_EQ(mat->blendSrc, RS::BlendMode_Zero);
    EXPECT_EQ(mat->blendDest, RS::BlendMode_OneMinusSrcColor);
    EXPECT_EQ(mat->textureAddr, RS::TextureAddressMode_Clamp);
    EXPECT_EQ(mat->textureApply, RS::TextureMode_Modulate);
    ExpectNear(mat->m_vSpecular, Vector3(1, 1, 1));
    EXPECT_EQ(mat->m_fShiny, 0.0f);
    EXPECT_EQ(mat->m_fEmissive, 1.0f);

    // Drawn once, white-out, quick, into a 256-pixel square, nothing deferred, the plain state
    // locked.
    ASSERT_EQ(caster.m_aDraws.size(), 1u);
    const CasterDraw& d = caster.m_aDraws[0];
    EXPECT_TRUE(d.m_bWhiteOut);
    ExpectNear(d.m_vWhiteOutColour, Vector3(0.9f, 0.8f, 0.7f));
    EXPECT_EQ(d.m_bQuickRender, 1);
    EXPECT_EQ(d.m_nViewWidth, 256);
    EXPECT_EQ(d.m_nViewHeight, 256);
    EXPECT_TRUE(d.m_bDeferNone);
    EXPECT_TRUE(d.m_bStateLocked);
}

// The texture is centred on the caster's box seen along the light, and the box just fills it: a
// point moved along the light stays at the centre, one beyond the box's radius across it falls
// outside the texture. The frustum runs from the light to the far side of the box's sphere.
TEST_F(SceneShadows, TheProjectionCentresTheCasterAndTheFrustumJustHoldsIt)
{
    Caster& caster = AddCaster(Box3(10, -1, 0, 12, 1, 4));
    Offer(caster);
    ASSERT_EQ(VolumeCount(Scene()), 1);
    const ShadowVolume& v = *Scene().m_pShadows;
    const Vector3 c(11, 0, 2);
    const f32 r = Vector3(1, 1, 2).Length();
    const Vector3 across(0, 1, 0), up = across.CrossProduct(kLightDir).GetNormalised();
    struct Row
    {
        const char* name;
        Vector3 p;
        bool inTexture;
        bool inFrustum;
    } rows[] = {
        {"the centre", c, true, true},
        {"nearer the light", c - kLightDir * 500.0f, true, true},
        {"a corner of the box", Vector3(12, 1, 4), true, true},
        {"well beyond the box's sphere", c + kLightDir * (3.0f * r), true, false},
        {"across, past the radius", c + across * (1.5f * r), false, false},
        {"up the view, past the radius", c + up * (1.5f * r), false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Vector2 uv = TexturePoint(v, row.p);
        const bool inTexture = uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f;
        EXPECT_EQ(inTexture, row.inTexture) << uv.x << ", " << uv.y;
        DualModeBounds point;
        point.Set(row.p, row.p);
        unsigned long straddle = 0;
        EXPECT_EQ(v.m_Frustum.ViewCullBounds(point, &straddle, 0x3F) == 0, row.inFrustum);
    }
    // Within a pixel of the centre (the eye stands ten thousand units away).
    const f32 pixel = 1.0f / 256.0f;
    for (const Vector3& p : {c, c - kLightDir * 500.0f})
    {
        const Vector2 uv = TexturePoint(v, p);
        EXPECT_NEAR(uv.x, 0.5f, pixel);
        EXPECT_NEAR(uv.y, 0.5f, pixel);
    }
}

// Window, viewport, background colour and colour clearing come back after each caster; view and
// projection do not, which is why the frame sets the camera up again.
TEST_F(SceneShadows, TheRendererIsPutBackAfterEachCaster)
{
    AddCaster(Box3(10, -1, 0, 12, 1, 4));
    T::SetWindow(0, 0, 640, 448);
    T::SetViewPort(0, 0, 640, 448);
    RS::SetBackgroundColor(0.25f, 0.5f, 0.75f);
    for (const bool colourClear : {false, true})
    {
        SCOPED_TRACE(colourClear);
        if (colourClear)
            RS::SetSupportFlag(RS::SF_ColorClear);
        else
            RS::ClearSupportFlag(RS::SF_ColorClear);
        Scene().DestroyShadows();
        Offer(*m_casters[0]);
        ASSERT_EQ(VolumeCount(Scene()), 1);
        EXPECT_EQ(T::windowWidth, 640);
        EXPECT_EQ(T::windowHeight, 448);
        EXPECT_EQ(T::viewWidth, 640);
        EXPECT_EQ(T::viewHeight, 448);
        ExpectNear(RS::backColor, Vector3(0.25f, 0.5f, 0.75f));
        EXPECT_EQ(RS::GetSupportFlag(RS::SF_ColorClear), colourClear);
        EXPECT_FALSE(Lighter::whiteOut);
        ExpectNear(Lighter::whiteOutColor, Vector3(1, 1, 1));
        EXPECT_EQ(Entity::sm_bQuickRender, 0);
        EXPECT_FALSE(T::sm_bDeferNone);
        EXPECT_TRUE(Primitives::sm_bMaterialBlanking);
        EXPECT_EQ(T::renderState & T::RS_Locked, 0u);
        EXPECT_TRUE(RS::zwrite);
    }
}

// Objects that cast nothing: no texture, no volume, no drawing, no slot used.
TEST_F(SceneShadows, OnlyVisibleShadowCastersWithALightDirectionCast)
{
    struct Row
    {
        const char* name;
        bool flag;
        bool visible;
        bool lit;
    } rows[] = {
        {"without the shadow flag", false, true, true},
        {"in a node not found visible", true, false, true},
        {"without a light direction", true, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Caster& caster = AddCaster(Box3(10, -1, 0, 12, 1, 4));
        if (!row.flag)
            caster.mGeneralFlags.ClearFlags(0x80);
        m_hLight->flags.m_dwFlags = row.lit ? Light::Directional : Light::AlwaysPerVertex;
        m_hLight->Update();
        auto* node = dynamic_cast<SceneGraphStateNode*>(caster.m_pSceneGraphNode);
        ASSERT_NE(node, nullptr);
        node->m_dwVisStamp = SceneGraphStateNode::sm_dwVisibleState;
        if (!row.visible)
            node->m_dwVisStamp = SceneGraphStateNode::sm_dwVisibleState + 1;
        Scene::ShadowCB(Handle<BaseTarget>(&caster), nullptr, &Scene());
        EXPECT_EQ(VolumeCount(Scene()), 0);
        EXPECT_EQ(Scene::snShadowCount, 0);
        EXPECT_EQ(TexturesMade(), 0);
        EXPECT_TRUE(caster.m_aDraws.empty());
        caster.mGeneralFlags.ClearFlags(0x80);
    }
}

// An entity casts along its render cache's faded direction, and only with a cache and a strength
// of at least 0.01, whatever its projected-shadow flag.
TEST_F(SceneShadows, AnEntityCastsThroughItsRenderCache)
{
    TestSkeleton skeleton(1);
    Handle<Entity> entity = MakeEntity();
    entity->mGeneralFlags.SetFlags(Entity::GF_PROJECTED_SHADOW);
    entity->SetTransform(Pose(Vector3(11, 0, 2), Quat::I), true);
    entity->AddToScene(m_pWorld->m_hScene, 0);
    ASSERT_EQ(entity->m_pRenderCache, nullptr);
    Offer(*entity);
    EXPECT_EQ(VolumeCount(Scene()), 0) << "without a render cache";
    EXPECT_EQ(Scene::snShadowCount, 0);

    const Vector3 dir = Vector3(0.0f, 1.0f, -1.0f).GetNormalised();
    entity->m_pRenderCache = new EntityRenderCache;
    entity->m_pRenderCache->m_vCurDir = dir;
    const struct
    {
        f32 strength;
        bool casts;
    } rows[] = {{0.0f, false}, {0.0099f, false}, {0.01f, true}, {0.6f, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.strength);
        Scene().DestroyShadows();
        entity->m_pRenderCache->m_fCurStrength = row.strength;
        Offer(*entity);
        ASSERT_EQ(VolumeCount(Scene()), row.casts ? 1 : 0);
        if (row.casts)
            ExpectNear(Scene().m_pShadows->m_vDirection, dir * 2.0f);
    }
    entity->Destroy();
}

// Three casters one frame and two the next: the third slot stays made and waits; nothing new is
// made while the number of casters does not grow; each frame starts from slot 0.
TEST_F(SceneShadows, PoolSlotsAreKeptAcrossFrames)
{
    Caster& a = AddCaster(Box3(10, -6, 0, 12, -4, 4));
    AddCaster(Box3(10, -1, 0, 12, 1, 4));
    Caster& c = AddCaster(Box3(10, 4, 0, 12, 6, 4));
    BeginFrame();
    EXPECT_EQ(VolumeCount(Scene()), 3);
    EXPECT_EQ(Scene::snShadowCount, 3);
    ASSERT_EQ(Scene::saTextures.Count(), 3);
    EXPECT_EQ(TexturesMade(), 3);
    const std::vector<ResourceHandle> textures = {Scene::saTextures[0], Scene::saTextures[1], Scene::saTextures[2]};
    EXPECT_EQ(a.m_aDraws.size(), 1u);
    Scene().EndFrame();

    c.mGeneralFlags.ClearFlags(0x80);
    BeginFrame();
    EXPECT_EQ(VolumeCount(Scene()), 2);
    EXPECT_EQ(Scene::snShadowCount, 2);
    ASSERT_EQ(Scene::saTextures.Count(), 3);
    EXPECT_EQ(TexturesMade(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Scene::saTextures[i] == textures[size_t(i)]) << i;
    for (const ShadowVolume* v = Scene().m_pShadows; v; v = v->m_pNext)
        EXPECT_FALSE(v->GetMaterial() == Scene::saMaterials[2]);
    Scene().EndFrame();

    c.mGeneralFlags.SetFlags(0x80);
    BeginFrame();
    EXPECT_EQ(VolumeCount(Scene()), 3);
    EXPECT_EQ(TexturesMade(), 3) << "the waiting slot is used again";
    Scene().EndFrame();
}

// The frame's pass: last frame's volumes go first (one marked is not seen again: the next
// frame's is made afresh, wherever the allocator puts it); with a volume the camera's view is set
// up again, so the view is drawn from the camera and not from the last light.
TEST_F(SceneShadows, TheFramePassReplacesTheVolumesAndRestoresTheCamera)
{
    AddCaster(Box3(10, -1, 0, 12, 1, 4));
    BeginFrame();
    ASSERT_EQ(VolumeCount(Scene()), 1);
    const Vector3 kMark(7.0f, 7.0f, 7.0f);
    Scene().m_pShadows->m_vDirection = kMark;
    ExpectNear(T::viewDir, m_vCameraDir);
    EXPECT_LT(T::viewDir.DotProduct(kLightDir), 0.9f) << "not the light's view";
    Scene().EndFrame();
    BeginFrame();
    ASSERT_EQ(VolumeCount(Scene()), 1);
    EXPECT_EQ(Scene::snShadowCount, 1);
    ExpectNear(Scene().m_pShadows->m_vDirection, kLightDir * 2.0f);
    Scene().EndFrame();
    Scene().DestroyShadows();
    EXPECT_EQ(Scene().m_pShadows, nullptr);
    EXPECT_EQ(Scene::snShadowCount, 0);
}

// One layer per volume whose frustum holds the receiver's box, never from the receiver's own
// volume, each carrying the volume's projection, direction and material.
TEST_F(SceneShadows, ReceiversTakeALayerForEachVolumeThatReachesThem)
{
    // b stands ten units up the light from a: inside a's frustum, while a lies past b's far side.
    const Vector3 up = kLightDir * -10.0f;
    Caster& a = AddCaster(Box3(10, -1, 0, 12, 1, 4));
    Caster& b = AddCaster(Box3(10 + up.x, -1, up.z, 12 + up.x, 1, 4 + up.z));
    Offer(a);
    Offer(b);
    ASSERT_EQ(VolumeCount(Scene()), 2);
    struct Row
    {
        const char* name;
        AxisAlignedBoundingBox box;
        Handle<BaseTarget> except;
        int layers;
    } rows[] = {
        {"the floor under the first", Box3(0, -10, -1, 30, 10, 0), Handle<BaseTarget>(), 1},
        {"beside both", Box3(10, 50, 0, 12, 52, 4), Handle<BaseTarget>(), 0},
        {"down the light, past the first's far side", Box3(17, -1, -6, 19, 1, -4), Handle<BaseTarget>(), 0},
        {"the first caster", a.m_Box, Handle<BaseTarget>(&a), 0},
        {"the second caster", b.m_Box, Handle<BaseTarget>(&b), 1},
        {"the second caster's box, as another object", b.m_Box, Handle<BaseTarget>(), 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        T::ClearDynamicLayers();
        Scene().EnableShadows(row.box, row.except);
        EXPECT_EQ(ShadowLayerCount(), row.layers);
    }

    T::ClearDynamicLayers();
    Scene().EnableShadows(b.m_Box, Handle<BaseTarget>(&b));
    ASSERT_EQ(ShadowLayerCount(), 1);
    const DynamicLayer& layer = *T::sm_pDynamicLayer[DynamicLayer::ShadowIdx];
    const ShadowVolume& va = *Scene().m_pShadows->m_pNext;
    ASSERT_TRUE(va.MatchBaseTarget(Handle<BaseTarget>(&a)));
    EXPECT_EQ(layer.m_dwFlags, u32(DynamicLayer::Shadow));
    EXPECT_EQ(layer.m_TexMatrix.m_Flags.m_dwFlags, 0x45u);
    EXPECT_EQ(std::memcmp(&layer.m_TexMatrix.m_Matrix, &va.m_Projection, sizeof(Matrix4)), 0);
    ExpectNear(layer.m_vDirection, kLightDir * 2.0f);
    EXPECT_TRUE(layer.m_hMaterial == va.GetMaterial());
}

// An entity's models receive the shadows that reach the entity's box, except its own, and none
// while entities take no shadows or the entity is not in the scene graph.
TEST_F(SceneShadows, AnEntitysModelsReceiveTheShadowsOfOthers)
{
    TestSkeleton skeleton(1);
    auto* model = new ShadowedModel;
    model->m_Flags.SetFlags(Resource::Dynamic);
    model->Vertices.Allocate(3);
    model->Vertices[0] = Vector3(0, 0, 0);
    model->Vertices[1] = Vector3(0, 1, 0);
    model->Vertices[2] = Vector3(0, 0, 1);
    model->GeometryBounds.Allocate(1);
    model->GeometryBounds[0].m_Box = Box3(0, 0, 0, 0, 1, 1);
    model->GMAppearances.Allocate(1);
    for (ResourceHandle& h : TestSkeleton::Descriptor(0, 0).ahGeometryModel)
        h = ResourceHandle(model);
    Handle<Entity> entity = MakeEntity();
    entity->SetTransform(Pose(Vector3(12.5f, -0.5f, 0.5f), Quat::I), true);
    entity->AddToScene(m_pWorld->m_hScene, 0);
    Entity::sm_bQuickRender = 1;

    Offer(AddCaster(Box3(10, -1, 0, 12, 1, 4)));
    ASSERT_EQ(VolumeCount(Scene()), 1);
    LookAlongX(Vector3(-30, 0, 2));
    entity->Render();
    g_bShadowsOnEntities = 0;
    entity->Render();
    g_bShadowsOnEntities = 1;
    Scene().m_pShadows->SetBaseTarget(Handle<BaseTarget>(entity.Ptr()));
    entity->Render();
    EXPECT_EQ(model->m_anLayers, (std::vector<int>{1, 0, 0}));

    Entity::sm_bQuickRender = 0;
    entity->Destroy();
}

// Level geometry takes the shadows that reach its box where its sub-scene puts it in the world,
// no object excepted.
TEST_F(SceneShadows, LevelGeometryReceivesWhereItsSubSceneStands)
{
    Offer(AddCaster(Box3(10, -1, 0, 12, 1, 4)));
    ASSERT_EQ(VolumeCount(Scene()), 1);
    // A sub-scene that moves (the first one never does).
    SubScene& sub = m_pWorld->AddSubScene();
    m_pWorld->AddRoot(sub, Box3(-1000, -1000, -1000, 1000, 1000, 1000));
    auto* root = new SceneGeometryGraphRoot;
    auto* geometry = new PolyGeometry;
    Mesh(*geometry, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {SameIndexFace(0, 1, 2)});
    root->m_pGeometry = geometry;
    root->m_LocalBox = Box3(-1, -1, -1, 1, 1, 1);
    root->SetSubScene(&sub);
    root->SetRootID(u32(sub.m_wSceneIdx) << 16);
    root->m_dwVisStamp = SceneGraphStateNode::sm_dwVisibleState;
    Matrix3 underTheCaster = Matrix3::I;
    underTheCaster.SetTranslation(Vector3(11, 0, 0));
    for (const bool moved : {false, true})
    {
        SCOPED_TRACE(moved ? "moved under the caster" : "at the origin");
        sub.SetTransform(moved ? &underTheCaster : nullptr);
        T::ClearDynamicLayers();
        root->Render();
        EXPECT_EQ(ShadowLayerCount(), moved ? 1 : 0);
    }
    sub.SetTransform(nullptr);
    root->DeleteNode();
}
