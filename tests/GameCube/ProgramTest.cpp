#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Console/DEMOWindow.h"
#include "tests/GameCube/PackEntryDamage.h"
#include "tests/GameCube/ProgramRunSupport.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/TestPaths.h"

namespace
{
namespace fs = std::filesystem;

struct Outcome
{
    int status;
    std::vector<std::string> out; // standard output, line by line (the log)
    std::string err;
};

// Runs the game program with the arguments; each test names its own output files.
Outcome RunGame(const std::string& args)
{
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    Outcome outcome;
    outcome.status = RunProgram(args, name);
    outcome.out = ProgramLog(name);
    std::ostringstream text;
    text << std::ifstream(name + ".err").rdbuf();
    outcome.err = text.str();
    return outcome;
}

// The names of the images in a frame folder, sorted.
std::vector<std::string> FrameImages(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::path& file : FrameFiles(folder))
        names.push_back(file.filename().string());
    return names;
}

// Whether the lines hold lines that begin with each of the wanted texts, in that order (others
// may come between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    std::size_t at = 0;
    for (const std::string& want : wanted)
    {
        while (at < lines.size() && lines[at].rfind(want, 0) != 0)
            ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing, or out of order: \"" << want << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}
}

TEST(Program, RunsOnTheSampleDataSetAndEndsInOrder)
{
    fs::remove_all("sample-frames");
    const Outcome run = RunGame("--frames 4 --fixed-step --frames-out sample-frames"); // the default disc
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(InOrder(run.out, {"Hi! I'm before static initializers!!", "Archive::Open:   Version:19",
                                  "Adding resource file \\Resources\\Sample.pak ... OK", "Loaded Texture 'font.s3t'",
                                  "Using default font support", "GCInput::Initialise",
                                  "GameState_Initialise", "Current animation project set to 'AnimProject.vkf' (relative)",
                                  "Archive::Open:   Version:157", "GameState_Shutdown", "DCMain: Game over",
                                  "GCInput::Shutdown", "WorkerThread::ThreadProc: Ending, Bye!"}));
    // At system start the entry names, the menu item file and the loading messages, then the
    // front end's menu scene, are read whole.
    EXPECT_TRUE(InOrder(run.out, {"GameState_Initialise", "Archive::Open:   Version:1  Size:",
                                  "Archive::Open:   Version:7  Size:", "Archive::Open:   Version:1  Size:",
                                  "Archive::Open:   Version:182  Size:", "GameState_Shutdown"}));
    EXPECT_FALSE(InOrder(run.out, {"Menu item file"}));
    EXPECT_FALSE(InOrder(run.out, {"Unreleased resources!  List follows:"}));
    EXPECT_EQ(run.err, "main:105: Thanks for playing\n");
    EXPECT_EQ(FrameImages("sample-frames"), (std::vector<std::string>{"frame00000.png", "frame00001.png",
                                                                      "frame00002.png", "frame00003.png"}));
}

// --frames counts presented frames, so n frames give n images also when a level is loaded first
// (its loading counts a frame that presents nothing).
TEST(Program, NFramesGiveNImagesWithOrWithoutALevel)
{
    for (const char* level : {"", "--level sample.gcx "})
    {
        SCOPED_TRACE(level);
        fs::remove_all("counted-frames");
        const Outcome run = RunGame(std::string(level) + "--frames 3 --fixed-step --frames-out counted-frames");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(FrameImages("counted-frames"),
                  (std::vector<std::string>{"frame00000.png", "frame00001.png", "frame00002.png"}));
        // Neither the level nor the menu scene has a light-map file, which they may lack: unsaid.
        EXPECT_FALSE(InOrder(run.out, {"FileArchiveStream: Failed to open"}));
        // Every animation a state plays can be entered.
        EXPECT_EQ(std::count_if(run.out.begin(), run.out.end(),
                                [](const std::string& line) { return line.find(" cannot be entered: ") != std::string::npos; }),
                  0);
    }
}

