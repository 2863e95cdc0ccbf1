/*
 * Checks the small value types: the GUID run-time counter, printing and archive layout, and Flags
 * at three widths. It also covers Attributes index and mask operations with range reporting, and
 * BitVector copying, searching, resizing and storage. Archive cases write a game chunk through the
 * test support helpers and compare the bytes after the chunk's first 12, then read them back
 * through the same Serialize.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/base/ArchiveVersions.h"
#include "Common/base/Attributes.h"
#include "Common/base/BitVector.h"
#include "Common/base/Flags.h"
#include "Common/base/LogStream.h"
#include "Common/base/Memory.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace
{
// Captures the lines a stream sends.
struct LineCapture : OutputStreamBuf
{
    void SendLine(char* line, int) override { m_lines.push_back(line); }
    std::vector<std::string> m_lines;
};

std::string Print(const VEK_GUID& guid)
{
    // The capture is placement-new'd into S_Mem memory and handed to the stream as its line
    // buffer.
    void* memory = S_Mem::Alloc(sizeof(LineCapture), false);
    auto* capture = new (memory) LineCapture;
    OutputStream os(capture);
    os << guid << endl;
    // at(0) throws if the stream sent no line, failing the test instead of reading past the
    // vector.
    return capture->m_lines.at(0);
}

Bytes Body(const Bytes& bytes)
{
    // Skips the first 12 bytes of the chunk so only the bytes Serialize wrote are compared.
    return Bytes(bytes.begin() + 12, bytes.end());
}
}

TEST(Guid, RunTimeCounterCarriesIntoData2)
{
    // Dynamic is a shared counter, so it is saved here and restored at the end to leave other
    // tests unaffected.
    const VEK_GUID saved = VEK_GUID::Dynamic;
    VEK_GUID::Dynamic = VEK_GUID::Null;
    // Each construction takes the counter's current value and then advances it. Starting from
    // Null, the first GUID prints as "Null GUID", then Data1 gives 1 and 2.
    EXPECT_EQ(Print(VEK_GUID(false, false)), "Null GUID");
    EXPECT_EQ(VEK_GUID(false, false).Data1, 1u);
    EXPECT_EQ(VEK_GUID(false, false).Data1, 2u);
    VEK_GUID::Dynamic.Data1 = 0xFFFFFFFF;
    EXPECT_EQ(VEK_GUID(false, false).Data1, 0xFFFFFFFFu);
    // Taking 0xFFFFFFFF wraps Data1 to 0 and carries 1 into Data2.
    EXPECT_EQ(VEK_GUID::Dynamic.Data1, 0u);
    EXPECT_EQ(VEK_GUID::Dynamic.Data2, 1u);
    VEK_GUID::Dynamic = saved;
}

TEST(Guid, PrintsAndStoresItsFields)
{
    VEK_GUID guid;
    guid.Set(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
    EXPECT_EQ(Print(guid), "01020304-0506-0708-090a-0b0c0d0e0f10");
    const Bytes bytes = WriteGameChunk([&](Archive& ar) { guid.Serialize(ar); });
    EXPECT_EQ(Body(bytes), (Bytes{4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16}));
    VEK_GUID read;
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) { read.Serialize(ar); }));
    EXPECT_EQ(read, guid);
}

TEST(Guid, CounterIsStoredFromVersion148)
{
    const u16 v148[] = {148, 0}, v147[] = {147, 0};
    EXPECT_EQ(WriteArchive(0, kGame, v147, [](Archive& ar) { VEK_GUID::SerializeDynamic(ar); }).size(), 12u);
    // From version 148 the counter adds 16 bytes after the 12-byte header; at 147 nothing follows
    // the header.
    EXPECT_EQ(WriteArchive(0, kGame, v148, [](Archive& ar) { VEK_GUID::SerializeDynamic(ar); }).size(), 28u);
}

TEST(Flags, RoundTripAtTheirWidths)
{
    Flags f32(0x80000001);
    Flags16 f16(0x8001);
    Flags8 f8(0x81);
    const Bytes bytes = WriteGameChunk([&](Archive& ar) {
        f32.Serialize(ar);
        f16.Serialize(ar);
        f8.Serialize(ar);
    });
    // Each flag set is written at its own width, low byte first, for 4 + 2 + 1 bytes.
    EXPECT_EQ(Body(bytes), (Bytes{1, 0, 0, 0x80, 1, 0x80, 0x81}));
    Flags r32(0);
    Flags16 r16(0);
    Flags8 r8(0);
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) {
        r32.Serialize(ar);
        r16.Serialize(ar);
        r8.Serialize(ar);
    }));
    EXPECT_EQ(r32.TestFlags(0x80000000), 0x80000000u);
    EXPECT_TRUE(r16.TestFlag(0x8000));
    r8.ClearFlags(0x80);
    // Clearing 0x80 from 0x81 leaves 1.
    EXPECT_EQ(r8.m_dwFlags, 1);
}

TEST(Attributes, IndexAndMaskOperations)
{
    Attributes a, mask;
    a.SetIdx(0);
    a.SetIdx(40);
    mask.SetIdx(40);
    mask.SetIdx(63);
    // TestAnd is true when any bit is shared, here bit 40. TestAndEqual needs every mask bit, and
    // a lacks 63.
    EXPECT_TRUE(a.TestAnd(mask));
    EXPECT_FALSE(a.TestAndEqual(mask));
    // An empty mask has no bits to miss, so TestAndEqual holds.
    EXPECT_TRUE(a.TestAndEqual(Attributes()));
    a.Toggle(mask);
    EXPECT_FALSE(a.TestIdx(40));
    EXPECT_TRUE(a.TestIdx(63));
    // Writing 5 into each 32-bit word sets bits 0 and 2 of each, and bit 63 ends up clear.
    a.SetAllDWord(5);
    EXPECT_TRUE(a.TestIdx(2));
    EXPECT_FALSE(a.TestIdx(63));
}

TEST(Attributes, IndexOutOfRangeIsReportedAndChangesNothing)
{
    DialogRecorder dialogs;
    Attributes a;
    // The attribute count is 64, so indexes 64 and 1000 are reported and leave every bit clear.
    a.SetIdx(64);
    a.SetIdx(1000);
    EXPECT_FALSE(a.TestIdx(64));
    EXPECT_TRUE(a.IsNull());
    EXPECT_TRUE(dialogs.Saw("iAttr < GetMaxAttributes()"));
}

TEST(Attributes, RecordsOldAndNew)
{
    Attributes a;
    a.SetIdx(1);
    a.SetIdx(33);
    const Bytes bytes = WriteGameChunk([&](Archive& ar) { a.Serialize(ar); });
    // Bits 1 and 33 each give the value 2 in their 32-bit word, stored low byte first.
    EXPECT_EQ(Body(bytes), (Bytes{0, 2, 1, 0x80, 2, 0, 0, 0, 2, 0, 0, 0}));
    Attributes r;
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) { r.Serialize(ar); }));
    EXPECT_TRUE(r.TestIdx(33));
    // A hand-built chunk read through the same Serialize; its word 5 sets bits 0 and 2.
    const Bytes old = {0x45, 0x4D, 0x41, 0x47, 19, 0, 2, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    Attributes o;
    ASSERT_TRUE(ReadGameChunk(old, [&](Archive& ar) { o.Serialize(ar); }));
    EXPECT_TRUE(o.TestIdx(0));
    EXPECT_TRUE(o.TestIdx(2));
    EXPECT_FALSE(o.TestIdx(1));
}

TEST(BitVector, SetCopyAndNextOn)
{
    BitVector* a = BitVector::New(32, true);
    BitVector* b = BitVector::New(32, false);
    b->Words()[0] = 0xFFFFFFFF;
    a->Set(b);
    EXPECT_EQ(a->Words()[0], 0xFFFFFFFFu);
    BitVector* c = BitVector::New(40, true);
    c->Words()[1] = 1u << 7; // bit 39
    EXPECT_EQ(c->NextOn(-1), 39);
    EXPECT_EQ(c->NextOn(39), -1);
    // Copy takes c's first word even though c is longer; that word is 0.
    a->Copy(c);
    EXPECT_EQ(a->Words()[0], 0u);
    DialogRecorder dialogs;
    a->Set(c); // a is shorter: reported, nothing done
    EXPECT_FALSE(dialogs.Quiet());
    for (BitVector* v : {a, b, c})
        S_Mem::Free(v);
}

TEST(BitVector, ResizeClearsBitsAboveTheOldCount)
{
    BitVector* v = BitVector::New(40, false);
    v->Words()[1] = 0xFFFFFFFF;
    v = BitVector::Resize(v, 50, true, false);
    EXPECT_EQ(v->dwordCount, 2);
    // 50 bits still fit in 2 words. Word 1 keeps only bits 32 to 39 of the old 40-bit count,
    // giving 0xFF.
    EXPECT_EQ(v->Words()[1], 0xFFu);
    S_Mem::Free(v);
}

TEST(BitVector, RoundTrips)
{
    BitVector* v = BitVector::New(70, true);
    v->Words()[2] = 0x3F;
    v->Words()[0] = 0x80000001;
    const Bytes bytes = WriteGameChunk([&](Archive& ar) { BitVector::Serialize(v, ar); });
    // Three 32-bit words hold 70 bits and account for the last 12 bytes.
    EXPECT_EQ(bytes.size(), 12u + 2 + 12);
    BitVector* r = BitVector::New(1, true);
    // Reading can replace the vector with one of the stored size, so the returned pointer is kept.
    ASSERT_TRUE(ReadGameChunk(bytes, [&](Archive& ar) { r = BitVector::Serialize(r, ar); }));
    EXPECT_EQ(r->bitCount, 70);
    // NextOn returns the next set bit strictly after its argument. Word 0 is 0x80000001, so after
    // bit 0 comes 31, and word 2 sets bits 64 to 69.
    EXPECT_EQ(r->NextOn(0), 31);
    EXPECT_EQ(r->NextOn(64), 65);
    S_Mem::Free(v);
    S_Mem::Free(r);
}
