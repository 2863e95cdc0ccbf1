// The life and oxygen gauge: its value path from the actor's variables, the eased phases of a
// change, the red cross-fade, glints from the injected clock, the camera-mode gate, and what it
// draws through the recording renderer.

#include <gtest/gtest.h>

#include <cmath>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorServices.h"
#include "Common/anim/Anim_Track.h"
#include "Common/object/BaseController.h"
#include "Common/render/FaceListSupport.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"
#include "Common/ui/HealthBar.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/ui/UITestSupport.h"

// The player controller's class in this program (the player library lies above this one), so an
// actor can be made the player's.
class PlayerControllerStandIn : public BaseController
{
    VEK_DECLARE_CLASS(PlayerControllerStandIn)
};
VEK_DEFINE_CLASS(PlayerControllerStandIn, BaseController, Actor::kPlayerControllerClassID, "player controller stand-in")

namespace
{
constexpr f32 kTwoPi = 6.2831853f;

// The actor's services with the level scene the player is looked for in.
class LevelSceneServices : public ActorServices
{
public:
    Handle<SceneBase> GameScene() const override { return m_hScene; }
    Handle<Scene> m_hScene;
};

double FixedClock()
{
    return 12.345;
}

class HealthBarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Drawn.Start(m_BackEnd));
        m_hBar.SetHandle(HealthBar::CreateObject());
        HealthBar::sm_pfnClock = &FixedClock;
    }
    void TearDown() override
    {
        MenuSceneHost::Install(nullptr);
        if (m_Host.m_hScene.IsValid())
            m_Host.m_hScene->Destroy();
        m_hBar->Destroy();
        HealthBar::sm_pfnClock = &Timer::Read;
        m_Drawn.Stop();
    }
    VariableBar& Life() { return m_hBar->m_aBars[HealthBar::kLifeBar]; }
    VariableBar& Oxygen() { return m_hBar->m_aBars[HealthBar::kOxygenBar]; }
    // Runs the gauge until its changes are over.
    void Settle()
    {
        for (int i = 0; i < 10; ++i)
            m_hBar->Animate(0.05f);
    }
    // The colours of the triangles drawn, one per triangle.
    std::vector<u32> DrawnColours()
    {
        m_hBar->Render();
        const DrawnPrimitives::Tally drawn = m_Drawn.Collect();
        std::vector<u32> colours;
        for (int i = 0; i < drawn.Tris(); ++i)
            colours.push_back(drawn.tris[3 * i].colour);
        return colours;
    }

    RecordingRasterBackEnd m_BackEnd;
    DrawnPrimitives m_Drawn;
    Handle<HealthBar> m_hBar;
    uitest::TestHost m_Host;
};

f32 Eased(f32 from, f32 to, f32 t)
{
    return from + EaseTime(t, 0.5f, 0.5f) * (to - from);
}

// The first value always counts as a change: oxygen sweeps up linearly in 0.25 s; life's trail
// grows in 0.25 s with the front still, then the front catches up in 0.125 s.
TEST_F(HealthBarTest, TheFirstValuesSweepUpFromEmpty)
{
    m_hBar->SetValue(HealthBar::kLifeBar, 80);
    m_hBar->SetValue(HealthBar::kOxygenBar, 60);
    EXPECT_NEAR(Life().m_fTarget, 0.801f, 1e-6f);
    EXPECT_EQ(Life().m_nFlags, VariableBar::PHASE1);
    m_hBar->Animate(0.125f);
    EXPECT_NEAR(Oxygen().m_fFront, 0.5f * 0.601f, 1e-6f);
    EXPECT_EQ(Oxygen().m_fTrail, Oxygen().m_fFront);
    EXPECT_NEAR(Life().m_fTrail, Eased(0.0f, 0.801f, 0.5f), 1e-6f);
    EXPECT_EQ(Life().m_fFront, 0.0f);
    m_hBar->Animate(0.125f);
    EXPECT_EQ(Oxygen().m_nFlags, 0);
    EXPECT_NEAR(Oxygen().m_fFront, 0.601f, 1e-6f);
    EXPECT_EQ(Life().m_nFlags, VariableBar::PHASE2);
    m_hBar->Animate(0.03125f);
    EXPECT_NEAR(Life().m_fFront, Eased(0.0f, 0.801f, 0.25f), 1e-6f);
    m_hBar->Animate(0.09375f);
    EXPECT_EQ(Life().m_nFlags, 0);
    EXPECT_NEAR(Life().m_fFront, 0.801f, 1e-6f);
}