// The frames are written while the next ones are drawn; a frame that cannot be written ends the
// writing and the run as failed: the log names the image and why, no later frame is written, and
// the run shuts down in order and halts with the same reason.
TEST(Program, AFrameImageThatCannotBeWrittenEndsTheRunAsFailed)
{
    const struct
    {
        const char* what;
        const char* blocked; // the image that cannot be written
        void (*block)(const fs::path& image);
        int error;
        std::vector<std::string> written; // what the folder holds at the end
    } cases[] = {
        {"a full disk", "frame00000.png", [](const fs::path& image) { fs::create_symlink("/dev/full", image); }, ENOSPC,
         {"frame00000.png"}},
        {"a folder where the third image goes", "frame00002.png",
         [](const fs::path& image) { fs::create_directories(image); }, EISDIR,
         {"frame00000.png", "frame00001.png", "frame00002.png"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all("blocked-frames");
        fs::create_directories("blocked-frames");
        c.block(fs::path("blocked-frames") / c.blocked);
        const Outcome run = RunGame("--level sample.gcx --fixed-step=0.1 --frames 5 --frames-out blocked-frames");
        const std::string image = "blocked-frames/" + std::string(c.blocked);
        const std::string reason = std::strerror(c.error);
        const std::string failure = "the frame image " + image + " could not be written: " + reason;
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "main:105: Stopped: " + failure + "\n");
        // Known as the run goes on or only as it ends, the failure is logged before the game's last word.
        EXPECT_TRUE(InOrder(run.out, {"GameState_Initialise",
                                      "DEMO: cannot write the frame image " + image + ": " + reason +
                                          "; no more frames are written",
                                      "DCMain: Game stopped: " + failure}));
        EXPECT_TRUE(InOrder(run.out, {"GameState_Shutdown", "DCMain: Game stopped: " + failure}));
        EXPECT_EQ(FrameImages("blocked-frames"), c.written);
    }
    EXPECT_TRUE(fs::is_directory("blocked-frames/frame00002.png"));
}

TEST(Program, WithoutAGameFileItRunsOnTheDefaults)
{
    DiscFolder disc;
    fs::copy(SampleDataFolder(), disc.Root(), fs::copy_options::recursive);
    fs::remove(disc.Root() / "Games/tessary.gam");
    const Outcome run = RunGame("--disc '" + disc.Root().string() + "' --frames 3 --fixed-step");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(InOrder(run.out, {"Hi! I'm before static initializers!!",
                                  "Game file \\Games\\tessary.gam could not be used: the defaults are in force",
                                  "GameState_Initialise", "GameState_Shutdown", "DCMain: Game over"}));
    EXPECT_EQ(run.err, "main:105: Thanks for playing\n");
}

// A disc without the game's data starts, names what it lacks, and ends as failed: the front end
// cannot be shown without its menu files.
TEST(Program, AnEmptyDiscEndsAsFailed)
{
    DiscFolder disc;
    const Outcome run = RunGame("--disc '" + disc.Root().string() + "' --frames 3 --fixed-step");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(InOrder(run.out, {"Hi! I'm before static initializers!!", "GameState_Initialise",
                                  "Menu item file \\Menu\\MenuItems.gmu could not be used: it cannot be opened",
                                  "Menu file \\Menu\\IntroMenu.gmu cannot be shown: the menu has no items",
                                  "GameState_Shutdown", "DCMain: Game stopped: the menu could not be shown"}));
    EXPECT_EQ(run.err, "main:105: Stopped: the menu could not be shown\n");
}

// A level the disc does not hold is named in the log with the levels it has, and the run ends as
// failed; the name's letter case does not matter, as on the disc.
TEST(Program, ALevelTheDiscLacksIsNamedWithTheLevelsItHas)
{
    const Outcome run = RunGame("--level nosuch.gcx --frames 3 --fixed-step");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(InOrder(run.out, {"Game::Level_Load \\Graphics\\Levels\\nosuch.gcx",
                                  "Level \\Graphics\\Levels\\nosuch.gcx is not on the disc; its levels: arena.GCX, sample.GCX",
                                  "DCMain: Game stopped: the level could not be loaded"}));
    EXPECT_EQ(run.err, "main:105: Stopped: the level could not be loaded: level \\Graphics\\Levels\\nosuch.gcx is not on "
                       "the disc\n");
    DiscFolder empty;
    fs::copy(SampleDataFolder(), empty.Root(), fs::copy_options::recursive);
    fs::remove(empty.Root() / "Graphics/Levels/sample.GCX");
    fs::remove(empty.Root() / "Graphics/Levels/arena.GCX");
    const Outcome none = RunGame("--disc '" + empty.Root().string() + "' --level sample.gcx --frames 3 --fixed-step");
    EXPECT_TRUE(InOrder(none.out, {"Level \\Graphics\\Levels\\sample.gcx is not on the disc; its levels: none"}));
    EXPECT_EQ(RunGame("--level SAMPLE.gcx --frames 1 --fixed-step").status, 0);
}

// A sound level under a long name: the scene reads a path of 255 characters at most (the scene
// folder's 17 and a name of 238), and refuses a longer one naming it and why. The names of 239 to
// 242 characters were refused with no reason, the longer ones said not to be on the disc.
TEST(Program, ALevelPathLongerThanTheGameReadsIsRefusedWithTheReason)
{
    DiscFolder disc;
    fs::copy(SampleDataFolder(), disc.Root(), fs::copy_options::recursive);
    const std::string folder = "\\Graphics\\Levels\\";
    for (const std::size_t length : {238u, 239u, 242u, 243u, 255u})
    {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'a') + ".GCX";
        fs::copy_file(disc.Root() / "Graphics/Levels/sample.GCX", disc.Root() / "Graphics/Levels" / name);
        const Outcome run =
            RunGame("--disc '" + disc.Root().string() + "' --level " + name + " --frames 2 --fixed-step");
        fs::remove(disc.Root() / "Graphics/Levels" / name);
        const std::string path = folder + name;
        if (length == 238)
        {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(InOrder(run.out, {"Game::Level_Load " + path, "GameState::Level_Init()"}));
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "main:105: Stopped: the level could not be loaded: level file " + path +
                               " could not be used: its path is " + std::to_string(path.size()) +
                               " characters long, more than the 255 the game reads\n");
        EXPECT_TRUE(InOrder(run.out, {"Level file " + path + " could not be used: its path is"}));
        EXPECT_FALSE(InOrder(run.out, {"Level " + path + " is not on the disc"}));
    }
}

