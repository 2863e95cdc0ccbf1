// Rays against water and the surface tracking of floating things: rays from above, from below and
// grazing a surface that moves, the coarse and first-hit queries, the face a hit fills in, weights
// of positions over a mesh, surface queries, and tracks on a wave of known height.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/effects/RayCollisionContext.h"
#include "Common/scene/Scene.h"
#include "Common/water/WaterTrack.h"
#include "tests/Common/effects/RayTestSupport.h"
#include "tests/Common/water/WaterTestSupport.h"
#include "tests/support/LogLines.h"

using namespace WaterTest;

namespace
{
constexpr u32 kCoarse = 0x2000;
constexpr u32 kBlends = 0x10;

// One box's top (x 0 to 1, y 0 to 1, z = 1), drawn, its surface raised by a constant effect
// reaching the whole face, or only corner 2 at (1, 1).
class WaterRays : public testing::Test
{
protected:
    WaterRays()
    {
        m_hBox = m_world.AddBox(0);
        m_pAll = &AddEffect(*m_hBox, new ConstantHeight(Vector3(0.5f, 0.5f, 1), 2.0f, 0.0f));
        m_pCorner = &AddEffect(*m_hBox, new ConstantHeight(Vector3(1, 1, 1), 0.5f, 0.0f));
        m_world.SeeInFrame(1, {m_hBox.Ptr()});
    }
    ~WaterRays() override { EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front(); }

    WaterPlane& Plane() { return *m_hBox->Controller()->GetPlane(5); }
    // The surface moves: the heights given, then one simulation step at the time.
    void Move(f32 all, f32 corner, f32 time = 1.0f)
    {
        m_pAll->m_fHeight = all;
        m_pCorner->m_fHeight = corner;
        m_world.Store().Simulate(time);
    }
    bool Hit(RayCollisionContext& ctx) { return m_hBox->Collide(ctx); }
    // The face's first layer made a two-sided material.
    void TwoSided()
    {
        m_hMaterial = G_ResourceDirectory.NewDynamic(Material::kClassID, nullptr);
        NonConstResourcePtr<Material> material(m_hMaterial);
        material->m_dwFlags |= Material::DoubleSided;
        m_hBox->m_apFace[5]->m_MatState.SetMaterial(0, m_hMaterial);
    }

    DialogRecorder m_dialogs;
    MaterialTree m_tree;
    ResourceHandle m_hMaterial;
    WaterWorld m_world;
    Handle<WaterVolumeBox> m_hBox;
    ConstantHeight* m_pAll;
    ConstantHeight* m_pCorner;
};
}

TEST_F(WaterRays, RaysFromAboveMeetTheSurfaceWhereItIsNowAndAtRestWhenCoarse)
{
    Move(0.5f, 0.0f);
    RayCollisionContext down = RayFrom(Vector3(0.3f, 0.4f, 5), Vector3(0, 0, -10));
    ASSERT_TRUE(Hit(down));
    EXPECT_FLOAT_EQ(down.m_fHitT, (5.0f - 1.5f) / 10.0f);
    RayCollisionContext coarse = RayFrom(Vector3(0.3f, 0.4f, 5), Vector3(0, 0, -10), kCoarse);
    ASSERT_TRUE(Hit(coarse));
    EXPECT_FLOAT_EQ(coarse.m_fHitT, (5.0f - 1.0f) / 10.0f);
    // Past the face's edge, nothing.
    RayCollisionContext beside = RayFrom(Vector3(1.3f, 0.4f, 5), Vector3(0, 0, -10));
    EXPECT_FALSE(Hit(beside));
}

TEST_F(WaterRays, RaysFromBelowHitOnlyTwoSidedWaterOnItsBackFace)
{
    RayCollisionContext up = RayFrom(Vector3(0.3f, 0.4f, -5), Vector3(0, 0, 10));
    EXPECT_FALSE(Hit(up));
    TwoSided();
    for (const u32 coarse : {0u, kCoarse})
    {
        RayCollisionContext again = RayFrom(Vector3(0.3f, 0.4f, -5), Vector3(0, 0, 10), coarse);
        ASSERT_TRUE(Hit(again)) << coarse;
        EXPECT_FLOAT_EQ(again.m_fHitT, 0.6f) << coarse;
        EXPECT_EQ(again.m_HitFace.m_nKind & (CollisionFace::BACK_HIT | CollisionFace::TWO_SIDED),
                  u32(CollisionFace::BACK_HIT | CollisionFace::TWO_SIDED))
            << coarse;
    }
    RayCollisionContext down = RayFrom(Vector3(0.3f, 0.4f, 5), Vector3(0, 0, -10));
    ASSERT_TRUE(Hit(down));
    EXPECT_EQ(down.m_HitFace.m_nKind & (CollisionFace::BACK_HIT | CollisionFace::TWO_SIDED), u32(CollisionFace::TWO_SIDED));
}

