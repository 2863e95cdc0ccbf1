#pragma once
// S_Mem: the engine's memory functions over the platform heap. Every block carries its requested
// size in the word just before it, so Realloc knows how much to keep.

#include <atomic>

#include "Common/base/Types.h"

class LogStream;

class S_Mem
{
public:
    static void* Alloc(unsigned long size, bool clear);
    static void Free(void* p);
    static void* Realloc(void* p, unsigned long size);
    // Like Realloc, but only the first `used` bytes of the old block are valid and copied.
    static void* SmartRealloc(void* p, unsigned long size, unsigned long used);

    // Null-safe byte operations: nothing happens when a pointer is null or n is 0.
    static void Copy(void* dst, const void* src, unsigned long n);
    static void Set(void* p, unsigned char value, unsigned long n);
    static void Clear(void* p, unsigned long n);

    // The requested size of a block made here (0 for null).
    static unsigned long SizeOf(const void* p);

    // Live statistics of the blocks made here: bytes in use, the most ever in use, blocks in use.
    static std::atomic<u32> Total;
    static std::atomic<u32> Peak;
    static std::atomic<u32> Chunks;

    static LogStream L_LogStream;

private:
    static void* Reallocate(void* p, unsigned long size, unsigned long keep, const char* failText);
};
