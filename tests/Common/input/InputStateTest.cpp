/*
 * Tests History's queries by bit or mask within a time window, its handling of consumed events,
 * its flush by duration and its out-of-order append. It also tests how InputState starts, how
 * button events change its bits and history, and how DeadStick, Initialise and HistoryFlush reset
 * it. A dialog hook records assert texts so that the ordering check in Append can be read back by
 * the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/base/Diagnostics.h"
#include "Common/input/InputState.h"

namespace
{
// Text of the last assert dialog seen by the hook; it stays empty until one fires.
std::string s_lastAssert;

// Other dialog kinds are ignored, and the file and line arguments are unused.
void RememberAssert(DialogKind kind, const char* text, const char*, int)
{
    if (kind == DIALOG_ASSERT)
        s_lastAssert = text;
}

// Events at 0.5 s steps: press 1, press 2, release 1, press 1 (times 0.5 to 2.0).
void AddFourEvents(History& history)
{
    // Masks 0x2 and 0x4 are bits 1 and 2, stored as indices 0 to 3 in time order.
    history.Append(0.5f, 0x2, History::EVENT_PRESSED);
    history.Append(1.0f, 0x4, History::EVENT_PRESSED);
    history.Append(1.5f, 0x2, History::EVENT_RELEASED);
    history.Append(2.0f, 0x2, History::EVENT_PRESSED);
    // The current time is set to the newest event, so a window of 1.0 starts at 1.0.
    history.m_fTime = 2.0f;
}
}

// Test returns the index of the first event after index `after` whose bit and kind match and whose
// time lies in the window ending at m_fTime. An `after` of -1 starts from the oldest event, and -1
// is returned when nothing matches.
TEST(History, TestFindsEventsInTheWindowOldestFirst)
{
    History history;
    AddFourEvents(history);
    struct Case
    {
        u32 bit;
        f32 window;
        u8 flags;
        int after;
        int expected;
    };
    const Case cases[] = {
        {1, 3.0f, History::EVENT_PRESSED, -1, 0},  // the oldest press of bit 1
        {1, 3.0f, History::EVENT_PRESSED, 0, 3},   // the next one after it
        {1, 3.0f, History::EVENT_PRESSED, 3, -1},  // nothing after the newest
        {1, 3.0f, History::EVENT_RELEASED, -1, 2}, // kinds are told apart
        {1, 1.0f, History::EVENT_PRESSED, -1, 3},  // the window starts at 1.0: event 0 is too old
        {2, 1.0f, History::EVENT_PRESSED, -1, 1},  // an event exactly at the window's start counts
        {3, 3.0f, 3, -1, -1},                      // a bit no event has
        {32, 3.0f, 3, -1, -1},                     // bit numbers from 32 never match
    };
    for (const Case& c : cases)
        EXPECT_EQ(history.Test(c.bit, c.window, c.flags, c.after, false), c.expected)
            << "bit " << c.bit << " window " << c.window << " after " << c.after;
    // The mask 0x6 matches either bit, and after index 0 the next press with bit 1 or bit 2 is
    // index 1.
    EXPECT_EQ(history.TestMask(0x6, 3.0f, History::EVENT_PRESSED, 0, false), 1);
}

TEST(History, ConsumedEventsAreSkippedOnlyWhenAsked)
{
    History history;
    AddFourEvents(history);
    history.m_aHistory[0].m_ControlFlags.SetFlags(History::EVENT_CONSUMED);
    EXPECT_EQ(history.Test(1, 3.0f, History::EVENT_PRESSED, -1, true), 3);
    EXPECT_EQ(history.Test(1, 3.0f, History::EVENT_PRESSED, -1, false), 0);
}

TEST(History, FlushDropsEventsOlderThanTheDuration)
{
    History history;
    AddFourEvents(history);
    // With the default duration of 3, time 4 keeps events from 4 - 3 = 1.0 on, so only the event
    // at 0.5 goes.
    history.m_fTime = 4.0f; // keeps events from 1.0 on
    history.Flush();
    ASSERT_EQ(history.m_aHistory.Count(), 3);
    EXPECT_EQ(history.m_aHistory[0].m_fTime, 1.0f);
    EXPECT_EQ(history.m_aHistory[2].m_fTime, 2.0f);
    history.m_fTime = 100.0f;
    history.Flush();
    EXPECT_EQ(history.m_aHistory.Count(), 0);
}

TEST(History, AnEarlierTimeIsReportedAndAppendedAnyway)
{
    // The hook is in place only around the Append calls and is restored before the checks.
    const DialogHook previous = SetDialogHook(RememberAssert);
    History history;
    history.Append(2.0f, 1, History::EVENT_PRESSED);
    history.Append(2.0f, 1, History::EVENT_RELEASED); // equal times are in order
    EXPECT_EQ(s_lastAssert, "");
    // The earlier time raises the ordering assert, yet the event is still appended with clear
    // control flags.
    history.Append(1.0f, 1, History::EVENT_PRESSED);
    SetDialogHook(previous);
    EXPECT_EQ(s_lastAssert,
              "m_aHistory.Count () == 0 || IsGreaterEqual (fTime, m_aHistory[m_aHistory.Count () - 1].m_fTime)");
    EXPECT_EQ(history.m_aHistory.Count(), 3);
    EXPECT_EQ(history.m_aHistory[2].m_ControlFlags.m_dwFlags, 0);
}

TEST(InputState, StartsAsADeadStickWithAnEmptyHistory)
{
    InputState state;
    EXPECT_EQ(state.m_fTime, 0.0f);
    EXPECT_EQ(state.m_Down.m_dwFlags, INPUT_DEAD_STICK);
    EXPECT_EQ(state.m_Changes.m_dwFlags, 0u);
    EXPECT_EQ(state.m_History.m_aHistory.Count(), 0);
    EXPECT_EQ(state.m_History.m_fDuration, 3.0f);
}

TEST(InputState, ButtonEventsChangeTheBitsAndJoinTheHistory)
{
    InputState state;
    state.ButtonEvent(3, true, 0.25f);
    state.ButtonEvent(5, true, 0.5f);
    state.ButtonEvent(3, false, 0.5f);
    // Bit 40 is past the 32 bits, so m_Down and m_Changes are untouched, but an event with mask 0
    // is still appended. The changes word 0x28 keeps bit 3, which was pressed and then released,
    // as well as bit 5.
    state.ButtonEvent(40, true, 0.75f); // no bit, but an event
    EXPECT_EQ(state.m_Down.m_dwFlags, INPUT_DEAD_STICK | 0x20);
    EXPECT_EQ(state.m_Changes.m_dwFlags, 0x28u);
    ASSERT_EQ(state.m_History.m_aHistory.Count(), 4);
    EXPECT_EQ(state.m_History.m_aHistory[2].m_nEvent, 0x8u);
    EXPECT_EQ(state.m_History.m_aHistory[2].m_Flags.m_dwFlags, History::EVENT_RELEASED);
    EXPECT_EQ(state.m_History.m_aHistory[3].m_nEvent, 0u);

    state.m_fAngle = 0.3f;
    state.m_fMagnitude = 0.9f;
    state.m_Down.ClearFlags(INPUT_DEAD_STICK);
    // DeadStick zeroes the angle and the magnitude and sets the dead-stick bit again, leaving the
    // held 0x20 in place.
    state.DeadStick();
    EXPECT_EQ(state.m_fAngle, 0.0f);
    EXPECT_EQ(state.m_fMagnitude, 0.0f);
    EXPECT_EQ(state.m_Down.m_dwFlags, INPUT_DEAD_STICK | 0x20);

    // Initialise also drops the held 0x20 and clears the changes word.
    state.Initialise(0.016f);
    EXPECT_EQ(state.m_fTime, 0.016f);
    EXPECT_EQ(state.m_Down.m_dwFlags, INPUT_DEAD_STICK);
    EXPECT_EQ(state.m_Changes.m_dwFlags, 0u);
    EXPECT_EQ(state.m_History.m_aHistory.Count(), 4); // the history stays
}

// HistoryFlush flushes at the time it had before and then stores the new one. The flush at 0 keeps
// the event, and the flush at 10 has a cut-off of 7 and drops it.
TEST(InputState, HistoryFlushUsesThePreviousTime)
{
    InputState state;
    state.ButtonEvent(1, true, 0.0f);
    state.HistoryFlush(10.0f); // flushed at time 0: the event stays
    EXPECT_EQ(state.m_History.m_aHistory.Count(), 1);
    EXPECT_EQ(state.m_History.m_fTime, 10.0f);
    state.HistoryFlush(10.5f);
    EXPECT_EQ(state.m_History.m_aHistory.Count(), 0);
}
