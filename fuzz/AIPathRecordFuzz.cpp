// Arbitrary bytes as a stored path search manager (with its A* search and lists) or a stored path:
// the first byte chooses the record and the level version it is read at (one of the versions their
// forms change at), the rest is the body of a level chunk of that version. A record read whole is
// written back at the newest version and read again.

#include <memory>

#include "Common/ai/AIPath.h"
#include "Common/ai/AIPathSearchManager.h"
#include "Common/ai/Waypoint.h"
#include "Common/actor/Actor.h"
#include "fuzz/LevelRecordFuzz.h"

namespace
{
using namespace LevelRecordFuzz;

const u16 kVersions[] = {182, 176, 175, 167, 166, 163, 162, 160, 159};

// Reads the record into a new T; the object when the archive closed sound, else null.
template <class T>
std::unique_ptr<T> ReadRecord(std::vector<u8>& chunk, u16 version)
{
    auto object = std::make_unique<T>();
    FuzzInput input(chunk.data(), chunk.size(), FlagsFor(version), kLevelMagic, SceneVersions);
    if (!input.m_bOpen)
        return nullptr;
    object->Serialize(input.m_Archive);
    return input.m_Archive.Close() ? std::move(object) : nullptr;
}

template <class T>
void RoundTrip(std::vector<u8>& chunk, u16 version)
{
    const std::unique_ptr<T> read = ReadRecord<T>(chunk, version);
    if (!read)
        return;
    std::vector<u8> written = Write(*read);
    if (!written.empty())
        (void)ReadRecord<T>(written, SceneVersions[0]);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const u16 version = kVersions[(data[0] >> 1) % std::size(kVersions)];
    std::vector<u8> chunk = Chunk(version, data + 1, size - 1);
    if (data[0] & 1)
        RoundTrip<AIPath>(chunk, version);
    else
        RoundTrip<AIPathSearchManager>(chunk, version);
    return 0;
}
