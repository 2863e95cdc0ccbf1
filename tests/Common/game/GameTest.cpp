#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Common/base/ArchiveVersions.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Diagnostics.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/game/Game.h"
#include "Common/base/Timer.h"
#include "Common/object/VarMessage.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/effects/SoundCanvas.h"
#include "Common/effects/SoundDriver.h"
#include "Common/player/CameraFly.h"
#include "Common/player/PlayerHost.h"
#include "Common/render/RasterBackEnd.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SplashScene.h"
#include "Common/ui/HealthBar.h"
#include "Common/ui/Menu.h"
#include "Common/ui/ScreenEffecter.h"
#include "Common/ui/ScreenItem.h"
#include "Common/ui/SubtitleBox.h"
#include "GameCube/Engine.h"
#include "GameCube/GCInput.h"
#include "GameCube/GCSoundDriver.h"
#include "Console/OS.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/DiscFolder.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/TestPaths.h"

namespace
{
using Trace = std::vector<std::string>;

// A scene that writes each call it gets into a trace and, inside its Animate, can make the state
// request a menu callback or the player controller would make there.
class RecordingScene : public Scene
{
public:
    RecordingScene(const char* name, Trace& trace) : m_szName(name), m_pTrace(&trace) {}

    void Animate() override
    {
        Note("Animate");
        if (m_eRequest != Game::NOWT)
            GpGame->RequestState(m_eRequest, m_nRequestPriority);
        m_eRequest = Game::NOWT;
    }
    void Audibility() override { Note("Audibility"); }
    void Render() override { Note("Render"); }
    void Destroy() override
    {
        Note("Destroy");
        Scene::Destroy();
    }
    bool MessageProc(const VarMessage& msg, Var*& result) override
    {
        Note(("Message " + std::to_string(msg.m_nID)).c_str());
        return Scene::MessageProc(msg, result);
    }

    // The request the next Animate makes.
    void WillRequest(Game::GameState state, int priority)
    {
        m_eRequest = state;
        m_nRequestPriority = priority;
    }

private:
    void Note(const char* call) { m_pTrace->push_back(m_szName + "." + call); }

    std::string m_szName;
    Trace* m_pTrace;
    Game::GameState m_eRequest = Game::NOWT;
    int m_nRequestPriority = 0;
};

class CountingBackEnd : public RasterBackEnd
{
public:
    bool RastCreate() override { return true; }
    bool RastBegin() override
    {
        ++m_nBegun;
        return true;
    }
    void RastEnd() override { ++m_nPresented; }
    int m_nBegun = 0;
    int m_nPresented = 0;
};

Handle<RecordingScene> MakeScene(const char* name, Trace& trace)
{
    return Handle<RecordingScene>(new RecordingScene(name, trace));
}

// The game's surroundings as the engine start leaves them: a disc, a file system whose log is
// kept, the asset folders, the clock, the sound driver and canvas, and (unless a test takes it
// away) a back end to draw with.
class GameFlow : public testing::Test
{
protected:
    void SetUp() override
    {
        // The menu files of the sample data: a menu is built from its definitions and its page
        // file on entering each menu state.
        const std::filesystem::path menus = SampleDataFolder() / "Menu";
        for (const char* file : {"MenuItems.gmu", "IntroMenu.gmu", "MainMenu.gmu"})
        {
            std::ifstream in(menus / file, std::ios::binary);
            m_Disc.File(std::string("Menu/") + file, std::string(std::istreambuf_iterator<char>(in), {}));
        }
        ASSERT_TRUE(m_Disc.Insert());
        ASSERT_TRUE(Engine::Initialise_PreCreateWindow());
        FileIO::Cleanup();
        m_pLog = LogRecorder::Install();
        ASSERT_TRUE(Engine::Initialise_PostCreateWindow());
        MakeAllAssetPaths("");
        RasterBackEnd::Install(&m_BackEnd);
    }

    void TearDown() override
    {
        Game::Terminate();
        RasterBackEnd::Install(nullptr);
        EXPECT_EQ(m_pLog->Count("Unreleased resources!  List follows:"), 0);
        Engine::Uninitialise();
    }

    // Runs steps and returns the state each one ran.
    std::vector<Game::GameState> Steps(int n)
    {
        std::vector<Game::GameState> ran;
        for (int i = 0; i < n; ++i)
        {
            ran.push_back(GpGame->CurrentState());
            GpGame->Run();
        }
        return ran;
    }

    // Puts a recording scene in place of the menu scene.
    Handle<RecordingScene> RecordMenuScene()
    {
        Handle<RecordingScene> menu = MakeScene("menu", m_aTrace);
        Handle<Scene>& slot = GpGame->m_aSceneInfo[GpGame->MenuScene()].m_hScene;
        slot->Destroy(); // the scene it replaces is emptied, as the game would
        slot = menu;
        return menu;
    }

