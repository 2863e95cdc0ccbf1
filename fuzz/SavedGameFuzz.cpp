// Arbitrary bytes as a pair of scene files read together: after a kind byte, a u32 length, that
// many bytes of the first file, the rest the second. Kind 0: a base level ("base.GCX") and a saved
// game over it ("fuzz.GDX", naming its base), read into a new scene as the game loads one; kind 1:
// an old level ("old.GCX") and its object side file ("old.GCO"). The objects read and the scene
// are destroyed.

#include <cstring>

#include "fuzz/FuzzDisc.h"
#include "fuzz/FuzzScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzDisc disc;
    if (size < 5)
        return 0;
    const bool savedGame = data[0] % 2 == 0;
    u32 firstSize = 0;
    std::memcpy(&firstSize, data + 1, 4);
    data += 5;
    size -= 5;
    if (firstSize > size)
        firstSize = u32(size);
    disc.File(savedGame ? "base.GCX" : "old.GCX", data, firstSize);
    disc.File(savedGame ? "fuzz.GDX" : "old.GCO", data + firstSize, size - firstSize);
    if (!disc.Insert())
        return 0;
    Handle<Scene> scene = Scene::Create();
    scene->Serialize("", savedGame ? "\\fuzz.GDX" : "\\old.GCX", true, true, false, false, nullptr, false, true);
    DestroySceneAndObjects(scene);
    return 0;
}
