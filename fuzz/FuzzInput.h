#pragma once
// The fuzz input as an archive over memory, opened as the reader opens its file.

#include <cstdint>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveStream.h"

struct FuzzInput
{
    FuzzInput(const uint8_t* data, size_t size, u32 flags, u32 magic, const u16* versions)
        : m_Stream(const_cast<uint8_t*>(data), size <= 0xFFFFFFFF ? u32(size) : 0),
          m_bOpen(size <= 0xFFFFFFFF && m_Archive.Open(&m_Stream, flags, magic, versions))
    {
    }

    MemoryArchiveStream m_Stream;
    Archive m_Archive;
    bool m_bOpen;
};

// What was read, written back through write into a chunk of the magic and version over a
// scratch buffer (the bytes are dropped: writing must merely not fail or overrun).
template <class Write>
void WriteBackChunk(u32 magic, u16 version, Write write)
{
    static u8 s_abOut[1 << 16];
    MemoryArchiveStream stream(s_abOut, sizeof s_abOut);
    Archive out;
    const u16 versions[] = {version, 0};
    if (out.Open(&stream, Archive::Writing, magic, versions))
    {
        write(out);
        out.Close();
    }
}
