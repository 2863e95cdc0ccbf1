// The actor's step around its time advance: breath and health by the game's rates, the input it
// reads, button presses remembered, assaults aged, and what a dynamic, held or non-dynamic actor
// runs.
#include <gtest/gtest.h>

#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorAssault.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorServices.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/scene/DamageTestSupport.h"
#include "tests/support/ActorFixture.h"

using namespace actorfixture;

namespace
{
// Rates easy to follow: air used 10 a second, recharged 5, health lost 2 without air,
// breathlessness up 3 and down 1, at most 4.
class TestRates : public ActorServices
{
public:
    ActorRates GetRates() const override { return ActorRates{10.0f, 5.0f, 2.0f, 3.0f, 1.0f, 4.0f}; }
};

// Skeleton 0: animation 0 a loop of 1 s; state 0 plays it, state 1 is underwater and raises
// breathlessness.
class ActorStepTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_pPrevious = ActorServices::Install(&m_rates);
        AnimDesc loop;
        loop.m_aEvents = {EventDesc{0.5f}};
        m_skeleton.AddAnimation(loop);
        m_skeleton.AddState(StateDesc(0));
        StateDesc diving(0);
        diving.m_wFlags = AnimState::Underwater | AnimState::RisingVariable;
        m_skeleton.AddState(diving);
        ASSERT_TRUE(m_skeleton.Build());
        m_actor = MakeActor(0, 0);
    }
    void TearDown() override
    {
        m_actor->Destroy();
        m_actor = Handle<FixtureActor>();
        Skeletons.Free();
        ActorServices::Install(m_pPrevious);
    }

    f32 Var(int id) { return damagetest::DamageWorld::Var(*m_actor, id); }

    TestRates m_rates;
    const ActorServices* m_pPrevious = nullptr;
    ActorSkeletonBuilder m_skeleton;
    Handle<FixtureActor> m_actor;
};
} // namespace

