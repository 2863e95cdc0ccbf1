// The WAV header of a sound sample: sound files of several layouts read their format and the size
// of their data; damaged ones (empty, cut, of another kind, with chunks past their end, a damaged
// or missing format, no data) are refused, each with its reason.
#include <gtest/gtest.h>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveStream.h"
#include "Common/effects/WaveHeader.h"
#include "tests/support/WaveBytes.h"

namespace
{
// One read's outcome: the refusal reason, null when the header was accepted, and the header as it
// was read.
struct WaveRead
{
    const char* why;
    WaveHeader header;
};

// Reads a header through a headerless archive that owns a memory stream over the bytes, passing
// the byte count as the file's size so that chunk sizes can be checked against its end.
WaveRead ReadWave(const Bytes& bytes)
{
    Archive ar;
    ar.Open(new MemoryArchiveStream(const_cast<u8*>(bytes.data()), u32(bytes.size())),
            Archive::Headerless | Archive::OwnStream, 0, nullptr);
    WaveRead r{nullptr, {}};
    r.why = r.header.Read(ar, u32(bytes.size()));
    return r;
}
}

TEST(WaveHeader, SoundFilesReadTheirFormatAndDataSize)
{
    // A format body of 1 channel, 22050 Hz, 2-byte blocks and 16 bits, with an 8-byte data chunk
    // shared by most cases.
    const Bytes mono = WaveBytes::FormatBody(1, 22050, 2, 16);
    const Bytes data = WaveBytes::Chunk("data", Bytes(8, 0x11));
    const struct
    {
        const char* what;
        Bytes file;
        u16 channels;
        u32 rate;
        u32 dataBytes;
    } cases[] = {
        {"16-bit mono", WaveBytes::File({WaveBytes::Chunk("fmt ", mono), data}), 1, 22050, 8},
        {"other chunks first, an odd one padded, an extended format",
         WaveBytes::File({WaveBytes::Chunk("LIST", Bytes(5, 'x')), WaveBytes::Chunk("fmt ", WaveBytes::FormatBody(2, 44100, 4, 16, 2)),
                   WaveBytes::Chunk("fact", Bytes(4, 0)), data}),
         2, 44100, 8},
        {"bytes after the RIFF chunk", [&] {
             // Seven bytes after the RIFF chunk are ignored, and the data size stays 8.
             Bytes b = WaveBytes::File({WaveBytes::Chunk("fmt ", mono), data});
             b.insert(b.end(), 7, 0xEE);
             return b;
         }(),
         1, 22050, 8},
        {"an odd data chunk that ends the file without its pad",
         WaveBytes::File({WaveBytes::Chunk("fmt ", WaveBytes::FormatBody(1, 8000, 1, 8)), WaveBytes::Chunk("data", Bytes(3, 0x80), 3)}), 1, 8000, 3},
    };
    // Every accepted file reports format 1 and the channels, rate and data size given by its
    // chunks.
    for (const auto& c : cases)
    {
        const WaveRead r = ReadWave(c.file);
        EXPECT_EQ(r.why, nullptr) << c.what << ": " << r.why;
        EXPECT_EQ(r.header.m_nFormat, 1) << c.what;
        EXPECT_EQ(r.header.m_nChannels, c.channels) << c.what;
        EXPECT_EQ(r.header.m_nRate, c.rate) << c.what;
        EXPECT_EQ(r.header.m_dwDataBytes, c.dataBytes) << c.what;
    }
}

TEST(WaveHeader, DamagedFilesAreRefusedWithTheirReason)
{
    // A valid file of one format chunk and one 8-byte data chunk, which the damaged cases change
    // or cut.
    const Bytes format = WaveBytes::Chunk("fmt ", WaveBytes::FormatBody(1, 22050, 2, 16));
    const Bytes data = WaveBytes::Chunk("data", Bytes(8, 0x11));
    const Bytes good = WaveBytes::File({format, data});
    const struct
    {
        const char* what;
        Bytes file;
        const char* why;
    } cases[] = {
        {"no bytes", {}, "it is empty"},
        {"the tag alone", Bytes{'R', 'I', 'F', 'F'}, "it is cut short"},
        {"cut in the data", Bytes(good.begin(), good.end() - 3), "it is cut short"},
        {"cut in the format", Bytes(good.begin(), good.begin() + 30), "it is cut short"},
        {"a RIFF size past the end", WaveBytes::File({format, data}, 1), "it is cut short"},
        {"a RIFF size short of its form", WaveBytes::File({}, -1), "it is cut short"},
        {"another form", [&] {
             // Offset 8 holds the form tag after the RIFF tag and its size, so this keeps a RIFF
             // file of another form.
             Bytes b = good;
             b[8] = 'A';
             return b;
         }(),
         "it is not a WAV file"},
        {"not a RIFF file", [&] {
             // Offset 0 is the RIFF tag itself.
             Bytes b = good;
             b[0] = 'X';
             return b;
         }(),
         "it is not a WAV file"},
        {"a data chunk past the RIFF chunk", WaveBytes::File({format, WaveBytes::Chunk("data", Bytes(8, 0), 9)}),
         "a chunk in it runs past its end"},
        {"a chunk of size 0xFFFFFFFF", WaveBytes::File({WaveBytes::Chunk("LIST", {}, 0xFFFFFFFF), format, data}),
         "a chunk in it runs past its end"},
        {"a short format", WaveBytes::File({WaveBytes::Chunk("fmt ", Bytes(14, 1)), data}), "its format chunk is damaged"},
        {"no channels", WaveBytes::File({WaveBytes::Chunk("fmt ", WaveBytes::FormatBody(0, 22050, 2, 16)), data}), "its format chunk is damaged"},
        {"no rate", WaveBytes::File({WaveBytes::Chunk("fmt ", WaveBytes::FormatBody(1, 0, 2, 16)), data}), "its format chunk is damaged"},
        {"no block", WaveBytes::File({WaveBytes::Chunk("fmt ", WaveBytes::FormatBody(1, 22050, 0, 16)), data}), "its format chunk is damaged"},
        {"two formats", WaveBytes::File({format, format, data}), "its format chunk is damaged"},
        {"data before the format", WaveBytes::File({data, format}), "its data comes before its format"},
        {"no data", WaveBytes::File({format}), "it has no sound data"},
        {"no format", WaveBytes::File({WaveBytes::Chunk("LIST", Bytes(4, 0))}), "it has no format chunk"},
    };
    // Each damaged file gives a reason, and exactly the one listed; a chunk size of 0xFFFFFFFF is
    // reported as running past the end, like any other oversized chunk.
    for (const auto& c : cases)
    {
        const WaveRead r = ReadWave(c.file);
        // A null reason means the file was accepted, so the test stops at that case.
        ASSERT_NE(r.why, nullptr) << c.what;
        EXPECT_STREQ(r.why, c.why) << c.what;
    }
}
