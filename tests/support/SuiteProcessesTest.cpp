// A test program's run over several suites runs each suite in a process of its own, fails when one
// of them fails or dies and still runs the others; a run within one suite runs in the program's
// own process. Every run works in a scratch folder of its own under TMPDIR and leaves nothing
// behind, there or in the folder it was started from. The probe suites are what these runs select.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A probe's line: its suite, process and working folder; then it fails or dies when the run asks
// it to (VEK_SUITE_PROBE="fail <suite>" or "die <suite>").
void Probe(const std::string& suite)
{
    std::printf("probe %s %d %s\n", suite.c_str(), int(getpid()), fs::current_path().c_str());
    std::fflush(stdout);
    const char* asked = std::getenv("VEK_SUITE_PROBE");
    const std::string ask = asked ? asked : "";
    if (ask == "die " + suite)
        std::raise(SIGKILL);
    EXPECT_NE(ask, "fail " + suite);
}

struct ProbeLine
{
    std::string suite;
    int process;
    fs::path folder;
};

struct ProbeRun
{
    bool passed;
    std::string output;
    std::vector<ProbeLine> probes;
};

// Runs this program on the filter from the folder, with TMPDIR the temporary folder.
ProbeRun RunProbes(const std::string& filter, const std::string& ask, const fs::path& from, const fs::path& temp)
{
    const std::string command = "cd '" + from.string() + "' && TMPDIR='" + temp.string() + "' VEK_SUITE_PROBE='" +
                                ask + "' '" + fs::read_symlink("/proc/self/exe").string() + "' --gtest_filter='" +
                                filter + "' 2>&1";
    ProbeRun run;
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return {false, "could not be started", {}};
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, out))
        run.output += buffer;
    run.passed = pclose(out) == 0;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string tag;
        ProbeLine probe;
        if (words >> tag >> probe.suite >> probe.process >> probe.folder && tag == "probe")
            run.probes.push_back(probe);
    }
    return run;
}

const struct
{
    const char* filter;
    const char* ask;
    std::vector<std::string> suites; // the suites that ran, in order
    bool apart;                      // each in a process of its own
    bool passes;
} kRuns[] = {
    {"SuiteProbe*", "", {"SuiteProbeA", "SuiteProbeB"}, true, true},
    {"SuiteProbe*", "fail SuiteProbeA", {"SuiteProbeA", "SuiteProbeB"}, true, false},
    {"SuiteProbe*", "die SuiteProbeA", {"SuiteProbeA", "SuiteProbeB"}, true, false},
    {"SuiteProbeB.*:SuiteProbeA.*", "fail SuiteProbeB", {"SuiteProbeA", "SuiteProbeB"}, true, false},
    {"SuiteProbeA.*", "", {"SuiteProbeA"}, false, true},
    {"SuiteProbeA.*", "fail SuiteProbeA", {"SuiteProbeA"}, false, false},
};
} // namespace

TEST(SuiteProbeA, PassesFailsOrDiesAsAsked)
{
    Probe("SuiteProbeA");
}

TEST(SuiteProbeB, PassesFailsOrDiesAsAsked)
{
    Probe("SuiteProbeB");
}

TEST(SuiteProcesses, ARunOverSeveralSuitesRunsEachInAProcessOfItsOwnAndLeavesNothingBehind)
{
    int nCase = 0;
    for (const auto& expected : kRuns)
    {
        SCOPED_TRACE(std::string(expected.filter) + " asked '" + expected.ask + "'");
        const fs::path from = fs::absolute("from-" + std::to_string(nCase));
        const fs::path temp = fs::absolute("temp-" + std::to_string(nCase++));
        fs::create_directories(from);
        fs::create_directories(temp);
        const ProbeRun run = RunProbes(expected.filter, expected.ask, from, temp);
        EXPECT_EQ(run.passed, expected.passes) << run.output;
        EXPECT_EQ(run.output.find("each suite in a process of its own") != std::string::npos, expected.apart);
        std::vector<std::string> suites;
        std::set<int> processes;
        for (const ProbeLine& probe : run.probes)
        {
            suites.push_back(probe.suite);
            processes.insert(probe.process);
            EXPECT_EQ(probe.folder.string().rfind(temp.string() + "/", 0), 0u) << probe.folder;
        }
        EXPECT_EQ(suites, expected.suites) << run.output;
        EXPECT_EQ(processes.size(), suites.size());
        EXPECT_TRUE(fs::is_empty(from));
        EXPECT_TRUE(fs::is_empty(temp));
    }
}
