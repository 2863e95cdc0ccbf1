/*
 * Runs the game as a state machine held in the one global GpGame. Init makes it, reads and applies
 * the game file, starts the platform and takes the first step. Each Run calls the current state's
 * handler, which requests the next state, and EndStep then makes the highest-priority request made
 * during that step current. The normal path is SYSTEM_INIT, then the intro menu or LOADLEVEL_INIT,
 * LEVEL_LOAD and LEVEL_INIT, then ANIMATE and RENDER in turn. Scenes live in m_aSceneInfo, reached
 * through the indices m_nGameScene, m_nMenuScene, m_nSplashScene and m_nActiveScene, each -1 when
 * unset.
 */
#include "Common/game/Game.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Common/anim/Skeleton.h"
#include "Common/base/Archive.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/GeneralLog.h"
#include "Common/base/DataPaths.h"
#include "Common/base/FileIO.h"
#include "Common/game/GameActorServices.h"
#include "Common/game/GameTimeBarServices.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/manipulate/PlayerLockonController.h"
#include "Common/base/Memory.h"
#include "Common/object/MessageController.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/base/Timer.h"
#include "Common/effects/MaterialEffect.h"
#include "Common/effects/SoundCanvas.h"
#include "Common/resource/ScriptCallMethod.h"
#include "Common/player/CameraFly.h"
#include "Common/scene/Camera.h"
#include "Common/scene/ForceSources.h"
#include "Common/scene/SplashScene.h"
#include "Common/ui/CounterBar.h"
#include "Common/ui/HealthBar.h"
#include "Common/ui/Menu.h"
#include "Common/ui/ScreenEffecter.h"
#include "Common/ui/ScreenItem.h"
#include "Common/ui/SubtitleBox.h"
#include "Common/particles/ParticleHooks.h"
#include "Common/water/WaterSystem.h"

// Made by Init and freed by Terminate; while it is set, a further Init returns at once.
Game* GpGame = nullptr;

// RequestGameState passes the menu's requests straight through as GameState values, so these
// numbers must match.
static_assert(u32(MenuSceneHost::kMenuToGame) == Game::MENU_TO_GAME &&
              u32(MenuSceneHost::kSystemShutdown) == Game::SYSTEM_SHUTDOWN &&
              u32(MenuSceneHost::kLoadLevelInit) == Game::LOADLEVEL_INIT);
char worldfile[kMaxLevelPath + 1] = "game saves\\test1.gcx";

static LogStream L_GameMainLog("#00000f:GameMain");

namespace
{
// Request priorities: the normal flow, menu actions and failures, the final exit.
constexpr int kNormal = 1;
// This is above kNormal. A menu action made during Animate therefore wins over Animate's own
// RENDER request at 1, which is refused because 1 is not above 100.
constexpr int kAction = 100;
// No request can outrank this, so the EXIT asked for by shutdown stands for that step.
constexpr int kFinalExit = 1000;

// The level files (".gcx", letter case aside) of the level folder, one after another, for the
// line naming a level the disc lacks; cut short with "..." when they do not fit.
struct LevelList
{
    // Zero-filled, so an empty list is the empty string and the first name gets no separator.
    char m_acText[512] = "";

    // Appends a .gcx name after a comma separator. It returns true only once the text is full and
    // has been ended with "...", and false otherwise.
    static bool Add(const char*, const char* name, void* data)
    {
        LevelList& list = *static_cast<LevelList*>(data);
        if (!MatchExtension(name, "GCX"))
            return false;
        const std::size_t used = std::strlen(list.m_acText);
        const int n = std::snprintf(list.m_acText + used, sizeof list.m_acText - used, "%s%s", used ? ", " : "", name);
        // snprintf returns the length it needed, so a length that does not fit means the name was
        // cut. For example, with 500 bytes used and 12 left, a 20-character name needs 22 bytes.
        // The last four bytes then become "..." and its terminator.
        if (n < 0 || std::size_t(n) >= sizeof list.m_acText - used)
        {
            std::strcpy(list.m_acText + sizeof list.m_acText - 4, "...");
            return true;
        }
        return false;
    }
};

// Says that the level at path is not on the disc, and which levels are.
void LogMissingLevel(const char* path)
{
    LevelList list;
    // With no file system the list stays empty and the line says "none".
    if (FileIO::pFileSystem)
        FileIO::pFileSystem->EnumFiles(szScenePath, false, &LevelList::Add, &list, false);
    Common::M_Log << "Level " << path << " is not on the disc; its levels: " << (list.m_acText[0] ? list.m_acText : "none")
                  << endl;
}

// A level comes out of black over this many seconds.
constexpr f32 kLevelFadeTime = 2.0f;

constexpr u32 kGameMagic = ArchiveMagic("GAME");

// Sent to a level's scene when the level starts: the scene initialises its objects.
constexpr unsigned long kMsgLevelStart = 0x10019;

// Rounds up: 1 byte gives 1K, 1024 bytes give 1K, and 1025 bytes give 2K.
u32 KiloBytes(u32 bytes)
{
    return (bytes + 1023) / 1024;
}

void LogMemory(const char* when)
{
    Common::M_Log << when << " Memory  Total:" << KiloBytes(S_Mem::Total) << "K Chunks:" << u32(S_Mem::Chunks)
                  << " Peak:" << KiloBytes(S_Mem::Peak) << "K" << endl;
}
}