TEST(Program, AMissingDiscFolderIsAClearError)
{
    const Outcome run = RunGame("--disc no-such-folder --frames 3");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vek: cannot read the disc folder 'no-such-folder'\n");
    EXPECT_TRUE(InOrder(run.out, {"Hi! I'm before static initializers!!"}));
    EXPECT_FALSE(InOrder(run.out, {"GameState_Initialise"}));
}

TEST(Program, AnUnusablePadScriptOrImageFolderIsAClearError)
{
    std::ofstream("not-a-folder") << "a file";
    const struct
    {
        std::string args;
        std::string err;
    } cases[] = {
        {"--pad no-such.pad", "vek: cannot use the pad script 'no-such.pad'\n"},
        {"--frames-out not-a-folder/frames", "vek: cannot make the image folder 'not-a-folder/frames'\n"},
    };
    for (const auto& c : cases)
    {
        const Outcome run = RunGame(c.args + " --frames 3 --fixed-step");
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(InOrder(run.out, {"GameState_Initialise"})) << c.args;
    }
}

// SDL's dummy video driver needs no display: the window opens, shows the frames and the run
// ends in order at the frame limit. A build without SDL2 says the option was not built.
TEST(Program, TheWindowShowsTheRunOrSaysItWasNotBuilt)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const Outcome run = RunGame("--window --frames 3 --fixed-step");
    unsetenv("SDL_VIDEODRIVER");
    if (DEMOWindowBuilt())
    {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "main:105: Thanks for playing\n");
    }
    else
    {
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("--window: this build has no window"), std::string::npos) << run.err;
    }
}

