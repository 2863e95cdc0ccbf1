// The menus played by pad scripts through the program's own frame loop: whatever the stick did
// before the press (held 1, 2, 5 or 20 frames in each direction, moved while a ring turns, flicked
// onto a neighbour and moved again in the frame of the press, let go just before it), A takes an
// entry of a ring only when the stick points at it in the frame of the press and the title box
// names it, and otherwise takes nothing, on every ring of the front end and of the in-game menu; a
// second run takes the same entries in the same frames. On a copy of the data set without the
// entry-name table the title names nothing, and the same plans take the same entries in the same
// frames.
//
// Every choice the menu makes is seen as its definition's callback runs (the test wraps the
// callbacks of the definitions once they are read). On the grids of trials the choices are
// recorded and not carried out, so that the trials follow one another on one ring; elsewhere they
// are carried out, to change rings, open and close lists and leave and reopen the in-game menu.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Common/ui/Menu.h"
#include "Common/ui/MenuItem.h"
#include "Common/ui/MenuItemInstance.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuTitleBox.h"
#include "Common/ui/TextBlock.h"
#include "Common/scene/Scene.h"
#include "Console/DEMO.h"
#include "Console/PAD.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/PadScript.h"
#include "tests/support/TestPaths.h"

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

// What the title box names: the text it shows, only while it is open (opening, closing or
// re-titling it shows none).
std::string TitleText()
{
    const Handle<MenuTitleBox> box = Menu::InfoBox();
    if (box.IsNull() || box->m_nState != MenuTitleBox::kOpen)
        return "";
    std::string text;
    for (int i = 0; i < box->m_Lines.m_nLines; ++i)
        for (int c = box->m_Lines.m_paLines[i].m_iStart; c < box->m_Lines.m_paLines[i].m_iEnd; ++c)
            text += char(box->m_Lines.m_pText[c] & 0xFF);
    return text;
}

// A choice of the menu: the frame, what the title named in the frame before it and the entry
// whose callback ran (its name and its definition); on a ring or on a list page.
struct Choice
{
    unsigned frame;
    std::string titled;
    std::string taken;
    int definition;
    bool bOnRing;
    bool operator==(const Choice&) const = default;
};

// Directions of the stick, in the pad's units.
struct Direction
{
    int x, y;
    bool operator==(const Direction&) const = default;
};
constexpr int kFull = 127;
constexpr Direction kRest{0, 0}, kUp{0, kFull}, kUpRight{kFull, kFull}, kRight{kFull, 0}, kDownRight{kFull, -kFull},
    kDown{0, -kFull}, kDownLeft{-kFull, -kFull}, kLeft{-kFull, 0}, kUpLeft{-kFull, kFull};
const std::vector<Direction> kEveryDirection = {kRest, kUp, kUpRight, kRight, kDownRight, kDown, kDownLeft, kLeft, kUpLeft};
// The stick direction of each slot of a ring.
const Direction kSlotDirection[MenuRing::kSlots] = {kUp, kUpRight, kRight, kDownRight, kDown, kDownLeft, kLeft, kUpLeft};

// A press of A made while the choices are recorded: the frame A goes down, the stick then, and
// the stick just before when the row moved it away from an entry that must not be taken.
struct PlannedPress
{
    int frame;
    Direction stick;
    bool bLeft;
    Direction left;
    std::string row; // what the row tries, and on which ring
};

