// Water points: summed and clamped heights, the virtual fade, positions blended from parents,
// the store's dense slots and the projection of every point.
#include <gtest/gtest.h>

#include <cfloat>

#include "Common/render/Transformer.h"
#include "tests/Common/water/WaterTestSupport.h"

using namespace WaterTest;

namespace
{
// A drawn box at x0 = 0 whose top plane's corner 0 lies at (0, 0, 1), with effects of the
// heights given reaching that corner only.
class WaterPoints : public testing::Test
{
protected:
    WaterPoint& Corner(std::initializer_list<f32> heights)
    {
        m_hBox = m_world.AddBox(0);
        for (const f32 h : heights)
            AddEffect(*m_hBox, new ConstantHeight(Vector3(0, 0, 1), 0.5f, h));
        m_world.SeeInFrame(1, {m_hBox.Ptr()});
        return *m_hBox->Controller()->GetPlane(5)->GetCorner(0);
    }

    WaterWorld m_world;
    Handle<WaterVolumeBox> m_hBox;
};
}

TEST_F(WaterPoints, HeightsAreSummedAndClampedToTheAmplitude)
{
    const struct
    {
        std::vector<f32> heights;
        f32 amplitude, height;
    } rows[] = {
        {{}, 100, 0},          {{30, -30}, 0, 0},     {{80, 50}, 100, 100},
        {{-150}, 100, -100},   {{2.5f, 1}, 100, 3.5f},
    };
    for (const auto& row : rows)
    {
        WaterWorld world;
        const Handle<WaterVolumeBox> box = world.AddBox(0);
        box->m_fAmplitude = row.amplitude;
        for (const f32 h : row.heights)
            AddEffect(*box, new ConstantHeight(Vector3(0, 0, 1), 0.5f, h));
        world.SeeInFrame(1, {box.Ptr()});
        WaterPoint& corner = *box->Controller()->GetPlane(5)->GetCorner(0);
        EXPECT_EQ(corner.GetEffectCount(), row.heights.size());
        f32 height = -1.0f;
        corner.Simulate(0.5f, height, true);
        EXPECT_EQ(height, row.height) << row.heights.size();
        EXPECT_FALSE(corner.TestFlags(WaterPoint::POINT_SIM_NORMAL_DIRTY));
        corner.Simulate(0.5f, corner.m_fHeight, false);
        EXPECT_TRUE(corner.TestFlags(WaterPoint::POINT_SIM_POS_DIRTY | WaterPoint::POINT_SIM_NORMAL_DIRTY));
        // The point moves along its rest normal (up, on a lone top face).
        EXPECT_EQ(corner.GetBlendSimPosition().z, 1.0f + row.height);
    }
}

TEST_F(WaterPoints, AnEffectSlotKeepsAHeapPointerWhole)
{
    WaterPoint& corner = Corner({4.0f});
    // The record keeps a heap block in the slot and gives its height only when it reads it back.
    f32 height = 0.0f;
    corner.Simulate(0.0f, height, true);
    EXPECT_EQ(height, 4.0f);
    static_assert(sizeof(WaterEffectSlot) >= sizeof(void*));
}

