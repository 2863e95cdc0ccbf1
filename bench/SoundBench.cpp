// The sound canvas's frame on the sample level under the console's driver, loaded from the sample
// data set as the game loads it: the frame's start, the scene's audibility pass from the level's
// camera, and the frame's decisions. With the level's own sound only (its drip), and with a
// thousand transient one-shots started in room 0, out of hearing, just
// before the frame: their time is over at once (the console's samples last no time), so that frame
// deletes them all. The sounds are made outside the timing. And the frames while a thousand
// transient loops stay out of hearing, which the canvas watches in every frame.

#include <benchmark/benchmark.h>

#include "Common/effects/Sample.h"
#include "Common/effects/SceneSound.h"
#include "Common/effects/SoundCanvas.h"
#include "Common/effects/SoundMaterial.h"
#include "Common/resource/ResourceSystem.h"
#include "tests/support/SampleDataEngine.h"

namespace
{
constexpr u32 kRoom0 = 0; // sub-scene 0, root 0: away from the camera in room 1

// One rendered frame's sound work as the game's render step does it. The pass stays off the frame
// in a hundred that visits every node, so that the sounds of room 0 stay out of hearing.
void SoundFrame(Scene& scene)
{
    Scene::sm_nAudibilityFrame = 1;
    GpSoundCanvas->BeginFrame();
    scene.Audibility();
    GpSoundCanvas->EndFrame();
}

// The engine started and the sample level loaded as the game does; null (the benchmark skipped,
// the engine stopped) when it cannot be.
Handle<Scene> LoadSampleLevel(SampleDataEngine& engine, benchmark::State& state)
{
    Handle<Scene> scene;
    if (engine.Start(VEK_SAMPLE_DATA_DIR) && (scene = SampleDataEngine::LoadLevel("sample.gcx")).IsValid())
        return scene;
    state.SkipWithError("the sample level could not be loaded from " VEK_SAMPLE_DATA_DIR);
    engine.Stop(scene);
    return scene;
}

void BM_SoundCanvasFrame(benchmark::State& state)
{
    const int transients = int(state.range(0));
    SampleDataEngine engine;
    Handle<Scene> scene = LoadSampleLevel(engine, state);
    if (scene.IsNull())
        return;
    // A one-shot of one console sample, as a contact or an animation plays.
    ResourceHandle plink = G_ResourceDirectory.NewDynamic(SoundMaterial::kClassID, "plink");
    SoundStageParms* stage = static_cast<SoundMaterial*>(plink.m_pResource)->m_aStages.Append();
    stage->m_hSample = G_ResourceDirectory.NewDynamic(Sample::kClassID, "plink");
    SoundFrame(*scene);
    int left = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < transients; ++i)
            SoundMaterial::Play(plink, Handle<SceneBase>(scene), kRoom0, Pose(Vector3(-150.0f, 0.0f, 100.0f), Quat::I));
        state.ResumeTiming();
        SoundFrame(*scene);
        left += GpSoundCanvas->m_ahTransient.Count();
    }
    state.counters["transients left"] = double(left) / double(state.iterations());
    plink.SetHandle(nullptr);
    engine.Stop(scene);
}
BENCHMARK(BM_SoundCanvasFrame)->ArgName("transients")->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The frames while a thousand transient loops (the level's drip) stay out of hearing: the canvas
// looks at each in every frame, whose time is never over.
void BM_SoundCanvasFrameWatchingLoops(benchmark::State& state)
{
    SampleDataEngine engine;
    Handle<Scene> scene = LoadSampleLevel(engine, state);
    if (scene.IsNull())
        return;
    ResourceHandle drip = G_ResourceDirectory.Add(SoundMaterial::kClassID, "drip");
    for (int i = 0; i < int(state.range(0)); ++i)
        SoundMaterial::Play(drip, Handle<SceneBase>(scene), kRoom0, Pose(Vector3(-150.0f, 0.0f, 100.0f), Quat::I));
    for (auto _ : state)
        SoundFrame(*scene);
    state.counters["watched"] = GpSoundCanvas->m_ahTransient.Count();
    drip.SetHandle(nullptr);
    engine.Stop(scene);
}
BENCHMARK(BM_SoundCanvasFrameWatchingLoops)->ArgName("loops")->Arg(1000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
