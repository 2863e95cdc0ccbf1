// Entity shadows: each light's visibility from the entity's sample points, faded between samples
// and kept per light while it stays active; the average light direction faded by rotation; and
// the blob shadows dropped on the ground, their placement, stretch and fade.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Common/effects/RayCollisionContext.h"
#include "Common/render/Light.h"
#include "Common/render/Lighter.h"
#include "Common/render/Primitives.h"
#include "Common/scene/EntityRenderCache.h"
#include "Common/scene/SceneGeometryGraphRoot.h"
#include "Common/scene/SceneGeometryNodes.h"
#include "tests/Common/scene/EntityTestSupport.h"
#include "tests/Common/scene/PolyGeometryTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/DrawnPrimitives.h"

namespace
{
using LightInfo = EntityRenderCache::LightInfo;

// A horizontal slab that blocks the rays crossing its top face (either way). Its two triangles
// meet on a diagonal, on which rays count as passing: the tests' slabs keep it off their points.
class Slab : public Block
{
public:
    static inline const Class StaticClass = TestClass(2957, "Slab", CLASSOF(Block));
    const Class* DynamicClass() const override { return &StaticClass; }
    bool Collide(RayCollisionContext& ctx) override
    {
        const Vector3 lo = m_Box.m_vecMin, hi = m_Box.m_vecMax;
        const Vector3 a(lo.x, lo.y, hi.z), b(hi.x, lo.y, hi.z), c(hi.x, hi.y, hi.z), d(lo.x, hi.y, hi.z);
        CollisionFace* pFace = nullptr;
        const bool bFirst = (ctx.*ctx.m_pfnTriTest)(a, b, c, &pFace);
        return (ctx.*ctx.m_pfnTriTest)(a, c, d, &pFace) || bFirst;
    }
};

// A world of one root with lights placed in it and a slab that may block their rays. Light i is
// activated through list item i, which the fixture owns.
class ShadowWorld : public testing::Test
{
protected:
    ShadowWorld() : m_Root(m_World.AddRoot(m_World.AddSubScene(), Box3(-1000, -1000, -1000, 1000, 1000, 1000)))
    {
        LightInfo::sm_fBias = 0.0f;
        Handle<Slab> slab = BaseObject::Construct<Slab>();
        m_pSlab = slab.Ptr();
        m_pSlab->m_Box = Box3(500, 500, 500, 501, 501, 501); // out of the way
        m_pSlab->AddToScene(m_World.m_hScene, m_Root.RootID());
        m_World.m_objects.push_back(slab);
    }
    ~ShadowWorld() override
    {
        Lighter::ClearActiveLights();
        for (Handle<Light>& light : m_aLights)
            light->Destroy();
        LightInfo::sm_fBias = 0.0f;
    }

    // A light at the point that casts shadows unless flags say otherwise.
    Handle<Light> AddLight(const Vector3& at, u32 flags = kCasts)
    {
        Handle<Light> light = BaseObject::Construct<Light>();
        light->flags.SetFlags(flags);
        light->m_BasePose.Pos = at;
        light->AddToScene(m_World.m_hScene, m_Root.RootID());
        m_aLights.push_back(light);
        m_aItems.push_back(std::make_unique<LightListItem>(light, nullptr));
        return light;
    }
    // Only the lights of these indices active, in this order, at weight 1.
    void Activate(std::initializer_list<int> lights)
    {
        Lighter::ClearActiveLights();
        for (const int i : lights)
            Lighter::ActivateLightList(m_aItems[size_t(i)].get(), 1.0f);
    }

    static constexpr u32 kCasts = Light::CastsShadows | Light::Positional;
    World m_World;
    SceneGraphNode& m_Root;
    Slab* m_pSlab = nullptr;
    std::vector<Handle<Light>> m_aLights;
    std::vector<std::unique_ptr<LightListItem>> m_aItems;
};

// Three points along x at height 0, under a light high above the middle one.
const Vector3 kRowPoints[3] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
const Vector3 kAbove(10, 0, 100);
constexpr f32 kPeriod = EntityRenderCache::kSamplePeriod;
}

