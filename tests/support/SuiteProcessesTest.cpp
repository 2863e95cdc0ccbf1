// A test program's run over several suites runs each suite in a process of its own, fails when one
// of them fails or dies and still runs the others; a run within one suite runs in the program's
// own process. Every run works in a scratch folder of its own under TMPDIR and leaves nothing
// behind, there or in the folder it was started from: not even when a signal ends it, which it
// passes to the suite's process. A report asked for with --gtest_output holds every suite's
// results, in the place named from the folder the program started in. The probe suites are what
// these runs select; they exist only in the runs that ask them something (VEK_SUITE_PROBE), so they
// are no tests of their own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/StartedTestProgram.h"

namespace
{
namespace fs = std::filesystem;

// A probe's line: its suite, process and working folder; then it fails, dies, ends its process
// badly after its report, or hangs when the run asks it to (VEK_SUITE_PROBE="fail <suite>",
// "die <suite>", "exit <suite>" or "hang <suite>").
void Probe(const std::string& suite)
{
    std::printf("probe %s %d %s\n", suite.c_str(), int(getpid()), fs::current_path().c_str());
    std::fflush(stdout);
    const char* asked = std::getenv("VEK_SUITE_PROBE");
    const std::string ask = asked ? asked : "";
    if (ask == "die " + suite)
        std::raise(SIGKILL);
    if (ask == "exit " + suite)
        std::atexit([] { std::_Exit(3); }); // after the process wrote its report
    if (ask == "hang " + suite)
        for (int i = 0; i < 600; ++i) // a minute at most: the run is signalled long before
            usleep(100 * 1000);
    EXPECT_NE(ask, "fail " + suite);
}

// The probes, registered only in a run that asks them something.
const bool kProbesRegistered =
    RegisterProbes("VEK_SUITE_PROBE", {"SuiteProbeA", "SuiteProbeB"}, "PassesFailsOrDiesAsAsked", &Probe);

// This program started on the arguments from the folder, with TMPDIR the temporary folder and
// VEK_SUITE_PROBE the ask (unset when null).
StartedTestProgram Start(const std::vector<std::string>& arguments, const char* ask, const fs::path& from,
                         const fs::path& temp)
{
    return StartTestProgram(arguments, ask ? std::vector<std::string>{std::string("VEK_SUITE_PROBE=") + ask}
                                           : std::vector<std::string>{"VEK_SUITE_PROBE"},
                            from, temp);
}

struct ProbeLine
{
    std::string suite;
    int process = 0;
    fs::path folder;
};

// The probe's line read into probe; false (probe left as it was) for another line.
bool ReadProbeLine(const std::string& line, ProbeLine& probe)
{
    std::istringstream words(line);
    std::string tag;
    ProbeLine read;
    if (!(words >> tag >> read.suite >> read.process >> read.folder) || tag != "probe")
        return false;
    probe = read;
    return true;
}

struct ProbeRun
{
    bool passed;
    std::string output;
    std::vector<ProbeLine> probes;
};

// Runs this program on the filter (and further arguments) from the folder, with TMPDIR the
// temporary folder.
ProbeRun RunProbes(const std::string& filter, const std::string& ask, const fs::path& from, const fs::path& temp,
                   const std::vector<std::string>& more = {})
{
    std::vector<std::string> args = {"--gtest_filter=" + filter};
    args.insert(args.end(), more.begin(), more.end());
    StartedTestProgram started = Start(args, ask.c_str(), from, temp);
    if (started.pid < 0)
        return {false, "could not be started", {}};
    ProbeRun run;
    std::string pending, line;
    while (NextLine(started.out, pending, line, std::chrono::steady_clock::now() + std::chrono::minutes(5)))
    {
        run.output += line + "\n";
        if (ProbeLine probe; ReadProbeLine(line, probe))
            run.probes.push_back(probe);
    }
    const int status = EndOf(started);
    run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    {"SuiteProbe*", "exit SuiteProbeB", {"SuiteProbeA", "SuiteProbeB"}, true, false},
    {"SuiteProbeB.*:SuiteProbeA.*", "fail SuiteProbeB", {"SuiteProbeA", "SuiteProbeB"}, true, false},
    {"SuiteProbeA.*", "", {"SuiteProbeA"}, false, true},
    {"SuiteProbeA.*", "fail SuiteProbeA", {"SuiteProbeA"}, false, false},
};

// What a report says: the totals of its top and, for each suite in order, its name and failures.
struct Report
{
    std::map<std::string, std::string> totals;
    std::vector<std::pair<std::string, int>> suites;
};

// The value of the attribute in the XML start tag.
std::string Attribute(const std::string& tag, const std::string& name)
{
    const size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos)
        return "?";
    const size_t begin = at + name.size() + 3;
    return tag.substr(begin, tag.find('"', begin) - begin);
}

