// Sound materials: the "SMTL" file written and read back, its first version, refused files, the
// maximum distance derived from the loudest stage, and playing a material in a scene.
#include <cfloat>

#include "Common/resource/VarResource.h"
#include "tests/Common/effects/SoundTestSupport.h"

namespace
{
// The chunk magic of a sound-material file; MaterialFile writes its files under the same magic,
// and the refused-file test builds chunks with it at versions and sizes the reader turns down.
constexpr u32 kSMTL = ArchiveMagic("SMTL");

// Adds to the sound-layer fixture a field-by-field stage comparison and a way to make a resource
// of another class.
class SoundMaterialTest : public SoundLayerTest
{
protected:
    // Compares every stored field of two stages, the sample handles by == inside EXPECT_TRUE.
    static void ExpectSameStage(const SoundStageParms& a, const SoundStageParms& b)
    {
        EXPECT_EQ(a.m_Flags.m_dwFlags, b.m_Flags.m_dwFlags);
        EXPECT_TRUE(a.m_hSample == b.m_hSample);
        EXPECT_EQ(a.m_fVolume, b.m_fVolume);
        EXPECT_EQ(a.m_dwData, b.m_dwData);
        EXPECT_EQ(a.m_fVolumeVariance, b.m_fVolumeVariance);
        EXPECT_EQ(a.m_fPitchVariance, b.m_fPitchVariance);
        EXPECT_EQ(a.m_fChance, b.m_fChance);
    }
    // Makes a VarResource naming a new dynamic resource of the given class, so a play message can
    // carry a resource that is not a sound material.
    static VarResource* Naming(u32 classID, const char* name)
    {
        VarResource* r = new VarResource;
        r->m_hResource = G_ResourceDirectory.NewDynamic(classID, name);
        return r;
    }
};
}

// A material of one stage and one alternative is written, loaded into a fresh resource and
// compared field by field; then the memory the directory counts for it is checked before and after
// discarding it.
TEST_F(SoundMaterialTest, WrittenAtVersionTwoAndReadBack)
{
    SoundMaterial stored;
    // The loud stage gives each field its own value, so a field read into the wrong place shows up
    // in the comparison.
    SoundStageParms* loud = stored.m_aStages.Append();
    loud->m_Flags.m_dwFlags = SoundStageParms::LOOPING | SoundStageParms::RANDOM_VOLUME;
    loud->m_hSample = G_ResourceDirectory.Add(Sample::kClassID, "drip.wav");
    loud->m_fVolume = -20.0f;
    loud->m_dwData = 0xABCD;
    loud->m_fVolumeVariance = 2.0f;
    loud->m_fPitchVariance = 0.5f;
    loud->m_fChance = 0.75f;
    SoundStageParms* quiet = stored.m_aAlternatives.Append();
    quiet->m_Flags.m_dwFlags = SoundStageParms::RANDOM_PITCH;
    quiet->m_hSample = G_ResourceDirectory.Add(Sample::kClassID, "splash.wav");
    quiet->m_fVolume = -25.0f;
    stored.m_MaterialFlags.m_dwFlags = 0x30;
    stored.m_fInnerAngle = 0.25f;
    stored.m_fOuterAngle = 0.5f;
    stored.m_fOuterLevel = -6.0f;
    stored.m_fMinDistance = 50.0f;
    stored.m_fMaxDistance = 1.0f; // derived again on reading

    const Bytes bytes = Written(stored);
    ASSERT_GE(bytes.size(), 8u);
    // The chunk's version sits in bytes 4 and 5, after the four-byte magic, low byte first.
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 2) << "written at version 2";
    const ResourceHandle h = G_ResourceDirectory.Add(SoundMaterial::kClassID, "drip");
    ASSERT_TRUE(LoadFrom(h, bytes));
    const SoundMaterial& read = Of(h);
    ASSERT_EQ(read.m_aStages.Count(), 1);
    ASSERT_EQ(read.m_aAlternatives.Count(), 1);
    ExpectSameStage(read.m_aStages[0], *loud);
    ExpectSameStage(read.m_aAlternatives[0], *quiet);
    EXPECT_EQ(read.m_MaterialFlags.m_dwFlags, 0x30u);
    EXPECT_EQ(read.m_fInnerAngle, 0.25f);
    EXPECT_EQ(read.m_fOuterAngle, 0.5f);
    EXPECT_EQ(read.m_fOuterLevel, -6.0f);
    EXPECT_EQ(read.m_fMinDistance, 50.0f);
    // 10 dB above the default threshold of -30 at a roll-off of 1: ten times the minimum.
    EXPECT_FLOAT_EQ(read.m_fMaxDistance, 500.0f);
    // The directory counts one SoundStageParms for each entry of either array: one stage plus one
    // alternative gives twice its size.
    EXPECT_EQ(G_ResourceDirectory.Stats(SoundMaterial::kClassID).m_dwMemoryUsed, 2 * sizeof(SoundStageParms));
    // Discarding empties both arrays and brings the counted memory back to 0, while the
    // SoundMaterial object stays readable through the same reference.
    h->Discard();
    EXPECT_EQ(read.m_aStages.Count() + read.m_aAlternatives.Count(), 0);
    EXPECT_EQ(G_ResourceDirectory.Stats(SoundMaterial::kClassID).m_dwMemoryUsed, 0u);
}

