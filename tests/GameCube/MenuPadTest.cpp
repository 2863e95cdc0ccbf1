// The menus played by pad scripts through the program's own frame loop: whatever the stick did
// before the press (held 1, 2, 5 or 20 frames in each direction, moved while a ring turns,
// changed in the frame of the press), A takes the entry the title box names in the frame it is
// pressed, on every ring of the front end and of the in-game menu; a second run takes the same
// entries in the same frames.
//
// Every choice the menu makes is seen as its definition's callback runs (the test wraps the
// callbacks of the definitions once they are read). On the grids of trials the choices are
// recorded and not carried out, so that the trials follow one another on one ring; elsewhere they
// are carried out, to change rings, open and close lists and leave and reopen the in-game menu.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Common/ui/Menu.h"
#include "Common/ui/MenuItem.h"
#include "Common/ui/MenuItemInstance.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuTitleBox.h"
#include "Common/ui/TextBlock.h"
#include "Console/DEMO.h"
#include "Console/PAD.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/PadScript.h"

namespace
{
// The name the entry-name table gives definition i ("" for none).
std::string DefinitionName(int i)
{
    const TextBlock& names = MenuItem::m_TextBlock;
    if (!names.Has(i))
        return "";
    return std::string(names.m_pText + names.Start(i), names.m_pText + names.End(i));
}

// The menu being shown, or null.
Menu* LiveMenu()
{
    if (!GpGame || GpGame->MenuScene() < 0 || GpGame->MenuScene() >= GpGame->m_aSceneInfo.Count())
        return nullptr;
    const Handle<Scene> scene = GpGame->m_aSceneInfo[GpGame->MenuScene()].m_hScene;
    Menu* found = nullptr;
    if (scene.IsValid())
        scene->ContainObjects(
            CLASSOF(Menu),
            [](Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pData) {
                auto* menu = static_cast<Menu*>(target.Ptr());
                if (!menu->IsDestroyed())
                    *static_cast<Menu**>(pData) = menu;
                return Handle<BaseTarget>();
            },
            &found, nullptr);
    return found;
}

// What the title box names: its text, or nothing while it is hidden or closing.
std::string TitleText()
{
    const Handle<MenuTitleBox> box = Menu::InfoBox();
    if (box.IsNull() || box->m_nState == MenuTitleBox::kHidden || box->m_nState == MenuTitleBox::kClosing)
        return "";
    std::string text;
    for (int i = 0; i < box->m_Lines.m_nLines; ++i)
        for (int c = box->m_Lines.m_paLines[i].m_iStart; c < box->m_Lines.m_paLines[i].m_iEnd; ++c)
            text += char(box->m_Lines.m_pText[c] & 0xFF);
    return text;
}

// A choice of the menu: the frame, what the title named in the frame before it and the entry
// whose callback ran; on a ring or on a list page.
struct Choice
{
    unsigned frame;
    std::string titled;
    std::string taken;
    bool bOnRing;
    bool operator==(const Choice&) const = default;
};

// A pad script for port 0, frame by frame: the buttons and the main stick.
class PadPlan
{
public:
    static constexpr int kFull = 127;
    // A, and Y, the in-game menu's button.
    static constexpr u16 kA = PAD_BUTTON_A, kMenu = PAD_BUTTON_Y;

