#pragma once
// Stand-in for the console's operating-system library: heap, debug output and halt.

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

// printf-style text to the debug output (standard output), written whole.
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
