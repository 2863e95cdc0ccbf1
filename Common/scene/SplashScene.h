#pragma once
// A stand-alone splash scene with a fixed test camera that the player pages through with one
// button (command 0x1): page 1, page 2, then the intro menu. The scene comes from an installed
// loader; with none installed (the game's case today) it stays empty and the splash state shows
// nothing. The scene runs the input hook inside its own micro-step, so a page turn never destroys
// the running scene there: it asks the game (through the installed host) to show the next page,
// and the game builds it and lets the old one go between frames.

#include "Common/base/Types.h"
#include "Common/object/Handle.h"

class Camera;
class Scene;

// What the splash scene asks of the game that runs it: the game installs itself.
class SplashSceneHost
{
public:
    // Asks for the splash state again, to build the page SplashScene::NextPage names.
    virtual void RequestSplashPage() = 0;
    // Asks for the intro menu (priority 1): the last page is done.
    virtual void RequestIntroMenu() = 0;

protected:
    ~SplashSceneHost() = default;
};

class SplashScene
{
public:
    // Loads the named level into a new scene; a null handle when there is none.
    using Loader = Handle<Scene> (*)(const char* path);

    static void InstallHost(SplashSceneHost* host);
    static void InstallLoader(Loader loader);

    // Builds the splash scene for a state (destroying an earlier one): the loaded scene gets the
    // test camera, the input hook and the sky in every frame.
    static void Create(u8 state);
    // Destroys the splash scene when there is one and lets both handles go.
    static void Destroy();
    static Handle<Scene> GetScene();
    // Makes the test camera and, with a splash scene, adds it at root 0 as the active camera.
    static void CreateTestCamera();
    // The splash scene's per-micro-step input hook.
    static void ProcessInput();
    // The page the splash state builds next: 2 after page 1 was turned, else 1. Taking it clears
    // the turn.
    static u8 NextPage();
    // Names the splash level ("Game Saves\testskyscene.GCX" under the scene folder) and hands it
    // to the installed loader; null without one.
    static Handle<Scene> LoadScene();

    static Handle<Scene> m_hLoadScene;
    static Handle<Camera> m_pCamera;
    static int m_iState;

private:
    static void Attach();

    static SplashSceneHost* sm_pHost;
    static Loader sm_pfnLoader;
    static bool sm_bPageTurned; // page 1 was turned and page 2 waits for the game
};
