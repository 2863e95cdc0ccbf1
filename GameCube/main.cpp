// The program's entry on the console: the machine starts before the static initialisers, main
// starts the engine and runs the game's state machine until EXIT, then everything stops in order
// and the machine halts.

#include <cstdio>

#include "Common/base/GeneralLog.h"
#include "Common/base/DataPaths.h"
#include "Common/game/Game.h"
#include "Console/DEMO.h"
#include "Console/DEMOWindow.h"
#include "Console/DVD.h"
#include "Console/OS.h"
#include "Console/PAD.h"
#include "GameCube/CommandLine.h"
#include "GameCube/Engine.h"
#include "GameCube/GCRasterBackEnd.h"
#include "GameCube/Specific.h"

namespace
{
// Usage errors, and a disc, pad script, image folder or window that cannot be used.
constexpr int kExitUnusable = 2;

u8 s_bOSInitialised = 0;

bool Unusable(const char* format, const char* what)
{
    std::fprintf(stderr, "vek: ");
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\n");
    return false;
}

// Makes the console stand-in what the command line asks for.
bool SetUpPlatform(const CommandLine& args)
{
    if (!DVDSetRoot(args.m_szDisc))
        return Unusable("cannot read the disc folder '%s'", args.m_szDisc);
    if (args.m_szPadScript && !PADLoadScript(args.m_szPadScript))
        return Unusable("cannot use the pad script '%s'", args.m_szPadScript);
    if (args.m_bFixedStep)
    {
        OSSetTimeMode(OS_TIME_FIXED_STEP);
        OSSetFrameStep(args.m_fStep);
    }
    if (args.m_szFramesOut && !DEMOSetFrameOutput(args.m_szFramesOut))
        return Unusable("cannot make the image folder '%s'", args.m_szFramesOut);
    if (args.m_bWindow && !DEMOOpenWindow())
        return Unusable("%s", DEMOWindowBuilt() ? "cannot open the window"
                                                : "--window: this build has no window (SDL2 was not found when it was built)");
    return true;
}

// Runs Game::Run until EXIT. With a frame limit, once that many frames have been presented (the
// level's loading counts a frame that shows nothing), or once the window is closed, the game is
// asked to shut down as the menu's exit does.
void RunGame(u32 frameLimit)
{
    bool bStopAsked = false;
    for (;;)
    {
        GpGame->Run();
        const bool bLimitReached = frameLimit && DEMOGetFrameCount() >= frameLimit;
        if (!bStopAsked && (bLimitReached || DEMOWindowClosed()))
            bStopAsked = GpGame->RequestState(Game::SYSTEM_SHUTDOWN, 100);
        if (GpGame->CurrentState() == Game::IDLE)
            Common::M_Log << "DCMain: Idle -> WaitMessage" << endl;
        else if (GpGame->CurrentState() == Game::EXIT)
            return;
    }
}

// Starts the engine and plays the game, from the level when one is given. Returns why a failure ended the run, or null after the
// orderly end.
const char* Play(u32 frameLimit, const char* level)
{
    if (!Engine::Initialise_PreCreateWindow())
    {
        Common::M_Log << "WinMain: Engine::Initialise_PreCreateWindow failed" << endl;
        return "the engine could not be started";
    }
    if (!Engine::Initialise_PostCreateWindow())
    {
        Common::M_Log << "DCMain: Engine::Initialise_PostCreateMainWindow failed" << endl;
        return "the engine could not be started";
    }
    MakeAllAssetPaths("");
    Game::Init("tessary.gam", level);
    if (!GpGame)
        return "there is no memory for the game";
    RunGame(frameLimit);
    const char* failure = GpGame->FailureReason();
    if (failure)
        Common::M_Log << "DCMain: Game stopped: " << failure << endl;
    else
        Common::M_Log << "DCMain: Game over" << endl;
    Game::Terminate();
    return failure;
}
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
    if (!SetUpPlatform(args))
        return kExitUnusable;

    if (const GXRenderModeObj* mode = DEMOGetRenderModeObj())
    {
        App::ScreenWidth = mode->fbWidth;
        App::ScreenHeight = mode->xfbHeight;
    }
    static GCRasterBackEnd s_RasterBackEnd;
    RasterBackEnd::Install(&s_RasterBackEnd);

    const char* failure = Play(args.m_nFrameLimit, args.m_szLevel);
    Engine::Uninitialise();
    DEMOCloseWindow();
    if (!failure)
        OSPanic("main", 105, "Thanks for playing");
    static char s_szHalt[256];
    std::snprintf(s_szHalt, sizeof s_szHalt, "Stopped: %s", failure);
    OSPanic("main", 105, s_szHalt);
}
