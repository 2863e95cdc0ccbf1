/*
 * Maps the platform's allocation, debug output, time and bus clock straight onto the operating
 * system, allocating from its current heap.
 */
#include "Common/base/Platform.h"
#include "Console/OS.h"

void* Platform::HeapAlloc(u32 size)
{
    return OSAllocFromHeap(OSGetCurrentHeap(), size);
}

void Platform::HeapFree(void* block)
{
    OSFreeToHeap(OSGetCurrentHeap(), block);
}

void Platform::DebugWrite(const char* text)
{
    OSReport("%s", text);
}

u64 Platform::GetTime()
{
    return u64(OSGetTime());
}

u32 Platform::BusClock()
{
    return OSGetBusClock();
}
