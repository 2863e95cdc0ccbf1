#include "Common/effects/SoundMaterial.h"

#include "Common/object/ObjectMessageHandlers.h"
#include "Common/object/SceneBase.h"
#include "Common/object/VarMessage.h"
#include "Common/resource/ResourceSystem.h"
#include "Common/resource/VarResource.h"

namespace
{
// 0x10018 to a scene object: the sound material the parameter names plays at the object.
bool PlaySoundMaterial(ControlledObject& self, const VarMessage& msg, Var*& result)
{
    if (!self.IsA(CLASSOF(BaseObject)))
        return false;
    BaseObject& object = static_cast<BaseObject&>(self);
    const VarResource material(Handle<ControlledObject>(&self), msg);
    ResourcePtr<Resource> locked(material.m_hResource);
    if (locked && locked.Get()->GetResourceTree() == SoundMaterial::GetResourceTree())
        SoundMaterial::Play(material.m_hResource, object.GetScene(), object.SceneRootID(), object.Transform());
    return true;
}

const ObjectMessageRegistrar s_PlaySoundMaterial(BaseObject::MSG_PLAY_SOUND_MATERIAL, PlaySoundMaterial);
}

ResourceTree* SoundMaterial::GetResourceTree()
{
    return G_ResourceDirectory.GetResourceTree(kResourceClass);
}

Handle<BaseObject> SoundMaterial::Play(ResourceHandle hMaterial, Handle<SceneBase> scene, unsigned long rootID,
                                       const Pose& pose)
{
    if (!hMaterial.IsValid())
        return Handle<BaseObject>();
    Handle<BaseObject> sound = BaseObject::Create(CLASS_SCENE_SOUND);
    if (sound.IsNull())
        return sound;
    sound->SetTransform(pose, true);
    sound->AddToScene(scene, rootID);
    return sound;
}
