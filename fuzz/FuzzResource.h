#pragma once
// A resource loaded from the fuzz input as the resource system loads it from its file, and written
// back.

#include <cstdint>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveStream.h"
#include "Common/resource/Resource.h"

// Loads the resource from the bytes (a headerless archive over them, which the resource deletes);
// true when it loaded.
inline bool LoadFuzzResource(Resource& resource, const uint8_t* data, size_t size)
{
    MemoryArchiveStream stream(const_cast<uint8_t*>(data), size <= 0xFFFFFFFF ? u32(size) : 0);
    Archive* archive = new Archive;
    if (!archive->Open(&stream, Archive::Headerless, 0, nullptr))
    {
        delete archive;
        return false;
    }
    return resource.Load(archive);
}

// What was read written back through its Serialize over a scratch buffer (the bytes are dropped:
// writing must merely not fail or overrun).
inline void WriteBackResource(Resource& resource)
{
    static u8 s_abBuffer[1 << 16];
    MemoryArchiveStream stream(s_abBuffer, sizeof(s_abBuffer));
    Archive ar;
    if (ar.Open(&stream, Archive::Headerless | Archive::Writing, 0, nullptr))
    {
        resource.Serialize(ar);
        ar.Close();
    }
}
