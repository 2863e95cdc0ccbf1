#pragma once
// WAV files made byte by byte for the tests of sound samples: chunks, format chunk bodies and the
// RIFF file around them.

#include <vector>

#include "tests/support/ByteWriter.h"

namespace WaveBytes
{
// A chunk: its tag, the size it declares (by default its body's), the body and a pad byte after an
// odd body.
inline Bytes Chunk(const char* tag, const Bytes& body, s64 declared = -1)
{
    ByteWriter w;
    w.Raw(Bytes(tag, tag + 4)).U32(declared < 0 ? u32(body.size()) : u32(declared)).Raw(body);
    if (body.size() % 2 && declared < 0)
        w.U8(0);
    return w.bytes;
}

// The body of a PCM format chunk, with extra bytes after its sixteen.
inline Bytes FormatBody(u16 channels, u32 rate, u16 align, u16 bits, size_t extra = 0)
{
    return ByteWriter().U16(1).U16(channels).U32(rate).U32(rate * align).U16(align).U16(bits).Zeros(extra).bytes;
}

// A WAV file of the chunks: "RIFF", the size of what follows it (give or take riffExtra), "WAVE".
inline Bytes File(const std::vector<Bytes>& chunks, int riffExtra = 0)
{
    ByteWriter body;
    body.Raw(Bytes{'W', 'A', 'V', 'E'});
    for (const Bytes& chunk : chunks)
        body.Raw(chunk);
    return ByteWriter().Raw(Bytes{'R', 'I', 'F', 'F'}).U32(u32(int(body.bytes.size()) + riffExtra)).Raw(body.bytes).bytes;
}

// A sound file: 16-bit mono at 22050 samples a second, four samples.
inline Bytes Mono()
{
    return File({Chunk("fmt ", FormatBody(1, 22050, 2, 16)), Chunk("data", Bytes(8, 0x11))});
}
}
