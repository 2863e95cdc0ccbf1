// The sample level's sound, heard through a recording driver: the game run in this process as
// `vek --level sample.gcx --fixed-step=0.1` runs it, the console's driver replaced by the
// recording one once the level is loaded (before its first frame is drawn). The level's drip is
// offered each frame; held out of hearing for its first seconds, it then gets a platform sound,
// placed where it drips and started at the point its loop has reached.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/scene/Scene.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/RecordingSoundDriver.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr f32 kHeardFrom = 2.3f;     // scene time from which the drip is audible
constexpr u32 kSampleSeconds = 4;    // the length of the recording driver's samples
constexpr f32 kInaudible = -100.0f;

Handle<BaseTarget> FindSound(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pFound)
{
    static_cast<Handle<SceneSound>*>(pFound)->operator=(target);
    return target;
}
}

TEST(SampleLevelSound, TheDripIsCreatedPlacedAndStartedAtItsOffset)
{
    std::vector<SoundCall> calls;
    SoundDriver* console = nullptr;
    RecordingSoundDriver* recording = nullptr;
    Handle<SceneSound> drip;
    const SceneSound* pDrip = nullptr;
    u8 bPersistent = 0;
    int frames = 0;      // drawn while the recording driver listened
    f32 heardAt = -1.0f; // the scene time of the first frame the drip was audible in
    ActorTraceRunner runner;
    runner.m_onStep = [&](Scene& scene) {
        if (!recording)
        {
            console = GpSoundDriver;
            GpSoundDriver = recording = new RecordingSoundDriver(calls);
            recording->m_nSampleLength = recording->m_nSampleRate * kSampleSeconds;
            recording->m_fReach = 1e5f; // heard all over the level, so filed at its room's top
            scene.ContainObjects(CLASSOF(SceneSound), &FindSound, &drip, nullptr);
            pDrip = drip.Ptr();
            if (drip.IsValid())
            {
                bPersistent = drip->m_bPersistent;
                recording->m_audibility[pDrip] = kInaudible;
            }
            drip = Handle<SceneSound>(); // the level lets it go at its end
        }
        if (pDrip && scene.m_fTotalTime >= kHeardFrom && heardAt < 0.0f)
        {
            recording->m_audibility.erase(pDrip);
            heardAt = scene.m_fTotalTime;
        }
        frames = int(recording->CallsNamed("EndFrame").size());
    };
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--fixed-step=0.1", "--frames", "40"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    delete console; // the engine deleted the recording driver it held at its end
    ASSERT_NE(pDrip, nullptr) << "the level holds its sound";
    EXPECT_EQ(bPersistent, 1);
    ASSERT_GT(heardAt, kHeardFrom - 0.01f);

    // Offered (and rated) in every frame drawn since the driver listened.
    size_t rated = 0, created = 0;
    std::vector<f32> played;
    std::vector<std::vector<f32>> placed;
    for (const SoundCall& call : calls)
    {
        if (call.m_pSound != pDrip)
            continue;
        rated += call.m_name == "CalcAudibilityValue";
        created += call.m_name == "CreateSound";
        if (call.m_name == "Play")
            played.push_back(call.m_args[0]);
        if (call.m_name == "Place")
            placed.push_back(call.m_args);
    }
    EXPECT_GE(frames, 30);
    EXPECT_GE(rated, size_t(frames - 1));
    EXPECT_EQ(created, 1u);
    ASSERT_EQ(played.size(), 1u);
    // The loop began at scene time 0: it starts where it has got to.
    EXPECT_NEAR(played[0], std::fmod(heardAt, f32(kSampleSeconds)), 1e-3f);
    EXPECT_GT(played[0], 2.0f);
    ASSERT_FALSE(placed.empty());
    const Vector3& at = SampleLevel::kDripPosition;
    EXPECT_EQ(placed[0], (std::vector<f32>{at.x, at.y, at.z, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_GE(placed.size(), size_t(frames) / 4) << "placed again in each frame heard";
}