    int Frame() const { return int(m_aFrames.size()); }
    // The state for the next frames.
    PadPlan& Hold(int x, int y, int frames, u16 buttons = 0)
    {
        for (int i = 0; i < frames; ++i)
            m_aFrames.push_back({buttons, x, y});
        return *this;
    }
    PadPlan& Wait(int frames) { return Hold(0, 0, frames); }
    // Presses A (or another button) for three frames with the stick at (x, y).
    PadPlan& Press(int x, int y, u16 button = kA) { return Hold(x, y, 3, button); }
    // The choices of the frames from here until Release are recorded and not carried out.
    PadPlan& Swallow()
    {
        m_aSwallowed.push_back({Frame(), 1 << 30});
        return *this;
    }
    // Ends the swallowed frames, counting the trials among them (each should give one choice).
    PadPlan& Release(int trials)
    {
        m_aSwallowed.back().second = Frame();
        m_nTrials += trials;
        return *this;
    }
    int Trials() const { return m_nTrials; }
    // Whether a choice made in the frame was swallowed: a press in the last frames is taken up to
    // two frames later, at the next micro-step.
    bool Swallowed(int frame) const
    {
        for (const auto& [from, to] : m_aSwallowed)
            if (frame >= from && frame <= to + 2)
                return true;
        return false;
    }
    std::string Text() const
    {
        std::string text;
        for (int f = 0; f < Frame(); ++f)
        {
            const State& s = m_aFrames[size_t(f)];
            if (f > 0 && s == m_aFrames[size_t(f - 1)])
                continue;
            char line[96];
            std::snprintf(line, sizeof line, "frame %d port 0 buttons %#x stick %d %d cstick 0 0\n", f, s.buttons, s.x, s.y);
            text += line;
        }
        return text + "end " + std::to_string(Frame() + 1) + "\n";
    }

private:
    struct State
    {
        u16 buttons;
        int x, y;
        bool operator==(const State&) const = default;
    };
    std::vector<State> m_aFrames;
    std::vector<std::pair<int, int>> m_aSwallowed;
    int m_nTrials = 0;
};

// Directions of the stick, in the pad's units.
struct Direction
{
    int x, y;
};
constexpr int kFull = PadPlan::kFull;
constexpr Direction kRest{0, 0}, kUp{0, kFull}, kUpRight{kFull, kFull}, kRight{kFull, 0}, kDownRight{kFull, -kFull},
    kDown{0, -kFull}, kDownLeft{-kFull, -kFull}, kLeft{-kFull, 0}, kUpLeft{-kFull, kFull};
const std::vector<Direction> kEveryDirection = {kRest, kUp, kUpRight, kRight, kDownRight, kDown, kDownLeft, kLeft, kUpLeft};

// The grid of trials on the ring shown, its choices recorded and not carried out. Each of the
// directions is held 20 frames, A going down in its 1st, 5th and 20th frames (held 1 or 2
// frames: at 60 frames a second the menu is updated every other frame; then 5 and 20 frames),
// then let go of; then each direction is held and changed to another in the frame A goes down.
void Grid(PadPlan& plan, const std::vector<Direction>& directions)
{
    plan.Swallow();
    for (const Direction& d : directions)
        plan.Hold(d.x, d.y, 2, PadPlan::kA)
            .Hold(d.x, d.y, 2)
            .Hold(d.x, d.y, 2, PadPlan::kA)
            .Hold(d.x, d.y, 13)
            .Hold(d.x, d.y, 2, PadPlan::kA)
            .Hold(d.x, d.y, 2);
    for (size_t i = 0; i < directions.size(); ++i)
    {
        const Direction& next = directions[(i + 2) % directions.size()];
        plan.Hold(directions[i].x, directions[i].y, 4).Hold(next.x, next.y, 2, PadPlan::kA);
    }
    plan.Release(4 * int(directions.size()));
}

// Plays a plan and records the choices, checking each one made on a ring against the title.
class MenuRun
{
public:
    explicit MenuRun(const PadPlan& plan) : m_Plan(plan) {}

    // Runs the game on the plan written to the pad script file (vek's arguments before the pad's);
    // false when it could not run.
    bool Play(std::vector<std::string> args, const std::string& pad)
    {
        sm_pRun = this;
        ActorTraceRunner runner;
        runner.m_onGameStep = [this] { AfterStep(); };
        args.insert(args.end(), {"--pad", pad, "--frames", std::to_string(m_Plan.Frame())});
        const bool bRan = runner.Run(args) && runner.Failure() == nullptr;
        sm_pRun = nullptr;
        return bRan;
    }

