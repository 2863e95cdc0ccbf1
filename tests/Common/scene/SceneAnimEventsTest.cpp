/*
 * Checks what the animation-event services from AnimEventServices::Get do to scene objects. Portal
 * marks go to the portal an entity's scene data points at, vocal sets come only from entities, an
 * empty sound material gives no sound, and a text advance is passed to the subtitle step installed
 * in Subtitles. Each test makes its own objects and destroys them at the end.
 */
#include <gtest/gtest.h>

#include "Common/anim/AnimEventServices.h"
#include "Common/object/SceneBase.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Scene.h"
#include "Common/scene/ScenePortal.h"
#include "Common/scene/Subtitles.h"

// What animation events do in the scene, as the scene installs it when the program starts.

TEST(SceneAnimEvents, PortalEventsSwitchOnlyTheMarkOfThePortalTheObjectCrosses)
{
    ScenePortal portal;
    portal.m_dwFlags = ScenePortal::PASS_BEHIND | ScenePortal::PASS_IN_FRONT;
    Handle<Entity> entity;
    entity = BaseObject::Create(CLASS_ENTITY);
    // The services find the portal through the entity's m_iSceneData, so it holds the stack
    // portal's address.
    entity->m_iSceneData = reinterpret_cast<intptr_t>(&portal);
    const AnimEventServices& services = AnimEventServices::Get();
    services.SetPortalMark(*entity, true);
    // Only PORTAL_ON is added or removed; the two PASS bits set above stay as they were.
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

namespace
{
// Set by Advance and checked after each call to show whether the installed step ran and with which
// scene.
Scene* s_pAdvanced = nullptr;
int s_nAdvances = 0;
void Advance(Handle<Scene> scene)
{
    s_pAdvanced = scene.Ptr();
    ++s_nAdvances;
}
}

// A "Text Advance" event reaches the subtitle step the interface installs, with the object's
// scene; without one installed, or without a scene, nothing happens.
TEST(SceneAnimEvents, TextAdvanceCallsTheInstalledSubtitleStep)
{
    Handle<Scene> scene = Scene::Create();
    const AnimEventServices& services = AnimEventServices::Get();
    // No step is installed yet, so this call must do nothing; s_nAdvances is still 0 at the later
    // check.
    services.MoveToNextSubtitle(Handle<SceneBase>(scene.Ptr()));
    Subtitles::sm_pfnMoveToNextSubtitle = &Advance;
    // A step is installed but the scene handle is empty, so Advance is not reached.
    services.MoveToNextSubtitle(Handle<SceneBase>());
    EXPECT_EQ(s_nAdvances, 0);
    services.MoveToNextSubtitle(Handle<SceneBase>(scene.Ptr()));
    EXPECT_EQ(s_nAdvances, 1);
    EXPECT_EQ(s_pAdvanced, scene.Ptr());
    // Cleared so that later tests find no installed step.
    Subtitles::sm_pfnMoveToNextSubtitle = nullptr;
    scene->Destroy();
}