    // Adds a recording scene as the loaded level, as LEVEL_LOAD does.
    Handle<RecordingScene> AddLevelScene()
    {
        Handle<RecordingScene> level = MakeScene("level", m_aTrace);
        GpGame->m_nGameScene = GpGame->AddScene(level, "level");
        return level;
    }

    DiscFolder m_Disc;
    LogRecorder* m_pLog = nullptr;
    CountingBackEnd m_BackEnd;
    Trace m_aTrace;
};
}

using GS = Game::GameState;

TEST(GameRequestState, Arbitration)
{
    struct Case
    {
        GS pendingState;
        int pendingPriority; // 0: nothing pending
        u32 mask;
        GS state;
        int priority;
        bool accepted;
    };
    const Case cases[] = {
        {Game::NOWT, 0, 0xFFFFFFFF, Game::ANIMATE, 1, true},
        {Game::RENDER, 1, 0xFFFFFFFF, Game::GAME_TO_GAMEMENU, 1, false},  // equal: the first stands
        {Game::RENDER, 1, 0xFFFFFFFF, Game::GAME_TO_GAMEMENU, 10, true},  // the pause button
        {Game::GAME_TO_GAMEMENU, 10, 0xFFFFFFFF, Game::MENU_TO_GAME, 100, true},
        {Game::SYSTEM_SHUTDOWN, 100, 0xFFFFFFFF, Game::EXIT, 1000, true},
        {Game::EXIT, 1000, 0xFFFFFFFF, Game::SYSTEM_SHUTDOWN, 100, false}, // lower
        {Game::NOWT, 0, 0xFFFFFFFF, Game::ANIMATE, 0, false},             // not above nothing
        {Game::NOWT, 0, 0xFFFFFFFF, Game::ANIMATE, -5, false},
        {Game::NOWT, 0, ~u32(Game::LEVEL_LOAD), Game::LEVEL_LOAD, 50, false}, // masked off
        {Game::NOWT, 0, u32(Game::LEVEL_LOAD), Game::LEVEL_LOAD, 50, true},
        {Game::NOWT, 0, 0xFFFFFFFF, Game::NOWT, 50, false}, // no state bit
    };
    for (const Case& c : cases)
    {
        Game game;
        game.m_iStateMask = c.mask;
        game.m_iNextState = c.pendingState;
        game.m_iNextPriority = c.pendingPriority;
        SCOPED_TRACE(testing::Message() << "request " << c.state << " at " << c.priority << " over " << c.pendingState
                                        << " at " << c.pendingPriority);
        EXPECT_EQ(game.RequestState(c.state, c.priority), c.accepted);
        EXPECT_EQ(game.m_iNextState, c.accepted ? c.state : c.pendingState);
        EXPECT_EQ(game.m_iNextPriority, c.accepted ? c.priority : c.pendingPriority);
    }
}

TEST(GameRequestState, ARequestInsideAnimateDecidesTheNextStep)
{
    struct Case
    {
        GS requested; // made inside the scene's Animate, before ANIMATE's own RENDER request
        int priority;
        GS next;
    };
    const Case cases[] = {
        {Game::NOWT, 0, Game::RENDER},
        {Game::GAME_TO_GAMEMENU, 10, Game::GAME_TO_GAMEMENU}, // beats RENDER at 1
        {Game::LOADLEVEL_INIT, 1, Game::LOADLEVEL_INIT},      // first of equal requests
        {Game::SYSTEM_SHUTDOWN, 100, Game::SYSTEM_SHUTDOWN},
    };
    for (const Case& c : cases)
    {
        Trace trace;
        Game game;
        GpGame = &game;
        Handle<RecordingScene> scene = MakeScene("s", trace);
        game.m_nActiveScene = game.AddScene(scene, "s");
        game.m_iCurrState = Game::ANIMATE;
        scene->WillRequest(c.requested, c.priority);
        game.Run();
        EXPECT_EQ(game.CurrentState(), c.next) << c.requested;
        EXPECT_EQ(game.m_iCurrPriority, c.requested == Game::NOWT ? 1 : c.priority);
        EXPECT_EQ(game.m_iNextPriority, 0);
        EXPECT_EQ(trace, Trace{"s.Animate"});
        GpGame = nullptr;
    }
}

TEST(GameRequestState, AStepThatRequestsNothingRepeats)
{
    Game game;
    game.m_iCurrState = Game::EXIT;
    game.m_iNextState = Game::EXIT;
    game.Run();
    game.Run();
    EXPECT_EQ(game.CurrentState(), Game::EXIT);
    EXPECT_EQ(game.m_iCurrPriority, 0);
}

