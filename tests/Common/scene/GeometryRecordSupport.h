#pragma once
// Level-chunk helpers of the geometry record tests: a record written through its Serialize at the
// newest version, and hand-made bodies read at a chosen version.

#include "Common/base/ArchiveVersions.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ByteWriter.h"

// A level chunk of version v around the body.
inline Bytes LevelChunk(u16 v, const Bytes& body)
{
    return ByteWriter().Chunk(kLevelMagic, v, body).bytes;
}

// The body of a written level chunk (after its 12-byte header).
inline Bytes BodyOf(const Bytes& chunk)
{
    return Bytes(chunk.begin() + 12, chunk.end());
}

template <class Fn>
Bytes WriteLevel(u32 flags, Fn fn)
{
    return WriteArchive(flags, kLevelMagic, SceneVersions, fn);
}

// Reads the level chunk with fn; true when the archive closed without failing.
template <class Fn>
bool ReadLevel(const Bytes& chunk, u32 flags, Fn fn)
{
    return ReadArchive(chunk, kLevelMagic, SceneVersions, fn, flags);
}
