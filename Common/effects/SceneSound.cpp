/*
 * Loads and saves a scene sound's record across level versions, then builds what it plays from its
 * sound material. ChooseComponents rolls each stage on its own chance and adds one weighted
 * alternative, all drawn from a random generator every scene sound shares. While adding each
 * component it also tracks the loudest volume, the longest length and whether anything loops.
 * Components are chosen once per sound unless the choice is forced. After a load, a sound is never
 * marked started.
 */
#include "Common/effects/SceneSound.h"

#include <cmath>

#include "Common/base/Archive.h"
#include "Common/base/DataPaths.h"
#include "Common/effects/Sample.h"
#include "Common/effects/SoundCanvas.h"
#include "Common/effects/SoundDriver.h"
#include "Common/effects/SoundMaterial.h"
#include "Common/resource/ResourceSystem.h"

VEK_DEFINE_CLASS(SceneSound, PR_Object, CLASS_SCENE_SOUND, "SceneSound")

RandomNumberGenerator SceneSound::sm_Random;

namespace
{
// Level versions of the record.
constexpr u16 kFirstSampleForm = 121; // 121 to 148 name a sample and nine values
constexpr u16 kLastSampleForm = 148;
constexpr u16 kStartTime = 150;       // the start time replaces a started byte
constexpr u16 kAnimated = 157;        // sounds stay on the animation list from here on
constexpr int kSampleFormValues = 9;

// The sample form: a flags word, a sample's name and nine values, of which only the name is
// kept: the sound material of the same name stands for the sample.
void SerializeSampleForm(Archive& ar, ResourceHandle& hMaterial)
{
    u32 dwIgnored = 0;
    ar.Serialize(dwIgnored);
    char acName[kMaxPath] = "";
    // The handle is cleared first, so an empty or unreadable name leaves the sound with no
    // material.
    hMaterial.SetHandle(nullptr);
    if (ar.SerializeString(acName, sizeof acName) && acName[0])
        hMaterial = G_ResourceDirectory.Add(SoundMaterial::kClassID, acName);
    // The nine values are read only to step past them.
    for (int i = 0; i < kSampleFormValues; ++i)
    {
        f32 fIgnored = 0.0f;
        ar.Serialize(fIgnored);
    }
}
}

SceneSound::SceneSound()
    : m_pSound(nullptr), m_fVolume(0.0f), m_fMaxVolume(0.0f), m_fLength(0.0f), m_fStartTime(0.0f), m_bStarted(0),
      m_bPersistent(0), m_bAudible(0), m_bLooping(0), m_bChosen(0)
{
}

SceneSound::~SceneSound()
{
    delete m_pSound;
}

void SceneSound::Serialize(Archive& ar)
{
    PR_Object::Serialize(ar);
    const u16 v = ar.Version();
    // Only loading takes the sample form; writing always uses the current layout.
    if (ar.IsLoading() && v >= kFirstSampleForm && v <= kLastSampleForm)
        SerializeSampleForm(ar, m_hMaterial);
    else
    {
        m_hMaterial.SerializeInClassTree(ar, SoundMaterial::kClassID);
        // Before version 150 a started byte sits where the start time now goes. It is read into a
        // scratch value, so the file never sets m_bStarted.
        if (v < kStartTime)
        {
            u8 bIgnored = m_bStarted;
            ar.Serialize(bIgnored);
        }
        ar.Serialize(m_bPersistent);
        if (v >= kStartTime)
            ar.Serialize(m_fStartTime);
    }
    // The resets below apply to a loaded sound only.
    if (ar.IsWriting())
        return;
    if (v < kAnimated)
        mFlags.SetFlags(LEAVE_ANIM_LIST);
    m_bStarted = 0;
    // A persistent sound always restarts from time 0.
    if (m_bPersistent)
        m_fStartTime = 0.0f;
}

void SceneSound::Destroy()
{
    delete m_pSound;
    m_pSound = nullptr;
    m_hMaterial.SetHandle(nullptr);
    PR_Object::Destroy();
}

AxisAlignedBoundingBox SceneSound::CalculateBounds()
{
    AxisAlignedBoundingBox box = EmptyBox();
    if (GpSoundDriver)
        GpSoundDriver->CalcAudibilityBounds(this, box);
    return box;
}

