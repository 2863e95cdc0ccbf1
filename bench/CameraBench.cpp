// The follow camera's world clipping on the sample level, as the game loads it: the camera's
// eye-to-look-at box is bisected along the view line down to slabs of one to two units through
// the scene's containment queries, from many look-at points in both rooms at zooms of 300 to 500
// (so that most eyes lie beyond a wall). Against it, a plain oracle runs the same bisection by
// testing every triangle of the level directly. Both must give the same clipped zoom before
// either is timed. Goal: under 0.2 ms per rendered frame (one clipping per frame).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Common/effects/ContainContext.h"
#include "Common/math/Random.h"
#include "Common/player/CameraUpdate.h"
#include "Common/render/Transformer.h"
#include "tests/support/SampleDataEngine.h"

namespace
{
struct Triangle
{
    Vector3 a, b, c;
};

// A view as the clipping reads it: the final pose and the eye frame.
struct View
{
    CameraPose m_Pose;
    Matrix3 m_Eye;
};

// Every triangle of the level the containment query answers with (in world space: the sample
// level's one sub-scene stands at the identity).
std::vector<Triangle> LevelTriangles(Scene& scene)
{
    ContainContext ctx;
    ctx.Reset();
    ctx.m_Box = OrientedBoundingBox(AxisAlignedBoundingBox{Vector3(-1.0e4f), Vector3(1.0e4f)});
    scene.ContainRoot(ctx, 0, false);
    std::vector<Triangle> triangles;
    for (int i = 0; i < ctx.m_aFaces.Count(); ++i)
    {
        const CollisionFace& f = ctx.m_aFaces[i];
        triangles.push_back({f.m_aVertex[0], f.m_aVertex[1], f.m_aVertex[2]});
    }
    return triangles;
}

bool Touches(const OrientedBoundingBox& box, const std::vector<Triangle>& triangles)
{
    for (const Triangle& t : triangles)
        if (box.Intersect(t.a, t.b, t.c))
            return true;
    return false;
}

// The first slab along local y that touches a triangle, halving down to the level limit (the
// lower half first; the upper half of a touched box holds something when the lower does not).
bool FirstSlab(const OrientedBoundingBox& box, int levels, bool bKnownTouched, const std::vector<Triangle>& triangles,
               OrientedBoundingBox& slab)
{
    if (!bKnownTouched && !Touches(box, triangles))
        return false;
    if (levels == 0)
    {
        slab = box;
        return true;
    }
    OrientedBoundingBox lo, hi;
    box.Split(Y_AXIS, lo, hi);
    return FirstSlab(lo, levels - 1, false, triangles, slab) || FirstSlab(hi, levels - 1, true, triangles, slab);
}

// The oracle's clipped zoom of the camera's final pose (the camera's own clipped zoom held at
// its zoom).
f32 OracleClip(const Camera& camera, const std::vector<Triangle>& triangles)
{
    const CameraPose& pose = camera.m_FinalPose;
    const Vector3 heading = pose.m_TargetPose.Qrot.GetHeadingDirection();
    const Vector3& lookAt = pose.m_TargetPose.Pos;
    const f32 zoom = pose.m_fZoom;
    OrientedBoundingBox box;
    box.m = camera.m_aMatrices[1];
    box.m.SetTranslation(lookAt - heading * (0.5f * zoom));
    const f32 halfWidth = camera.m_fNearPlane * std::tan(0.5f * pose.m_fFOV);
    box.size = Vector3(halfWidth, 0.5f * zoom, halfWidth / Transformer::windowAspect);
    const int levels = int(std::floor(std::log2(std::trunc(zoom))));
    OrientedBoundingBox slab;
    if (!Touches(box, triangles) || !FirstSlab(box, levels, true, triangles, slab))
        return zoom;
    return std::min(zoom, slab.size.y + (slab.m.GetTranslation() - lookAt).Length());
}

// Look-at points over both rooms (x -280 to 280, y -130 to 130, z 20 to 180), turned any way
// about z and tipped up to a third of a turn down, at zooms of 300 to 500.
std::vector<View> Views(int n)
{
    RandomNumberGenerator random;
    random.Seed();
    const auto uniform = [&](f32 lo, f32 hi) { return lo + (hi - lo) * f32(random.GenerateUInt32() >> 8) / f32(1 << 24); };
    std::vector<View> views;
    for (int i = 0; i < n; ++i)
    {
        View v;
        v.m_Pose.m_TargetPose.Pos = Vector3(uniform(-280, 280), uniform(-130, 130), uniform(20, 180));
        v.m_Pose.m_TargetPose.Qrot.FromEuler(Vector3(uniform(-0.6f, 0.2f), 0.0f, uniform(-3.14159f, 3.14159f)));
        v.m_Pose.m_fZoom = uniform(300, 500);
        v.m_Pose.m_fRoll = 0.0f;
        v.m_Pose.m_fFOV = 1.3f;
        v.m_Eye = Matrix3::I;
        views.push_back(v);
    }
    return views;
}

// Puts the camera at a view: its final pose and eye frame, the clipped zoom back at the zoom.
void Place(Camera& camera, const View& view)
{
    camera.m_FinalPose = view.m_Pose;
    camera.m_aMatrices[1] = view.m_Eye;
    camera.m_fClippedZoom = view.m_Pose.m_fZoom;
}

class ClipFixture : public benchmark::Fixture
{
public:
    void SetUp(benchmark::State& state) override
    {
        if (m_Engine.Start(VEK_SAMPLE_DATA_DIR))
            m_hScene = SampleDataEngine::LoadLevel("sample.gcx");
        if (m_hScene.IsNull() || m_hScene->GetActiveCamera().IsNull())
        {
            state.SkipWithError("the sample level could not be loaded from " VEK_SAMPLE_DATA_DIR);
            return;
        }
        m_hCamera = m_hScene->GetActiveCamera();
        m_hCamera->m_nMode = Camera::MODE_FOLLOW;
        m_Views = Views(512);
        m_Triangles = LevelTriangles(*m_hScene);
        int clipped = 0;
        for (View& v : m_Views)
        {
            // The camera's own matrices make the eye frame.
            m_hCamera->m_CurPose = v.m_Pose;
            m_hCamera->RecomputeMatrices();
            v.m_Eye = m_hCamera->m_aMatrices[1];
            Place(*m_hCamera, v);
            CameraUpdate::ClipToWorld(*m_hCamera);
            const f32 oracle = OracleClip(*m_hCamera, m_Triangles);
            if (std::fabs(m_hCamera->m_fClippedZoom - oracle) > 1e-3f)
            {
                state.SkipWithError("the scene's clipping and the oracle's differ");
                return;
            }
            clipped += oracle < v.m_Pose.m_fZoom ? 1 : 0;
        }
        state.counters["clipped"] = double(clipped) / double(m_Views.size());
        state.counters["triangles"] = double(m_Triangles.size());
    }
    void TearDown(benchmark::State&) override
    {
        m_hCamera = Handle<Camera>();
        m_Engine.Stop(m_hScene);
    }

protected:
    SampleDataEngine m_Engine;
    Handle<Scene> m_hScene;
    Handle<Camera> m_hCamera;
    std::vector<View> m_Views;
    std::vector<Triangle> m_Triangles;
};

BENCHMARK_DEFINE_F(ClipFixture, BM_ClipToWorld)(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state)
    {
        Place(*m_hCamera, m_Views[i++ % m_Views.size()]);
        CameraUpdate::ClipToWorld(*m_hCamera);
        benchmark::DoNotOptimize(m_hCamera->m_fClippedZoom);
    }
}
BENCHMARK_REGISTER_F(ClipFixture, BM_ClipToWorld)->Unit(benchmark::kMicrosecond);

BENCHMARK_DEFINE_F(ClipFixture, BM_ClipOracle)(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state)
    {
        Place(*m_hCamera, m_Views[i++ % m_Views.size()]);
        benchmark::DoNotOptimize(OracleClip(*m_hCamera, m_Triangles));
    }
}
BENCHMARK_REGISTER_F(ClipFixture, BM_ClipOracle)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
