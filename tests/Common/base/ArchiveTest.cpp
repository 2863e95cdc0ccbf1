/*
 * Tests Archive's stored format and its reading rules, using WriteArchive, MemoryReader and
 * DialogRecorder from the test support. Covered are the header layout, little-endian elements, the
 * three chunk formats seen here, strings, version and magic checks, skipping foreign chunks,
 * patching and checking nested chunk sizes, truncated data and the failure reasons it gives, count
 * bounds, and the binding of handles and plain references when the archive closes. Failures are
 * observed as dialogs or log lines, IsFailed, zeros read after a failure, and Close returning
 * false.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Common/base/ArchiveVersions.h"
#include "Common/base/HandleFixup.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/LogLines.h"

namespace
{
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Little-endian bytes of a u32: U32(0x12345678) gives 78 56 34 12.
Bytes U32(u32 v)
{
    return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
}

Bytes U16(u16 v)
{
    return {u8(v), u8(v >> 8)};
}

// A chunk header as stored: magic, version, format and, unless the format is 0, the size.
Bytes ChunkHeader(u32 magic, u16 version, u16 format, u32 size)
{
    // Format 0 carries no size field, so its header is 8 bytes; the other formats have 12-byte
    // headers.
    return format == 0 ? Concat({U32(magic), U16(version), U16(0)})
                       : Concat({U32(magic), U16(version), U16(format), U32(size)});
}
}

TEST(Archive, MagicIsStoredWithItsFirstCharacterMostSignificant)
{
    // 'G' = 0x47 sits in the top byte. A three-character tag leaves the top byte zero.
    EXPECT_EQ(ArchiveMagic("GAME"), 0x47414D45u);
    EXPECT_EQ(ArchiveMagic("MUS"), 0x004D5553u);
    const Bytes bytes = WriteArchive(0, kGame, GameVersions, [](Archive&) {});
    // The tag stored little-endian reads E M A G, then version 19 (0x13), format 2, and size 0 for
    // the empty body.
    EXPECT_EQ(bytes, (Bytes{0x45, 0x4D, 0x41, 0x47, 0x13, 0x00, 0x02, 0x00, 0, 0, 0, 0}));
}

TEST(Archive, ElementsAreStoredLittleEndian)
{
    const Bytes bytes = WriteArchive(Archive::Headerless, kGame, nullptr, [](Archive& ar) {
        u16 a = 0x1234;
        u32 b = 0x12345678;
        u8 run[5] = {1, 2, 3, 4, 5};
        ar.Serialize(a);
        ar.Serialize(b);
        ar.Serialize(run, 1, 5);
    });
    EXPECT_EQ(bytes, (Bytes{0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 5}));
}

TEST(Archive, WorkedExampleChunk)
{
    VEK_GUID guid;
    guid.Set(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
    const Bytes bytes = WriteArchive(0, kGame, GameVersions, [&](Archive& ar) {
        u16 seven = 7;
        ar.Serialize(seven);
        ar.WrtHndl(1007, guid);
        ar.WrtHndl(0, VEK_GUID::Null);
        ar.WriteReference(nullptr);
    });
    // The size 0x1E = 30 counts the body: the u16 7 (2 bytes); the handle's class 1007 = 0x3EF (4)
    // plus its 16-byte GUID; the null handle's class 0 alone (4); and the null reference stored as
    // 0xFFFFFFFF (4). In the GUID, the first word is little-endian, the second is two
    // little-endian halves with the high half first, and the last two words are stored byte by
    // byte from the most significant.
    const Bytes expected = {0x45, 0x4D, 0x41, 0x47, 0x13, 0x00, 0x02, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x07, 0x00,
                            0xEF, 0x03, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07, 0x09, 0x0A,
                            0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(bytes, expected);
}

TEST(Archive, PrimitivesRoundTrip)
{
    struct Record
    {
        u8 a = 0xAB;
        s8 b = -3;
        u16 c = 0xBEEF;
        s16 d = -12345;
        u32 e = 0xDEADBEEF;
        s32 f = -123456789;
        f32 g = 1.5f;
        bool h = true;
        char text[16] = "hello";
        f32 floats[3] = {1, -2, 3.25f};
        void Serialize(Archive& ar)
        {
            ar.Serialize(a);
            ar.Serialize(b);
            ar.Serialize(c);
            ar.Serialize(d);
            ar.Serialize(e);
            ar.Serialize(f);
            ar.Serialize(g);
            ar.Serialize(h);
            ar.SerializeString(text, sizeof text);
            ar.Serialize(floats, sizeof(f32), 3);
        }
    } written;
    const Bytes bytes = WriteArchive(0, kGame, GameVersions, [&](Archive& ar) { written.Serialize(ar); });
    // Every field starts zeroed or empty, so each expectation below shows a value that was
    // actually read.
    Record read{0, 0, 0, 0, 0, 0, 0, false, "", {}};
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    read.Serialize(*reader);
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(read.a, written.a);
    EXPECT_EQ(read.b, written.b);
    EXPECT_EQ(read.c, written.c);
    EXPECT_EQ(read.d, written.d);
    EXPECT_EQ(read.e, written.e);
    EXPECT_EQ(read.f, written.f);
    EXPECT_EQ(read.g, written.g);
    EXPECT_EQ(read.h, written.h);
    EXPECT_STREQ(read.text, "hello");
    EXPECT_EQ(read.floats[2], 3.25f);
}

TEST(Archive, StringLongerThanItsBufferFailsTheArchive)
{
    const Bytes bytes = WriteArchive(0, kGame, GameVersions, [](Archive& ar) {
        char text[] = "a rather long name";
        ar.SerializeString(text, sizeof text);
    });
    DialogRecorder dialogs;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    char small[8] = "x";
    // The stored string needs 19 bytes but the buffer holds 8, so the read fails, the buffer is
    // left empty, and the archive fails.
    EXPECT_FALSE(reader->SerializeString(small, sizeof small));
    EXPECT_STREQ(small, "");
    EXPECT_FALSE(reader->Close());
}

TEST(Archive, StringOfStoredLengthZeroReadsAsEmpty)
{
    // A chunk of size 4 whose body is just a string length of 0.
    const Bytes bytes = Concat({ChunkHeader(ArchiveMagic("GAME"), 19, 2, 4), U32(0)});
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    char text[8] = "garbage";
    reader->SerializeString(text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(reader->Close());
}

TEST(Archive, VersionsOutsideTheListAreRejected)
{
    for (u16 version : {u16(20), u16(17), u16(0)})
    {
        DialogRecorder dialogs;
        // Each version here lies outside kTestVersions, so Open must refuse it and attach no
        // stream.
        MemoryReader reader(ChunkHeader(kGame, version, 2, 0));
        EXPECT_FALSE(reader.Open(0, kGame, kTestVersions)) << version;
        EXPECT_TRUE(dialogs.Saw("Unsupported Version in Archive"));
        EXPECT_EQ(reader->m_pStream, nullptr);
        EXPECT_FALSE(reader->Close());
    }
}

TEST(Archive, WrongMagicClosesTheArchive)
{
    DialogRecorder dialogs;
    MemoryReader reader(ChunkHeader(ArchiveMagic("MATL"), 19, 2, 0));
    EXPECT_FALSE(reader.Open(0, kGame, kTestVersions));
    EXPECT_TRUE(dialogs.Saw("Wrong Magic in Archive"));
    EXPECT_EQ(reader->m_pStream, nullptr);
    u32 after = 7;
    reader->Serialize(after); // reading on after the failure yields zeros
    EXPECT_EQ(after, 0u);
}

TEST(Archive, FormatZeroChunkEndsWithItsMagic)
{
    // A format 0 chunk has no size, so its body is followed by its magic again, which Close
    // checks.
    const Bytes good = Concat({ChunkHeader(kGame, 19, 0, 0), U16(0x1234), U32(kGame)});
    {
        DialogRecorder dialogs;
        MemoryReader reader(good);
        ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
        u16 v = 0;
        reader->Serialize(v);
        EXPECT_EQ(v, 0x1234);
        EXPECT_TRUE(reader->Close());
        EXPECT_TRUE(dialogs.Quiet());
    }
    Bytes bad = good;
    // Damages the trailing magic so that Close finds the end in the wrong place.
    bad.back() = 0;
    DialogRecorder dialogs;
    MemoryReader reader(bad);
    ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
    u16 v = 0;
    reader->Serialize(v);
    reader->Close();
    EXPECT_TRUE(dialogs.Saw("End of archive in wrong place"));
}

TEST(Archive, FormatOneStoresShortGuidsAndHandlesWithoutClass)
{
    // Format 1: a GUID is its first u32; a handle is a GUID alone.
    const Bytes bytes = Concat({ChunkHeader(kGame, 19, 1, 8), U32(0x11223344), U32(0x55)});
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
    VEK_GUID guid;
    guid.Set(9, 9, 9, 9);
    guid.Serialize(*reader);
    VEK_GUID expected;
    expected.Data1 = 0x11223344;
    // Only Data1 is read; the remaining words of the 9, 9, 9, 9 set above come back zero.
    EXPECT_EQ(guid, expected);
    HandleFixup* table = reader->GetHandleFixup();
    ASSERT_NE(table, nullptr);
    Target* slot = nullptr;
    reader->RdHndl(&slot);
    ASSERT_EQ(table->m_aHandles.Count(), 1);
    // With no class stored in format 1, the handle is recorded under class 1.
    EXPECT_EQ(table->m_aHandles[0].m_dwClassID, 1u);
    EXPECT_EQ(table->m_aHandles[0].m_GUID.Data1, 0x55u);
    EXPECT_TRUE(reader->Close());
    // No object was registered for GUID 0x55, so the slot stays null.
    EXPECT_EQ(slot, nullptr);
}

// A handle read is bound to the object of its GUID when the archive closes, unless the archive
// failed: what it read may be gone by then, so no handle is bound at all.
TEST(Archive, OnlyASoundArchiveBindsItsHandles)
{
    // Format 1: the object's GUID as read for its record, then a handle naming it.
    const Bytes bytes = Concat({ChunkHeader(kGame, 19, 1, 8), U32(0x55), U32(0x55)});
    for (const bool fail : {false, true})
    {
        SCOPED_TRACE(fail);
        Target object;
        VEK_GUID guid;
        MemoryReader reader(bytes);
        ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
        // In format 1, this reads the object's GUID (0x55) from the archive; the handle that
        // follows names it.
        reader->RegisterHandled(1, guid, &object);
        Target* slot = nullptr;
        reader->RdHndl(&slot);
        if (fail)
            reader->Fail();
        reader->Close();
        EXPECT_EQ(slot, fail ? nullptr : &object);
        // After the check, the count is reset so that the next pass starts from zero.
        EXPECT_EQ(object.m_RefCnt, fail ? 0u : 2u); // the bound handle's reference
        object.m_RefCnt = 0;
    }
}

// A stored handle whose identity names no object is made null when the chunk ends and listed
// with the record that read it and what it is for; a bound handle, a null one and one queued by
// hand are not listed, and a failed archive lists none.
TEST(Archive, AHandleNamingNoObjectIsListedWithItsRecordAndUse)
{
    VEK_GUID known, unknown, handMade;
    known.Set(1, 2, 3, 4);
    unknown.Set(5, 6, 7, 8);
    handMade.Set(9, 10, 11, 12);
    const Bytes bytes = WriteArchive(0, kGame, kTestVersions, [&](Archive& ar) {
        // known is registered under class 7 and is written first, so the reader can register its
        // object before reading the handles.
        ar.RegisterHandled(7, known, nullptr);
        ar.WrtHndl(7, known);
        ar.WrtHndl(7, unknown);
        ar.WrtHndl(0, VEK_GUID::Null);
    });
    for (const bool fail : {false, true})
    {
        SCOPED_TRACE(fail);
        Target object, record;
        VEK_GUID guid;
        MemoryReader reader(bytes);
        ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
        // Reads known's GUID and registers object for it.
        reader->RegisterHandled(7, guid, &object);
        Target* bound = nullptr;
        // named, null and byHand start non-null, so Close must be seen to clear each one.
        Target* named = &record;
        Target* null = &record;
        Target* byHand = &record;
        {
            // While reading is alive, handles are attributed to record; m_pRecord is cleared when
            // it ends.
            const ArchiveRecord reading(*reader, &record);
            // The braced argument names the handle's use; the true on the next line marks a use as
            // required.
            reader->RdHndl(&bound, {"its partner"});
            reader->RdHndl(&named, {"its group", true});
            reader->RdHndl(&null);
        }
        EXPECT_EQ(reader->m_pRecord, nullptr);
        // Queued directly with a GUID that nothing registered: cleared at Close but not listed.
        reader->GetHandleFixup()->RegisterHandle(7, handMade, &byHand);
        if (fail)
            reader->Fail();
        reader->Close();
        EXPECT_EQ(named, nullptr);
        EXPECT_EQ(null, nullptr);
        EXPECT_EQ(byHand, nullptr);
        const std::vector<UnboundHandle>& unbound = reader->UnboundHandles();
        // A failed archive binds nothing and lists nothing, so only the cleared slots are checked.
        if (fail)
        {
            EXPECT_TRUE(unbound.empty());
            continue;
        }
        EXPECT_EQ(bound, &object);
        ASSERT_EQ(unbound.size(), 1u);
        EXPECT_EQ(unbound[0].m_pRecord, &record);
        EXPECT_STREQ(unbound[0].m_Use.m_szWhat, "its group");
        EXPECT_TRUE(unbound[0].m_Use.m_bRequired);
        EXPECT_EQ(unbound[0].m_GUID, unknown);
        object.m_RefCnt = 0;
    }
}

TEST(Archive, TolerantHeaderSkipsAForeignChunk)
{
    // The outer size 40 counts the first foreign chunk (12 + 4), the empty foreign chunk (12) and
    // the MATL header (12).
    const Bytes bytes = Concat({ChunkHeader(kGame, 19, 2, 40), ChunkHeader(ArchiveMagic("XTRA"), 1, 2, 4), U32(99),
                                ChunkHeader(ArchiveMagic("XTRA"), 1, 2, 0), ChunkHeader(ArchiveMagic("MATL"), 19, 2, 0)});
    DialogRecorder dialogs;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
    {
        ArchiveChunk skipped(*reader, ArchiveMagic("MATL"), MaterialVersions);
        EXPECT_FALSE(skipped.IsOpen());
        // 12 (outer header) + 12 (foreign header) + 4 (its body) = 28: the body was skipped by its
        // size.
        EXPECT_EQ(reader->m_dwBytesSoFar, 28u);
    }
    {
        ArchiveChunk empty(*reader, ArchiveMagic("MATL"), MaterialVersions);
        EXPECT_FALSE(empty.IsOpen());
        EXPECT_EQ(reader->m_dwBytesSoFar, 40u); // size 0: nothing to skip
    }
    ArchiveChunk material(*reader, ArchiveMagic("MATL"), MaterialVersions);
    EXPECT_TRUE(material.IsOpen());
    EXPECT_EQ(material.Version(), 19);
    material.End();
    EXPECT_EQ(reader->Version(), 19);
    EXPECT_TRUE(reader->Close());
    EXPECT_TRUE(dialogs.Quiet());
}

// A foreign chunk is still skipped, but not in silence: one line names the file and both tags (a
// tag that cannot be shown as characters in hexadecimal).
TEST(Archive, ASkippedChunkIsNamedInTheLog)
{
    struct Case
    {
        const char* name;
        u32 tag;
        const char* shown;
    };
    // The second tag's low byte 0xB3 cannot be shown as a character, so it is printed in
    // hexadecimal; a null name is logged as "An archive".
    for (const Case& c : {Case{"water.mat", ArchiveMagic("XTAM"), "\"XTAM\""}, Case{nullptr, 0x4D4154B3, "0x4D4154B3"}})
    {
        // Outer size 28 covers the foreign chunk (12 + 4) and the MATL header (12).
        const Bytes bytes = Concat({ChunkHeader(kGame, 19, 2, 28), ChunkHeader(c.tag, 19, 2, 4), U32(99),
                                    ChunkHeader(ArchiveMagic("MATL"), 19, 2, 0)});
        LogLines log;
        MemoryReader reader(bytes);
        ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
        reader->SetName(c.name);
        {
            ArchiveChunk skipped(*reader, ArchiveMagic("MATL"), MaterialVersions);
            EXPECT_FALSE(skipped.IsOpen());
        }
        ArchiveChunk material(*reader, ArchiveMagic("MATL"), MaterialVersions);
        EXPECT_TRUE(material.IsOpen());
        material.End();
        EXPECT_TRUE(reader->Close());
        const std::string expected = std::string(c.name ? c.name : "An archive") + ": a chunk " + c.shown +
                                     " was skipped where a chunk \"MATL\" was expected";
        EXPECT_EQ(log.Count(expected), 1) << expected;
    }
}

TEST(Archive, ForeignChunkWithoutSizeCannotBeSkipped)
{
    // A foreign chunk in format 0 declares no size, so it cannot be stepped over; the reader fails
    // on the wrong magic instead.
    const Bytes bytes = Concat({ChunkHeader(kGame, 19, 2, 12), ChunkHeader(ArchiveMagic("XTRA"), 1, 0, 0),
                                U32(ArchiveMagic("XTRA"))});
    DialogRecorder dialogs;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
    ArchiveChunk chunk(*reader, ArchiveMagic("MATL"), MaterialVersions);
    EXPECT_FALSE(chunk.IsOpen());
    EXPECT_TRUE(reader->IsFailed());
    EXPECT_TRUE(dialogs.Saw("Wrong Magic in Archive"));
}

TEST(Archive, ChunkReadShortGoesOnFromItsDeclaredEnd)
{
    // The nested chunk holds two u32 but its reader takes one; the outer reader then finds its u32.
    const Bytes bytes = Concat({ChunkHeader(kGame, 19, 2, 24), ChunkHeader(ArchiveMagic("MATL"), 19, 2, 8), U32(1),
                                U32(2), U32(0xC0FFEE)});
    DialogRecorder dialogs;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
    {
        ArchiveChunk chunk(*reader, ArchiveMagic("MATL"), MaterialVersions);
        u32 first = 0;
        reader->Serialize(first);
        EXPECT_EQ(first, 1u);
    }
    // Leaving the chunk after reading 4 of its 8 bytes reports the misread and moves the reader to
    // the chunk's declared end.
    EXPECT_TRUE(dialogs.Saw("Archive chunk was not read correctly"));
    u32 outer = 0;
    reader->Serialize(outer);
    EXPECT_EQ(outer, 0xC0FFEEu);
    EXPECT_TRUE(reader->Close());
}

// Whether a chunk was read exactly to its end, for chunks with a size and for those that end with
// their magic; asking does not move the reader.
TEST(Archive, AtChunkEndTellsAnExactReadFromAShortOrLongOne)
{
    // The declared size 8 covers two values; the third u32 lies after the chunk, so reading three
    // overruns it.
    const Bytes sized = Concat({ChunkHeader(kGame, 19, 2, 8), U32(1), U32(2), U32(3)}); // data after the chunk
    // Exact here means that the next word is the chunk's magic.
    const Bytes unsized = Concat({ChunkHeader(kGame, 19, 0, 0), U32(1), U32(2), U32(kGame)});
    const struct
    {
        const char* what;
        const Bytes* bytes;
        int reads;
        bool atEnd;
    } cases[] = {
        {"sized, exact", &sized, 2, true},  {"sized, short", &sized, 1, false},    {"sized, long", &sized, 3, false},
        {"unsized, exact", &unsized, 2, true}, {"unsized, short", &unsized, 1, false},
    };
    for (const auto& c : cases)
    {
        DialogRecorder dialogs;
        MemoryReader reader(*c.bytes);
        ASSERT_TRUE(reader.Open(0, kGame, kTestVersions)) << c.what;
        for (int i = 0; i < c.reads; ++i)
        {
            u32 value = 0;
            reader->Serialize(value);
        }
        const u32 position = reader->m_dwBytesSoFar;
        EXPECT_EQ(reader->AtChunkEnd(), c.atEnd) << c.what;
        EXPECT_EQ(reader->m_dwBytesSoFar, position) << c.what;
    }
    // A failed archive is never at a good end.
    MemoryReader reader(Bytes(sized.begin(), sized.begin() + 18));
    ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
    u32 values[2] = {};
    reader->Serialize(values, 4, 2);
    EXPECT_FALSE(reader->AtChunkEnd());
}

TEST(Archive, ChunkEndingAtASeekCodeFailsInsteadOfSeeking)
{
    // The nested chunk's declared end is 0xFFFFFFFE, the value streams take as a seek code.
    const Bytes bytes = Concat({ChunkHeader(kGame, 19, 2, 20), ChunkHeader(ArchiveMagic("MATL"), 19, 2, 0xFFFFFFE6),
                                U32(1), U32(2)});
    DialogRecorder dialogs;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, kTestVersions));
    {
        ArchiveChunk chunk(*reader, ArchiveMagic("MATL"), MaterialVersions);
        u32 first = 0;
        reader->Serialize(first);
    }
    EXPECT_TRUE(reader->IsFailed());
    u32 after = 7;
    reader->Serialize(after);
    // After the failure, reads yield zeros instead of a seek.
    EXPECT_EQ(after, 0u);
    EXPECT_FALSE(reader->Close());
}

TEST(Archive, NestedChunksAreSizePatchedAndChecked)
{
    const Bytes bytes = WriteArchive(Archive::Headerless, kGame, nullptr, [](Archive& ar) {
        u32 before = 5;
        ar.Serialize(before);
        // Written with size 0; the size is patched to 2 when the chunk goes out of scope at the
        // end of the lambda.
        ArchiveChunk chunk(ar, ArchiveMagic("MATL"), MaterialVersions);
        u16 body = 3;
        ar.Serialize(body);
    });
    EXPECT_EQ(bytes, Concat({U32(5), ChunkHeader(ArchiveMagic("MATL"), 19, 2, 2), U16(3)}));

    DialogRecorder dialogs;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(Archive::Headerless, kGame, nullptr));
    u32 before = 0;
    reader->Serialize(before);
    {
        ArchiveChunk chunk(*reader, ArchiveMagic("MATL"), MaterialVersions);
        ASSERT_TRUE(chunk.IsOpen());
        u16 body = 0;
        reader->Serialize(body);
        EXPECT_EQ(body, 3);
    }
    EXPECT_TRUE(reader->Close());
    EXPECT_TRUE(dialogs.Quiet());
}

TEST(Archive, OuterChunkIsCheckedAgainstItsOwnStartAfterANestedOne)
{
    const Bytes bytes = WriteArchive(0, kGame, GameVersions, [](Archive& ar) {
        {
            ArchiveChunk chunk(ar, ArchiveMagic("MATL"), MaterialVersions);
            u32 body = 1;
            ar.Serialize(body);
        }
        u32 tail = 2;
        ar.Serialize(tail);
    });
    // 12 (outer header) + 12 (MATL header) + 4 (body) + 4 (tail) = 32 bytes.
    EXPECT_EQ(bytes.size(), 12u + 12u + 4u + 4u);
    // The outer size, 20, is everything after its own header, including the nested chunk, so the
    // check starts from the outer chunk's start and not the inner one's.
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 12), U32(20));
    DialogRecorder dialogs;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    {
        ArchiveChunk chunk(*reader, ArchiveMagic("MATL"), MaterialVersions);
        u32 body = 0;
        reader->Serialize(body);
    }
    u32 tail = 0;
    reader->Serialize(tail);
    EXPECT_EQ(tail, 2u);
    EXPECT_TRUE(reader->Close());
    EXPECT_TRUE(dialogs.Quiet());
}

TEST(Archive, TruncatedDataFailsWithZerosAndNoHang)
{
    const Bytes full = WriteArchive(0, kGame, GameVersions, [](Archive& ar) {
        u32 values[4] = {1, 2, 3, 4};
        ar.Serialize(values, 4, 4);
    });
    // Cut lengths: empty, inside the header, the header alone, and 5 bytes into the body. Only
    // cuts of 12 or more bytes can open.
    for (size_t cut : {size_t(0), size_t(5), size_t(12), size_t(17)})
    {
        DialogRecorder dialogs;
        MemoryReader reader(Bytes(full.begin(), full.begin() + long(cut)));
        const bool opened = reader.Open(0, kGame, GameVersions);
        EXPECT_EQ(opened, cut >= 12) << cut;
        u32 values[4] = {9, 9, 9, 9};
        reader->Serialize(values, 4, 4);
        // Whatever was missing reads as zero, and no read waits for more data.
        EXPECT_EQ(values[3], 0u) << cut;
        EXPECT_TRUE(reader->IsFailed()) << cut;
        EXPECT_FALSE(reader->Close()) << cut;
    }
}

// A failed read says why, in words a log line naming the file can carry: the first cause found.
TEST(Archive, AFailedReadSaysWhy)
{
    const Bytes full = WriteArchive(0, kGame, GameVersions, [](Archive& ar) {
        u32 values[2] = {3, 4};
        ar.Serialize(values, 4, 2);
    });
    // The first reason found is kept; each case fails at a different step of opening or reading.
    const struct
    {
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {Bytes(), "it is empty"},
        {Bytes(full.begin(), full.begin() + 4), "it is cut short"},
        {Bytes(full.begin(), full.begin() + 14), "it is cut short"},
        {ChunkHeader(ArchiveMagic("MATL"), 19, 2, 0), "it holds another kind of data"},
        {ChunkHeader(kGame, 999, 2, 0), "its version is not one this program reads"},
        {Concat({ChunkHeader(kGame, 19, 2, 8), U32(1000), U32(0)}), "a count in it is larger than the data left"},
    };
    for (const auto& c : cases)
    {
        DialogRecorder dialogs;
        MemoryReader reader(c.bytes);
        if (reader.Open(0, kGame, GameVersions))
        {
            EXPECT_EQ(reader->FailureReason(), nullptr);
            u32 values[2];
            reader->Serialize(values[0]);
            if (!reader->IsFailed())
                reader->CheckCount(values[0], 4);
            reader->Serialize(values, 4, 2);
        }
        ASSERT_TRUE(reader->IsFailed()) << c.reason;
        EXPECT_STREQ(reader->FailureReason(), c.reason);
    }
    // A reader that finds its data wrong fails the archive with a reason of its own, or none.
    MemoryReader reader(full);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    reader->Fail();
    // The first failure (no reason given) fixes the reason, so the later text is ignored.
    reader->Fail("a later cause is not kept");
    EXPECT_STREQ(reader->FailureReason(), "its data is damaged");
}

// An archive read inside another (a level's side file, a saved game's base level) hands its reason
// on to the outer one, which keeps its own copy: the inner one ends first.
TEST(Archive, AReasonHandedOnOutlivesItsArchive)
{
    Archive outer, withoutReason;
    {
        auto inner = std::make_unique<Archive>();
        // A reason built at run time, which the outer archive must copy because the inner archive
        // is destroyed first.
        inner->FailWith(std::string("the placement or motion of ") + "Actor 1 is not finite or too far out");
        outer.FailLike(*inner);
        // A temporary archive that never failed still makes withoutReason fail, with the generic
        // reason.
        withoutReason.FailLike(Archive()); // an inner archive that failed to close, say
    }
    EXPECT_STREQ(outer.FailureReason(), "the placement or motion of Actor 1 is not finite or too far out");
    EXPECT_STREQ(withoutReason.FailureReason(), "its data is damaged");
}

TEST(Archive, PeekingAWordLeavesItToBeRead)
{
    // Headerless, so the reader starts at data: the bytes 42 4D 49 54 read as 0x54494D42, then 5,
    // then two bytes.
    MemoryReader reader(Bytes{0x42, 0x4D, 0x49, 0x54, 5, 0, 0, 0, 7, 0});
    ASSERT_TRUE(reader.Open(Archive::Headerless, 0, nullptr));
    for (const u32 expected : {0x54494D42u, 5u})
    {
        u32 peeked = 0, read = 0;
        EXPECT_TRUE(reader->PeekU32(peeked));
        reader->Serialize(read);
        EXPECT_EQ(peeked, expected);
        EXPECT_EQ(read, expected);
    }
    DialogRecorder dialogs;
    u32 past = 9;
    EXPECT_FALSE(reader->PeekU32(past)); // two bytes left
    // A failed peek zeroes its output and fails the archive.
    EXPECT_EQ(past, 0u);
    EXPECT_TRUE(reader->IsFailed());
}

TEST(Archive, CountsAreBoundedByTheChunk)
{
    // A sized chunk of 8 bytes, so counts are bounded by 8 bytes.
    const Bytes bytes = Concat({ChunkHeader(kGame, 19, 2, 8), U32(2), U32(0)});
    DialogRecorder dialogs;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    // 2 items × 2 bytes = 4 and 8 × 1 = 8 both fit; 9 × 1 does not, and that failure fails the
    // archive.
    EXPECT_TRUE(reader->CheckCount(2, 2));
    EXPECT_TRUE(reader->CheckCount(8, 1));
    EXPECT_FALSE(reader->CheckCount(9, 1));
    EXPECT_TRUE(reader->IsFailed());
    EXPECT_FALSE(reader->CheckCount(0xFFFFFFFF, 4));
}

// A node holding a plain pointer, which is written as a reference and resolved when the chunk
// ends.
struct Node
{
    Node* m_pNext = nullptr;
    u32 m_dwValue = 0;
};

TEST(Archive, PlainReferencesResolveWhenTheChunkEnds)
{
    Node a, b;
    a.m_pNext = &b; // written before b registers
    b.m_pNext = &a; // written after a registered
    a.m_dwValue = 1;
    b.m_dwValue = 2;
    const Bytes bytes = WriteArchive(0, kGame, GameVersions, [&](Archive& ar) {
        for (Node* n : {&a, &b})
        {
            ar.RegisterReferenced(n);
            ar.WriteReference(n->m_pNext);
            ar.Serialize(n->m_dwValue);
        }
        // A null reference, read back below into none.
        ar.WriteReference(nullptr);
    });
    Node ra, rb;
    // none starts non-null, so resolving the null reference must clear it.
    Node* none = &ra;
    int calls = 0;
    MemoryReader reader(bytes);
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    for (Node* n : {&ra, &rb})
    {
        reader->RegisterReferenced(n);
        reader->ReadReference(&n->m_pNext);
        reader->Serialize(n->m_dwValue);
    }
    reader->ReadReference(&none);
    // The callback is counted once at Close, after the references were resolved.
    reader->RegisterReferenceCallback([](void* data) { ++*static_cast<int*>(data); }, &calls);
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(ra.m_pNext, &rb);
    EXPECT_EQ(rb.m_pNext, &ra);
    EXPECT_EQ(rb.m_dwValue, 2u);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(Archive, ReferenceIndicesBeyondTheDataFail)
{
    DialogRecorder dialogs;
    Node n;
    // Reading, RegisterReferenced takes a stored index: 0 is in range and 0x7FFFFFFF is not.
    MemoryReader reader(Concat({ChunkHeader(kGame, 19, 2, 8), U32(0), U32(0x7FFFFFFF)}));
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    reader->RegisterReferenced(&n); // index 0: fine
    EXPECT_FALSE(reader->IsFailed());
    reader->RegisterReferenced(&n);
    EXPECT_TRUE(reader->IsFailed());
    EXPECT_TRUE(dialogs.Saw("Reference index out of range in archive"));
}

// A part of a record read and then thrown away: its pointers resolve to nothing, its slots and
// callbacks are dropped; what was read before it is kept.
TEST(Archive, ForgottenReferencesResolveToNothing)
{
    Node kept, dropped, discarded;
    Node* toKept = nullptr;
    Node* toDropped = &kept;
    int calls = 0;
    // The body holds five u32: kept's index 0, dropped's index 1, discarded's reference to 0, then
    // references to 0 (kept) and 1 (dropped).
    MemoryReader reader(Concat({ChunkHeader(kGame, 19, 2, 20), U32(0), U32(1), U32(0), U32(0), U32(1)}));
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    reader->RegisterReferenced(&kept);
    const Archive::ReferenceMark mark = reader->MarkReferences();
    reader->RegisterReferenced(&dropped);
    reader->ReadReference(&discarded.m_pNext);
    reader->RegisterReferenceCallback([](void* data) { ++*static_cast<int*>(data); }, &calls);
    // Drops dropped's registration, discarded's pending slot and the callback; kept, registered
    // before the mark, stays.
    reader->ForgetReferencesSince(mark);
    reader->ReadReference(&toKept);
    reader->ReadReference(&toDropped);
    EXPECT_TRUE(reader->Close());
    EXPECT_EQ(toKept, &kept);
    // Index 1 belonged to the forgotten part, so it resolves to nothing.
    EXPECT_EQ(toDropped, nullptr);
    EXPECT_NE(discarded.m_pNext, &kept);
    EXPECT_EQ(calls, 0);
}

// Once the tables were resolved after the mark, something may be bound to the discarded part
// already: the archive fails.
TEST(Archive, ForgettingAcrossAResolvedTableFails)
{
    DialogRecorder dialogs;
    Node n;
    const Bytes inner = Concat({ChunkHeader(kGame, 19, 2, 4), U32(0)});
    // The inner chunk's end resolves the tables after the mark, so forgetting back to the mark
    // must fail.
    MemoryReader reader(Concat({ChunkHeader(kGame, 19, 2, u32(inner.size())), inner}));
    ASSERT_TRUE(reader.Open(0, kGame, GameVersions));
    const Archive::ReferenceMark mark = reader->MarkReferences();
    {
        ArchiveChunk chunk(*reader, kGame, GameVersions);
        reader->RegisterReferenced(&n);
    }
    reader->ForgetReferencesSince(mark);
    EXPECT_TRUE(reader->IsFailed());
    EXPECT_TRUE(dialogs.Saw("References resolved to a part of the archive that was discarded"));
}