// A level ray just above the rest height, along x near the far edge: it passes over the flat
// surface and meets it once corner (1, 1) has risen.
TEST_F(WaterRays, ALevelRayGrazesTheSurfaceOnlyOnceItRisesToMeetIt)
{
    RayCollisionContext level = RayFrom(Vector3(-1, 0.9f, 1.2f), Vector3(3, 0, 0));
    EXPECT_FALSE(Hit(level));
    Move(0.0f, 1.0f);
    RayCollisionContext risen = RayFrom(Vector3(-1, 0.9f, 1.2f), Vector3(3, 0, 0));
    ASSERT_TRUE(Hit(risen));
    risen.CalcHitPoint();
    EXPECT_GT(risen.m_vHitPoint.x, 0.2f);
    EXPECT_LT(risen.m_vHitPoint.x, 1.0f);
    Move(0.0f, 0.0f, 2.0f);
    RayCollisionContext fallen = RayFrom(Vector3(-1, 0.9f, 1.2f), Vector3(3, 0, 0));
    EXPECT_FALSE(Hit(fallen));
}

TEST_F(WaterRays, AHitFillsTheFaceAsAskedAndAFirstHitQueryFillsNothing)
{
    m_hBox->m_apFace[5]->m_MatState.m_nMatCount = 2;
    for (int k = 0; k < 4; ++k)
        m_hBox->m_apFace[5]->m_aCorner[k].m_af[2] = 0.25f * f32(k); // layer 1's blend
    Move(0.5f, 0.0f);
    Plane().PreRenderPass();
    const u32 all = CollisionContext::FACE_MATERIALS | kBlends | CollisionContext::OWNER_HANDLE |
                    CollisionContext::FACE_ID | CollisionContext::ROOT_ID | CollisionContext::HIT_NORMALS;
    RayCollisionContext full = RayFrom(Vector3(0.2f, 0.1f, 5), Vector3(0, 0, -10), all);
    full.m_HitFace.m_dwRootID = 77;
    ASSERT_TRUE(Hit(full));
    const CollisionFace& face = full.m_HitFace;
    EXPECT_EQ(face.m_hObject.Ptr(), m_hBox.Ptr());
    EXPECT_EQ(face.m_MaterialState.m_nMatCount, 2);
    // (0.2, 0.1) lies in mesh 1 (plane corners 3, 0, 1) of the split along corners 1 to 3.
    EXPECT_EQ(face.m_adwFaceID[0], (5u << 16) | 1u);
    EXPECT_EQ(face.m_dwRootID, u32(m_hBox->SceneRootID()));
    // Each corner of the hit triangle has its own corner's blend: 0.75, 0, 0.25.
    EXPECT_EQ(face.m_aafVertexData[0][0], 0.75f);
    EXPECT_EQ(face.m_aafVertexData[1][0], 0.0f);
    EXPECT_EQ(face.m_aafVertexData[2][0], 0.25f);
    for (const Vector3& n : full.m_avVertexNormal)
        EXPECT_FLOAT_EQ(n.z, 1.0f);

    RayCollisionContext first = RayFrom(Vector3(0.2f, 0.1f, 5), Vector3(0, 0, -10), all | CollisionContext::ANY_HIT);
    first.m_HitFace.m_dwRootID = 77;
    ASSERT_TRUE(Hit(first));
    EXPECT_EQ(first.m_HitFace.m_dwRootID, 77u);
    EXPECT_TRUE(first.m_HitFace.m_hObject.IsNull());
    EXPECT_EQ(first.m_HitFace.m_adwFaceID[0], 0u);
}

