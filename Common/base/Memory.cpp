/*
 * Wraps the platform heap with a 32-byte header per block whose last four bytes hold the requested
 * size. It keeps atomic counts of the bytes and blocks in use and the highest byte total reached.
 * Alloc and Reallocate get their blocks from NewBlock, and Free reads the size word back to lower
 * the counts. Any pointer given to Free, SizeOf or Realloc must therefore come from here.
 */
#include "Common/base/Memory.h"

#include <cstring>

#include "Common/base/Diagnostics.h"
#include "Common/base/LogStream.h"
#include "Common/base/Platform.h"

std::atomic<u32> S_Mem::Total{0};
std::atomic<u32> S_Mem::Peak{0};
std::atomic<u32> S_Mem::Chunks{0};
LogStream S_Mem::L_LogStream("#000080:Memory");

namespace
{
// The size word sits at the end of a 32-byte header, so the caller's block keeps the heap's
// 32-byte alignment.
constexpr unsigned long kHeader = 32;
// Keeps size plus header within 32 bits: the largest request is 0xFFFFFFDF bytes.
constexpr unsigned long kMaxBlock = 0xFFFFFFFFu - kHeader;

u32* SizeWord(const void* block)
{
    return reinterpret_cast<u32*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(u32));
}

void CountIn(u32 size)
{
    const u32 total = S_Mem::Total.fetch_add(size) + size;
    S_Mem::Chunks.fetch_add(1);
    u32 peak = S_Mem::Peak.load();
    // On failure compare_exchange_weak reloads peak, and the loop stops once the stored peak is at
    // least this total.
    while (total > peak && !S_Mem::Peak.compare_exchange_weak(peak, total))
    {
    }
}

void* NewBlock(unsigned long size, const char* failText)
{
    // A zero-size request gives null without the failure dialog.
    if (size == 0)
        return nullptr;
    char* raw = size <= kMaxBlock ? static_cast<char*>(Platform::HeapAlloc(u32(size + kHeader))) : nullptr;
    if (!raw)
    {
        AssertDialog(failText, "Memory", __LINE__);
        return nullptr;
    }
    void* block = raw + kHeader;
    *SizeWord(block) = u32(size);
    CountIn(u32(size));
    return block;
}
}

void* S_Mem::Alloc(unsigned long size, bool clear)
{
    void* block = NewBlock(size, "pMem");
    if (block && clear)
        std::memset(block, 0, size);
    return block;
}

void S_Mem::Free(void* p)
{
    if (!p)
        return;
    Total.fetch_sub(*SizeWord(p));
    Chunks.fetch_sub(1);
    Platform::HeapFree(static_cast<char*>(p) - kHeader);
}

unsigned long S_Mem::SizeOf(const void* p)
{
    return p ? *SizeWord(p) : 0;
}

void* S_Mem::Reallocate(void* p, unsigned long size, unsigned long keep, const char* failText)
{
    // A null block makes this a plain allocation.
    if (!p)
        return Alloc(size, false);
    if (size == 0)
    {
        Free(p);
        return nullptr;
    }
    void* block = NewBlock(size, failText);
    if (!block)
        return nullptr; // the old block stays valid and owned by the caller
    // The copy is clamped to the new size: shrinking a 100-byte block to 40 keeps 40 bytes.
    Copy(block, p, keep < size ? keep : size);
    Free(p);
    return block;
}

void* S_Mem::Realloc(void* p, unsigned long size)
{
    return Reallocate(p, size, SizeOf(p), "pNewMem");
}

void* S_Mem::SmartRealloc(void* p, unsigned long size, unsigned long used)
{
    const unsigned long old = SizeOf(p);
    // Only min(used, old size) bytes are carried over.
    return Reallocate(p, size, used < old ? used : old, "pNewMem");
}

void S_Mem::Copy(void* dst, const void* src, unsigned long n)
{
    if (dst && src && n)
        std::memcpy(dst, src, n);
}

void S_Mem::Set(void* p, unsigned char value, unsigned long n)
{
    if (p && n)
        std::memset(p, value, n);
}

void S_Mem::Clear(void* p, unsigned long n)
{
    Set(p, 0, n);
}
