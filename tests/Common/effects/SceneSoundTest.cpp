// Scene sounds: the components chosen from a material (chances, weights, level and pitch spread,
// samples without a rate), the volume the caller sets, the platform sound's part, and the level
// record in its current and older forms.
#include <algorithm>

#include "tests/Common/effects/SoundTestSupport.h"
#include "tests/Common/scene/GeometryRecordSupport.h"

namespace
{
class SceneSoundTest : public SoundLayerTest
{
protected:
    // A sound of the material, not in a scene.
    static Handle<SceneSound> Unplaced(const ResourceHandle& material)
    {
        Handle<SceneSound> sound;
        sound = BaseObject::Create(CLASS_SCENE_SOUND);
        sound->m_hMaterial = material;
        return sound;
    }
};
}

// Over a fixed seed: a stage of chance 1 always plays and one of chance 0 never; of alternatives
// weighted 1, 1 and 2 the third plays half of the time.
TEST_F(SceneSoundTest, ChancesDecideTheStagesAndWeightsPickOneAlternative)
{
    const ResourceHandle material = MemoryMaterial();
    const ResourceHandle always = MemorySample(1000, 1000), never = MemorySample(1000, 1000);
    SoundMaterial& m = Of(material);
    *m.m_aStages.Append() = Stage(always, 0, -8.0f, 1.0f);
    *m.m_aStages.Append() = Stage(never, 0, -8.0f, 0.0f);
    ResourceHandle alternative[3];
    const f32 weights[3] = {1.0f, 1.0f, 2.0f};
    for (int i = 0; i < 3; ++i)
    {
        alternative[i] = MemorySample(1000, 1000);
        *m.m_aAlternatives.Append() = Stage(alternative[i], 0, -8.0f, weights[i]);
    }
    const Handle<SceneSound> sound = Unplaced(material);
    constexpr int kDraws = 4000;
    int picked[3] = {};
    for (int n = 0; n < kDraws; ++n)
    {
        sound->ChooseComponents(true);
        ASSERT_EQ(sound->m_aComponents.Count(), 2);
        EXPECT_TRUE(sound->m_aComponents[0].m_hSample == always);
        for (int i = 0; i < 3; ++i)
            picked[i] += sound->m_aComponents[1].m_hSample == alternative[i];
    }
    EXPECT_NEAR(picked[0], kDraws / 4, kDraws / 40);
    EXPECT_NEAR(picked[1], kDraws / 4, kDraws / 40);
    EXPECT_NEAR(picked[2], kDraws / 2, kDraws / 40);

    // Chosen once: a second consideration keeps the components.
    const ResourceHandle first = sound->m_aComponents[1].m_hSample;
    for (int n = 0; n < 8; ++n)
        sound->ChooseComponents(false);
    EXPECT_TRUE(sound->m_aComponents[1].m_hSample == first);
    sound->Destroy();
}

// Pitch variance 1.0 plays at between 0.75 and 1.125 times the sample's rate, and the length
// follows; volume variance adds up to its amount to the level.
TEST_F(SceneSoundTest, PitchAndVolumeVarianceSpreadTheRateTheLengthAndTheLevel)
{
    const ResourceHandle material = MemoryMaterial();
    SoundStageParms stage = Stage(MemorySample(20000, 40000), SoundStageParms::RANDOM_PITCH | SoundStageParms::RANDOM_VOLUME,
                                  -20.0f, 1.0f);
    stage.m_fPitchVariance = 1.0f;
    stage.m_fVolumeVariance = 6.0f;
    *Of(material).m_aStages.Append() = stage;
    const Handle<SceneSound> sound = Unplaced(material);
    f32 lowest = 1e9f, highest = 0.0f, quietest = 0.0f, loudest = -100.0f;
    for (int n = 0; n < 2000; ++n)
    {
        sound->ChooseComponents(true);
        ASSERT_EQ(sound->m_aComponents.Count(), 1);
        const SceneSound::Component& c = sound->m_aComponents[0];
        lowest = std::min(lowest, c.m_fRate);
        highest = std::max(highest, c.m_fRate);
        quietest = std::min(quietest, c.m_fVolume);
        loudest = std::max(loudest, c.m_fVolume);
        EXPECT_FLOAT_EQ(sound->m_fLength, 40000.0f / c.m_fRate);
        EXPECT_EQ(sound->m_fMaxVolume, c.m_fVolume);
    }
    EXPECT_GE(lowest, 15000.0f);
    EXPECT_LE(highest, 22500.0f);
    EXPECT_LT(lowest, 15100.0f);
    EXPECT_GT(highest, 22400.0f);
    EXPECT_GE(quietest, -20.0f);
    EXPECT_LE(loudest, -14.0f);
    EXPECT_GT(loudest - quietest, 5.9f);
    sound->Destroy();
}

