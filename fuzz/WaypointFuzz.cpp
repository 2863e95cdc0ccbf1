// Arbitrary bytes as a waypoint record: the first byte chooses the level version the record is
// read at (one of the versions its form changes at), the rest is the body of a level chunk of
// that version. A record read whole is written back at the newest version and read again; its
// connections, run-away point and type are asked for; then the waypoints are destroyed.

#include "Common/ai/Waypoint.h"
#include "fuzz/LevelRecordFuzz.h"

namespace
{
using namespace LevelRecordFuzz;

const u16 kVersions[] = {182, 179, 178, 165, 164, 160, 159, 134, 133, 131, 130, 117, 116, 106, 105, 101, 100, 50, 35};

void Use(Waypoint& w)
{
    for (int i = 0; i < w.GetNumConnections(); ++i)
        (void)w.GetConnection(i)->GetNextPathNode();
    (void)w.GetBestRunAwayPoint(Vector3::Zero);
    (void)w.GetType();
    w.CalculateBounds();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const u16 version = kVersions[data[0] % std::size(kVersions)];
    std::vector<u8> chunk = Chunk(version, data + 1, size - 1);
    const Handle<Waypoint> w = Read<Waypoint>(chunk, version, CLASS_WAYPOINT);
    if (w.IsNull())
        return 0;
    Use(*w);
    std::vector<u8> written = Write(*w);
    if (!written.empty())
        if (const Handle<Waypoint> again = Read<Waypoint>(written, SceneVersions[0], CLASS_WAYPOINT_2); again.IsValid())
        {
            Use(*again);
            again->Destroy();
        }
    w->Destroy();
    return 0;
}