TEST(GamePlayerHost, TheGameAnswersThePlayerLibraryWhileItLives)
{
    EXPECT_EQ(PlayerHost::Get(), nullptr);
    {
        Game game;
        PlayerHost* host = PlayerHost::Get();
        ASSERT_EQ(host, static_cast<PlayerHost*>(&game));
        EXPECT_TRUE(host->MenuEnabled());
        game.m_bMenuEnabled = 0;
        EXPECT_FALSE(host->MenuEnabled());

        // The request to open the in-game menu is the game's own state request.
        game.m_iNextState = Game::RENDER;
        game.m_iNextPriority = 1;
        EXPECT_TRUE(host->RequestGameMenu(10));
        EXPECT_EQ(game.m_iNextState, Game::GAME_TO_GAMEMENU);
        EXPECT_EQ(game.m_iNextPriority, 10);
        EXPECT_FALSE(host->RequestGameMenu(10)); // equal: the first stands
    }
    EXPECT_EQ(PlayerHost::Get(), nullptr);
}

TEST(GameScenes, ListAndLookUp)
{
    Trace trace;
    Game game;
    Handle<RecordingScene> a = MakeScene("a", trace);
    Handle<RecordingScene> b = MakeScene("b", trace);
    Handle<RecordingScene> stranger = MakeScene("c", trace);
    EXPECT_EQ(game.GetSceneID(a), -1); // empty list
    EXPECT_EQ(game.AddScene(a, "A"), 0);
    EXPECT_EQ(game.AddScene(b, nullptr), 1);
    EXPECT_STREQ(game.m_aSceneInfo[1].m_szName, "");
    EXPECT_EQ(game.GetSceneID(b), 1);
    EXPECT_EQ(game.GetSceneID(stranger), -1);
    EXPECT_TRUE(game.DebugGameScene().IsNull());
    game.m_nGameScene = 0;
    EXPECT_TRUE(game.DebugGameScene() == a);
    game.m_aSceneInfo.Clear(); // letting the entries go destroys their scenes, last first
    EXPECT_EQ(trace, (Trace{"b.Destroy", "a.Destroy"}));
    stranger->Destroy();
}

TEST_F(GameFlow, PowerOnToExitAndTerminateTearDownOnce)
{
    Game::Init("tessary.gam"); // there is no game file: the defaults stand
    ASSERT_NE(GpGame, nullptr);
    EXPECT_EQ(m_pLog->Count("GameState_Initialise"), 1);
    EXPECT_EQ(GpGame->m_bInitialized, 1);
    EXPECT_TRUE(MaterialEffect::Get().IsValid());
    ASSERT_EQ(GpGame->m_aSceneInfo.Count(), 1);
    EXPECT_STREQ(GpGame->m_aSceneInfo[0].m_szName, "Menu");
    EXPECT_EQ(GpGame->MenuScene(), 0);
    EXPECT_EQ(GpGame->CurrentState(), Game::INTROMENU_INIT);
    EXPECT_TRUE(Scene::sm_bSystemStarted);
    EXPECT_TRUE(ScreenItems::m_pItems == nullptr);

    Handle<RecordingScene> menu = RecordMenuScene();
    EXPECT_EQ(Steps(5), (std::vector<GS>{Game::INTROMENU_INIT, Game::ANIMATE, Game::RENDER, Game::ANIMATE,
                                          Game::RENDER}));
    EXPECT_EQ(GpGame->m_nActiveScene, GpGame->MenuScene());
    EXPECT_EQ(GpGame->m_bIntroMenu, 1);
    EXPECT_EQ(Menu::sm_nKind, Menu::kFrontEnd);
    EXPECT_EQ(m_aTrace, (Trace{"menu.Animate", "menu.Audibility", "menu.Render", "menu.Animate", "menu.Audibility",
                               "menu.Render"}));
    EXPECT_EQ(m_BackEnd.m_nBegun, 2);
    EXPECT_EQ(m_BackEnd.m_nPresented, 2);

    menu->WillRequest(Game::SYSTEM_SHUTDOWN, 100); // the menu's exit
    m_aTrace.clear();
    EXPECT_EQ(Steps(2), (std::vector<GS>{Game::ANIMATE, Game::SYSTEM_SHUTDOWN}));
    EXPECT_EQ(GpGame->CurrentState(), Game::EXIT);
    EXPECT_EQ(m_aTrace, (Trace{"menu.Animate", "menu.Destroy"}));
    EXPECT_EQ(GpGame->m_aSceneInfo.Count(), 0);
    EXPECT_EQ(GpGame->m_bInitialized, 0);
    EXPECT_FALSE(Scene::sm_bSystemStarted);
    EXPECT_TRUE(HealthBar::m_hHBar.IsNull());
    EXPECT_TRUE(GpSubtitleBox.IsNull());
    EXPECT_TRUE(MaterialEffect::Get().IsNull());
    EXPECT_EQ(Menu::sm_nKind, Menu::kNone);
    EXPECT_EQ(GpGame->FailureReason(), nullptr);

    Game::Terminate();
    EXPECT_EQ(GpGame, nullptr);
    EXPECT_EQ(m_pLog->Count("GameState_Shutdown"), 1);
    EXPECT_EQ(m_aTrace, (Trace{"menu.Animate", "menu.Destroy"}));
}

