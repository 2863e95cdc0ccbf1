/*
 * Gives SceneBase its class record and its defaults: a clock at zero, no ray hits, and the scene
 * as its own scene.
 */
#include "Common/object/SceneBase.h"

#include "Common/object/BaseObject.h"

VEK_DEFINE_ABSTRACT_CLASS(SceneBase, ControlledObject, "Scene")

SceneBase::SceneBase() : m_bFirstListAnimate(false), m_fTotalTime(0.0f), m_fDeltaTime(0.0f)
{
}

Handle<SceneBase> SceneBase::FindScene()
{
    return Handle<SceneBase>(this);
}

bool SceneBase::Collide(RayCollisionContext&, Handle<BaseObject>)
{
    return false;
}