// A report in GoogleTest's XML: its one <testsuites> element and the <testsuite> elements in it.
Report ReadXmlReport(const std::string& text)
{
    Report report;
    const size_t top = text.find("<testsuites ");
    if (top == std::string::npos)
        return report;
    const std::string topTag = text.substr(top, text.find('>', top) - top);
    for (const char* total : {"tests", "failures", "disabled", "errors", "name"})
        report.totals[total] = Attribute(topTag, total);
    if (text.find("<testsuites", top + 1) != std::string::npos || text.rfind("</testsuites>") == std::string::npos)
        report.totals["name"] = "not one <testsuites> element";
    for (size_t at = text.find("<testsuite "); at != std::string::npos; at = text.find("<testsuite ", at + 1))
    {
        const std::string tag = text.substr(at, text.find('>', at) - at);
        report.suites.emplace_back(Attribute(tag, "name"), std::atoi(Attribute(tag, "failures").c_str()));
    }
    return report;
}

// A report in GoogleTest's JSON, as it lays it out: the top's keys two spaces in, each suite's six.
Report ReadJsonReport(const std::string& text)
{
    Report report;
    std::istringstream lines(text);
    std::string name;
    for (std::string line; std::getline(lines, line);)
    {
        const size_t indent = line.find_first_not_of(' ');
        if (indent != 2 && indent != 6)
            continue;
        const size_t colon = line.find("\": ");
        if (line[indent] != '"' || colon == std::string::npos)
            continue;
        const std::string key = line.substr(indent + 1, colon - indent - 1);
        std::string value = line.substr(colon + 3);
        if (!value.empty() && value.back() == ',')
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        if (indent == 2)
        {
            if (key == "tests" || key == "failures" || key == "disabled" || key == "errors" || key == "name")
                report.totals[key] = value;
        }
        else if (key == "name")
            name = value;
        else if (key == "failures")
            report.suites.emplace_back(name, std::atoi(value.c_str()));
    }
    return report;
}

std::string Contents(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each suite's name and failures, in order: "A:0 B:1".
std::string Names(const Report& report)
{
    std::string names;
    for (const auto& [name, failures] : report.suites)
        names += (names.empty() ? "" : " ") + name + ":" + std::to_string(failures);
    return names;
}

// The first thing in the folder, if any.
fs::path FirstIn(const fs::path& folder)
{
    std::error_code error;
    const fs::directory_iterator things(folder, error);
    return error || things == fs::directory_iterator() ? fs::path() : things->path();
}

// Whether the process is gone (a child of this one that has ended is reaped, never a zombie).
bool Gone(int process)
{
    return kill(process, 0) != 0 && errno == ESRCH;
}
} // namespace

TEST(SuiteProcesses, ARunOverSeveralSuitesRunsEachInAProcessOfItsOwnAndLeavesNothingBehind)
{
    int nCase = 0;
    for (const auto& expected : kRuns)
    {
        SCOPED_TRACE(std::string(expected.filter) + " asked '" + expected.ask + "'");
        const RunFolders folders("run-" + std::to_string(nCase++));
        const ProbeRun run = RunProbes(expected.filter, expected.ask, folders.from, folders.temp);
        EXPECT_EQ(run.passed, expected.passes) << run.output;
        EXPECT_EQ(run.output.find("each suite in a process of its own") != std::string::npos, expected.apart);
        std::vector<std::string> suites;
        std::set<int> processes;
        for (const ProbeLine& probe : run.probes)
        {
            suites.push_back(probe.suite);
            processes.insert(probe.process);
            EXPECT_EQ(probe.folder.string().rfind(folders.temp.string() + "/", 0), 0u) << probe.folder;
        }
        EXPECT_EQ(suites, expected.suites) << run.output;
        EXPECT_EQ(processes.size(), suites.size());
        EXPECT_TRUE(fs::is_empty(folders.from));
        EXPECT_TRUE(fs::is_empty(folders.temp));
    }
}

