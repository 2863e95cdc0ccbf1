#pragma once
// The report a run asks for with --gtest_output (or GTEST_OUTPUT) when its suites run in processes
// of their own (SuiteProcesses): each suite's process writes GoogleTest's report of its suite into
// the scratch folder, and the run's report is theirs as GoogleTest writes one process's, in XML or
// JSON: one <testsuites> element (one object) holding every suite's, the totals (tests, failures,
// disabled, errors, time) summed, written where the flag names it from the folder the program
// started in. A suite whose process failed with no failure in its report reads as failed all the
// same: its tests failed when the process wrote no report (it died first), else a failure outside
// the tests (GoogleTest's "NonTestSuiteFailure"), counted in the totals.
//
// The suites' reports are read as GoogleTest lays them out: in XML, the attributes of the one
// <testsuites> start tag (whose values never hold '>' or '"') and what lies between it and the
// last </testsuites>; in JSON, one key or bracket a line (its strings hold no line break), the
// top's keys two spaces in.

#include <filesystem>
#include <string>
#include <vector>

class SuiteReports
{
public:
    // output: the flag's value (GoogleTest's, from the flag or GTEST_OUTPUT); program: the program
    // as started, whose base name names the report in a folder the flag names; startedIn: the
    // folder the program started in; scratch: where the suites' processes write theirs.
    SuiteReports(const std::string& output, const std::string& program, const std::filesystem::path& startedIn,
                 std::filesystem::path scratch);

    // Whether the run asks for a report, in XML or JSON.
    bool Asked() const { return !m_format.empty(); }
    // The --gtest_output flag that has the nth suite's process write its report here.
    std::string FlagFor(size_t n) const;
    // Adds the report of the nth suite's process: the suite's name and selected tests, and how the
    // process failed (empty when it passed). False when the process wrote no report that can be
    // read (its tests then read as failed).
    bool Add(size_t n, const std::string& suite, const std::vector<std::string>& tests, const std::string& failure);
    // Writes the run's report; false, with the reason on the standard error, when it cannot.
    bool Write() const;

private:
    struct Totals
    {
        long tests = 0;
        long failures = 0;
        long disabled = 0;
        long errors = 0;
        long ms = 0;
    };
    // A suite's report read: its totals, the top's other values (timestamp, properties) as written
    // and what the top holds (its suites), as written.
    struct Part
    {
        Totals totals;
        std::vector<std::pair<std::string, std::string>> others;
        std::string body;

        // Takes one value of the top: a total (the time in seconds), or another value kept as
        // written; the suite's name is dropped.
        void Take(const std::string& name, const std::string& value);
    };

    std::filesystem::path ReportOf(size_t n) const;
    bool ReadXml(const std::string& text, Part& part) const;
    bool ReadJson(const std::string& text, Part& part) const;
    // A suite whose tests all failed, or (no tests) GoogleTest's suite of a failure outside the tests.
    Part Failed(const std::string& suite, const std::vector<std::string>& tests, const std::string& message) const;

    std::string m_format;
    std::filesystem::path m_path;
    std::filesystem::path m_scratch;
    std::vector<Part> m_parts;
};
