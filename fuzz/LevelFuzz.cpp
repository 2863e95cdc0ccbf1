// Arbitrary bytes as a game-format level file: a new scene reads it as the game loads a level (the
// player library linked, as in the game, so that its cameras are updated as they are read), then
// its objects and the scene are destroyed.

#include "fuzz/FuzzDisc.h"
#include "fuzz/FuzzScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzDisc disc;
    disc.File("fuzz.GCX", data, size);
    if (!disc.Insert())
        return 0;
    Handle<Scene> scene = Scene::Create();
    scene->Serialize("", "\\fuzz.GCX", true, true, false, false, nullptr, false, false);
    DestroySceneAndObjects(scene);
    return 0;
}
