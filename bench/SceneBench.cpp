// The scene's frame: the sample level, loaded from the sample data set as the game loads it, drawn
// from its camera, held in the view from the first room through the doorway, through the GX back end on the software graphics processor: the camera set-up
// and visibility pass of a micro-step, then the frame (preparation, both rooms through the
// doorway's portal, the frame's end and present). Drawn by each pixel path of the processor (the
// one-pixel reference, four lanes of SSE2, eight of AVX2 or sixteen of AVX-512) on one thread or on
// all the band workers (0), each first checked to draw the reference's frame byte for byte; and, as the floor, a plain fill
// of as many pixels as the frame writes. Goal: 5 ms on one core, 2 ms on eight.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/support/SampleDataEngine.h"

namespace
{
constexpr std::size_t kPixels = 640 * 480;

// The frame's colour and depth bytes.
std::vector<std::uint8_t> DrawnFrame(Scene& scene)
{
    SampleDataEngine::DrawFrame(scene);
    std::vector<std::uint8_t> frame(GXHostColorBuffer(), GXHostColorBuffer() + kPixels * 3);
    const auto* depth = reinterpret_cast<const std::uint8_t*>(GXHostDepthBuffer());
    frame.insert(frame.end(), depth, depth + kPixels * 4);
    scene.EndFrame();
    return frame;
}

// Null when the path on the threads draws the reference path's frame, else why not.
const char* CheckPath(Scene& scene, GXHostPixelPath path, int threads)
{
    GXHostSetPixelPath(GX_HOST_REFERENCE);
    GXHostSetThreads(1);
    const std::vector<std::uint8_t> reference = DrawnFrame(scene);
    if (!GXHostSetPixelPath(path))
        return "this processor lacks the path's instructions";
    GXHostSetThreads(threads);
    return DrawnFrame(scene) == reference ? nullptr : "the frame differs from the reference path's";
}

void BM_SampleLevelFrame(benchmark::State& state)
{
    SampleDataEngine engine;
    Handle<Scene> scene;
    if (engine.Start(VEK_SAMPLE_DATA_DIR) && (scene = SampleDataEngine::LoadLevel("sample.gcx")).IsValid())
        SampleDataEngine::LookThroughTheDoorway(*scene);
    const char* error = scene.IsNull() ? "the sample level could not be loaded from " VEK_SAMPLE_DATA_DIR
                                       : CheckPath(*scene, GXHostPixelPath(state.range(0)), int(state.range(1)));
    if (error)
        state.SkipWithError(error);
    else
    {
        const GXHostCounters before = GXHostGetCounters();
        for (auto _ : state)
        {
            SampleDataEngine::DrawFrame(*scene);
            scene->EndFrame();
        }
        const GXHostCounters after = GXHostGetCounters();
        const double frames = double(state.iterations());
        state.counters["threads"] = GXHostGetThreads();
        state.counters["pixels/frame"] = double(after.m_nPixels - before.m_nPixels) / frames;
        state.counters["triangles/frame"] = double(after.m_nTriangles - before.m_nTriangles) / frames;
    }
    engine.Stop(scene);
    GXHostSetPixelPath(GXHostBestPixelPath());
    GXHostSetThreads(0);
}
BENCHMARK(BM_SampleLevelFrame)
    ->ArgNames({"path", "threads"})
    ->Args({GX_HOST_REFERENCE, 1})
    ->Args({GX_HOST_SSE2, 1})
    ->Args({GX_HOST_AVX2, 1})
    ->Args({GX_HOST_AVX512, 1})
    ->Args({GX_HOST_SSE2, 0})
    ->Args({GX_HOST_AVX2, 0})
    ->Args({GX_HOST_AVX512, 0})
    ->Unit(benchmark::kMillisecond);

// The frame's pixels written plainly: colour and depth of as many pixels as it writes.
void BM_SampleLevelPlainFill(benchmark::State& state)
{
    SampleDataEngine engine;
    Handle<Scene> scene;
    if (engine.Start(VEK_SAMPLE_DATA_DIR) && (scene = SampleDataEngine::LoadLevel("sample.gcx")).IsValid())
        SampleDataEngine::LookThroughTheDoorway(*scene);
    if (scene.IsNull())
        state.SkipWithError("the sample level could not be loaded from " VEK_SAMPLE_DATA_DIR);
    else
    {
        SampleDataEngine::DrawFrame(*scene);
        const std::uint64_t pixels = GXHostGetCounters().m_nPixels;
        scene->EndFrame();
        std::vector<std::uint8_t> color(pixels * 3);
        std::vector<std::uint32_t> depth(pixels);
        for (auto _ : state)
        {
            std::memset(color.data(), 0x40, color.size());
            std::fill(depth.begin(), depth.end(), 0x123456u);
            benchmark::DoNotOptimize(color.data());
            benchmark::DoNotOptimize(depth.data());
        }
        state.counters["pixels/frame"] = double(pixels);
    }
    engine.Stop(scene);
}
BENCHMARK(BM_SampleLevelPlainFill)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