Game::MultiSceneInfo::MultiSceneInfo()
{
    m_szName[0] = 0;
}

// Clearing m_aSceneInfo therefore destroys every scene it holds.
Game::MultiSceneInfo::~MultiSceneInfo()
{
    if (m_hScene.IsValid())
        m_hScene->Destroy();
}

// Starts in SYSTEM_INIT with every state enabled in the mask. All four scene indices are -1 until
// scenes are added.
Game::Game()
    : m_iCurrPriority(100), m_iNextPriority(0), m_iCurrState(SYSTEM_INIT), m_iNextState(NOWT),
      m_iStateMask(0xFFFFFFFF), m_iCurrentLevel(1), m_bIntroEnabled(1), m_bMenuEnabled(1), m_bIntroMenu(0),
      m_bInitialized(0), m_nGameScene(-1), m_nMenuScene(-1), m_nActiveScene(-1), m_nSplashScene(-1)
{
    // Registers this object with the systems that call back into the game; the destructor takes
    // each registration back.
    SplashScene::InstallHost(this);
    MenuSceneHost::Install(this);
    PlayerHost::Install(this);
    WaterSystem::Install();
    ParticleHooks::Install();
}

Game::~Game()
{
    SplashScene::InstallHost(nullptr);
    MenuSceneHost::Install(nullptr);
    PlayerHost::Install(nullptr);
    WaterSystem::Uninstall();
    ParticleHooks::Uninstall();
    // Drops the pointers the game file handed out before these members go: the proximity ranges
    // point into Consts and the screenshot tiling points into Prefs.
    Scene::SetProximityRanges(nullptr);
    Scene::sm_ScreenShotTiling = Scene::ScreenShotTiling();
}

void Game::Init(const char* gameFile, const char* level)
{
    if (GpGame)
        return;
    GpGame = new Game;
    if (!GpGame)
    {
        Common::M_Log << "Game::Init: no memory for the game object" << endl;
        return;
    }
    if (level)
    {
        // The start-up step then requests LOADLEVEL_INIT, whose LEVEL_LOAD reads this level.
        GpGame->ChooseLevel(level);
        GpGame->m_bIntroEnabled = 0;
    }
    // Defaults come first, so a missing or misread game file still leaves every value set before
    // ApplyGameFile hands them out.
    GpGame->ResetGameFile();
    if (gameFile)
        GpGame->ReadGameFile(gameFile);
    GpGame->ApplyGameFile();
    GameTimeBarServices::Install();
    GameActorServices::Install();
    if (!Specific_Initialise())
    {
        // EndStep makes the EXIT request current without running a step. The game is thus left in
        // EXIT, with its reason kept for FailureReason.
        GpGame->RequestFailureExit(EXIT, "the platform could not be started");
        GpGame->EndStep();
        return;
    }
    // Runs the SYSTEM_INIT step; each later step needs another call to Run.
    GpGame->Run();
}

bool Game::ReadGameFile(const char* name)
{
    char path[kMaxPath];
    ConcatenatePath(path, szGamePath, name);
    Archive ar;
    bool read = ar.Open(path, 0, kGameMagic, GameVersions);
    if (read)
    {
        Consts.Serialize(ar);
        Prefs.Serialize(ar);
        // After a misread field every later one is shifted: only a chunk read exactly to its end
        // is taken.
        read = ar.AtChunkEnd();
    }
    // Close runs even after a failed read, and a failed Close also rejects the file.
    read = ar.Close() && read;
    if (!read)
    {
        Common::M_Log << "Game file " << path << " could not be used: the defaults are in force" << endl;
        ResetGameFile();
        return false;
    }
    // A value the game cannot work with is left at its default; the rest of the file holds.
    std::vector<std::string> restored = Consts.RestoreUnusableTuning();
    for (std::string& why : Prefs.RestoreUnusable())
        restored.push_back(std::move(why));
    for (const std::string& why : restored)
        Common::M_Log << "Game file " << path << ": " << why.c_str() << "; its default is in force" << endl;
    // The file's preferences are kept as read, apart from any that were restored to their
    // defaults.
    PreUserPrefs = Prefs;
    return true;
}

