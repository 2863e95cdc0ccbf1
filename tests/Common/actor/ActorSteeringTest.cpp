// The actor's steering queries that stand without the lock-on, camera and AI controllers: the
// lock-on and look-at answers of an actor that has none, the anchor positions the controllers
// ask for, the current mode's class and blend, and the passive look-at's handling of the look-at
// controller it already has.
#include <gtest/gtest.h>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/LockonController.h"
#include "Common/actor/MovementMode.h"
#include "Common/anim/PACInfo.h"
#include "Common/anim/PACWithTarget.h"
#include "Common/anim/Skeleton.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/support/ActorFixture.h"

using namespace actorfixture;

namespace
{
// The state flag that lets a state look around on its own.
constexpr u16 kPassiveLookAt = 0x2;

// Skeleton 0: states 0 (no mode, no passive look-at), 1 (upright, passive look-at) and its look-at
// settings; an actor in state 0 with a look-at controller looking at a point.
class SteeringQueries : public testing::Test
{
protected:
    void SetUp() override
    {
        ActorSkeletonBuilder b;
        b.AddAnimation(AnimDesc{});
        b.AddState(StateDesc(0));
        StateDesc looking(0);
        looking.m_wFlags = kPassiveLookAt;
        b.AddState(looking);
        ASSERT_TRUE(b.Build());
        Skeleton& s = Skeletons[0];
        s.AnimStates[1].m_pMovementMode = new MovementModeUpright;
        ASSERT_TRUE(s.m_apPACInfo.Allocate(1));
        m_pInfo = new PACLookAtInfo;
        s.m_apPACInfo[0] = m_pInfo;
        m_hActor = MakeActor(0, 0);
        m_hActor->m_BasePose.Pos = Vector3(1.0f, 2.0f, 3.0f);
        m_hLook = BaseController::Construct<PACLookAt>();
        m_hLook->SetTarget(Handle<ControlledObject>(), 0, Vector3(0.0f, 50.0f, 0.0f));
        m_hLook->SetOwner(Handle<ControlledObject>(m_hActor), 0);
    }
    void TearDown() override
    {
        m_hActor->Destroy();
        Skeletons.Free();
    }

    Handle<FixtureActor> m_hActor;
    Handle<PACLookAt> m_hLook;
    PACLookAtInfo* m_pInfo = nullptr;
};
} // namespace

// With no lock-on controller registered or held, the lock-on and look-at queries answer none and
// leave what they would write.
TEST_F(SteeringQueries, WithoutALockonTheQueriesAnswerNone)
{
    EXPECT_TRUE(m_hActor->GetLockonController().IsNull());
    EXPECT_FALSE(m_hActor->IsLockon());
    EXPECT_FALSE(m_hActor->IsLookat());
    Vector3 target(7.0f, 7.0f, 7.0f);
    EXPECT_FALSE(m_hActor->GetLockonTarget(target));
    EXPECT_EQ(target.x, 7.0f);
    // A lock-on point found last step and none now: the actor has just left its lock-on.
    m_hActor->m_bLastLockon = 1;
    EXPECT_TRUE(m_hActor->IsLastLockon());
    m_hActor->m_bLastLockon = 0;
    EXPECT_FALSE(m_hActor->IsLastLockon());
}

// The active anchor's place, else the base's; the next anchor's, else the active one's; the final
// position is the next one's.
TEST_F(SteeringQueries, AnchorPositionsFallBackToTheActiveAnchorAndTheBase)
{
    const Vector3 base = m_hActor->m_BasePose.Pos;
    ExpectNearVector(m_hActor->GetActiveAnchorPos(), base, 0.0f);
    ExpectNearVector(m_hActor->GetNextAnchorPos(), base, 0.0f);
    ExpectNearVector(m_hActor->ActiveAnchorPos(), base, 0.0f);
    m_hActor->m_pActiveAnchor = new ActorAnchor(0, -1);
    m_hActor->m_pActiveAnchor->m_Pos.SetWorld(Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_hActor->GetActiveAnchorPos().x, 10.0f);
    EXPECT_EQ(m_hActor->GetNextAnchorPos().x, 10.0f);
    EXPECT_EQ(m_hActor->ActiveAnchorPos().x, 10.0f) << "the anim library's question answered by the actor";
    m_hActor->m_pNextAnchor = new ActorAnchor(0, -1);
    m_hActor->m_pNextAnchor->m_Pos.SetWorld(Vector3(20.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_hActor->GetNextAnchorPos().x, 20.0f);
    EXPECT_EQ(m_hActor->GetFinalAnchorPos().x, 20.0f);
    EXPECT_EQ(m_hActor->GetActiveAnchorPos().x, 10.0f);
}

// The current state's mode and its class; the blend weights of the current context.
TEST_F(SteeringQueries, TheCurrentModeAndBlendComeFromTheCurrentState)
{
    EXPECT_EQ(m_hActor->GetCurrMovementMode(), nullptr);
    EXPECT_EQ(m_hActor->GetCurrMovementModeClassID(), 0u);
    m_hActor->InitialiseState(1);
    ASSERT_NE(m_hActor->GetCurrMovementMode(), nullptr);
    EXPECT_EQ(m_hActor->GetCurrMovementModeClassID(), MovementMode::kUprightClassID);
    ASSERT_NE(m_hActor->GetCurrBlend(), nullptr);
    EXPECT_EQ(m_hActor->GetCurrBlend(), m_hActor->m_pCurrASC->m_afBlendAdjusted);
}

// The passive look-at runs only in a state that asks for it, while no time bar plays: with
// nothing to look at (no lock-on, no scene to search, or passive looks turned off) the look-at
// controller the actor has is faded out; otherwise it is left as it is.
TEST_F(SteeringQueries, APassiveLookAtWithNothingToLookAtFadesTheLookOut)
{
    const struct
    {
        const char* what;
        int state;
        u8 timebars;
        u8 passiveFlags;
        bool bFades;
    } rows[] = {
        {"a state without the flag", 0, 0, 0, false},
        {"a time bar playing", 1, 1, 0, false},
        {"nothing found around", 1, 0, 0, true},
        {"passive looks turned off", 1, 0, PACLookAtInfo::NoPassive, true},
    };
    for (const auto& row : rows)
    {
        m_hActor->InitialiseState(row.state);
        ASSERT_FALSE(m_hLook->IsDestroyed());
        m_hLook->m_fDuration = -1.0f; // looking on without end
        m_hLook->m_fTime = 0.0f;
        m_hActor->m_iTimebarRefCount = row.timebars;
        m_pInfo->m_PassiveFlags = row.passiveFlags;
        m_hActor->UpdatePassiveLookAt();
        EXPECT_EQ(m_hLook->m_fDuration >= 0.0f, row.bFades) << row.what;
        EXPECT_TRUE(m_hActor->m_aProceduralRequests.empty()) << row.what;
    }
    m_hActor->m_iTimebarRefCount = 0;
}