// A pad script for port 0, frame by frame: the buttons and the main stick.
class PadPlan
{
public:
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
    PadPlan& Hold(const Direction& d, int frames, u16 buttons = 0) { return Hold(d.x, d.y, frames, buttons); }
    PadPlan& Wait(int frames) { return Hold(0, 0, frames); }
    // Presses A (or another button) for three frames with the stick at (x, y).
    PadPlan& Press(int x, int y, u16 button = kA) { return Hold(x, y, 3, button); }
    // Presses A for two frames with the stick at d and lets go of it for two more (so that the
    // next press is one, polled every other frame), recording the press; left is where the stick
    // was just before, an entry the press must not take.
    PadPlan& PressAt(const std::string& row, const Direction& d)
    {
        m_aPresses.push_back({Frame(), d, false, kRest, row});
        return Hold(d, 2, kA).Hold(d, 2);
    }
    PadPlan& PressLeaving(const std::string& row, const Direction& d, const Direction& left)
    {
        m_aPresses.push_back({Frame(), d, true, left, row});
        return Hold(d, 2, kA).Hold(d, 2);
    }
    // The choices of the frames from here until Release are recorded and not carried out.
    PadPlan& Swallow()
    {
        m_aSwallowed.push_back({Frame(), 1 << 30});
        return *this;
    }
    PadPlan& Release()
    {
        m_aSwallowed.back().second = Frame();
        return *this;
    }
    // Whether a choice made in the frame was swallowed: a press in the last frames is taken up to
    // two frames later, at the next micro-step.
    bool Swallowed(int frame) const
    {
        for (const auto& [from, to] : m_aSwallowed)
            if (frame >= from && frame <= to + 2)
                return true;
        return false;
    }
    const std::vector<PlannedPress>& Presses() const { return m_aPresses; }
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
    std::vector<PlannedPress> m_aPresses;
};

// The name of the entry of the ring shown that a full stick in direction d points at: the centre
// entry at rest, else the entry in the occupied slot nearest the direction (ties to the lower
// slot); "" for none, and for an empty entry, which takes nothing.
std::string PointedEntry(const Direction& d)
{
    const Menu* menu = LiveMenu();
    const MenuRing* ring = menu ? MenuRing::Of(menu->CurrentPage()) : nullptr;
    if (!ring)
        return "";
    Handle<MenuItemInstance> item;
    if (d == kRest)
        item = ring->GetItemAtSlot(-1);
    else
    {
        int best = 1 << 30;
        for (int slot = 0; slot < MenuRing::kSlots; ++slot)
        {
            const int dx = (kSlotDirection[slot].x - d.x) / kFull, dy = (kSlotDirection[slot].y - d.y) / kFull;
            if (ring->GetItemAtSlot(slot).IsValid() && dx * dx + dy * dy < best)
            {
                best = dx * dx + dy * dy;
                item = ring->GetItemAtSlot(slot);
            }
        }
    }
    return item.IsValid() && !item->m_bEmpty ? DefinitionName(item->m_iItemInfo) : "";
}

// The name of the menu's current entry on a ring, "" for none.
std::string SelectedEntry()
{
    const Menu* menu = LiveMenu();
    if (!menu || !MenuRing::Of(menu->CurrentPage()))
        return "";
    const Handle<MenuItemInstance> item = menu->CurrentItem();
    return item.IsValid() ? DefinitionName(item->m_iItemInfo) : "";
}

// A recorded press as the game saw it, at the first micro-step after A went down: its frame, what
// the title named and which entry the menu had selected before it, the entry the stick pointed
// at and the one it had left.
struct SeenPress
{
    unsigned frame;
    std::string titled;
    std::string selected;
    std::string pointed;
    std::string left;
    std::string row;
};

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
    std::vector<SeenPress> m_aPresses;
    // Recorded presses no micro-step saw in the two frames A was down.
    int m_nMissed = 0;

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
        // The first micro-step of a step reads the pad (the count starts again as a frame is
        // shown).
        if (ObjectTimers::nMicroStep > m_nMicroSteps)
            SeePresses(int(DEMOGetFrameCount()));
        m_nMicroSteps = ObjectTimers::nMicroStep;
        m_sTitled = TitleText();
        m_sSelected = SelectedEntry();
    }

    void SeePresses(int frame)
    {
        const std::vector<PlannedPress>& presses = m_Plan.Presses();
        for (; m_iNextPress < presses.size() && presses[m_iNextPress].frame <= frame; ++m_iNextPress)
        {
            const PlannedPress& p = presses[m_iNextPress];
            if (frame - p.frame > 1)
            {
                ++m_nMissed;
                continue;
            }
            m_aPresses.push_back({unsigned(frame), m_sTitled, m_sSelected, PointedEntry(p.stick),
                                  p.bLeft ? PointedEntry(p.left) : "", p.row});
        }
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
            run.m_aChoices.push_back(
                Choice{DEMOGetFrameCount(), run.m_sTitled, DefinitionName(definition), definition, bOnRing});
            if (run.m_Plan.Swallowed(int(DEMOGetFrameCount())))
                return;
        }
        if (run.m_aCallbacks[size_t(definition)])
            run.m_aCallbacks[size_t(definition)](info);
    }

    static inline MenuRun* sm_pRun = nullptr;
    const PadPlan& m_Plan;
    std::vector<MenuCallback> m_aCallbacks;
    std::string m_sTitled;   // what the title named at the end of the last step
    std::string m_sSelected; // the entry selected then
    u32 m_nMicroSteps = 0;
    size_t m_iNextPress = 0;
};