    std::vector<Choice> m_aChoices;

private:
    void AfterStep()
    {
        // The definitions are read at system start, in the first step: their callbacks are
        // wrapped once, before any input reaches the menu.
        if (m_aCallbacks.empty() && Menu::NumItems() > 0)
            for (int i = 0; i < Menu::NumItems(); ++i)
            {
                m_aCallbacks.push_back(Menu::m_pItemList[i]->m_pfnCallback);
                Menu::m_pItemList[i]->m_pfnCallback = &Chosen;
            }
        m_sTitled = TitleText();
    }

    static void Chosen(MenuInfo* info)
    {
        MenuRun& run = *sm_pRun;
        const Menu* menu = LiveMenu();
        const int definition = info->m_hItem.IsValid() ? info->m_hItem->m_iItemInfo : -1;
        if (definition < 0 || definition >= int(run.m_aCallbacks.size()))
            return;
        // The callbacks the quantity and configuration states run at every update are no choices.
        if (menu && menu->m_iState == Menu::kNavigating)
        {
            const bool bOnRing = MenuRing::Of(menu->CurrentPage()) != nullptr;
            run.m_aChoices.push_back(Choice{DEMOGetFrameCount(), run.m_sTitled, DefinitionName(definition), bOnRing});
            if (run.m_Plan.Swallowed(int(DEMOGetFrameCount())))
                return;
        }
        if (run.m_aCallbacks[size_t(definition)])
            run.m_aCallbacks[size_t(definition)](info);
    }

    static inline MenuRun* sm_pRun = nullptr;
    const PadPlan& m_Plan;
    std::vector<MenuCallback> m_aCallbacks;
    std::string m_sTitled; // what the title named at the end of the last step
};

// The choices of a run written to the file, one a line.
void WriteChoices(const std::string& file, const std::vector<Choice>& choices)
{
    std::ofstream out(file);
    for (const Choice& c : choices)
        out << c.frame << '|' << c.titled << '|' << c.taken << '|' << c.bOnRing << '\n';
}

std::vector<Choice> ReadChoices(const std::string& file)
{
    std::vector<Choice> choices;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        Choice c;
        std::string frame, onRing;
        std::getline(fields, frame, '|');
        std::getline(fields, c.titled, '|');
        std::getline(fields, c.taken, '|');
        std::getline(fields, onRing);
        c.frame = unsigned(std::stoul(frame));
        c.bOnRing = onRing == "1";
        choices.push_back(c);
    }
    return choices;
}

// Plays the plan twice at once, here and in a child process (the game runs once a process): every
// choice made on a ring took the entry the title named, and both runs made the same choices. The
// choices.
std::vector<Choice> PlayTwice(const PadPlan& plan, const std::vector<std::string>& args)
{
    const std::string pad = WritePadScript(plan.Text());
    const std::string file = pad + ".choices";
    const pid_t child = fork();
    if (child == 0)
    {
        MenuRun run(plan);
        const bool bRan = run.Play(args, pad);
        WriteChoices(file, run.m_aChoices);
        _exit(bRan ? 0 : 1);
    }
    MenuRun run(plan);
    EXPECT_TRUE(run.Play(args, pad));
    int status = -1;
    EXPECT_TRUE(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const Choice& c : run.m_aChoices)
        if (c.bOnRing)
        {
            EXPECT_EQ(c.taken, c.titled) << "A pressed in frame " << c.frame;
        }
    EXPECT_EQ(run.m_aChoices, ReadChoices(file));
    return run.m_aChoices;
}

int Count(const std::vector<Choice>& choices, const std::string& taken)
{
    int n = 0;
    for (const Choice& c : choices)
        n += c.taken == taken;
    return n;
}
}

// Chooses the entry in direction d: the stick held long enough for the arrow to have come to
// rest on it (each of its moves lasts 1/4.5 second), then A.
void Choose(PadPlan& plan, const Direction& d, int frames)
{
    plan.Hold(d.x, d.y, frames).Press(d.x, d.y);
}