// CTest registers a test for each suite the program lists: the probes are not among them.
TEST(SuiteProcesses, TheProbeSuitesAreNoTestsOfTheirOwn)
{
    const RunFolders folders("list");
    StartedTestProgram started = Start({"--gtest_list_tests"}, nullptr, folders.from, folders.temp);
    ASSERT_GE(started.pid, 0);
    std::string pending, line, listing;
    while (NextLine(started.out, pending, line, std::chrono::steady_clock::now() + std::chrono::minutes(1)))
        listing += line + "\n";
    const int status = EndOf(started);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << listing;
    EXPECT_NE(listing.find("\nSuiteProcesses.\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("SuiteProbe"), std::string::npos) << listing;
}

// The report of a run is GoogleTest's for one process: one <testsuites> element (or one JSON
// object) holding every suite's, with the totals summed, written where the flag names, from the
// folder the run started in. A suite whose process failed without its report saying so (it died
// before writing it, or failed after) reads as failed.
TEST(SuiteProcesses, ARunsReportHoldsEverySuiteWhereTheFlagNamesIt)
{
    const struct
    {
        const char* output;  // the flag's value
        const char* written; // the report's file, in the folder the run starts from
        const char* filter;
        const char* ask;
        const char* tests;    // the totals
        const char* failures; //
        const char* suites;   // each suite's name and failures, in order
    } reports[] = {
        {"xml:r.xml", "r.xml", "SuiteProbe*", "", "2", "0", "SuiteProbeA:0 SuiteProbeB:0"},
        {"xml:r.xml", "r.xml", "SuiteProbe*", "fail SuiteProbeA", "2", "1", "SuiteProbeA:1 SuiteProbeB:0"},
        {"xml:r.xml", "r.xml", "SuiteProbe*", "die SuiteProbeA", "2", "1", "SuiteProbeA:1 SuiteProbeB:0"},
        {"xml:r.xml", "r.xml", "SuiteProbe*", "exit SuiteProbeB", "3", "1",
         "SuiteProbeA:0 SuiteProbeB:0 NonTestSuiteFailure:1"},
        {"xml", "test_detail.xml", "SuiteProbe*", "fail SuiteProbeB", "2", "1", "SuiteProbeA:0 SuiteProbeB:1"},
        {"xml:in/a/folder/", "in/a/folder/test_support.xml", "SuiteProbe*", "", "2", "0", "SuiteProbeA:0 SuiteProbeB:0"},
        {"xml:r.xml", "r.xml", "SuiteProbeA.*", "", "1", "0", "SuiteProbeA:0"},
        {"json:r.json", "r.json", "SuiteProbe*", "fail SuiteProbeB", "2", "1", "SuiteProbeA:0 SuiteProbeB:1"},
        {"json:r.json", "r.json", "SuiteProbe*", "die SuiteProbeB", "2", "1", "SuiteProbeA:0 SuiteProbeB:1"},
        {"json", "test_detail.json", "SuiteProbe*", "", "2", "0", "SuiteProbeA:0 SuiteProbeB:0"},
    };
    int nCase = 0;
    for (const auto& expected : reports)
    {
        SCOPED_TRACE(std::string(expected.output) + " " + expected.filter + " asked '" + expected.ask + "'");
        const RunFolders folders("report-" + std::to_string(nCase++));
        const ProbeRun run = RunProbes(expected.filter, expected.ask, folders.from, folders.temp,
                                       {std::string("--gtest_output=") + expected.output});
        EXPECT_EQ(run.passed, expected.failures == std::string("0")) << run.output;
        const fs::path written = folders.from / expected.written;
        EXPECT_TRUE(fs::is_regular_file(written)) << run.output;
        const std::string text = Contents(written);
        const Report report =
            std::string(expected.output).rfind("json", 0) == 0 ? ReadJsonReport(text) : ReadXmlReport(text);
        EXPECT_EQ(report.totals, (std::map<std::string, std::string>{{"tests", expected.tests},
                                                                     {"failures", expected.failures},
                                                                     {"disabled", "0"},
                                                                     {"errors", "0"},
                                                                     {"name", "AllTests"}}))
            << text;
        EXPECT_EQ(Names(report), expected.suites) << text;
        std::error_code ignored;
        fs::remove(written, ignored);
        fs::remove_all(folders.from / "in", ignored);
        EXPECT_TRUE(fs::is_empty(folders.from));
        EXPECT_TRUE(fs::is_empty(folders.temp));
    }
}

// A run sent SIGTERM, SIGINT or SIGHUP while a suite's test runs passes the signal to the suite's
// process, waits for it, removes its scratch folder and ends with the signal: no process and no
// folder is left.
TEST(SuiteProcesses, ASignalledRunLeavesNoProcessAndNoFolderBehind)
{
    const struct
    {
        const char* filter;
        int signal;
    } runs[] = {
        {"SuiteProbe*", SIGTERM},   {"SuiteProbe*", SIGINT},   {"SuiteProbe*", SIGHUP},
        {"SuiteProbeA.*", SIGTERM}, {"SuiteProbeA.*", SIGINT},
    };
    int nCase = 0;
    for (const auto& run : runs)
    {
        SCOPED_TRACE(std::string(run.filter) + " " + strsignal(run.signal));
        const RunFolders folders("signal-" + std::to_string(nCase++));
        StartedTestProgram started =
            Start({std::string("--gtest_filter=") + run.filter}, "hang SuiteProbeA", folders.from, folders.temp);
        ASSERT_GE(started.pid, 0);
        std::string pending, line, output;
        ProbeLine probe;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (NextLine(started.out, pending, line, deadline) && !ReadProbeLine(line, probe))
            output += line + "\n";
        EXPECT_EQ(probe.suite, "SuiteProbeA") << output;
        kill(started.pid, run.signal);
        const int status = EndOf(started);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == run.signal) << "status " << status;
        if (probe.process > 0)
        {
            EXPECT_TRUE(Gone(probe.process)) << "the suite's process " << probe.process << " runs on";
            if (!Gone(probe.process))
                kill(probe.process, SIGKILL);
        }
        EXPECT_TRUE(fs::is_empty(folders.temp)) << FirstIn(folders.temp) << " is left";
        EXPECT_TRUE(fs::is_empty(folders.from));
    }
}
