/*
 * A GoogleTest listener that, before any test runs, checks whether the selected tests span more
 * than one suite and, if so, runs each suite by spawning this program anew with a filter naming
 * that suite's selected tests. Each child's outcome is turned into a failure message. When a
 * report is asked for, the children's reports go through SuiteReports and are written as one. The
 * listener records whether the suites ran apart and whether any failed, so Status, called after
 * RUN_ALL_TESTS, returns their result instead of the in-process one.
 */
#include "tests/support/SuiteProcesses.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tests/support/EndingSignals.h"
#include "tests/support/SuiteReports.h"

extern char** environ;

SuiteProcesses::SuiteProcesses(std::vector<std::string> args, std::filesystem::path scratch)
    : m_args(std::move(args)), m_scratch(std::move(scratch))
{
}

void SuiteProcesses::OnTestProgramStart(const testing::UnitTest& unit)
{
    std::vector<const testing::TestSuite*> selected;
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
        if (unit.GetTestSuite(i)->should_run())
            selected.push_back(unit.GetTestSuite(i));
    // With one suite or none, nothing is spawned and m_bRanApart stays false, so Status passes
    // RUN_ALL_TESTS's result through.
    if (selected.size() < 2)
        return;
    // The suites' processes are given their tests by name: this run's shard is already chosen.
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    // GoogleTest names the report from the folder the program started in, as it does here.
    SuiteReports reports(GTEST_FLAG_GET(output), m_args[0], unit.original_working_dir(), m_scratch);
    std::printf("[==========] %d tests from %zu test suites, each suite in a process of its own.\n",
                unit.test_to_run_count(), selected.size());
    std::vector<std::string> failures;
    for (size_t n = 0; n < selected.size(); ++n)
    {
        const testing::TestSuite& suite = *selected[n];
        const std::string filter = FilterOf(suite);
        // A suite's process is given a report flag only when a report was asked for; FlagFor(n)
        // keeps each suite's report apart.
        std::string failure =
            Run(filter, reports.Asked() ? std::vector<std::string>{reports.FlagFor(n)} : std::vector<std::string>{});
        // A suite that ended well but whose report could not be added fails as "no report"; a
        // suite already failing keeps its own message.
        if (reports.Asked() && !reports.Add(n, suite.name(), SelectedTests(suite), failure) && failure.empty())
            failure = "no report";
        if (!failure.empty())
            failures.push_back(std::string(suite.name()) + " (" + failure + "): " + m_args[0] +
                               " --gtest_filter='" + filter + "'");
        // With fail_fast, no suite after the first failing one is started.
        if (!failure.empty() && GTEST_FLAG_GET(fail_fast))
            break;
    }
    std::printf("[==========] %zu test suites ran, each in a process of its own.\n", selected.size());
    std::printf("[  PASSED  ] %zu test suites.\n", selected.size() - failures.size());
    for (const std::string& failure : failures)
        std::printf("[  FAILED  ] %s\n", failure.c_str());
    std::fflush(stdout);
    m_bRanApart = true;
    m_bFailed = !failures.empty();
    if (reports.Asked() && !reports.Write())
        m_bFailed = true;
    // GoogleTest reads the number of rounds after this call: none is left for this process, which
    // so writes no report of its own.
    GTEST_FLAG_SET(repeat, 0);
}

int SuiteProcesses::Status(int inProcess) const
{
    // For example, suites run apart with one failing give 1, whatever inProcess is.
    return m_bRanApart ? int(m_bFailed) : inProcess;
}

std::vector<std::string> SuiteProcesses::SelectedTests(const testing::TestSuite& suite)
{
    std::vector<std::string> tests;
    for (int i = 0; i < suite.total_test_count(); ++i)
        if (const testing::TestInfo* test = suite.GetTestInfo(i); test->should_run())
            tests.push_back(test->name());
    return tests;
}

std::string SuiteProcesses::FilterOf(const testing::TestSuite& suite)
{
    const std::string name = suite.name();
    // For example, suite Foo with all three tests selected gives "Foo.*"; with only A and C
    // selected it gives "Foo.A:Foo.C".
    if (suite.test_to_run_count() == suite.total_test_count())
        return name + ".*";
    std::string filter;
    for (const std::string& test : SelectedTests(suite))
        filter += (filter.empty() ? "" : ":") + name + "." + test;
    return filter;
}

std::string SuiteProcesses::Run(const std::string& filter, const std::vector<std::string>& more) const
{
    // The last filter (and report) given is the one GoogleTest keeps.
    std::vector<std::string> args = m_args;
    args.push_back("--gtest_filter=" + filter);
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The child writes to the same stdout, so lines this process has buffered must go out before
    // the child's.
    std::fflush(stdout);
    const pid_t child = endingsignals::StartPassingSignals([&argv](const sigset_t& mask) {
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The child starts with the mask StartPassingSignals hands the lambda, not this thread's
        // current one.
        posix_spawnattr_setsigmask(&attributes, &mask);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        pid_t spawned = -1;
        const int error = posix_spawn(&spawned, "/proc/self/exe", nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        // posix_spawn returns its error instead of setting errno, so it is stored here for the
        // strerror call on failure.
        errno = error;
        return error == 0 ? spawned : pid_t(-1);
    });
    if (child < 0)
        return std::string("could not be started: ") + std::strerror(errno);
    const int status = endingsignals::WaitPassingSignals(child);
    if (status == -1)
        return std::string("could not be waited for: ") + std::strerror(errno);
    // A signalled end is checked first; otherwise a nonzero exit such as 1 gives "exit status 1",
    // and an end that is neither exit nor signal reads as -1.
    if (WIFSIGNALED(status))
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return "";
}
