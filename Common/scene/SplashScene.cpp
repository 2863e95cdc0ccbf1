#include "Common/scene/SplashScene.h"

#include "Common/base/DataPaths.h"
#include "Common/scene/Scene.h"

Handle<Scene> SplashScene::m_hLoadScene;
int SplashScene::m_iState = 0;

void SplashScene::Create(u8 state)
{
    Destroy();
    m_iState = state;
    m_hLoadScene.SetHandle(LoadScene());
}

void SplashScene::Destroy()
{
    if (m_hLoadScene.IsNull())
        return;
    m_hLoadScene->Destroy();
    m_hLoadScene.SetHandle(nullptr);
}

Handle<Scene> SplashScene::GetScene()
{
    return m_hLoadScene;
}

Scene* SplashScene::LoadScene()
{
    char path[kMaxPath];
    ConcatenatePath(path, szScenePath, "Game Saves\\testskyscene.GCX");
    return nullptr;
}
