// The program's entry on the console: the machine starts before the static initialisers, main
// starts the engine and runs the game's state machine until EXIT, then everything stops in order
// and the machine halts (by the signal that stopped the run, when one did).

#include <cstdio>

#include "Console/DEMO.h"
#include "Console/DEMOWindow.h"
#include "Console/OS.h"
#include "GameCube/CommandLine.h"
#include "GameCube/Program.h"
#include "GameCube/StopSignals.h"

namespace
{
// Usage errors, and a disc, pad script, image folder or window that cannot be used.
constexpr int kExitUnusable = 2;

u8 s_bOSInitialised = 0;
}

// Starts the machine's services once.
void InitOS()
{
    if (s_bOSInitialised)
        return;
    s_bOSInitialised = 1;
    DEMOInit(nullptr);
}

// Runs before every static initialiser of the program.
__attribute__((constructor(101))) void __start_cpp()
{
    OSReport("Hi! I'm before static initializers!!\n");
    InitOS();
}

int main(int argc, char** argv)
{
    InitOS();
    CommandLine args(VEK_SAMPLE_DATA_DIR);
    if (!args.Parse(argc - 1, argv + 1))
    {
        std::fprintf(stderr, "vek: %s\nTry 'vek --help'.\n", args.m_szError);
        return kExitUnusable;
    }
    if (args.m_bHelp)
    {
        CommandLine::PrintHelp(stdout, VEK_SAMPLE_DATA_DIR);
        return 0;
    }
    if (!Program::SetUpPlatform(args))
        return kExitUnusable;
    StopSignals::Install();

    const char* failure = Program::Play(args);
    DEMOCloseWindow();
    if (!failure)
        OSPanic("main", 105, "Thanks for playing");
    static char s_szHalt[1024];
    std::snprintf(s_szHalt, sizeof s_szHalt, "Stopped: %s", failure);
    OSPanic("main", 105, s_szHalt);
}
