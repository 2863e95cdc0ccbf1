// The in-game command menu in the arena level, played by the program under the pad script
// CommandMenu.pad (`vek --level arena.gcx --pad CommandMenu.pad --fixed-step=0.1 --frames 36
// --frames-out ...`): the frames it writes show the panel opening on the right of the screen with
// "Hand To Hand" on its bar, closing once that row is chosen, opening again with "Put Away" (the
// player now ready to fight) and closing when the stick is pushed left.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/GameCube/GXBackEndTestSupport.h"
#include "tests/GameCube/ProgramRunSupport.h"
#include "tests/support/TestPaths.h"

namespace commandmenupad
{
namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kFrames = 36;

struct Rect
{
    int x0, y0, x1, y1; // inclusive
};
// The panel's left border (400 to 405 across, 140 to 440 down, less its corners), the tail of
// "Hand To Hand" on the bar, past where "Put Away" ends, and the start of either row.
constexpr Rect kLeftBorder = {400, 145, 404, 434};
constexpr Rect kLongRowTail = {515, 280, 559, 300};
constexpr Rect kRowStart = {410, 280, 469, 300};

using Frame = std::vector<std::uint8_t>;

template <class Test>
int Count(const Frame& f, const Rect& r, Test test)
{
    int n = 0;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
        {
            const std::uint8_t* p = &f[3 * std::size_t(y * kWidth + x)];
            n += test(p[0], p[1], p[2]) ? 1 : 0;
        }
    return n;
}
// The border's dark red.
bool Red(int r, int g, int b)
{
    return r > g + 40 && r > b + 40;
}
// The rows' black text.
bool Black(int r, int g, int b)
{
    return r < 30 && g < 30 && b < 30;
}

enum class Shown
{
    kClosed,
    kHandToHand,
    kPutAway,
};

// What the script shows in each frame (once the level has faded in far enough to judge): the
// pushes right at frames 5 and 26 open the panel a frame later, the push right at 20 chooses the
// row, the push left at 32 closes it.
Shown Expected(int frame)
{
    if (frame < 5 || (frame >= 21 && frame <= 26) || frame >= 33)
        return Shown::kClosed;
    return frame <= 20 ? Shown::kHandToHand : Shown::kPutAway;
}


TEST(CommandMenuPad, TheSecondStickOpensThePanelChoosesTheRowAndClosesIt)
{
    const std::string folder = "command-menu-frames";
    fs::remove_all(folder);
    const std::string pad = TestDataFolder().string() + "/GameCube/CommandMenu.pad";
    ASSERT_EQ(RunProgram("--level arena.gcx --pad '" + pad + "' --fixed-step=0.1 --frames " + std::to_string(kFrames) +
                             " --frames-out " + folder,
                         folder),
              0);
    const std::vector<fs::path> files = FrameFiles(folder);
    ASSERT_EQ(files.size(), std::size_t(kFrames));
    const int border = (kLeftBorder.x1 - kLeftBorder.x0 + 1) * (kLeftBorder.y1 - kLeftBorder.y0 + 1);
    for (int i = 0; i < kFrames; ++i)
    {
        if (i >= 5 && i < 9)
            continue; // opening while the level still fades in: too dark to judge the colours
        SCOPED_TRACE(i);
        Frame f;
        ASSERT_TRUE(ReadFrameImage(files[std::size_t(i)], f));
        ASSERT_GE(f.size(), std::size_t(3 * kWidth * 480));
        const Shown expected = Expected(i);
        const int red = Count(f, kLeftBorder, Red);
        if (expected == Shown::kClosed)
        {
            EXPECT_LT(red, border / 10);
            continue;
        }
        EXPECT_GT(red, border * 9 / 10);
        EXPECT_GT(Count(f, kRowStart, Black), 50);
        if (expected == Shown::kHandToHand)
            EXPECT_GT(Count(f, kLongRowTail, Black), 50);
        else
            EXPECT_EQ(Count(f, kLongRowTail, Black), 0);
    }
    fs::remove_all(folder);
}
} // namespace commandmenupad
