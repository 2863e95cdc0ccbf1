// SIGINT (Ctrl-C), SIGTERM and SIGHUP end a run of the game in order, as Escape does: the run says
// its last lines, the dialog log's counts of repeated reports among them, writes every frame image
// whole and halts, and then the program ends by the signal. A run killed as it writes its images
// leaves none cut short under a frame's name. And a test program signalled while one of its tests
// runs the game (the program, or the game in a forked child of the test program, a suite's process
// in between when the run spans suites) ends with every process it started, within a few seconds,
// and leaves no folder. The probe suites are what the signalled runs select; they exist only in the
// runs that ask for them (VEK_GAME_RUN_PROBE), so they are no tests of their own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/GameCube/DamagedDataSupport.h"
#include "tests/GameCube/GXBackEndTestSupport.h"
#include "tests/GameCube/ProgramRunSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/ChildRun.h"
#include "tests/support/StartedTestProgram.h"

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kGameRunProbe = "VEK_GAME_RUN_PROBE";
constexpr const char* kProbeLine = "game-probe ";
// The probes' game: far longer than a run takes to be signalled once its level is in place.
const std::vector<std::string> kProbeGame = {"--level", "sample.gcx", "--fixed-step=0.1", "--frames", "100000"};
// The line a run logs once its level is loaded and it plays on.
constexpr const char* kLevelPlays = "GameState::Level_Init()";

// Waits until the file holds a line that begins with the text; false at the deadline.
bool WaitForLogLine(const fs::path& file, const std::string& begins, Clock::time_point deadline)
{
    for (;; std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    {
        std::ifstream log(file);
        for (std::string line; std::getline(log, line);)
            if (line.rfind(begins, 0) == 0)
                return true;
        if (Clock::now() > deadline)
            return false;
    }
}

// Tells the run where the probe's game logs, then plays it until the run is signalled: the game
// run by the program, or in a forked child of the test program.
void ProbeGameRun(const std::string& suite)
{
    std::printf("%s%s\n", kProbeLine, fs::absolute("probe.out").c_str());
    std::fflush(stdout);
    if (suite == "GameRunProbeProgram")
    {
        std::string args;
        for (const std::string& arg : kProbeGame)
            args += " " + arg;
        RunProgram(args, "probe");
        return;
    }
    LinesOfAChildRun("probe.lines", [](std::vector<std::string>&) {
        std::fflush(stdout);
        ActorTraceRunner runner;
        return std::freopen("probe.out", "w", stdout) && runner.Run(kProbeGame);
    });
}

const bool kGameRunProbesRegistered =
    RegisterProbes(kGameRunProbe, {"GameRunProbeProgram", "GameRunProbeChild"}, "PlaysUntilSignalled", &ProbeGameRun);

// The processes of the group that have not ended (one ended but not yet reaped has ended).
std::vector<int> LiveProcessesOfGroup(pid_t group)
{
    std::vector<int> live;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat;
        std::getline(std::ifstream(entry.path() / "stat"), stat);
        // After the name in brackets: the state, the parent and the group.
        const std::size_t named = stat.rfind(')');
        std::istringstream fields(named == std::string::npos ? "" : stat.substr(named + 1));
        char state = 0;
        int parent = 0, memberOf = 0;
        if (fields >> state >> parent >> memberOf && memberOf == group && state != 'Z' && state != 'X')
            live.push_back(std::stoi(name));
    }
    return live;
}

// The game run on a copy of the data set where both brain names of the arena leave the brain
// folder: the level plays without the brains, and the report of a name refused comes twice as it
// loads, so the end of the run says it came once again.
constexpr const char* kBrainRefused = "Warning: Resource name leaves its folder";

bool LeaveTheBrainFolder(std::string& level)
{
    for (const char* brain : {"companion.brn", "enemy.brn"})
    {
        const std::vector<std::size_t> at = damaged::PlacesOf(level, brain);
        if (at.size() != 1)
            return false;
        level[at[0]] = '/';
    }
    return true;
}