TEST_F(GameFlow, TerminateWithoutAShutdownTearsDown)
{
    Game::Init("tessary.gam");
    Handle<RecordingScene> menu = RecordMenuScene();
    Steps(3);
    m_aTrace.clear();
    Game::Terminate(); // the pending step (ANIMATE) runs first, then the shutdown
    EXPECT_EQ(GpGame, nullptr);
    EXPECT_EQ(m_pLog->Count("GameState_Shutdown"), 1);
    EXPECT_EQ(m_aTrace, (Trace{"menu.Animate", "menu.Destroy"}));
    EXPECT_FALSE(Scene::sm_bSystemStarted);
}

TEST_F(GameFlow, MenuRoundTrip)
{
    Game::Init("tessary.gam");
    Handle<RecordingScene> menu = RecordMenuScene();
    Handle<RecordingScene> level = AddLevelScene();
    GpGame->RequestState(Game::LEVEL_INIT, 100);
    Steps(1); // INTROMENU_INIT; the pending LEVEL_INIT stands over its ANIMATE

    m_aTrace.clear();
    EXPECT_EQ(Steps(3), (std::vector<GS>{Game::LEVEL_INIT, Game::ANIMATE, Game::RENDER}));
    EXPECT_EQ(m_pLog->Count("GameState::Level_Init()"), 1);
    EXPECT_EQ(m_aTrace, (Trace{"level.Message " + std::to_string(0x10019), "level.Animate", "level.Audibility",
                               "level.Render"}));
    EXPECT_EQ(GpGame->m_nActiveScene, GpGame->m_nGameScene);
    EXPECT_TRUE(ScreenItems::IsListed(HealthBar::m_hHBar));
    EXPECT_TRUE(CameraFly::sm_hScene == level);
    EXPECT_EQ(ScreenEffecter::sm_Effect.m_dwFlags, 4u);
    EXPECT_EQ(ScreenEffecter::sm_Effect.m_fDuration, 2.0f);

    level->WillRequest(Game::GAME_TO_GAMEMENU, 10); // the menu button
    EXPECT_EQ(Steps(3), (std::vector<GS>{Game::ANIMATE, Game::GAME_TO_GAMEMENU, Game::ANIMATE}));
    EXPECT_EQ(GpGame->m_nActiveScene, GpGame->MenuScene());
    EXPECT_EQ(Menu::sm_nKind, Menu::kInGame);
    EXPECT_EQ(GpGame->m_bIntroMenu, 0);

    menu->WillRequest(Game::MENU_TO_GAME, 100); // a menu item back to the game
    m_aTrace.clear();
    EXPECT_EQ(Steps(4), (std::vector<GS>{Game::RENDER, Game::ANIMATE, Game::MENU_TO_GAME, Game::ANIMATE}));
    EXPECT_EQ(m_aTrace, (Trace{"menu.Audibility", "menu.Render", "menu.Animate", "level.Animate"}));
    EXPECT_EQ(GpGame->m_nActiveScene, GpGame->m_nGameScene);
    EXPECT_TRUE(ScreenItems::IsListed(HealthBar::m_hHBar));

    // From the front-end menu, leaving the menu ends the program.
    GpGame->m_bIntroMenu = 1;
    GpGame->RequestState(Game::MENU_TO_GAME, 100);
    EXPECT_EQ(Steps(3), (std::vector<GS>{Game::RENDER, Game::MENU_TO_GAME, Game::SYSTEM_SHUTDOWN}));
    EXPECT_EQ(GpGame->CurrentState(), Game::EXIT);
    EXPECT_EQ(GpGame->FailureReason(), nullptr);
}

TEST_F(GameFlow, ALevelThatFailsToLoadShutsDown)
{
    for (bool filePresent : {false, true})
    {
        SCOPED_TRACE(filePresent ? "unreadable level" : "missing level");
        if (filePresent)
            m_Disc.File("Graphics/Levels/game saves/test1.gcx", "not a level");
        ASSERT_TRUE(m_Disc.Insert());
        m_pLog->Clear();
        Game::Init("tessary.gam");
        GpGame->RequestState(Game::LOADLEVEL_INIT, 50); // the level choice
        EXPECT_EQ(Steps(4), (std::vector<GS>{Game::INTROMENU_INIT, Game::LOADLEVEL_INIT, Game::LEVEL_LOAD,
                                              Game::SYSTEM_SHUTDOWN}));
        EXPECT_EQ(GpGame->CurrentState(), Game::EXIT);
        const std::string path = "\\Graphics\\Levels\\game saves\\test1.gcx";
        // The reason names the file: the level the disc lacks, or the file and why it was refused.
        const std::string reason = GpGame->FailureReason() ? GpGame->FailureReason() : "";
        EXPECT_EQ(reason.rfind(filePresent ? "the level could not be loaded: level file \\Graphics\\Levels\\game saves\\test1.GCX "
                                             "could not be used: "
                                           : "the level could not be loaded: level " + path + " is not on the disc",
                               0),
                  0u)
            << reason;
        EXPECT_EQ(GpGame->m_nGameScene, -1);

        const std::vector<std::string> log = m_pLog->Lines();
        auto at = [&](const std::string& prefix) {
            return std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
                   log.begin();
        };
        EXPECT_LT(at("GameState_LoadLevel"), at("Game::Level_Load " + path));
        EXPECT_LT(at("Game::Level_Load " + path), at("Pre-load Memory  Total:"));
        EXPECT_LT(at("Pre-load Memory  Total:"), at("Specific_LoadLevel failed loading " + path));
        EXPECT_LT(at("Specific_LoadLevel failed loading " + path), at("GameState_Shutdown"));
        EXPECT_EQ(at("Post-load Memory"), std::ptrdiff_t(log.size()));
        Game::Terminate();
    }
}

