#include <gtest/gtest.h>

#include <cstdlib>

#include "Console/DEMO.h"
#include "Console/OS.h"

TEST(OSPanic, HaltsWithTheOrderlyEndAsSuccess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OSPanic("main", 105, "Thanks for playing"), testing::ExitedWithCode(0), "main:105: Thanks for playing");
    EXPECT_EXIT(OSPanic("Game", 7, "out of memory"), testing::ExitedWithCode(1), "Game:7: out of memory");
}

namespace
{
void* volatile s_pBlock;

// Allocates blocks and forgets where they are. Several, since the leak checker scans registers and
// the stack conservatively, and a stale copy of one pointer may still be found there.
[[gnu::noinline]] void LoseBlocks()
{
    for (int i = 0; i < 32; ++i)
    {
        s_pBlock = std::malloc(64);
        s_pBlock = nullptr;
    }
}
}

// The orderly end of a sanitizer build checks for leaks first: a block that nothing refers to any
// more fails the run.
TEST(OSPanic, ALeakFailsTheOrderlyEnd)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "this build has no leak checker";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LoseBlocks();
            OSPanic("main", 105, "Thanks for playing");
        },
        testing::ExitedWithCode(1), "LeakSanitizer: detected memory leaks");
}

TEST(OSTime, FixedStepAdvancesOnlyWithPresentedFrames)
{
    OSSetTimeMode(OS_TIME_FIXED_STEP);
    EXPECT_EQ(OSGetTime(), 0);
    EXPECT_EQ(OSGetTime(), 0);
    OSAdvanceFrameTime();
    EXPECT_EQ(OSGetTime(), OSGetBusClock() / 4 / 60);
    OSSetFrameStep(0.5);
    OSAdvanceFrameTime();
    EXPECT_EQ(OSGetTime(), OSGetBusClock() / 4 / 60 + OSGetBusClock() / 8);
    OSSetFrameStep(1.0 / 60.0);
    OSSetTimeMode(OS_TIME_REAL);
}

TEST(OSTime, RealTimeNeverRunsBackwards)
{
    OSSetTimeMode(OS_TIME_REAL);
    OSTime last = OSGetTime();
    for (int i = 0; i < 1000; ++i)
    {
        const OSTime now = OSGetTime();
        ASSERT_GE(now, last);
        last = now;
    }
    OSAdvanceFrameTime(); // no effect in real time
    EXPECT_GE(OSGetTime(), last);
}

TEST(DEMO, TheStandardModeIs640By480)
{
    DEMOInit(nullptr);
    const GXRenderModeObj* mode = DEMOGetRenderModeObj();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->fbWidth, 640);
    EXPECT_EQ(mode->xfbHeight, 480);
}