// Version 1 stores the angles in whole degrees and the levels in hundredths of a decibel, and its
// volume variance reads as -3.0.
TEST_F(SoundMaterialTest, VersionOneConvertsDegreesAndHundredthsOfADecibel)
{
    // A version-1 body: one stage of flags, sample name, a level of -1000 hundredths, data 7, a
    // variance word, pitch variance 0.5 and chance 0.25.
    ByteWriter body;
    body.U32(1).U32(SoundStageParms::LOOPING).String("drip.wav").U32(u32(-1000)).U32(7).U32(0x40400000).F32(0.5f).F32(0.25f);
    // No alternatives, material flags 1, angles of 30 and 60 degrees, an outer level of -1000
    // hundredths, a minimum distance of 100 and a stored maximum of 12345 that reading replaces.
    body.U32(0).U32(1).U32(30).U32(60).U32(u32(-1000)).F32(100.0f).F32(12345.0f);
    const ResourceHandle h = G_ResourceDirectory.Add(SoundMaterial::kClassID, "old");
    ASSERT_TRUE(LoadFrom(h, ByteWriter().Chunk(kSMTL, 1, body.bytes).bytes));
    const SoundMaterial& m = Of(h);
    ASSERT_EQ(m.m_aStages.Count(), 1);
    const SoundStageParms& stage = m.m_aStages[0];
    EXPECT_EQ(stage.m_Flags.m_dwFlags, SoundStageParms::LOOPING);
    EXPECT_STREQ(stage.m_hSample->m_pszName, "drip.wav");
    // -1000 hundredths of a decibel is -10 dB.
    EXPECT_FLOAT_EQ(stage.m_fVolume, -10.0f);
    EXPECT_EQ(stage.m_dwData, 7u);
    EXPECT_EQ(stage.m_fVolumeVariance, -3.0f);
    EXPECT_EQ(stage.m_fPitchVariance, 0.5f);
    EXPECT_EQ(stage.m_fChance, 0.25f);
    // 30 and 60 degrees in radians, pi/6 and pi/3.
    EXPECT_FLOAT_EQ(m.m_fInnerAngle, 0.5235988f);
    EXPECT_FLOAT_EQ(m.m_fOuterAngle, 1.0471976f);
    EXPECT_FLOAT_EQ(m.m_fOuterLevel, -10.0f);
    // A level of -10 dB is 20 dB above the default threshold of -30, so the range grows by
    // 10^(20/10) = 100 at roll-off 1: 100 + 100 * 99 = 10000.
    EXPECT_FLOAT_EQ(m.m_fMaxDistance, 100.0f + 100.0f * (std::pow(10.0f, 2.0f) - 1.0f));
}

