// The main of every test program: GoogleTest's, run in a scratch folder of the program's own
// (ScratchFolder, removed too when a signal ends the program), with each suite in a process of its
// own when a run selects tests of more than one (SuiteProcesses).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/support/SuiteProcesses.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    // A death test starts the program again by the name it was started by, from the folder its
    // process started in: a suite's process starts in the scratch folder, where a relative name
    // names nothing. GoogleTest is given the program's absolute name.
    std::error_code error;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (!error)
        argv[0] = self.data();
    testing::InitGoogleTest(&argc, argv);
    ScratchFolder scratch(args[0].c_str());
    if (!scratch.Entered())
        return 1;
    SuiteProcesses* suites = new SuiteProcesses(std::move(args), scratch.Root());
    testing::UnitTest::GetInstance()->listeners().Append(suites); // the listeners own it
    return suites->Status(RUN_ALL_TESTS());
}