// Each variable changes only when the actor has it: air is used underwater and recharged up to the
// maximum (variable 19, else 100) elsewhere; without air, health goes and the actor tells itself
// it is drowning while any is left; breathlessness rises in a state flagged for it and falls
// elsewhere, within 0 and the game's limit.
TEST_F(ActorStepTest, BreathAndHealthFollowTheRatesOfTheVariablesTheActorHas)
{
    using V = Actor;
    const struct
    {
        const char* what;
        int state;
        f32 air, maxAir, health, breathless; // negative: the actor lacks the variable
        f32 airAfter, healthAfter, breathlessAfter;
        bool drowning;
    } rows[] = {
        {"underwater uses air", 1, 5.0f, -1.0f, 10.0f, 1.0f, 4.0f, 10.0f, 1.3f, false},
        {"underwater runs out at 0", 1, 0.5f, -1.0f, 10.0f, -1.0f, 0.0f, 10.0f, -1.0f, false},
        {"without air health goes", 1, 0.0f, -1.0f, 10.0f, -1.0f, 0.0f, 9.8f, -1.0f, true},
        {"the last health goes without a notice", 1, 0.0f, -1.0f, 0.1f, -1.0f, 0.0f, 0.0f, -1.0f, false},
        {"without health nothing more", 1, 0.0f, -1.0f, -1.0f, -1.0f, 0.0f, -1.0f, -1.0f, false},
        {"air recharges to 100", 0, 99.8f, -1.0f, -1.0f, -1.0f, 100.0f, -1.0f, -1.0f, false},
        {"air recharges to its own maximum", 0, 20.0f, 20.2f, -1.0f, 3.95f, 20.2f, -1.0f, 3.85f, false},
        {"breathlessness stays within its limit", 1, -1.0f, -1.0f, -1.0f, 3.9f, -1.0f, -1.0f, 4.0f, false},
        {"breathlessness falls to 0", 0, -1.0f, -1.0f, -1.0f, 0.05f, -1.0f, -1.0f, 0.0f, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_actor->InitialiseState(row.state);
        for (Handle<BaseController> c = m_actor->GetController(CLASS_VAR_CONTROLLER); c.IsValid();
             c = m_actor->GetController(CLASS_VAR_CONTROLLER))
            c->Destroy();
        damagetest::DamageWorld::GiveVars(*m_actor, {{V::VAR_AIR, row.air},
                                                     {V::VAR_MAX_AIR, row.maxAir},
                                                     {V::VAR_HEALTH, row.health},
                                                     {V::VAR_BREATHLESSNESS, row.breathless}});
        m_actor->UpdateVars(0.1f);
        EXPECT_NEAR(Var(V::VAR_AIR), row.airAfter, 1e-5f);
        EXPECT_NEAR(Var(V::VAR_HEALTH), row.healthAfter, 1e-5f);
        EXPECT_NEAR(Var(V::VAR_BREATHLESSNESS), row.breathlessAfter, 1e-5f);
        std::vector<std::string> posted;
        Handle<Probe> probe = BaseController::Construct<Probe>();
        probe->m_name = "p";
        probe->SetOwner(Handle<ControlledObject>(m_actor), BaseController::kDefaultPriority);
        Journal().clear();
        m_actor->ProcessMessages(0.0f);
        EXPECT_EQ(JournalOf("Msg 80012").size(), row.drowning ? 1u : 0u);
        probe->Destroy();
    }
}

// Without an input controller the actor sees the shared dead stick; with controllers it reads the
// first that supplies an input.
TEST_F(ActorStepTest, TheInputIsTheFirstControllersOrADeadStick)
{
    InputState* none = m_actor->GetInput();
    EXPECT_TRUE(none->m_Down.TestFlags(INPUT_DEAD_STICK));
    EXPECT_EQ(none->m_History.m_aHistory.Count(), 0);
    Handle<FixtureActor> other = MakeActor(0, -1);
    EXPECT_EQ(other->GetInput(), none);
    Handle<ScriptedInput> input = ScriptedInput::AttachTo(Handle<Actor>(m_actor), {{0.25f, 1.0f, 0x4}});
    EXPECT_EQ(m_actor->GetInput(), &input->m_Input);
    input->Animate(0.1f);
    EXPECT_EQ(m_actor->GetInput()->m_fAngle, 0.25f);
    other->Destroy();
}

// Every new press within the step is remembered as used (each offered as an interruption, none
// of which the state takes yet); presses older than the step are not.
TEST_F(ActorStepTest, ButtonPressesOfTheStepAreRemembered)
{
    Handle<ScriptedInput> input = ScriptedInput::AttachTo(Handle<Actor>(m_actor), {{0.0f, 0.0f, 0x1}, {0.0f, 0.0f, 0x1 | 0x8 | 0x200}});
    input->Animate(0.1f);
    input->Animate(0.1f);
    m_actor->CheckForButtonInterruptions(0.1f);
    EXPECT_EQ(m_actor->m_dwUserInterruptButtons.m_dwFlags, 0x208u);
    m_actor->CheckForButtonInterruptions(0.2f);
    EXPECT_EQ(m_actor->m_dwUserInterruptButtons.m_dwFlags, 0x209u);
}

// Assaults age by the step; those whose time runs out go, the others keep their order.
TEST_F(ActorStepTest, AssaultsAgeAndRunOut)
{
    for (const f32 t : {0.05f, 0.3f, 0.1f, 0.5f})
    {
        auto* a = new ActorAssault;
        a->m_fTime = t;
        *m_actor->m_apAssaults.Append() = a;
    }
    m_actor->Animate(0.1f);
    ASSERT_EQ(m_actor->m_apAssaults.Count(), 3);
    EXPECT_NEAR(m_actor->m_apAssaults[0]->m_fTime, 0.2f, 1e-6f);
    EXPECT_NEAR(m_actor->m_apAssaults[1]->m_fTime, 0.0f, 1e-6f);
    EXPECT_NEAR(m_actor->m_apAssaults[2]->m_fTime, 0.4f, 1e-6f);
}

// A dynamic actor's step advances its state and measures its anchors' velocities; a held
// animation or simple movement skips the state machine; a non-dynamic actor plays as an entity.
TEST_F(ActorStepTest, WhatAStepRunsDependsOnTheActorsMovement)
{
    m_actor->m_pActiveAnchor = new ActorAnchor(0, -1);
    m_actor->m_pActiveAnchor->m_vDisplacement = Vector3(0.0f, 1.0f, 0.0f);
    m_actor->Animate(0.25f);
    EXPECT_EQ(m_actor->mMajorAnim.mTime, 0.25f);
    EXPECT_EQ(m_actor->m_pActiveAnchor->m_vVelocity.y, 4.0f);
    EXPECT_EQ(m_actor->m_pActiveAnchor->m_vDisplacement.y, 0.0f);

    m_actor->mMajorAnim.mFlags.SetFlags(AnimContext::Held);
    m_actor->Animate(0.25f);
    EXPECT_EQ(m_actor->mMajorAnim.mTime, 0.25f);
    m_actor->mMajorAnim.mFlags.ClearFlags(AnimContext::Held);
    m_actor->mGeneralFlags.SetFlags(Actor::GF_SIMPLE_MOVEMENT);
    m_actor->Animate(0.25f);
    EXPECT_EQ(m_actor->mMajorAnim.mTime, 0.25f);
    EXPECT_TRUE(m_actor->m_aHanded.empty());

    // As an entity the animation plays on and its anchor event is handed to the actor, which
    // (not dynamic) takes nothing from it.
    m_actor->mGeneralFlags.ClearFlags(Actor::GF_SIMPLE_MOVEMENT);
    m_actor->MakeNonDynamic();
    m_actor->Animate(0.5f);
    EXPECT_EQ(m_actor->mMajorAnim.mTime, 0.75f);
    ASSERT_EQ(m_actor->m_aHanded.size(), 1u);
    EXPECT_EQ(m_actor->m_nAnchorEvents, 1);
    EXPECT_FALSE(m_actor->IsDynamic());
}

// A panic restarts the state machine in state 0 and clears the underwater notice.
TEST_F(ActorStepTest, APanicRestartsInStateZero)
{
    m_actor->InitialiseState(1);
    m_actor->mMajorAnim.mTime = 0.5f;
    m_actor->Panic();
    EXPECT_EQ(m_actor->GetAnimState(), 0);
    EXPECT_EQ(m_actor->mMajorAnim.mTime, 0.0f);
    Handle<Probe> probe = BaseController::Construct<Probe>();
    probe->m_name = "p";
    probe->SetOwner(Handle<ControlledObject>(m_actor), BaseController::kDefaultPriority);
    Journal().clear();
    m_actor->ProcessMessages(0.0f);
    EXPECT_EQ(JournalOf("Msg 80010").size(), 1u);
    probe->Destroy();
}