void Game::ResetGameFile()
{
    // ReadGameFile also calls this after a rejected file, so anything it half-read is put back
    // here.
    Consts.aLevels.Free();
    Consts.aSplashs.Free();
    Consts.m_GeneralData = AIGeneralData();
    AIGeneralData::sm_Applied = Consts.m_GeneralData;
    iAIGeneralDataVersionNo = 0; // as before any game file was read
    Consts.InitToDefaults();
    PreUserPrefs.InitToDefaults();
    Prefs.InitToDefaults();
}

// Hands the game file's memory budgets to the resource system and its preferences on.
void Game::ApplyGameFile()
{
    ApplyBudgets();
    ApplyPreferences();
    // Scene keeps this pointer into Consts until the destructor clears it.
    Scene::SetProximityRanges(Consts.aProximityRanges);
    AIGeneralData::sm_Applied = Consts.m_GeneralData;
    SoundCanvas::sm_Tuning = SoundTuning{Consts.fAudibilityThreshold, Consts.fSoundRolloff};
    ForceSources::sm_Masks = ForceSources::Masks{Consts.dwAirPhysicsCurrents.m_dwFlags,
                                                 Consts.dwWaterPhysicsCurrents.m_dwFlags};
    Camera::sm_Tuning = CameraTuning{Consts.fCameraBlendEaseIn, Consts.fCameraBlendEaseOut, Consts.fCameraZoomRecoverSpeed,
                                     Consts.fFollowCameraTargetDamping, Consts.fFollowCameraTargetLeash};
    PlayerLockonController::sm_Tuning =
        LockonTuning{Consts.fLockOnCameraBlendInTime, Consts.fLockOnCameraBlendOutTime, Consts.fLockOnMaxDistance,
                     Consts.fLockOnNonLinearity,      Consts.fLockOnMaxYawRate,         Consts.fLockOnMaxPitchRate,
                     Consts.fLockOnMinPitch,          Consts.fLockOnMaxPitch,           Consts.fLockOnProjectorRadius,
                     Consts.fLockOnFlareRadius,       Consts.fLockOnParticleBoxScale,   Consts.fLockOnRotateSpeed};
}

void Game::ApplyPreferences()
{
    InputManager::SetButtonMapping(Consts.aCommandMappingBitmap, Prefs.buttonMap);
    InputManager::SetStickPreferences(Prefs.fDeadZone, Prefs.fInputDampTime, Prefs.bCircularController != 0);
    MessageController::SetLogMessages(Prefs.bLogMessages != 0);
    Scene::sm_ScreenShotTiling = {Prefs.nScreenShotTileWidth, Prefs.nScreenShotTileHeight, Prefs.nScreenShotXTiles,
                                  Prefs.nScreenShotYTiles, &Prefs.bUseGuard};
}

void Game::ApplyBudgets() const
{
    // Each entry sets the memory allowance of one resource class in G_ResourceDirectory from the
    // game file.
    const struct
    {
        u32 m_dwClassID;
        u32 m_dwBudget;
    } budgets[] = {
        {8001, Consts.dwSampleMemAllowed},        {8002, Consts.dwTextureMemAllowed},
        {8003, Consts.dwMaterialMemAllowed},      {8005, Consts.dwGeometryModelMemAllowed},
        {8006, Consts.dwAnimationMemAllowed},     {8008, Consts.dwParticleSystemMemAllowed},
        {8012, Consts.dwMaterialEffectMemAllowed}, {8014, Consts.dwAIBrainMemAllowed},
        {8015, Consts.dwTimeBarMemAllowed},       {8016, Consts.dwSoundMaterialMemAllowed},
    };
    for (const auto& budget : budgets)
        G_ResourceDirectory.Stats(budget.m_dwClassID).m_dwMemoryAllowed = budget.m_dwBudget;
}

