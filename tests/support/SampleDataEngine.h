#pragma once
// The engine and the platform started over the sample data set as the program starts them (file
// system, clock, sound, resources and their trees, the pack, the scene system, the window and the
// controller), drawing through the GX back end; and stopped in the program's order. Shared by the
// sample level's tests and the scene benchmark.

#include <cmath>

#include "Common/anim/Skeleton.h"
#include "Common/base/DataPaths.h"
#include "Common/game/PlatformDuties.h"
#include "Common/scene/Camera.h"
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
    // Holds the scene's camera, without targets, in the view from the sample level's first room
    // (where it is filed) through the glass and the doorway into the second, 50 from the look-at
    // point: the view the tests of what that room shows are drawn from.
    static void LookThroughTheDoorway(Scene& scene)
    {
        constexpr u32 kFirstRoom = 0; // sub-scene 0, root 0
        HoldView(scene, kFirstRoom, Vector3(-270.0f, 0.0f, 95.0f), 1.45f);
    }
    // The same from the far end of the second room back at the doorway, into the first.
    static void LookBackAtTheDoorway(Scene& scene)
    {
        constexpr u32 kSecondRoom = 1; // sub-scene 0, root 1
        HoldView(scene, kSecondRoom, Vector3(250.0f, 0.0f, 95.0f), -1.45f);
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

    // The camera held filed in room, without targets, in the fixed-pose mode: its eye at eye,
    // turned by turn about z from the heading -y, then 0.08 down.
    static void HoldView(Scene& scene, u32 room, const Vector3& eye, f32 turn)
    {
        const Handle<Camera> camera = scene.GetActiveCamera();
        if (camera.IsNull())
            return;
        const auto rotation = [](const Vector3& axis, f32 angle) {
            const f32 s = -std::sin(0.5f * angle);
            return Quat(axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle));
        };
        const Quat view = rotation(Vector3(0.0f, 0.0f, 1.0f), turn) * rotation(Vector3(1.0f, 0.0f, 0.0f), 0.08f);
        constexpr f32 kZoom = 50.0f;
        camera->RemoveAllTargets();
        camera->m_NextParms.m_FixedPose = CameraPose{Pose(eye + view.GetHeadingDirection() * kZoom, view), kZoom, 0.0f, 1.3f};
        camera->SetMode(Camera::MODE_FIXED_POSE, 0.0f);
        camera->m_CurPose = camera->m_Parms.m_FixedPose;
        camera->AddToScene(Handle<SceneBase>(&scene), room);
        camera->RecomputeMatrices();
    }

private:
    GCRasterBackEnd m_BackEnd;
    RasterBackEnd* m_pPrevious = nullptr;
};
