#include "Common/effects/SoundCanvas.h"

#include <cmath>

#include "Common/base/Diagnostics.h"
#include "Common/effects/SceneSound.h"
#include "Common/effects/SoundDriver.h"
#include "Common/object/SceneBase.h"

SoundCanvas* GpSoundCanvas = nullptr;
SoundTuning SoundCanvas::sm_Tuning;

namespace
{
// Below this a sound starting in the past starts at its beginning.
constexpr f32 kMinOffset = 0.01f;

// Removes entry i by moving the last entry into its place.
void RemoveAt(ReAllocArray<Handle<SceneSound>>& a, int i)
{
    const int last = a.Count() - 1;
    if (i != last)
        a[i] = a[last];
    a.Resize(last);
}
}

SoundCanvas::SoundCanvas() = default;

SoundCanvas::~SoundCanvas() = default;

void SoundCanvas::BeginFrame()
{
    VEK_ASSERT(m_ahConsider.IsEmpty());
    if (GpSoundDriver)
        GpSoundDriver->SetRollOff(sm_Tuning.m_fRollOff);
}

void SoundCanvas::Consider(Handle<SceneSound> hSound)
{
    if (Handle<SceneSound>* pEntry = m_ahConsider.Append())
        *pEntry = hSound;
}

void SoundCanvas::Watch(Handle<SceneSound> hSound)
{
    if (Handle<SceneSound>* pEntry = m_ahTransient.Append())
        *pEntry = hSound;
}

void SoundCanvas::EndFrame()
{
    if (GpSoundDriver)
        GpSoundDriver->BeginFrame();
    DropStopped();
    for (int i = 0; i < m_ahConsider.Count(); ++i)
        Decide(*m_ahConsider[i]);
    m_ahConsider.Clear();
    DeleteTransientsOver();
    StopInaudible();
    if (GpSoundDriver)
        GpSoundDriver->EndFrame();
}

// Sounds whose platform sound is gone or has stopped are deleted. A looping persistent sound can
// start again once it is heard; a one-shot that has played stays silent.
void SoundCanvas::DropStopped()
{
    for (int i = 0; i < m_ahPlaying.Count();)
    {
        SceneSound& sound = *m_ahPlaying[i];
        sound.m_bAudible = 0;
        if (sound.m_pSound && sound.m_pSound->IsPlaying())
        {
            ++i;
            continue;
        }
        sound.DeleteSound();
        if (sound.m_bPersistent && sound.m_bLooping)
            sound.m_bStarted = 0;
        RemoveAt(m_ahPlaying, i);
    }
}

void SoundCanvas::Decide(SceneSound& sound)
{
    const Handle<SceneBase> scene = sound.GetScene();
    if (scene.IsNull())
        return;
    sound.ChooseComponents(false);
    const f32 t = scene->m_fTotalTime;
    if (sound.IsOver(t))
    {
        sound.DeleteSound();
        return;
    }
    if (t - sound.m_fStartTime < 0.0f || !GpSoundDriver ||
        !(GpSoundDriver->CalcAudibilityValue(&sound) > sm_Tuning.m_fAudibilityThreshold))
        return;
    sound.m_bAudible = 1;
    if (sound.m_pSound)
        sound.m_pSound->Place(sound.Transform(), Vector3::Zero);
    else if (!sound.m_bStarted)
        Start(sound, t, scene->m_fDeltaTime);
}

// A sound that started within the last frame is rebased to now; one that started earlier joins at
// the point it has reached (looping sounds wrap).
void SoundCanvas::Start(SceneSound& sound, f32 t, f32 dt)
{
    f32 fOffset = 0.0f;
    if (t - dt <= sound.m_fStartTime && sound.m_fStartTime <= t)
        sound.m_fStartTime = t;
    else if (const f32 d = t - sound.m_fStartTime; d >= kMinOffset)
        fOffset = !sound.m_bLooping ? d : sound.m_fLength > 0.0f ? std::fmod(d, sound.m_fLength) : 0.0f;
    sound.m_pSound = GpSoundDriver->CreateSound(&sound);
    if (sound.m_pSound)
    {
        sound.m_pSound->Place(sound.Transform(), Vector3::Zero);
        sound.m_pSound->Play(fOffset);
    }
    sound.m_bStarted = 1;
    if (Handle<SceneSound>* pEntry = m_ahPlaying.Append())
        *pEntry = Handle<SceneSound>(&sound);
}

// Transient sounds whose time is over go even when the scene never offered them (a sound out of
// hearing); those that have a platform sound go when it stops. Sounds no longer in a scene leave
// the list.
void SoundCanvas::DeleteTransientsOver()
{
    for (int i = 0; i < m_ahTransient.Count();)
    {
        SceneSound& sound = *m_ahTransient[i];
        const Handle<SceneBase> scene = sound.GetScene();
        if (scene.IsValid() && !sound.m_bStarted)
        {
            sound.ChooseComponents(false);
            if (sound.IsOver(scene->m_fTotalTime))
                sound.DeleteSound();
        }
        if (sound.GetScene().IsNull())
            RemoveAt(m_ahTransient, i);
        else
            ++i;
    }
}

void SoundCanvas::StopInaudible()
{
    for (int i = 0; i < m_ahPlaying.Count();)
    {
        SceneSound& sound = *m_ahPlaying[i];
        if (sound.m_bAudible)
        {
            ++i;
            continue;
        }
        delete sound.m_pSound;
        sound.m_pSound = nullptr;
        sound.m_bStarted = 0;
        RemoveAt(m_ahPlaying, i);
    }
}
