#pragma once
// Copies of the sample data set with a few bytes changed, for the tests that run the program on
// damaged data: the bytes of values as the files store them (little-endian), where they stand in
// a file, and a disc folder holding the data set with one file replaced.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/base/Guid.h"
#include "Common/math/Vector.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleLevel.h"

namespace damaged
{
constexpr const char* kArenaFile = "Graphics/Levels/arena.GCX";

inline std::string StoredBytes(const void* p, std::size_t n)
{
    return std::string(static_cast<const char*>(p), n);
}

inline std::string StoredBytes(f32 f)
{
    return StoredBytes(&f, 4);
}

inline std::string StoredBytes(const Vector3& v)
{
    return StoredBytes(v.x) + StoredBytes(v.y) + StoredBytes(v.z);
}

// An identity as a level stores it (little-endian parts).
inline std::string StoredBytes(const VEK_GUID& g)
{
    return StoredBytes(&g.Data1, 4) + StoredBytes(&g.Data2, 2) + StoredBytes(&g.Data3, 2) + StoredBytes(g.Data4, 8);
}

inline std::string WaypointIdentity(u32 i)
{
    return StoredBytes(SampleLevel::Identity(SampleLevel::Waypoints::kTag, i));
}

// Where the text stands in the bytes, every place.
inline std::vector<std::size_t> PlacesOf(const std::string& bytes, const std::string& text)
{
    std::vector<std::size_t> at;
    for (std::size_t i = bytes.find(text); i != std::string::npos; i = bytes.find(text, i + 1))
        at.push_back(i);
    return at;
}

// A connection of the arena's network as the level stores it: its target's identity, its flags and
// its cost (the distance the builder gave it).
constexpr std::size_t kConnectionCostOffset = 16 + 2;

// Where the connection from waypoint `from` to waypoint `to` stands; npos unless it stands once.
inline std::size_t ConnectionPlace(const std::string& level, int from, int to)
{
    const f32 cost = (SampleLevel::Waypoints::kPositions[to] - SampleLevel::Waypoints::kPositions[from]).Length();
    std::vector<std::size_t> at = PlacesOf(level, WaypointIdentity(u32(to)));
    std::erase_if(at, [&](std::size_t i) { return level.compare(i + kConnectionCostOffset, 4, StoredBytes(cost)) != 0; });
    return at.size() == 1 ? at[0] : std::string::npos;
}

// A file of the sample data set as the build wrote it; empty when it cannot be read.
inline std::string SampleFile(const std::string& path)
{
    std::ifstream file(SampleDataFolder() / path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Fills the disc with the sample data set, the file at path replaced by bytes.
inline void CopyWithFile(const DiscFolder& disc, const std::string& path, const std::string& bytes)
{
    std::filesystem::copy(SampleDataFolder(), disc.Root(), std::filesystem::copy_options::recursive);
    std::ofstream(disc.Root() / path, std::ios::binary | std::ios::trunc) << bytes;
}
} // namespace damaged