// What the recorded presses of a run did: how many took the entry, how many took nothing with
// the title blank, and how many came while the menu still had the entry the stick had just left
// selected.
struct PressCounts
{
    int taken = 0;
    int blank = 0;
    int onLeft = 0;
};

// Each recorded press took the entry the stick pointed at when the title named it, and nothing
// otherwise; never the entry the stick had just left. The counts by row.
std::map<std::string, PressCounts> CheckPresses(const MenuRun& run)
{
    EXPECT_EQ(run.m_nMissed, 0);
    std::map<std::string, PressCounts> counts;
    for (const SeenPress& p : run.m_aPresses)
    {
        std::string taken;
        for (const Choice& c : run.m_aChoices)
            if (c.frame == p.frame && c.bOnRing)
            {
                EXPECT_TRUE(taken.empty()) << "two entries taken in frame " << p.frame;
                taken = c.taken;
            }
        const std::string expected = !p.pointed.empty() && p.titled == p.pointed ? p.pointed : "";
        EXPECT_EQ(taken, expected) << p.row << ": A pressed, seen in frame " << p.frame << ", the stick on "
                                   << p.pointed << ", the title naming " << p.titled;
        // A stick moved between two directions of the same entry left none.
        const bool bLeft = !p.left.empty() && p.left != p.pointed;
        if (bLeft)
        {
            EXPECT_NE(taken, p.left) << p.row << ": A pressed, seen in frame " << p.frame;
        }
        PressCounts& n = counts[p.row];
        n.taken += !taken.empty();
        n.blank += taken.empty() && p.titled.empty();
        n.onLeft += bLeft && p.selected == p.left;
    }
    return counts;
}

// The choices of a run written to the file, one a line.
void WriteChoices(const std::string& file, const std::vector<Choice>& choices)
{
    std::ofstream out(file);
    for (const Choice& c : choices)
        out << c.frame << '|' << c.titled << '|' << c.taken << '|' << c.definition << '|' << c.bOnRing << '\n';
}

std::vector<Choice> ReadChoices(const std::string& file)
{
    std::vector<Choice> choices;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        Choice c;
        std::string frame, definition, onRing;
        std::getline(fields, frame, '|');
        std::getline(fields, c.titled, '|');
        std::getline(fields, c.taken, '|');
        std::getline(fields, definition, '|');
        std::getline(fields, onRing);
        c.frame = unsigned(std::stoul(frame));
        c.definition = std::stoi(definition);
        c.bOnRing = onRing == "1";
        choices.push_back(c);
    }
    return choices;
}

// Every choice made on a ring took the entry the title named, and each recorded press did what
// CheckPresses asks. The presses' counts by row.
std::map<std::string, PressCounts> CheckRun(const MenuRun& run)
{
    for (const Choice& c : run.m_aChoices)
        if (c.bOnRing)
        {
            EXPECT_EQ(c.taken, c.titled) << "A pressed in frame " << c.frame;
        }
    return CheckPresses(run);
}

