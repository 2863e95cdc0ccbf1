#pragma once
// What the menu and the screen items ask of the game above them: the scenes it keeps and the
// requests for its next state. The game derives from it and installs itself at start-up; without
// a host there is no game scene and no request is taken.

#include "Common/base/Types.h"
#include "Common/object/Handle.h"

class Scene;

class MenuSceneHost
{
public:
    // The game states the menu asks for (the game's own values).
    enum Request : u32
    {
        kMenuToGame = 32,
        kSystemShutdown = 2048,
        kLoadLevelInit = 0x20000,
    };

    // Keeps scene under name; its index.
    virtual int AddScene(Handle<Scene> scene, const char* name) = 0;
    // The index of the menu scene, or -1.
    virtual int MenuScene() const = 0;
    virtual void SetMenuScene(int index) = 0;
    // The level being played; null before a level is loaded.
    virtual Handle<Scene> GameScene() const = 0;
    // The level the next level load reads: a path below the scene folder.
    virtual void ChooseLevel(const char* path) = 0;
    // Asks for the next game state at priority; true when the request was taken.
    virtual bool RequestGameState(Request state, int priority) = 0;
    // Asks the game to shut down because of a failure (reason, e.g. "the menu could not be
    // shown"): the run then ends as failed.
    virtual void EndForFailure(const char* reason) = 0;

    static MenuSceneHost* Get() { return sm_pHost; }
    // Installs host (null: none).
    static void Install(MenuSceneHost* host) { sm_pHost = host; }
    // The host's game scene; null without a host.
    static Handle<Scene> CurrentGameScene();

protected:
    ~MenuSceneHost() = default;

private:
    static MenuSceneHost* sm_pHost;
};