// A value of the same whole percent changes nothing: no phase, no glint, and the quiet time runs
// on. A later change after more than a second of quiet starts both glints.
TEST_F(HealthBarTest, TheSamePercentChangesNothingAndQuietTimeBringsGlints)
{
    m_hBar->SetValue(HealthBar::kLifeBar, 80);
    Settle();
    const f32 quiet = m_hBar->m_fSinceChange;
    m_hBar->SetValue(HealthBar::kLifeBar, 80);
    EXPECT_EQ(Life().m_nFlags, 0);
    EXPECT_EQ(m_hBar->m_fSinceChange, quiet);
    EXPECT_FALSE(m_hBar->m_aGlints[0].m_bActive);

    m_hBar->Animate(1.0f);
    m_hBar->SetValue(HealthBar::kLifeBar, 79);
    ASSERT_TRUE(m_hBar->m_aGlints[0].m_bActive && m_hBar->m_aGlints[1].m_bActive);
    f32 ahead = m_hBar->m_aGlints[1].m_fAngle - m_hBar->m_aGlints[0].m_fAngle;
    if (ahead < 0.0f)
        ahead += kTwoPi;
    EXPECT_GE(ahead, 0.25f * 3.14159265f);
    EXPECT_LE(ahead, 0.75f * 3.14159265f);
    // A glint lasts 147.2 / 268.8 s.
    m_hBar->Animate(0.54f);
    EXPECT_TRUE(m_hBar->m_aGlints[0].m_bActive);
    m_hBar->Animate(0.01f);
    EXPECT_FALSE(m_hBar->m_aGlints[0].m_bActive);
}

// Oxygen falling a little every frame restarts the change each time: front and trail move
// together, and no glint starts while the value keeps changing.
TEST_F(HealthBarTest, SteadilyFallingOxygenFollowsWithoutGlints)
{
    m_hBar->SetValue(HealthBar::kOxygenBar, 100);
    Settle();
    m_hBar->Animate(2.0f);
    m_hBar->SetValue(HealthBar::kOxygenBar, 99); // after quiet: glints
    for (int percent = 98; percent > 60; --percent)
    {
        m_hBar->m_aGlints[0].m_bActive = 0;
        m_hBar->Animate(0.1f);
        m_hBar->SetValue(HealthBar::kOxygenBar, percent);
        EXPECT_EQ(Oxygen().m_fFront, Oxygen().m_fTrail);
        EXPECT_FALSE(m_hBar->m_aGlints[0].m_bActive) << percent;
    }
}

// A large fall of life: red for 0.25 s while the front slides down (the trail covering it for the
// first 0.2 s), then green again while the trail shrinks in 0.125 s.
TEST_F(HealthBarTest, AFallOfLifeShowsRedThenTheTrailShrinks)
{
    m_hBar->SetValue(HealthBar::kLifeBar, 90);
    Settle();
    m_hBar->SetValue(HealthBar::kLifeBar, 60);
    m_hBar->Animate(0.1f);
    EXPECT_NEAR(Life().m_fFront, Eased(0.901f, 0.601f, 0.4f), 1e-6f);
    EXPECT_EQ(Life().m_fTrail, Life().m_fFront);
    m_hBar->Animate(0.1f);
    m_hBar->Animate(0.025f);
    EXPECT_LT(Life().m_fFront, Life().m_fTrail); // the trail stays from 0.2 s on
    EXPECT_EQ(Life().m_nFlags, VariableBar::PHASE1);
    m_hBar->Animate(0.03f);
    EXPECT_EQ(Life().m_nFlags, VariableBar::PHASE2);
    m_hBar->Animate(0.0625f);
    EXPECT_NEAR(Life().m_fTrail, Eased(0.901f, 0.601f, 0.5f), 1e-6f);
    m_hBar->Animate(0.07f);
    EXPECT_EQ(Life().m_nFlags, 0);
    EXPECT_NEAR(Life().m_fFront, 0.601f, 1e-6f);
}

// Drawn: the plate (2 triangles) at the top left, moved by the viewport's left edge; life at
// 30 % cross-fades a red gauge (alpha 1 - 0.998 x 0.6) under a green one (alpha 0.998 x 0.6), and
// oxygen above one half is one full colour gauge of two triangles.
TEST_F(HealthBarTest, LifeAtThirtyPercentCrossFadesRedAndGreen)
{
    m_hBar->SetValue(HealthBar::kLifeBar, 30);
    m_hBar->SetValue(HealthBar::kOxygenBar, 70);
    Settle();
    const u32 white = FaceListSupport::PackColour(Vector4(0.998f, 0.998f, 0.998f, 0.998f));
    const f32 green = 0.998f * 2.0f * 0.301f;
    const std::vector<u32> expected = {white, white, // the plate
                                       white, white, // oxygen
                                       FaceListSupport::PackColour(Vector4(1.0f, 1.0f, 1.0f, 1.0f - green)),
                                       FaceListSupport::PackColour(Vector4(0.998f, 0.998f, 0.998f, green))};
    EXPECT_EQ(DrawnColours(), expected);

    Transformer::viewX = 21;
    m_hBar->Render();
    const DrawnPrimitives::Tally drawn = m_Drawn.Collect();
    Transformer::viewX = 0;
    ASSERT_GE(drawn.Tris(), 2);
    EXPECT_NEAR(drawn.tris[0].pos.x, 128.0f + 21.0f, 1e-3f); // corner 1
    EXPECT_NEAR(drawn.tris[1].pos.x, 0.0f + 21.0f, 1e-3f);   // corner 2
}

