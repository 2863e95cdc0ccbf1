/*
 * Tests the stream layer under Archive. It covers FileArchiveStream over host files that HostFiles
 * keeps in memory, MemoryArchiveStream over a caller's buffer, and ZLibArchiveStream pushed onto
 * an open archive to inflate a zlib payload. Streams hand out buffers through NextBuffer and move
 * with Seek. Archive reads through whichever stream was pushed last, and PopStream returns to the
 * outer stream just past the compressed bytes. The tests check block alignment, write-back of a
 * filled block, failure on truncated or corrupt data, and chunk skipping by reading over data,
 * since a compressed stream cannot seek.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "Common/base/ArchiveVersions.h"
#include "Common/base/FileArchiveStream.h"
#include "Common/base/ZLibArchiveStream.h"
#include "tests/Common/base/ArchiveTestSupport.h"

namespace
{
// Deterministic test bytes. For example, i = 1 gives 7 and i = 251 gives (1757 + 1) mod 256 = 222;
// the i / 251 term keeps the sequence from repeating every 256 bytes.
Bytes Pattern(size_t n)
{
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = u8(i * 7 + i / 251);
    return bytes;
}

Bytes Deflate(const Bytes& raw)
{
    // compressBound gives the largest size compress2 can produce; after compressing at level 9,
    // the buffer is shrunk to the size actually written.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    packed.resize(size);
    return packed;
}
}

TEST(FileArchiveStream, ReadsInAlignedBlocks)
{
    HostFiles files;
    HostFiles::Put("five.bin", Pattern(5000));
    // Opened for reading with 4096-byte blocks.
    FileArchiveStream stream("five.bin", false, 4096);
    ASSERT_TRUE(stream.IsValid());
    u8* buffer = nullptr;
    u32 left = 0;
    ASSERT_TRUE(stream.NextBuffer(buffer, left));
    EXPECT_EQ(left, 4096u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 4096, 0u);
    ASSERT_TRUE(stream.NextBuffer(buffer, left));
    // 5000 − 4096 = 904 bytes in the second block.
    EXPECT_EQ(left, 904u);
    // A third request either fails or yields no bytes.
    EXPECT_FALSE(stream.NextBuffer(buffer, left) && left);

    ASSERT_TRUE(stream.Seek(4100, buffer, left));
    // 4100 lies 4 bytes into the second block, leaving 5000 − 4100 = 900.
    EXPECT_EQ(left, 900u);
    EXPECT_EQ(buffer[0], Pattern(5000)[4100]);
    u32 position = 0;
    // Seek_GetCurPos reports the current position in its third argument instead of moving.
    ASSERT_TRUE(stream.Seek(ArchiveStream::Seek_GetCurPos, buffer, position));
    EXPECT_EQ(position, 4100u);
    EXPECT_FALSE(stream.Seek(9000, buffer, left));
}

TEST(FileArchiveStream, MissingFileIsNotValid)
{
    HostFiles files;
    FileArchiveStream stream("absent.bin", false, 4096);
    EXPECT_FALSE(stream.IsValid());
    Archive ar;
    // A failed Open leaves no stream attached.
    EXPECT_FALSE(ar.Open("absent.bin", 0, kGame, GameVersions));
    EXPECT_EQ(ar.m_pStream, nullptr);
}

TEST(FileArchiveStream, WrittenBlockIsStoredWhenTheStreamMoves)
{
    HostFiles files;
    {
        FileArchiveStream stream("ten.bin", true, 4096);
        u8* buffer = nullptr;
        u32 left = 0;
        ASSERT_TRUE(stream.NextBuffer(buffer, left));
        for (int i = 0; i < 10; ++i)
            buffer[i] = u8(i + 1);
        // The pointer passed to Seek marks how far the block was filled, so the file holds 10
        // bytes, not a whole block.
        ASSERT_TRUE(stream.Seek(0, buffer += 10, left));
    }
    EXPECT_EQ(HostFiles::Get("ten.bin"), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(FileArchiveStream, ArchivesWriteAndReadFilesOfManyBlocks)
{
    HostFiles files;
    const Bytes payload = Pattern(10000);
    for (u32 flags : {0u, u32(Archive::Headerless)})
    {
        Archive out;
        ASSERT_TRUE(out.Open("many.bin", flags | Archive::Writing, kGame, GameVersions));
        out.Write(payload.data(), 1, u32(payload.size()));
        EXPECT_TRUE(out.Close());
        // The last block reaches the file even where no footer moves the stream.
        EXPECT_EQ(HostFiles::Get("many.bin").size(), payload.size() + (flags ? 0 : 12)) << flags;

        Archive in;
        ASSERT_TRUE(in.Open("many.bin", flags, kGame, GameVersions));
        Bytes read(payload.size());
        in.Read(read.data(), 1, u32(read.size()));
        EXPECT_EQ(read, payload);
        EXPECT_TRUE(in.Close());
    }
}

TEST(FileArchiveStream, TruncatedFileFailsTheLoad)
{
    HostFiles files;
    Archive out;
    ASSERT_TRUE(out.Open("cut.bin", Archive::Writing, kGame, GameVersions));
    const Bytes payload = Pattern(6000);
    out.Write(payload.data(), 1, u32(payload.size()));
    out.Close();
    Bytes cut = HostFiles::Get("cut.bin");
    // Keeps 5000 of the 6012 bytes written.
    cut.resize(5000);
    HostFiles::Put("cut.bin", cut);

    DialogRecorder dialogs;
    Archive in;
    ASSERT_TRUE(in.Open("cut.bin", 0, kGame, GameVersions));
    Bytes read(payload.size());
    in.Read(read.data(), 1, u32(read.size()));
    EXPECT_TRUE(in.IsFailed());
    // Bytes beyond the cut read as zero once the archive has failed.
    EXPECT_EQ(read[5999], 0);
    EXPECT_FALSE(in.Close());
}

TEST(MemoryArchiveStream, HandsOutItsBufferOnce)
{
    Bytes data = Pattern(100);
    // The whole buffer is one block, so a second NextBuffer has nothing to give.
    MemoryArchiveStream stream(data.data(), 100);
    u8* buffer = nullptr;
    u32 left = 0;
    ASSERT_TRUE(stream.NextBuffer(buffer, left));
    EXPECT_EQ(left, 100u);
    EXPECT_FALSE(stream.NextBuffer(buffer, left));
    ASSERT_TRUE(stream.Seek(40, buffer, left));
    EXPECT_EQ(left, 60u);
    // Seeking to the end (offset 100) fails.
    EXPECT_FALSE(stream.Seek(100, buffer, left));
}

TEST(ZLibArchiveStream, InflatesAPayloadAndPopsJustAfterIt)
{
    const Bytes raw = Pattern(20000);
    const Bytes packed = Deflate(raw);
    // A headerless file: u32 before, the compressed payload, u32 after.
    Bytes file = {0x11, 0x22, 0x33, 0x44};
    file.insert(file.end(), packed.begin(), packed.end());
    for (u8 b : {0xAA, 0xBB, 0xCC, 0xDD})
        file.push_back(b);
    HostFiles files;
    HostFiles::Put("packed.bin", file);
    for (bool fromFile : {true, false})
    {
        DialogRecorder dialogs;
        Archive ar;
        MemoryArchiveStream memory(file.data(), u32(file.size()));
        ASSERT_TRUE(fromFile ? ar.Open("packed.bin", Archive::Headerless, kGame, nullptr)
                             : ar.Open(&memory, Archive::Headerless, kGame, nullptr));
        u32 before = 0;
        ar.Serialize(before);
        // The four bytes before the payload read as a little-endian u32.
        EXPECT_EQ(before, 0x44332211u);
        // false selects inflating; the archive reads through this stream until it is popped.
        ar.PushStream(new ZLibArchiveStream(false, 8192));
        Bytes read(raw.size());
        ar.Read(read.data(), 1, u32(read.size()));
        EXPECT_EQ(read, raw);
        ASSERT_TRUE(ar.PopStream(true));
        // After the pop, the outer position is 4 bytes plus exactly the compressed size, however
        // far ahead the inflater buffered.
        EXPECT_EQ(ar.m_dwBytesSoFar, 4 + packed.size());
        u32 after = 0;
        ar.Serialize(after);
        EXPECT_EQ(after, 0xDDCCBBAAu);
        EXPECT_TRUE(ar.Close());
        EXPECT_TRUE(dialogs.Quiet());
    }
}

TEST(ZLibArchiveStream, ReadingPastTheInflatedDataFails)
{
    Bytes file = Deflate(Pattern(100));
    MemoryArchiveStream memory(file.data(), u32(file.size()));
    DialogRecorder dialogs;
    Archive ar;
    ASSERT_TRUE(ar.Open(&memory, Archive::Headerless, kGame, nullptr));
    // 150 bytes are requested from 100 inflated ones: the first 100 match, and the rest read as
    // zero once the archive fails.
    ar.PushStream(new ZLibArchiveStream(false, 64));
    Bytes read(150);
    ar.Read(read.data(), 1, 150);
    EXPECT_TRUE(ar.IsFailed());
    EXPECT_EQ(read[99], Pattern(100)[99]);
    EXPECT_EQ(read[120], 0);
    EXPECT_FALSE(ar.Close());
}

TEST(ZLibArchiveStream, CorruptDataFails)
{
    Bytes file = Deflate(Pattern(5000));
    // Flips every third byte from offset 10 onward, which leaves the start of the zlib stream in
    // place.
    for (size_t i = 10; i < file.size(); i += 3)
        file[i] ^= 0x5A;
    MemoryArchiveStream memory(file.data(), u32(file.size()));
    DialogRecorder dialogs;
    Archive ar;
    ASSERT_TRUE(ar.Open(&memory, Archive::Headerless, kGame, nullptr));
    ar.PushStream(new ZLibArchiveStream(false, 8192));
    Bytes read(5000);
    ar.Read(read.data(), 1, 5000);
    EXPECT_TRUE(ar.IsFailed());
    EXPECT_FALSE(ar.Close());
}

TEST(ZLibArchiveStream, CompressingIsRefused)
{
    DialogRecorder dialogs;
    // true asks to compress, which this build refuses with a dialog.
    ZLibArchiveStream stream(true, 8192);
    EXPECT_TRUE(dialogs.Saw("Can only compress in editor"));
}

namespace
{
// A headerless archive over the deflated body, its zlib stream (of a small buffer, so that chunks
// span several) pushed.
class InflatingArchive
{
public:
    // Members are constructed in declaration order: m_memory points into m_file's data, and
    // m_archive opens over m_memory. An 8-byte buffer makes even a 16-byte chunk span several
    // refills.
    explicit InflatingArchive(const Bytes& body) : m_file(Deflate(body)), m_memory(m_file.data(), u32(m_file.size()))
    {
        if (m_archive.Open(&m_memory, Archive::Headerless, kGame, nullptr))
            m_archive.PushStream(new ZLibArchiveStream(false, 8));
    }
    Archive& operator*() { return m_archive; }

private:
    Bytes m_file;
    MemoryArchiveStream m_memory;
    Archive m_archive;
};
} // namespace

// A foreign chunk inside a compressed stream, which cannot seek, is skipped by reading over it.
TEST(ZLibArchiveStream, AForeignChunkIsSkippedByReadingOverIt)
{
    // Two chunks, each of version 19, format 2 and one u32: "XTAM" (a damaged "MATL"), then "MATL".
    DialogRecorder dialogs;
    // Magic is stored little-endian, so the bytes M, A, T, X are the tag "XTAM", followed by
    // version 19, format 2, size 4 and the value 99. The second chunk's bytes L, T, A, M are
    // "MATL".
    InflatingArchive inflating({'M', 'A', 'T', 'X', 19, 0, 2, 0, 4, 0, 0, 0, 99, 0, 0, 0,
                                'L', 'T', 'A', 'M', 19, 0, 2, 0, 4, 0, 0, 0, 0xEE, 0xFF, 0xC0, 0});
    Archive& ar = *inflating;
    {
        // This chunk finds "XTAM" and is not opened; it reads over the 4-byte body so that the
        // next chunk starts at "MATL".
        ArchiveChunk skipped(ar, ArchiveMagic("MATL"), MaterialVersions);
        EXPECT_FALSE(skipped.IsOpen());
    }
    ArchiveChunk material(ar, ArchiveMagic("MATL"), MaterialVersions);
    ASSERT_TRUE(material.IsOpen());
    u32 value = 0;
    ar.Serialize(value);
    EXPECT_EQ(value, 0xC0FFEEu);
    material.End();
    EXPECT_FALSE(ar.IsFailed());
    EXPECT_TRUE(dialogs.Quiet());
}

// A chunk read short inside a compressed stream goes on from its declared end, reading over the
// rest: the misread is reported, and no seek the stream cannot make is tried.
TEST(ZLibArchiveStream, AChunkReadShortGoesOnFromItsDeclaredEnd)
{
    // "MATL" holding two u32, then a u32 after it.
    DialogRecorder dialogs;
    // A chunk of declared size 8 holding 1 and 2, followed by 0xC0FFEE outside it.
    InflatingArchive inflating({'L', 'T', 'A', 'M', 19, 0, 2, 0, 8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xEE, 0xFF, 0xC0, 0});
    Archive& ar = *inflating;
    {
        ArchiveChunk chunk(ar, ArchiveMagic("MATL"), MaterialVersions);
        u32 first = 0;
        ar.Serialize(first);
        EXPECT_EQ(first, 1u);
    }
    u32 after = 0;
    ar.Serialize(after);
    EXPECT_EQ(after, 0xC0FFEEu);
    EXPECT_FALSE(ar.IsFailed());
    // Exactly one report, the misread; no failed seek is reported.
    EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{"Archive chunk was not read correctly"});
}