void Game::Terminate()
{
    if (!GpGame)
        return;
    // The first Run runs the current step, whose own request at kNormal is refused, and then makes
    // this request current. The second Run runs System_Shutdown, which leaves EXIT. The platform
    // is stopped only after that.
    GpGame->RequestState(SYSTEM_SHUTDOWN, kAction);
    GpGame->Run();
    GpGame->Run();
    Specific_Shutdown();
    delete GpGame;
    GpGame = nullptr;
}

void Game::Run()
{
    switch (m_iCurrState)
    {
    case SYSTEM_INIT:
        System_Init();
        break;
    case INTROMENU_INIT:
        IntroMenu_Init();
        break;
    case LOADLEVEL_INIT:
        LoadLevel_Init();
        break;
    case LEVEL_LOAD:
        Level_Load();
        break;
    case LEVEL_INIT:
        Level_Init();
        break;
    case ANIMATE:
        Animate();
        break;
    case RENDER:
        Render();
        break;
    case GAME_TO_GAMEMENU:
        GameToGameMenu();
        break;
    case MENU_TO_GAME:
        MenuToGame();
        break;
    case KELDRAVEN_SCENE_INIT:
        SplashScene_Init();
        break;
    case SYSTEM_SHUTDOWN:
        System_Shutdown();
        break;
    // These states have no handler, but EndStep still runs. Because m_iNextState is not cleared,
    // an unchanged state persists; for example, EXIT stays EXIT.
    case NOWT:
    case EXIT:
    case IDLE:
        break;
    }
    EndStep();
}

bool Game::RequestState(GameState state, int priority)
{
    // Ties lose: a request at 1 after another at 1 is refused. A state masked out is refused at
    // any priority, and NOWT, being 0, is always refused.
    if (priority <= m_iNextPriority || (state & m_iStateMask) == 0)
        return false;
    m_iNextPriority = priority;
    m_iNextState = state;
    return true;
}

void Game::EndStep()
{
    // Because m_iNextState is kept, a step whose handler requests nothing runs again on the next
    // Run.
    m_iCurrState = m_iNextState;
    m_iCurrPriority = m_iNextPriority;
    m_iNextPriority = 0;
}

void Game::RequestFailureExit(GameState state, const std::string& reason)
{
    RequestState(state, kAction);
    // Only the first reason is kept, so FailureReason reports the earliest failure.
    if (m_sFailure.empty())
        m_sFailure = reason;
}

void Game::ChooseLevel(const char* path)
{
    // A null path chooses the empty name. strncpy leaves a path of kMaxLevelPath characters or
    // more unterminated, hence the explicit end.
    std::strncpy(worldfile, path ? path : "", kMaxLevelPath);
    worldfile[kMaxLevelPath] = 0;
}

int Game::AddScene(Handle<Scene> scene, const char* name)
{
    // When Append fails the scene is not held and -1 comes back; otherwise the new entry is the
    // last one.
    MultiSceneInfo* info = m_aSceneInfo.Append();
    if (!info)
        return -1;
    info->m_hScene = scene;
    std::strncpy(info->m_szName, name ? name : "", MultiSceneInfo::kNameSize - 1);
    info->m_szName[MultiSceneInfo::kNameSize - 1] = 0;
    return m_aSceneInfo.Count() - 1;
}

int Game::GetSceneID(const Handle<Scene>& scene) const
{
    for (int i = 0; i < m_aSceneInfo.Count(); ++i)
    {
        if (m_aSceneInfo[i].m_hScene == scene)
            return i;
    }
    return -1;
}

Handle<Scene> Game::DebugGameScene() const
{
    return SceneAt(m_nGameScene);
}

Handle<Scene> Game::SceneAt(int index) const
{
    // The unsigned cast turns -1 or any negative index into a huge value, so one compare rejects
    // both ends.
    if (u32(index) >= u32(m_aSceneInfo.Count()))
        return Handle<Scene>();
    return m_aSceneInfo[index].m_hScene;
}

void Game::SwitchActiveScene(int index)
{
    // InputManager hears of a new scene only on a real change of index.
    if (m_nActiveScene == index)
        return;
    m_nActiveScene = index;
    InputManager::NewScene();
}

void Game::GameProcessInput()
{
}