// Plays the plan in a child process (the game runs once a process), which writes its choices to
// the file. The child.
pid_t PlayInChild(const PadPlan& plan, const std::vector<std::string>& args, const std::string& pad,
                  const std::string& file)
{
    const pid_t child = fork();
    if (child == 0)
    {
        MenuRun run(plan);
        const bool bRan = run.Play(args, pad);
        WriteChoices(file, run.m_aChoices);
        _exit(bRan ? 0 : 1);
    }
    return child;
}

// Whether the child played its plan through.
bool Played(pid_t child)
{
    int status = -1;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Plays the plan twice at once, here and in a child process, checks the run (CheckRun) and that
// both runs made the same choices. The choices.
std::vector<Choice> PlayTwice(const PadPlan& plan, const std::vector<std::string>& args)
{
    const std::string pad = WritePadScript(plan.Text());
    const std::string file = pad + ".choices";
    const pid_t child = PlayInChild(plan, args, pad, file);
    MenuRun run(plan);
    EXPECT_TRUE(run.Play(args, pad));
    EXPECT_TRUE(Played(child));
    CheckRun(run);
    EXPECT_EQ(run.m_aChoices, ReadChoices(file));
    return run.m_aChoices;
}

// Plays the plan at once in two child processes, on the sample data set and on a copy of it
// without the entry-name table: there the title box names nothing, and yet the menus take the
// same entries (the same definitions) in the same frames, each press waiting as long for the
// title to settle on an entry without a name as on a named one. The choices of the run with the
// names.
std::vector<Choice> PlayWithAndWithoutNames(const PadPlan& plan, const std::vector<std::string>& args)
{
    DiscFolder disc;
    std::filesystem::copy(SampleDataFolder(), disc.Root(), std::filesystem::copy_options::recursive);
    EXPECT_TRUE(std::filesystem::remove(disc.Root() / "Text" / TextBlock::kLanguageFolder / "MenuItemText.txmi"));
    const std::string pad = WritePadScript(plan.Text());
    std::vector<std::string> withoutArgs = {"--disc", disc.Root().string()};
    withoutArgs.insert(withoutArgs.end(), args.begin(), args.end());
    const pid_t with = PlayInChild(plan, args, pad, pad + ".named");
    const pid_t without = PlayInChild(plan, withoutArgs, pad, pad + ".nameless");
    EXPECT_TRUE(Played(with));
    EXPECT_TRUE(Played(without));
    const std::vector<Choice> named = ReadChoices(pad + ".named"), nameless = ReadChoices(pad + ".nameless");
    EXPECT_EQ(nameless.size(), named.size());
    for (size_t i = 0; i < nameless.size() && i < named.size(); ++i)
    {
        const Choice& c = nameless[i];
        EXPECT_EQ(c.titled + c.taken, "") << "frame " << c.frame; // nothing named
        EXPECT_EQ(std::make_tuple(c.frame, c.definition, c.bOnRing),
                  std::make_tuple(named[i].frame, named[i].definition, named[i].bOnRing))
            << "choice " << i << ", with names " << named[i].taken << " in frame " << named[i].frame;
    }
    return named;
}

int Count(const std::vector<Choice>& choices, const std::string& taken)
{
    int n = 0;
    for (const Choice& c : choices)
        n += c.taken == taken;
    return n;
}

// The choices carried out (outside the recorded rows) that took the entry.
int CountCarriedOut(const PadPlan& plan, const std::vector<Choice>& choices, const std::string& taken)
{
    int n = 0;
    for (const Choice& c : choices)
        n += c.taken == taken && !plan.Swallowed(int(c.frame));
    return n;
}

// Chooses the entry in direction d: the stick held long enough for the arrow to have come to
// rest on it and the title to name it, then A.
void Choose(PadPlan& plan, const Direction& d, int frames)
{
    plan.Hold(d, frames).Press(d.x, d.y);
}

// The grid of trials on the ring shown, its choices recorded and not carried out. Each of the
// directions is held 20 frames, A going down in its 1st, 5th and 20th frames (held 1 or 2
// frames: at 60 frames a second the menu is updated every other frame; then 5 and 20 frames),
// then let go of; then each direction is held and changed to another in the frame A goes down.
void Grid(PadPlan& plan, const std::string& ring, const std::vector<Direction>& directions)
{
    plan.Swallow();
    for (const Direction& d : directions)
        plan.PressAt(ring, d).PressAt(ring, d).Hold(d, 11).PressAt(ring, d);
    for (size_t i = 0; i < directions.size(); ++i)
    {
        const Direction& next = directions[(i + 2) % directions.size()];
        plan.Hold(directions[i], 4).PressLeaving(ring, next, directions[i]);
    }
    plan.Release();
}

// Lengths of the flicks of the rows, frames.
constexpr int kFlickFrames[] = {3, 6, 12, 20, 30};
constexpr int kFlickLengths = int(sizeof kFlickFrames / sizeof kFlickFrames[0]);

// The rows of presses right after the stick moved, on the ring shown (its entries' directions in
// slot order), their choices recorded and not carried out:
// - flicks onto each neighbour of each entry (as many as lengths), the stick then moved back onto
//   the entry in the frame A goes down; each flick lasts the next of the lengths from 3 to 30
//   frames, taken in turn;
// - presses 1 to 15 frames after the stick moved onto an entry, each on the next entry round;
//   after the first ten, the stick let go 1 to 10 frames before a press (the short hold on the
//   entry before it that the press 1 to 10 frames after the move and its own frames give).
void Rows(PadPlan& plan, const std::string& ring, const std::vector<Direction>& entries, int lengths)
{
    const size_t n = entries.size();
    plan.Swallow();
    int length = 0;
    for (size_t i = 0; i < n; ++i)
        for (const size_t neighbour : {(i + 1) % n, (i + n - 1) % n})
        {
            // Two entries are each other's only neighbour.
            if (n == 2 && neighbour != (i + 1) % n)
                continue;
            for (int k = 0; k < lengths; ++k)
                plan.Hold(entries[neighbour], kFlickFrames[length++ % kFlickLengths])
                    .PressLeaving(ring + " flick", entries[i], entries[neighbour]);
        }
    for (int k = 1; k <= 15; ++k)
    {
        const Direction& d = entries[size_t(k) % n];
        plan.Hold(d, k).PressAt(ring + " blank", d);
        if (k <= 10)
            plan.Wait(k).PressLeaving(ring + " let go", kRest, d);
    }
    plan.Release();
}

// Plays the plan once and checks it (CheckRun), its rows on each ring named shown to try what they
// are for: some press took its entry, some was refused while the title was blank, and a flick and
// a let-go press each came while the menu still had the entry the stick left selected. The
// choices.
std::vector<Choice> PlayRows(const PadPlan& plan, const std::vector<std::string>& args,
                             const std::vector<std::string>& rings)
{
    MenuRun run(plan);
    EXPECT_TRUE(run.Play(args, WritePadScript(plan.Text())));
    std::map<std::string, PressCounts> counts = CheckRun(run);
    for (const std::string& ring : rings)
    {
        EXPECT_GT(counts[ring + " blank"].taken + counts[ring + " let go"].taken, 0) << ring;
        EXPECT_GT(counts[ring + " blank"].blank, 0) << ring;
        EXPECT_GT(counts[ring + " flick"].onLeft, 0) << ring;
        EXPECT_GT(counts[ring + " let go"].onLeft, 0) << ring;
    }
    return run.m_aChoices;
}

// The front end at 60 frames a second (a micro-step every other frame): the grid on the root ring
// in every direction; options chosen, its ring turning in under presses in every direction; the
// grid on the options ring; the subtitle entry chosen three times in a row, the brightness
// entry's quantity entered and left, the controls' list opened and closed; back to the root ring
// with A held through the turn and pressed again as it ends; the list of levels opened and closed.
PadPlan FrontEndPlan()
{
    constexpr int kSettle = 40;
    PadPlan plan;
    plan.Wait(40);
    Grid(plan, "front end", kEveryDirection);
    Choose(plan, kDownRight, kSettle);
    for (const Direction& d : kEveryDirection)
        plan.Hold(d, 1).Press(d.x, d.y);
    plan.Wait(kSettle);
    Grid(plan, "options", {kRest, kUp, kDownRight, kDownLeft});
    Choose(plan, kUp, kSettle);
    plan.Hold(kUp, kSettle).Press(0, kFull).Hold(kUp, kSettle).Press(0, kFull).Wait(kSettle);
    Choose(plan, kDownRight, kSettle);
    plan.Wait(30).Press(0, 0).Wait(30);
    Choose(plan, kDownLeft, kSettle);
    plan.Wait(30).Press(0, 0).Wait(30);
    Choose(plan, kRest, kSettle);
    plan.Hold(0, 0, 15, PadPlan::kA).Hold(kFull, 0, 2).Press(kFull, 0).Wait(kSettle);
    Choose(plan, kUp, kSettle);
    plan.Wait(30).Hold(0, -kFull, 3).Wait(10).Press(0, 0).Wait(30);
    return plan;
}
const char* const kFrontEndEntries[] = {"Options", "Subtitles off", "Subtitles on", "Brightness", "Controls", "Back",
                                        "Start"};

// The in-game menu, opened with Y in the sample level, at 20 frames a second (one or two
// micro-steps a frame, as a slow window gives): the grid on its root ring in every direction;
// resume chosen, the menu opened again with the stick held and A pressed as it appears, and opened
// once more; the party ring entered, its grid; its companion's entry, which stays empty and so
// takes nothing (the sample level's player leads no party), and a grid there; back twice by the
// centre; the options ring, its grid, the subtitle entry chosen twice, and back.
PadPlan InGamePlan()
{
    constexpr int kSettle = 10;
    PadPlan plan;
    plan.Wait(2).Hold(0, 0, 4, PadPlan::kMenu).Wait(12);
    Grid(plan, "in-game", kEveryDirection);
    Choose(plan, kUp, kSettle);
    plan.Wait(2).Hold(0, kFull, 2, PadPlan::kMenu).Hold(0, kFull, 1).Press(0, kFull);
    plan.Wait(2).Hold(0, 0, 2, PadPlan::kMenu).Wait(12);
    Choose(plan, kDown, kSettle);
    plan.Wait(kSettle);
    Grid(plan, "party", {kRest, kUp, kDown});
    Choose(plan, kDown, kSettle);
    plan.Wait(kSettle);
    Grid(plan, "party", {kRest, kUp, kRight, kDown, kLeft});
    Choose(plan, kRest, kSettle);
    plan.Wait(kSettle);
    Choose(plan, kRest, kSettle);
    plan.Wait(kSettle);
    Choose(plan, kRight, kSettle);
    plan.Wait(kSettle);
    Grid(plan, "options", {kRest, kUp, kDownRight, kDownLeft});
    Choose(plan, kUp, kSettle);
    plan.Hold(kUp, kSettle).Press(0, kFull).Wait(kSettle);
    Choose(plan, kRest, kSettle);
    plan.Wait(kSettle);
    return plan;
}
const std::vector<std::string> kInGameArgs = {"--level", "sample.gcx", "--fixed-step=0.05"};
const char* const kInGameEntries[] = {"Resume", "Party", "Options", "Subtitles off", "Subtitles on", "Back"};

// The rows on the front end's rings at 60 frames a second: the root ring (every flick length for
// every neighbour: the stick on Exit, then moved onto Start in the frame of the press, must not
// end the game), then the options ring.
PadPlan FrontEndRowsPlan()
{
    constexpr int kSettle = 40;
    PadPlan plan;
    plan.Wait(40);
    Rows(plan, "front end", {kUp, kDownRight, kDownLeft}, kFlickLengths);
    Choose(plan, kDownRight, kSettle);
    plan.Wait(kSettle);
    Rows(plan, "options", {kUp, kDownRight, kDownLeft}, 1);
    Choose(plan, kRest, kSettle);
    plan.Wait(kSettle);
    return plan;
}

// The rows on the in-game menu's rings at 60 frames a second: the root ring (every flick length
// for every neighbour), the options ring, the party ring and the orders of everyone.
PadPlan InGameRowsPlan()
{
    constexpr int kSettle = 40;
    PadPlan plan;
    plan.Wait(2).Hold(0, 0, 4, PadPlan::kMenu).Wait(30);
    Rows(plan, "in-game", {kUp, kRight, kDown, kLeft}, 2);
    Choose(plan, kRight, kSettle);
    plan.Wait(kSettle);
    Rows(plan, "options", {kUp, kDownRight, kDownLeft}, 1);
    Choose(plan, kRest, kSettle);
    plan.Wait(kSettle);
    Choose(plan, kDown, kSettle);
    plan.Wait(kSettle);
    Rows(plan, "party", {kUp, kDown}, 1);
    Choose(plan, kUp, kSettle);
    plan.Wait(kSettle);
    Rows(plan, "orders", {kUp, kRight, kDown, kLeft}, 1);
    return plan;
}
const std::vector<std::string> kInGameRowsArgs = {"--level", "sample.gcx", "--fixed-step"};
}

