#pragma once
// Sound materials (resource class 8016): what a surface or an object sounds like. For now a
// sound material can be named and played at a place, which makes a scene sound for it; the sound
// parameters and the scene sounds themselves come with the sound layer.

#include "Common/object/BaseObject.h"
#include "Common/resource/Resource.h"

class ResourceTree;
class SceneBase;

class SoundMaterial
{
public:
    static constexpr u32 kResourceClass = 8016;

    // The resource tree of the sound materials.
    static ResourceTree* GetResourceTree();
    // When the handle is set: a scene sound (1013) for the material at the pose, added to the
    // scene under the root. Null when none was made.
    static Handle<BaseObject> Play(ResourceHandle hMaterial, Handle<SceneBase> scene, unsigned long rootID,
                                   const Pose& pose);
};
