#pragma once
// The profiling display of the scene's timers, registered with the profiling clock. Nothing is
// drawn on the console; a reset zeroes the timers.

class TimeHistoryBar
{
public:
    // reset: zero the scene's profiling timers (their time and starts) and the micro-step count;
    // otherwise show them (nothing is drawn on the console).
    static void TimerDisplay(bool reset);
};
