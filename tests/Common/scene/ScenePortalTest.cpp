#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "Common/render/Primitives.h"
#include "Common/render/Transformer.h"
#include "tests/Common/scene/GeometryRecordSupport.h"
#include "tests/Common/scene/SceneGraphTestSupport.h"
#include "tests/support/DrawnPrimitives.h"

namespace
{
// A portal 2 x 2 about the origin in the plane z = 0, facing +z, seen from the eye at the origin
// with a field of view of 1 radian; its ramp runs from 0.8 to 0.9.
class ScenePortalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPortal = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
        const Vector3 corners[4] = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0), Vector3(-1, 1, 0)};
        for (int i = 0; i < 4; ++i)
            m_pPortal->m_avCorners[i] = corners[i];
        m_pPortal->m_vPlane = Vector4(0, 0, 1, 0);
        m_pPortal->m_fLodNear = 0.8f;
        m_pPortal->m_fLodFar = 0.9f;
        m_fSavedFov = Transformer::fovX;
        Transformer::fovX = 1.0f;
        Transformer::viewPos = Vector3::Zero;
    }
    void TearDown() override
    {
        Transformer::fovX = m_fSavedFov;
        m_pPortal->DeleteThis();
    }
    // Moves the portal to distance d along z from the eye.
    void At(f32 d)
    {
        for (Vector3& c : m_pPortal->m_avCorners)
            c.z = d;
    }
    ScenePortal* m_pPortal = nullptr;
    f32 m_fSavedFov = 0.0f;
};

// The angular radius of the portal's sphere (radius sqrt 2) at distance d.
f32 DistanceForAngle(f32 angle)
{
    return std::sqrt(2.0f) / std::tan(angle);
}

TEST_F(ScenePortalTest, TheLevelRampsFromOpenToClosedAsThePortalShrinks)
{
    struct Case
    {
        f32 angle;
        f32 lod;
        bool lookThrough;
    };
    const Case cases[] = {
        {0.5f, -3.0f, true},  // large on screen: open
        {0.15f, 0.5f, true},  // fading
        {0.02f, 1.8f, false}, // small: closed
    };
    for (const Case& c : cases)
    {
        At(DistanceForAngle(c.angle));
        EXPECT_EQ(m_pPortal->CalculateLOD(nullptr), c.lookThrough) << c.angle;
        EXPECT_NEAR(m_pPortal->m_fLod, c.lod, 1e-3f) << c.angle;
    }
}

TEST_F(ScenePortalTest, TheSubScenesTransformPlacesThePortal)
{
    Matrix3 m = Matrix3::I;
    m.SetTranslation(Vector3(0, 0, DistanceForAngle(0.15f)));
    EXPECT_TRUE(m_pPortal->CalculateLOD(&m));
    EXPECT_NEAR(m_pPortal->m_fLod, 0.5f, 1e-3f);
}

TEST_F(ScenePortalTest, TheClosedQuadFadesInWithTheLevelFromTheEyesSide)
{
    struct Case
    {
        f32 lod;
        bool drawn;
        u32 alpha; // the alpha byte of its vertices
        bool deferred;
    };
    const Case cases[] = {
        {-0.5f, false, 0, false}, {0.0f, true, 0, true},  {0.5f, true, 127, true},
        {1.0f, true, 254, false}, {3.0f, true, 254, false},
    };
    RecordingRasterBackEnd backEnd;
    DrawnPrimitives drawn;
    ASSERT_TRUE(drawn.Start(backEnd));
    const Vector3 colours[2][4] = {{{0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 0, 0}},
                                   {{0, 0.5f, 0}, {0, 0.5f, 0}, {0, 0.5f, 0}, {0, 0.5f, 0}}};
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 4; ++i)
            m_pPortal->m_aRenderData[side].m_avColour[i] = colours[side][i];
    SceneGraphStateNode::AdvancePass();
    m_pPortal->m_dwVisStamp = SceneGraphStateNode::sm_dwVisibleState;
    for (const Case& c : cases)
    {
        m_pPortal->m_fLod = c.lod;
        m_pPortal->RenderLOD(nullptr);
        EXPECT_EQ(Transformer::sm_aDeferredPrims.Count(), c.drawn && c.deferred ? 2 : 0) << c.lod;
        const DrawnPrimitives::Tally t = drawn.Collect();
        EXPECT_EQ(t.Tris(), c.drawn ? 2 : 0) << c.lod;
        for (const DrawnPrimitives::Vertex& v : t.tris)
            EXPECT_EQ(v.colour, 0x7F000000u | c.alpha) << c.lod;
        EXPECT_TRUE(Primitives::sm_bMaterialBlanking);
    }
    for (const u32 side : {0u, 1u})
    {
        m_pPortal->m_dwFlags = side ? u32(ScenePortal::EYE_IN_FRONT) : 0u;
        m_pPortal->RenderLOD(nullptr);
        const DrawnPrimitives::Tally t = drawn.Collect();
        ASSERT_EQ(t.Tris(), 2);
        EXPECT_EQ(t.tris[0].colour, side ? 0x007F0000u | 254 : 0x7F000000u | 254);
    }
    SceneGraphStateNode::AdvancePass();
    m_pPortal->RenderLOD(nullptr);
    EXPECT_EQ(drawn.Collect().Tris(), 0); // not reached in this pass
    drawn.Stop();
}

