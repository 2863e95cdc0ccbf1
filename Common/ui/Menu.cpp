#include "Common/ui/Menu.h"

#include "Common/base/DataPaths.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"

int Menu::sm_nKind = Menu::kNone;
Handle<Entity> Menu::m_hMenuOwner;

void Menu::PreInit(MenuSceneHost& host)
{
    if (host.MenuScene() >= 0)
        return;
    Handle<Scene> scene = Scene::Create();
    if (scene.IsNull())
        return;
    host.SetMenuScene(host.AddScene(scene, "Menu"));
}

void Menu::LoadMenuScene(Handle<Scene> scene)
{
    if (scene.IsNull())
        return;
    char path[kMaxPath];
    ConcatenatePath(path, szScenePath, "Game Saves\\menu.GCX");
    scene->Serialize("", path, true, true, false, false, nullptr, false, false);
}

void Menu::Create(Handle<Scene> scene, int kind)
{
    sm_nKind = scene.IsValid() ? kind : kNone;
}

void Menu::Cleanup()
{
    m_hMenuOwner = Handle<Entity>();
    sm_nKind = kNone;
}

Handle<Entity> Menu::MenuOwner()
{
    return m_hMenuOwner;
}

void Menu::SetMenuOwner(Handle<Entity> owner)
{
    m_hMenuOwner = owner;
}

bool MenuItem::SerializeText(bool)
{
    return false;
}