// The maximum distance from the loudest stage; one too loud for a float is the largest float, as
// with no roll-off, and nothing grows from a minimum distance of 0.
TEST_F(SoundMaterialTest, TheMaximumDistanceFollowsTheLoudestStage)
{
    // Each case sets the threshold and roll-off the canvas is tuned with, the levels of the
    // material's alternatives and the minimum distance, which is 100 unless the case gives one.
    struct Case
    {
        const char* what;
        std::vector<f32> levels;
        f32 threshold, rollOff, expected;
        f32 minimum = 100.0f;
    };
    // The values follow minimum + minimum * (10^(dB above threshold / 10) - 1) / roll-off, staying
    // at the minimum when no level is above the threshold: 10 dB above at roll-off 2 gives 100 +
    // 100 * 9 / 2 = 550. With no stages the loudest level counts as -100 dB, so a threshold of
    // -110 puts it 10 dB above.
    const Case cases[] = {
        {"at the threshold", {-30.0f, -40.0f}, -30.0f, 1.0f, 100.0f},
        {"below it", {-50.0f}, -30.0f, 1.0f, 100.0f},
        {"10 dB above", {-45.0f, -20.0f}, -30.0f, 1.0f, 1000.0f},
        {"10 dB above, roll-off 2", {-20.0f}, -30.0f, 2.0f, 550.0f},
        {"no stages: -100 dB", {}, -99.0f, 1.0f, 100.0f},
        {"no stages above a lower threshold", {}, -110.0f, 1.0f, 1000.0f},
        {"roll-off 0", {-20.0f}, -30.0f, 0.0f, FLT_MAX},
        {"400 dB", {400.0f}, -30.0f, 1.0f, FLT_MAX},
        {"400 dB from no minimum distance", {400.0f}, -30.0f, 1.0f, 0.0f, 0.0f},
        {"10 dB above from no minimum distance", {-20.0f}, -30.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // ComputeMaxDistance reads the canvas's shared tuning, so each case sets it before
        // computing.
        SoundCanvas::sm_Tuning = SoundTuning{c.threshold, c.rollOff};
        SoundMaterial m;
        m.m_fMinDistance = c.minimum;
        // The levels go only into the alternatives, so the loudest one is found there as well.
        for (f32 level : c.levels)
            m.m_aAlternatives.Append()->m_fVolume = level;
        m.ComputeMaxDistance();
        // The largest float is matched exactly: EXPECT_FLOAT_EQ takes infinity for it.
        if (c.expected == FLT_MAX)
            EXPECT_EQ(m.m_fMaxDistance, FLT_MAX) << c.what;
        else
            EXPECT_FLOAT_EQ(m.m_fMaxDistance, c.expected) << c.what;
    }
}

TEST_F(SoundMaterialTest, ARefusedOrShortFileIsNotLoaded)
{
    // A good one-stage file that the refused cases are cut from or rebuilt around.
    const Bytes good = MaterialFile("drip.wav", -8.0f, 0);
    ByteWriter tooMany;
    // A stage count of 1000 followed by the good file's bytes from offset 16 on, so the count
    // claims far more stages than the remaining bytes can hold.
    tooMany.U32(1000).Raw(Bytes(good.begin() + 16, good.end()));
    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"another magic", ByteWriter().Chunk(ArchiveMagic("MATL"), 2, ChunkBody(good)).bytes},
        {"version 3", ByteWriter().Chunk(kSMTL, 3, ChunkBody(good)).bytes},
        {"more stages than bytes", ByteWriter().Chunk(kSMTL, 2, tooMany.bytes).bytes},
        {"cut short", Bytes(good.begin(), good.end() - 6)},
    };
    // Each refused load returns false and leaves the resource unloaded, marked as failed and
    // without stages.
    for (const auto& c : cases)
    {
        const ResourceHandle h = G_ResourceDirectory.Add(SoundMaterial::kClassID, c.what);
        EXPECT_FALSE(LoadFrom(h, c.bytes)) << c.what;
        EXPECT_FALSE(h->m_Flags.TestFlag(Resource::Loaded)) << c.what;
        EXPECT_TRUE(h->m_Flags.TestFlag(Resource::LoadFailed)) << c.what;
        EXPECT_EQ(Of(h).m_aStages.Count(), 0) << c.what;
    }
    // No failed load leaves any stage memory counted.
    EXPECT_EQ(G_ResourceDirectory.Stats(SoundMaterial::kClassID).m_dwMemoryUsed, 0u);
    m_dialogs.Texts().clear(); // the archive reports what it could not read
}