TEST_F(ShadowWorld, VisibilityIsTheShareOfPointsThatSeeTheLight)
{
    struct Case
    {
        const char* what;
        u32 flags;
        AxisAlignedBoundingBox slab; // at height 5, between the points and the light
        f32 visibility;
    };
    const AxisAlignedBoundingBox kOverAll = Box3(-5, -5, 4, 25, 7, 5);
    const Case cases[] = {
        {"two of three blocked", kCasts, Box3(5, -5, 4, 25, 7, 5), 1.0f / 3.0f},
        {"all blocked", kCasts, kOverAll, 0.0f},
        {"none blocked", kCasts, Box3(-5, 20, 4, 25, 30, 5), 1.0f},
        {"cannot be occluded", Light::Positional, kOverAll, 1.0f},
        {"ambient", kCasts | Light::Ambient, kOverAll, 1.0f},
        {"projected", kCasts | Light::Projected, kOverAll, 1.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        m_pSlab->MoveTo(c.slab);
        Handle<Light> light = AddLight(kAbove, c.flags);
        Activate({int(i)});
        EntityRenderCache cache;
        cache.StartLights(1.0f, kRowPoints, 3);
        ASSERT_EQ(cache.m_aLights.Count(), 1) << c.what;
        // The light shows its former visibility at the sample and reaches the new one a quarter
        // second later; only then is it shadowed out when nothing sees it.
        EXPECT_FLOAT_EQ(light->shadowFactor, 1.0f) << c.what;
        EXPECT_FALSE(light->flags.TestFlags(Light::Shadowed)) << c.what;
        EXPECT_FLOAT_EQ(cache.m_aLights[0].m_fNextVisibility, c.visibility) << c.what;
        LightInfo::sm_fBias = 0.0f;
        cache.UpdateLights(1.0f + kPeriod, kRowPoints, 3);
        EXPECT_FLOAT_EQ(light->shadowFactor, c.visibility) << c.what;
        EXPECT_EQ(light->flags.TestFlags(Light::Shadowed) != 0, c.visibility == 0.0f) << c.what;
        LightInfo::sm_fBias = 0.0f;
    }
}

TEST_F(ShadowWorld, VisibilityAndWeightFadeBetweenSamples)
{
    m_pSlab->MoveTo(Box3(-5, -5, 4, 25, 7, 5));
    Handle<Light> light = AddLight(kAbove);
    Activate({0});
    light->weight = 0.5f; // as activated by a weaker list
    EntityRenderCache cache;
    cache.StartLights(1.0f, kRowPoints, 3);
    EXPECT_FLOAT_EQ(light->weight, 0.5f);
    // Lit in full again: the next sample fades from nothing back to full.
    m_pSlab->MoveTo(Box3(500, 500, 500, 501, 501, 501));
    struct Step
    {
        f32 t;
        f32 visibility;
        bool shadowed;
    };
    const Step steps[] = {
        {1.0f + 0.5f * kPeriod, 0.5f, false}, // halfway to nothing
        {1.0f + kPeriod, 0.0f, true},         // reached: shadowed out
        {1.0f + 1.5f * kPeriod, 0.0f, true},  // sampled again, showing the former value
        {1.0f + 2.0f * kPeriod, 0.5f, false}, // halfway back (the new sample is 0.5 period old)
    };
    for (const Step& s : steps)
    {
        LightInfo::sm_fBias = 0.0f;
        light->shadowFactor = 1.0f;
        light->weight = 0.5f;
        cache.UpdateLights(s.t, kRowPoints, 3);
        EXPECT_NEAR(light->shadowFactor, s.visibility, 1e-6f) << s.t;
        EXPECT_FLOAT_EQ(light->weight, 0.5f) << s.t;
        EXPECT_EQ(light->flags.TestFlags(Light::Shadowed) != 0, s.shadowed) << s.t;
    }
    // Time running back (a level reloaded) samples again at once.
    m_pSlab->MoveTo(Box3(-5, -5, 4, 25, 7, 5));
    cache.UpdateLights(0.5f, kRowPoints, 3);
    EXPECT_FLOAT_EQ(cache.m_aLights[0].m_fSampleTime, 0.5f);
    EXPECT_FLOAT_EQ(cache.m_aLights[0].m_fNextVisibility, 0.0f);
    EXPECT_FLOAT_EQ(light->shadowFactor, 1.0f);
}

TEST_F(ShadowWorld, SamplesAreStaggeredAcrossLights)
{
    for (int i = 0; i < 7; ++i)
        AddLight(kAbove + Vector3(0, f32(i), 0));
    Activate({0, 1, 2, 3, 4, 5, 6});
    EntityRenderCache cache;
    cache.StartLights(2.0f, kRowPoints, 3);
    ASSERT_EQ(cache.m_aLights.Count(), 7);
    // Each sample is dated back by the period's share of the stagger, which grows by 0.05 a
    // sample and starts again from 0 once past 0.25.
    const f32 stagger[7] = {0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.0f};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(2.0f - cache.m_aLights[i].m_fSampleTime, kPeriod * stagger[i], 1e-6f) << i;
    EXPECT_FLOAT_EQ(LightInfo::sm_fBias, 0.05f);
}

TEST_F(ShadowWorld, EntriesFollowTheActiveLights)
{
    AddLight(kAbove);
    AddLight(kAbove + Vector3(0, 5, 0));
    AddLight(kAbove + Vector3(0, 10, 0));
    EntityRenderCache cache;
    const auto Lights = [&cache] {
        std::vector<Light*> v;
        for (int i = 0; i < cache.m_aLights.Count(); ++i)
            v.push_back(cache.m_aLights[i].m_hLight.Ptr());
        return v;
    };
    Activate({0});
    cache.StartLights(1.0f, kRowPoints, 3);
    EXPECT_EQ(Lights(), (std::vector<Light*>{m_aLights[0].Ptr()}));
    // A light that becomes active joins that frame; one no longer active leaves, the last entry
    // taking its place.
    Activate({0, 1, 2});
    cache.UpdateLights(1.1f, kRowPoints, 3);
    EXPECT_EQ(Lights(), (std::vector<Light*>{m_aLights[0].Ptr(), m_aLights[1].Ptr(), m_aLights[2].Ptr()}));
    EXPECT_FLOAT_EQ(cache.m_aLights[1].m_fSampleTime, 1.1f - kPeriod * 0.05f);
    Activate({1, 2});
    cache.UpdateLights(1.2f, kRowPoints, 3);
    EXPECT_EQ(Lights(), (std::vector<Light*>{m_aLights[2].Ptr(), m_aLights[1].Ptr()}));
    Activate({});
    cache.UpdateLights(1.3f, kRowPoints, 3);
    EXPECT_TRUE(Lights().empty());
    EXPECT_EQ(cache.Find(m_aLights[2].Ptr()), nullptr);
}

TEST_F(ShadowWorld, TheAverageDirectionTurnsAndItsStrengthFades)
{
    Handle<Light> light = AddLight(Vector3(50, 0, 50));
    Activate({0});
    EntityRenderCache cache;
    const Vector3 down(0, 0, -1);
    // Within the first period nothing has been sampled: straight down, no strength.
    cache.UpdateDirection(0.1f, Vector3::Zero);
    ExpectNear(cache.m_vCurDir, down);
    EXPECT_FLOAT_EQ(cache.m_fCurStrength, 0.0f);
    // The sample takes the Lighter's direction; the current values move only in later frames.
    cache.UpdateDirection(0.3f, Vector3::Zero);
    Vector3 lit;
    ASSERT_TRUE(Lighter::AverageDir(lit));
    ExpectNear(cache.m_vDir, lit);
    EXPECT_FLOAT_EQ(cache.m_fStrength, 1.0f);
    ExpectNear(cache.m_vCurDir, down);
    const f32 whole = std::acos(down.DotProduct(lit.GetNormalised()));
    ASSERT_GT(whole, 0.1f);
    cache.UpdateDirection(0.3f + 0.5f * kPeriod, Vector3::Zero);
    EXPECT_NEAR(std::acos(down.DotProduct(cache.m_vCurDir.GetNormalised())), 0.5f * whole, 1e-4f);
    EXPECT_NEAR(std::acos(lit.GetNormalised().DotProduct(cache.m_vCurDir.GetNormalised())), 0.5f * whole, 1e-4f);
    EXPECT_FLOAT_EQ(cache.m_fCurStrength, 0.5f);
    cache.UpdateDirection(0.3f + kPeriod, Vector3::Zero);
    ExpectNear(cache.m_vCurDir, lit);
    // Without a light the direction stays and the strength fades out.
    Activate({});
    cache.UpdateDirection(0.6f, Vector3::Zero);
    EXPECT_FLOAT_EQ(cache.m_fStrength, 0.0f);
    ExpectNear(cache.m_vDir, lit);
    cache.UpdateDirection(0.6f + 0.25f * kPeriod, Vector3::Zero);
    ExpectNear(cache.m_vCurDir, lit);
    EXPECT_FLOAT_EQ(cache.m_fCurStrength, 0.75f);
    // Time running back samples afresh.
    cache.UpdateDirection(0.2f, Vector3::Zero);
    EXPECT_FLOAT_EQ(cache.m_fDirTime, 0.2f);
}

// ---- The entity's part ----

namespace
{
// The flag on these bones of skeleton 0 only.
void MarkOnly(u16 flag, std::initializer_list<int> bones)
{
    for (int i = 0; i < Skeletons[0].Bones.Count(); ++i)
        Skeletons[0].Bones[i].mFlags.ClearFlags(flag);
    for (const int i : bones)
        Skeletons[0].Bones[i].mFlags.SetFlags(flag);
}

// A model of no faces that records, at each draw, what the light shows the entity.
class LightProbeModel : public GeometryModel
{
public:
    static inline const Class StaticClass = TestClass(2958, "LightProbeModel", CLASSOF(GeometryModel));
    const Class* DynamicClass() const override { return &StaticClass; }

    LightProbeModel()
    {
        m_Flags.SetFlags(Resource::Dynamic);
        GMAppearances.Allocate(1);
    }

    Light* m_pLight = nullptr;
    mutable std::vector<f32> m_afSeen;

    void Render(GeometryModelContext&) const override { m_afSeen.push_back(m_pLight->shadowFactor); }
};

// The world with an entity of three bones one unit apart along x at the origin, shadowed per
// light, showing the probe.
class EntityShadows : public ShadowWorld
{
protected:
    EntityShadows() : m_Skeleton(3, {1}, 10.0f)
    {
        m_pProbe = new LightProbeModel;
        for (ResourceHandle& h : TestSkeleton::Descriptor(0, 0).ahGeometryModel)
            h = ResourceHandle(m_pProbe);
        m_hEntity = MakeEntity();
        m_hEntity->AddToScene(m_World.m_hScene, m_Root.RootID());
        m_hEntity->mGeneralFlags.SetFlags(Entity::GF_LIGHT_SHADOWING);
        m_World.m_hScene->m_fTotalTime = 1.0f;
    }
    ~EntityShadows() override { m_hEntity->Destroy(); }

    TestSkeleton m_Skeleton;
    LightProbeModel* m_pProbe = nullptr;
    Handle<Entity> m_hEntity;
};
}

TEST_F(EntityShadows, TheSamplePointsAreTheMarkedBonesOrTheRoot)
{
    // The slab hides the light from the bones at x = 10 and 20, not from the root at x = 0.
    m_pSlab->MoveTo(Box3(5, -5, 4, 25, 7, 5));
    AddLight(kAbove);
    struct Case
    {
        const char* what;
        std::initializer_list<int> marked;
        f32 visibility;
    };
    const Case cases[] = {
        {"none marked: the root", {}, 1.0f},
        {"the root and bone 1", {0, 1}, 0.5f},
        {"bones 1 and 2", {1, 2}, 0.0f},
    };
    for (const Case& c : cases)
    {
        MarkOnly(Entity::BONE_SHADOW_SAMPLE, c.marked);
        Activate({0});
        m_hEntity->Destroy();
        m_hEntity = MakeEntity();
        m_hEntity->AddToScene(m_World.m_hScene, m_Root.RootID());
        Vector3 dir;
        f32 strength = 0.0f;
        EXPECT_FALSE(m_hEntity->ShadowDir(dir, strength)) << c.what;
        m_hEntity->CalculateShadowCache();
        ASSERT_NE(m_hEntity->m_pRenderCache, nullptr) << c.what;
        EXPECT_FLOAT_EQ(m_hEntity->m_pRenderCache->m_aLights[0].m_fNextVisibility, c.visibility) << c.what;
        EXPECT_TRUE(m_hEntity->ShadowDir(dir, strength)) << c.what;
        ExpectNear(dir, Vector3(0, 0, -1));
    }
}

TEST_F(EntityShadows, OnlyAProjectedShadowCasterFollowsTheLightsDirection)
{
    AddLight(Vector3(60, 0, 60));
    m_hEntity->m_Bounds = Box3(-1, -1, -1, 1, 1, 1);
    for (const bool caster : {false, true})
    {
        m_hEntity->mGeneralFlags.ClearFlags(Entity::GF_PROJECTED_SHADOW);
        if (caster)
            m_hEntity->mGeneralFlags.SetFlags(Entity::GF_PROJECTED_SHADOW);
        // A sample past the first period, then its fade to the end.
        for (const f32 t : {1.0f, 1.0f + kPeriod})
        {
            Activate({0});
            m_World.m_hScene->m_fTotalTime = t;
            m_hEntity->CalculateShadowCache();
        }
        Vector3 dir;
        f32 strength = -1.0f;
        ASSERT_TRUE(m_hEntity->ShadowDir(dir, strength));
        EXPECT_FLOAT_EQ(strength, caster ? 1.0f : 0.0f) << caster;
        // The light stands up and off along +x: its light falls down and along -x.
        EXPECT_EQ(dir.x < -0.1f, caster) << caster;
        EXPECT_LT(dir.z, 0.0f) << caster;
        delete m_hEntity->m_pRenderCache;
        m_hEntity->m_pRenderCache = nullptr;
    }
}

TEST_F(EntityShadows, TheModelsSeeTheShadowingAndTheLightsAreClearedAfterwards)
{
    m_pSlab->MoveTo(Box3(-5, -5, 4, 25, 7, 5));
    Handle<Light> light = AddLight(kAbove);
    m_pProbe->m_pLight = light.Ptr();
    const f32 times[] = {1.0f, 1.0f + kPeriod};
    for (const f32 t : times)
    {
        Activate({0});
        m_World.m_hScene->m_fTotalTime = t;
        GeometryModelContext ctx;
        m_hEntity->RenderSkeleton(ctx);
        EXPECT_FLOAT_EQ(light->shadowFactor, 1.0f) << t;
        EXPECT_FLOAT_EQ(light->weight, 1.0f) << t;
        EXPECT_FALSE(light->flags.TestFlags(Light::Shadowed)) << t;
    }
    // Drawn unshadowed at the first sample, and fully shadowed a period later.
    EXPECT_EQ(m_pProbe->m_afSeen, (std::vector<f32>{1.0f, 0.0f}));
    m_hEntity->Destroy();
    EXPECT_EQ(m_hEntity->m_pRenderCache, nullptr);
}

// ---- Drop shadows ----

namespace
{
// Ground at z = 0, 2000 across, as level geometry of the root; the drawing recorded; the drop
// shadows' material and the Lighter's average direction and ambient colour set by each case.
class DropShadows : public testing::Test
{
protected:
    DropShadows() : m_Root(m_World.AddRoot(m_World.AddSubScene(), Box3(-2000, -2000, -2000, 2000, 2000, 2000)))
    {
        auto* ground = new SceneGeometryGraphRoot;
        auto* geometry = new PolyGeometry;
        Mesh(*geometry, {{-1000, -1000, 0}, {1000, -1000, 0}, {1000, 1000, 0}, {-1000, 1000, 0}},
             {SameIndexFace(0, 1, 2), SameIndexFace(0, 2, 3)});
        ground->m_pGeometry = geometry;
        ground->m_Primitive = {0, 2};
        ground->m_LocalBox = Box3(-1000, -1000, -1, 1000, 1000, 1);
        auto* faces = new ScenePrimitiveNode;
        faces->m_Primitive = {0, 2};
        ground->m_Branches.SetBranch(0, faces, ground);
        m_Root.SetBranch(0, ground, &m_Root);
        Scene::sm_shadowMat = TestMaterial(false);
        Lighter::activeAmbientColor = Vector3(0.4f, 0.6f, 0.8f);
    }
    void SetUp() override { ASSERT_TRUE(m_Drawn.Start(m_BackEnd)); }
    void TearDown() override
    {
        m_Drawn.Stop();
        Scene::sm_shadowMat = ResourceHandle();
        Shine(Vector3(0, 0, -1), false);
    }

    static void Shine(const Vector3& d, bool valid = true)
    {
        Lighter::averageDir = d;
        Lighter::averageDirValid = valid;
    }
    static u32 Alpha(const DrawnPrimitives::Vertex& v) { return v.colour & 0xFF; }
    static u32 AlphaByte(f32 a) { return u32(a * 255.0f); }

    RecordingRasterBackEnd m_BackEnd;
    DrawnPrimitives m_Drawn;
    World m_World;
    SceneGraphNode& m_Root;
};

const Vector3 kDown(0, 0, -1);
const Vector3 kSlant = Vector3(1, 0, -1).GetNormalised();
}

TEST_F(DropShadows, APlainBlobSitsOnTheGroundBelowAlongTheLight)
{
    struct Case
    {
        const char* what;
        Vector3 at;
        Vector3 d;
        f32 radius;
        Vector3 centre;
        f32 k;     // the ground's fraction of the reach
        f32 alpha; // of every corner
    };
    const f32 kSlantK = std::sqrt(2.0f) / 100.0f; // 10 units down a 45 degree light
    const Case cases[] = {
        {"overhead: the hit point is the foot", {3, 4, 10}, kDown, 1.0f, {3, 4, 0}, 0.01f, 0.5f * 0.99f / 0.999f},
        {"slanted, near the foot: slides towards it", {0, 0, 10}, kSlant, 1.0f, {7.5f, 0, 0}, kSlantK,
         0.5f * (1 - kSlantK) / 0.999f},
        {"slanted, 20 from the foot: at the hit point", {0, 0, 20}, kSlant, 1.0f, {20, 0, 0}, 2 * kSlantK,
         0.5f * (1 - 2 * kSlantK) / 0.999f},
        {"at the edge of the reach", {0, 0, 999}, kDown, 1.0f, {0, 0, 0}, 0.999f, 0.5f * 0.001f / 0.999f},
        {"radius exactly the reach: unfaded", {0, 0, 10}, kDown, 1000.0f, {0, 0, 0}, 0.01f, 0.5f},
        {"radius past the reach: unscaled, unfaded", {0, 0, 10}, kDown, 1500.0f, {0, 0, 0}, 0.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        Shine(c.d);
        m_World.m_hScene->DropShadow(c.at, nullptr, c.radius);
        const DrawnPrimitives::Tally t = m_Drawn.Collect();
        ASSERT_EQ(t.Tris(), 2) << c.what;
        EXPECT_TRUE(Primitives::sm_bMaterialBlanking) << c.what;
        // The quad's corners p0 p1 p2 p3 are drawn as (p0, p1, p2) and (p0, p2, p3).
        const Vector3 p0 = t.tris[0].pos, p1 = t.tris[1].pos, p2 = t.tris[2].pos, p3 = t.tris[5].pos;
        ExpectNear((p0 + p2) * 0.5f, c.centre, 1e-3f);
        // Across the default direction (1, 0, 0) and along it, 2 s each, s = radius (2k + 1).
        const f32 s = c.radius * (2.0f * c.k + 1.0f);
        ExpectNear(p1 - p0, Vector3(0, -2 * s, 0), 1e-3f * s);
        ExpectNear(p3 - p0, Vector3(2 * s, 0, 0), 1e-3f * s);
        for (const DrawnPrimitives::Vertex& v : t.tris)
            EXPECT_NEAR(f32(Alpha(v)), f32(AlphaByte(c.alpha)), 1.0f) << c.what;
    }
}

TEST_F(DropShadows, NothingIsDrawnWithoutALightFromAboveOrGroundWithinReach)
{
    struct Case
    {
        const char* what;
        Vector3 at;
        Vector3 d;
        bool valid;
    };
    const Case cases[] = {
        {"no direction", {0, 0, 10}, kDown, false},
        {"ground past the reach", {0, 0, 1001}, kDown, true},
        {"off the ground's edge", {1200, 0, 10}, kDown, true},
        {"light from below, under the ground", {0, 0, -10}, Vector3(0, 0, 1), true},
    };
    for (const Case& c : cases)
    {
        Shine(c.d, c.valid);
        m_World.m_hScene->DropShadow(c.at, nullptr, 1.0f);
        EXPECT_EQ(m_Drawn.Collect().Tris(), 0) << c.what;
    }
}

TEST_F(DropShadows, ABoneAwayFromTheRootStretchesItsBlobIntoACapAndAFadingTail)
{
    Shine(kDown);
    const Vector3 root(0, 0, 10);
    struct Case
    {
        const char* what;
        f32 lean;      // the bone's distance from the root, along -x
        f32 farAlpha;  // before the distance fade
    };
    const Case cases[] = {
        {"tail longer than the cap", 2.0f, 1.0f - (2.0f - 1.02f) / 10.0f},
        {"very long tail: half", 30.0f, 0.5f},
        {"tail shorter than the cap: half", 0.5f, 0.5f},
    };
    const f32 fade = 0.99f / 0.999f, s = 1.02f;
    for (const Case& c : cases)
    {
        m_World.m_hScene->DropShadow(Vector3(-c.lean, 0, 10), &root, 1.0f);
        const DrawnPrimitives::Tally t = m_Drawn.Collect();
        ASSERT_EQ(t.Tris(), 4) << c.what;
        // Cap (F, E, A, B) then tail (B, A, C, D), u pointing from the blob to the root's spot.
        const Vector3 F = t.tris[0].pos, A = t.tris[2].pos, B = t.tris[5].pos, C = t.tris[8].pos, D = t.tris[11].pos;
        ExpectNear((A + B) * 0.5f, Vector3(-c.lean, 0, 0), 1e-3f);
        EXPECT_NEAR(F.x, -c.lean - s, 1e-3f) << c.what;
        EXPECT_NEAR(C.x, -c.lean + c.lean * s - s, 1e-3f) << c.what;
        EXPECT_NEAR(D.x, C.x, 1e-3f) << c.what;
        EXPECT_NEAR((A - B).Length(), 2 * s, 1e-3f) << c.what;
        for (const int i : {0, 1, 2, 3, 4, 5, 6, 7, 9})
            EXPECT_NEAR(f32(Alpha(t.tris[size_t(i)])), f32(AlphaByte(0.5f * fade)), 1.0f) << c.what << i;
        for (const int i : {8, 10, 11})
            EXPECT_NEAR(f32(Alpha(t.tris[size_t(i)])), f32(AlphaByte(c.farAlpha * fade)), 1.0f) << c.what << i;
    }
    // A root straight above the point leans nowhere: a plain blob.
    m_World.m_hScene->DropShadow(Vector3(0, 0, 5), &root, 1.0f);
    EXPECT_EQ(m_Drawn.Collect().Tris(), 2);
}

// The blobs fall along the lights the scene activated for the entity, straight down from a light
// above it here, whatever was lit last (a light from below, which would drop none).
TEST_F(DropShadows, AnEntityDropsOneBlobPerMarkedBoneOrOneAtItsRoot)
{
    Shine(Vector3(0, 0, 1));
    Handle<Light> light = BaseObject::Construct<Light>();
    light->flags.SetFlags(Light::Positional);
    light->m_BasePose.Pos = Vector3(0, 0, 500); // above the centre of the entity's bounds below
    light->AddToScene(m_World.m_hScene, m_Root.RootID());
    LightListItem lit(light, nullptr);
    Lighter::ActivateLightList(&lit, 1.0f);
    TestSkeleton skeleton(3, {1}, 2.0f);
    Handle<Entity> entity = MakeEntity();
    entity->AddToScene(m_World.m_hScene, m_Root.RootID());
    entity->SetTransform(Pose(Vector3(0, 0, 10), Quat::I), true);
    struct Case
    {
        const char* what;
        std::initializer_list<int> marked;
        int tris;
    };
    const Case cases[] = {
        {"none marked: one plain blob at the root", {}, 2},
        {"the root alone marked: still the root's", {0}, 2},
        {"two bones: two stretched blobs", {1, 2}, 8},
    };
    for (const Case& c : cases)
    {
        MarkOnly(Entity::BONE_DROP_SHADOW, c.marked);
        // Bounds 8 x 6 across: the radius is a quarter of the half-diagonal 5.
        entity->m_Bounds = Box3(-4, -3, 10, 4, 3, 12);
        entity->RenderCheapShadow();
        const DrawnPrimitives::Tally t = m_Drawn.Collect();
        ASSERT_EQ(t.Tris(), c.tris) << c.what;
        if (c.tris == 2)
        {
            ExpectNear((t.tris[0].pos + t.tris[2].pos) * 0.5f, Vector3(0, 0, 0), 1e-3f);
            EXPECT_NEAR((t.tris[1].pos - t.tris[0].pos).Length(), 2 * 1.25f * 1.02f, 1e-3f) << c.what;
        }
    }
    entity->Destroy();
    Lighter::ClearActiveLights();
    light->Destroy();
}
