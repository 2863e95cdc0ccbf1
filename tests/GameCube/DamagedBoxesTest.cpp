// A room's boxes damaged, one number at a time in a copy of the data set, through the program: a
// box node's or a geometry root's box that is not finite, lies out of range or no longer holds its
// room, and a geometry node's insets that cut its faces off, are refused as the level loads with
// one line naming the level and the node, and the run ends as failed (no room vanishes in silence).
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "tests/GameCube/DamagedDataSupport.h"
#include "tests/GameCube/ProgramRunSupport.h"

using namespace damaged;

namespace
{
constexpr f32 kBoxInfinity = std::numeric_limits<f32>::infinity();

// Room i's box (its geometry root's) and its region (its box node's), as the level stores them.
AxisAlignedBoundingBox RoomBox(int room)
{
    const f32 x0 = room == 0 ? -SampleLevel::kRoomLength : 0.0f;
    return {Vector3(x0, -SampleLevel::kRoomHalfWidth, 0.0f),
            Vector3(x0 + SampleLevel::kRoomLength, SampleLevel::kRoomHalfWidth, SampleLevel::kRoomHeight)};
}

AxisAlignedBoundingBox RoomRegion(int room)
{
    const f32 m = SampleLevel::kRoomRegionMargin;
    AxisAlignedBoundingBox region = RoomBox(room);
    region.m_vecMin -= Vector3(room == 0 ? m : 0.0f, m, m);
    region.m_vecMax += Vector3(room == 1 ? m : 0.0f, m, m);
    return region;
}

std::string BoxBytes(const AxisAlignedBoundingBox& b)
{
    return StoredBytes(b.m_vecMin) + StoredBytes(b.m_vecMax);
}

// Where the box stands in the level; npos unless it stands there once.
std::size_t BoxPlace(const std::string& level, const AxisAlignedBoundingBox& b)
{
    const std::vector<std::size_t> at = PlacesOf(level, BoxBytes(b));
    return at.size() == 1 ? at[0] : std::string::npos;
}

// The geometry nodes below room i's geometry root: a sort node whose children are primitive
// nodes, the first over the room's first run (from face 0); each node's insets are stored as
// two words, both 0 (as large as its parent), before its children. The place of the sort node's
// insets, those of its first child 16 bytes on.
std::size_t SortInsetsPlace(const std::string& level, int room)
{
    const std::size_t box = BoxPlace(level, RoomBox(room));
    const u32 children = SampleLevel::kRoomMaterials + room; // room 1 also holds the slope
    const u32 primitiveClass = 6;                             // 4006 less the geometry nodes' base
    const std::string sort = std::string(8, '\0') + StoredBytes(&children, 4) + StoredBytes(&primitiveClass, 4) +
                             std::string(2, '\0');
    return box == std::string::npos ? box : level.find(sort, box);
}

// What of room i is damaged: its box node's box, its geometry root's box, or the maximum insets of
// the sort node below the root or of the sort node's first child.
enum class RoomPart
{
    Region,
    Box,
    SortInsets,
    RunInsets,
};

struct BoxDamage
{
    const char* name;
    const char* file;
    int room;
    RoomPart part;
    int coordinate; // of a box: 0 to 5, minimum x, y, z, maximum x, y, z
    f32 value;      // of a box's coordinate
    u32 dwInsets;   // of a node's insets
    std::string refusal; // after "... could not be used: the box of "
};

bool DamageRoom(std::string& level, const BoxDamage& d)
{
    const bool bInsets = d.part == RoomPart::SortInsets || d.part == RoomPart::RunInsets;
    const std::size_t at = bInsets ? SortInsetsPlace(level, d.room)
                                   : BoxPlace(level, d.part == RoomPart::Region ? RoomRegion(d.room) : RoomBox(d.room));
    if (at == std::string::npos)
        return false;
    if (bInsets)
        level.replace(at + 4 + (d.part == RoomPart::SortInsets ? 0 : 16), 4, StoredBytes(&d.dwInsets, 4));
    else
        level.replace(at + 4 * std::size_t(d.coordinate), 4, StoredBytes(d.value));
    return true;
}

std::vector<BoxDamage> BoxDamages()
{
    const char* sample = "Graphics/Levels/sample.GCX";
    const std::string node0 = "SceneGraphNode 0 of scene-graph root ";
    const std::string far = " of sub-scene 0 is not finite or out of range";
    const std::string root1 = "SceneGeometryGraphRoot 1 of scene-graph root ";
    const auto unheld = [&](const char* room) {
        return node0 + room + " of sub-scene 0 does not hold that of its branch " + root1 + room + " of sub-scene 0";
    };
    const std::string cut = " of sub-scene 0 does not hold its faces";
    constexpr u32 kXCut = 1023, kYCut = 600 << 10;
    const RoomPart region = RoomPart::Region, box = RoomPart::Box;
    return {
        // Room 1's region with its far side at minus infinity: the room that vanished.
        {"room 1's region, maximum x -inf", kArenaFile, 1, region, 3, -kBoxInfinity, 0, node0 + "1" + far},
        {"room 1's region, minimum x +inf", kArenaFile, 1, region, 0, kBoxInfinity, 0, node0 + "1" + far},
        {"room 1's region, maximum y -1e30", kArenaFile, 1, region, 4, -1.0e30f, 0, node0 + "1" + far},
        {"room 1's region, minimum z 1e30", kArenaFile, 1, region, 2, 1.0e30f, 0, node0 + "1" + far},
        {"room 1's region, maximum z 0", kArenaFile, 1, region, 5, 0.0f, 0, unheld("1")},
        {"room 0's region, minimum y -inf", kArenaFile, 0, region, 1, -kBoxInfinity, 0, node0 + "0" + far},
        {"room 0's region, maximum x 1e30", kArenaFile, 0, region, 3, 1.0e30f, 0, node0 + "0" + far},
        {"room 0's region, minimum x 0", kArenaFile, 0, region, 0, 0.0f, 0, unheld("0")},
        {"room 1's box, maximum x -inf", kArenaFile, 1, box, 3, -kBoxInfinity, 0, root1 + "1" + far},
        {"room 1's box, minimum y 1e30", kArenaFile, 1, box, 1, 1.0e30f, 0, root1 + "1" + far},
        {"room 0's box, maximum z +inf", kArenaFile, 0, box, 5, kBoxInfinity, 0, root1 + "0" + far},
        {"room 0's box, minimum x -1e30", kArenaFile, 0, box, 0, -1.0e30f, 0, root1 + "0" + far},
        {"room 0's box, maximum y -1", kArenaFile, 0, box, 4, -1.0f, 0,
         root1 + "0 of sub-scene 0 does not hold its geometry"},
        {"the sample level's room 1 region, maximum x -inf", sample, 1, region, 3, -kBoxInfinity, 0, node0 + "1" + far},
        {"the sample level's room 0 region, minimum z +inf", sample, 0, region, 2, kBoxInfinity, 0, node0 + "0" + far},
        {"the sample level's room 1 box, maximum y 1e30", sample, 1, box, 4, 1.0e30f, 0, root1 + "1" + far},
        {"the sample level's room 0 box, minimum x -inf", sample, 0, box, 0, -kBoxInfinity, 0, root1 + "0" + far},
        {"room 0's sort node cut off its faces", kArenaFile, 0, RoomPart::SortInsets, 0, 0.0f, kYCut,
         "SceneGeometrySortNode 2 of scene-graph root 0" + cut},
        {"room 1's first run cut off its faces", kArenaFile, 1, RoomPart::RunInsets, 0, 0.0f, kXCut,
         "ScenePrimitiveNode 3 of scene-graph root 1" + cut},
        {"the sample level's room 0 first run", sample, 0, RoomPart::RunInsets, 0, 0.0f, kXCut,
         "ScenePrimitiveNode 3 of scene-graph root 0" + cut},
    };
}
} // namespace

TEST(DamagedBoxes, AreRefusedNamingTheLevelAndTheNode)
{
    for (const BoxDamage& row : BoxDamages())
    {
        SCOPED_TRACE(row.name);
        std::string bytes = SampleFile(row.file);
        ASSERT_TRUE(DamageRoom(bytes, row));
        DiscFolder disc;
        CopyWithFile(disc, row.file, bytes);
        const std::string file = std::string(row.file).substr(std::string("Graphics/Levels/").size());
        const std::string level = file == "arena.GCX" ? SampleLevel::kArenaName : SampleLevel::kName;
        const int status = RunProgram("--disc " + disc.Root().string() + " --level " + level + " --fixed-step --frames 3",
                                      "DamagedBoxes");
        EXPECT_EQ(status, 1);
        const std::vector<std::string> log = ProgramLog("DamagedBoxes");
        const std::string refusal = "Level file \\Graphics\\Levels\\" + file + " could not be used: the box of " + row.refusal;
        EXPECT_EQ(std::count(log.begin(), log.end(), refusal), 1) << refusal;
    }
}
