/*
 * Checks that Specific_ShowInfo logs one FPS line every hundredth call, and that
 * Specific_InitialLevel names the test save level.
 */
#include <gtest/gtest.h>

#include "Common/game/Game.h"
#include "tests/support/LogRecorder.h"

TEST(Specific, ShowInfoLogsTheFrameRateEveryHundredthFrame)
{
    LogRecorder* log = LogRecorder::Install();
    int calls = 0;
    while (log->Lines().empty() && calls < 100) // wherever the counter stands, within 100 calls
    {
        Specific_ShowInfo();
        ++calls;
    }
    ASSERT_EQ(log->Lines().size(), 1u);
    EXPECT_EQ(log->Lines()[0].rfind("FPS:", 0), 0u);
    // Once the first line appears, 99 more calls stay silent and the 100th logs again, so the
    // period is exactly 100.
    for (int i = 0; i < 99; ++i)
        Specific_ShowInfo();
    EXPECT_EQ(log->Lines().size(), 1u);
    Specific_ShowInfo();
    EXPECT_EQ(log->Lines().size(), 2u);
    FileIO::Cleanup();
}

TEST(Specific, TheInitialLevel)
{
    EXPECT_STREQ(Specific_InitialLevel(), "game saves\\test1.gcx");
}