TEST_F(WaterPoints, AVirtualPointSitsBetweenItsParentsAndFadesInOverSixtyThreeSteps)
{
    WaterPoint& a = Corner({});
    WaterPoint& b = *m_hBox->Controller()->GetPlane(5)->GetCorner(2);
    a.m_fHeight = 2.0f;
    b.m_fHeight = 4.0f;
    a.SetFlags(WaterPoint::POINT_SIM_POS_DIRTY);
    b.SetFlags(WaterPoint::POINT_SIM_POS_DIRTY);
    AddEffect(*m_hBox, new ConstantHeight(Vector3(0.5f, 0.5f, 1), 0.1f, 9.0f));
    WaterPoint mid(m_hBox->Controller()->GetPlane(5), Vector3(0.5f, 0.5f, 1), &a, &b);
    mid.m_vNormal = Vector3(0, 0, 1);
    EXPECT_TRUE(mid.IsVirtual());
    EXPECT_EQ(mid.GetEffectCount(), 0);
    EXPECT_EQ(mid.GetBlendSimPosition().z, 4.0f); // the mean of 3 and 5
    EXPECT_EQ(mid.GetBlendSimPosition().x, 0.5f);

    mid.Virtualize(false);
    EXPECT_EQ(mid.m_iVirtualBlend, 1);
    EXPECT_EQ(mid.GetEffectCount(), 1);
    for (int step = 0; step < 61; ++step)
        mid.Update();
    EXPECT_EQ(mid.m_iVirtualBlend, 62);
    EXPECT_TRUE(mid.IsPhaseIn());
    mid.Update();
    EXPECT_EQ(mid.m_iVirtualBlend, 63);
    EXPECT_FALSE(mid.IsPhaseIn());
    mid.Virtualize(false); // already real: nothing
    EXPECT_FALSE(mid.IsPhaseIn());

    // Fading out, reversed halfway, goes on from where it is.
    mid.Virtualize(true);
    for (int step = 0; step < 30; ++step)
        mid.Update();
    EXPECT_EQ(mid.m_iVirtualBlend, 33);
    mid.Virtualize(false);
    mid.Update();
    EXPECT_EQ(mid.m_iVirtualBlend, 34);
    mid.Virtualize(true);
    for (int step = 0; step < 34; ++step)
        mid.Update();
    EXPECT_TRUE(mid.IsVirtual());
    EXPECT_FALSE(mid.IsPhaseOut());
    EXPECT_EQ(mid.GetEffectCount(), 0); // faded out, it lets its effects go
}

TEST_F(WaterPoints, TheStoreStaysDenselyPacked)
{
    Corner({});
    WaterGeometry& store = m_world.Store();
    ASSERT_EQ(store.m_nPoint, 4);
    WaterPoint* points[4];
    for (u16 i = 0; i < 4; ++i)
        points[i] = store.m_pPoint[i];
    WaterPoint extra(nullptr, Vector3::Zero, nullptr, nullptr);
    ASSERT_TRUE(store.AddPoint(&extra));
    EXPECT_EQ(extra.GetIndex(), 4);
    store.RemovePoint(points[1]);
    EXPECT_EQ(store.m_pPoint[1], &extra);
    EXPECT_EQ(extra.GetIndex(), 1);
    store.RemovePoint(&extra); // now in a middle slot
    EXPECT_EQ(store.m_pPoint[1], points[3]);
    EXPECT_EQ(points[3]->GetIndex(), 1);
    ASSERT_TRUE(store.AddPoint(points[1]));
    store.RemovePoint(points[1]); // the last slot
    EXPECT_EQ(store.m_nPoint, 3);
    ASSERT_TRUE(store.AddPoint(points[1]));
}

TEST_F(WaterPoints, EveryPointIsProjectedWithTheLargestFloatForAPointOnTheCameraPlane)
{
    WaterPoint& corner = Corner({});
    WaterGeometry& store = m_world.Store();
    const Matrix4 saved = Transformer::model2screen;
    // x' = x, y' = y, z' = z, w' = 2x - 1: the corner at x = 0 gets w' = -1, those at x = 1 w' = 1,
    // and a point at x = 0.5 lies on the camera plane.
    Matrix4& m = Transformer::model2screen;
    m = Matrix4{};
    m.m11 = m.m22 = m.m33 = 1.0f;
    m.m41 = 2.0f;
    m.m44 = -1.0f;
    WaterPoint half(corner.GetPlane(), Vector3(0.5f, 0, 1), nullptr, nullptr);
    for (u16 i = 0; i < store.m_nPoint; ++i)
        store.m_pPoint[i]->m_iRenderStamp = 7;
    store.PreRenderPass();
    const ProjectedVertex& p = Transformer::projBuff[corner.GetIndex()];
    EXPECT_EQ(p.z, 1.0f);
    EXPECT_EQ(p.w, -1.0f);
    EXPECT_EQ(p.rhw, -1.0f);
    EXPECT_EQ(Transformer::projBuff[half.GetIndex()].rhw, FLT_MAX);
    EXPECT_EQ(corner.m_iRenderStamp, 0);
    EXPECT_TRUE(corner.TestFlags(WaterPoint::POINT_ENV_TEX_DIRTY));
    Transformer::model2screen = saved;
}
