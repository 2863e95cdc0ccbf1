// A saved game goes on as the run it was made from: the sample level is played under a pad script
// to a frame in the middle of the run, written as a saved game over the level, and the game is
// started again on the saved game with the script's remaining lines; its trace from there equals
// the uninterrupted run's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Common/base/DataPaths.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/ChildRun.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/TestPaths.h"

namespace
{
// The pad scripts of the runs, the frames they run for and the number of game steps that ran the
// level's clock before the save (Wade.pad: in the middle of the wade through the pool, a stride's
// move onto the water's surface under way).
struct SavedRun
{
    const char* script;
    int frames;
    int saveAfter;
};

// The actors' trace lines without their step numbers (each run counts its own steps from its
// first traced one). The camera's lines are left out: its record does not keep the smoothing of
// its eye, which it takes up again from where it stands.
std::vector<std::string> Unnumbered(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (ActorTraceRunner::IsActorLine(line))
            kept.push_back(line.substr(line.find(' ')));
    return kept;
}
} // namespace

TEST(SavedGameTrace, ASavedGameGoesOnAsTheRunWould)
{
    const SavedRun runs[] = {{"Wade.pad", 178, 147}};
    for (const SavedRun& run : runs)
    {
        SCOPED_TRACE(run.script);
        DiscFolder disc;
        std::filesystem::copy(SampleDataFolder(), disc.Root(), std::filesystem::copy_options::recursive);
        const std::string script = TestDataFolder().string() + "/GameCube/" + run.script;
        const std::string save = (disc.Root() / "Graphics/Levels/mid.GDX").string();
        const std::vector<std::string> common = {"--disc", disc.Root().string(), "--pad", script, "--fixed-step=0.1"};

        // The uninterrupted run, saved after saveAfter steps of the level; its first line is the
        // number of actor lines traced by the save. (The game runs once a process: each run is a child.)
        const std::vector<std::string> firstRun = LinesOfAChildRun("SavedGameTrace.first", [&](std::vector<std::string>& out) {
            DialogRecorder dialogs;
            ActorTraceRunner first;
            // The game steps that ran the level's clock (the level's first frames only load it).
            int steppedFrames = 0;
            f32 lastTime = -1.0f;
            size_t linesAtSave = 0;
            bool saved = false;
            first.m_onStep = [&](Scene& scene) {
                if (lastTime >= 0.0f && scene.m_fTotalTime != lastTime)
                    ++steppedFrames;
                lastTime = scene.m_fTotalTime;
                if (steppedFrames != run.saveAfter || saved)
                    return;
                char base[kMaxPath];
                ConcatenatePath(base, szScenePath, "sample.GCX");
                saved = first.SaveGame(scene, base, save);
                linesAtSave = Unnumbered(first.Lines()).size();
            };
            std::vector<std::string> args = common;
            args.insert(args.end(), {"--level", "sample.gcx", "--frames", std::to_string(run.frames)});
            const bool ran = first.Run(args) && !first.Failure() && saved && dialogs.Quiet();
            out = {std::to_string(linesAtSave)};
            out.insert(out.end(), first.Lines().begin(), first.Lines().end());
            return ran;
        });
        ASSERT_FALSE(firstRun.empty());
        ASSERT_TRUE(std::filesystem::exists(save));

        // Started again on the saved game with the rest of the script.
        const std::vector<std::string> secondRun = LinesOfAChildRun("SavedGameTrace.second", [&](std::vector<std::string>& out) {
            DialogRecorder dialogs;
            ActorTraceRunner second;
            second.m_nStartFrame = run.saveAfter;
            std::vector<std::string> args = common;
            args.insert(args.end(), {"--level", "mid.GDX", "--frames", std::to_string(run.frames - run.saveAfter)});
            const bool ran = second.Run(args) && !second.Failure() && dialogs.Quiet();
            out = second.Lines();
            return ran;
        });
        ASSERT_FALSE(secondRun.empty());
        const size_t linesAtSave = std::stoul(firstRun.front());

        // The second run traces from its second game step on (its tracers are hung after the
        // first): the uninterrupted run's lines from that step on.
        const std::vector<std::string> resumed = Unnumbered(secondRun);
        const std::vector<std::string> all = Unnumbered(std::vector<std::string>(firstRun.begin() + 1, firstRun.end()));
        ASSERT_FALSE(resumed.empty());
        size_t from = linesAtSave;
        while (from < all.size() && all[from] != resumed.front())
            ++from;
        ASSERT_LT(from, all.size()) << "the resumed run's first line is not in the first run: " << resumed.front();
        EXPECT_LE(from - linesAtSave, 8u); // within the first game step after the save
        // Both runs end at the same frame of the game.
        ASSERT_EQ(all.size() - from, resumed.size());
        for (size_t i = 0; i < resumed.size(); ++i)
            ASSERT_EQ(resumed[i], all[from + i]) << "line " << i;
    }
}
