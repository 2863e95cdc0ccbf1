/*
 * Exercises the S_Mem allocator. Zero sizes give null, and Realloc keeps what fits. SmartRealloc
 * copies only up to the new size. Total, Chunks and Peak track live blocks. An exhausted heap,
 * forced through OSSetHeapLimit, makes calls fail without losing the old block. Byte helpers
 * ignore null pointers and zero lengths.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Common/base/Memory.h"
#include "Console/OS.h"

TEST(Memory, ZeroSizesGiveNull)
{
    EXPECT_EQ(S_Mem::Alloc(0, true), nullptr);
    void* p = S_Mem::Alloc(16, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(S_Mem::Realloc(p, 0), nullptr); // frees p
    void* q = S_Mem::Realloc(nullptr, 8);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(S_Mem::SizeOf(q), 8u);
    // Blocks are 32-byte aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 32, 0u);
    S_Mem::Free(q);
    S_Mem::Free(nullptr);
}

TEST(Memory, ReallocKeepsTheBytesThatFit)
{
    auto* p = static_cast<unsigned char*>(S_Mem::Alloc(8, false));
    for (int i = 0; i < 8; ++i)
        p[i] = u8(i + 1);
    p = static_cast<unsigned char*>(S_Mem::Realloc(p, 64));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], i + 1);
    p = static_cast<unsigned char*>(S_Mem::Realloc(p, 3));
    EXPECT_EQ(S_Mem::SizeOf(p), 3u);
    // Shrinking to 3 keeps bytes 1, 2, 3, so index 2 still holds 3.
    EXPECT_EQ(p[2], 3);
    S_Mem::Free(p);
}

TEST(Memory, SmartReallocCopiesNoMoreThanTheNewSize)
{
    auto* p = static_cast<unsigned char*>(S_Mem::Alloc(64, false));
    std::memset(p, 0xAB, 64);
    // The used size is larger than the new block: only 4 bytes may be copied.
    p = static_cast<unsigned char*>(S_Mem::SmartRealloc(p, 4, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[3], 0xAB);
    // A new size of 0 frees the block and returns null.
    EXPECT_EQ(S_Mem::SmartRealloc(p, 0, 4), nullptr);
}

TEST(Memory, StatisticsFollowTheBlocks)
{
    const u32 total = S_Mem::Total, chunks = S_Mem::Chunks;
    void* p = S_Mem::Alloc(100, true);
    // Total counts the requested bytes, here 100.
    EXPECT_EQ(S_Mem::Total, total + 100);
    EXPECT_EQ(S_Mem::Chunks, chunks + 1);
    EXPECT_GE(S_Mem::Peak, S_Mem::Total);
    S_Mem::Free(p);
    EXPECT_EQ(S_Mem::Total, total);
    EXPECT_EQ(S_Mem::Chunks, chunks);
}

TEST(Memory, ExhaustedHeapGivesNullAndKeepsTheOldBlock)
{
    void* p = S_Mem::Alloc(32, false);
    // Capping the heap at its current use makes any further allocation fail.
    OSSetHeapLimit(OSGetHeapUsed());
    EXPECT_EQ(S_Mem::Alloc(1024, false), nullptr);
    EXPECT_EQ(S_Mem::Realloc(p, 1024), nullptr);
    OSSetHeapLimit(0);
    // The limit is reset before p is checked and freed; p kept its 32 bytes after the failed
    // Realloc.
    EXPECT_EQ(S_Mem::SizeOf(p), 32u);
    S_Mem::Free(p);
}

TEST(Memory, NullSafeByteOperations)
{
    char buffer[4] = {1, 2, 3, 4};
    S_Mem::Copy(nullptr, buffer, 4);
    S_Mem::Copy(buffer, nullptr, 4);
    S_Mem::Set(nullptr, 7, 4);
    S_Mem::Set(buffer, 7, 0);
    EXPECT_EQ(buffer[0], 1);
    S_Mem::Clear(buffer, 2);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[2], 3);
}
