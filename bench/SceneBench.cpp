// The scene's frame: the sample level, loaded from the sample data set as the game loads it, drawn
// from its camera through the GX back end on the software graphics processor: the camera set-up
// and visibility pass of a micro-step, then the frame (preparation, both rooms through the
// doorway's portal, the frame's end and present). Goal: well under 16.7 ms on one core.

#include <benchmark/benchmark.h>

#include "tests/support/SampleDataEngine.h"

namespace
{
void BM_SampleLevelFrame(benchmark::State& state)
{
    SampleDataEngine engine;
    Handle<Scene> scene;
    if (engine.Start(VEK_SAMPLE_DATA_DIR))
        scene = SampleDataEngine::LoadLevel("sample.gcx");
    if (scene.IsNull())
        state.SkipWithError("the sample level could not be loaded from " VEK_SAMPLE_DATA_DIR);
    else
        for (auto _ : state)
        {
            SampleDataEngine::DrawFrame(*scene);
            scene->EndFrame();
        }
    engine.Stop(scene);
}
BENCHMARK(BM_SampleLevelFrame)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
