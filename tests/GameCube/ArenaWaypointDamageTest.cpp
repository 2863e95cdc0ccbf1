// The arena's path network damaged in a copy of the data set: the positions of the second room's
// triangle of waypoints (5, 6 and 7) set to values that are not numbers or lie far out, and the
// doorway's two connections cut (led to an identity no object has), so that no search from the
// second room reaches the first. The program refuses such a level as it loads it, with one line
// naming the level and a waypoint out of place, and ends as failed; with the positions sound, the
// cut doorway alone is a network the game reads, and the level runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Common/base/Guid.h"
#include "tests/GameCube/ProgramRunSupport.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr const char* kArenaFile = "Graphics/Levels/arena.GCX";
constexpr int kTriangle[] = {5, 6, 7};
constexpr int kDoorway[][2] = {{3, 4}, {4, 3}}; // the connections through it: from, to
constexpr u32 kNowhere = 99;                    // no waypoint has this number

std::string LevelBytes(const void* p, std::size_t n)
{
    return std::string(static_cast<const char*>(p), n);
}

std::string LevelBytes(const Vector3& v)
{
    return LevelBytes(&v.x, 4) + LevelBytes(&v.y, 4) + LevelBytes(&v.z, 4);
}

// A waypoint's identity as a level stores it (little-endian parts).
std::string LevelBytes(const VEK_GUID& g)
{
    return LevelBytes(&g.Data1, 4) + LevelBytes(&g.Data2, 2) + LevelBytes(&g.Data3, 2) + LevelBytes(g.Data4, 8);
}

std::string WaypointIdentity(u32 i)
{
    return LevelBytes(SampleLevel::Identity(SampleLevel::Waypoints::kTag, i));
}

// Where the text stands in the bytes, every place.
std::vector<std::size_t> PlacesOf(const std::string& bytes, const std::string& text)
{
    std::vector<std::size_t> at;
    for (std::size_t i = bytes.find(text); i != std::string::npos; i = bytes.find(text, i + 1))
        at.push_back(i);
    return at;
}

// Moves the triangle's waypoints to every coordinate `place`; false when a position is not found
// once.
bool MoveTriangle(std::string& level, f32 place)
{
    for (const int i : kTriangle)
    {
        const std::vector<std::size_t> at = PlacesOf(level, LevelBytes(SampleLevel::Waypoints::kPositions[i]));
        if (at.size() != 1)
            return false;
        level.replace(at[0], 12, LevelBytes(Vector3(place, place, place)));
    }
    return true;
}

// Leads the doorway's two connections nowhere: a connection is its target's identity, its flags
// and its cost (the distance the builder gave it); false when one is not found once.
bool CutDoorway(std::string& level)
{
    constexpr std::size_t kCostOffset = 16 + 2;
    for (const auto& [from, to] : kDoorway)
    {
        const f32 cost = (SampleLevel::Waypoints::kPositions[to] - SampleLevel::Waypoints::kPositions[from]).Length();
        const auto otherCost = [&](std::size_t i) {
            return level.compare(i + kCostOffset, 4, LevelBytes(&cost, 4)) != 0;
        };
        std::vector<std::size_t> at = PlacesOf(level, WaypointIdentity(u32(to)));
        at.erase(std::remove_if(at.begin(), at.end(), otherCost), at.end());
        if (at.size() != 1)
            return false;
        level.replace(at[0], 16, WaypointIdentity(kNowhere));
    }
    return true;
}

bool Begins(const std::string& line, const std::string& start)
{
    return line.rfind(start, 0) == 0;
}
} // namespace

TEST(ArenaWaypointDamage, ALevelWithWaypointsOutOfPlaceIsRefusedNamingOne)
{
    const std::filesystem::path data = SampleDataFolder();
    std::ifstream file(data / kArenaFile, std::ios::binary);
    const std::string sound((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(sound.empty());
    const std::string refusal =
        "Level file \\Graphics\\Levels\\arena.GCX could not be used: the placement or motion of Waypoint ";
    const f32 places[] = {0.0f, std::numeric_limits<f32>::quiet_NaN(), 1.0e20f};
    for (const f32 place : places)
    {
        SCOPED_TRACE(place == 0.0f ? "positions sound" : "positions " + std::to_string(place));
        DiscFolder disc;
        std::filesystem::copy(data, disc.Root(), std::filesystem::copy_options::recursive);
        std::string level = sound;
        ASSERT_TRUE(CutDoorway(level));
        if (place != 0.0f)
        {
            ASSERT_TRUE(MoveTriangle(level, place));
        }
        std::ofstream(disc.Root() / kArenaFile, std::ios::binary | std::ios::trunc) << level;

        const int status = RunProgram(
            "--disc " + disc.Root().string() + " --level arena.gcx --frames 3 --fixed-step=0.1", "ArenaWaypointDamage");
        const std::vector<std::string> log = ProgramLog("ArenaWaypointDamage");
        std::vector<std::string> refusals;
        std::copy_if(log.begin(), log.end(), std::back_inserter(refusals),
                     [&](const std::string& line) { return Begins(line, "Level file "); });
        if (place == 0.0f)
        {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(refusals.empty()) << refusals.front();
            continue;
        }
        EXPECT_EQ(status, 1);
        ASSERT_EQ(refusals.size(), 1u);
        const auto names = [&](int i) {
            return refusals[0] == refusal + GuidText(SampleLevel::Identity(SampleLevel::Waypoints::kTag, u32(i))) +
                                      " is not finite or too far out";
        };
        EXPECT_TRUE(std::any_of(std::begin(kTriangle), std::end(kTriangle), names)) << refusals[0];
        const std::string stopped = "DCMain: Game stopped: the level could not be loaded";
        EXPECT_NE(std::find(log.begin(), log.end(), stopped), log.end());
    }
}
