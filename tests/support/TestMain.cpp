// The main of every test program: GoogleTest's, run in a scratch folder of the program's own
// (ScratchFolder, removed too when a signal ends the program), with each suite in a process of its
// own when a run selects tests of more than one (SuiteProcesses).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"
#include "tests/support/SuiteProcesses.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    testing::InitGoogleTest(&argc, argv);
    ScratchFolder scratch(args[0].c_str());
    if (!scratch.Entered())
        return 1;
    SuiteProcesses* suites = new SuiteProcesses(std::move(args), scratch.Root());
    testing::UnitTest::GetInstance()->listeners().Append(suites); // the listeners own it
    return suites->Status(RUN_ALL_TESTS());
}
