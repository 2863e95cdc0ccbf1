// The sound canvas's frame on the sample level under the console's driver, loaded from the sample
// data set as the game loads it: the frame's start, the scene's audibility pass from the level's
// camera in room 1, and the frame's decisions. With the level's own sound only (its drip, heard
// in every frame), and with a thousand transient one-shots started in room 0, out of hearing, just
// before the frame: their time is over at once (the console's samples last no time), so that frame
// deletes them all. The sounds are made outside the timing.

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

void BM_SoundCanvasFrame(benchmark::State& state)
{
    const int transients = int(state.range(0));
    SampleDataEngine engine;
    Handle<Scene> scene;
    if (!engine.Start(VEK_SAMPLE_DATA_DIR) || (scene = SampleDataEngine::LoadLevel("sample.gcx")).IsNull())
    {
        state.SkipWithError("the sample level could not be loaded from " VEK_SAMPLE_DATA_DIR);
        engine.Stop(scene);
        return;
    }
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
}

BENCHMARK_MAIN();
