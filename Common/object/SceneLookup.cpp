/*
 * Implements the default lookup, which answers from the objects themselves, and keeps the
 * installed lookup in a static pointer that starts at that default.
 */
#include "Common/object/SceneLookup.h"

#include "Common/object/BaseObject.h"
#include "Common/object/SceneBase.h"

namespace
{
const SceneLookup s_ObjectScenes;

SceneBase* AsScene(ControlledObject& object)
{
    // IsA guards the static_cast: an object that is not a scene gives null, which FindObject and
    // ContainObjects turn into a null handle.
    return object.IsA(CLASSOF(SceneBase)) ? static_cast<SceneBase*>(&object) : nullptr;
}
}

const SceneLookup* SceneLookup::sm_pLookup = &s_ObjectScenes;

bool SceneLookup::IsPlaced(const ControlledObject& object) const
{
    return object.IsA(CLASSOF(BaseObject));
}

Handle<ControlledObject> SceneLookup::FindScene(ControlledObject& object) const
{
    return object.FindScene();
}

Handle<BaseTarget> SceneLookup::FindObject(ControlledObject& scene, const VEK_GUID& guid) const
{
    SceneBase* s = AsScene(scene);
    return s ? s->FindObject(guid) : Handle<BaseTarget>();
}

Handle<BaseTarget> SceneLookup::ContainObjects(ControlledObject& scene, ContainCallback callback, void* pData) const
{
    SceneBase* s = AsScene(scene);
    // A null filter and a null box walk every object of the scene, and the callback receives a
    // null box.
    return s ? s->ContainObjects(nullptr, callback, pData, nullptr) : Handle<BaseTarget>();
}

const SceneLookup* SceneLookup::Install(const SceneLookup* lookup)
{
    const SceneLookup* previous = sm_pLookup;
    // Null restores the default, so sm_pLookup is never null and Get can dereference it.
    sm_pLookup = lookup ? lookup : &s_ObjectScenes;
    return previous;
}
