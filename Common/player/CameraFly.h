#pragma once
// The debug fly camera of a level. For now it remembers the level's scene; its camera object and
// controls come with the player and camera subsystem.

#include "Common/object/Handle.h"

class Scene;

class CameraFly
{
public:
    // Resets the fly camera for a new level on scene.
    static void Init(Handle<Scene> scene);
    // Lets the scene go.
    static void Terminate();

    static Handle<Scene> sm_hScene;
};
