#pragma once
// The input recorder and player: a stream of tagged records (frame time, raw axes and buttons,
// button event, new scene, end) kept in a growing byte buffer and stored as the archive chunk
// "DEMO". While recording, InputManager and InputDevice append records; while playing, the
// records replace the frame time and the device's raw readings.

#include "Common/base/Types.h"

class Archive;
class InputDevice;

class InputDemo
{
public:
    enum : u8
    {
        TAG_FRAME_TIME = 0,   // f32 dt
        TAG_AXES_BUTTONS = 1, // f32 axis-0 x, y, f32 axis-1 x, y, u32 raw buttons
        TAG_BUTTON_EVENT = 2, // u32 command bits, u8 1 pressed or 2 released
        TAG_NEW_SCENE = 3,    // nothing
        TAG_END = 255,        // nothing
    };
    static constexpr int kMaxFileName = 259;

    // One record, unpacked.
    struct Record
    {
        u8 m_nTag;
        f32 m_fTime;       // TAG_FRAME_TIME
        f32 m_afAxes[4];   // TAG_AXES_BUTTONS: axis-0 x, y, axis-1 x, y
        u32 m_dwBits;      // TAG_AXES_BUTTONS: raw buttons; TAG_BUTTON_EVENT: command bits
        u8 m_nEventFlags;  // TAG_BUTTON_EVENT
    };

    // A recorder (playing false) or a player of the named file; a player needs Load. A name
    // longer than kMaxFileName is reported and not used.
    InputDemo(const char* fileName, bool playing);
    ~InputDemo();
    InputDemo(const InputDemo&) = delete;
    InputDemo& operator=(const InputDemo&) = delete;

    bool IsPlaying() const;
    // Reads the file's records for playback; false (reported) when the file is missing or bad.
    bool Load();
    // Ends a recording: appends the end record and writes the file.
    bool Finish();

    void RecordFrameTime(f32 dt);
    void RecordAxesAndButtons(const InputDevice& device);
    void RecordNewScene();

    // The recorded frame time of the next step, after playing the records before it onto the
    // device (null: they are passed over); -1 once the recording has ended.
    f32 PlayFrameTime(InputDevice* device);
    // Plays the records of one reading onto the device. A new-scene record ends the reading: it
    // was made after the reading, so it is played before the next frame time.
    void PlayInput(InputDevice& device);

    // The chunk body: u32 capacity, then the records up to and including the end record.
    void Serialize(Archive& ar);

private:
    void Encode(const Record& record);
    // Unpacks the record at the position and moves past it; false when none is there whole.
    bool Decode(Record& record);
    // Plays records onto the device (null: they are passed over) until a frame time, the end, or
    // with readingOnly a new-scene record is next.
    void PlayRecords(InputDevice* device, bool readingOnly);
    void StopPlaying(const char* fault);
    bool ReadRecords(Archive& ar, u32 capacity, u16 version);

    char m_szFileName[kMaxFileName + 1];
    u8* m_pBuffer;
    u32 m_nCapacity;
    u32 m_nSize;     // bytes of records held
    u32 m_nPosition; // playback position
    bool m_bEnd;     // the end record has been reached
    bool m_bPlaying;
};
