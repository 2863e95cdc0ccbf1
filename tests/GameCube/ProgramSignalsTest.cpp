// SIGINT (Ctrl-C) and SIGTERM end a run of the game in order, as Escape does: the run says its last
// lines, the dialog log's counts of repeated reports among them, and exits as after any orderly
// end. And a test program signalled while one of its tests runs the game (the program, or the game
// in a forked child of the test program, a suite's process in between when the run spans suites)
// ends with every process it started, within a few seconds, and leaves no folder. The probe suites
// are what the signalled runs select; they exist only in the runs that ask for them
// (VEK_GAME_RUN_PROBE), so they are no tests of their own.
#include <gtest/gtest.h>

#include <signal.h>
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

// Waits for the run's end until the deadline, then kills it: its exit status, -1 when it did not
// exit (killed).
int StatusWithin(pid_t program, Clock::time_point deadline)
{
    for (siginfo_t ended = {}; Clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        if (waitid(P_PID, id_t(program), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == program)
            return ProgramStatus(program);
    kill(program, SIGKILL);
    ProgramStatus(program);
    return -1;
}
} // namespace

TEST(ProgramSignals, EndTheGameInOrderWithItsRepeatedReportsSaid)
{
    std::string level = damaged::SampleFile(damaged::kArenaFile);
    ASSERT_TRUE(LeaveTheBrainFolder(level));
    DiscFolder disc;
    damaged::CopyWithFile(disc, damaged::kArenaFile, level);
    const std::string pad = (TestDataFolder() / "GameCube/ArenaLongPlay.pad").string();
    for (const int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(strsignal(signal));
        const std::string name = std::string("signalled-") + std::to_string(signal);
        const pid_t game = StartProgram("--disc '" + disc.Root().string() + "' --level arena.gcx --pad '" + pad +
                                            "' --fixed-step=0.1 --frames 100000",
                                        name);
        ASSERT_GT(game, 0);
        EXPECT_TRUE(WaitForLogLine(name + ".out", kLevelPlays, Clock::now() + std::chrono::minutes(2)));
        kill(game, signal);
        EXPECT_EQ(StatusWithin(game, Clock::now() + std::chrono::minutes(1)), 0);
        const std::vector<std::string> log = ProgramLog(name);
        const auto said = [&log](const std::string& begins) {
            return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(begins, 0) == 0; });
        };
        EXPECT_EQ(said("DCMain: Signal " + std::to_string(signal) + " ends the run"), 1);
        EXPECT_EQ(said("DCMain: Game over"), 1);
        EXPECT_EQ(said(kBrainRefused), 1);
        EXPECT_EQ(said(std::string("Repeated 1 times after the first: ") + kBrainRefused), 1);
    }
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