// Waits for the run's end until the deadline, then kills it: its wait status.
int WaitStatusWithin(pid_t program, Clock::time_point deadline)
{
    for (siginfo_t ended = {}; Clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        if (waitid(P_PID, id_t(program), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == program)
            return endingsignals::WaitPassingSignals(program);
    kill(program, SIGKILL);
    return endingsignals::WaitPassingSignals(program);
}

// Success when the wait status is that of a process the signal ended.
testing::AssertionResult EndedBy(int status, int signal)
{
    if (WIFSIGNALED(status) && WTERMSIG(status) == signal)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "wait status " << status << ", not an end by " << strsignal(signal);
}

// Whether the pattern of the frames' names, frame*.png, matches the name.
bool NamedAsAFrame(const std::string& name)
{
    return name.rfind("frame", 0) == 0 && name.size() >= 9 && name.compare(name.size() - 4, 4, ".png") == 0;
}

// A temporary an image is written under until whole: hidden, ending in ".part".
bool IsTemporary(const std::string& name)
{
    return name[0] == '.' && name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
}

// Success when every file named as a frame in the folder reads whole as a frame image (libpng
// checks each chunk's CRC and the compressed stream, through the last chunk), there are images, and
// the folder holds nothing else but, where temporaries are allowed, hidden ones (".<name>.part").
testing::AssertionResult ImagesWhole(const fs::path& folder, bool bTemporariesAllowed)
{
    testing::AssertionResult result = testing::AssertionSuccess();
    const std::vector<fs::path> files = FrameFiles(folder);
    if (std::none_of(files.begin(), files.end(), [](const fs::path& f) { return NamedAsAFrame(f.filename()); }))
        result = testing::AssertionFailure() << "no frame image in " << folder;
    for (const fs::path& file : files)
    {
        const std::string name = file.filename().string();
        std::vector<std::uint8_t> rgb;
        if (NamedAsAFrame(name) ? ReadFrameImage(file, rgb) : bTemporariesAllowed && IsTemporary(name))
            continue;
        if (result)
            result = testing::AssertionFailure();
        result << "\n  " << name << (NamedAsAFrame(name) ? " does not read whole" : " is no frame image");
    }
    return result;
}

// Waits until the folder holds the number of files named as frames; false at the deadline.
bool WaitForImages(const fs::path& folder, int images, Clock::time_point deadline)
{
    for (;; std::this_thread::sleep_for(std::chrono::milliseconds(5)))
    {
        std::error_code error;
        int named = 0;
        for (const fs::directory_entry& file : fs::directory_iterator(folder, error))
            named += NamedAsAFrame(file.path().filename());
        if (named >= images)
            return true;
        if (Clock::now() > deadline)
            return false;
    }
}

// Room for a file the game writes: its first frame image (the level's loading, which shows nothing)
// and its log fit, and the first image of the level does not.
constexpr rlim_t kFileRoom = 32 * 1024;

// Limits the size of the files the game writes, as a disk that fills does, with the limit's signal
// left to end it as it writes past the limit, and no core file.
void LimitFileSize()
{
    const rlimit room = {kFileRoom, kFileRoom}, none = {0, 0};
    setrlimit(RLIMIT_FSIZE, &room);
    setrlimit(RLIMIT_CORE, &none);
    signal(SIGXFSZ, SIG_DFL);
}
} // namespace

TEST(ProgramSignals, EndTheGameInOrderWithItsRepeatedReportsSaidThenTheProgramBySignal)
{
    std::string level = damaged::SampleFile(damaged::kArenaFile);
    ASSERT_TRUE(LeaveTheBrainFolder(level));
    DiscFolder disc;
    damaged::CopyWithFile(disc, damaged::kArenaFile, level);
    const std::string pad = (TestDataFolder() / "GameCube/ArenaLongPlay.pad").string();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        const std::string name = std::string("signalled-") + std::to_string(signal);
        const pid_t game = StartProgram("--disc '" + disc.Root().string() + "' --level arena.gcx --pad '" + pad +
                                            "' --fixed-step=0.1 --frames 100000 --frames-out " + name + "-frames",
                                        name);
        ASSERT_GT(game, 0);
        EXPECT_TRUE(WaitForLogLine(name + ".out", kLevelPlays, Clock::now() + std::chrono::minutes(2)));
        kill(game, signal);
        EXPECT_TRUE(EndedBy(WaitStatusWithin(game, Clock::now() + std::chrono::minutes(1)), signal));
        const std::vector<std::string> log = ProgramLog(name);
        const auto said = [&log](const std::string& begins) {
            return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(begins, 0) == 0; });
        };
        EXPECT_EQ(said("DCMain: Signal " + std::to_string(signal) + " ends the run"), 1);
        EXPECT_EQ(said("DCMain: Game over"), 1);
        EXPECT_EQ(said(kBrainRefused), 1);
        EXPECT_EQ(said(std::string("Repeated 1 times after the first: ") + kBrainRefused), 1);
        std::ifstream err(name + ".err");
        std::string halt;
        EXPECT_TRUE(std::getline(err, halt) && halt == "main:105: Thanks for playing") << halt;
        EXPECT_TRUE(ImagesWhole(name + "-frames", false));
    }
}