TEST_F(GameFlow, ALevelGivenAtStartIsLoadedInsteadOfOpeningTheMenu)
{
    char saved[sizeof worldfile];
    std::memcpy(saved, worldfile, sizeof worldfile);
    ASSERT_TRUE(m_Disc.Insert());
    m_pLog->Clear();
    Game::Init("tessary.gam", "rooms\\sample.gcx");
    // The start-up step chooses the level as a level choice does; the level is missing here.
    EXPECT_EQ(Steps(3), (std::vector<GS>{Game::LOADLEVEL_INIT, Game::LEVEL_LOAD, Game::SYSTEM_SHUTDOWN}));
    EXPECT_STREQ(worldfile, "rooms\\sample.gcx");
    const std::vector<std::string> log = m_pLog->Lines();
    EXPECT_NE(std::find(log.begin(), log.end(), "Specific_LoadLevel failed loading \\Graphics\\Levels\\rooms\\sample.gcx"),
              log.end());
    Game::Terminate();
    std::memcpy(worldfile, saved, sizeof worldfile);
}

TEST_F(GameFlow, ASecondInitDoesNothing)
{
    Game::Init("tessary.gam");
    Game* first = GpGame;
    Steps(2);
    const GS state = GpGame->CurrentState();
    Game::Init("tessary.gam");
    EXPECT_EQ(GpGame, first);
    EXPECT_EQ(GpGame->CurrentState(), state);
    EXPECT_EQ(GpGame->m_aSceneInfo.Count(), 1);
    EXPECT_EQ(m_pLog->Count("GameState_Initialise"), 1);
}

TEST_F(GameFlow, AFailedPlatformStartGoesToExitWithNothingStarted)
{
    RasterBackEnd::Install(nullptr); // the renderer cannot draw: the scene system does not start
    Game::Init("tessary.gam");
    ASSERT_NE(GpGame, nullptr);
    EXPECT_EQ(GpGame->CurrentState(), Game::EXIT);
    EXPECT_STREQ(GpGame->FailureReason(), "the platform could not be started");
    EXPECT_EQ(m_pLog->Count("GameState_Initialise"), 0);
    EXPECT_EQ(GpGame->m_aSceneInfo.Count(), 0);
    EXPECT_TRUE(HealthBar::m_hHBar.IsNull());
    EXPECT_FALSE(Scene::sm_bSystemStarted);

    GpGame->Run();
    EXPECT_EQ(GpGame->CurrentState(), Game::EXIT);
    Game::Terminate();
    EXPECT_EQ(m_pLog->Count("GameState_Shutdown"), 0);
    EXPECT_EQ(m_BackEnd.m_nPresented, 0);
}

TEST_F(GameFlow, AFailedInputStartStopsTheSceneSystemAgain)
{
    ASSERT_TRUE(GCInput::Initialise()); // the pad device exists already: the platform start fails
    Game::Init("tessary.gam");
    EXPECT_EQ(GpGame->CurrentState(), Game::EXIT);
    EXPECT_FALSE(Scene::sm_bSystemStarted);
    EXPECT_EQ(m_pLog->Count("GameState_Initialise"), 0);
}

namespace
{
// A game file whose texture budget, sound roll-off and dead zone differ from the defaults.
std::string GameFileBytes()
{
    const Bytes bytes = WriteArchive(0, ArchiveMagic("GAME"), GameVersions, [](Archive& ar) {
        GameConstants consts;
        GamePreferences prefs;
        consts.dwTextureMemAllowed = 12345;
        consts.fSoundRolloff = 2.5f;
        consts.fFollowCameraTargetDamping = 0.8f;
        consts.fCameraZoomRecoverSpeed = 120.0f;
        prefs.fDeadZone = 0.35f;
        consts.Serialize(ar);
        prefs.Serialize(ar);
    });
    return std::string(bytes.begin(), bytes.end());
}
}

