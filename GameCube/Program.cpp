#include "GameCube/Program.h"

#include <cstdio>
#include <string>

#include "Common/base/DataPaths.h"
#include "Common/base/GeneralLog.h"
#include "Common/game/Game.h"
#include "Console/DEMO.h"
#include "Console/DEMOWindow.h"
#include "Console/DVD.h"
#include "Console/OS.h"
#include "Console/PAD.h"
#include "GameCube/Engine.h"
#include "GameCube/GCRasterBackEnd.h"
#include "GameCube/Specific.h"
#include "GameCube/StopSignals.h"

namespace
{
bool Unusable(const char* format, const char* what)
{
    std::fprintf(stderr, "vek: ");
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\n");
    return false;
}

// Runs Game::Run until EXIT, the hook after each step. With a frame limit, once that many frames
// have been presented (the level's loading counts a frame that shows nothing), once the window
// is closed, once a frame image asked for could not be written, or once SIGINT, SIGTERM or SIGHUP
// came, the game is asked to shut down as the menu's exit does.
void RunGame(u32 frameLimit, Program::StepHook hook, void* pData)
{
    bool bStopAsked = false;
    for (;;)
    {
        GpGame->Run();
        if (hook)
            hook(pData);
        const bool bLimitReached = frameLimit && DEMOGetFrameCount() >= frameLimit;
        const int signal = StopSignals::Caught();
        if (!bStopAsked && (bLimitReached || DEMOWindowClosed() || DEMOFrameOutputFailure() || signal))
        {
            bStopAsked = GpGame->RequestState(Game::SYSTEM_SHUTDOWN, 100);
            if (bStopAsked && signal)
                Common::M_Log << "DCMain: Signal " << signal << " ends the run" << endl;
        }
        if (GpGame->CurrentState() == Game::IDLE)
            Common::M_Log << "DCMain: Idle -> WaitMessage" << endl;
        else if (GpGame->CurrentState() == Game::EXIT)
            return;
    }
}

// Starts the engine and plays the game until every frame image is on disk; returns why a failure
// ended the run (the game's, or a frame image that could not be written), or null.
const char* PlayGame(u32 frameLimit, const char* level, Program::StepHook hook, void* pData)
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
    RunGame(frameLimit, hook, pData);
    DEMOFinishFrameOutput(); // the last images' failure is known only once they are written
    DEMOReportDropped();
    // Kept past the game, which holds its reason: the caller halts with it.
    static std::string s_Failure;
    const char* failure = GpGame->FailureReason();
    s_Failure = failure ? failure : DEMOFrameOutputFailure() ? DEMOFrameOutputFailure() : "";
    if (!s_Failure.empty())
        Common::M_Log << "DCMain: Game stopped: " << s_Failure.c_str() << endl;
    else
        Common::M_Log << "DCMain: Game over" << endl;
    Game::Terminate();
    return s_Failure.empty() ? nullptr : s_Failure.c_str();
}
} // namespace

bool Program::SetUpPlatform(const CommandLine& args)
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
        return Unusable("--window: %s", DEMOWindowError());
    return true;
}

const char* Program::Play(const CommandLine& args, StepHook hook, void* pData)
{
    if (const GXRenderModeObj* mode = DEMOGetRenderModeObj())
    {
        App::ScreenWidth = mode->fbWidth;
        App::ScreenHeight = mode->xfbHeight;
    }
    static GCRasterBackEnd s_RasterBackEnd;
    RasterBackEnd::Install(&s_RasterBackEnd);
    const char* failure = PlayGame(args.m_nFrameLimit, args.m_szLevel, hook, pData);
    Engine::Uninitialise();
    return failure;
}
