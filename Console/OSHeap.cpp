#include <atomic>
#include <cstdlib>

#include "Console/OS.h"

namespace
{
// Each block is preceded by 32 bytes holding its size, so the heap can account for it on free
// and the caller's pointer keeps 32-byte alignment. Constant-initialised: static initialisers
// of other files allocate before main.
constexpr std::uint32_t kHeader = 32;
std::atomic<std::uint64_t> s_used{0};
std::atomic<std::uint32_t> s_limit{0};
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
    void* raw = std::aligned_alloc(32, (std::uint64_t(size) + kHeader + 31) & ~std::uint64_t(31));
    if (!raw)
    {
        s_used.fetch_sub(size);
        return nullptr;
    }
    *static_cast<std::uint32_t*>(raw) = size;
    return static_cast<char*>(raw) + kHeader;
}

void OSFreeToHeap(OSHeapHandle, void* block)
{
    if (!block)
        return;
    char* raw = static_cast<char*>(block) - kHeader;
    s_used.fetch_sub(*reinterpret_cast<std::uint32_t*>(raw));
    std::free(raw);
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
