// A saved game damaged as a flipped byte or a set word damages it: none of its formats has a
// checksum, so not every damage can be seen, but each damaged copy either loads as a level
// without a report (but for a record it drops) or is refused with one line naming the save and
// the reason; no assertion shows either way. The save is made by the game itself in the middle of a run of the sample
// level; each copy is loaded by the program as `vek --level` loads a saved game.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/base/DataPaths.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/GameCube/ProgramRunSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/ChildRun.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/TestPaths.h"

namespace
{
constexpr const char* kSave = "Graphics/Levels/mid.GDX";
constexpr const char* kDamaged = "Graphics/Levels/damaged.GDX";
constexpr const char* kDroppedBox = "Volume box corner outside its group's points";

// One damage: at a fraction of the save's length (so the table follows the save as the sample
// data changes), the bytes are replaced: a flipped byte, or a word set to a large count or to -1.
struct SaveDamage
{
    double at;
    Bytes bytes; // empty: the byte there flipped
};

// The game's own save of the sample level after a few steps of its clock, at kSave on the disc.
bool MakeSave(const DiscFolder& disc)
{
    const std::string save = (disc.Root() / kSave).string();
    const std::vector<std::string> made = LinesOfAChildRun("SavedGameDamage.save", [&](std::vector<std::string>& out) {
        ActorTraceRunner runner;
        bool saved = false;
        int steps = 0;
        runner.m_onStep = [&](Scene& scene) {
            if (++steps != 5 || saved)
                return;
            char base[kMaxPath];
            ConcatenatePath(base, szScenePath, "sample.GCX");
            saved = runner.SaveGame(scene, base, save);
        };
        const bool ran = runner.Run({"--disc", disc.Root().string(), "--level", "sample.gcx", "--fixed-step=0.1", "--frames", "8"});
        out = {saved ? "saved" : "not saved"};
        return ran && saved;
    });
    return made == std::vector<std::string>{"saved"};
}

bool Contains(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}
} // namespace

TEST(SavedGameDamage, EachCopyLoadsCleanlyOrIsRefusedWithTheSaveAndTheReason)
{
    DiscFolder disc;
    std::filesystem::copy(SampleDataFolder(), disc.Root(), std::filesystem::copy_options::recursive);
    ASSERT_TRUE(MakeSave(disc));
    const Bytes save = HostFiles::Get((disc.Root() / kSave).c_str());
    ASSERT_GT(save.size(), 64u);

    const Bytes big = {0xFF, 0xFF, 0xFF, 0x7F}, minus = {0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<SaveDamage> damages;
    for (int i = 0; i < 16; ++i)
        damages.push_back({i / 16.0, {}});
    for (double at : {0.0, 0.05, 0.2, 0.45, 0.7, 0.95})
        damages.push_back({at, big});
    for (double at : {0.1, 0.3, 0.55, 0.8})
        damages.push_back({at, minus});
    const std::string refusal = std::string("Saved game ") + "\\Graphics\\Levels\\damaged.GDX could not be used: ";
    int refused = 0;
    for (const SaveDamage& damage : damages)
    {
        Bytes damaged = save;
        const std::size_t at = std::min(std::size_t(damage.at * double(save.size())), save.size() - 4);
        if (damage.bytes.empty())
            damaged[at] ^= 0xFF;
        else
            std::copy(damage.bytes.begin(), damage.bytes.end(), damaged.begin() + std::ptrdiff_t(at));
        HostFiles::Put((disc.Root() / kDamaged).c_str(), damaged);
        SCOPED_TRACE("damaged at " + std::to_string(at) + " of " + std::to_string(save.size()));

        const int status = RunProgram("--disc " + disc.Root().string() + " --level damaged.GDX --frames 2 --fixed-step=0.1",
                                      "SavedGameDamage");
        const std::vector<std::string> log = ProgramLog("SavedGameDamage");
        for (const std::string& line : log)
            EXPECT_FALSE(Contains(line, "Assertion")) << line;
        const auto named = std::count_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.rfind(refusal, 0) == 0 && line.size() > refusal.size();
        });
        if (status == 0)
        {
            // A load that goes on reports only a record it drops: a volume box whose corners its
            // group does not hold goes, and the world stands without it.
            EXPECT_EQ(named, 0);
            for (const std::string& line : log)
                EXPECT_TRUE(!Contains(line, "Error:") || Contains(line, "Error: " + std::string(kDroppedBox))) << line;
        }
        else
        {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(named, 1);
            ++refused;
        }
    }
    // The table reaches both outcomes.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, int(damages.size()));
}