TEST_F(GameFlow, TheGameFileGivesConstantsPreferencesBudgetsAndControls)
{
    m_Disc.File("Games/tessary.gam", GameFileBytes());
    ASSERT_TRUE(m_Disc.Insert());
    Game::Init("tessary.gam");
    EXPECT_EQ(GpGame->Consts.dwTextureMemAllowed, 12345u);
    EXPECT_EQ(GpGame->Consts.fSoundRolloff, 2.5f);
    EXPECT_EQ(GpGame->Prefs.fDeadZone, 0.35f);
    EXPECT_EQ(GpGame->PreUserPrefs.fDeadZone, 0.35f);
    EXPECT_EQ(G_ResourceDirectory.Stats(8002).m_dwMemoryAllowed, 12345u);
    EXPECT_EQ(InputManager::GetSettings().fDeadZone, 0.35f);
    EXPECT_EQ(Camera::sm_Tuning.m_fTargetDamping, 0.8f);
    EXPECT_EQ(Camera::sm_Tuning.m_fZoomRecoverSpeed, 120.0f);
    EXPECT_EQ(Camera::sm_Tuning.m_fBlendEaseIn, GpGame->Consts.fCameraBlendEaseIn);
    EXPECT_EQ(Camera::sm_Tuning.m_fTargetLeash, GpGame->Consts.fFollowCameraTargetLeash);
    EXPECT_EQ(iAIGeneralDataVersionNo, 1u);
    EXPECT_EQ(m_pLog->Count("Game file \\Games\\tessary.gam could not be used: the defaults are in force"), 0);
}

// The game's preferences are where the input's controls live: a change of them, once applied,
// is what the input reads.
TEST_F(GameFlow, AChangeOfThePreferencesReachesTheInput)
{
    Game::Init("tessary.gam");
    EXPECT_EQ(InputDevice::MapButtons(0x1), 0x1u);
    GpGame->Prefs.buttonMap[0] = 5;
    GpGame->Prefs.fDeadZone = 0.4f;
    GpGame->Prefs.bCircularController = 1;
    GpGame->ApplyPreferences();
    EXPECT_EQ(InputDevice::MapButtons(0x1), 0x20u);
    EXPECT_EQ(InputManager::GetSettings().fDeadZone, 0.4f);
    EXPECT_TRUE(InputManager::GetSettings().bCircularController);
    GpGame->Prefs.InitToDefaults();
    GpGame->ApplyPreferences();
    EXPECT_EQ(InputDevice::MapButtons(0x1), 0x1u);
    EXPECT_EQ(InputManager::GetSettings().fDeadZone, 0.2f);
}

namespace
{
// A damage done to a good game file.
struct GameFileDamage
{
    const char* what;
    void (*damage)(std::string& bytes);
};

// The AI general-data version word of a version-19 file: it comes just before the five command
// bytes and the three pull-up distances (3000, 1500, 250).
size_t AIVersionWordAt(const std::string& bytes)
{
    const std::string distances("\x00\x80\x3B\x45\x00\x80\xBB\x44\x00\x00\x7A\x43", 12);
    const size_t at = bytes.find(distances);
    if (at != std::string::npos)
        return at - AIGeneralData::kInputCommands - 4;
    ADD_FAILURE() << "no pull-up distances in the game file";
    return 0;
}

class RefusedGameFile : public GameFlow, public testing::WithParamInterface<GameFileDamage>
{
};
}

// A game file that is not read whole and exactly (cut, foreign, too new, or a chunk read short
// because a value inside it steers the reading wrong) leaves every value at its default, the AI
// data version included, says so in the log, and the game runs on.
TEST_P(RefusedGameFile, LeavesEveryDefaultAndSaysSo)
{
    std::string bytes = GameFileBytes();
    GetParam().damage(bytes);
    m_Disc.File("Games/tessary.gam", bytes);
    ASSERT_TRUE(m_Disc.Insert());
    Game::Init("tessary.gam");
    const GameConstants defaults;
    const GamePreferences preferences;
    EXPECT_EQ(GpGame->Consts.dwTextureMemAllowed, defaults.dwTextureMemAllowed);
    EXPECT_EQ(GpGame->Consts.fSoundRolloff, defaults.fSoundRolloff);
    EXPECT_EQ(GpGame->Consts.aLevels.Count(), 0);
    EXPECT_EQ(GpGame->Consts.m_GeneralData.m_fPullupAbortDist, defaults.m_GeneralData.m_fPullupAbortDist);
    EXPECT_EQ(iAIGeneralDataVersionNo, 0u);
    EXPECT_EQ(GpGame->Prefs.fDeadZone, preferences.fDeadZone);
    EXPECT_EQ(GpGame->Prefs.fInputDampTime, preferences.fInputDampTime);
    EXPECT_EQ(GpGame->PreUserPrefs.fDeadZone, preferences.fDeadZone);
    EXPECT_EQ(G_ResourceDirectory.Stats(8002).m_dwMemoryAllowed, defaults.dwTextureMemAllowed);
    EXPECT_EQ(m_pLog->Count("Game file \\Games\\tessary.gam could not be used: the defaults are in force"), 1);
    EXPECT_EQ(GpGame->CurrentState(), Game::INTROMENU_INIT); // the game runs on
}