// Without a display the window cannot be shown: the run ends before its first frame with status 2
// and says why, rather than showing nothing and ending as if all went well.
TEST(Program, WithoutADisplayTheWindowIsRefused)
{
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* value = std::getenv(name))
            kept.push_back({name, value});
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        unsetenv(name);
    const Outcome run = RunGame("--window --frames 3 --fixed-step");
    for (const auto& [name, value] : kept)
        setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(InOrder(run.out, {"GameState_Initialise"}));
    const std::string why = DEMOWindowBuilt() ? "vek: --window: there is no display to show it on"
                                              : "vek: --window: this build has no window";
    EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
}

// What the dynamic loader reports of the files it loads for a run of the program (and the shell
// that starts it), and the run's outcome.
struct LoadedFiles
{
    Outcome run;
    std::string files;
};
LoadedFiles RunReportingLoadedFiles(const std::string& args)
{
    const fs::path folder = fs::absolute("loader-report");
    fs::remove_all(folder);
    fs::create_directory(folder);
    setenv("LD_DEBUG", "files", 1);
    setenv("LD_DEBUG_OUTPUT", (folder / "files").c_str(), 1); // one file per process
    LoadedFiles result{RunGame(args), {}};
    unsetenv("LD_DEBUG_OUTPUT");
    unsetenv("LD_DEBUG");
    for (const fs::directory_entry& file : fs::directory_iterator(folder))
    {
        std::ostringstream text;
        text << std::ifstream(file.path()).rdbuf();
        result.files += text.str();
    }
    return result;
}

// The window library is loaded only for --window: a headless run loads no SDL2, a windowed one
// does.
TEST(Program, OnlyAWindowedRunLoadsTheWindowLibrary)
{
    const LoadedFiles headless = RunReportingLoadedFiles("--frames 1 --fixed-step");
    EXPECT_EQ(headless.run.status, 0) << headless.run.err;
    ASSERT_NE(headless.files.find("file="), std::string::npos) << "the loader reported nothing";
    EXPECT_EQ(headless.files.find("libSDL2"), std::string::npos);
    if (!DEMOWindowBuilt())
        return;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const LoadedFiles windowed = RunReportingLoadedFiles("--window --frames 1 --fixed-step");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(windowed.run.status, 0) << windowed.run.err;
    EXPECT_NE(windowed.files.find("libSDL2"), std::string::npos);
}

TEST(Program, HelpDescribesTheCommandLine)
{
    const Outcome run = RunGame("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(InOrder(run.out, {"Usage: vek [options]", "  --window", "Keys of the window (controller port 0):",
                                  "  arrow keys   main stick", "  Z or space   A: jump", "  V            Y: open the in-game menu",
                                  "  X            B: lock-on", "  Escape       end the run",
                                  "SIGINT (Ctrl-C), SIGTERM and SIGHUP end the run in order", "Exit status:"}));
    const Outcome bad = RunGame("--frames");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "vek: --frames needs a value\nTry 'vek --help'.\n");
}

