// The water's level of detail, informational: the idle pass of every drawn mesh of the sample
// pool (each mesh's budgeted walk, as the controllers run it once a micro-step) along a fixed
// camera path in room 0, from 100 units off the pool up close to it and back. Each step draws
// a frame from the path's next eye and simulates the water (both outside the timing), then times
// the controllers' idle passes. The nodes are counted by the budgets spent: a call visits at most
// one node fewer than its mesh's budget.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/WaterBenchSupport.h"

namespace
{
constexpr u32 kRoom0 = 0;
constexpr int kPathSteps = 120;
constexpr f32 kStep = 1.0f / 60.0f;
constexpr f32 kIdleShare = 0.05f;

// The eye at step k: looking along -y at the pool from x = -55, 22 high (10 above its top),
// coming from y = -10 to y = -95 (15 short of the pool's front) and going back.
Vector3 Eye(int k)
{
    const int half = kPathSteps / 2;
    const f32 along = f32(k < half ? k : kPathSteps - k) / f32(half);
    return Vector3(-55.0f, -10.0f - 85.0f * along, 22.0f);
}

// The nodes the next idle pass of the pool's meshes may visit.
int NodeBudget(const SamplePoolLevel& level)
{
    int nodes = 0;
    level.ForEachMesh([&nodes](WaterMesh& mesh) { nodes += std::clamp(int(f32(mesh.m_nNode) * kIdleShare), 2, 250) - 1; });
    return nodes;
}

void BM_LodIdlePass(benchmark::State& state)
{
    SamplePoolLevel level;
    if (!level.Ready())
    {
        state.SkipWithError("the sample level could not be loaded from " VEK_SAMPLE_DATA_DIR);
        return;
    }
    Scene& scene = level.GetScene();
    const std::vector<Handle<WaterVolumeBox>>& boxes = level.Boxes();
    WaterGeometry& store = level.Store();
    int step = 0;
    f64 nodes = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        SampleDataEngine::HoldView(scene, kRoom0, Eye(step++ % kPathSteps), 0.0f);
        SampleDataEngine::DrawFrame(scene);
        scene.EndFrame();
        store.Simulate(f32(step) * kStep);
        nodes += NodeBudget(level);
        state.ResumeTiming();
        for (const Handle<WaterVolumeBox>& box : boxes)
            box->Controller()->IdleProcess();
        benchmark::ClobberMemory();
    }
    state.counters["nodes"] = benchmark::Counter(nodes, benchmark::Counter::kIsRate);
    state.counters["points"] = store.m_nPoint;
}
BENCHMARK(BM_LodIdlePass)->Iterations(10 * kPathSteps)->Unit(benchmark::kMicrosecond);
}