// The console's samples have no rate: such a component plays for no time (and does not divide by
// zero); a missing material or sample gives no component.
TEST_F(SceneSoundTest, ASampleWithoutARateHasNoLength)
{
    const ResourceHandle material = MemoryMaterial();
    *Of(material).m_aStages.Append() = Stage(MemorySample(0, 1000), SoundStageParms::LOOPING, -8.0f, 1.0f);
    *Of(material).m_aStages.Append() = Stage(ResourceHandle(), 0, -3.0f, 1.0f);
    for (const ResourceHandle& h : {material, ResourceHandle()})
    {
        const Handle<SceneSound> sound = Unplaced(h);
        sound->ChooseComponents(false);
        EXPECT_EQ(sound->m_aComponents.Count(), h.IsValid() ? 1 : 0);
        EXPECT_EQ(sound->m_fLength, 0.0f);
        EXPECT_EQ(sound->m_bLooping, h.IsValid() ? 1 : 0);
        EXPECT_EQ(sound->m_fMaxVolume, h.IsValid() ? -8.0f : -100.0f);
        sound->Destroy();
    }
}

// A volume set before the sound was first considered survives the choice of its components.
TEST_F(SceneSoundTest, TheCallersVolumeStaysWhenTheComponentsAreChosen)
{
    const Handle<SceneSound> sound = Unplaced(MaterialLasting(1.0f, false));
    sound->SetVolume(-6.0f);
    sound->ChooseComponents(false);
    EXPECT_EQ(sound->m_fVolume, -6.0f);
    sound->ChooseComponents(true);
    EXPECT_EQ(sound->m_fVolume, -6.0f);
    sound->Destroy();
}

// The platform sound: the volume reaches it, the play position comes from it, the bounds from the
// driver; deleting the sound keeps a persistent object and destroys a transient one.
TEST_F(SceneSoundTest, ThePlatformSoundAndDeletingTheSound)
{
    TestScene* scene = MakeScene();
    const ResourceHandle material = MaterialLasting(1.0f, false);
    for (const bool persistent : {true, false})
    {
        const Handle<SceneSound> sound = Placed(material, scene, 0.0f, persistent, Vector3(5, 0, 0));
        EXPECT_EQ(sound->m_Bounds.m_vecMin.x, 5.0f - m_Driver.m_fReach);
        f32 position = 0.0f;
        EXPECT_FALSE(sound->PlayPosition(position));
        sound->m_pSound = m_Driver.CreateSound(sound.Ptr());
        RecordingSoundDriver::SoundOf(*sound)->m_fPosition = 0.75f;
        EXPECT_TRUE(sound->PlayPosition(position));
        EXPECT_EQ(position, 0.75f);
        sound->SetVolume(-12.0f);
        ASSERT_EQ(m_Driver.CallsNamed("SetVolume", sound.Ptr()).size(), 1u);
        EXPECT_EQ(m_Driver.CallsNamed("SetVolume", sound.Ptr())[0].m_args[0], -12.0f);
        sound->DeleteSound();
        EXPECT_EQ(sound->m_pSound, nullptr);
        EXPECT_EQ(m_Driver.CallsNamed("Delete", sound.Ptr()).size(), 1u);
        EXPECT_EQ(sound->IsDestroyed(), !persistent);
        EXPECT_EQ(sound->GetScene().IsValid(), persistent);
        sound->Destroy();
    }
}

