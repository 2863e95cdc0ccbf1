#pragma once
// A sound driver for tests. It records every call made of it and of its platform sounds, with the
// arguments; rates each scene sound's audibility and the bounds it can be heard within as the test
// sets them (per sound, else the defaults); makes platform sounds whose IsPlaying and play position
// the test scripts (or none at all); and makes samples of the rate and length the test gives, which
// read nothing from their files.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Common/effects/Sample.h"
#include "Common/effects/SceneSound.h"
#include "Common/effects/SoundCanvas.h"
#include "Common/effects/SoundDriver.h"

// A scene sound as the record names it: by its GUID, which no other object made in the run takes
// (its address is taken again by the next object made once it is freed, so calls and settings kept
// by address would pass to that one). Made from a live sound; from null, the driver's own calls.
class SoundKey
{
public:
    SoundKey(const SceneSound* sound) : m_bSound(sound != nullptr), m_GUID(sound ? sound->m_GUID : VEK_GUID::Null) {}

    bool IsNull() const { return !m_bSound; }
    bool operator==(const SoundKey& other) const { return m_bSound == other.m_bSound && m_GUID == other.m_GUID; }
    bool operator<(const SoundKey& other) const
    {
        if (m_bSound != other.m_bSound)
            return m_bSound < other.m_bSound;
        return std::memcmp(&m_GUID, &other.m_GUID, sizeof m_GUID) < 0;
    }

private:
    bool m_bSound;
    VEK_GUID m_GUID;
};

// One call: its name (the driver's or the platform sound's operation, or "Delete" when a platform
// sound is deleted), the scene sound concerned (null for the driver's own) and the numbers passed.
struct SoundCall
{
    std::string m_name;
    SoundKey m_sound;
    std::vector<f32> m_args;
};

// A sample of the rate and length its driver gave it.
class RecordingSample : public Sample
{
public:
    static inline const Class StaticClass = {Sample::kClassID, "RecordingSample", "test sample", 0, CLASSOF(Sample),
                                             nullptr, nullptr, nullptr};
    const Class* DynamicClass() const override { return &StaticClass; }

    RecordingSample(u32 rate, u32 samples) : m_nRate(rate), m_nSamples(samples) {}
    void Serialize(Archive&) override {}
    u32 SamplesPerSecond() const override { return m_nRate; }
    u32 Samples() const override { return m_nSamples; }

    u32 m_nRate;
    u32 m_nSamples;
};

class RecordingSoundDriver : public SoundDriver
{
public:
    // A platform sound: what its scene sound asks is recorded; it plays until the test says not.
    class Sound : public DriverSound
    {
    public:
        Sound(RecordingSoundDriver& driver, SceneSound* sound) : m_rDriver(driver), m_Sound(sound) {}
        ~Sound() override { Note("Delete", {}); }

        void Stop() override { Note("Stop", {}); }
        void Play(f32 offset) override { Note("Play", {offset}); }
        f32 PlayPosition() const override
        {
            Note("PlayPosition", {});
            return m_fPosition;
        }
        void Place(const Pose& pose, const Vector3& v) override
        {
            const Vector3& p = pose.Pos;
            const Quat& q = pose.Qrot;
            Note("Place", {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z});
        }
        void SetVolume(f32 volume) override { Note("SetVolume", {volume}); }
        void SetRate(f32 rate) override { Note("SetRate", {rate}); }
        bool IsPlaying() const override
        {
            Note("IsPlaying", {});
            return m_bPlaying;
        }

        bool m_bPlaying = true;
        f32 m_fPosition = 0.0f;

    private:
        void Note(const char* name, std::vector<f32> args) const { m_rDriver.Note(name, m_Sound, std::move(args)); }

        RecordingSoundDriver& m_rDriver;
        SoundKey m_Sound; // taken while the scene sound is whole: its last call comes as it is deleted
    };

    RecordingSoundDriver() : m_rCalls(m_calls) {}
    // Records into calls, which outlive the driver (the engine deletes the driver it holds at its
    // end).
    explicit RecordingSoundDriver(std::vector<SoundCall>& calls) : m_rCalls(calls) {}

