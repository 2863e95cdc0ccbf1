#pragma once
// The engine and the platform started over the sample data set as the program starts them (file
// system, clock, sound, resources and their trees, the pack, the scene system, the window and the
// controller), drawing through the GX back end; and stopped in the program's order. Shared by the
// sample level's tests and the scene benchmark.

#include "Common/anim/Skeleton.h"
#include "Common/base/DataPaths.h"
#include "Common/game/PlatformDuties.h"
#include "Common/scene/Scene.h"
#include "Console/DVD.h"
#include "Console/GX/GXHost.h"
#include "GameCube/Engine.h"
#include "GameCube/GCRasterBackEnd.h"

class SampleDataEngine
{
public:
    // False when any part could not be started (what was started is stopped by Stop).
    bool Start(const char* dataFolder)
    {
        GXHostReset();
        m_pPrevious = RasterBackEnd::Installed();
        RasterBackEnd::Install(&m_BackEnd);
        if (!DVDSetRoot(dataFolder) || !Engine::Initialise_PreCreateWindow() || !Engine::Initialise_PostCreateWindow())
            return false;
        MakeAllAssetPaths("");
        return Specific_Initialise();
    }
    // Destroys the scene when one is held, then stops everything.
    void Stop(Handle<Scene>& scene)
    {
        if (scene.IsValid())
            scene->Destroy();
        scene = Handle<Scene>();
        Specific_Shutdown();
        Scene::Terminate();
        Skeletons.Free(); // loaded with the level; their resource trees go before the directory
        Engine::Uninitialise();
        RasterBackEnd::Install(m_pPrevious);
    }
    // The level below the scene folder read as the game reads it; null when it cannot be.
    static Handle<Scene> LoadLevel(const char* name)
    {
        Handle<Scene> scene = Scene::Create();
        char path[kMaxPath];
        ConcatenatePath(path, szScenePath, name);
        if (scene->Serialize("", path, true, true, false, false, nullptr, false, false))
            return scene;
        scene->Destroy();
        return Handle<Scene>();
    }
    // One frame as the game makes it: a micro-step's camera set-up and visibility pass, then the
    // frame.
    static void DrawFrame(Scene& scene)
    {
        scene.SetupCamera(true);
        scene.Visibility();
        scene.BeginFrame();
        scene.Render();
    }

private:
    GCRasterBackEnd m_BackEnd;
    RasterBackEnd* m_pPrevious = nullptr;
};
