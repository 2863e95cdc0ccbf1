/*
 * Holds the services the animation events call, starting with a static instance whose every method
 * does nothing: no sound, no emitter, and -1 for a vocal set. Get always dereferences
 * sm_pServices, so it must never be null.
 */
#include "Common/anim/AnimEventServices.h"

#include "Common/anim/AnimObject.h"
#include "Common/resource/Resource.h"

namespace
{
const AnimEventServices s_None;
}

const AnimEventServices* AnimEventServices::sm_pServices = &s_None;

Handle<BaseObject> AnimEventServices::PlaySound(const ResourceHandle& hMaterial, Handle<SceneBase> scene, u32 dwRootID,
                                                const Pose& pose) const
{
    return {};
}

void AnimEventServices::SyncTime(Handle<SceneBase> scene, Handle<BaseObject> sound) const {}
void AnimEventServices::SetPortalMark(BaseObject& obj, bool bOn) const {}
void AnimEventServices::MoveToNextSubtitle(Handle<SceneBase> scene) const {}
void AnimEventServices::StartEmitter(AnimObject& emitter, const ResourceHandle& hSystem) const {}
void AnimEventServices::StopEmitter(AnimObject& emitter) const {}

int AnimEventServices::VocalSet(const AnimObject& obj) const
{
    return -1;
}

const AnimEventServices* AnimEventServices::Install(const AnimEventServices* services)
{
    const AnimEventServices* old = sm_pServices;
    // A null argument maps back to the do-nothing instance, keeping Get valid.
    sm_pServices = services ? services : &s_None;
    return old;
}
