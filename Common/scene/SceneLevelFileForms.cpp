// The level-file operations of the scene until level files are read and written: each one refuses
// with a message. The definitions are weak, so the real ones replace them wherever they are
// linked in; so is the store of the screen-overlay calls.
#include "Common/base/Archive.h"
#include "Common/base/Diagnostics.h"
#include "Common/scene/Scene.h"
#include "Common/scene/SceneOverlay.h"

namespace
{
constexpr const char* kNoLevelFiles = "Level files are not read or written yet";
}

__attribute__((weak)) SceneOverlay::Calls SceneOverlay::sm_Calls = {};

__attribute__((weak)) bool Scene::Serialize(const char*, const char*, bool, bool, bool, bool, bool*, bool, bool)
{
    ErrorDialog(kNoLevelFiles, __FILE__, __LINE__);
    return false;
}

__attribute__((weak)) void Scene::SerializeInvariant(Archive& ar, const char*)
{
    ErrorDialog(kNoLevelFiles, __FILE__, __LINE__);
    ar.Fail();
}

__attribute__((weak)) void Scene::SerializeFixup(Archive& ar)
{
    ErrorDialog(kNoLevelFiles, __FILE__, __LINE__);
    ar.Fail();
}
