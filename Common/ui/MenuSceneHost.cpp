/*
 * Holds the single installed host and forwards the game-scene query to it.
 */
#include "Common/ui/MenuSceneHost.h"

#include "Common/scene/Scene.h"

MenuSceneHost* MenuSceneHost::sm_pHost = nullptr;

Handle<Scene> MenuSceneHost::CurrentGameScene()
{
    return sm_pHost ? sm_pHost->GameScene() : Handle<Scene>();
}