TEST_F(SceneSoundTest, TheRecordIsWrittenAndReadBack)
{
    const ResourceHandle drip = G_ResourceDirectory.Add(SoundMaterial::kClassID, "drip");
    for (const bool persistent : {true, false})
    {
        const Handle<SceneSound> stored = Unplaced(drip);
        stored->m_Pose = Pose(Vector3(1, 2, 3), Quat::I);
        stored->m_bPersistent = persistent;
        stored->m_fStartTime = 2.5f;
        stored->m_bStarted = 1;
        const Bytes chunk = WriteLevel(0, [&](Archive& ar) { stored->Serialize(ar); });
        const Handle<SceneSound> read = Unplaced(ResourceHandle());
        ASSERT_TRUE(ReadLevel(chunk, 0, [&](Archive& ar) { read->Serialize(ar); }));
        EXPECT_TRUE(read->m_hMaterial == drip);
        EXPECT_EQ(read->m_Pose.Pos.z, 3.0f);
        EXPECT_EQ(read->m_bPersistent, persistent);
        // A persistent sound's timing starts again with the scene.
        EXPECT_EQ(read->m_fStartTime, persistent ? 0.0f : 2.5f);
        EXPECT_EQ(read->m_bStarted, 0);
        EXPECT_FALSE(read->mFlags.TestFlag(ControlledObject::LEAVE_ANIM_LIST));
        stored->Destroy();
        read->Destroy();
    }
}

// The older records: 121 to 148 name a sample (its sound material of the same name is taken) and
// nine values; below 150 a started byte and no start time; below 157 the sound leaves the
// animation list.
TEST_F(SceneSoundTest, OlderRecordsAreRead)
{
    const Handle<SceneSound> stored = Unplaced(ResourceHandle());
    stored->m_Pose = Pose(Vector3(1, 2, 3), Quat::I);
    const Bytes positional =
        WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { stored->PR_Object::Serialize(ar); });
    constexpr u32 kEnd = 0xE0DE0DE0;
    struct Case
    {
        u16 v;
        ByteWriter tail;
        const char* material;
        f32 start;
        bool leaves;
    };
    ByteWriter sampleForm;
    sampleForm.U32(0x55).String("Step.wav");
    for (int i = 0; i < 9; ++i)
        sampleForm.F32(1.0f);
    const Case cases[] = {
        {120, ByteWriter().String("drip").U8(1).U8(0), "drip", 0.0f, true},
        {121, sampleForm, "step.wav", 0.0f, true},
        {148, ByteWriter().U32(0).String("").Zeros(36), nullptr, 0.0f, true},
        {149, ByteWriter().String("drip").U8(1).U8(0), "drip", 0.0f, true},
        {150, ByteWriter().String("drip").U8(0).F32(4.0f), "drip", 4.0f, true},
        {157, ByteWriter().String("drip").U8(0).F32(4.0f), "drip", 4.0f, false},
    };
    for (const Case& c : cases)
    {
        const Handle<SceneSound> read = Unplaced(ResourceHandle());
        u32 end = 0;
        const Bytes chunk = LevelChunk(c.v, ByteWriter().Raw(positional).Raw(c.tail.bytes).U32(kEnd).bytes);
        ASSERT_TRUE(ReadLevel(chunk, 0, [&](Archive& ar) {
            read->Serialize(ar);
            ar.Serialize(end);
        })) << c.v;
        EXPECT_EQ(end, kEnd) << c.v;
        EXPECT_EQ(read->m_Pose.Pos.y, 2.0f) << c.v;
        if (c.material)
            EXPECT_STREQ(read->m_hMaterial->m_pszName, c.material) << c.v;
        else
            EXPECT_TRUE(read->m_hMaterial.IsNull()) << c.v;
        EXPECT_EQ(read->m_fStartTime, c.start) << c.v;
        EXPECT_EQ(read->mFlags.TestFlag(ControlledObject::LEAVE_ANIM_LIST) != 0, c.leaves) << c.v;
        read->Destroy();
    }
    stored->Destroy();
}
