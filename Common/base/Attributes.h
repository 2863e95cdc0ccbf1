#pragma once
// A fixed set of 64 attribute bits, addressed by index (0-63) or by mask.

#include "Common/base/Types.h"

class Archive;

class Attributes
{
public:
    static constexpr u32 ATTRIBUTE_DWORDS = 2;
    static constexpr u32 GetMaxAttributes() { return 32 * ATTRIBUTE_DWORDS; }

    Attributes() : m_adwAttr{0, 0} {}

    // Indices of 64 and above are reported and change nothing (and test false).
    bool SetIdx(u32 i);
    bool ClearIdx(u32 i);
    bool TestIdx(u32 i) const;

    void SetAllDWord(u32 w); // attributes 0-31 from w, 32-63 cleared
    u32 GetDWord() const { return m_adwAttr[0]; }
    bool IsNull() const { return (m_adwAttr[0] | m_adwAttr[1]) == 0; }
    void InvertAll();
    void ClearAll();

    void Set(const Attributes& mask);
    void Clear(const Attributes& mask);
    void Toggle(const Attributes& mask);
    void SetAll(const Attributes& mask);
    bool TestAnd(const Attributes& mask) const;      // any of the mask's attributes set
    bool TestAndEqual(const Attributes& mask) const; // all of them set (true for an empty mask)

    // Header 0x80010200 (marker, version 1, two words) and the words; an old record is one word.
    void Serialize(Archive& ar);

    u32 m_adwAttr[ATTRIBUTE_DWORDS];

private:
    bool ValidIndex(u32 i) const;
};
