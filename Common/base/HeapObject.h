#pragma once
// Base of engine classes whose objects live on the engine heap (S_Mem). A failed allocation gives
// a null object rather than an exception.

#include <cstddef>

#include "Common/base/Memory.h"

struct HeapObject
{
    static void* operator new(std::size_t size) noexcept { return S_Mem::Alloc(size, false); }
    static void operator delete(void* p) { S_Mem::Free(p); }
};
