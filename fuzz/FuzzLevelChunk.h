#pragma once
// A level record from the fuzz input: a level chunk ("GCXR") of a version around the record's
// bytes, read with the flags the level reader gives an archive of that version.

#include <cstdint>
#include <vector>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveStream.h"
#include "Common/base/ArchiveVersions.h"

constexpr u32 kFuzzLevelMagic = ArchiveMagic("GCXR");

inline std::vector<u8> LevelChunk(u16 version, const uint8_t* body, size_t size)
{
    const u32 n = u32(size);
    const u32 magic = kFuzzLevelMagic;
    std::vector<u8> bytes = {u8(magic), u8(magic >> 8), u8(magic >> 16), u8(magic >> 24),
                             u8(version), u8(version >> 8), 2, 0, u8(n), u8(n >> 8), u8(n >> 16), u8(n >> 24)};
    bytes.insert(bytes.end(), body, body + size);
    return bytes;
}

// Levels of version 142 on store no object names.
inline u32 LevelArchiveFlags(u16 version)
{
    constexpr u16 kNoNamesVersion = 142;
    return Archive::GameFormat | (version >= kNoNamesVersion ? u32(Archive::NoNameFields) : 0u);
}

// What was read, written back through write into a level chunk of the newest version over a
// scratch buffer, handed to readAgain (the bytes written).
template <class Write, class ReadAgain>
void WriteBackLevelRecord(Write write, ReadAgain readAgain)
{
    std::vector<u8> written(1 << 16);
    MemoryArchiveStream stream(written.data(), u32(written.size()));
    Archive out;
    if (!out.Open(&stream, Archive::Writing | LevelArchiveFlags(SceneVersions[0]), kFuzzLevelMagic, SceneVersions))
        return;
    write(out);
    const u32 bytes = out.m_dwBytesSoFar;
    out.Close();
    written.resize(bytes);
    readAgain(written);
}
