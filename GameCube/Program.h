#pragma once
// The program's run between reading its command line and halting the machine: the console
// stand-in set up as the command line asks, the engine started, the game played until EXIT and
// the engine stopped. main runs it; the tests that watch the game run it in their own process,
// with a hook after each step of the game's state machine.

#include "GameCube/CommandLine.h"

namespace Program
{
// Called after each step of the game's state machine with the hook's data.
typedef void (*StepHook)(void* pData);

// The disc, pad script, fixed step, image folder and window of the command line; false after
// telling on the standard error why one cannot be used.
bool SetUpPlatform(const CommandLine& args);
// Starts the engine for the screen of the video mode and plays the game (from the level when the
// command line names one) until EXIT; with a frame limit, once that many frames have been
// presented, once the window is closed, once a frame image cannot be written, or once SIGINT,
// SIGTERM or SIGHUP came (StopSignals, which main installs), the game is asked to shut down as
// the menu's exit does. Waits until every frame image asked for is written and stops the engine.
// Returns why a failure ended the run (a frame image that could not be written is one; kept until
// the next Play), or null after the orderly end.
const char* Play(const CommandLine& args, StepHook hook = nullptr, void* pData = nullptr);
}
