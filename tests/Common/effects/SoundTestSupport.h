#pragma once
// The sound layer's tests: the resource trees of its files (samples, sound materials, particle
// parameters and the material-effect table), a recording sound driver and a canvas installed, the
// scene sounds' generator reseeded, and resources read from and written to bytes in memory.

#include <gtest/gtest.h>

#include "Common/effects/SceneSound.h"
#include "Common/effects/SoundMaterial.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/ResourceTree.h"
#include "tests/Common/object/SceneTestSupport.h"
#include "tests/support/ByteWriter.h"
#include "tests/support/RecordingSoundDriver.h"

class SoundLayerTest : public SceneObjectTest
{
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        G_ResourceDirectory.Init();
        for (const auto& [id, folder] : {std::pair<u32, const char*>{8001, "Sounds"}, {8016, "SoundMaterials"},
                                         {8008, "Graphics\\Particles"}, {8012, "Graphics\\Materials"}})
            G_ResourceDirectory.NewResourceTree(id, folder, 0);
        SceneSound::sm_Random.Seed();
    }
    void TearDown() override
    {
        SceneObjectTest::TearDown();
        // The sounds the canvas still holds let their materials go before the trees do.
        for (auto* list : {&Canvas().m_ahPlaying, &Canvas().m_ahConsider, &Canvas().m_ahTransient})
            list->Clear();
        G_ResourceDirectory.Terminate();
    }

    SoundCanvas& Canvas() { return m_Layer.Canvas(); }

    // Reads the resource from bytes (a headerless archive over them) as the resource system loads
    // it; true when it loaded.
    static bool LoadFrom(const ResourceHandle& h, const Bytes& bytes)
    {
        // A headerless archive over memory always opens; the resource deletes it, and the stream
        // with it.
        Archive* archive = new Archive;
        archive->Open(new MemoryArchiveStream(const_cast<u8*>(bytes.data()), u32(bytes.size())),
                      Archive::Headerless | Archive::OwnStream, 0, nullptr);
        return h->Load(archive);
    }
    // What the resource's Serialize writes.
    static Bytes Written(Resource& r)
    {
        return WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { r.Serialize(ar); });
    }
    // A sound-material file: one stage of the sample's name, level and flags, chance 1.
    static Bytes MaterialFile(const char* sample, f32 level, u32 flags)
    {
        ByteWriter stage;
        stage.U32(flags).String(sample).F32(level).U32(0).F32(3.0f).F32(0.0f).F32(1.0f);
        ByteWriter body;
        body.U32(1).Raw(stage.bytes).U32(0).U32(1).F32(0.5f).F32(1.0f).F32(-10.0f).F32(100.0f).F32(10000.0f);
        return ByteWriter().Chunk(ArchiveMagic("SMTL"), 2, body.bytes).bytes;
    }
    // A loaded sound material of one stage, named name.
    static ResourceHandle LoadedMaterial(const char* name, const char* sample, f32 level, u32 flags)
    {
        ResourceHandle h = G_ResourceDirectory.Add(SoundMaterial::kClassID, name);
        EXPECT_TRUE(LoadFrom(h, MaterialFile(sample, level, flags))) << name;
        return h;
    }
    // A transient sound of the material in the scene under root 0, started at the scene's time.
    static Handle<SceneSound> Played(const ResourceHandle& material, TestScene* scene, const Vector3& at)
    {
        return SoundMaterial::Play(material, Handle<SceneBase>(scene), 0, Pose(at, Quat::I));
    }

    // A sample made by the recording driver with that rate and length, held in memory.
    ResourceHandle MemorySample(u32 rate, u32 samples)
    {
        m_Driver.m_nSampleRate = rate;
        m_Driver.m_nSampleLength = samples;
        return G_ResourceDirectory.NewDynamic(Sample::kClassID, "sample");
    }
    // A sound material held in memory, without stages.
    static ResourceHandle MemoryMaterial() { return G_ResourceDirectory.NewDynamic(SoundMaterial::kClassID, "material"); }
    static SoundMaterial& Of(const ResourceHandle& h) { return *static_cast<SoundMaterial*>(h.m_pResource); }
    // A stage of the sample with the flags, level and chance.
    static SoundStageParms Stage(const ResourceHandle& sample, u32 flags, f32 level, f32 chance)
    {
        SoundStageParms stage;
        stage.m_Flags.m_dwFlags = flags;
        stage.m_hSample = sample;
        stage.m_fVolume = level;
        stage.m_fChance = chance;
        return stage;
    }
    // A material of one stage of a sample of rate 1000 lasting seconds.
    ResourceHandle MaterialLasting(f32 seconds, bool looping)
    {
        const ResourceHandle material = MemoryMaterial();
        *Of(material).m_aStages.Append() = Stage(MemorySample(1000, u32(seconds * 1000.0f)),
                                                 looping ? u32(SoundStageParms::LOOPING) : 0u, -8.0f, 1.0f);
        return material;
    }
    // A scene sound of the material in the scene under root 0, starting at start.
    static Handle<SceneSound> Placed(const ResourceHandle& material, TestScene* scene, f32 start, bool persistent,
                                     const Vector3& at = Vector3::Zero)
    {
        Handle<SceneSound> sound;
        sound = BaseObject::Create(CLASS_SCENE_SOUND);
        sound->m_hMaterial = material;
        sound->m_fStartTime = start;
        sound->m_bPersistent = persistent;
        sound->SetTransform(Pose(at, Quat::I), false);
        sound->AddToScene(Handle<SceneBase>(scene), 0);
        return sound;
    }

    RecordingSoundDriver m_Driver;
    SoundLayerScope m_Layer{m_Driver};
};
