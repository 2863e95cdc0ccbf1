#pragma once
// A variable-length bit set: a 4-byte header followed in the same block by its 32-bit words.
// Bit i is bit (i mod 32) of word (i / 32). Always handled through a pointer; the operations that
// may reallocate are static and return the vector to keep.

#include "Common/base/Types.h"

class Archive;

struct BitVector
{
    static BitVector* New(u16 bits, bool bClear);
    // A null bv counts as an empty vector.
    static BitVector* Resize(BitVector* bv, u16 bits, bool bGrowOnly, bool bClearNew);
    // Writes the bit count and the needed words; reading resizes bv to the stored count.
    static BitVector* Serialize(BitVector* bv, Archive& ar);
    static u16 WordsFor(u32 bits) { return u16(bits / 32 + (bits % 32 ? 1 : 0)); }

    void Set(const BitVector* other);  // OR; this must hold at least as many bits
    void Copy(const BitVector* other); // common words copied, the rest of this cleared
    void Clear();                      // every bit cleared
    // The smallest set index above i and below bitCount, or -1; NextOn(-1) gives the first.
    int NextOn(int i) const;

    bool Test(u32 i) const { return i < bitCount && (Words()[i / 32] >> (i % 32) & 1) != 0; }
    u32* Words() { return reinterpret_cast<u32*>(this + 1); }
    const u32* Words() const { return reinterpret_cast<const u32*>(this + 1); }

    u16 bitCount;
    u16 dwordCount;
};
