// What animation events do in the scene: sounds played through their sound materials and hung on
// bones, the scene clock locked to a cut-scene sound, the mark of the portal an object crosses,
// entities' vocal sets, particle emitters started and stopped through the hooks the particles
// install, and subtitle steps through the hook the interface installs (the subtitle box lies
// outside the scene). Installed when the program starts.

#include "Common/anim/AnimEventServices.h"
#include "Common/effects/SceneSound.h"
#include "Common/effects/SoundMaterial.h"
#include "Common/scene/EmitterHooks.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"
#include "Common/scene/ScenePortal.h"
#include "Common/scene/Subtitles.h"

namespace
{
class SceneAnimEventServices : public AnimEventServices
{
public:
    Handle<BaseObject> PlaySound(const ResourceHandle& hMaterial, Handle<SceneBase> scene, u32 dwRootID,
                                 const Pose& pose) const override
    {
        return SoundMaterial::Play(hMaterial, scene, dwRootID, pose);
    }

    void SyncTime(Handle<SceneBase> scene, Handle<BaseObject> sound) const override
    {
        Handle<Scene> world;
        world = scene;
        Handle<SceneSound> sample;
        sample = sound;
        if (world.IsValid())
            world->SyncTime(sample, 0.0f);
    }

    // The object's scene data is the portal it straddles.
    void SetPortalMark(BaseObject& obj, bool bOn) const override
    {
        auto* portal = reinterpret_cast<ScenePortal*>(obj.m_iSceneData);
        if (!portal)
            return;
        if (bOn)
            portal->m_dwFlags |= ScenePortal::PORTAL_ON;
        else
            portal->m_dwFlags &= ~u32(ScenePortal::PORTAL_ON);
    }

    void MoveToNextSubtitle(Handle<SceneBase> scene) const override
    {
        Handle<Scene> world;
        world = scene;
        if (Subtitles::sm_pfnMoveToNextSubtitle && world.IsValid())
            Subtitles::sm_pfnMoveToNextSubtitle(world);
    }

    void StartEmitter(AnimObject& emitter, const ResourceHandle& hSystem) const override
    {
        EmitterHooks::StartEmitter(emitter, hSystem);
    }
    void StopEmitter(AnimObject& emitter) const override { EmitterHooks::StopEmitter(emitter); }

    int VocalSet(const AnimObject& obj) const override
    {
        return obj.IsA(CLASSOF(Entity)) ? static_cast<const Entity&>(obj).m_iVocalSet : -1;
    }
};

const SceneAnimEventServices s_Services;
[[maybe_unused]] const bool s_bInstalled = (AnimEventServices::Install(&s_Services), true);
}
