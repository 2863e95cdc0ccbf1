#pragma once
// AnimEventServices: what the events of an animation ask of the systems above the animation
// library: playing sounds, the scene's clock and portals, entities' vocal sets, subtitles and
// particle emitters. The scene installs its services at start-up; until a service is installed
// its event does nothing (no sound is made, no vocal set is found).

#include "Common/object/Handle.h"

class AnimObject;
class BaseObject;
class Pose;
class ResourceHandle;
class SceneBase;

class AnimEventServices
{
public:
    virtual ~AnimEventServices() = default;

    // Plays the sound material at the pose in the scene under the root; the scene sound made,
    // or null.
    virtual Handle<BaseObject> PlaySound(const ResourceHandle& hMaterial, Handle<SceneBase> scene, u32 dwRootID,
                                         const Pose& pose) const;
    // Locks the scene's clock to the sound, which has just started.
    virtual void SyncTime(Handle<SceneBase> scene, Handle<BaseObject> sound) const;
    // Sets (bOn) or clears the mark of the portal the object is crossing.
    virtual void SetPortalMark(BaseObject& obj, bool bOn) const;
    // Shows the next chunk of the scene's current subtitle.
    virtual void MoveToNextSubtitle(Handle<SceneBase> scene) const;
    // A particle emitter takes the particle system and starts; or stops.
    virtual void StartEmitter(AnimObject& emitter, const ResourceHandle& hSystem) const;
    virtual void StopEmitter(AnimObject& emitter) const;
    // The vocal set of an entity; -1 for none and for an object that is no entity.
    virtual int VocalSet(const AnimObject& obj) const;

    static const AnimEventServices& Get() { return *sm_pServices; }
    // Installs services (null: the ones that do nothing) and returns the ones they replace.
    static const AnimEventServices* Install(const AnimEventServices* services);

private:
    static const AnimEventServices* sm_pServices;
};
