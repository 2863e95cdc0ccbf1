#pragma once
// The game object: a state machine that runs one state per Run(). Start-up, each frame's two
// steps (ANIMATE, then RENDER) and shutdown are its states. Any part of the program asks for the
// next state with RequestState; the request of the highest priority made during a step decides the
// step that follows. The game also holds the scenes it runs: the menu scene and the level.

#include <string>

#include "Common/base/Array.h"
#include "Common/game/GameFile.h"
#include "Common/game/PlatformDuties.h"
#include "Common/base/Types.h"
#include "Common/object/Handle.h"
#include "Common/player/PlayerHost.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SplashScene.h"
#include "Common/ui/Menu.h"

class Game final : public HeapObject, public MenuSceneHost, public SplashSceneHost, public PlayerHost
{
public:
    enum GameState : u32
    {
        NOWT = 0,
        EXIT = 1,
        IDLE = 2,
        ANIMATE = 4,
        RENDER = 8,
        GAME_TO_GAMEMENU = 16,
        MENU_TO_GAME = 32,
        LEVEL_LOAD = 256,
        LEVEL_INIT = 512,
        SYSTEM_INIT = 1024,
        SYSTEM_SHUTDOWN = 2048,
        INTROMENU_INIT = 8192,
        KELDRAVEN_SCENE_INIT = 16384,
        LOADLEVEL_INIT = 0x20000,
    };

    // One scene the game holds. Letting an entry go destroys its scene.
    struct MultiSceneInfo
    {
        static constexpr int kNameSize = 1024;

        MultiSceneInfo();
        ~MultiSceneInfo();
        // A copy would destroy the scene a second time.
        MultiSceneInfo(const MultiSceneInfo&) = delete;
        MultiSceneInfo& operator=(const MultiSceneInfo&) = delete;

        Handle<Scene> m_hScene;
        char m_szName[kNameSize];
    };

    Game();
    ~Game();

    // Makes the game object (once), reads the game file (a file that is missing or cannot be
    // read leaves every value at its default), hands its memory budgets to the resource system
    // and its controls to the input, starts the platform and runs the first step. A failed
    // platform start leaves EXIT as the state, with nothing of the game started. With a level
    // (a path below the scene folder, at most kMaxLevelPath characters) the game starts it as a
    // level choice does instead of opening the front-end menu.
    static void Init(const char* gameFile, const char* level = nullptr);
    // Ends the game: shuts down whatever is still running, stops the platform's input and frees
    // the game object.
    static void Terminate();

    // One step of the state machine.
    void Run();
    // Accepted when priority is above the pending request's and the state is enabled in the
    // mask; the first of equal requests wins.
    bool RequestState(GameState state, int priority);
    GameState CurrentState() const { return m_iCurrState; }

    int AddScene(Handle<Scene> scene, const char* name) override;
    int GetSceneID(const Handle<Scene>& scene) const;
    Handle<Scene> DebugGameScene() const;
    int MenuScene() const override { return m_nMenuScene; }
    void SetMenuScene(int index) override { m_nMenuScene = index; }
    Handle<Scene> GameScene() const override { return DebugGameScene(); }
    void ChooseLevel(const char* path) override;
    bool RequestGameState(Request state, int priority) override { return RequestState(GameState(state), priority); }
    void EndForFailure(const char* reason) override { RequestFailureExit(SYSTEM_SHUTDOWN, reason); }
    // The splash scene's page turn comes back as the splash state, run between frames.
    void RequestSplashPage() override;
    void RequestIntroMenu() override;
    // The player's side: the menu flag, and the in-game menu asked for as the state from play to
    // the menu.
    bool MenuEnabled() const override { return m_bMenuEnabled != 0; }
    bool RequestGameMenu(int priority) override { return RequestState(GAME_TO_GAMEMENU, priority); }

    // Why the run is ending when a failure led to EXIT (the platform could not start, the level
    // could not be loaded: its file and why); null on the orderly path.
    const char* FailureReason() const { return m_sFailure.empty() ? nullptr : m_sFailure.c_str(); }

    // The level scene's input hook: it does nothing.
    static void GameProcessInput();
    // Hands the preferences on to those that act on them: the controls in Consts and Prefs
    // (command mapping, button map, dead zone, damping, circular gate) to the input, the message
    // logging switch to the message controllers. Prefs is the one place these live: whoever
    // changes it (the game file at start-up, the options and controller pages) calls this
    // afterwards.
    void ApplyPreferences();

    s32 m_iCurrPriority;
    s32 m_iNextPriority;
    GameState m_iCurrState;
    GameState m_iNextState; // not cleared when it becomes current
    u32 m_iStateMask;
    s32 m_iCurrentLevel;
    u8 m_bIntroEnabled;
    u8 m_bMenuEnabled;
    u8 m_bIntroMenu;   // the active menu is the front end
    u8 m_bInitialized; // System_Init has run and System_Shutdown has not
    ReAllocArray<MultiSceneInfo> m_aSceneInfo;
    s32 m_nGameScene;
    s32 m_nMenuScene;
    s32 m_nActiveScene;
    s32 m_nSplashScene; // the scene list entry that shows the splash scene, or -1
    GameConstants Consts;
    GamePreferences Prefs;        // the preferences in force; a change is followed by ApplyPreferences
    GamePreferences PreUserPrefs; // the preferences as the game file gave them
    std::string m_sFailure;

private:
    // Reads the game file into Consts, Prefs and PreUserPrefs; false when it cannot be read or its
    // chunk is not read exactly to its end, with every value back at its default (and a line in
    // the log saying so).
    bool ReadGameFile(const char* name);
    void ResetGameFile();
    void ApplyGameFile();
    void ApplyBudgets() const;
    // The copy of scene list entry index's handle; null for an index out of range.
    Handle<Scene> SceneAt(int index) const;
    void SwitchActiveScene(int index);
    // Shows the current splash scene in the splash entry of the scene list (made the first time).
    void HoldSplashScene();
    void RequestFailureExit(GameState state, const std::string& reason);
    // Makes the pending request current.
    void EndStep();

    void System_Init();
    void IntroMenu_Init();
    void LoadLevel_Init();
    void Level_Load();
    void Level_Init();
    void Animate();
    void Render();
    void GameToGameMenu();
    void MenuToGame();
    void SplashScene_Init();
    void System_Shutdown();

    // The level read into a new scene; null when it is missing (the log names the disc's levels)
    // or refused, with why in refusal (for a refused file the scene's line naming it).
    Handle<Scene> LoadWorld(const char* path, std::string& refusal);
};

extern Game* GpGame;

// The level the game's level-load step reads, below the scene folder ("game saves\test1.gcx"
// at start); whoever chooses a level writes it and requests LOADLEVEL_INIT.
constexpr int kMaxLevelPath = 259;
extern char worldfile[kMaxLevelPath + 1];