// Weights over the mesh's corners at rest: 1 at a corner, area weights that stay positive and
// sum to 1 outside; a triangle without area gives none.
TEST_F(WaterRays, PositionsBecomeWeightsOverTheMeshAndAFlatTriangleGivesNone)
{
    WaterMesh& mesh = *Plane().GetMesh(0);
    f32 w[3] = {-1, -1, -1};
    ASSERT_TRUE(mesh.WSToFBar(mesh.GetCorner(1)->m_vPos, w));
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 1.0f);
    EXPECT_EQ(w[2], 0.0f);
    ASSERT_TRUE(mesh.WSToFBar(Vector3(3, -1, 1), w));
    EXPECT_GT(w[0], 0.0f);
    EXPECT_GT(w[1], 0.0f);
    EXPECT_GT(w[2], 0.0f);
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-6f);

    // Corner 2 pulled onto the line through 0 and 1: no weights, no track.
    WaterPoint& moved = *mesh.GetCorner(2);
    const Vector3 rest = moved.m_vPos;
    moved.m_vPos = (mesh.GetCorner(0)->m_vPos + mesh.GetCorner(1)->m_vPos) * 0.5f;
    f32 none[3] = {-1, -1, -1};
    EXPECT_FALSE(mesh.WSToFBar(Vector3(0.5f, 0.5f, 1), none));
    EXPECT_EQ(none[0], -1.0f);
    WaterTrack track{};
    track.m_iFace = 9;
    EXPECT_FALSE(m_hBox->Controller()->GetWaterTrack(Vector3(0.5f, 0.5f, 1), 5, 0, track));
    EXPECT_EQ(track.m_iFace, 9);
    moved.m_vPos = rest;
}

// At the midpoint of a parent's edge the query stops at the parent and blends its corners: the
// midpoint's own height does not count.
TEST_F(WaterRays, ASurfaceQueryAtAParentsEdgeMidpointBlendsTheParentsCorners)
{
    WaterMesh& mesh = *Plane().GetMesh(0);
    {
        const CurrentMesh current(&mesh);
        ASSERT_TRUE(mesh.m_pRoot->ConstructChildren(7));
    }
    for (int step = 0; step < WaterPoint::iVirtualMax; ++step)
        Move(0.0f, 1.0f);
    const IBar bar(0, 2048, 2048);
    const f32 weights[3] = {0.0f, 0.5f, 0.5f};
    const Vector3 at = mesh.IBarToActiveSurface(bar, weights);
    const Vector3 expected = (mesh.GetCorner(1)->GetBlendSimPosition() + mesh.GetCorner(2)->GetBlendSimPosition()) * 0.5f;
    EXPECT_FLOAT_EQ(at.x, expected.x);
    EXPECT_FLOAT_EQ(at.z, expected.z);
    // Inside a leaf, its corners blended by the local weights.
    const f32 inside[3] = {0.125f, 0.625f, 0.25f};
    const Vector3 leafAt = mesh.IBarToActiveSurface(IBar(512, 2560, 1024), inside);
    EXPECT_NEAR(leafAt.x, mesh.RestPosition(IBar(512, 2560, 1024)).x, 1e-6f);
}

namespace
{
// A wave along x over one box's top: h(x, t) = w 0.5 cos(2 pi / 4 (x - 0.5 t)), w the weight of
// the point's distance from the effect at (0.5, 0.5, 1) with radius 100.
class WaterTracks : public testing::Test
{
protected:
    WaterTracks()
    {
        m_hBox = m_world.AddBox(0);
        auto& wave = MakeEffect<WaterEffectWaveData>(m_hWave, WaterEffect::KIND_WAVE, Vector3(0.5f, 0.5f, 1), 100.0f);
        wave.m_vDirection = Vector3(1, 0, 0);
        wave.m_fWaveLength = 4.0f;
        wave.m_fSpeed = 0.5f;
        wave.m_fAmplitude = 0.5f;
        ListEffect(*m_hBox, m_hWave.Ptr());
        m_world.SeeInFrame(1, {m_hBox.Ptr()});
    }
    ~WaterTracks() override { EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front(); }

    static f32 Height(const Vector3& p, f32 t)
    {
        const f32 w = 1.0f - (p - Vector3(0.5f, 0.5f, 1)).Length() / 100.0f;
        return w * 0.5f * std::cos(2.0f * 3.14159265f / 4.0f * (p.x - 0.5f * t));
    }
    WaterController& Controller() { return *m_hBox->Controller(); }
    void Simulate(f32 time)
    {
        m_world.GetScene().m_fTotalTime = time;
        m_world.Store().Simulate(time);
    }

    DialogRecorder m_dialogs;
    WaterWorld m_world;
    Handle<WaterVolumeBox> m_hBox;
    Handle<WaterEffect> m_hWave;
};
}