void Game::System_Init()
{
    // The set-up runs once until System_Shutdown clears the flag; a repeated SYSTEM_INIT only
    // chooses the next state again.
    if (!m_bInitialized)
    {
        L_GameMainLog("GameState_Initialise");
        Skeletons.Init();
        // The menu is forced on here, so the choice below depends only on m_bIntroEnabled, which
        // Init clears when a level is given.
        m_bMenuEnabled = 1;
        Skeletons.LoadAnimProject(nullptr);
        if (m_bMenuEnabled)
        {
            MenuItem::SerializeText(false);
            Menu::PreInit(*this);
        }
        CounterBar::SerializeText(false);
        HealthBar::PreInitialise();
        SubtitleBox::Init();
        MaterialEffect::PreInitialise();
        ScriptCallMethod::PreInit();
        m_bInitialized = 1;
    }
    RequestState(m_bMenuEnabled && m_bIntroEnabled ? INTROMENU_INIT : LOADLEVEL_INIT, kNormal);
}

void Game::IntroMenu_Init()
{
    HealthBar::Show(false);
    Menu::LoadMenuScene(SceneAt(m_nMenuScene));
    Menu::Create(SceneAt(m_nMenuScene), Menu::kFrontEnd);
    SwitchActiveScene(m_nMenuScene);
    // Marks the front end, so MenuToGame from this menu shuts the game down rather than going back
    // to a level.
    m_bIntroMenu = 1;
    RequestState(ANIMATE, kNormal);
}

void Game::LoadLevel_Init()
{
    if (CounterBar::m_pLoadBar)
        CounterBar::m_pLoadBar->Show();
    HealthBar::Show(false);
    RequestState(LEVEL_LOAD, kNormal);
}

void Game::Level_Load()
{
    L_GameMainLog("GameState_LoadLevel");
    // The chosen name may make a path longer than the scene reads: the scene refuses it by name.
    const std::string level = std::string(szScenePath) + "\\" + Specific_InitialLevel();
    const char* path = level.c_str();
    Common::M_Log << "Game::Level_Load " << path << "\n";
    LogMemory("Pre-load");
    std::string refusal;
    Handle<Scene> scene = LoadWorld(path, refusal);
    if (scene.IsNull())
    {
        Common::M_Log << "Specific_LoadLevel failed loading " << path << endl;
        // The run's last line names the file and why: a user reads it first. The scene's line
        // starts a sentence of its own.
        refusal[0] = char(std::tolower(static_cast<unsigned char>(refusal[0])));
        // The reason is kept for FailureReason, and shutdown then leaves EXIT.
        RequestFailureExit(SYSTEM_SHUTDOWN, "the level could not be loaded: " + refusal);
        return;
    }
    // The list entry is named by the full path.
    m_nGameScene = AddScene(scene, path);
    scene->m_pfnProcessInput = GameProcessInput;
    LogMemory("Post-load");
    RequestState(LEVEL_INIT, kNormal);
}

Handle<Scene> Game::LoadWorld(const char* path, std::string& refusal)
{
    // A path longer than Scene::kMaxFilePath skips the existence check, so its refusal text comes
    // from Serialize.
    if (std::strlen(path) <= std::size_t(Scene::kMaxFilePath) && !FileExists(path))
    {
        LogMissingLevel(path);
        refusal = std::string("level ") + path + " is not on the disc";
        return Handle<Scene>();
    }
    Handle<Scene> scene = Scene::Create();
    if (scene.IsNull())
    {
        refusal = "no scene could be made for it";
        return scene;
    }
    // The scene is new: a saved game reads its base level's structure as well as its objects.
    if (scene->Serialize("", path, true, true, false, false, nullptr, false, true))
        return scene;
    refusal = scene->RefusalText();
    // A refused scene is destroyed here, so only a loaded level is ever added to the list.
    scene->Destroy();
    return Handle<Scene>();
}

void Game::Level_Init()
{
    L_GameMainLog("GameState::Level_Init()");
    Handle<Scene> scene = SceneAt(m_nGameScene);
    if (scene.IsValid())
    {
        HealthBar::Show(true);
        CameraFly::Init(scene);
        if (CounterBar::m_pLoadBar)
            CounterBar::m_pLoadBar->Hide();
        Timer::ElapsedTime();
        Timer::RegisterEndOfFrame();
        InputManager::Reset();
        SwitchActiveScene(m_nGameScene);
        m_bIntroMenu = 0;
        // The level-start message goes to the scene with a null sender.
        scene->MessageSend(Handle<ControlledObject>(), kMsgLevelStart, nullptr, true);
        ScreenEffect fadeIn;
        fadeIn.m_dwFlags = ScreenEffect::FADE_IN;
        fadeIn.m_fDuration = kLevelFadeTime;
        ScreenEffecter::SetEffect(fadeIn);
    }
    // ANIMATE is requested even when the game scene is missing, so frames run with whatever scene
    // is active.
    RequestState(ANIMATE, kNormal);
}