INSTANTIATE_TEST_SUITE_P(
    Damages, RefusedGameFile,
    testing::Values(
        GameFileDamage{"CutShort", [](std::string& b) { b.resize(b.size() - 8); }}, // the preferences cut
        GameFileDamage{"ForeignMagic", [](std::string& b) { b[0] = 'X'; }},
        GameFileDamage{"NewerVersion", [](std::string& b) { b[4] = 20; }},
        GameFileDamage{"ReadShort", [](std::string& b) { b[AIVersionWordAt(b)] = 2; }}), // no command bytes read
    [](const testing::TestParamInfo<GameFileDamage>& info) { return std::string(info.param.what); });

namespace
{
// The assertions failed while a hook is installed, by their condition.
std::vector<std::string> s_aAsserts;
void RecordAssert(DialogKind kind, const char* text, const char*, int)
{
    if (kind == DIALOG_ASSERT)
        s_aAsserts.emplace_back(text);
}
}

// A tuning value or a preference the game cannot work with is put back to its default, said once
// naming it, before the input would assert on it; the rest of the file holds (its other tuning, its
// budgets) and the game runs on.
TEST_F(GameFlow, AValueTheGameCannotWorkWithIsLeftAtItsDefault)
{
    std::string bytes = GameFileBytes();
    const auto replace = [&bytes](f32 from, f32 to) {
        const std::string stored(reinterpret_cast<const char*>(&from), 4);
        const size_t at = bytes.find(stored);
        ASSERT_TRUE(at != std::string::npos && bytes.find(stored, at + 1) == std::string::npos) << from;
        bytes.replace(at, 4, std::string(reinterpret_cast<const char*>(&to), 4));
    };
    replace(120.0f, std::numeric_limits<f32>::quiet_NaN()); // the zoom's recovery speed
    replace(0.8f, std::numeric_limits<f32>::infinity());    // the follow camera's damping
    replace(0.35f, -1.0f);                                   // the stick's dead zone
    m_Disc.File("Games/tessary.gam", bytes);
    ASSERT_TRUE(m_Disc.Insert());
    s_aAsserts.clear();
    const DialogHook previous = SetDialogHook(RecordAssert);
    Game::Init("tessary.gam");
    SetDialogHook(previous);
    for (const std::string& condition : s_aAsserts) // the test's disc lacks resources: those assert
        EXPECT_EQ(condition.find("fDeadZone"), std::string::npos) << condition;
    const GameConstants defaults;
    EXPECT_EQ(GpGame->Consts.fSoundRolloff, 2.5f);
    EXPECT_EQ(G_ResourceDirectory.Stats(8002).m_dwMemoryAllowed, 12345u);
    EXPECT_EQ(GpGame->Consts.fCameraZoomRecoverSpeed, defaults.fCameraZoomRecoverSpeed);
    EXPECT_EQ(GpGame->Consts.fFollowCameraTargetDamping, defaults.fFollowCameraTargetDamping);
    EXPECT_EQ(Camera::sm_Tuning.m_fZoomRecoverSpeed, defaults.fCameraZoomRecoverSpeed);
    EXPECT_EQ(GpGame->Prefs.fDeadZone, GamePreferences().fDeadZone);
    EXPECT_EQ(InputManager::GetSettings().fDeadZone, GamePreferences().fDeadZone);
    const std::string file = "Game file \\Games\\tessary.gam: ";
    EXPECT_EQ(m_pLog->Count(file + "fCameraZoomRecoverSpeed is not a number or below 0; its default is in force"), 1);
    EXPECT_EQ(m_pLog->Count(file + "fFollowCameraTargetDamping is not finite; its default is in force"), 1);
    EXPECT_EQ(m_pLog->Count(file + "fDeadZone is not a number from 0 to below 1; its default is in force"), 1);
    EXPECT_EQ(GpGame->CurrentState(), Game::INTROMENU_INIT); // the game runs on
}

TEST_F(GameFlow, TheSplashStateWithoutASplashSceneLeavesNoSceneActive)
{
    Game::Init("tessary.gam");
    Steps(1); // the front-end menu
    HealthBar::Show(true);
    GpGame->RequestState(Game::KELDRAVEN_SCENE_INIT, 1); // stands over the RENDER that ANIMATE asks for
    const u32 frames = Timer::LnFramesRendered;
    EXPECT_EQ(Steps(4), (std::vector<GS>{Game::ANIMATE, Game::KELDRAVEN_SCENE_INIT, Game::ANIMATE, Game::RENDER}));
    EXPECT_EQ(GpGame->m_nActiveScene, -1); // the splash level loader loads nothing
    EXPECT_FALSE(ScreenItems::IsListed(HealthBar::m_hHBar));
    EXPECT_EQ(m_BackEnd.m_nPresented, 0); // nothing to draw, yet the frame is counted
    EXPECT_EQ(Timer::LnFramesRendered, frames + 1);
    EXPECT_EQ(GpGame->CurrentState(), Game::ANIMATE);
}

