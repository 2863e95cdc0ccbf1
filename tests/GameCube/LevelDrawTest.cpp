// The sample level drawn: by the game program, which loads it from the sample data set through
// its level-load states (`vek --level`), and by the scene straight from the builder in memory.
// Both frames must be the stored image "SampleLevel" pixel for pixel; `VEK_UPDATE_IMAGES=1`
// stores the program's frame anew (run the test SampleLevelProgram.TheLevelIsLoadedAndDrawn
// first when the look of the level changes on purpose).

#include "tests/GameCube/GXBackEndTestSupport.h"

#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "tests/support/SampleDataEngine.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
namespace fs = std::filesystem;

const char* const kImage = "SampleLevel";

fs::path SampleData()
{
    return fs::path(std::getenv("VEK_BINARY_DIR")) / "data";
}

// Runs the game program on the sample data set with the arguments; its log goes to <name>.out.
int RunProgram(const std::string& args, const std::string& name)
{
    const std::string program = std::string(std::getenv("VEK_BINARY_DIR")) + "/GameCube/vek";
    const int raw = std::system(("'" + program + "' " + args + " >" + name + ".out 2>" + name + ".err").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The program's engine and platform over the sample data set.
class SampleLevelScene : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Engine.Start(SampleData().c_str())); }
    void TearDown() override { m_Engine.Stop(m_hScene); }

    SampleDataEngine m_Engine;
    Handle<Scene> m_hScene;
};
}

// The milestone: the game program loads the level from its file as a level choice does and
// draws it each frame; once the level's fade-in (two seconds) would be over, the frame is the
// stored image.
TEST(SampleLevelProgram, TheLevelIsLoadedAndDrawn)
{
    const fs::path frames = "sample-level-frames";
    fs::remove_all(frames);
    ASSERT_EQ(RunProgram("--level sample.gcx --frames 25 --fixed-step=0.1 --frames-out " + frames.string(),
                         "sample-level"),
              0);
    std::vector<std::string> names;
    for (const fs::directory_entry& file : fs::directory_iterator(frames))
        names.push_back(file.path().filename().string());
    ASSERT_FALSE(names.empty());
    std::sort(names.begin(), names.end());
    std::vector<std::uint8_t> last, previous;
    ASSERT_TRUE(ReadFrameImage(frames / names.back(), last));
    ExpectImageMatches(kImage, last.data());
    // The camera stands still: the frame before is the same.
    ASSERT_GE(names.size(), 2u);
    ASSERT_TRUE(ReadFrameImage(frames / names[names.size() - 2], previous));
    EXPECT_TRUE(previous == last);
}

// A level that is not on the disc ends the run, in order, with the reason.
TEST(SampleLevelProgram, ALevelThatIsNotThereEndsTheRunWithTheReason)
{
    ASSERT_EQ(RunProgram("--level no-such-level.gcx --frames 5 --fixed-step", "missing-level"), 1);
    std::ifstream log("missing-level.out");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    const auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(has("Specific_LoadLevel failed loading \\Graphics\\Levels\\no-such-level.gcx"));
    EXPECT_TRUE(has("DCMain: Game stopped: the level could not be loaded"));
    EXPECT_TRUE(has("GameState_Shutdown"));
}

// The builder's level in memory draws the same frame as the level read from its file: one
// micro-step's camera set-up and visibility, then the frame.
TEST_F(SampleLevelScene, TheLevelMadeInMemoryDrawsTheSameFrame)
{
    if (std::getenv("VEK_UPDATE_IMAGES"))
        GTEST_SKIP() << "the program's frame is the one stored";
    m_hScene = SampleLevel::Build();
    ASSERT_TRUE(m_hScene.IsValid());
    SampleDataEngine::DrawFrame(*m_hScene);
    ExpectFrameMatches(kImage);
    m_hScene->EndFrame();
}
