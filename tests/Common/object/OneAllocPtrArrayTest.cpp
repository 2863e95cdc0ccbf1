/*
 * Tests how OneAllocPtrArray<Chunk> stores its slots: a count, then for each slot either
 * 0xFFFFFFFF for null or the object's class ID followed by the object's own record. Reading
 * refuses any class that is not Chunk.
 */
#include <gtest/gtest.h>

#include "Common/base/ArchiveVersions.h"
#include "Common/object/OneAllocPtrArray.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace
{
class Chunk : public BaseDataChunk
{
    VEK_DECLARE_CLASS(Chunk)
    void Serialize(Archive& ar) override { ar.Serialize(m_nValue); }
    s32 m_nValue = 0;
};

class OtherChunk : public BaseDataChunk
{
    VEK_DECLARE_CLASS(OtherChunk)
};

VEK_DEFINE_CLASS(Chunk, BaseDataChunk, 9990, "test record")
VEK_DEFINE_CLASS(OtherChunk, BaseDataChunk, 9991, "test record")

Bytes Stored(std::initializer_list<u32> words)
{
    // The header bytes are used as they stand; byte 8 is the body length, 4 per word, held in a
    // single byte. Each word follows with its least significant byte first, so 9990 gives 06 27 00
    // 00.
    Bytes bytes = {0x45, 0x4D, 0x41, 0x47, 19, 0, 2, 0, u8(4 * words.size()), 0, 0, 0};
    for (u32 w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(u8(w >> 8 * i));
    return bytes;
}

bool Read(const Bytes& bytes, OneAllocPtrArray<Chunk>& array)
{
    MemoryReader reader(bytes);
    if (!reader.Open(0, kGame, GameVersions))
        return false;
    array.Serialize(*reader);
    return reader->Close();
}
}

TEST(OneAllocPtrArray, NullEntriesAndObjectsRoundTrip)
{
    OneAllocPtrArray<Chunk> array;
    array.Allocate(3);
    array[0] = new Chunk;
    array[0]->m_nValue = 5;
    array[2] = new Chunk;
    array[2]->m_nValue = 6;
    const Bytes bytes = WriteArchive(0, kGame, GameVersions, [&](Archive& ar) { array.Serialize(ar); });
    EXPECT_EQ(bytes, Stored({3, 9990, 5, 0xFFFFFFFF, 9990, 6}));
    OneAllocPtrArray<Chunk> read;
    ASSERT_TRUE(Read(bytes, read));
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(read[1], nullptr);
    EXPECT_EQ(read[2]->m_nValue, 6);
    read.Free(); // deletes the two objects (a leak otherwise)
    EXPECT_EQ(read.Count(), 0);
}

TEST(OneAllocPtrArray, ClassesNotOfTheElementClassFailTheRecord)
{
    for (u32 id : {12345u, 9991u})
    {
        DialogRecorder dialogs;
        OneAllocPtrArray<Chunk> read;
        // Reading stops at the bad first entry, so the valid second one (class 9990, value 1) is
        // never put in slot 1, which stays null.
        EXPECT_FALSE(Read(Stored({2, id, 0, 9990, 1}), read)) << id;
        EXPECT_TRUE(dialogs.Saw("Invalid ClassID in ReAllocPtrArray::Serialize"));
        EXPECT_EQ(read[1], nullptr);
    }
}
