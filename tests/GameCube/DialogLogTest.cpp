// The dialog log: a report is a line of the log the first time it comes; the same report again
// (damaged data reaching code that runs every frame) is only counted, and the log's removal at the
// end of the run says once how often each came again. Reports of another text from the same
// place, and the same text from another place, are lines of their own; the hook installed before
// the log still sees every report.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Common/base/FileIO.h"
#include "GameCube/DialogLog.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/GameCube/ProgramRunSupport.h"
#include "tests/support/LogRecorder.h"

namespace
{
class DialogLogLines : public testing::Test
{
protected:
    void SetUp() override
    {
        m_pLog = LogRecorder::Install();
        DialogLog::Install();
    }
    void TearDown() override
    {
        DialogLog::Remove();
        FileIO::Cleanup();
    }

    DialogRecorder m_Dialogs; // the hook before the log's, which still sees every report
    LogRecorder* m_pLog = nullptr;
};

TEST_F(DialogLogLines, AReportIsLoggedOnceAndItsRepeatsCountedAtTheEnd)
{
    for (int frame = 0; frame < 400; ++frame)
    {
        AssertDialog("m_hOwner.IsValid()", "Common/ai/AISenses.cpp", 78);
        if (frame < 3)
            ErrorDialog("frame", "Common/x/Frame.cpp", 9);
    }
    // Refusals of two files from one place, and the first of them again.
    ErrorDialog("Wrong Magic in \\a.GCX", "Common/base/Archive.cpp", 40);
    ErrorDialog("Wrong Magic in \\b.GCX", "Common/base/Archive.cpp", 40);
    ErrorDialog("Wrong Magic in \\a.GCX", "Common/base/Archive.cpp", 40);
    WarningDialog("once", "Common/x/Frame.cpp", 9);
    EXPECT_EQ(DialogRecorder::Texts().size(), 400u + 3u + 3u + 1u);
    const std::vector<std::string> during = m_pLog->Lines();
    EXPECT_EQ(during, (std::vector<std::string>{"Assertion failed: m_hOwner.IsValid() (AISenses.cpp:78)",
                                                "Error: frame (Frame.cpp:9)",
                                                "Error: Wrong Magic in \\a.GCX (Archive.cpp:40)",
                                                "Error: Wrong Magic in \\b.GCX (Archive.cpp:40)",
                                                "Warning: once (Frame.cpp:9)"}));

    DialogLog::Remove();
    std::vector<std::string> end = m_pLog->Lines();
    end.erase(end.begin(), end.begin() + std::ptrdiff_t(during.size()));
    std::sort(end.begin(), end.end());
    EXPECT_EQ(end, (std::vector<std::string>{
                       "Repeated 1 times after the first: Error: Wrong Magic in \\a.GCX (Archive.cpp:40)",
                       "Repeated 2 times after the first: Error: frame (Frame.cpp:9)",
                       "Repeated 399 times after the first: Assertion failed: m_hOwner.IsValid() (AISenses.cpp:78)"}));
}

// The count is said once: a second removal says nothing, and a new run starts counting afresh.
TEST_F(DialogLogLines, TheRepeatsAreSaidOnceAndARunCountsAfresh)
{
    const std::string line = "Assertion failed: p (P.cpp:1)";
    AssertDialog("p", "P.cpp", 1);
    AssertDialog("p", "P.cpp", 1);
    DialogLog::Remove();
    DialogLog::Remove();
    EXPECT_EQ(m_pLog->Count(line), 1);
    EXPECT_EQ(m_pLog->Count("Repeated 1 times after the first: " + line), 1);

    DialogLog::Install();
    AssertDialog("p", "P.cpp", 1);
    EXPECT_EQ(m_pLog->Count(line), 2);
    DialogLog::Remove();
    EXPECT_EQ(m_pLog->Count("Repeated 1 times after the first: " + line), 1);
    EXPECT_EQ(m_pLog->Lines().size(), 3u);
}

// A log read for how often each line was said counts the repeats the log folds into one line at the
// end: the check that no line is said over and over finds an assertion that failed 14 times.
TEST_F(DialogLogLines, TheTimesALineWasSaidCountItsFoldedRepeats)
{
    for (int frame = 0; frame < 14; ++frame)
        AssertDialog("pAISSI", "Common/ai/AIPathGeometry.cpp", 198);
    ErrorDialog("once", "Common/x/Frame.cpp", 9);
    DialogLog::Remove();
    const std::vector<std::string> lines = m_pLog->Lines();
    EXPECT_EQ(TimesSaid(lines), (std::map<std::string, long>{{"Assertion failed: pAISSI (AIPathGeometry.cpp:198)", 14},
                                                             {"Error: once (Frame.cpp:9)", 1}}));
    EXPECT_FALSE(NoLineSaidOver(lines, 13));
    EXPECT_TRUE(NoLineSaidOver(lines, 14));
}
} // namespace