void Game::Animate()
{
    // Only the active scene animates; with no active scene (-1) the step still moves on to RENDER.
    if (Handle<Scene> scene = SceneAt(m_nActiveScene); scene.IsValid())
        scene->Animate();
    RequestState(RENDER, kNormal);
}

void Game::Render()
{
    // The sound frame, end-of-frame timing, the input device's frame end and the resource tick run
    // every frame, even with no active scene.
    GpSoundCanvas->BeginFrame();
    if (Handle<Scene> scene = SceneAt(m_nActiveScene); scene.IsValid())
    {
        scene->Audibility();
        scene->BeginFrame();
        scene->Render();
        Specific_ShowInfo();
        VEK_Timer::NextFrame();
        VEK_Timer::TimerDisplay();
        VEK_Timer::TimerReset();
        scene->EndFrame();
    }
    GpSoundCanvas->EndFrame();
    Timer::RegisterEndOfFrame();
    if (InputManager::sm_pCurrentDevice)
        InputManager::sm_pCurrentDevice->EndFrame();
    G_ResourceDirectory.Tick();
    // Going back to ANIMATE makes frames alternate until a higher-priority request breaks in.
    RequestState(ANIMATE, kNormal);
}

void Game::GameToGameMenu()
{
    Menu::LoadMenuScene(SceneAt(m_nMenuScene));
    Menu::Create(SceneAt(m_nMenuScene), Menu::kInGame);
    SwitchActiveScene(m_nMenuScene);
    m_bIntroMenu = 0;
    RequestState(ANIMATE, kNormal);
}

void Game::MenuToGame()
{
    // From the front-end menu, leaving the menu becomes a shutdown at kAction.
    if (m_bIntroMenu)
    {
        RequestState(SYSTEM_SHUTDOWN, kAction);
        return;
    }
    HealthBar::Show(true);
    SwitchActiveScene(m_nGameScene);
    m_bIntroMenu = 0;
    RequestState(ANIMATE, kNormal);
}

void Game::SplashScene_Init()
{
    if (CounterBar::m_pLoadBar)
        CounterBar::m_pLoadBar->Hide();
    HealthBar::Show(false);
    SplashScene::Create(SplashScene::NextPage());
    HoldSplashScene();
    m_bIntroMenu = 0;
    RequestState(ANIMATE, kNormal);
}

void Game::HoldSplashScene()
{
    Handle<Scene> scene = SplashScene::GetScene();
    // The splash entry is added once, for the first valid splash scene. After that its handle is
    // replaced, so the index stays the same across pages. With no splash scene the active index
    // becomes -1.
    if (m_nSplashScene < 0 && scene.IsValid())
        m_nSplashScene = AddScene(scene, "Splash");
    else if (m_nSplashScene >= 0)
        m_aSceneInfo[m_nSplashScene].m_hScene = scene;
    SwitchActiveScene(scene.IsValid() ? m_nSplashScene : -1);
}

void Game::RequestSplashPage()
{
    RequestState(KELDRAVEN_SCENE_INIT, kNormal);
}

void Game::RequestIntroMenu()
{
    // Priority 1 is the same as kNormal.
    RequestState(INTROMENU_INIT, 1);
}

void Game::System_Shutdown()
{
    if (m_bInitialized)
    {
        L_GameMainLog("GameState_Shutdown");
        ScreenItems::RemoveAll();
        if (m_nSplashScene >= 0)
            m_aSceneInfo[m_nSplashScene].m_hScene = Handle<Scene>(); // destroyed once, just below
        SplashScene::Destroy();
        CameraFly::Terminate();
        CounterBar::Cleanup();
        SubtitleBox::Shutdown();
        HealthBar::Cleanup();
        MaterialEffect::Cleanup();
        // Clearing destroys the game and menu scenes through their entries' destructors.
        m_aSceneInfo.Clear();
        // Reset because the list is now empty.
        m_nSplashScene = -1;
        Menu::Cleanup();
        Scene::Terminate();
        Skeletons.Clear();
        Skeletons.Free();
        m_bInitialized = 0;
    }
    // EXIT is requested even when nothing was set up, so a repeated shutdown still ends the run.
    RequestState(EXIT, kFinalExit);
}