// The splash state with a loader that gives every page an empty scene of its own.
class SplashFlow : public GameFlow
{
protected:
    void SetUp() override
    {
        GameFlow::SetUp();
        SplashScene::InstallLoader([](const char*) { return Scene::Create(); });
        Game::Init("tessary.gam");
        Steps(1); // the front-end menu
        GpGame->RequestState(Game::KELDRAVEN_SCENE_INIT, 1);
        Steps(2); // ANIMATE, then the splash state
    }

    void TearDown() override
    {
        SplashScene::InstallLoader(nullptr);
        GameFlow::TearDown();
    }

    // Command 0x1 pressed this frame, as the scene's hook sees it inside a micro-step.
    static void Press(u32 held, u32 changed)
    {
        InputDevice* const device = InputManager::sm_pCurrentDevice;
        ASSERT_NE(device, nullptr);
        const Flags buttons = device->m_commandButtons;
        const Flags changes = device->m_commandChanges;
        device->m_commandButtons = Flags();
        device->m_commandChanges = Flags();
        device->m_commandButtons.SetFlags(held);
        device->m_commandChanges.SetFlags(changed);
        SplashScene::ProcessInput();
        device->m_commandButtons = buttons;
        device->m_commandChanges = changes;
    }

    static Handle<Scene> Active() { return GpGame->m_aSceneInfo[GpGame->m_nActiveScene].m_hScene; }
};

TEST_F(SplashFlow, TheFirstPageIsTheGamesSceneWithItsTestCamera)
{
    const Handle<Scene> page = SplashScene::GetScene();
    ASSERT_TRUE(page.IsValid());
    EXPECT_EQ(SplashScene::m_iState, 1);
    ASSERT_GE(GpGame->m_nActiveScene, 0);
    EXPECT_EQ(Active(), page);
    EXPECT_EQ(page->GetActiveCamera(), SplashScene::m_pCamera);
    EXPECT_EQ(SplashScene::m_pCamera->m_nMode, 2);
    EXPECT_EQ(page->m_pfnProcessInput, &SplashScene::ProcessInput);
    EXPECT_EQ(page->m_bSkyLimiting, 1);
}

TEST_F(SplashFlow, TheButtonTurnsToPageTwoBetweenFramesThenAsksForTheIntroMenu)
{
    const Handle<Scene> page1 = SplashScene::GetScene();
    Press(0x1, 0x1); // inside page 1's own step: page 1 must live on until the step is over
    EXPECT_EQ(SplashScene::GetScene(), page1);
    EXPECT_EQ(Steps(2), (std::vector<GS>{Game::ANIMATE, Game::KELDRAVEN_SCENE_INIT}));
    const Handle<Scene> page2 = SplashScene::GetScene();
    ASSERT_TRUE(page2.IsValid());
    EXPECT_NE(page2, page1);
    EXPECT_EQ(SplashScene::m_iState, 2);
    EXPECT_EQ(Active(), page2); // handed to the game; page 1 is no longer held there
    EXPECT_EQ(page2->GetActiveCamera(), SplashScene::m_pCamera);
    EXPECT_EQ(Steps(2), (std::vector<GS>{Game::ANIMATE, Game::RENDER})); // page 2 is shown

    Press(0x1, 0x1);
    EXPECT_EQ(Steps(2), (std::vector<GS>{Game::ANIMATE, Game::INTROMENU_INIT}));
}

TEST_F(SplashFlow, AButtonHeldOrOnlyReleasedTurnsNoPage)
{
    const struct
    {
        u32 held, changed;
    } cases[] = {{0x1, 0}, {0, 0x1}, {0x2, 0x2}};
    for (const auto& c : cases)
    {
        Press(c.held, c.changed);
        EXPECT_EQ(Steps(2), (std::vector<GS>{Game::ANIMATE, Game::RENDER})) << c.held << " " << c.changed;
        EXPECT_EQ(SplashScene::m_iState, 1);
    }
}

TEST_F(GameFlow, TheSceneReadsTheControllerAtItsOwnTime)
{
    // A clock that moves by a whole scene step between the menu's creation and its first frame.
    OSSetTimeMode(OS_TIME_FIXED_STEP);
    OSSetFrameStep(0.05);
    Timer::Initialise();
    Game::Init("tessary.gam");
    Steps(1); // the front-end menu
    OSAdvanceFrameTime();
    Steps(1); // its first ANIMATE: one step of the scene
    const Handle<Scene> menu = GpGame->m_aSceneInfo[GpGame->MenuScene()].m_hScene;
    EXPECT_FLOAT_EQ(menu->m_fTotalTime, menu->m_fMicrostepInterval);
    ASSERT_NE(InputManager::sm_pCurrentDevice, nullptr);
    // The scene advances its clock before the poll, which reads the device one step further on.
    EXPECT_FLOAT_EQ(InputManager::sm_pCurrentDevice->m_ButtonHistory.m_fTime, 2.0f * menu->m_fTotalTime);
    OSSetFrameStep(1.0 / 60.0);
    OSSetTimeMode(OS_TIME_REAL);
}
