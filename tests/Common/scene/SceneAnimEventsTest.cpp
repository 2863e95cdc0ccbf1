#include <gtest/gtest.h>

#include "Common/anim/AnimEventServices.h"
#include "Common/object/SceneBase.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Entity.h"
#include "Common/scene/ScenePortal.h"

// What animation events do in the scene, as the scene installs it when the program starts.

TEST(SceneAnimEvents, PortalEventsSwitchOnlyTheMarkOfThePortalTheObjectCrosses)
{
    ScenePortal portal;
    portal.m_dwFlags = ScenePortal::PASS_BEHIND | ScenePortal::PASS_IN_FRONT;
    Handle<Entity> entity;
    entity = BaseObject::Create(CLASS_ENTITY);
    entity->m_iSceneData = reinterpret_cast<intptr_t>(&portal);
    const AnimEventServices& services = AnimEventServices::Get();
    services.SetPortalMark(*entity, true);
    EXPECT_EQ(portal.m_dwFlags, u32(ScenePortal::PORTAL_ON | ScenePortal::PASS_BEHIND | ScenePortal::PASS_IN_FRONT));
    services.SetPortalMark(*entity, false);
    EXPECT_EQ(portal.m_dwFlags, u32(ScenePortal::PASS_BEHIND | ScenePortal::PASS_IN_FRONT));
    entity->m_iSceneData = 0;
    services.SetPortalMark(*entity, true); // no portal: nothing to mark
    entity->Destroy();
}

TEST(SceneAnimEvents, OnlyEntitiesHaveVocalSets)
{
    Handle<Entity> entity;
    entity = BaseObject::Create(CLASS_ENTITY);
    Handle<Camera> camera;
    camera = BaseObject::Create(CLASS_CAMERA);
    const AnimEventServices& services = AnimEventServices::Get();
    EXPECT_EQ(services.VocalSet(*entity), -1);
    entity->m_iVocalSet = 2;
    EXPECT_EQ(services.VocalSet(*entity), 2);
    EXPECT_EQ(services.VocalSet(*camera), -1);
    EXPECT_TRUE(services.PlaySound(ResourceHandle(), Handle<SceneBase>(), 0, Pose::I).IsNull())
        << "no sound material, no sound";
    entity->Destroy();
    camera->Destroy();
}
