// A saved game goes on as the run it was made from: the sample level is played under a pad script
// to a frame in the middle of the run, written as a saved game over the level, and the game is
// started again on the saved game with the script's remaining lines; its trace from there equals
// the uninterrupted run's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/base/DataPaths.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/DiscFolder.h"

namespace
{
// The pad scripts of the runs, the frames they run for and the level frame the save is made
// after (in the middle of a run across the room).
struct SavedRun
{
    const char* script;
    int frames;
    int saveAfter;
};

// The trace lines of actors and of the camera without their step numbers (each run counts its
// own steps from its first traced one).
std::vector<std::string> Unnumbered(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
    {
        if (ActorTraceRunner::IsAILine(line))
            continue;
        const size_t step = ActorTraceRunner::IsCameraLine(line) ? 7 : 0;
        const size_t after = line.find(' ', step);
        kept.push_back(line.substr(0, step) + line.substr(after));
    }
    return kept;
}
} // namespace

TEST(SavedGameTrace, ASavedGameGoesOnAsTheRunWould)
{
    const SavedRun runs[] = {{"PlayerRun.pad", 60, 24}};
    for (const SavedRun& run : runs)
    {
        SCOPED_TRACE(run.script);
        DialogRecorder dialogs;
        DiscFolder disc;
        std::filesystem::copy(std::filesystem::path(std::getenv("VEK_BINARY_DIR")) / "data", disc.Root(),
                              std::filesystem::copy_options::recursive);
        const std::string script = std::string(std::getenv("VEK_TEST_DATA")) + "/GameCube/" + run.script;
        const std::string save = (disc.Root() / "Graphics/Levels/mid").string();
        const std::vector<std::string> common = {"--disc", disc.Root().string(), "--pad", script, "--fixed-step=0.1"};

        // The uninterrupted run, saved after its level frame saveAfter.
        ActorTraceRunner first;
        int levelFrames = 0;
        size_t linesAtSave = 0;
        bool saved = false;
        first.m_onStep = [&](Scene& scene) {
            if (++levelFrames != run.saveAfter)
                return;
            char base[kMaxPath];
            ConcatenatePath(base, szScenePath, "sample.GCX");
            saved = first.SaveGame(scene, base, save);
            linesAtSave = first.Lines().size();
        };
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--level", "sample.gcx", "--frames", std::to_string(run.frames)});
        ASSERT_TRUE(first.Run(args));
        ASSERT_EQ(first.Failure(), nullptr);
        ASSERT_TRUE(saved);
        ASSERT_TRUE(std::filesystem::exists(save + ".GDX"));

        // Started again on the saved game with the rest of the script.
        ActorTraceRunner second;
        second.m_nStartFrame = run.saveAfter;
        args = common;
        args.insert(args.end(), {"--level", "mid.GDX", "--frames", std::to_string(run.frames - run.saveAfter)});
        ASSERT_TRUE(second.Run(args));
        ASSERT_EQ(second.Failure(), nullptr);
        EXPECT_TRUE(dialogs.Quiet());

        // The second run traces from its second game step on (its tracers are hung after the
        // first): the uninterrupted run's lines from that step on.
        const std::vector<std::string> resumed = Unnumbered(second.Lines());
        const std::vector<std::string> all = Unnumbered(first.Lines());
        ASSERT_FALSE(resumed.empty());
        size_t from = linesAtSave;
        while (from < all.size() && all[from] != resumed.front())
            ++from;
        ASSERT_LT(from, all.size()) << "the resumed run's first line is not in the first run: " << resumed.front();
        EXPECT_LE(from - linesAtSave, 8u); // within the first game step after the save
        ASSERT_GE(all.size() - from, resumed.size());
        for (size_t i = 0; i < resumed.size(); ++i)
            ASSERT_EQ(resumed[i], all[from + i]) << "line " << i;
    }
}
