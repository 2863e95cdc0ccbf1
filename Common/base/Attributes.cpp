/*
 * Implements a set of 64 attributes kept as two 32-bit words, where index i is bit i % 32 of word
 * i / 32. The index operations check the range through ValidIndex and leave the bits alone for a
 * rejected index. The mask operations combine the two sets word by word. Serialize writes a tagged
 * header and then the words. On loading it also accepts an untagged single word from old records.
 */
#include "Common/base/Attributes.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"

namespace
{
constexpr u32 kHeaderMarker = 0x80;
constexpr u32 kVersion = 1;
// Bits 24-31 hold the marker, 16-23 the version and 8-15 the word count, with the low byte zero;
// Serialize unpacks the same fields by shifting and masking.
constexpr u32 kHeader = kHeaderMarker << 24 | kVersion << 16 | Attributes::ATTRIBUTE_DWORDS << 8;
}

bool Attributes::ValidIndex(u32 iAttr) const
{
    return VEK_ASSERT(iAttr < GetMaxAttributes());
}

bool Attributes::SetIdx(u32 i)
{
    if (ValidIndex(i))
        m_adwAttr[i / 32] |= 1u << (i % 32);
    return true;
}

bool Attributes::ClearIdx(u32 i)
{
    if (ValidIndex(i))
        m_adwAttr[i / 32] &= ~(1u << (i % 32));
    return true;
}

bool Attributes::TestIdx(u32 i) const
{
    return ValidIndex(i) && (m_adwAttr[i / 32] >> (i % 32) & 1) != 0;
}

void Attributes::SetAllDWord(u32 w)
{
    m_adwAttr[0] = w;
    m_adwAttr[1] = 0;
}

void Attributes::InvertAll()
{
    for (u32& w : m_adwAttr)
        w = ~w;
}

void Attributes::ClearAll()
{
    m_adwAttr[0] = m_adwAttr[1] = 0;
}

void Attributes::Set(const Attributes& mask)
{
    for (u32 i = 0; i < ATTRIBUTE_DWORDS; ++i)
        m_adwAttr[i] |= mask.m_adwAttr[i];
}

void Attributes::Clear(const Attributes& mask)
{
    for (u32 i = 0; i < ATTRIBUTE_DWORDS; ++i)
        m_adwAttr[i] &= ~mask.m_adwAttr[i];
}

void Attributes::Toggle(const Attributes& mask)
{
    for (u32 i = 0; i < ATTRIBUTE_DWORDS; ++i)
        m_adwAttr[i] ^= mask.m_adwAttr[i];
}

void Attributes::SetAll(const Attributes& mask)
{
    *this = mask;
}

bool Attributes::TestAnd(const Attributes& mask) const
{
    // ORs the two per-word intersections so that one comparison answers whether any attribute is
    // shared.
    return ((m_adwAttr[0] & mask.m_adwAttr[0]) | (m_adwAttr[1] & mask.m_adwAttr[1])) != 0;
}

bool Attributes::TestAndEqual(const Attributes& mask) const
{
    return (m_adwAttr[0] & mask.m_adwAttr[0]) == mask.m_adwAttr[0] &&
           (m_adwAttr[1] & mask.m_adwAttr[1]) == mask.m_adwAttr[1];
}

void Attributes::Serialize(Archive& rA)
{
    u32 header = kHeader;
    rA.Serialize(header);
    // When saving, header holds kHeader, so this branch runs only on load when the first word
    // lacks the 0x80 marker. That word is then the whole old record, and attributes 32-63 keep
    // whatever they held before.
    if (header >> 24 != kHeaderMarker)
    {
        // An old record of one word: attributes 0-31.
        VEK_ASSERT(rA.IsLoading());
        m_adwAttr[0] = header;
        return;
    }
    const u32 iVersion = header >> 16 & 0xFF;
    const u32 iDWords = header >> 8 & 0xFF;
    if (!VEK_ASSERT(iVersion == 1))
    {
        rA.Fail();
        return;
    }
    // A record with more words than this build holds still has every word read, so the archive
    // stays in step; the extra words go into a scratch value and are dropped.
    VEK_ASSERT(iDWords <= ATTRIBUTE_DWORDS);
    for (u32 i = 0; i < iDWords; ++i)
    {
        // When saving, each word's current value is written; on loading, the value read replaces
        // it.
        u32 word = i < ATTRIBUTE_DWORDS ? m_adwAttr[i] : 0;
        rA.Serialize(word);
        if (i < ATTRIBUTE_DWORDS)
            m_adwAttr[i] = word;
    }
}
