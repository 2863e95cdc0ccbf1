// The sample level's sound: water dripping under the ceiling in a far corner of room 1, a
// persistent scene sound of the sound material "drip", whose one stage loops the sample
// "drip.wav" at -8 dB, always. The sample file holds a short drip as 16-bit PCM in a WAV file, which
// a driver that plays sound could read; the console's driver reads nothing from it.
//
// And the material-effect table "MaterialEffects.mes": one effect, the drip and the sparks of
// "spark.prt" for the continuous kind of contact; two effect classes, the level's solid surfaces (floor, walls, ceiling and any
// material of the default class) and its glass, both with the collision bit 0x1 that every query
// of the actor and the camera accepts, the first with a pair naming the effect for a contact with
// glass; and two kinds of contact, a one-shot "impact" and a continuous "slide". The material, the
// table and the level's record are written by their own Serialize.

#include <cmath>

#include "Common/base/DataPaths.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/effects/Sample.h"
#include "Common/effects/SceneSound.h"
#include "Common/effects/SoundMaterial.h"
#include "Common/particles/ParticleSystemParms.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/scene/Scene.h"
#include "tools/sampledata/ArchiveBytes.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr const char* kMaterialName = "drip";
constexpr const char* kSampleName = "drip.wav";
constexpr const char* kTableName = "MaterialEffects.mes";
constexpr u32 kRoom1 = 1; // sub-scene 0, root 1
constexpr f32 kLevel = -8.0f;
constexpr u32 kSolidBits = 0x1;
constexpr int kImpact = 0, kSlide = 1, kContactKinds = 2;

// The drip: a tone sliding up from 600 to 1400 Hz that dies away in about a tenth of a second,
// 0.4 s of 22050 16-bit samples.
std::string DripWave()
{
    constexpr u32 kRate = 22050;
    constexpr u32 kSamples = kRate * 2 / 5;
    constexpr u32 kDataBytes = kSamples * 2;
    std::string wave;
    const auto put = [&wave](u32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wave.push_back(char((value >> (8 * i)) & 0xFF));
    };
    wave += "RIFF";
    put(36 + kDataBytes, 4);
    wave += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(kRate, 4);
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    wave += "data";
    put(kDataBytes, 4);
    double phase = 0.0;
    for (u32 i = 0; i < kSamples; ++i)
    {
        const double t = double(i) / kRate;
        phase += 2.0 * 3.141592653589793 * (600.0 + 2000.0 * t) / kRate;
        const double v = 0.6 * std::sin(phase) * std::exp(-t / 0.03);
        put(u32(s32(std::lround(v * 32767.0))) & 0xFFFF, 2);
    }
    return wave;
}

std::string MaterialFile()
{
    SoundMaterial drip;
    SoundStageParms* stage = drip.m_aStages.Append();
    if (!stage)
        return {};
    stage->m_Flags.m_dwFlags = SoundStageParms::LOOPING;
    stage->m_hSample = G_ResourceDirectory.Add(Sample::kClassID, kSampleName);
    stage->m_fVolume = kLevel;
    stage->m_fChance = 1.0f;
    return SampleData::ArchiveBytes([&](Archive& ar) { drip.Serialize(ar); }, 0);
}

std::string TableFile()
{
    MaterialEffect table;
    if (!table.m_aEffects.Allocate(1) || !table.m_aClasses.Allocate(SampleLevel::kEffectClasses) ||
        !table.m_aCollisionTypes.Resize(kContactKinds))
        return {};
    SoundEffects* sound = table.m_aEffects[0].m_aSounds.Append();
    if (!sound)
        return {};
    sound->m_hSoundMaterial = G_ResourceDirectory.Add(SoundMaterial::kClassID, kMaterialName);
    sound->m_nCollisionType = kSlide;
    ParticleEffects* sparks = table.m_aEffects[0].m_aParticles.Append();
    if (!sparks || !sparks->m_aInfo.Allocate(1))
        return {};
    sparks->m_nCollisionType = kSlide;
    sparks->m_aInfo[0].m_hParms = G_ResourceDirectory.Add(ParticleSystemParms::kClassID, SampleLevel::Sparks::kParms);
    for (int c = 0; c < SampleLevel::kEffectClasses; ++c)
        table.m_aClasses[c].m_Flags.m_dwFlags = kSolidBits;
    EffectClass& solid = table.m_aClasses[SampleLevel::kSolidClass];
    if (!solid.m_aPairs.Allocate(1))
        return {};
    solid.m_aPairs[0] = EIndex{SampleLevel::kGlassClass, 0};
    table.m_aCollisionTypes[kImpact].m_Flags.m_dwFlags = 0;
    table.m_aCollisionTypes[kSlide].m_Flags.m_dwFlags = CollisionType::CONTINUOUS;
    return SampleData::ArchiveBytes([&](Archive& ar) { table.Serialize(ar); }, 0);
}
}

void SampleLevel::AddSound(Builder& level)
{
    Handle<SceneSound> sound;
    sound = BaseObject::Create(CLASS_SCENE_SOUND);
    if (sound.IsNull())
        return;
    SetIdentity(*sound, 0x534E4453, 0); // "SNDS"
    sound->m_hMaterial = G_ResourceDirectory.Add(SoundMaterial::kClassID, kMaterialName);
    sound->m_bPersistent = 1;
    sound->SetTransform(Pose(SampleLevel::kDripPosition, Quat::I), false);
    sound->AddToScene(level.m_hScene, kRoom1);
}

bool SampleLevel::AddSoundResources(std::vector<PackRoot>& roots, std::vector<PackEntry>& materials)
{
    const std::string material = MaterialFile();
    const std::string table = TableFile();
    if (material.empty() || table.empty())
        return false;
    roots.push_back({DataPaths::szSoundMaterialRelativePath, {{kMaterialName, material}}});
    roots.push_back({DataPaths::szSoundRelativePath, {{kSampleName, DripWave()}}});
    materials.push_back({kTableName, table});
    return true;
}
