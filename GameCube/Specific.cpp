/*
 * Holds the application's screen size and log, and the console's start-up hooks.
 * Specific_Initialise reads the resource config, starts the scene at the screen size and then the
 * controller input. Specific_Shutdown stops the input.
 */
#include "GameCube/Specific.h"

#include <cstdio>

#include "Common/base/GeneralLog.h"
#include "Common/base/DataPaths.h"
#include "Common/game/Game.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/base/Timer.h"
#include "Common/render/LightMapManager.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Scene.h"
#include "Common/ui/TimeHistoryBar.h"
#include "GameCube/GCInput.h"

s32 App::ScreenWidth = 640;
s32 App::ScreenHeight = 480;
LogStream App::MainLog("#800000:Main App");

// Whether the controller input started.
static u8 s_bInputStarted = 0;

bool Specific_Initialise()
{
    char config[kMaxPath];
    ConcatenatePath(config, szResourcePath, "GameCube.cfg");
    G_ResourceDirectory.AddResourceFilesFromConfig(config);
    // The screen size here is the one Program::Play takes from the video mode before the game
    // starts.
    if (!Scene::Init(0, App::ScreenWidth, App::ScreenHeight))
        return false;
    VEK_Timer::RegisterTimerDisplay(TimeHistoryBar::TimerDisplay); // the scene's timers, drawn by the interface
    Transformer::SetWindow(0, 0, App::ScreenWidth, App::ScreenHeight);
    G_LightMapManager.m_bEnabled = 0;
    s_bInputStarted = GCInput::Initialise();
    // On a failed input start the scene is stopped again, so false leaves neither running.
    if (!s_bInputStarted)
        Scene::Terminate(); // leave nothing of a failed start running
    return s_bInputStarted;
}

const char* Specific_InitialLevel()
{
    return worldfile;
}

void Specific_ShowInfo()
{
    static int s_nCalls = 0;
    char text[64];
    // The text is formatted on every call but logged only on every 100th: calls 1 to 99 return,
    // the 100th logs it and resets the count.
    std::snprintf(text, sizeof text, "FPS:%.2f", Timer::FramesPerSecond());
    if (++s_nCalls < 100)
        return;
    s_nCalls = 0;
    Common::M_Log << text << endl;
}

void Specific_Shutdown()
{
    GCInput::Shutdown();
}
