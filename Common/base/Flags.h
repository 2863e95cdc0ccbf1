#pragma once
// Flag words of 32, 16 and 8 bits. Construction leaves the value as it is: owners set it.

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
