/*
 * Drives ray queries through Scene::Collide and the TestObject ball's physics against a Floor that
 * counts how often it is asked. SetUp builds a new scene holding the floor and the ball for each
 * test. TearDown destroys the ball, the floor and the scene, then expects the DialogRecorder to
 * have stayed quiet. Rays come from Ray(), which offers every object and sets the context up. The
 * ball tests cover bounce and friction, coming to rest, free fall under the speed limit, the
 * material it hit, its colour by state, and its bounds.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Common/effects/RayCollisionContext.h"
#include "Common/effects/TestObject.h"
#include "Common/math/Color.h"
#include "Common/render/FaceListSupport.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Scene.h"
#include "tests/Common/object/SceneTestSupport.h"
#include "tests/support/DrawnPrimitives.h"

namespace
{
// A floor of two triangles at z = 0, facing up, 2000 wide about the origin, with bounds a little
// larger; it counts the rays it is asked about.
class Floor : public BaseObject
{
public:
    static inline const Class StaticClass = TestClass(2991, "Floor", CLASSOF(BaseObject));
    const Class* DynamicClass() const override { return &StaticClass; }
    // The bounds reach 1100 while the triangles stop at 1000, so a ray at x = 1050 lies inside the
    // bounds and misses both triangles.
    AxisAlignedBoundingBox CalculateBounds() override { return {Vector3(-1100, -1100, -1), Vector3(1100, 1100, 0)}; }
    bool Collide(RayCollisionContext& ctx) override
    {
        ++m_nAsked;
        const Vector3 a(-1000, -1000, 0), b(1000, -1000, 0), c(1000, 1000, 0), d(-1000, 1000, 0);
        CollisionFace* pFace = nullptr;
        // The triangle test is a member-function pointer on the context, and both triangles are
        // tried without a short cut. The square's diagonal a-c is shared by both triangles.
        const bool bFirst = (ctx.*ctx.m_pfnTriTest)(a, b, c, &pFace);
        const bool bSecond = (ctx.*ctx.m_pfnTriTest)(a, c, d, &pFace);
        if (bFirst || bSecond)
            ctx.m_HitFace.m_MaterialState.SetMaterial(0, m_hMaterial);
        return bFirst || bSecond;
    }

    int m_nAsked = 0;
    ResourceHandle m_hMaterial; // the surface's first material
};

// A scene holding the floor and a test ball of radius 1.
class SceneCollideTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_hScene = Scene::Create();
        m_hFloor = BaseObject::Construct<Floor>();
        m_hFloor->AddToScene(m_hScene, 0);
        m_hBall = BaseObject::Create(CLASS_TEST_OBJECT);
        ASSERT_TRUE(m_hBall.IsValid());
        m_hBall->AddToScene(m_hScene, 0);
    }
    void TearDown() override
    {
        m_hBall->Destroy();
        m_hFloor->Destroy();
        m_hScene->Destroy();
        // gtest builds the streamed message only on failure, so front() is read only when some
        // dialog was recorded.
        EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front();
    }

    TestObject& Ball() const { return static_cast<TestObject&>(*m_hBall); }
    void PlaceBall(const Vector3& at, const Vector3& velocity)
    {
        Ball().SetPosition(at);
        Ball().m_vVelocity = velocity;
    }

    // A ray from start along delta with every object offered, reset masks.
    static RayCollisionContext Ray(const Vector3& start, const Vector3& delta)
    {
        RayCollisionContext ctx;
        ctx.m_Ray.Start = start;
        ctx.m_Ray.Delta = delta;
        ctx.CollideAllObjects();
        // SetupContext computes the context's flags from the masks, including NO_MASKS, so it runs
        // after the objects are offered.
        ctx.SetupContext(true);
        return ctx;
    }

    DialogRecorder m_dialogs;
    Handle<Scene> m_hScene;
    Handle<Floor> m_hFloor;
    Handle<BaseObject> m_hBall;
};
}

TEST_F(SceneCollideTest, QueriesThatCannotHitAreRefusedBeforeTheWalk)
{
    const struct
    {
        const char* what;
        Vector3 start, delta;
        u32 required, accepted, rejected;
        bool bCallback;
        int asked;
        bool hit;
    } cases[] = {
        {"a ray down through the floor", {0, 0, 5}, {0, 0, -10}, 0, ~0u, 0, true, 1, true},
        {"a ray too short", {0, 0, 0.05f}, {0, 0, -0.099f}, 0, ~0u, 0, true, 0, false},
        {"required and rejected share a bit", {0, 0, 5}, {0, 0, -10}, 1, ~0u, 1, true, 0, false},
        {"everything accepted is rejected", {0, 0, 5}, {0, 0, -10}, 0, 6, 7, true, 0, false},
        {"no object callback: geometry only", {0, 0, 5}, {0, 0, -10}, 0, ~0u, 0, false, 0, false},
        {"past the floor: offered, its own test says no", {5000, 0, 5}, {0, 0, -10}, 0, ~0u, 0, true, 1, false},
        {"the floor's bounds, not its triangles", {1050, 0, 5}, {0, 0, -10}, 0, ~0u, 0, true, 1, false},
    };
    for (const auto& c : cases)
    {
        RayCollisionContext ctx = Ray(c.start, c.delta);
        ctx.m_dwRequired = c.required;
        ctx.m_dwAccepted = c.accepted;
        ctx.m_dwRejected = c.rejected;
        if (!c.bCallback)
            ctx.m_pfnCallback = nullptr;
        m_hFloor->m_nAsked = 0;
        EXPECT_EQ(m_hScene->Collide(ctx, Handle<BaseObject>()), c.hit) << c.what;
        EXPECT_EQ(m_hFloor->m_nAsked, c.asked) << c.what;
    }
}

TEST_F(SceneCollideTest, MasksAtTheirResetValuesAreSkipped)
{
    RayCollisionContext ctx = Ray(Vector3(0, 0, 5), Vector3(0, 0, -10));
    EXPECT_TRUE(m_hScene->Collide(ctx, Handle<BaseObject>()));
    EXPECT_TRUE(ctx.m_dwFlags & CollisionContext::NO_MASKS);
    // NO_MASKS is recomputed only by SetupContext, so it is called again after the required mask
    // changes.
    ctx.m_dwRequired = 2;
    ctx.SetupContext(true);
    m_hScene->Collide(ctx, Handle<BaseObject>());
    EXPECT_FALSE(ctx.m_dwFlags & CollisionContext::NO_MASKS);
}

// One step with no time passing, so that the velocity meets the floor exactly as given.
TEST_F(SceneCollideTest, BallBounceAndFriction)
{
    const struct
    {
        const char* what;
        Vector3 before, after;
        u32 flags;
    } cases[] = {
        {"normal speed 5.0 bounces back at 2.5", {0, 0, -5}, {0, 0, 2.5f}, TestObject::BALL_HIT},
        {"normal speed 4.9 stops: at rest", {0, 0, -4.9f}, {0, 0, 0}, TestObject::BALL_HIT | TestObject::BALL_AT_REST},
        {"along 30, normal 2: friction leaves 10", {30, 0, -2}, {10, 0, 0}, TestObject::BALL_HIT | TestObject::BALL_AT_REST},
        {"along 30, normal 4: the slide stops", {30, 0, -4}, {0, 0, 0}, TestObject::BALL_HIT | TestObject::BALL_AT_REST},
        {"along 100, normal 8: bounce and 80 less", {0, 100, -8}, {0, 20, 4}, TestObject::BALL_HIT},
    };
    for (const auto& c : cases)
    {
        Ball().m_dwBallFlags = 0;
        // The ball starts 0.05 above the floor, less than its radius of 1. The checks below expect
        // it left one radius back from the hit and higher than it started.
        const Vector3 p0(0, 0, 0.05f);
        PlaceBall(p0, c.before);
        Ball().Animate(0.0f);
        EXPECT_NEAR(Ball().m_vVelocity.x, c.after.x, 1e-4f) << c.what;
        EXPECT_NEAR(Ball().m_vVelocity.y, c.after.y, 1e-4f) << c.what;
        EXPECT_NEAR(Ball().m_vVelocity.z, c.after.z, 1e-4f) << c.what;
        EXPECT_EQ(Ball().m_dwBallFlags, c.flags) << c.what;
        EXPECT_NEAR(Ball().m_vHitNormal.z, 1.0f, 1e-5f) << c.what;
        EXPECT_NEAR(Ball().m_vHitPoint.z, 0.0f, 1e-5f) << c.what;
        // The ball is left one radius back from the hit along its sweep.
        EXPECT_NEAR((Ball().m_vPosition - Ball().m_vHitPoint).Length(), 1.0f, 1e-4f) << c.what;
        EXPECT_GT(Ball().m_vPosition.z, p0.z) << c.what;
    }
}

// Dropped from 50 with steps short enough for gravity to add less than the rest speed per step:
// it bounces lower each time, never sinks into the floor, and comes to rest on it.
TEST_F(SceneCollideTest, BallDroppedOnTheFloorComesToRest)
{
    PlaceBall(Vector3(3, 4, 50), Vector3::Zero);
    bool bRested = false;
    for (int i = 0; i < 5000; ++i)
    {
        // A step of 0.004 adds 981 · 0.004 = 3.924 to the speed, below the rest speed of 5, so a
        // landing after one step can end at rest.
        Ball().Animate(0.004f);
        ASSERT_GE(Ball().m_vPosition.z, 1.0f - 1e-3f) << i;
        bRested = bRested || (Ball().m_dwBallFlags & TestObject::BALL_AT_REST);
    }
    EXPECT_TRUE(bRested);
    EXPECT_TRUE(Ball().m_dwBallFlags & TestObject::BALL_AT_REST);
    EXPECT_NEAR(Ball().m_vPosition.z, 1.0f, 1e-3f);
    EXPECT_NEAR(Ball().m_vPosition.x, 3.0f, 1e-3f);
    EXPECT_EQ(Ball().m_vVelocity.Length(), 0.0f);
}

// With nothing below, the ball moves by its velocity alone each step and stays under the speed
// limit.
TEST_F(SceneCollideTest, BallFallingFreely)
{
    // x = 5000 is beyond the floor's bounds, so there is nothing below the ball.
    PlaceBall(Vector3(5000, 0, 0), Vector3::Zero);
    Ball().Animate(0.1f);
    // The expected -9.81 is velocity 981 · 0.1 = 98.1 added first, then moved by 98.1 · 0.1.
    EXPECT_NEAR(Ball().m_vPosition.z, -9.8100006f, 1e-4f);
    EXPECT_EQ(Ball().m_dwBallFlags, 0u);
    for (int i = 0; i < 100; ++i)
    {
        const Vector3 p0 = Ball().m_vPosition;
        Ball().Animate(0.1f);
        // The small tolerance allows for float error once the speed is clamped at kMaxSpeed.
        EXPECT_LE(Ball().m_vVelocity.Length(), TestObject::kMaxSpeed + 1e-2f) << i;
        EXPECT_NEAR((Ball().m_vPosition - p0).Length(), Ball().m_vVelocity.Length() * 0.1f, 1e-2f) << i;
    }
    EXPECT_NEAR(Ball().m_vVelocity.Length(), TestObject::kMaxSpeed, 1e-2f);
    EXPECT_EQ(Ball().m_dwBallFlags, 0u);
}

TEST_F(SceneCollideTest, BallKeepsTheMaterialItHit)
{
    G_ResourceDirectory.Init();
    // The tree with id 8003 must exist before NewDynamic can make a resource in it.
    G_ResourceDirectory.NewResourceTree(8003, "Materials", 0);
    m_hFloor->m_hMaterial = G_ResourceDirectory.NewDynamic(8003, "floor.mat");
    PlaceBall(Vector3(0, 0, 0.5f), Vector3(0, 0, -10));
    Ball().Animate(0.0f);
    EXPECT_TRUE(Ball().m_hHitMaterial == m_hFloor->m_hMaterial);
    EXPECT_TRUE(Ball().m_hHitMaterial.IsValid());
    // Both handles are emptied before the directory is terminated.
    Ball().m_hHitMaterial.SetHandle(nullptr);
    m_hFloor->m_hMaterial.SetHandle(nullptr);
    G_ResourceDirectory.Terminate();
}

TEST_F(SceneCollideTest, BallColourShowsItsState)
{
    const struct
    {
        u32 flags;
        Vector3 colour;
    } cases[] = {
        {0, StdColor::Green},
        {TestObject::BALL_HIT, StdColor::Blue},
        {TestObject::BALL_AT_REST, StdColor::Red},
        {TestObject::BALL_HIT | TestObject::BALL_AT_REST, StdColor::Red},
    };
    RecordingRasterBackEnd backEnd;
    DrawnPrimitives drawn;
    ASSERT_TRUE(drawn.Start(backEnd));
    Ball().SetPosition(Vector3(1, 2, 3));
    Ball().m_fRadius = 4.0f;
    for (const auto& c : cases)
    {
        Ball().m_dwBallFlags = c.flags;
        Ball().Render();
        // A sphere of radius 4 about the model origin, placed at the ball.
        const Vector3 at = Transformer::model2world.GetTranslation();
        EXPECT_EQ(XYZ(at), XYZ(Vector3(1, 2, 3))) << c.flags;
        const DrawnPrimitives::Tally t = drawn.Collect();
        ASSERT_EQ(t.Tris(), 8) << c.flags;
        float reach = 0.0f;
        for (const DrawnPrimitives::Vertex& v : t.tris)
        {
            // Vertices are in model space, so the farthest one from the origin gives the radius of
            // 4 set above.
            reach = std::max(reach, v.pos.Length());
            EXPECT_EQ(v.colour, FaceListSupport::PackColour(Vector4(c.colour.x, c.colour.y, c.colour.z,
                                                                    StdColor::kFull)))
                << c.flags;
        }
        EXPECT_NEAR(reach, 4.0f, 1e-5f) << c.flags;
    }
    drawn.Stop();
}

TEST_F(SceneCollideTest, BallHasNoExtentAndOneTypeOfRecord)
{
    Ball().SetPosition(Vector3(7, 8, 9));
    // The bounds have no extent: both corners equal the position just set.
    EXPECT_EQ(XYZ(Ball().m_Bounds.m_vecMin), XYZ(Vector3(7, 8, 9)));
    EXPECT_EQ(XYZ(Ball().m_Bounds.m_vecMax), XYZ(Vector3(7, 8, 9)));
    EXPECT_TRUE(Ball().IsA(CLASSOF(P_Object)));
    EXPECT_STREQ(Ball().DynamicClass()->m_pszDescription, "TestObject!");
}
