#pragma once
// SceneSound (object class 1013): a sound placed in the scene. It plays a sound material, from
// which it chooses its sample components the first time the sound canvas considers it, and holds
// the driver's platform sound while it is audible. Levels store persistent sounds, which outlive
// the end of their sound; SoundMaterial::Play makes transient ones, which destroy themselves once
// their sound is over. The scene files a sound by the bounds the driver says it can be heard
// within, and its audibility pass hands the sounds near the listener to the canvas, which decides
// when each plays.

#include "Common/base/Array.h"
#include "Common/math/Random.h"
#include "Common/object/PositionalObjects.h"
#include "Common/resource/Resource.h"

class DriverSound;
struct SoundStageParms;

class SceneSound : public PR_Object
{
    VEK_DECLARE_CLASS(SceneSound)

public:
    // One sample chosen from the material.
    struct Component
    {
        ResourceHandle m_hSample;
        f32 m_fVolume = 0.0f; // decibels
        f32 m_fRate = 0.0f;   // samples per second after the pitch variation
        bool m_bLooping = false;
    };

    SceneSound();
    // Deletes the platform sound; the components and the material go with their handles.
    ~SceneSound() override;

    // The positional record, then (from level version 150) the material's name, the persistent
    // mark and the start time; versions 121 to 148 name a sample instead, whose sound material of
    // the same name is taken. Reading clears the started mark and restarts a persistent sound's
    // timing at scene time 0.
    void Serialize(Archive& ar) override;
    // Deletes the platform sound and lets the material go, then leaves the scene.
    void Destroy() override;
    // The driver's bounds of where the sound can be heard (empty without a driver).
    AxisAlignedBoundingBox CalculateBounds() override;
    // A transient sound is watched by the sound canvas from now on, so that it goes once its time
    // is over even if it is never heard.
    void SceneAdd() override;

    // Chooses the components from the material once (again with bForce): every stage of the first
    // list by its chance, one of the second list by weight. The volume set by SetVolume stays.
    void ChooseComponents(bool bForce);
    // The stage's sample as a component, its level and rate varied as the stage's flags say;
    // nothing without a loaded sample.
    void AddComponent(const SoundStageParms& stage);
    // A persistent sound loses its platform sound; a transient one is destroyed (once).
    void DeleteSound();
    // The level in decibels, given to the platform sound too when there is one.
    void SetVolume(f32 fVolume);
    // True when the sound has a platform sound; seconds then holds its play position, negative
    // once it has ended.
    bool PlayPosition(f32& seconds) const;
    // Not looping and, at scene time t, past its start time by its length.
    bool IsOver(f32 t) const { return !m_bLooping && t >= m_fStartTime + m_fLength; }

    ResourceHandle m_hMaterial; // the SoundMaterial played
    DriverSound* m_pSound;      // owned while audible, else null
    ReAllocArray<Component> m_aComponents;
    f32 m_fVolume;    // set by SetVolume, 0 at creation
    f32 m_fMaxVolume; // the loudest component's level
    f32 m_fLength;    // the longest component's duration in seconds
    f32 m_fStartTime; // the scene time at which the sound starts
    u8 m_bStarted;    // a platform sound was started for the present audible stretch
    u8 m_bPersistent; // outlives the end of its sound (level sounds)
    u8 m_bAudible;    // marked audible by the canvas in the present frame
    u8 m_bLooping;    // at least one component loops
    u8 m_bChosen;     // the components have been chosen

    // The generator of every scene sound's choices, seeded at start-up.
    static RandomNumberGenerator sm_Random;
};
