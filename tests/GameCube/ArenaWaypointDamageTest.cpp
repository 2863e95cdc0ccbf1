// The arena's path network damaged in a copy of the data set: the positions of the second room's
// triangle of waypoints (5, 6 and 7) set to values that are not numbers or lie far out, and the
// doorway's two connections cut (each led back to a waypoint of its own room), so that no search
// from the second room reaches the first. The program refuses such a level as it loads it, with one line
// naming the level and a waypoint out of place, and ends as failed; with the positions sound, the
// cut doorway alone is a network the game reads, and the level runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Common/base/Guid.h"
#include "tests/GameCube/DamagedDataSupport.h"
#include "tests/GameCube/ProgramRunSupport.h"

using namespace damaged;

namespace
{
constexpr int kTriangle[] = {5, 6, 7};
// The connections through it (from, to) and the waypoint of its own room each is led back to.
constexpr int kDoorway[][3] = {{3, 4, 2}, {4, 3, 5}};

// Moves the triangle's waypoints to every coordinate `place`; false when a position is not found
// once.
bool MoveTriangle(std::string& level, f32 place)
{
    for (const int i : kTriangle)
    {
        const std::vector<std::size_t> at = PlacesOf(level, StoredBytes(SampleLevel::Waypoints::kPositions[i]));
        if (at.size() != 1)
            return false;
        level.replace(at[0], 12, StoredBytes(Vector3(place, place, place)));
    }
    return true;
}

// Leads the doorway's two connections back into their rooms; false when one is not found once.
bool CutDoorway(std::string& level)
{
    for (const auto& [from, to, back] : kDoorway)
    {
        const std::size_t at = ConnectionPlace(level, from, to);
        if (at == std::string::npos)
            return false;
        level.replace(at, 16, WaypointIdentity(u32(back)));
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
    const std::string sound = SampleFile(kArenaFile);
    ASSERT_FALSE(sound.empty());
    const std::string refusal =
        "Level file \\Graphics\\Levels\\arena.GCX could not be used: the placement or motion of Waypoint ";
    const f32 places[] = {0.0f, std::numeric_limits<f32>::quiet_NaN(), 1.0e20f};
    for (const f32 place : places)
    {
        SCOPED_TRACE(place == 0.0f ? "positions sound" : "positions " + std::to_string(place));
        DiscFolder disc;
        std::string level = sound;
        ASSERT_TRUE(CutDoorway(level));
        if (place != 0.0f)
        {
            ASSERT_TRUE(MoveTriangle(level, place));
        }
        CopyWithFile(disc, kArenaFile, level);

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
                                      " is not finite or out of range";
        };
        EXPECT_TRUE(std::any_of(std::begin(kTriangle), std::end(kTriangle), names)) << refusals[0];
        // The last line says it again, naming the file.
        const std::string stopped = "DCMain: Game stopped: the level could not be loaded: l" + refusals[0].substr(1);
        EXPECT_NE(std::find(log.begin(), log.end(), stopped), log.end());
    }
}
