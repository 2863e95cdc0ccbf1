/*
 * Switches the OS clock to fixed steps of 0.25 s, so time moves only when OSAdvanceFrameTime is
 * called and every result is exact. The fixture then checks the Timer clock, elapsed time,
 * ForgetTime and once-a-second FPS. It also checks VEK_Timer measurements, frame ticks, switches
 * and the display list. TearDown shuts down VEK_Timer and restores the 1/60 s step and real time
 * for later tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Common/base/Timer.h"
#include "Console/OS.h"

namespace
{
// The clocks over a time base that moves only when a frame is presented.
struct TimerTest : testing::Test
{
    void SetUp() override
    {
        OSSetTimeMode(OS_TIME_FIXED_STEP);
        OSSetFrameStep(0.25);
        Timer::Initialise();
    }
    void TearDown() override
    {
        VEK_Timer::Shutdown();
        OSSetFrameStep(1.0 / 60.0);
        OSSetTimeMode(OS_TIME_REAL);
    }
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            OSAdvanceFrameTime();
            // RegisterEndOfFrame follows each step so the frame counts behind FramesPerSecond see
            // it.
            Timer::RegisterEndOfFrame();
        }
    }
};

std::vector<bool> s_calls;
void DisplayA(bool reset)
{
    s_calls.push_back(reset);
}
void DisplayB(bool reset)
{
    s_calls.push_back(!reset);
}
}

TEST_F(TimerTest, ElapsedTimeCountsEachSpanOnce)
{
    Frames(2);
    EXPECT_DOUBLE_EQ(Timer::ElapsedTime(), 0.5);
    // ElapsedTime covers only the span since its previous call, so asking again at once gives 0.
    EXPECT_DOUBLE_EQ(Timer::ElapsedTime(), 0.0);
    Frames(1);
    EXPECT_DOUBLE_EQ(Timer::Read(), 0.75);
    EXPECT_DOUBLE_EQ(Timer::ElapsedTime(), 0.25);
}

TEST_F(TimerTest, ForgetTimeHoldsTheClock)
{
    Frames(12); // 3 s
    EXPECT_DOUBLE_EQ(Timer::ElapsedTime(), 3.0);
    Frames(12);
    Timer::ForgetTime(2.0);
    // Forgetting time moves the clock back: 6 s minus 2 s reads 4.0. The elapsed time since the
    // last call at 3.0 becomes 1.0.
    EXPECT_DOUBLE_EQ(Timer::Read(), 4.0);
    EXPECT_DOUBLE_EQ(Timer::ElapsedTime(), 1.0);
    Timer::ForgetTime(2.0); // more than has passed since the last step
    EXPECT_DOUBLE_EQ(Timer::ElapsedTime(), 0.0);
    Frames(12);
    // The clock had dropped to 2.0 while elapsed was held at 0. Twelve more steps add 3 s for 5.0,
    // and elapsed is 1.0 since the call at 4.0.
    EXPECT_DOUBLE_EQ(Timer::Read(), 5.0);
    EXPECT_DOUBLE_EQ(Timer::ElapsedTime(), 1.0);
}

TEST_F(TimerTest, FramesPerSecondChangesAtMostOnceASecond)
{
    Frames(3);
    // FramesPerSecond stays 0 until a whole second has passed.
    EXPECT_EQ(Timer::FramesPerSecond(), 0.0);
    Frames(1); // 1 s, 4 frames
    EXPECT_DOUBLE_EQ(Timer::FramesPerSecond(), 4.0);
    OSSetFrameStep(0.125);
    Frames(7);
    // Seven steps of 0.125 s make only 0.875 s, so the rate has not been recomputed yet.
    EXPECT_DOUBLE_EQ(Timer::FramesPerSecond(), 4.0);
    Frames(1); // 1 s later, 8 frames
    EXPECT_DOUBLE_EQ(Timer::FramesPerSecond(), 8.0);
}

TEST_F(TimerTest, ReadIsExactOverAnHour)
{
    OSSetFrameStep(1.0);
    for (int i = 0; i < 3600; ++i)
        OSAdvanceFrameTime();
    // Steps are advanced without RegisterEndOfFrame, and Read still follows the OS clock.
    EXPECT_DOUBLE_EQ(Timer::Read(), 3600.0);
    // DCTime reports microseconds.
    EXPECT_DOUBLE_EQ(DCTime(), 3600.0 * 1000000.0);
}

TEST_F(TimerTest, ProfilingMeasurementsAndFrameTicks)
{
    // With this unit systemFreq is 1 and a 0.25 s step counts 250000 ticks. The later call with
    // 0.001 gives 1000.
    VEK_Timer::Startup(true, 0.000001f);
    EXPECT_EQ(VEK_Timer::systemFreq, 1u);
    VEK_Timer measurement;
    measurement.Start();
    OSAdvanceFrameTime();
    measurement.Stop();
    measurement.Start();
    // A start and stop with no time between adds nothing to the total but still counts.
    measurement.Stop();
    EXPECT_EQ(measurement.m_dwTotal, 250000u);
    EXPECT_EQ(measurement.m_dwCount, 2u);

    VEK_Timer::NextFrame();
    OSAdvanceFrameTime();
    VEK_Timer::NextFrame();
    EXPECT_EQ(VEK_Timer::framediff, 250000u);
    // fpsinst is one over the last frame span in seconds: 1 / 0.25 gives 4.
    EXPECT_FLOAT_EQ(VEK_Timer::fpsinst, 4.0f);
    VEK_Timer::NextFrame(); // no time between two ticks
    EXPECT_EQ(VEK_Timer::framediff, 0u);
    EXPECT_EQ(VEK_Timer::fpsinst, 0.0f);
}

// The time of a switch ends one measurement and starts the next: none of it is lost or counted
// twice, and each switch counts one start of the timer switched to.
TEST_F(TimerTest, ASwitchHandsTheTimeOnAtOneInstant)
{
    // outer runs one step, inner two and outer one more. That gives 2 × 250000 each, and outer is
    // started twice.
    VEK_Timer::Startup(true, 0.000001f);
    VEK_Timer outer, inner;
    outer.Start();
    OSAdvanceFrameTime();
    VEK_Timer::Switch(outer, inner);
    OSAdvanceFrameTime();
    OSAdvanceFrameTime();
    VEK_Timer::Switch(inner, outer);
    OSAdvanceFrameTime();
    outer.Stop();
    EXPECT_EQ(outer.m_dwTotal, 500000u);
    EXPECT_EQ(inner.m_dwTotal, 500000u);
    EXPECT_EQ(outer.m_dwCount, 2u);
    EXPECT_EQ(inner.m_dwCount, 1u);
}

TEST_F(TimerTest, DisplaysAreRegisteredOnceAndCalledInOrder)
{
    VEK_Timer::Startup(true, 0.001f);
    EXPECT_EQ(VEK_Timer::systemFreq, 1000u);
    s_calls.clear();
    VEK_Timer::RegisterTimerDisplay(DisplayA);
    // A null display is skipped, and registering DisplayA again does not add a second entry.
    VEK_Timer::RegisterTimerDisplay(nullptr);
    VEK_Timer::RegisterTimerDisplay(DisplayB);
    VEK_Timer::RegisterTimerDisplay(DisplayA);
    EXPECT_EQ(VEK_Timer::displaycount, 2);
    VEK_Timer::TimerDisplay();
    VEK_Timer::TimerReset();
    // TimerDisplay calls each display with false in registration order, then TimerReset calls each
    // with true. DisplayB pushes the inverse, giving false, true, true, false.
    EXPECT_EQ(s_calls, (std::vector<bool>{false, true, true, false}));
    VEK_Timer::Shutdown();
    EXPECT_EQ(VEK_Timer::displays, nullptr);
    EXPECT_EQ(VEK_Timer::displaycount, 0);
}