TEST_F(WaterTracks, ATrackFollowsTheWaveNowAndPredictsItAhead)
{
    Simulate(1.0f);
    WaterPlane& plane = *Controller().GetPlane(5);
    const WaterPoint& corner = *plane.GetCorner(1); // (1, 0, 1): mesh 0's corner 0
    WaterTrack track{};
    ASSERT_TRUE(Controller().GetWaterTrack(corner.m_vPos, 5, 0, track));
    EXPECT_EQ(track.m_iFace, 5);
    EXPECT_EQ(track.m_iMesh, 0);
    EXPECT_EQ(track.m_afBar[0], 1.0f);
    EXPECT_EQ(track.m_iBar, IBar(4096, 0, 0));
    Vector3 out;
    ASSERT_TRUE(Controller().GetWaterTrackSurface(track, out, 0.0f));
    EXPECT_NEAR(out.z, 1.0f + Height(corner.m_vPos, 1.0f), 1e-5f);
    ASSERT_TRUE(Controller().GetWaterTrackSurface(track, out, 0.5f));
    EXPECT_NEAR(out.z, 1.0f + Height(corner.m_vPos, 1.5f), 1e-5f);
    // The surface there moves on: the track follows it.
    Simulate(2.0f);
    ASSERT_TRUE(Controller().GetWaterTrackSurface(track, out, 0.0f));
    EXPECT_NEAR(out.z, 1.0f + Height(corner.m_vPos, 2.0f), 1e-5f);

    // Between the corners of the one leaf, the corners' heights blended by the weights.
    ASSERT_TRUE(Controller().GetWaterTrack(Vector3(0.75f, 0.5f, 1), 5, 0, track));
    ASSERT_TRUE(Controller().GetWaterTrackSurface(track, out, 0.0f));
    f32 blended = 0.0f;
    const WaterMesh& mesh = *plane.GetMesh(0);
    for (u8 c = 0; c < 3; ++c)
        blended += track.m_afBar[c] * Height(mesh.GetCorner(c)->m_vPos, 2.0f);
    EXPECT_NEAR(out.z, 1.0f + blended, 1e-5f);
    EXPECT_NEAR(out.x, 0.75f, 1e-5f);
}

TEST_F(WaterTracks, ThePredictionLogsItsTimeAtMostOncePerSecondAndNeverForTheCurrentSurface)
{
    const LogLines log;
    WaterTrack track{};
    ASSERT_TRUE(Controller().GetWaterTrack(Vector3(0.5f, 0.5f, 1), 5, 1, track));
    Vector3 out;
    for (int frame = 0; frame < 25; ++frame)
    {
        Simulate(0.1f * f32(frame));
        ASSERT_TRUE(Controller().GetWaterTrackSurface(track, out, 0.0f));
        ASSERT_TRUE(Controller().GetWaterTrackSurface(track, out, 0.25f));
        ASSERT_TRUE(Controller().GetWaterTrackSurface(track, out, 0.25f));
    }
    EXPECT_EQ(log.CountHolding("predict time "), 3); // at scene times 0, 1 and 2
}

// Tracks answer while the water is built: not before, not for a face without water, and not once
// the meshes went 51 frames after the box was last drawn.
TEST_F(WaterTracks, TracksAnswerOnlyWhileTheirMeshesExist)
{
    WaterTrack track{};
    EXPECT_FALSE(Controller().GetWaterTrack(Vector3(0.5f, 0.5f, 1), 2, 0, track));
    EXPECT_FALSE(Controller().GetWaterTrack(Vector3(0.5f, 0.5f, 1), 5, 2, track));
    ASSERT_TRUE(Controller().GetWaterTrack(Vector3(0.5f, 0.5f, 1), 5, 0, track));
    Vector3 out(7, 7, 7);
    for (u32 frame = 2; frame <= 52; ++frame)
        m_world.Step(frame, true, {m_hBox.Ptr()});
    EXPECT_FALSE(Controller().IsRendered());
    EXPECT_FALSE(Controller().GetWaterTrackSurface(track, out, 0.0f));
    EXPECT_EQ(out.x, 7.0f);
    EXPECT_FALSE(Controller().GetWaterTrack(Vector3(0.5f, 0.5f, 1), 5, 0, track));

    WaterWorld unbuilt;
    const Handle<WaterVolumeBox> box = unbuilt.AddBox(1);
    EXPECT_FALSE(box->Controller()->GetWaterTrack(Vector3(1.5f, 0.5f, 1), 5, 0, track));
    EXPECT_FALSE(box->Controller()->GetWaterTrackSurface(track, out, 0.0f));
}
