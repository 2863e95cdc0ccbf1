// The sample level's pool: read back from the level file as the game reads it, with its effects,
// and in the game itself, where the water is built when the pool is seen and freed after the
// frames unseen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Common/scene/VolumeBoxGroup.h"
#include "Common/scene/WaterSet.h"
#include "Common/water/WaterController.h"
#include "Common/water/WaterEffect.h"
#include "Common/water/WaterGeometry.h"
#include "Common/water/WaterMesh.h"
#include "Common/water/WaterPlane.h"
#include "Common/water/WaterVolumeBox.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/SampleDataEngine.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleLevel.h"

namespace Pool = SampleLevel::Water;

namespace
{
constexpr u32 kPoolRoom = 0;
// The pool's water faces: the top, the front and each box's outer end; 11 corner points among
// the 6 planes of the two boxes.
constexpr int kPlanesPerBox = 3;
constexpr u16 kPoolPoints = 11;

Handle<BaseTarget> Collect(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* data)
{
    static_cast<std::vector<Handle<WaterVolumeBox>>*>(data)->push_back(Handle<WaterVolumeBox>(
        static_cast<WaterVolumeBox*>(target.Ptr())));
    return Handle<BaseTarget>();
}

std::vector<Handle<WaterVolumeBox>> PoolBoxes(Scene& scene)
{
    std::vector<Handle<WaterVolumeBox>> boxes;
    scene.ContainObjects(CLASSOF(WaterVolumeBox), &Collect, &boxes, nullptr);
    return boxes;
}
}

TEST(SampleWater, ThePoolIsReadBackWithItsGroupFacesAndNeighbours)
{
    DialogRecorder dialogs;
    SampleDataEngine engine;
    const std::filesystem::path data = SampleDataFolder();
    ASSERT_TRUE(engine.Start(data.c_str()));
    Handle<Scene> scene = SampleDataEngine::LoadLevel(SampleLevel::kName);
    ASSERT_TRUE(scene.IsValid());
    const std::vector<Handle<WaterVolumeBox>> boxes = PoolBoxes(*scene);
    ASSERT_EQ(boxes.size(), size_t(Pool::kBoxes));
    for (const Handle<WaterVolumeBox>& box : boxes)
    {
        EXPECT_EQ(box->SceneRootID(), kPoolRoom);
        EXPECT_NE(box->Controller(), nullptr);
        EXPECT_EQ(box->m_fAmplitude, Pool::kAmplitude);
        ASSERT_NE(box->FaceInfo(Pool::kTopFace), nullptr);
        const ResourceHandle material = box->FaceInfo(Pool::kTopFace)->m_MatState.GetMaterial(0);
        ASSERT_TRUE(material.IsValid());
        EXPECT_STREQ(material->m_pszName, Pool::kMaterial);
        EXPECT_EQ(box->AdjacentCount(), 1);
        EXPECT_NE(box->Adjacent(0), nullptr);
        EXPECT_NE(box->Adjacent(0), box.Ptr());
        EXPECT_EQ(box->VBGroup(), boxes[0]->VBGroup());
        // Lit, and moved by the wave and the noise both boxes list.
        EXPECT_TRUE(box->m_WaterFlags.TestFlags(WaterVolumeBox::WATERBOX_LIT));
        ASSERT_EQ(box->EffectCount(), Pool::kEffects);
        ASSERT_TRUE(box->Effect(0).IsValid() && box->Effect(1).IsValid());
        EXPECT_EQ(box->Effect(0)->m_iType, WaterEffect::KIND_WAVE);
        EXPECT_EQ(box->Effect(1)->m_iType, WaterEffect::KIND_NOISE);
        EXPECT_EQ(box->Effect(0).Ptr(), boxes[0]->Effect(0).Ptr());
        EXPECT_EQ(box->Effect(1)->m_fRadius, Pool::kEffectRadius);
        // The surface stands Pool::kBoxSize.z above the floor; the bounds reach the amplitude beyond.
        EXPECT_EQ(box->CalculateBounds().m_vecMax.z, Pool::kPosition.z + Pool::kBoxSize.z + Pool::kAmplitude);
    }
    EXPECT_EQ(boxes[0]->VBGroup()->BoxCount(), Pool::kBoxes);
    engine.Stop(scene);
}

