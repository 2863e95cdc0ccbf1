#pragma once
// The profiling display of the scene's timers. For now it has no timers to show or reset: they
// come with the scene system.

class TimeHistoryBar
{
public:
    // reset: zero the scene's profiling timers; otherwise show them (nothing is drawn on the
    // console).
    static void TimerDisplay(bool reset);
};
