/*
 * Implements the timed button-event history that actors search, and the per-actor input state
 * built around it. Events are appended in time order and dropped from the front by Flush once
 * older than the history's time minus its duration. Test and TestMask scan forward from an index,
 * so a caller can walk the matches by passing the last index back. InputState keeps its held and
 * changed command bits in step with the events it appends.
 */
#include "Common/input/InputState.h"

#include "Common/base/Diagnostics.h"

History::History(f32 duration) : m_fTime(0.0f), m_fDuration(duration)
{
}

void History::Append(f32 time, u32 event, u8 flags)
{
    const int count = m_aHistory.Count();
    // Flush and the watermark in ReadState assume this order, so an out-of-order event is
    // reported; it is still appended.
    if (count != 0 && time < m_aHistory[count - 1].m_fTime)
        AssertDialog("m_aHistory.Count () == 0 || IsGreaterEqual (fTime, m_aHistory[m_aHistory.Count () - 1].m_fTime)",
                     __FILE__, __LINE__);
    Event* added = m_aHistory.Append();
    added->m_fTime = time;
    added->m_nEvent = event;
    added->m_Flags.m_dwFlags = flags;
    // New events start unconsumed; readers set EVENT_CONSUMED later.
    added->m_ControlFlags.m_dwFlags = 0;
}

void History::Flush()
{
    // Worked example: m_fTime 10 and m_fDuration 3 give oldest 7. Events at 6.5, 6.9, 7.0 and 8
    // lose the first two, since 7.0 is not older than 7.
    const f32 oldest = m_fTime - m_fDuration;
    const int count = m_aHistory.Count();
    int expired = 0;
    // Scanning stops at the first event that has not expired, which relies on times never
    // decreasing.
    while (expired < count && m_aHistory[expired].m_fTime < oldest)
        ++expired;
    if (expired == 0)
        return;
    // The survivors are shifted down in order before the array is shrunk.
    for (int i = expired; i < count; ++i)
        m_aHistory[i - expired] = m_aHistory[i];
    m_aHistory.Resize(count - expired);
}

void History::Clear()
{
    m_aHistory.Clear();
}

int History::Test(u32 bit, f32 window, u8 flags, int after, bool unconsumedOnly) const
{
    // Bits 32 and above give an empty mask, which matches nothing because TestMask needs a shared
    // bit.
    return TestMask(bit < 32 ? 1u << bit : 0u, window, flags, after, unconsumedOnly);
}

int History::TestMask(u32 mask, f32 window, u8 flags, int after, bool unconsumedOnly) const
{
    const f32 since = m_fTime - window;
    // after is the index of the last match, so passing each returned index back visits every match
    // once.
    for (int i = after < 0 ? 0 : after + 1; i < m_aHistory.Count(); ++i)
    {
        const Event& event = m_aHistory[i];
        // The window is inclusive at since, and flags must share a bit, so flags 0 never matches.
        // For example, m_fTime 5 and window 0.25 accept events at 4.75 and later.
        if (event.m_fTime >= since && (event.m_nEvent & mask) != 0 && event.m_Flags.TestFlags(flags) != 0 &&
            !(unconsumedOnly && event.m_ControlFlags.TestFlags(EVENT_CONSUMED)))
            return i;
    }
    return -1;
}

InputState::InputState()
{
    Initialise(0.0f);
}

void InputState::Initialise(f32 time)
{
    m_fTime = time;
    m_fAngle = 0.0f;
    m_fMagnitude = 0.0f;
    // A fresh state has the stick at rest, so the dead-stick bit is the only bit held.
    m_Down.m_dwFlags = INPUT_DEAD_STICK;
    m_Changes.m_dwFlags = 0;
}

void InputState::DeadStick()
{
    m_fAngle = 0.0f;
    m_fMagnitude = 0.0f;
    m_Down.SetFlags(INPUT_DEAD_STICK);
}

void InputState::ButtonEvent(int bit, bool down, f32 time)
{
    // An out-of-range bit gives mask 0: the event is still appended, but m_Down and m_Changes do
    // not change.
    const u32 mask = bit >= 0 && bit < 32 ? 1u << bit : 0u;
    m_History.Append(time, mask, down ? History::EVENT_PRESSED : History::EVENT_RELEASED);
    if (down)
        m_Down.SetFlags(mask);
    else
        m_Down.ClearFlags(mask);
    // Changes build up across calls; nothing here clears them.
    m_Changes.SetFlags(mask);
}

void InputState::HistoryFlush(f32 time)
{
    // Example with duration 3, previous time 10 and new time 11: an event at 7.5 survives this
    // call even though it is older than 11 - 3, and the next flush drops it.
    m_History.Flush();
    m_History.m_fTime = time;
}
