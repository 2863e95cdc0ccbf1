#pragma once
// Stand-in for the console's operating-system library: heap, debug output, time base and halt.

#include <cstdint>

typedef int OSHeapHandle;

// The current heap's handle.
OSHeapHandle OSGetCurrentHeap();
// A block of at least size bytes, 32-byte aligned; null once the heap's limit would be passed.
void* OSAllocFromHeap(OSHeapHandle heap, std::uint32_t size);
void OSFreeToHeap(OSHeapHandle heap, void* block);
// Limits the bytes the heap hands out (0: no limit), so out-of-memory paths can be exercised.
void OSSetHeapLimit(std::uint32_t bytes);
// Bytes currently handed out by the heap.
std::uint32_t OSGetHeapUsed();
// Writes a range of memory out of the data cache so the graphics processor reads it; here memory
// is shared as it stands, so there is nothing to write.
void DCFlushRange(void* start, std::uint32_t bytes);

// printf-style text to the debug output (standard output), written whole.
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Halts the machine: writes the file, line and message to the error output, flushes, and ends
// the process at once, without running static destructors. "Thanks for playing" is the orderly
// end and exits with status 0, or ends by the halt signal when one is set; any other message exits
// with status 1. A sanitizer build checks for leaks first, and a leak (reported on the error
// output) makes the orderly end status 1 too.
[[noreturn]] void OSPanic(const char* file, int line, const char* message);
// The signal that stopped the run, or 0 (none, as at the start). The orderly halt then ends the
// process by it, its default action restored, as it would have ended had the signal not been
// caught: whoever started the process learns that the run was stopped from outside. Safe to call
// from a signal handler.
void OSSetHaltSignal(int signal);

// The time base: a 64-bit tick count since power-on that runs at a quarter of the bus clock.
typedef std::int64_t OSTime;

// The bus clock in Hz.
std::uint32_t OSGetBusClock();
// The current tick count.
OSTime OSGetTime();

// Where the time base comes from. Real time follows the host's monotonic clock; a fixed step
// advances only when a frame is presented, so runs and tests are reproducible.
enum OSTimeMode
{
    OS_TIME_REAL,
    OS_TIME_FIXED_STEP
};

// Selects the time mode; choosing the fixed step starts the time base again at 0.
void OSSetTimeMode(OSTimeMode mode);
// The length of one presented frame in fixed-step mode (1/60 s unless set).
void OSSetFrameStep(double seconds);
// Called when a frame is presented: in fixed-step mode the time base advances by one frame step.
void OSAdvanceFrameTime();