// The front end at 60 frames a second (a micro-step every other frame): the grid on the root ring
// in every direction; options chosen, its ring turning in under presses in every direction; the
// grid on the options ring; the subtitle entry chosen three times in a row, the brightness
// entry's quantity entered and left, the controls' list opened and closed; back to the root ring
// with A held through the turn and pressed again as it ends; the list of levels opened and closed.
TEST(MenuPadFrontEnd, InTheFrontEndATakesTheEntryTheTitleNames)
{
    constexpr int kSettle = 16;
    PadPlan plan;
    plan.Wait(40);
    Grid(plan, kEveryDirection);
    Choose(plan, kDownRight, kSettle);
    for (const Direction& d : kEveryDirection)
        plan.Hold(d.x, d.y, 1).Press(d.x, d.y);
    plan.Wait(kSettle);
    Grid(plan, {kRest, kUp, kDownRight, kDownLeft});
    Choose(plan, kUp, kSettle);
    plan.Hold(0, kFull, 4).Press(0, kFull).Hold(0, kFull, 4).Press(0, kFull).Wait(kSettle);
    Choose(plan, kDownRight, kSettle);
    plan.Wait(30).Press(0, 0).Wait(30);
    Choose(plan, kDownLeft, kSettle);
    plan.Wait(30).Press(0, 0).Wait(30);
    Choose(plan, kRest, kSettle);
    plan.Hold(0, 0, 15, PadPlan::kA).Hold(kFull, 0, 2).Press(kFull, 0).Wait(kSettle);
    Choose(plan, kUp, kSettle);
    plan.Wait(30).Hold(0, -kFull, 3).Wait(10).Press(0, 0).Wait(30);
    const std::vector<Choice> choices = PlayTwice(plan, {"--fixed-step"});
    EXPECT_GE(int(choices.size()), plan.Trials());
    for (const char* entry : {"Options", "Subtitles off", "Subtitles on", "Brightness", "Controls", "Back", "Start"})
        EXPECT_GE(Count(choices, entry), 1) << entry;
}

// The in-game menu, opened with Y in the sample level, at 20 frames a second (one or two
// micro-steps a frame, as a slow window gives): the grid on its root ring in every direction;
// resume chosen, the menu opened again with the stick held and A pressed as it appears, and opened
// once more; the party ring entered, its grid; its companion's entry, which stays empty and so
// takes nothing (the sample level's player leads no party), and a grid there; back twice by the
// centre; the options ring, its grid, the subtitle entry chosen twice, and back.
TEST(MenuPadInGame, InTheInGameMenuATakesTheEntryTheTitleNames)
{
    constexpr int kSettle = 6;
    PadPlan plan;
    plan.Wait(2).Hold(0, 0, 4, PadPlan::kMenu).Wait(12);
    Grid(plan, kEveryDirection);
    Choose(plan, kUp, kSettle);
    plan.Wait(2).Hold(0, kFull, 2, PadPlan::kMenu).Hold(0, kFull, 1).Press(0, kFull);
    plan.Wait(2).Hold(0, 0, 2, PadPlan::kMenu).Wait(12);
    Choose(plan, kDown, kSettle);
    plan.Wait(kSettle);
    Grid(plan, {kRest, kUp, kDown});
    Choose(plan, kDown, kSettle);
    plan.Wait(kSettle);
    Grid(plan, {kRest, kUp, kRight, kDown, kLeft});
    Choose(plan, kRest, kSettle);
    plan.Wait(kSettle);
    Choose(plan, kRest, kSettle);
    plan.Wait(kSettle);
    Choose(plan, kRight, kSettle);
    plan.Wait(kSettle);
    Grid(plan, {kRest, kUp, kDownRight, kDownLeft});
    Choose(plan, kUp, kSettle);
    plan.Hold(0, kFull, 2).Press(0, kFull).Wait(kSettle);
    Choose(plan, kRest, kSettle);
    plan.Wait(kSettle);
    const std::vector<Choice> choices = PlayTwice(plan, {"--level", "sample.gcx", "--fixed-step=0.05"});
    EXPECT_GE(int(choices.size()), plan.Trials());
    for (const char* entry : {"Resume", "Party", "Options", "Subtitles off", "Subtitles on", "Back"})
        EXPECT_GE(Count(choices, entry), 1) << entry;
    EXPECT_EQ(Count(choices, "Companion"), 0);
}

