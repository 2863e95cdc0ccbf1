/*
 * Manages bit vectors kept as a header followed by their words in one allocated block, sized from
 * the bit count rounded up to whole 32-bit words. New and Resize allocate or reallocate that block
 * and return the pointer the caller must keep, because Realloc may move it; Serialize reads
 * through Resize. Bits above bitCount in the last word are masked off when a vector is resized and
 * when another vector is ORed in.
 */
#include "Common/base/BitVector.h"

#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"

namespace
{
unsigned long BlockSize(u16 words)
{
    // Example: 40 bits need 2 words, so the block is sizeof(BitVector) plus 8 bytes.
    return sizeof(BitVector) + words * sizeof(u32);
}
}

BitVector* BitVector::New(u16 bits, bool bClear)
{
    const u16 words = WordsFor(bits);
    auto* bv = static_cast<BitVector*>(S_Mem::Alloc(BlockSize(words), bClear));
    if (!bv)
        return nullptr;
    bv->bitCount = bits;
    bv->dwordCount = words;
    return bv;
}

BitVector* BitVector::Resize(BitVector* bv, u16 bits, bool bGrowOnly, bool bClearNew)
{
    if (!bv)
        return New(bits, bClearNew);
    // Clears the bits above the old count in its last word, so growing within that word does not
    // expose stale bits. Example: with 40 bits, only bits 0-7 of word 1 are kept.
    if (bv->bitCount % 32)
        bv->Words()[bv->bitCount / 32] &= (1u << bv->bitCount % 32) - 1;
    bv->bitCount = bits;
    const u16 words = WordsFor(bits);
    // With bGrowOnly, a shrink keeps the larger block and only lowers bitCount.
    if (words == bv->dwordCount || (bGrowOnly && words < bv->dwordCount))
        return bv;
    auto* moved = static_cast<BitVector*>(S_Mem::Realloc(bv, BlockSize(words)));
    if (!moved)
    {
        // When reallocation fails, the old block stays in use and bitCount is capped to what its
        // words can hold; Serialize detects this as a count mismatch.
        bv->bitCount = u16(bv->dwordCount * 32 < bits ? bv->dwordCount * 32 : bits);
        return bv;
    }
    if (bClearNew && words > moved->dwordCount)
        S_Mem::Clear(moved->Words() + moved->dwordCount, (words - moved->dwordCount) * sizeof(u32));
    moved->dwordCount = words;
    return moved;
}

void BitVector::Set(const BitVector* other)
{
    if (!VEK_ASSERT(bitCount >= other->bitCount))
        return;
    const u16 words = WordsFor(other->bitCount);
    for (u16 i = 0; i < words; ++i)
    {
        u32 w = other->Words()[i];
        // Only the last word of other can hold bits beyond its count, so those bits are masked
        // before they are ORed into this vector.
        if (i + 1 == words && other->bitCount % 32)
            w &= (1u << other->bitCount % 32) - 1;
        Words()[i] |= w;
    }
}

void BitVector::Copy(const BitVector* other)
{
    const u16 common = dwordCount < other->dwordCount ? dwordCount : other->dwordCount;
    S_Mem::Copy(Words(), other->Words(), common * sizeof(u32));
    S_Mem::Clear(Words() + common, (dwordCount - common) * sizeof(u32));
}

void BitVector::Clear()
{
    S_Mem::Clear(Words(), dwordCount * sizeof(u32));
}

int BitVector::NextOn(int i) const
{
    u32 next = u32(i + 1);
    while (next < bitCount)
    {
        const u32 word = Words()[next / 32] >> (next % 32);
        if (word == 0)
        {
            // Skips to the start of the next word when the rest of this one is empty, so
            // __builtin_ctz is only ever called on a nonzero word.
            next = (next / 32 + 1) * 32;
            continue;
        }
        next += u32(__builtin_ctz(word));
        // A set bit found above bitCount in the last word still yields -1.
        return next < bitCount ? int(next) : -1;
    }
    return -1;
}

BitVector* BitVector::Serialize(BitVector* bv, Archive& ar)
{
    u16 bits = bv ? bv->bitCount : 0;
    ar.Serialize(bits);
    if (ar.IsLoading())
    {
        // Stops before resizing when the archive's CheckCount rejects the stored word count.
        if (!ar.CheckCount(WordsFor(bits), sizeof(u32)))
            return bv;
        bv = Resize(bv, bits, false, false);
        if (!bv || bv->bitCount != bits)
        {
            ar.Fail();
            return bv;
        }
    }
    if (bv)
        ar.Serialize(bv->Words(), sizeof(u32), WordsFor(bits));
    return bv;
}
