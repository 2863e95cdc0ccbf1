#pragma once
// Level records under fuzzing: the fuzz input as the body of a level chunk of a chosen version,
// an object read from it through its record, and the object written back at the newest version.

#include <cstdint>
#include <vector>

#include "Common/base/ArchiveStream.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/object/BaseObject.h"
#include "fuzz/FuzzInput.h"

namespace LevelRecordFuzz
{
constexpr u32 kLevelMagic = ArchiveMagic("GCXR");
// Levels of this version on store no object names (the level reader's archive flag).
constexpr u16 kNoNamesVersion = 142;

inline std::vector<u8> Chunk(u16 version, const uint8_t* body, size_t size)
{
    const u32 n = u32(size);
    std::vector<u8> bytes = {u8(kLevelMagic), u8(kLevelMagic >> 8), u8(kLevelMagic >> 16), u8(kLevelMagic >> 24),
                             u8(version), u8(version >> 8), 2, 0, u8(n), u8(n >> 8), u8(n >> 16), u8(n >> 24)};
    bytes.insert(bytes.end(), body, body + size);
    return bytes;
}

inline u32 FlagsFor(u16 version)
{
    return Archive::GameFormat | (version >= kNoNamesVersion ? u32(Archive::NoNameFields) : 0u);
}

// The object's own record; an object stored with more (its controllers' records) names its own.
template <class T>
void ObjectRecord(Archive& ar, T& object)
{
    object.Serialize(ar);
}

// A new object of the class read from the chunk through record(archive, object); the object when
// the archive closed sound, else null (the object destroyed).
template <class T, class Record = void (*)(Archive&, T&)>
Handle<T> Read(std::vector<u8>& chunk, u16 version, u32 classID, Record record = &ObjectRecord<T>)
{
    Handle<T> object;
    object = BaseObject::Create(classID);
    FuzzInput input(chunk.data(), chunk.size(), FlagsFor(version), kLevelMagic, SceneVersions);
    if (input.m_bOpen)
    {
        record(input.m_Archive, *object);
        if (input.m_Archive.Close())
            return object;
    }
    object->Destroy();
    return Handle<T>();
}

// The object's record written in a level chunk of the newest version; empty when writing failed.
template <class T, class Record = void (*)(Archive&, T&)>
std::vector<u8> Write(T& object, Record record = &ObjectRecord<T>)
{
    std::vector<u8> written(1 << 16);
    MemoryArchiveStream stream(written.data(), u32(written.size()));
    Archive out;
    if (!out.Open(&stream, Archive::Writing | FlagsFor(SceneVersions[0]), kLevelMagic, SceneVersions))
        return {};
    record(out, object);
    const u32 bytes = out.m_dwBytesSoFar;
    out.Close();
    written.resize(bytes);
    return written;
}
}
