// The arena played on an animation project whose character skeleton is refused: the refusal
// names the file and the skeleton once, and the level's objects of that skeleton (the player,
// the companion and the enemy) add no line of their own about it, neither as they are read nor
// as they are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "tests/GameCube/DamagedDataSupport.h"
#include "tests/GameCube/ProgramRunSupport.h"
#include "tools/sampledata/SampleAnimProject.h"

namespace refusedskeleton
{
using namespace damaged;

constexpr const char* kCharacterProjectFile = "Graphics/Entities/Projects/AnimProject.vkf";
constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();

struct SkeletonDamage
{
    const char* name;
    std::string found; // bytes that stand once in the project
    std::size_t offset; // of the f32 set, from their start
    f32 value;
};

std::vector<SkeletonDamage> SkeletonDamages()
{
    using SampleAnimProject::kRunZoneRadius;
    return {
        // The forward stick zone's angles, then its ring's radius and width: the width no number.
        {"a stick zone's ring",
         StoredBytes(0.75f) + StoredBytes(0.5f) + StoredBytes(kRunZoneRadius) + StoredBytes(1.0f - kRunZoneRadius), 12,
         kNaN},
        // The root bone's rest place, then its rotation (x, y, z, w): a z of -1 makes it 1.4 long.
        {"the root bone's rotation", StoredBytes(SampleAnimProject::kRootAt) + StoredBytes(-0.70710678f), 20, -1.0f},
    };
}

std::size_t Holding(const std::vector<std::string>& log, const std::string& text)
{
    return std::size_t(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

TEST(RefusedSkeleton, ItsObjectsAddNoLineToTheRefusal)
{
    const std::string pad = (TestDataFolder() / "GameCube/ArenaLongPlay.pad").string();
    for (const SkeletonDamage& row : SkeletonDamages())
    {
        SCOPED_TRACE(row.name);
        std::string project = SampleFile(kCharacterProjectFile);
        const std::vector<std::size_t> at = PlacesOf(project, row.found);
        ASSERT_EQ(at.size(), 1u);
        project.replace(at[0] + row.offset, 4, StoredBytes(row.value));
        DiscFolder disc;
        CopyWithFile(disc, kCharacterProjectFile, project);
        const int status = RunProgram("--disc '" + disc.Root().string() + "' --level arena.gcx --pad '" + pad +
                                          "' --fixed-step=0.1 --frames 60",
                                      "RefusedSkeleton");
        EXPECT_EQ(status, 0);
        const std::vector<std::string> log = ProgramLog("RefusedSkeleton");
        EXPECT_EQ(Holding(log, "Animation project \\Graphics\\Entities\\Projects\\AnimProject.vkf: skeleton 'Sample' "
                               "could not be used; its objects build nothing"),
                  1u);
        EXPECT_EQ(Holding(log, "GameState::Level_Init()"), 1u);
        // Neither the lines that named nothing nor the named ones that replace them for other
        // causes are said of a refused skeleton's objects.
        for (const char* text :
             {"Skeleton has no bones", "animstate mismatch", " builds nothing: ", "stored animation state"})
            EXPECT_EQ(Holding(log, text), 0u) << text;
    }
}
} // namespace refusedskeleton