    void Initialise() override { Note("Initialise", nullptr, {}); }
    void BeginFrame() override { Note("BeginFrame", nullptr, {}); }
    void EndFrame() override { Note("EndFrame", nullptr, {}); }
    void SetWorldUnit(float unit) override { Note("SetWorldUnit", nullptr, {unit}); }
    void SetDopplerEffect(float scale) override { Note("SetDopplerEffect", nullptr, {scale}); }
    void SetRollOff(float rollOff) override { Note("SetRollOff", nullptr, {rollOff}); }
    void PlaceMicrophone(const Pose& pose, const Vector3&) override
    {
        Note("PlaceMicrophone", nullptr, {pose.Pos.x, pose.Pos.y, pose.Pos.z});
    }
    Sample* CreateSample() override
    {
        Note("CreateSample", nullptr, {});
        return new RecordingSample(m_nSampleRate, m_nSampleLength);
    }
    DriverSound* CreateSound(SceneSound* sound) override
    {
        Note("CreateSound", sound, {});
        return m_bMakeSounds ? new Sound(*this, sound) : nullptr;
    }
    float CalcAudibilityValue(SceneSound* sound) override
    {
        Note("CalcAudibilityValue", sound, {});
        const auto it = m_audibility.find(sound);
        return it != m_audibility.end() ? it->second : m_fAudibility;
    }
    // The box set for the sound, else a cube of m_fReach about it.
    void CalcAudibilityBounds(SceneSound* sound, AxisAlignedBoundingBox& box) override
    {
        Note("CalcAudibilityBounds", sound, {});
        const auto it = m_bounds.find(sound);
        if (it != m_bounds.end())
            box = it->second;
        else
            box.Set(sound->Transform().Pos, m_fReach);
    }

    std::vector<SoundCall>& Calls() { return m_rCalls; }
    // The calls of that name (for the sound, when one is given).
    std::vector<SoundCall> CallsNamed(const char* name, const SceneSound* sound = nullptr) const
    {
        std::vector<SoundCall> found;
        for (const SoundCall& call : m_rCalls)
            if (call.m_name == name && (!sound || call.m_sound == SoundKey(sound)))
                found.push_back(call);
        return found;
    }
    // The platform sound of a scene sound, when it has one.
    static Sound* SoundOf(const SceneSound& sound) { return static_cast<Sound*>(sound.m_pSound); }

    f32 m_fAudibility = 0.0f; // above the default audibility threshold of -30
    f32 m_fReach = 100.0f;
    std::map<SoundKey, f32> m_audibility;
    std::map<SoundKey, AxisAlignedBoundingBox> m_bounds;
    bool m_bMakeSounds = true;
    u32 m_nSampleRate = 22050;
    u32 m_nSampleLength = 22050;

private:
    void Note(const char* name, SoundKey sound, std::vector<f32> args)
    {
        m_rCalls.push_back({name, sound, std::move(args)});
    }

    std::vector<SoundCall> m_calls;
    std::vector<SoundCall>& m_rCalls;
};

// Installs a driver and a sound canvas for a scope, restoring the ones before when it ends.
class SoundLayerScope
{
public:
    explicit SoundLayerScope(SoundDriver& driver)
        : m_pPreviousDriver(GpSoundDriver), m_pPreviousCanvas(GpSoundCanvas), m_PreviousTuning(SoundCanvas::sm_Tuning)
    {
        GpSoundDriver = &driver;
        GpSoundCanvas = &m_Canvas;
    }
    ~SoundLayerScope()
    {
        GpSoundDriver = m_pPreviousDriver;
        GpSoundCanvas = m_pPreviousCanvas;
        SoundCanvas::sm_Tuning = m_PreviousTuning;
    }
    SoundLayerScope(const SoundLayerScope&) = delete;
    SoundLayerScope& operator=(const SoundLayerScope&) = delete;

    SoundCanvas& Canvas() { return m_Canvas; }

private:
    SoundDriver* m_pPreviousDriver;
    SoundCanvas* m_pPreviousCanvas;
    SoundTuning m_PreviousTuning;
    SoundCanvas m_Canvas;
};
