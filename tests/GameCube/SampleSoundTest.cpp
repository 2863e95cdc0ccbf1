// The sample level's sound, heard through a recording driver: the game run in this process as
// `vek --level sample.gcx --fixed-step=0.1` runs it, the console's driver replaced by the
// recording one once the level is loaded (before its first frame is drawn). The level's drip is
// offered each frame; held out of hearing for its first seconds, it then gets a platform sound,
// placed where it drips and started at the point its loop has reached. And the data set's
// material-effect table and sound material as the game reads them from its pack.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Common/effects/CollisionContext.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/effects/SoundMaterial.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Scene.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/RecordingSoundDriver.h"
#include "tests/support/SampleDataEngine.h"
#include "tests/support/TestPaths.h"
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
    SoundKey dripKey = nullptr; // the drip as the calls name it, once the level has let it go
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
            dripKey = drip.Ptr();
            if (drip.IsValid())
            {
                bPersistent = drip->m_bPersistent;
                recording->m_audibility[dripKey] = kInaudible;
            }
            drip = Handle<SceneSound>(); // the level lets it go at its end
        }
        if (!dripKey.IsNull() && scene.m_fTotalTime >= kHeardFrom && heardAt < 0.0f)
        {
            recording->m_audibility.erase(dripKey);
            heardAt = scene.m_fTotalTime;
        }
        frames = int(recording->CallsNamed("EndFrame").size());
    };
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--fixed-step=0.1", "--frames", "40"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    delete console; // the engine deleted the recording driver it held at its end
    ASSERT_FALSE(dripKey.IsNull()) << "the level holds its sound";
    EXPECT_EQ(bPersistent, 1);
    ASSERT_GT(heardAt, kHeardFrom - 0.01f);

    // Offered (and rated) in every frame drawn since the driver listened.
    size_t rated = 0, created = 0;
    std::vector<f32> played;
    std::vector<std::vector<f32>> placed;
    for (const SoundCall& call : calls)
    {
        if (call.m_sound != dripKey)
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

namespace
{
class SampleSoundData : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::filesystem::path data = SampleDataFolder();
        ASSERT_TRUE(m_Engine.Start(data.c_str()));
    }
    void TearDown() override
    {
        MaterialEffect::Cleanup();
        Handle<Scene> none;
        m_Engine.Stop(none);
    }

    SampleDataEngine m_Engine;
};
}

// The table's classes give the level's materials the collision bit the character's and the
// camera's queries accept, the glass a class of its own; a query asking for a bit no class has
// meets none of them.
TEST_F(SampleSoundData, TheTableGivesTheLevelsMaterialsTheirCollisionBits)
{
    MaterialEffect::PreInitialise();
    const ResourceHandle hTable = MaterialEffect::Get();
    const ResourcePtr<MaterialEffect> table(hTable);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->m_aClasses.Count(), int(SampleLevel::kEffectClasses));
    EXPECT_EQ(table->m_aClasses[SampleLevel::kSolidClass].FindEffectID(SampleLevel::kGlassClass), 0);
    ASSERT_EQ(table->m_aEffects.Count(), 1);
    const int sound = table->m_aEffects[0].FindSoundEffectInfoIndex(1);
    ASSERT_EQ(sound, 0);
    EXPECT_STREQ(table->m_aEffects[0].m_aSounds[0].m_hSoundMaterial->m_pszName, "drip");
    ASSERT_EQ(table->m_aEffects[0].m_aParticles.Count(), 1);
    EXPECT_EQ(table->m_aEffects[0].m_aParticles[0].m_nCollisionType, 1);
    ASSERT_EQ(table->m_aEffects[0].m_aParticles[0].m_aInfo.Count(), 1);
    EXPECT_STREQ(table->m_aEffects[0].m_aParticles[0].m_aInfo[0].m_hParms->m_pszName, SampleLevel::Sparks::kParms);
    ASSERT_EQ(table->m_aCollisionTypes.Count(), 2);
    EXPECT_EQ(table->m_aCollisionTypes[1].m_Flags.m_dwFlags, CollisionType::CONTINUOUS);

    CollisionContext camera, other;
    camera.m_dwRejected = 0x20; // the camera's search
    other.m_dwRequired = 0x2;
    for (int i = 0; i < SampleLevel::kMaterials; ++i)
    {
        const ResourceHandle material = G_ResourceDirectory.Add(Material::kClassID, SampleLevel::MaterialName(i));
        const ResourcePtr<Material> loaded(material);
        ASSERT_TRUE(loaded) << i;
        EXPECT_EQ(loaded->m_iEffectClass, i == SampleLevel::kGlass ? SampleLevel::kGlassClass : SampleLevel::kSolidClass);
        MaterialState state;
        state.m_nMatCount = 1;
        state.SetMaterial(0, material);
        EXPECT_TRUE(camera.IsCollidable(state)) << SampleLevel::MaterialName(i);
        EXPECT_FALSE(other.IsCollidable(state)) << SampleLevel::MaterialName(i);
    }
}

TEST_F(SampleSoundData, TheDripLoopsItsSample)
{
    const ResourceHandle hDrip = G_ResourceDirectory.Add(SoundMaterial::kClassID, "drip");
    const ResourcePtr<SoundMaterial> drip(hDrip);
    ASSERT_TRUE(drip);
    ASSERT_EQ(drip->m_aStages.Count(), 1);
    EXPECT_EQ(drip->m_aAlternatives.Count(), 0);
    const SoundStageParms& stage = drip->m_aStages[0];
    EXPECT_EQ(stage.m_Flags.m_dwFlags, SoundStageParms::LOOPING);
    EXPECT_EQ(stage.m_fVolume, -8.0f);
    EXPECT_EQ(stage.m_fChance, 1.0f);
    const ResourcePtr<Sample> sample(stage.m_hSample);
    ASSERT_TRUE(sample) << "the console's sample of drip.wav";
    EXPECT_EQ(sample->SamplesPerSecond(), 0u);
    // 22 dB above the default threshold at a roll-off of 1.
    EXPECT_FLOAT_EQ(drip->m_fMaxDistance, 100.0f * std::pow(10.0f, 2.2f));
}
