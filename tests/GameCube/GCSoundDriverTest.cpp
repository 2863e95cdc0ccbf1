// The console's sound driver: silent in every operation, no platform sound, every sound rated
// audibility 0 and heard nowhere, samples without data; and the transient sounds it leaves out of
// hearing all going once their time is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

#include "Common/effects/SceneSound.h"
#include "Common/effects/SoundMaterial.h"
#include "Common/resource/ResourceSystem.h"
#include "GameCube/GCSoundDriver.h"
#include "tests/Common/object/SceneTestSupport.h"
#include "tests/support/LogLines.h"
#include "tests/support/RecordingSoundDriver.h"
#include "tests/support/WaveBytes.h"

TEST(GCSoundDriver, EveryOperationIsSilent)
{
    SoundDriver* driver = CreateGCSoundDriver();
    ASSERT_NE(driver, nullptr);
    driver->Initialise();
    driver->BeginFrame();
    driver->SetWorldUnit(0.01f);
    driver->SetDopplerEffect(0.25f);
    driver->SetRollOff(1.0f);
    driver->PlaceMicrophone(Pose::I, Vector3::Zero);
    driver->EndFrame();
    Sample* sample = driver->CreateSample();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->DynamicClass()->m_dwID, 8001u);
    EXPECT_EQ(sample->SamplesPerSecond(), 0u);
    EXPECT_EQ(sample->Samples(), 0u);
    delete sample;

    Handle<SceneSound> sound;
    sound = BaseObject::Create(CLASS_SCENE_SOUND);
    EXPECT_EQ(driver->CreateSound(sound.Ptr()), nullptr);
    EXPECT_EQ(driver->CalcAudibilityValue(sound.Ptr()), 0.0f);
    // The bounds are filled in: the empty box, heard nowhere.
    AxisAlignedBoundingBox box{Vector3(1, 2, 3), Vector3(4, 5, 6)};
    driver->CalcAudibilityBounds(sound.Ptr(), box);
    EXPECT_EQ(box.m_vecMin.x, FLT_MAX);
    EXPECT_EQ(box.m_vecMax.z, -FLT_MAX);
    EXPECT_FALSE(box.Intersect(Vector3::Zero));
    sound->Destroy();

    char stats[8] = "xxxxxxx";
    driver->ReportStats(stats);
    EXPECT_STREQ(stats, "");
    delete driver;
}

namespace
{
// The console's driver and a canvas installed, and the trees of samples and sound materials.
class ConsoleSoundTest : public SceneObjectTest
{
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        G_ResourceDirectory.Init();
        G_ResourceDirectory.NewResourceTree(Sample::kClassID, "Sounds", 0);
        G_ResourceDirectory.NewResourceTree(SoundMaterial::kClassID, "SoundMaterials", 0);
    }
    void TearDown() override
    {
        SceneObjectTest::TearDown();
        m_Layer.Canvas().m_ahTransient.Clear();
        G_ResourceDirectory.Terminate();
    }

    GCSoundDriver m_Driver;
    SoundLayerScope m_Layer{m_Driver};
};
}

// A thousand transient sounds started where no listener hears them: the scene never offers them,
// and the first frame after their time is over (at once: the console's samples last no time) they
// are all gone.
TEST_F(ConsoleSoundTest, TransientSoundsOutOfHearingAllGoOnceTheirTimeIsOver)
{
    const ResourceHandle material = G_ResourceDirectory.NewDynamic(SoundMaterial::kClassID, "drip");
    SoundStageParms* stage = static_cast<SoundMaterial*>(material.m_pResource)->m_aStages.Append();
    stage->m_hSample = G_ResourceDirectory.NewDynamic(Sample::kClassID, "drip.wav");
    TestScene* scene = MakeScene();
    scene->m_fTotalTime = 3.0f;
    std::vector<Handle<SceneSound>> sounds;
    for (int i = 0; i < 1000; ++i)
        sounds.push_back(SoundMaterial::Play(material, Handle<SceneBase>(scene), 0, Pose(Vector3(f32(i), 0, 0), Quat::I)));
    EXPECT_EQ(scene->m_Root0.Count(), 1000);
    EXPECT_EQ(m_Layer.Canvas().m_ahTransient.Count(), 1000);
    scene->m_fTotalTime = 3.1f;
    m_Layer.Canvas().BeginFrame();
    m_Layer.Canvas().EndFrame();
    for (const Handle<SceneSound>& sound : sounds)
        EXPECT_TRUE(sound->IsDestroyed());
    EXPECT_EQ(scene->m_Root0.Count(), 0);
    EXPECT_EQ(m_Layer.Canvas().m_ahTransient.Count(), 0);
    EXPECT_EQ(m_Layer.Canvas().m_ahPlaying.Count(), 0);
}

// The console's samples keep none of their file, but read its header: a sound file loads (and still
// reports no samples), a damaged one is refused and named in the log with the reason.
TEST_F(ConsoleSoundTest, ADamagedSampleIsRefusedAndNamed)
{
    const LogLines log;
    const auto load = [](const char* name, const Bytes& bytes) {
        const ResourceHandle h = G_ResourceDirectory.Add(Sample::kClassID, name);
        Archive* archive = new Archive;
        archive->Open(new MemoryArchiveStream(const_cast<u8*>(bytes.data()), u32(bytes.size())),
                      Archive::Headerless | Archive::OwnStream, 0, nullptr);
        return h->Load(archive) && static_cast<Sample*>(h.m_pResource)->Samples() == 0;
    };
    EXPECT_TRUE(load("sound.wav", WaveBytes::Mono()));
    Bytes cut = WaveBytes::Mono();
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(load("drip.wav", {}));
    EXPECT_FALSE(load("cut.wav", cut));
    for (const char* line : {"Sound sample drip.wav could not be used: it is empty",
                             "Sound sample cut.wav could not be used: it is cut short"})
        EXPECT_EQ(log.Count(line), 1) << line;
    EXPECT_EQ(log.CountHolding("sound.wav could not"), 0);
}
