#pragma once
// A stand-alone splash scene that the player pages through with one button. Nothing requests it
// and its level loader loads nothing, so it stays empty; its test camera and input hook come with
// the scene system.

#include "Common/base/Types.h"
#include "Common/object/Handle.h"

class Scene;

class SplashScene
{
public:
    // Builds the splash scene for a state (destroying an earlier one).
    static void Create(u8 state);
    // Destroys the splash scene when there is one.
    static void Destroy();
    static Handle<Scene> GetScene();
    // Names the splash level ("Game Saves\testskyscene.GCX" under the scene folder) and loads
    // nothing: null.
    static Scene* LoadScene();

    static Handle<Scene> m_hLoadScene;
    static int m_iState;
};
