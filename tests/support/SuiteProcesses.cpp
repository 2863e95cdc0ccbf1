#include "tests/support/SuiteProcesses.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

extern char** environ;

SuiteProcesses::SuiteProcesses(std::vector<std::string> args) : m_args(std::move(args)) {}

void SuiteProcesses::OnTestProgramStart(const testing::UnitTest& unit)
{
    std::vector<const testing::TestSuite*> selected;
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
        if (unit.GetTestSuite(i)->should_run())
            selected.push_back(unit.GetTestSuite(i));
    if (selected.size() < 2)
        return;
    // The suites' processes are given their tests by name: this run's shard is already chosen.
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
    std::printf("[==========] %d tests from %zu test suites, each suite in a process of its own.\n",
                unit.test_to_run_count(), selected.size());
    std::vector<std::string> failures;
    for (const testing::TestSuite* suite : selected)
    {
        const std::string filter = FilterOf(*suite);
        const std::string failure = Run(filter);
        if (!failure.empty())
            failures.push_back(std::string(suite->name()) + " (" + failure + "): " + m_args[0] +
                               " --gtest_filter='" + filter + "'");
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
    // GoogleTest reads the number of rounds after this call: none is left for this process.
    GTEST_FLAG_SET(repeat, 0);
}

int SuiteProcesses::Status(int inProcess) const
{
    return m_bRanApart ? int(m_bFailed) : inProcess;
}

std::string SuiteProcesses::FilterOf(const testing::TestSuite& suite)
{
    const std::string name = suite.name();
    if (suite.test_to_run_count() == suite.total_test_count())
        return name + ".*";
    std::string filter;
    for (int i = 0; i < suite.total_test_count(); ++i)
        if (const testing::TestInfo* test = suite.GetTestInfo(i); test->should_run())
            filter += (filter.empty() ? "" : ":") + name + "." + test->name();
    return filter;
}

std::string SuiteProcesses::Run(const std::string& filter) const
{
    // The last filter given is the one GoogleTest keeps.
    std::vector<std::string> args = m_args;
    args.push_back("--gtest_filter=" + filter);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    pid_t child = 0;
    if (const int error = posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ))
        return std::string("could not be started: ") + std::strerror(error);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return std::string("could not be waited for: ") + std::strerror(errno);
    if (WIFSIGNALED(status))
        return std::string("killed by ") + strsignal(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return "";
}