// A sample named outside the sample folder is not looked for: its stage has no sample.
TEST_F(SoundMaterialTest, ASampleNameLeavingItsFolderGivesNoSample)
{
    // Each name serves as both the material's and the sample's name; a parent-folder step, an
    // absolute path or a drive prefix each leave the stage without a sample and raise a dialog.
    for (const char* name : {"..\\..\\Games\\tessary.gam", "/etc/passwd", "c:drip.wav", "sub/../../x.wav"})
    {
        const ResourceHandle h = LoadedMaterial(name, name, -8.0f, 0);
        ASSERT_EQ(Of(h).m_aStages.Count(), 1) << name;
        EXPECT_TRUE(Of(h).m_aStages[0].m_hSample.IsNull()) << name;
        EXPECT_TRUE(m_dialogs.Saw("Resource name leaves its folder")) << name;
        // Cleared so that the next name's check sees only its own report.
        m_dialogs.Texts().clear();
    }
    // A sample name with a backslash-separated subfolder is still found.
    const ResourceHandle h = LoadedMaterial("nested", "water\\drip.wav", -8.0f, 0);
    EXPECT_TRUE(Of(h).m_aStages[0].m_hSample.IsValid()) << "a subfolder stays inside";
}

TEST_F(SoundMaterialTest, PlayingMakesATransientSoundThatStartsNowWhereTheObjectStands)
{
    // A tree of class 8015 lets Naming make a resource that is not a sound material.
    G_ResourceDirectory.NewResourceTree(8015, "ScriptSource", 0);
    TestScene* scene = MakeScene();
    scene->m_fTotalTime = 4.5f;
    Box* box = MakeBox("box", Vector3(3, 0, 0));
    box->AddToScene(Handle<SceneBase>(scene), 0);
    const ResourceHandle drip = LoadedMaterial("drip", "drip.wav", -8.0f, 0);
    const auto play = [&](VarResource* v) {
        box->MessageSend(Handle<ControlledObject>(), BaseObject::MSG_PLAY_SOUND_MATERIAL, v, false);
    };
    VarResource* named = new VarResource;
    named->m_hResource = drip;
    play(named);
    // Root 0 holds the box and the one new sound.
    ASSERT_EQ(scene->m_Root0.Count(), 2);
    Handle<SceneSound> sound;
    // The head of root 0's object list is taken as the sound just played.
    sound = scene->m_Root0.m_hObjects;
    ASSERT_TRUE(sound.IsValid());
    // The sound stands where the box does and starts at the scene's current time of 4.5.
    EXPECT_EQ(sound->Transform().Pos.x, 3.0f);
    EXPECT_EQ(sound->m_fStartTime, 4.5f);
    EXPECT_TRUE(sound->m_hMaterial == drip);
    EXPECT_EQ(sound->m_bPersistent, 0);
    EXPECT_EQ(Canvas().m_ahTransient.Count(), 1) << "watched until it is gone";

    // Only sound materials play.
    play(Naming(8015, "bar.tmb"));
    // A resource of another class and an empty VarResource add nothing to the scene.
    play(new VarResource);
    EXPECT_EQ(scene->m_Root0.Count(), 2);
    // Play with a null material returns a null handle.
    EXPECT_TRUE(SoundMaterial::Play(ResourceHandle(), Handle<SceneBase>(scene), 0, Pose::I).IsNull());
    sound->Destroy();
}