TEST_F(ScenePortalTest, TheEyesSideIsRecorded)
{
    m_pPortal->SetEyeSide(Vector3(0, 0, 1));
    EXPECT_TRUE(m_pPortal->m_dwFlags & ScenePortal::EYE_IN_FRONT);
    m_pPortal->SetEyeSide(Vector3(0, 0, -1));
    EXPECT_FALSE(m_pPortal->m_dwFlags & ScenePortal::EYE_IN_FRONT);
    m_pPortal->SetEyeSide(Vector3(5, 5, 0)); // on the plane counts as in front
    EXPECT_TRUE(m_pPortal->m_dwFlags & ScenePortal::EYE_IN_FRONT);
}

TEST_F(ScenePortalTest, OnlyAPortalThatIsOnWithADirectionIsWalked)
{
    const std::pair<u32, bool> cases[] = {{0x1, false}, {0x5, true}, {0x9, true}, {0xC, false}, {0xD, true}};
    for (const auto& [flags, walkable] : cases)
    {
        m_pPortal->m_dwFlags = flags;
        EXPECT_EQ(m_pPortal->Walkable(), walkable) << flags;
    }
}

// The portal in queries: two triangles, each way round for rays.
TEST_F(ScenePortalTest, QueriesMeetThePortalAsTwoTrianglesFromEitherSide)
{
    for (const f32 startZ : {5.0f, -5.0f})
    {
        RayCollisionContext ctx;
        ctx.m_Ray.Start = Vector3(0.5f, 0.5f, startZ);
        ctx.m_Ray.Delta = Vector3(0, 0, -2 * startZ);
        ctx.SetupContext(true);
        EXPECT_TRUE(m_pPortal->Collide(ctx)) << startZ;
        EXPECT_EQ(ctx.m_HitFace.m_nKind & CollisionFace::KIND_PORTAL, u32(CollisionFace::KIND_PORTAL));
        EXPECT_EQ(ctx.m_HitFace.m_pPortal, m_pPortal);
    }
    ContainContext ctx;
    ctx.m_Box = OrientedBoundingBox(Box(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f));
    EXPECT_TRUE(m_pPortal->Contain(ctx));
    ASSERT_EQ(ctx.m_aFaces.Count(), 2); // the centre lies on the shared edge
    EXPECT_EQ(ctx.m_aFaces[1].m_nKind, u32(CollisionFace::KIND_PORTAL));
    EXPECT_EQ(ctx.m_aFaces[1].m_pPortal, m_pPortal);
    ctx.m_aFaces.Clear();
    ctx.m_dwFlags = CollisionContext::ANY_HIT;
    EXPECT_TRUE(m_pPortal->Contain(ctx));
    EXPECT_EQ(ctx.m_aFaces.Count(), 0);
}
}

// A portal's plane or corner that is not finite or lies beyond any level's reach refuses the
// record with the reason.
TEST_F(ScenePortalTest, ACornerOrPlaneOutOfReachIsRefused)
{
    for (f32* value : {&m_pPortal->m_avCorners[2].y, &m_pPortal->m_vPlane.w})
    {
        const f32 kept = *value;
        *value = 6e31f;
        const Bytes chunk = WriteLevel(0, [&](Archive& ar) { m_pPortal->SceneFrustum::Serialize(ar); });
        *value = kept;
        auto* read = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
        DialogRecorder dialogs;
        EXPECT_FALSE(ReadLevel(chunk, 0, [&](Archive& ar) { read->SceneFrustum::Serialize(ar); }));
        EXPECT_TRUE(dialogs.Saw("Bad coordinate (not finite or too far out) in level geometry"));
        read->DeleteThis();
    }
}

namespace
{
// A change to the fixture's portal, and whether the reader refuses the portal after it.
struct PortalChange
{
    const char* name;
    std::function<void(ScenePortal&)> change;
    bool bRefused;
};

// Writes the portal's record (level record, or its plane and corners only), reads it into a new
// portal and gives the archive's reason for failing ("" when it read).
std::string PortalReadBack(ScenePortal& portal, bool bFrustumOnly)
{
    const auto serialize = [bFrustumOnly](ScenePortal& p, Archive& ar) {
        if (bFrustumOnly)
            p.SceneFrustum::Serialize(ar);
        else
            p.Serialize(ar);
    };
    const Bytes chunk = WriteLevel(0, [&](Archive& ar) { serialize(portal, ar); });
    auto* read = static_cast<ScenePortal*>(Scene::CreateObject(CLASS_SCENE_PORTAL));
    std::string reason;
    ReadLevel(chunk, 0, [&](Archive& ar) {
        serialize(*read, ar);
        reason = ar.FailureReason() ? ar.FailureReason() : "";
    });
    read->DeleteThis();
    return reason;
}
}

