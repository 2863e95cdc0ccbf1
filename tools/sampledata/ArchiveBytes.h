#pragma once
// The bytes a writer puts into a headerless archive over memory: the chunks resources of the
// pack hold (animations, models), written by their own Serialize.

#include <string>

#include "Common/base/Archive.h"
#include "Common/base/ArchiveStream.h"

namespace SampleData
{
// What write puts into a headerless archive (game format when flags ask); empty when it does not
// fit in 64 KiB or cannot be written.
template <class Write>
std::string ArchiveBytes(Write write, u32 flags)
{
    std::string bytes(1 << 16, '\0');
    MemoryArchiveStream stream(bytes.data(), u32(bytes.size()));
    Archive ar;
    if (!ar.Open(&stream, Archive::Writing | Archive::Headerless | flags, 0, nullptr))
        return {};
    write(ar);
    const u32 size = ar.m_dwBytesSoFar;
    if (!ar.Close())
        return {};
    bytes.resize(size);
    return bytes;
}
}