// A run ended as it writes its frame images, killed at several moments or ended by the limit on
// the size of its files part-way through an image (as a disk that fills, SIGXFSZ), leaves no image
// cut short under a frame's name: every frame*.png reads whole; the one image cut short is a
// hidden temporary.
TEST(ProgramSignals, ARunKilledAsItWritesLeavesNoFrameImageCutShort)
{
    const struct
    {
        const char* what;
        int imagesOnDisk; // the kill waits for them
        void (*prepare)();
        int endedBy;
    } cases[] = {
        {"killed once the first image is on disk", 1, nullptr, SIGKILL},
        {"killed once the fourth is", 4, nullptr, SIGKILL},
        {"killed once the ninth is", 9, nullptr, SIGKILL},
        {"ended by the file size limit within the first image of the level", 0, &LimitFileSize, SIGXFSZ},
    };
    int nCase = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = "killed-" + std::to_string(nCase++);
        const fs::path folder = name + "-frames";
        const pid_t game = StartProgram("--level sample.gcx --fixed-step=0.1 --frames 100000 --frames-out " +
                                            folder.string(),
                                        name, c.prepare);
        ASSERT_GT(game, 0);
        if (c.imagesOnDisk)
        {
            EXPECT_TRUE(WaitForImages(folder, c.imagesOnDisk, Clock::now() + std::chrono::minutes(2)));
            kill(game, SIGKILL);
        }
        EXPECT_TRUE(EndedBy(WaitStatusWithin(game, Clock::now() + std::chrono::minutes(2)), c.endedBy));
        EXPECT_TRUE(ImagesWhole(folder, true));
        if (c.endedBy == SIGXFSZ) // an image, not the log, met the limit
        {
            const std::vector<fs::path> files = FrameFiles(folder);
            EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const fs::path& f) { return IsTemporary(f.filename()); }),
                      1);
        }
    }
}

// A test program started ignoring SIGINT and SIGHUP (a background job, under nohup) still starts
// the game taking them as a shell starts it: the test that ends the game by each passes.
TEST(ProgramSignals, ReachTheGameOfATestProgramStartedIgnoringThem)
{
    const RunFolders folders("ignoring");
    StartedTestProgram started =
        StartTestProgram({"--gtest_filter=ProgramSignals.EndTheGameInOrder*"}, {}, folders.from, folders.temp, false,
                         {SIGINT, SIGHUP});
    ASSERT_GT(started.pid, 0);
    std::string pending, line, output;
    const auto deadline = Clock::now() + std::chrono::minutes(10);
    while (NextLine(started.out, pending, line, deadline))
        output += line + "\n";
    if (Clock::now() > deadline)
        kill(started.pid, SIGKILL);
    const int status = EndOf(started);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

TEST(ProgramSignals, EndATestProgramWithEveryGameRunItStarted)
{
    const struct
    {
        const char* filter;
        int signal;
    } runs[] = {
        {"GameRunProbeProgram.*", SIGINT},
        {"GameRunProbeProgram.*", SIGTERM},
        {"GameRunProbeChild.*", SIGTERM},
        {"GameRunProbe*", SIGINT}, // each suite in a process of its own: the game is the program's
    };
    int nCase = 0;
    for (const auto& run : runs)
    {
        SCOPED_TRACE(std::string(run.filter) + " " + strsignal(run.signal));
        const RunFolders folders("game-run-" + std::to_string(nCase++));
        StartedTestProgram started = StartTestProgram({std::string("--gtest_filter=") + run.filter},
                                                      {std::string(kGameRunProbe) + "=1"}, folders.from,
                                                      folders.temp, true);
        ASSERT_GT(started.pid, 0);
        const pid_t group = started.pid;
        std::string pending, line, output;
        const auto deadline = Clock::now() + std::chrono::minutes(2);
        while (NextLine(started.out, pending, line, deadline) && line.rfind(kProbeLine, 0) != 0)
            output += line + "\n";
        const bool bProbed = line.rfind(kProbeLine, 0) == 0;
        EXPECT_TRUE(bProbed) << output;
        EXPECT_TRUE(bProbed && WaitForLogLine(line.substr(std::strlen(kProbeLine)), kLevelPlays, deadline));
        kill(started.pid, run.signal);
        const auto ending = Clock::now() + std::chrono::seconds(10);
        while (!LiveProcessesOfGroup(group).empty() && Clock::now() < ending)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::vector<int> left = LiveProcessesOfGroup(group);
        EXPECT_TRUE(left.empty()) << left.size() << " processes run on, " << left[0] << " among them";
        if (!left.empty())
            kill(-group, SIGKILL);
        const int status = EndOf(started);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == run.signal) << "status " << status;
        EXPECT_TRUE(fs::is_empty(folders.temp));
        EXPECT_TRUE(fs::is_empty(folders.from));
    }
}