TEST(MenuPadFrontEnd, InTheFrontEndATakesTheEntryTheTitleNames)
{
    const std::vector<Choice> choices = PlayTwice(FrontEndPlan(), {"--fixed-step"});
    for (const char* entry : kFrontEndEntries)
        EXPECT_GE(Count(choices, entry), 1) << entry;
}

TEST(MenuPadInGame, InTheInGameMenuATakesTheEntryTheTitleNames)
{
    const std::vector<Choice> choices = PlayTwice(InGamePlan(), kInGameArgs);
    for (const char* entry : kInGameEntries)
        EXPECT_GE(Count(choices, entry), 1) << entry;
    EXPECT_EQ(Count(choices, "Companion"), 0);
}

TEST(MenuPadFrontEndRows, APressTakesOnlyTheEntryTheStickPointsAtAndTheTitleNames)
{
    const PadPlan plan = FrontEndRowsPlan();
    const std::vector<Choice> choices = PlayRows(plan, {"--fixed-step"}, {"front end", "options"});
    EXPECT_EQ(CountCarriedOut(plan, choices, "Options"), 1);
    EXPECT_EQ(CountCarriedOut(plan, choices, "Back"), 1);
}

TEST(MenuPadInGameRows, APressTakesOnlyTheEntryTheStickPointsAtAndTheTitleNames)
{
    const PadPlan plan = InGameRowsPlan();
    const std::vector<Choice> choices = PlayRows(plan, kInGameRowsArgs, {"in-game", "options", "party", "orders"});
    for (const char* entry : {"Options", "Back", "Party", "Everyone"})
        EXPECT_EQ(CountCarriedOut(plan, choices, entry), 1) << entry;
}

