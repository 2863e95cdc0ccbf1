/*
 * Gives the time base in ticks at a quarter of the bus clock. The ticks come either from the
 * host's steady clock, counted from the first reading, or from a counter that moves only by frame
 * steps. Mode, counter and step are atomics, so different threads may read and set them.
 */
#include <atomic>
#include <chrono>
#include <cmath>

#include "Console/OS.h"

namespace
{
constexpr std::uint32_t kBusClock = 162000000;
constexpr OSTime kTicksPerSecond = kBusClock / 4;

// Longest frame step, in seconds, that OSSetFrameStep accepts; out-of-range values leave the step
// unchanged.
constexpr double kLongestStep = 3600.0;

std::atomic<OSTimeMode> s_mode{OS_TIME_REAL};
std::atomic<OSTime> s_fixedNow{0};
std::atomic<OSTime> s_frameStep{kTicksPerSecond / 60};

// Power-on, for the real-time mode: the first reading of the time base.
std::chrono::steady_clock::time_point PowerOn()
{
    static const std::chrono::steady_clock::time_point s_powerOn = std::chrono::steady_clock::now();
    return s_powerOn;
}

OSTime RealTicks()
{
    const auto since = std::chrono::steady_clock::now() - PowerOn();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    const OSTime seconds = ns / 1000000000;
    // Whole seconds and the nanosecond remainder are scaled separately, which keeps the product
    // small. For example, 1.5 s gives 40500000 + 500000000 × 40500000 / 1000000000 = 60750000
    // ticks.
    return seconds * kTicksPerSecond + (ns % 1000000000) * kTicksPerSecond / 1000000000;
}
}

std::uint32_t OSGetBusClock()
{
    return kBusClock;
}

OSTime OSGetTime()
{
    return s_mode.load() == OS_TIME_FIXED_STEP ? s_fixedNow.load() : RealTicks();
}

void OSSetTimeMode(OSTimeMode mode)
{
    // The counter is cleared whichever mode is chosen, so leaving and re-entering fixed step also
    // starts it again at 0.
    s_fixedNow = 0;
    s_mode = mode;
}

void OSSetFrameStep(double seconds)
{
    if (seconds >= 0.0 && seconds <= kLongestStep)
        s_frameStep = OSTime(std::llround(seconds * double(kTicksPerSecond)));
}

void OSAdvanceFrameTime()
{
    if (s_mode.load() == OS_TIME_FIXED_STEP)
        s_fixedNow += s_frameStep.load();
}