namespace
{
// A damage done to one file of a copy of the sample data set.
struct DataDamage
{
    const char* file; // relative to the disc folder
    const char* what;
    void (*damage)(std::string& bytes);
    std::vector<std::string> lines; // what the log must say about it, in order among the run's lines
    bool bMenuLost = false;         // the front end cannot be shown: the run ends as failed
    bool bLevel = false;            // the run starts the sample level
};

// The AI general-data version word of the version-19 game file written for the sample data set:
// after it come 5 command bytes, 3 distances, 31 names of 40 bytes, 31 mapping words, 2 flag words
// and 34 bytes of preferences.
constexpr std::size_t kAIVersionWordFromTheEnd = 4 + 5 + 12 + 31 * 40 + 31 * 4 + 8 + 34;

const char* const kGameFileRefused = "Game file \\Games\\tessary.gam could not be used: the defaults are in force";

const char* const kNoItems = "Menu file \\Menu\\IntroMenu.gmu cannot be shown: the menu has no items";
const char* const kNames = "Text/English/MenuItemText.txmi";
const char* const kMessages = "Text/English/LoadMessages.txmi";

// The line naming a text table that could not be used.
std::string TableRefused(const char* file, const char* reason)
{
    std::string path = "\\" + std::string(file);
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Text table " + path + " could not be used: " + reason + "; its strings are not shown";
}

// The sample character's run animation in the pack with 52 bytes zeroed from byte 91: all fall in
// its one anchor event, which is left with no entry flag (nor window, nor the feet's anchor). It
// reads whole, but no transition can enter it: the character never runs.
void ZeroTheRunsAnchor(std::string& pack)
{
    packdamage::DamageEntry(pack, "graphics\\entities\\projects\\animations\\sample\\run.anm",
                            [](std::string& anm) { anm.replace(91, 52, 52, '\0'); });
}
const char* const kRunNotEntered = "Animation \\Graphics\\Entities\\Projects\\Animations\\Sample\\run.anm cannot be "
                                   "entered: its anchor events offer no entry; no transition enters the states that play it";

const char* const kProjectFile = "Graphics/Entities/Projects/AnimProject.vkf";
const char* const kProjectRefused = "Animation project '\\Graphics\\Entities\\Projects\\AnimProject.vkf' not loaded";

const DataDamage kDamages[] = {
    {"Games/tessary.gam", "cut short", [](std::string& b) { b.resize(b.size() / 2); },
     {kGameFileRefused, "GameState_Initialise"}},
    {"Games/tessary.gam", "foreign magic", [](std::string& b) { b[0] = 'X'; }, {kGameFileRefused, "GameState_Initialise"}},
    {"Games/tessary.gam", "read short", [](std::string& b) { b[b.size() - kAIVersionWordFromTheEnd] = 2; },
     {kGameFileRefused, "GameState_Initialise"}},
    {"Resources/GameCube.cfg", "no line end", [](std::string& b) { b.pop_back(); },
     {"Warning: the last line of \\Resources\\GameCube.cfg has no line end; \"Sample.pak\" is not used",
      "GameState_Initialise"}},
    {"Resources/GameCube.cfg", "empty", [](std::string& b) { b.clear(); },
     {"Warning: \\Resources\\GameCube.cfg lists no resource pack", "GameState_Initialise"}},
    {"Resources/Sample.pak", "cut inside its payload", [](std::string& b) { b.resize(b.size() - 5); },
     {"Resource file \\Resources\\Sample.pak is damaged", "GameState_Initialise"}},
    // The project is read as the game starts its system: from the start-up state on.
    {kProjectFile, "cut to nothing", [](std::string& b) { b.clear(); }, {"GameState_Initialise", kProjectRefused}},
    {kProjectFile, "cut inside its header", [](std::string& b) { b.resize(11); }, {"GameState_Initialise", kProjectRefused}},
    {kProjectFile, "cut after its header", [](std::string& b) { b.resize(12); }, {"GameState_Initialise", kProjectRefused}},
    // The archive names what it refuses.
    {kProjectFile, "foreign magic", [](std::string& b) { b[0] = 'X'; },
     {"GameState_Initialise", "Error: Wrong Magic in Archive", kProjectRefused}},
    {kProjectFile, "a newer version", [](std::string& b) { b[4] = char(158); },
     {"GameState_Initialise", "Error: Unsupported Version in Archive", kProjectRefused}},
    // The item file is read at system start, before the front end's menu scene; without its
    // definitions the front end cannot be shown.
    {"Menu/MenuItems.gmu", "cut short", [](std::string& b) { b.resize(b.size() - 30); },
     {"GameState_Initialise",
      "Menu item file \\Menu\\MenuItems.gmu could not be used: it is cut short; the menu has no items",
      "Archive::Open:   Version:182  Size:", kNoItems},
     true},
    {"Menu/MenuItems.gmu", "cut to 4 bytes", [](std::string& b) { b.resize(4); },
     {"Menu item file \\Menu\\MenuItems.gmu could not be used: it is cut short; the menu has no items", kNoItems},
     true},
    {"Menu/MenuItems.gmu", "empty", [](std::string& b) { b.clear(); },
     {"Menu item file \\Menu\\MenuItems.gmu could not be used: it is empty; the menu has no items", kNoItems},
     true},
    {"Menu/IntroMenu.gmu", "empty", [](std::string& b) { b.clear(); },
     {"Menu file \\Menu\\IntroMenu.gmu could not be used: it is empty; the menu has no pages"},
     true},
    {"Menu/IntroMenu.gmu", "cut short", [](std::string& b) { b.resize(b.size() / 2); },
     {"Menu file \\Menu\\IntroMenu.gmu could not be used: it is cut short; the menu has no pages"},
     true},
    // The text tables are read at system start; without them the names and messages are not shown.
    {kNames, "empty", [](std::string& b) { b.clear(); }, {"GameState_Initialise", TableRefused(kNames, "it is empty")}},
    {kNames, "cut inside its header", [](std::string& b) { b.resize(6); }, {TableRefused(kNames, "it is cut short")}},
    {kNames, "cut after its counts", [](std::string& b) { b.resize(24); }, {TableRefused(kNames, "it is cut short")}},
    {kNames, "cut by one byte", [](std::string& b) { b.pop_back(); }, {TableRefused(kNames, "it is cut short")}},
    {kMessages, "empty", [](std::string& b) { b.clear(); }, {TableRefused(kMessages, "it is empty")}},
    {kMessages, "cut in half", [](std::string& b) { b.resize(b.size() / 2); }, {TableRefused(kMessages, "it is cut short")}},
    // The level's character reads its animations as the level is loaded.
    {"Resources/Sample.pak", "the run animation's anchor zeroed", ZeroTheRunsAnchor,
     {"Game::Level_Load \\Graphics\\Levels\\sample.gcx", kRunNotEntered}, false, true},
};
}