// Without the entry-name table the title box names nothing, and the menus take what they take
// with it, in the same frames (PlayWithAndWithoutNames): the plans and rows above on the front
// end, its Start and Exit among them, and on the in-game menu.
TEST(MenuPadFrontEndWithoutNames, ItTakesWhatItTakesWithNamesInTheSameFrames)
{
    const std::vector<Choice> named = PlayWithAndWithoutNames(FrontEndPlan(), {"--fixed-step"});
    for (const char* entry : {"Start", "Exit", "Options", "Subtitles on", "Back"})
        EXPECT_GE(Count(named, entry), 1) << entry;
    const std::vector<Choice> rows = PlayWithAndWithoutNames(FrontEndRowsPlan(), {"--fixed-step"});
    EXPECT_GE(Count(rows, "Options"), 1);
}

TEST(MenuPadInGameWithoutNames, ItTakesWhatItTakesWithNamesInTheSameFrames)
{
    const std::vector<Choice> named = PlayWithAndWithoutNames(InGamePlan(), kInGameArgs);
    for (const char* entry : kInGameEntries)
        EXPECT_GE(Count(named, entry), 1) << entry;
    EXPECT_GE(Count(named, "Exit"), 1);
    const std::vector<Choice> rows = PlayWithAndWithoutNames(InGameRowsPlan(), kInGameRowsArgs);
    EXPECT_GE(Count(rows, "Everyone"), 1);
}
