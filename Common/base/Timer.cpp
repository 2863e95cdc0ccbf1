/*
 * Timer turns platform ticks since a stored start into seconds for the game. VEK_Timer accumulates
 * profiling spans read through timer_fn, in microseconds or in units chosen by Startup. It also
 * keeps frame-tick rates and a growing array of display callbacks. All state is static except each
 * measurement's own totals.
 */
#include "Common/base/Timer.h"

#include "Common/base/GeneralLog.h"
#include "Common/base/Memory.h"
#include "Common/base/Platform.h"

u32 Timer::LnFramesRendered = 0;
s64 Timer::sm_nStart = 0;
double Timer::sm_fPreviousReading = 0.0;
double Timer::sm_fRateTime = 0.0;
u32 Timer::sm_nRateFrames = 0;
double Timer::sm_fRate = 0.0;

namespace
{
// The platform's rule: ticks x 8 / (bus clock / 500000).
double TicksToMicroseconds(s64 ticks)
{
    // Ticks run at a quarter of the bus clock, so ticks x 8 / (bus / 500000) gives microseconds.
    // With a 162000000 Hz bus the divisor is 324, and one second of 40500000 ticks gives 1000000;
    // the integer division truncates to whole microseconds.
    const s64 divisor = Platform::BusClock() / 500000;
    return double(ticks * 8 / divisor);
}

double TicksPerSecond()
{
    return double(Platform::BusClock() / 4);
}
}

void Timer::Initialise()
{
    sm_nStart = s64(Platform::GetTime());
    sm_fPreviousReading = 0.0;
    sm_fRateTime = 0.0;
    // Counts only the frames rendered from here on toward the first rate.
    sm_nRateFrames = LnFramesRendered;
    sm_fRate = 0.0;
}

double Timer::Read()
{
    return TicksToMicroseconds(s64(Platform::GetTime()) - sm_nStart) / 1000000.0;
}

double Timer::ElapsedTime()
{
    const double reading = Read();
    // After ForgetTime moves the start forward, readings drop below the stored one. Leaving
    // sm_fPreviousReading untouched keeps the steps at 0 until the clock passes it again.
    if (reading < sm_fPreviousReading)
        return 0.0;
    const double step = reading - sm_fPreviousReading;
    sm_fPreviousReading = reading;
    return step;
}

void Timer::ForgetTime(double seconds)
{
    // Seconds become ticks: 2.5 s at 40500000 ticks per second moves the start by 101250000 ticks.
    sm_nStart += s64(seconds * TicksPerSecond());
}

void Timer::RegisterEndOfFrame()
{
    ++LnFramesRendered;
}

double Timer::FramesPerSecond()
{
    const double now = Read();
    const double span = now - sm_fRateTime;
    // The rate is refreshed only once a full second has passed; for example, 61 frames over 1.02 s
    // gives about 59.8.
    if (span >= 1.0)
    {
        sm_fRate = double(LnFramesRendered - sm_nRateFrames) / span;
        sm_fRateTime = now;
        sm_nRateFrames = LnFramesRendered;
    }
    return sm_fRate;
}

double DCTime()
{
    return TicksToMicroseconds(s64(Platform::GetTime()));
}

double VEK_Timer::sysstarttime = 0.0;
u32 VEK_Timer::systemFreq = 1;
u32 VEK_Timer::frames = 0;
double VEK_Timer::lastframetime = 0.0;
u32 VEK_Timer::framediff = 0;
f32 VEK_Timer::fpsinst = 0.0f;
f32 VEK_Timer::fpsavg = 0.0f;
double (*VEK_Timer::timer_fn)() = DCTime;
u8 VEK_Timer::microsecs = 0;
void (**VEK_Timer::displays)(bool) = nullptr;
s32 VEK_Timer::displaycount = 0;

VEK_Timer::VEK_Timer() : m_dwTotal(0), m_fStart(0.0), m_fStop(0.0), m_dwCount(0)
{
}

void VEK_Timer::Start()
{
    StartAt(timer_fn());
}

void VEK_Timer::Stop()
{
    StopAt(timer_fn());
}

void VEK_Timer::Switch(VEK_Timer& from, VEK_Timer& to)
{
    const double now = timer_fn();
    from.StopAt(now);
    to.StartAt(now);
}

void VEK_Timer::StartAt(double now)
{
    m_fStart = now;
    ++m_dwCount;
}

void VEK_Timer::StopAt(double now)
{
    // The start moves to now, so a second Stop without a Start adds only the time since the first;
    // m_dwCount counts Starts only.
    m_dwTotal += ToUnits(now - m_fStart);
    m_fStart = now;
}

u32 VEK_Timer::ToUnits(double microseconds)
{
    // When microsecs is set, systemFreq holds microseconds per unit: with a unit of 0.001 s it is
    // 1000, so 2500 microseconds give 2 units.
    const double units = microsecs ? microseconds / systemFreq : microseconds;
    if (units <= 0.0)
        return 0;
    // Spans too long for 32 bits saturate at the largest u32.
    return units >= 4294967295.0 ? 0xFFFFFFFFu : u32(units);
}

void VEK_Timer::Startup(bool, float unit)
{
    timer_fn = DCTime;
    systemFreq = 1;
    if (unit > 0.0f)
    {
        microsecs = 1;
        const f32 units = 1.0f * (unit / 0.000001f);
        // A unit of 0.0000005 s gives 0.5, which becomes 1, so such runs count plain microseconds.
        systemFreq = units >= 1.0f ? u32(units) : 1; // a unit below a microsecond counts microseconds
        Common::M_Log << "VEK_Timer in " << unit << "ths (" << systemFreq << "hz) of seconds" << endl;
    }
    else
    {
        microsecs = 0;
        Common::M_Log << "VEK_Timer in clocks" << endl;
    }
    sysstarttime = timer_fn();
    displays = nullptr;
    displaycount = 0;
}

void VEK_Timer::NextFrame()
{
    const double now = timer_fn();
    // Before any tick, lastframetime is 0, so the first framediff spans the time since power-on.
    framediff = ToUnits(now - lastframetime);
    ++frames;
    lastframetime = now;
    // For example, a framediff of 16667 gives an fpsinst of about 60.0.
    fpsinst = framediff ? f32(1000000.0 / framediff) : 0.0f;
    // now is microseconds since power-on, so 10000000 after 600 ticks stores about 16667.
    fpsavg = f32(now / frames);
}

void VEK_Timer::RegisterTimerDisplay(void (*display)(bool))
{
    if (!display)
        return;
    for (s32 i = 0; i < displaycount; ++i)
    {
        if (displays[i] == display)
            return;
    }
    // Grows by one slot per new callback; when Realloc fails, the old array and count stay as they
    // were.
    void* grown = S_Mem::Realloc(displays, sizeof(*displays) * (displaycount + 1));
    if (!grown)
        return;
    displays = static_cast<void (**)(bool)>(grown);
    displays[displaycount++] = display;
}

void VEK_Timer::CallDisplays(bool reset)
{
    for (s32 i = 0; i < displaycount; ++i)
        displays[i](reset);
}

void VEK_Timer::TimerDisplay()
{
    CallDisplays(false);
}

void VEK_Timer::TimerReset()
{
    CallDisplays(true);
}

void VEK_Timer::Shutdown()
{
    S_Mem::Free(displays);
    displays = nullptr;
    displaycount = 0;
}
