#include <atomic>
#include <cstdlib>

#include "Console/OS.h"

namespace
{
// Each block starts at the first 32-byte boundary at least kHeader bytes into an allocation of
// malloc (whose small blocks cost far less than aligned ones), and the kHeader bytes before it
// hold its size and where the allocation starts, so the heap can account for it and free it.
// Constant-initialised: static initialisers of other files allocate before main.
constexpr std::uintptr_t kAlign = 32;
constexpr std::uint32_t kHeader = 32;
struct Header
{
    void* m_pAllocation;
    std::uint32_t m_nSize;
};
static_assert(sizeof(Header) <= kHeader);
std::atomic<std::uint64_t> s_used{0};
std::atomic<std::uint32_t> s_limit{0};

Header& HeaderOf(void* block)
{
    return *reinterpret_cast<Header*>(static_cast<char*>(block) - kHeader);
}
}

OSHeapHandle OSGetCurrentHeap()
{
    return 0;
}

void* OSAllocFromHeap(OSHeapHandle, std::uint32_t size)
{
    const std::uint64_t limit = s_limit.load();
    const std::uint64_t used = s_used.fetch_add(size) + size;
    if (limit != 0 && used > limit)
    {
        s_used.fetch_sub(size);
        return nullptr;
    }
    void* allocation = std::malloc(std::size_t(size) + kHeader + kAlign);
    if (!allocation)
    {
        s_used.fetch_sub(size);
        return nullptr;
    }
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(allocation) + kHeader;
    void* block = reinterpret_cast<void*>((start + kAlign - 1) & ~(kAlign - 1));
    HeaderOf(block) = Header{allocation, size};
    return block;
}

void OSFreeToHeap(OSHeapHandle, void* block)
{
    if (!block)
        return;
    const Header header = HeaderOf(block);
    s_used.fetch_sub(header.m_nSize);
    std::free(header.m_pAllocation);
}

void OSSetHeapLimit(std::uint32_t bytes)
{
    s_limit = bytes;
}

std::uint32_t OSGetHeapUsed()
{
    return std::uint32_t(s_used.load());
}

void DCFlushRange(void*, std::uint32_t)
{
}