void SceneSound::SceneAdd()
{
    // Only non-persistent sounds are handed to the canvas.
    if (!m_bPersistent && GpSoundCanvas)
        GpSoundCanvas->Watch(Handle<SceneSound>(this));
}

void SceneSound::ChooseComponents(bool bForce)
{
    if (m_bChosen && !bForce)
        return;
    // The sound is marked chosen before the material is checked, so a missing material is not
    // retried until a forced call.
    m_bChosen = 1;
    m_aComponents.Clear();
    m_fMaxVolume = SoundMaterial::kSilent;
    m_fLength = 0.0f;
    m_bLooping = 0;
    const ResourcePtr<SoundMaterial> material(m_hMaterial);
    if (!material)
        return;
    const ReAllocArray<SoundStageParms>& stages = material->m_aStages;
    // Each stage is rolled on its own; a chance of 1 or more always plays.
    for (int i = 0; i < stages.Count(); ++i)
        if (stages[i].m_fChance >= 1.0f || sm_Random.Float() < stages[i].m_fChance)
            AddComponent(stages[i]);
    const ReAllocArray<SoundStageParms>& alternatives = material->m_aAlternatives;
    if (alternatives.Count() == 0)
        return;
    // Exactly one alternative is taken, weighted by chance. For example, chances 1 and 3 give a
    // total of 4; a pick of 2.5 passes the first (sum 1) and takes the second (sum 4). If every
    // chance is 0, nothing is added.
    f64 total = 0.0;
    for (int i = 0; i < alternatives.Count(); ++i)
        total += alternatives[i].m_fChance;
    // In double precision, so that the pick stays below the total.
    const f64 pick = sm_Random.GenerateDouble() * total;
    f64 sum = 0.0;
    for (int i = 0; i < alternatives.Count(); ++i)
    {
        sum += alternatives[i].m_fChance;
        if (sum > pick)
        {
            AddComponent(alternatives[i]);
            return;
        }
    }
}

void SceneSound::AddComponent(const SoundStageParms& stage)
{
    const ResourcePtr<Sample> sample(stage.m_hSample);
    if (!sample)
        return;
    f32 fVolume = stage.m_fVolume;
    if (stage.m_Flags.TestFlags(SoundStageParms::RANDOM_VOLUME))
        fVolume += stage.m_fVolumeVariance * sm_Random.Float();
    f32 fRate = f32(sample->SamplesPerSecond());
    if (stage.m_Flags.TestFlags(SoundStageParms::RANDOM_PITCH))
    {
        const f32 p = stage.m_fPitchVariance;
        // The range reaches a quarter of the variance down but only an eighth up. For example,
        // 22050 with a variance of 1 gives 16537.5 to 24806.25.
        fRate = sm_Random.FloatRange(fRate * (1.0f - 0.25f * p), fRate * (1.0f + 0.125f * p));
    }
    Component* pComponent = m_aComponents.Append();
    // A failed append adds nothing and leaves the volume and length as they were.
    if (!pComponent)
        return;
    const bool bLooping = stage.m_Flags.TestFlags(SoundStageParms::LOOPING) != 0;
    *pComponent = Component{stage.m_hSample, fVolume, fRate, bLooping};
    m_fMaxVolume = std::fmax(m_fMaxVolume, fVolume);
    // A sample without a rate (the console's samples have none) plays for no time.
    if (fRate > 0.0f)
        m_fLength = std::fmax(m_fLength, f32(sample->Samples()) / fRate);
    if (bLooping)
        m_bLooping = 1;
}

void SceneSound::DeleteSound()
{
    // A non-persistent sound destroys itself; a persistent one only drops its playing sound and
    // stays.
    if (!m_bPersistent)
    {
        if (!IsDestroyed())
            Destroy();
        return;
    }
    delete m_pSound;
    m_pSound = nullptr;
}

void SceneSound::SetVolume(f32 fVolume)
{
    // The volume is kept even with no playing sound.
    m_fVolume = fVolume;
    if (m_pSound)
        m_pSound->SetVolume(fVolume);
}

bool SceneSound::PlayPosition(f32& seconds) const
{
    // Without a playing sound, seconds is left untouched.
    if (!m_pSound)
        return false;
    seconds = m_pSound->PlayPosition();
    return true;
}
