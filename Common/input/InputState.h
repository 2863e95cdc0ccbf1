#pragma once
// What an actor sees of a pad: the stick in polar form, the command bits held and changed, and a
// history of timed button events that actors search for presses within a window of time.
// Command bit 30 is the dead-stick bit: set while the main stick rests in its dead zone.

#include "Common/base/Flags.h"
#include "Common/base/Array.h"
#include "Common/base/Types.h"

constexpr u32 INPUT_DEAD_STICK = 0x40000000;

// Button events, oldest first; their times never decrease.
class History
{
public:
    // Event kinds (m_Flags).
    enum : u8
    {
        EVENT_PRESSED = 1,
        EVENT_RELEASED = 2,
    };
    // Reader marks (m_ControlFlags).
    enum : u8
    {
        EVENT_CONSUMED = 1,
    };

    struct Event
    {
        f32 m_fTime;
        u32 m_nEvent;          // command bits of the event
        Flags8 m_Flags;        // EVENT_PRESSED or EVENT_RELEASED
        Flags8 m_ControlFlags; // EVENT_CONSUMED once a reader has used it
    };

    // Empty, at time 0, keeping events for the given seconds.
    explicit History(f32 duration = 3.0f);

    // Appends an unconsumed event. Times must not go backwards: an earlier time is reported and
    // appended all the same.
    void Append(f32 time, u32 event, u8 flags);
    // Drops from the front every event older than m_fTime - m_fDuration.
    void Flush();
    void Clear();

    // The index of the first event after index `after` (-1: from the oldest) that is no older
    // than `window` seconds before m_fTime, has command bit `bit` (Test; 32 and above never
    // match) or a bit of `mask` (TestMask), shares a bit of `flags` and, when `unconsumedOnly`,
    // is not consumed. -1 when there is none.
    int Test(u32 bit, f32 window, u8 flags, int after, bool unconsumedOnly) const;
    int TestMask(u32 mask, f32 window, u8 flags, int after, bool unconsumedOnly) const;

    ReAllocArray<Event> m_aHistory;
    f32 m_fTime;     // the current time of the history's owner
    f32 m_fDuration; // how long events stay
};

class InputState
{
public:
    // Time 0, a dead stick, an empty history of 3 seconds.
    InputState();

    // m_fTime := time, a dead stick and no buttons; the history is left as it is.
    void Initialise(f32 time);
    // Angle and magnitude 0 and the dead-stick bit set; the other bits stay.
    void DeadStick();
    // Presses (down) or releases command `bit` at `time`: the bit changes in m_Down, is marked in
    // m_Changes and the event joins the history. Bits outside 0-31 change nothing but still give
    // an event without command bits.
    void ButtonEvent(int bit, bool down, f32 time);
    // Drops events too old for the history's previous time, then moves the history to `time`.
    void HistoryFlush(f32 time);

    f32 m_fTime;
    f32 m_fAngle;     // stick angle in turns: 0 up, 0.25 right, 0.5 down, 0.75 left
    f32 m_fMagnitude; // 0 to 1
    Flags m_Down;     // command bits held
    Flags m_Changes;  // command bits changed by the last reading
    History m_History;
};