// The values come from the actor's variables: life over its maximum (18), oxygen over its own
// (19) or 100 without one; at or above the maximum shows 100 %; no value leaves the gauge.
TEST_F(HealthBarTest, ValuesAreTheActorsVariablesOverTheirMaxima)
{
    const struct
    {
        f32 life, maxLife;
        bool hasMax;
        f32 defaultMax;
        f32 target; // life's target after the update; -1: unchanged
    } cases[] = {
        {50.0f, 50.0f, true, 100.0f, 1.0f},   {80.0f, 50.0f, true, 100.0f, 1.0f},
        {25.0f, 50.0f, true, 100.0f, 0.501f}, {30.0f, 0.0f, false, 100.0f, 0.301f},
        {30.0f, 0.0f, false, 0.0f, -1.0f},    {5.0f, 0.0f, true, 100.0f, 1.0f},
        {-5.0f, 0.0f, true, 100.0f, 0.001f},  {-5.0f, 10.0f, true, 100.0f, 0.001f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.life << " of " << c.maxLife);
        Handle<Actor> actor = BaseObject::Construct<Actor>();
        if (c.hasMax)
            actortest::GiveVars(*actor, {{0, new VarFloat(c.life)}, {18, new VarFloat(c.maxLife)}});
        else
            actortest::GiveVars(*actor, {{0, new VarFloat(c.life)}});
        Handle<HealthBar> bar(HealthBar::CreateObject());
        bar->UpdateValue(actor, 0, 18, HealthBar::kLifeBar, c.defaultMax);
        EXPECT_NEAR(bar->m_aBars[HealthBar::kLifeBar].m_fTarget, c.target < 0.0f ? 100.0f : c.target, 1e-6f);
        bar->UpdateValue(actor, 1, 19, HealthBar::kOxygenBar, 100.0f); // no oxygen variable
        EXPECT_EQ(bar->m_aBars[HealthBar::kOxygenBar].m_fTarget, 100.0f);
        bar->Destroy();
        actor->Destroy();
    }
}

// Drawn only while the game scene's camera follows (10) or looks at (9) its target, or there is
// no camera; it animates all the same.
TEST_F(HealthBarTest, OnlyTheFollowAndLookAtCamerasShowTheGauge)
{
    MenuSceneHost::Install(&m_Host);
    m_Host.m_hScene = Scene::Create();
    const size_t gauge = DrawnColours().size(); // no camera: drawn
    EXPECT_GE(gauge, 2u);
    Handle<Camera> camera(Camera::CreateObject());
    camera->AddToScene(m_Host.m_hScene, 0);
    m_Host.m_hScene->SetActiveCamera(camera);
    for (int mode : {0, 2, 8, 9, 10, 11})
    {
        camera->m_nMode = mode;
        EXPECT_EQ(DrawnColours().size(), mode == 9 || mode == 10 ? gauge : 0u) << mode;
    }
    camera->m_nMode = 0;
    m_hBar->SetValue(HealthBar::kOxygenBar, 50);
    m_hBar->Animate(0.3f);
    EXPECT_NEAR(Oxygen().m_fFront, 0.501f, 1e-6f);
    camera->Destroy();
}

// Each update reads the player's actor of the level scene (the one with a player controller):
// an actor of the scene without one is not read, and once the player is gone the gauge keeps its
// last values.
TEST_F(HealthBarTest, TheGaugeFollowsThePlayersValuesAndKeepsThemWithoutAPlayer)
{
    LevelSceneServices services;
    services.m_hScene = Scene::Create();
    const ActorServices* previous = ActorServices::Install(&services);
    Handle<Actor> actor = BaseObject::Construct<Actor>();
    actortest::GiveVars(*actor, {{HealthBar::kVarLife, new VarFloat(25.0f)}, {HealthBar::kVarMaxLife, new VarFloat(50.0f)},
                                 {HealthBar::kVarOxygen, new VarFloat(30.0f)}, {HealthBar::kVarMaxOxygen, new VarFloat(60.0f)}});
    actor->AddToScene(services.m_hScene, 0);
    const f32 lifeBefore = Life().m_fTarget;
    m_hBar->Animate(0.05f);
    EXPECT_EQ(Life().m_fTarget, lifeBefore); // not the player's

    actor->AddController(BaseController::Create(Actor::kPlayerControllerClassID));
    ASSERT_EQ(Actor::FindPlayerActor(), actor);
    m_hBar->Animate(0.05f);
    EXPECT_NEAR(Life().m_fTarget, 0.501f, 1e-6f);
    EXPECT_NEAR(Oxygen().m_fTarget, 0.501f, 1e-6f);

    actor->Destroy();
    EXPECT_TRUE(Actor::FindPlayerActor().IsNull());
    Settle();
    EXPECT_NEAR(Life().m_fTarget, 0.501f, 1e-6f);
    EXPECT_NEAR(Life().m_fFront, 0.501f, 1e-6f);
    ActorServices::Install(previous);
    services.m_hScene->Destroy();
}
}
