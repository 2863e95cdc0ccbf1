#pragma once
// The few services the portable code takes straight from the platform layer. The platform
// library (GameCube/Platform) supplies them at link time; everything else reaches the platform
// through interfaces installed at start-up. Common/game/PlatformDuties.h lists every duty.

#include "Common/base/Types.h"

namespace Platform
{
// A block from the current heap, 32-byte aligned; null when the heap is exhausted.
void* HeapAlloc(u32 size);
// Returns a block from HeapAlloc to the heap; null is ignored.
void HeapFree(void* block);
// Writes text to the platform's debug output as it stands (no line break is added).
void DebugWrite(const char* text);
// The time base: a tick count since power-on that runs at a quarter of the bus clock.
u64 GetTime();
// The bus clock in Hz.
u32 BusClock();
}
