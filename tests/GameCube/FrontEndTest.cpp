// The front end, run by the game program without --level under the pad script FrontEnd.pad (its
// stages are told there): the ring of icons with the title box naming the selected entry, the
// start entry chosen, the list of levels, and the sample level chosen from it, loaded and coming
// out of black with the life and oxygen gauge over it. A second run writes the same frames. The
// in-game menu's title box beside the gauge. And the front end without its entry-name table.

#include "tests/GameCube/GXBackEndTestSupport.h"
#include "tests/support/TestPaths.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/GameCube/ProgramRunSupport.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/PadScript.h"

namespace
{
namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;
// The run: presented frames of 1/60 s.
constexpr int kFrames = 390;
// Frames of the script's stages: the centre entry named, then the start entry (selected at frame
// 40), and the list of levels open (after the select at frame 80).
constexpr int kRingFrame = 35;
constexpr int kStartFrame = 78;
constexpr int kListFrame = 120;
// The level's fade from black lasts two seconds of the scene's once-a-frame work, which runs in
// the frames where a micro-step (1/30 s) falls due: every other frame here, so 240 frames.
constexpr int kFadeFrames = 240;
// The fade is checked over steps of this many frames: each brighter than the last.
constexpr int kFadeStep = 10;

using Frame = std::vector<std::uint8_t>;

struct Rect
{
    int x0, y0, x1, y1; // inclusive
};
// Where the title box stands in the menu's frames, and the list box once it is open.
constexpr Rect kTitleBox = {80, 10, 150, 75};
constexpr Rect kListBox = {108, 186, 532, 293};
constexpr Rect kWhole = {0, 0, kWidth - 1, kHeight - 1};
// The gauge's plate in the level's frames.
constexpr Rect kGauge = {0, 0, 127, 127};
// The title box naming the longest ring entry, "Subtitles off": 120 by 54 pixels about (116, 42).
constexpr Rect kLongestTitle = {56, 15, 176, 69};

// The pixels of the rectangle whose colour passes the test.
template <class Test>
int Count(const Frame& f, const Rect& r, Test test)
{
    int n = 0;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
        {
            const std::uint8_t* p = &f[3 * (y * kWidth + x)];
            n += test(p[0], p[1], p[2]) ? 1 : 0;
        }
    return n;
}
bool White(int r, int g, int b)
{
    return r >= 250 && g >= 250 && b >= 250;
}
// The icons' polished brass: red over green over blue.
bool Brass(int r, int g, int b)
{
    return r > g + 40 && g > b + 40;
}
// The list's entries other than the highlighted one are written in blue, and the gauge's oxygen.
bool Blue(int r, int g, int b)
{
    return b > r + 100 && b > g + 100;
}
// The gauge's plate, brass lit less than the icons.
bool Plate(int r, int g, int b)
{
    return r > b + 80 && g > b + 50;
}
// The gauge's life above one half.
bool Green(int r, int g, int b)
{
    return g > r + 100 && g > b + 100;
}
// How far the brightness of the rectangle's pixels that pass the test lies from that of its
// background (the middle brightness of the pixels neither white nor blue text nor brass icon).
template <class Test>
int Contrast(const Frame& f, const Rect& r, Test test)
{
    std::vector<int> background;
    long sum = 0;
    int n = 0;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
        {
            const std::uint8_t* p = &f[3 * (y * kWidth + x)];
            const int brightness = (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
            if (test(p[0], p[1], p[2]))
            {
                sum += brightness;
                ++n;
            }
            else if (!White(p[0], p[1], p[2]) && !Blue(p[0], p[1], p[2]) && !Brass(p[0], p[1], p[2]))
                background.push_back(brightness);
        }
    if (n == 0 || background.empty())
        return 0;
    std::nth_element(background.begin(), background.begin() + background.size() / 2, background.end());
    return std::abs(int(sum / n) - background[background.size() / 2]);
}
// Whether two frames agree everywhere inside the rectangle.
bool SameIn(const Frame& a, const Frame& b, const Rect& r)
{
    for (int y = r.y0; y <= r.y1; ++y)
    {
        const std::size_t row = 3 * std::size_t(y * kWidth + r.x0), end = 3 * std::size_t(y * kWidth + r.x1 + 1);
        if (!std::equal(a.begin() + row, a.begin() + end, b.begin() + row))
            return false;
    }
    return true;
}

// A file's bytes: the same frame gives the same image file.
std::string FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FrontEndProgram : public testing::Test
{
protected:
    // Runs the program on the script into the folder (logging to <folder>.out); its frames.
    static std::vector<fs::path> Run(const std::string& folder)
    {
        fs::remove_all(folder);
        const std::string pad = TestDataFolder().string() + "/GameCube/FrontEnd.pad";
        EXPECT_EQ(RunProgram("--pad '" + pad + "' --fixed-step --frames " + std::to_string(kFrames) + " --frames-out " + folder,
                             folder),
                  0);
        return FrameFiles(folder);
    }
    static Frame Read(const fs::path& file)
    {
        Frame f;
        EXPECT_TRUE(ReadFrameImage(file, f)) << file;
        f.resize(3 * kWidth * kHeight);
        return f;
    }
};
}

// The stages in order: the icons risen into the ring with the title box naming the centre entry;
// the start entry selected, named by the title box instead; the list box of levels; then the
// level, whose first frame is all but black and which brightens over its fade, with the gauge in
// its corner at the player's values. The log has the game's states in order, and a second run
// writes the same frames.
TEST_F(FrontEndProgram, TheMenuChoosesTheSampleLevelWhichComesOutOfBlack)
{
    const std::vector<fs::path> files = Run("front-end");
    ASSERT_EQ(files.size(), std::size_t(kFrames));

    const Frame ring = Read(files[kRingFrame]), start = Read(files[kStartFrame]), list = Read(files[kListFrame]);
    EXPECT_GT(Count(ring, kWhole, Brass), 2000);
    EXPECT_GT(Count(ring, kTitleBox, White), 50);
    EXPECT_GT(Count(start, kTitleBox, White), 50);
    EXPECT_FALSE(SameIn(ring, start, kTitleBox));
    EXPECT_GT(Count(list, kListBox, White), 200);
    EXPECT_GT(Count(list, kListBox, Blue), 50);
    // The highlighted entry, in white, stands out from the box more than the others in blue.
    EXPECT_GT(Contrast(list, kListBox, White), Contrast(list, kListBox, Blue) + 50);
    EXPECT_EQ(Count(list, kTitleBox, White), 0); // the title box has gone with the ring

    // The level's first frame: the first all but black one after the list.
    const Frame last = Read(files.back());
    int first = kListFrame;
    Frame frame;
    do
        frame = Read(files[++first]);
    while (first + 1 < kFrames && Brightness(frame) >= Brightness(last) / 10);
    ASSERT_LT(first + kFadeFrames, kFrames);
    long previous = Brightness(frame);
    for (int i = first + kFadeStep; i <= first + kFadeFrames; i += kFadeStep)
    {
        const long now = Brightness(Read(files[i]));
        EXPECT_GT(now, previous) << files[i];
        previous = now;
    }
    EXPECT_GT(previous, 5 * Brightness(frame));
    // Over the level the gauge: its plate, life (75 of 100) in green and oxygen in blue.
    EXPECT_GT(Count(last, kGauge, Plate), 1000);
    EXPECT_GT(Count(last, kGauge, Green), 300);
    EXPECT_GT(Count(last, kGauge, Blue), 300);

    const std::vector<std::string> log = ProgramLog("front-end");
    std::vector<std::string> states;
    std::copy_if(log.begin(), log.end(), std::back_inserter(states),
                 [](const std::string& line) { return line.rfind("GameState", 0) == 0 || line.rfind("Game::Level_Load", 0) == 0; });
    const std::vector<std::string> expected = {"GameState_Initialise", "GameState_LoadLevel",
                                               "Game::Level_Load \\Graphics\\Levels\\sample.gcx",
                                               "GameState::Level_Init()", "GameState_Shutdown"};
    EXPECT_EQ(states, expected);

    const std::vector<fs::path> again = Run("front-end-again");
    ASSERT_EQ(again.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(FileBytes(files[i]), FileBytes(again[i])) << files[i];
}

// The in-game menu over the sample level at 60 frames a second, once the level has come out of
// black (kFadeFrames): opened with Y, its options entry
// chosen (the stick right, then A) and the stick held up on the subtitle entry, the longest name
// of the rings, which the title box names beside the gauge: no pixel of the gauge within the box.
TEST(InGameMenuProgram, TheTitleBoxStandsBesideTheGauge)
{
    constexpr int kOpen = kFadeFrames + 10, kMenuFrames = kOpen + 240;
    char script[512];
    std::snprintf(script, sizeof script,
                  "frame 0 port 0 buttons 0 stick 0 0 cstick 0 0\n"
                  "frame %d port 0 buttons 0x800 stick 0 0 cstick 0 0\n"
                  "frame %d port 0 buttons 0 stick 0 0 cstick 0 0\n"
                  "frame %d port 0 buttons 0 stick 127 0 cstick 0 0\n"
                  "frame %d port 0 buttons 0x100 stick 127 0 cstick 0 0\n"
                  "frame %d port 0 buttons 0 stick 127 0 cstick 0 0\n"
                  "frame %d port 0 buttons 0 stick 0 127 cstick 0 0\n"
                  "end %d\n",
                  kOpen, kOpen + 4, kOpen + 50, kOpen + 100, kOpen + 103, kOpen + 180, kMenuFrames + 1);
    const std::string pad = WritePadScript(script);
    const std::vector<fs::path> files = RunForFrames(
        "--level sample.gcx --pad " + pad + " --fixed-step --frames " + std::to_string(kMenuFrames), "in-game-menu");
    ASSERT_EQ(files.size(), std::size_t(kMenuFrames));
    Frame last;
    ASSERT_TRUE(ReadFrameImage(files.back(), last));
    EXPECT_GT(Count(last, kLongestTitle, White), 50); // the title's text
    EXPECT_GT(Count(last, kGauge, Plate), 1000);
    EXPECT_GT(Count(last, kGauge, Blue), 100);
    for (const auto& gauge : {Plate, Green, Blue})
        EXPECT_EQ(Count(last, kLongestTitle, gauge), 0);
}

// The front end on a copy of the data set without its entry-name table: the missing table is
// named in the log and the title box names nothing, yet FrontEnd.pad chooses Start and then the
// sample level, which loads as with the names; and on the ring the Exit entry (down and left)
// ends the game there and then.
TEST(FrontEndWithoutNames, TheScriptLoadsTheLevelAndExitEndsTheGame)
{
    DiscFolder disc;
    fs::copy(SampleDataFolder(), disc.Root(), fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(disc.Root() / "Text" / "English" / "MenuItemText.txmi"));
    const std::string common = "--disc '" + disc.Root().string() + "' --fixed-step --frames " + std::to_string(kFrames);
    const std::string level = TestDataFolder().string() + "/GameCube/FrontEnd.pad";
    const std::string exit = WritePadScript("frame 0 port 0 buttons 0 stick 0 0 cstick 0 0\n"
                                            "frame 40 port 0 buttons 0 stick -127 -127 cstick 0 0\n"
                                            "frame 80 port 0 buttons 0x0100 stick -127 -127 cstick 0 0\n"
                                            "frame 84 port 0 buttons 0 stick -127 -127 cstick 0 0\n"
                                            "end 400\n");
    const struct
    {
        const char* name;
        std::string pad;
        std::vector<std::string> states;
    } runs[] = {
        {"front-end-nameless",
         level,
         {"GameState_Initialise", "GameState_LoadLevel", "Game::Level_Load \\Graphics\\Levels\\sample.gcx",
          "GameState::Level_Init()", "GameState_Shutdown"}},
        {"front-end-nameless-exit", exit, {"GameState_Initialise", "GameState_Shutdown"}},
    };
    for (const auto& run : runs)
    {
        const std::vector<fs::path> files = RunForFrames(common + " --pad '" + run.pad + "'", run.name);
        ASSERT_FALSE(files.empty()) << run.name;
        const std::vector<std::string> log = ProgramLog(run.name);
        std::vector<std::string> states;
        std::copy_if(log.begin(), log.end(), std::back_inserter(states), [](const std::string& line) {
            return line.rfind("GameState", 0) == 0 || line.rfind("Game::Level_Load", 0) == 0;
        });
        EXPECT_EQ(states, run.states) << run.name;
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line.find("MenuItemText.txmi could not be used") != std::string::npos;
        })) << run.name;
        // The level runs to the last frame; Exit ends the game soon after it is taken.
        EXPECT_EQ(files.size() == std::size_t(kFrames), run.name == std::string("front-end-nameless")) << files.size();
    }
}