// The walk tells the eye's side by the plane and frames its view through the corners, and objects
// cross where the quad's triangles lie: corners that are not a convex quad on the plane, wound
// about its unit normal, refuse the record, the portal named by its centre. The same quad from
// another first corner, a corner off the plane by no more than rounding, or another convex quad
// on another plane is read.
TEST_F(ScenePortalTest, CornersThatAreNoFlatQuadOnThePlaneAreRefused)
{
    const PortalChange rows[] = {
        {"the normal turned round", [](ScenePortal& p) { p.m_vPlane = Vector4(0, 0, -1, 0); }, true},
        {"a normal of no length", [](ScenePortal& p) { p.m_vPlane = Vector4(0, 0, 0, 0); }, true},
        {"a normal of length 2", [](ScenePortal& p) { p.m_vPlane = Vector4(0, 0, 2, 0); }, true},
        {"the plane tilted", [](ScenePortal& p) { p.m_vPlane = Vector4(0.6f, 0, 0.8f, 0); }, true},
        {"a corner off the plane", [](ScenePortal& p) { p.m_avCorners[0].z = -0.5f; }, true},
        {"the corners crossed", [](ScenePortal& p) { std::swap(p.m_avCorners[2], p.m_avCorners[3]); }, true},
        {"the corners wound the other way", [](ScenePortal& p) { std::swap(p.m_avCorners[1], p.m_avCorners[3]); }, true},
        {"two corners at one place", [](ScenePortal& p) { p.m_avCorners[3] = p.m_avCorners[2]; }, true},
        {"another first corner",
         [](ScenePortal& p) { std::rotate(p.m_avCorners, p.m_avCorners + 1, p.m_avCorners + 4); }, false},
        {"a corner off the plane by rounding", [](ScenePortal& p) { p.m_avCorners[1].z = 1.0e-4f; }, false},
        {"another convex quad on the plane z = 5",
         [](ScenePortal& p) {
             for (Vector3& c : p.m_avCorners)
                 c.z = 5.0f;
             p.m_avCorners[2] = Vector3(3.0f, 2.0f, 5.0f);
             p.m_vPlane.w = -5.0f;
         },
         false},
    };
    ASSERT_EQ(PortalReadBack(*m_pPortal, true), "");
    for (const PortalChange& row : rows)
    {
        SCOPED_TRACE(row.name);
        Vector3 corners[4];
        std::copy(m_pPortal->m_avCorners, m_pPortal->m_avCorners + 4, corners);
        const Vector4 plane = m_pPortal->m_vPlane;
        row.change(*m_pPortal);
        const std::string expected = "the corners of " + m_pPortal->IdentityText() +
                                     " are not a convex quad on its plane, wound about its normal";
        DialogRecorder dialogs;
        EXPECT_EQ(PortalReadBack(*m_pPortal, true), row.bRefused ? expected : "");
        EXPECT_EQ(dialogs.Saw("Portal or occluder that is not a flat quad on its plane in scene archive"), row.bRefused);
        std::copy(corners, corners + 4, m_pPortal->m_avCorners);
        m_pPortal->m_vPlane = plane;
    }
}

// The level is (lod - LOD near) / (LOD far - LOD near): a LOD near that is not finite or beyond
// reach (every level rounds to 1, the portal never opens), a LOD far that is no number or a ramp of
// no length refuses the record; a LOD far on either side of LOD near, however far, is read.
TEST_F(ScenePortalTest, ARampThatGivesNoLevelIsRefused)
{
    constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN(), kInf = std::numeric_limits<f32>::infinity();
    const struct
    {
        f32 fNear, fFar;
        bool bRefused;
    } rows[] = {
        {kNaN, 0.9f, true},     {0.8f, kNaN, true},      {kInf, 0.9f, true},   {-kInf, 0.9f, true},
        {-1.0e30f, 0.9f, true}, {1.0e30f, 0.9f, true},   {0.9f, 0.9f, true},   {0.0f, 0.0f, true},
        {-1.0f, 0.9f, false},   {0.0f, 2.0f, false},     {-1.0e6f, 1.0e6f, false}, {0.9f, 0.0f, false},
        {0.9f, -1.0f, false},   {0.9f, kInf, false},     {0.9f, -kInf, false}, {0.9f, -1.0e30f, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.fNear << " to " << row.fFar);
        m_pPortal->m_fLodNear = row.fNear;
        m_pPortal->m_fLodFar = row.fFar;
        const std::string expected = "the level-of-detail ramp of " + m_pPortal->IdentityText() +
                                     " is not a number, starts too far out or has no length";
        DialogRecorder dialogs;
        EXPECT_EQ(PortalReadBack(*m_pPortal, false), row.bRefused ? expected : "");
    }
}
