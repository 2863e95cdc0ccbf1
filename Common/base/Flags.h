#pragma once
// Flag words of 32, 16 and 8 bits. Construction leaves the value as it is: owners set it.

#include <bit>

#include "Common/base/Types.h"

class Archive;

template <typename T>
class FlagWord
{
public:
    FlagWord() = default;
    constexpr explicit FlagWord(T value) : m_dwFlags(value) {}

    void SetFlags(T mask) { m_dwFlags = T(m_dwFlags | mask); }
    void ClearFlags(T mask) { m_dwFlags = T(m_dwFlags & ~mask); }
    // The bits of mask that are set (non-zero when any is).
    T TestFlags(T mask) const { return T(m_dwFlags & mask); }

    // Stored as one little-endian number of the word's width.
    void Serialize(Archive& ar);

    T m_dwFlags;
};

// Bit n of a 32-bit mask, and 0 for an n outside 0 to 31: an index beyond a mask (an anchor,
// window, side or kind) matches nothing rather than wrapping onto another bit.
constexpr u32 MaskBit(int n)
{
    return n >= 0 && n < 32 ? 1u << n : 0u;
}

// The index of the lowest (highest) set bit of the mask; -1 for 0.
constexpr int LowestBitIdx(u32 dwMask)
{
    return dwMask ? std::countr_zero(dwMask) : -1;
}
constexpr int HighestBitIdx(u32 dwMask)
{
    return dwMask ? 31 - std::countl_zero(dwMask) : -1;
}

class Flags : public FlagWord<u32>
{
public:
    using FlagWord::FlagWord;
};

class Flags16 : public FlagWord<u16>
{
public:
    using FlagWord::FlagWord;
    bool TestFlag(u16 mask) const { return TestFlags(mask) != 0; }
};

class Flags8 : public FlagWord<u8>
{
public:
    using FlagWord::FlagWord;
};
