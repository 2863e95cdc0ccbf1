#pragma once
// Runs each test suite in a process of its own when a run selects tests of more than one suite.
// The game runs once a process (its start-up and the console's services belong to the process),
// and CTest starts a test program once per suite; so a program run whole, or with a filter that
// spans suites, runs as CTest runs it. Each suite's process is the program started anew with a
// filter naming that suite's selected tests, never a fork of this process, which may hold
// threads. A run within one suite (CTest's, or a filter on one test) runs in this process.
//
// A report asked for with --gtest_output holds every suite's results, as GoogleTest's for one
// process (SuiteReports); a signal that ends the program is passed to the suite's process it runs
// (EndingSignals).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class SuiteProcesses : public testing::EmptyTestEventListener
{
public:
    // args: the program's arguments as it was started, GoogleTest's flags still among them;
    // scratch: the program's scratch folder, where the suites' processes write their reports.
    SuiteProcesses(std::vector<std::string> args, std::filesystem::path scratch);

    // Before the first test: when the selected tests span suites, runs each suite's in a process
    // of its own and leaves none to run in this one.
    void OnTestProgramStart(const testing::UnitTest& unit) override;

    // The program's exit status: the suites' processes' when they ran, else inProcess (that of
    // RUN_ALL_TESTS).
    int Status(int inProcess) const;

private:
    // The names of the suite's tests this run selected.
    static std::vector<std::string> SelectedTests(const testing::TestSuite& suite);
    // The filter that selects the suite's tests this run selected.
    static std::string FilterOf(const testing::TestSuite& suite);
    // Runs the program in a new process on the filter and further arguments; empty when it passed,
    // else how it ended.
    std::string Run(const std::string& filter, const std::vector<std::string>& more) const;

    std::vector<std::string> m_args;
    std::filesystem::path m_scratch;
    bool m_bRanApart = false;
    bool m_bFailed = false;
};
