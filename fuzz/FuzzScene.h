#pragma once
// The end of a fuzz input read into a scene: every object read destroys itself, then the scene.

#include "Common/scene/Scene.h"

inline void DestroySceneAndObjects(Handle<Scene> scene)
{
    scene->ContainObjects(
        CLASSOF(BaseObject),
        [](Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void*) {
            Handle<BaseObject> obj;
            obj = target;
            if (obj.IsValid())
                obj->Destroy();
            return Handle<BaseTarget>();
        },
        nullptr, nullptr);
    scene->Destroy();
}
