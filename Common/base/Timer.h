#pragma once
// The clocks over the platform's time base: Timer, the game clock in seconds, and VEK_Timer, the
// profiling clock in microseconds with its frame tick, measurements and display callbacks.

#include "Common/base/Types.h"

class Timer
{
public:
    // Starts the clock at zero; the readings of ElapsedTime and FramesPerSecond start over.
    static void Initialise();
    // Seconds since the start.
    static double Read();
    // Seconds since the previous call (since the start for the first). Never negative: after
    // ForgetTime has set the clock back, the steps are 0 until it has caught up again.
    static double ElapsedTime();
    // Moves the start on by seconds, so the clock stands still for that long (load time).
    static void ForgetTime(double seconds);
    // Counts a rendered frame.
    static void RegisterEndOfFrame();
    // Frames rendered per second, updated at most once a second (0 during the first second).
    static double FramesPerSecond();

    static u32 LnFramesRendered;

private:
    static s64 sm_nStart;
    static double sm_fPreviousReading;
    static double sm_fRateTime;
    static u32 sm_nRateFrames;
    static double sm_fRate;
};

// Microseconds of the time base since power-on.
double DCTime();

// One profiling measurement: the units it has run, in as many starts.
class VEK_Timer
{
public:
    VEK_Timer();

    void Start();
    // Adds the units since Start (or the last Stop) to the total.
    void Stop();
    // from stops and to starts at one reading of the clock: a query hands the running time from
    // the frame loop's timer to its own and back, and a reading costs as much as a small query.
    static void Switch(VEK_Timer& from, VEK_Timer& to);

    u32 m_dwTotal;
    double m_fStart;
    double m_fStop;
    u32 m_dwCount;

    // unit: the length of a profiling unit in seconds; 0 or less counts in clock microseconds.
    static void Startup(bool, float unit);
    // The frame tick: the last frame's length and the rates.
    static void NextFrame();
    // Adds a display callback once; null is ignored.
    static void RegisterTimerDisplay(void (*display)(bool));
    // Calls every display callback with false (show) or true (reset).
    static void TimerDisplay();
    static void TimerReset();
    static void Shutdown();

    static double sysstarttime;
    static u32 systemFreq;
    static u32 frames;
    static double lastframetime;
    static u32 framediff;
    static f32 fpsinst; // 0 when the last two ticks fell in the same unit
    static f32 fpsavg;
    static double (*timer_fn)();
    static u8 microsecs;
    static void (**displays)(bool);
    static s32 displaycount;

private:
    void StartAt(double now);
    void StopAt(double now);
    // Microseconds as profiling units, truncated; a negative span counts 0.
    static u32 ToUnits(double microseconds);
    static void CallDisplays(bool reset);
};
