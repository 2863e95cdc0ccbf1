#include "Common/player/CameraFly.h"

#include "Common/scene/Scene.h"

Handle<Scene> CameraFly::sm_hScene;

void CameraFly::Init(Handle<Scene> scene)
{
    sm_hScene = scene;
}

void CameraFly::Terminate()
{
    sm_hScene.SetHandle(nullptr);
}