// The program on damaged copies of the sample data set: each damage is named in the log, and the
// run still ends in order: as failed when the front end cannot be shown.
TEST(Program, DamagedDataIsNamedAndTheRunEndsInOrder)
{
    const fs::path sample = SampleDataFolder();
    for (const DataDamage& d : kDamages)
    {
        SCOPED_TRACE(std::string(d.file) + ", " + d.what);
        DiscFolder disc;
        fs::copy(sample, disc.Root(), fs::copy_options::recursive);
        std::ifstream in(disc.Root() / d.file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        ASSERT_FALSE(bytes.empty());
        d.damage(bytes);
        disc.File(d.file, bytes);
        const Outcome run =
            RunGame("--disc '" + disc.Root().string() + "' --frames 3 --fixed-step" + (d.bLevel ? " --level sample.gcx" : ""));
        EXPECT_EQ(run.status, d.bMenuLost ? 1 : 0) << run.err;
        std::vector<std::string> lines = d.lines;
        lines.insert(lines.end(), {"GameState_Shutdown", d.bMenuLost ? "DCMain: Game stopped: the menu could not be shown"
                                                                     : "DCMain: Game over"});
        EXPECT_TRUE(InOrder(run.out, lines));
        EXPECT_EQ(run.err, d.bMenuLost ? "main:105: Stopped: the menu could not be shown\n" : "main:105: Thanks for playing\n");
    }
}

// A level refused for damage ends the run, and the log says why, not only that it failed: the
// report the level's reader raised comes before the failure.
TEST(Program, ARefusedLevelsReasonReachesTheLog)
{
    const fs::path sample = SampleDataFolder();
    DiscFolder disc;
    fs::copy(sample, disc.Root(), fs::copy_options::recursive);
    const fs::path level = disc.Root() / "Graphics/Levels/sample.GCX";
    // Cut past the level's structure: the export table its offset 12 names is gone.
    fs::resize_file(level, fs::file_size(level) * 3 / 4);
    const Outcome run = RunGame("--disc '" + disc.Root().string() + "' --level sample.gcx --frames 3 --fixed-step");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(InOrder(run.out, {"Game::Level_Load \\Graphics\\Levels\\sample.gcx", "Error: ",
                                  "Specific_LoadLevel failed loading \\Graphics\\Levels\\sample.gcx",
                                  "DCMain: Game stopped: the level could not be loaded"}));
}
