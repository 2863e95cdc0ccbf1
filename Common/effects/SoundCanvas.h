#pragma once
// The per-frame chooser of audible sounds (GpSoundCanvas, made at start-up right after the sound
// driver). The game's render step brackets the frame: BeginFrame before the scene's audibility
// pass, which hands every scene sound near the listener to Consider, and EndFrame after the scene
// is drawn, which starts a platform sound for each sound that became audible, keeps those still
// audible placed at their sounds, stops those that are not, and removes the sounds whose sound has
// ended. Offsets and start times are scene times, so a paused scene pauses them.

#include "Common/base/Array.h"
#include "Common/base/HeapObject.h"
#include "Common/object/Handle.h"

class SceneSound;

// What the sound layer takes from the game's constants (the game sets them from its game file).
struct SoundTuning
{
    f32 m_fAudibilityThreshold = -30.0f; // a sound is audible when the driver rates it above this
    f32 m_fRollOff = 1.0f;               // how fast sound falls off with distance
};

class SoundCanvas : public HeapObject
{
public:
    SoundCanvas();
    // Lets every sound go.
    ~SoundCanvas();
    SoundCanvas(const SoundCanvas&) = delete;
    SoundCanvas& operator=(const SoundCanvas&) = delete;

    // Starts the frame: no sound is considered yet; the driver gets the game's roll-off.
    void BeginFrame();
    // A sound near the listener this frame (it may come more than once).
    void Consider(Handle<SceneSound> hSound);
    // The frame's decisions, in order: sounds whose platform sound stopped are deleted; each
    // candidate in a scene that is over is deleted, one that is audible is placed, or started at
    // its offset when it has no platform sound; transient sounds whose time is over are deleted,
    // considered or not; the sounds no longer audible are stopped (and start again at their offset
    // once heard again). The driver's frame brackets it all.
    void EndFrame();
    // Watches a transient sound in a scene until it is gone.
    void Watch(Handle<SceneSound> hSound);

    ReAllocArray<Handle<SceneSound>> m_ahPlaying;   // the sounds that have a platform sound
    ReAllocArray<Handle<SceneSound>> m_ahConsider;  // this frame's candidates
    ReAllocArray<Handle<SceneSound>> m_ahTransient; // the transient sounds in scenes

    static SoundTuning sm_Tuning;

private:
    void DropStopped();
    void Decide(SceneSound& sound);
    void Start(SceneSound& sound, f32 t, f32 dt);
    void DeleteTransientsOver();
    void StopInaudible();
};

extern SoundCanvas* GpSoundCanvas;
