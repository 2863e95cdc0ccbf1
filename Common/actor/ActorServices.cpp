/*
 * Keeps the installed actor services, falling back to a default whose rates are all 0 and whose
 * scene is null.
 */
#include "Common/actor/ActorServices.h"

#include "Common/object/SceneBase.h"

namespace
{
const ActorServices s_None;
}

const ActorServices* ActorServices::sm_pServices = &s_None;

const ActorServices* ActorServices::Install(const ActorServices* services)
{
    const ActorServices* previous = sm_pServices;
    // Null puts the default back rather than leaving no services.
    sm_pServices = services ? services : &s_None;
    return previous;
}

Handle<SceneBase> ActorServices::GameScene() const
{
    return Handle<SceneBase>();
}
