// A stop signal ends the program by it at the orderly halt whenever it came before the halt: also
// when it comes after the game has stopped, as the window closes or the halt says its line.
#include <gtest/gtest.h>

#include <signal.h>

#include "Console/OS.h"
#include "GameCube/StopSignals.h"

TEST(StopSignals, OneThatComesAsTheRunEndsStillEndsTheProgramByIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int stop : {SIGINT, SIGTERM, SIGHUP})
    {
        EXPECT_EXIT(
            {
                // As in a program started in the foreground, though this test program may have been
                // started ignoring the signal, as a background job is.
                struct sigaction byDefault = {};
                byDefault.sa_handler = SIG_DFL;
                sigaction(stop, &byDefault, nullptr);
                StopSignals::Install();
                raise(stop);
                OSPanic("main", 105, "Thanks for playing");
            },
            testing::KilledBySignal(stop), "main:105: Thanks for playing")
            << "signal " << stop;
    }
}