// The game runs the level under its camera, which sees the pool through the doorway from the
// start: both boxes build their planes and root meshes. After frame 10 the camera is held, in the
// fixed-pose mode, looking the other way along room 1, so the pool is unseen from there on: 51
// frames after it was last drawn its meshes go, and 150 after, the first multiple of 50 beyond
// 100, its planes and points.
TEST(SampleWater, ThePoolIsBuiltWhenSeenAndFreedAfterTheFramesUnseen)
{
    constexpr u32 kTurnAway = 10;
    struct Seen
    {
        u32 frame;
        bool rendered[Pool::kBoxes], constructed[Pool::kBoxes];
        int planes, leaves;
        u16 points;
        u32 lastDrawn; // the frame the pool was last drawn in
    };
    std::vector<Seen> log;
    ActorTraceRunner runner;
    runner.m_onStep = [&](Scene& scene) {
        if (scene.m_nFrame >= kTurnAway)
            SampleDataEngine::HoldView(scene, 1, Vector3(150.0f, 0.0f, 120.0f), 1.45f);
        const std::vector<Handle<WaterVolumeBox>> boxes = PoolBoxes(scene);
        if (boxes.size() != size_t(Pool::kBoxes))
            return;
        Seen seen{scene.m_nFrame, {}, {}, 0, 0, GetCurWaterSet(Handle<Scene>(&scene))->m_pGeom->m_nPoint, 0};
        for (int i = 0; i < Pool::kBoxes; ++i)
        {
            const WaterController& c = *boxes[size_t(i)]->Controller();
            seen.rendered[i] = c.IsRendered();
            seen.constructed[i] = c.IsConstructed();
            seen.lastDrawn = std::max(seen.lastDrawn, c.m_dwLastRenderFrame);
            for (int face = 0; face < WaterController::kFaces; ++face)
                if (const WaterPlane* plane = c.GetPlane(face))
                {
                    ++seen.planes;
                    for (u8 m = 0; m < plane->GetNumMesh(); ++m)
                        seen.leaves += plane->GetMesh(m) ? plane->GetMesh(m)->m_nNode : 0;
                }
        }
        log.push_back(seen);
    };
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--frames", "165", "--fixed-step=0.1"}));
    ASSERT_EQ(runner.Failure(), nullptr);
    ASSERT_FALSE(log.empty());

    // Seen: every plane of both boxes with its two root meshes, drawn in every frame up to the
    // turn.
    const u32 lastDrawn = log.back().lastDrawn;
    EXPECT_EQ(lastDrawn, kTurnAway);
    for (const Seen& s : log)
        if (s.frame > 1 && s.frame <= kTurnAway)
        {
            for (int i = 0; i < Pool::kBoxes; ++i)
                EXPECT_TRUE(s.rendered[i] && s.constructed[i]) << s.frame << " " << i;
            EXPECT_EQ(s.planes, Pool::kBoxes * kPlanesPerBox) << s.frame;
            EXPECT_EQ(s.leaves, 2 * Pool::kBoxes * kPlanesPerBox) << s.frame;
            EXPECT_EQ(s.points, kPoolPoints) << s.frame;
            EXPECT_EQ(s.lastDrawn, s.frame) << s.frame;
        }
    // Unseen: the meshes go 51 frames after the last frame drawn, the planes 150 after.
    u32 meshesGone = 0, planesGone = 0;
    for (const Seen& s : log)
    {
        if (!meshesGone && !s.rendered[0] && !s.rendered[1] && s.frame > lastDrawn)
            meshesGone = s.frame;
        if (!planesGone && !s.constructed[0] && !s.constructed[1] && s.frame > lastDrawn)
        {
            planesGone = s.frame;
            EXPECT_EQ(s.points, 0);
            EXPECT_EQ(s.planes, 0);
        }
        if (meshesGone && !planesGone)
        {
            EXPECT_EQ(s.leaves, 0) << s.frame;
            EXPECT_EQ(s.planes, Pool::kBoxes * kPlanesPerBox) << s.frame;
        }
    }
    EXPECT_EQ(meshesGone, lastDrawn + 51);
    EXPECT_EQ(planesGone, lastDrawn + 150);
}
