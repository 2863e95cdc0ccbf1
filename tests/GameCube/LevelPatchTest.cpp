// The sample level's mound, a patch surface on the floor of room 1, in the level the program
// loads from the sample data set: rays from above land on the curved surface (and on its lifted
// overlay), rays beside it on the floor, and a box on its top gathers its triangles.

#include <gtest/gtest.h>

#include "Common/effects/ContainContext.h"
#include "Common/effects/RayCollisionContext.h"
#include "tests/GameCube/GXBackEndTestSupport.h"
#include "tests/support/SampleDataEngine.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr u32 kRoom1 = 1;
// The mound's corner, from which it covers 120 x 120.
constexpr float kX0 = SampleLevel::kMoundX, kY0 = SampleLevel::kMoundY;

class SampleLevelMound : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path data = SampleDataFolder();
        ASSERT_TRUE(m_Engine.Start(data.c_str()));
        m_hScene = SampleDataEngine::LoadLevel(SampleLevel::kName);
        ASSERT_TRUE(m_hScene.IsValid());
    }
    void TearDown() override { m_Engine.Stop(m_hScene); }

    // The height where a ray straight down at (x, y) first meets the level; -1 when it meets nothing.
    f32 HeightAt(f32 x, f32 y)
    {
        RayCollisionContext ctx;
        ctx.m_Ray.Start = Vector3(x, y, 150.0f);
        ctx.m_Ray.Delta = Vector3(0.0f, 0.0f, -200.0f);
        ctx.SetupContext(true);
        if (!m_hScene->CollideRoot(ctx, kRoom1, true))
            return -1.0f;
        ctx.CalcHitPoint();
        return ctx.m_vHitPoint.z;
    }

    SampleDataEngine m_Engine;
    Handle<Scene> m_hScene;
};
}

TEST_F(SampleLevelMound, RaysLandOnTheCurvedSurface)
{
    // At parameter (1/4, 1/4) of the mound, a vertex of the query grid: 30 (9/16)^2 up.
    EXPECT_NEAR(HeightAt(kX0 + 30.0f, kY0 + 30.0f), 30.0f * 0.5625f * 0.5625f, 1e-3f);
    // The mound's middle: 30 (3/4)^2.
    EXPECT_NEAR(HeightAt(kX0 + 60.0f, kY0 + 60.0f), 30.0f * 0.75f * 0.75f, 1e-3f);
    // Its lifted quarter stands above the mirror point of the plain quarter.
    EXPECT_GT(HeightAt(kX0 + 90.0f, kY0 + 90.0f), HeightAt(kX0 + 30.0f, kY0 + 30.0f) + 1.0f);
    // Beside the mound: the floor.
    EXPECT_NEAR(HeightAt(kX0 + 180.0f, kY0 + 160.0f), 0.0f, 1e-3f);
}

TEST_F(SampleLevelMound, ABoxOnItsTopGathersItsTriangles)
{
    ContainContext ctx;
    ctx.m_Box.m = Matrix3::I;
    ctx.m_Box.m.SetTranslation(Vector3(kX0 + 60.0f, kY0 + 60.0f, 30.0f * 0.75f * 0.75f));
    ctx.m_Box.size = Vector3(5.0f, 5.0f, 2.0f);
    ASSERT_TRUE(m_hScene->ContainRoot(ctx, kRoom1, true));
    ASSERT_GT(ctx.m_aFaces.Count(), 0);
    for (int f = 0; f < ctx.m_aFaces.Count(); ++f)
        for (const Vector3& corner : ctx.m_aFaces[f].m_aVertex)
            EXPECT_GT(corner.z, 10.0f) << f;
}
