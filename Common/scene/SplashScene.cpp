/*
 * Builds a splash scene from a level that an installed loader provides, gives it a fixed test
 * camera and an input hook, and turns pages by asking the installed host. All state is static: the
 * scene and camera handles, the state number, the host, the loader and the page-turn flag. Create
 * needs InstallLoader to have run first, or the scene stays null. ProcessInput sets the page-turn
 * flag once in state 1, and NextPage reads it and clears it.
 */
#include "Common/scene/SplashScene.h"

#include "Common/base/DataPaths.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/object/BaseObject.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"

namespace
{
constexpr float kTestCameraZoom = 620.0f;
constexpr int kTestCameraMode = 2;
constexpr float kTestCameraFOV = 1.0210176f;
// The command bit ProcessInput tests in both the held buttons and the changes, so only a press
// that changed in the same step counts.
constexpr u32 kPageCommand = 0x1;
} // namespace

Handle<Scene> SplashScene::m_hLoadScene;
Handle<Camera> SplashScene::m_pCamera;
int SplashScene::m_iState = 0;
SplashSceneHost* SplashScene::sm_pHost = nullptr;
SplashScene::Loader SplashScene::sm_pfnLoader = nullptr;
bool SplashScene::sm_bPageTurned = false;

void SplashScene::InstallHost(SplashSceneHost* host)
{
    sm_pHost = host;
}

void SplashScene::InstallLoader(Loader loader)
{
    sm_pfnLoader = loader;
}

void SplashScene::Create(u8 state)
{
    // Releases the earlier scene before its handle is overwritten.
    Destroy();
    m_iState = state;
    m_hLoadScene = LoadScene();
    // Runs even when loading failed, so a camera exists without a scene.
    Attach();
}

void SplashScene::Attach()
{
    CreateTestCamera();
    if (m_hLoadScene.IsNull())
        return;
    m_hLoadScene->m_pfnProcessInput = ProcessInput;
    m_hLoadScene->m_bSkyLimiting = 1;
}

void SplashScene::Destroy()
{
    if (m_hLoadScene.IsValid())
        m_hLoadScene->Destroy();
    // Both handles are reset even when the scene was never valid.
    m_hLoadScene = Handle<Scene>();
    m_pCamera = Handle<Camera>();
}

Handle<Scene> SplashScene::GetScene()
{
    return m_hLoadScene;
}

void SplashScene::CreateTestCamera()
{
    m_pCamera = BaseObject::Construct<Camera>();
    if (m_pCamera.IsNull())
        return;
    m_pCamera->SetZoom(kTestCameraZoom, false);
    m_pCamera->SetMode(kTestCameraMode, 0.0f);
    m_pCamera->SetFOV(kTestCameraFOV);
    // Without a scene the camera is kept in m_pCamera but never added or made active.
    if (m_hLoadScene.IsNull())
        return;
    m_pCamera->AddToScene(m_hLoadScene, 0);
    m_hLoadScene->SetActiveCamera(m_pCamera);
}

void SplashScene::ProcessInput()
{
    const InputDevice* device = InputManager::sm_pCurrentDevice;
    if (!device || !device->m_commandButtons.TestFlags(kPageCommand) ||
        !device->m_commandChanges.TestFlags(kPageCommand) || !sm_pHost)
        return;
    // State 2 goes to the intro menu. State 1 asks for page 2 only once, until NextPage clears the
    // flag. Other states ignore the press.
    if (m_iState == 2)
        sm_pHost->RequestIntroMenu();
    else if (m_iState == 1 && !sm_bPageTurned)
    {
        sm_bPageTurned = true;
        sm_pHost->RequestSplashPage();
    }
}

u8 SplashScene::NextPage()
{
    // After page 1 is turned this returns 2 and clears the flag, so the next call returns 1.
    const bool turned = sm_bPageTurned;
    sm_bPageTurned = false;
    return turned ? 2 : 1;
}

Handle<Scene> SplashScene::LoadScene()
{
    char path[kMaxPath];
    ConcatenatePath(path, szScenePath, "Game Saves\\testskyscene.GCX");
    // With no loader the handle is null and Attach installs no hook.
    return sm_pfnLoader ? sm_pfnLoader(path) : Handle<Scene>();
}
