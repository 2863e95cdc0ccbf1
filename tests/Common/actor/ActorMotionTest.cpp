// Motion and data events: the displacement, velocity and prediction each motion adds to its
// chain, finding and unlinking motions and data, the data kinds' items, and the ballistic flight
// against its closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "Common/math/PhysicalConstants.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorFixture.h"

namespace
{

Handle<Actor> NoActor()
{
    return Handle<Actor>();
}
} // namespace

// Stages (1, 0, 0) for 2 s then (0, 1, 0) for 1 s: 2.5 s in gives (2, 0.5, 0); time past the last
// stage adds nothing.
TEST(ActorMotion, DisplacementRunsThroughItsStages)
{
    ActorEventMotionDisplace m;
    ASSERT_TRUE(m.m_aStages.Resize(2));
    m.m_aStages[0] = {Vector3(1.0f, 0.0f, 0.0f), 2.0f};
    m.m_aStages[1] = {Vector3(0.0f, 1.0f, 0.0f), 1.0f};
    const struct
    {
        f32 t;
        Vector3 d;
    } rows[] = {{0.0f, Vector3::Zero}, {1.0f, Vector3(1, 0, 0)}, {2.5f, Vector3(2, 0.5f, 0)}, {10.0f, Vector3(2, 1, 0)}};
    for (const auto& row : rows)
        ExpectNearVector(m.CalcDelta(row.t), row.d);
    // A stage added by growing the array lasts for ever at no speed.
    ASSERT_TRUE(m.m_aStages.Resize(3));
    EXPECT_EQ(m.m_aStages[2].m_fDuration, 3.4028235e38f);
    EXPECT_EQ(m.m_aStages[2].m_vVelocity.x, 0.0f);
}

// Only running motions gather time; a chain's displacement is the sum of its motions', none of
// which turns the base.
TEST(ActorMotion, AChainSumsItsMotionsAndOnlyRunningOnesGatherTime)
{
    auto* swim = new ActorEventMotionSwim;
    swim->m_vVelocity = Vector3(0.0f, -2.0f, 0.0f);
    swim->m_nRunState = 1;
    auto* still = new ActorEventMotionSwim;
    still->m_nRunState = 1; // no velocity: nothing
    auto* straight = new ActorEventMotionBallistic;
    straight->m_BallisticFlags = Flags8(ActorEventMotionBallistic::STRAIGHT);
    straight->m_vVelocity = Vector3(0.0f, 3.0f, 0.0f);
    swim->m_pNext = still;
    still->m_pNext = straight; // not running: gathers nothing
    swim->ElapseTime(2.0f);
    EXPECT_EQ(swim->m_fElapsed, 2.0f);
    EXPECT_EQ(swim->m_fUncommitted, 2.0f);
    EXPECT_EQ(straight->m_fElapsed, 0.0f);
    Handle<Actor> none = NoActor();
    Pose delta = swim->GetBasePoseDelta(none);
    ExpectNearVector(delta.Pos, Vector3(0.0f, -4.0f, 0.0f));
    EXPECT_EQ(delta.Qrot.w, 1.0f);
    // A straight flight with 2 s elapsed: velocity times time.
    straight->m_nRunState = 1;
    straight->ElapseTime(2.0f);
    ExpectNearVector(straight->GetBasePoseDelta(none).Pos, Vector3(0.0f, 6.0f, 0.0f));
    swim->CommitElapsedTime();
    EXPECT_EQ(straight->m_fUncommitted, 0.0f);
    delete swim;
}

// The flight integrates in 0.01 s steps: its speed across decays by (1 - drag) per second, and
// the height follows gravity; without drag the steps add up to the closed form.
TEST(ActorMotion, BallisticFlightFollowsItsClosedForm)
{
    const f32 g = PhysicalConstants::Gravity.z;
    EXPECT_EQ(g, -981.00006f);
    const Vector3 v(100.0f, 0.0f, 500.0f);
    const f32 t = 0.5f;
    // Step by step: z += (vz + g e') dt over the steps e' = 0.01, 0.02, ... 0.5.
    f32 z = 0.0f;
    for (int i = 1; i <= 50; ++i)
        z += (500.0f + g * 0.01f * f32(i)) * 0.01f;
    const Vector3 p = BallisticPosition(Vector3::Zero, v, 0.0f, t);
    EXPECT_NEAR(p.x, 50.0f, 1e-3f);
    EXPECT_NEAR(p.z, z, 1e-2f);
    EXPECT_NEAR(p.z, 500.0f * t + 0.5f * g * t * t + 0.5f * g * t * 0.01f, 0.05f);
    ExpectNearVector(BallisticVelocity(v, 0.0f, t), Vector3(100.0f, 0.0f, 500.0f + g * t));
    ExpectNearVector(BallisticVelocity(v, 1.0f, t), Vector3(0.0f, 0.0f, 500.0f + g * t));
    EXPECT_NEAR(BallisticVelocity(v, 0.15f, 1.0f).x, 85.0f, 1e-3f);
    // At least one step; and however long a flight is asked for, the answer comes.
    EXPECT_NEAR(BallisticPosition(Vector3::Zero, v, 0.0f, 0.0f).z, 0.0f, 1e-6f);
    EXPECT_TRUE(std::isfinite(BallisticPosition(Vector3::Zero, v, 0.15f, 1e30f).x));

    ActorEventMotionBallistic flight;
    flight.m_vVelocity = v;
    ExpectNearVector(flight.CalcBallisticVel(t), BallisticVelocity(v, PhysicalConstants::AirResistance, t));
    flight.m_BallisticFlags = Flags8(ActorEventMotionBallistic::STRAIGHT);
    ExpectNearVector(flight.CalcBallisticVel(t), v);
}

// Predictions: a running flight for at most the transition time; one not launched yet moves
// nothing before the next anchor event, then flies with the velocity at the current one.
TEST(ActorMotion, PredictionsOfAFlightDependOnWhetherItRuns)
{
    // The target animation joins at its anchor event at 0 s; the next one is 0.2 s on, so with a
    // transition of 0.3 s the next anchor event comes 0.5 s in.
    actorfixture::ActorSkeletonBuilder builder;
    actorfixture::AnimDesc desc;
    desc.m_aEvents = {{0.0f}, {0.2f}};
    builder.AddAnimation(desc);
    builder.AddState(actorfixture::StateDesc(0));
    ASSERT_TRUE(builder.Build(0));
    TransListContext tlc;
    tlc.m_iSkeleton = 0;
    TransContext tc(&tlc);
    AnimStateContext to;
    to.CreateAC(AnimContext{0.0f, 0, Flags16(0)});
    ComponentListContext clc(&tc);
    clc.m_pToASC = &to;
    clc.m_iCAE = 0;
    clc.m_iNAE = 1;
    clc.m_fTransTime = 0.3f;
    ASSERT_NEAR(clc.CalcTimeNAE(false), 0.5f, 1e-6f);
    clc.m_vCAEVelocityLEGACY = Vector3(0.0f, 0.0f, 200.0f);
    clc.m_dwCalcFlags |= ComponentListContext::VALID_CAE_VELOCITY_LEGACY;
    clc.m_vFromVelocityLEGACY = Vector3(1.0f, 2.0f, 3.0f);
    ActorEventMotionBallistic flight;
    flight.m_vVelocity = Vector3(10.0f, 0.0f, 0.0f);
    flight.m_BallisticFlags = Flags8(ActorEventMotionBallistic::STRAIGHT);
    flight.m_nRunState = 1;
    ExpectNearVector(flight.PredictBasePoseDelta(1.0f, clc).Pos, Vector3(3.0f, 0.0f, 0.0f));
    flight.m_nRunState = 0;
    for (const f32 t : {0.1f, 0.5f})
        ExpectNearVector(flight.PredictBasePoseDelta(t, clc).Pos, Vector3::Zero);
    ExpectNearVector(flight.PredictBasePoseDelta(0.7f, clc).Pos,
               BallisticPosition(Vector3::Zero, clc.m_vCAEVelocityLEGACY, PhysicalConstants::AirResistance, 0.2f));
    ExpectNearVector(flight.EstimateVelocity(9000, clc), clc.m_vFromVelocityLEGACY);

    ActorEventMotionSwim swim;
    swim.m_vVelocity = Vector3(0.0f, 4.0f, 0.0f);
    ExpectNearVector(swim.PredictBasePoseDelta(0.5f, clc).Pos, Vector3(0.0f, 2.0f, 0.0f));
    Skeletons.Free();
}

// The slide blend's estimate leaves out a displacement flagged so; any other asks counts it.
TEST(ActorMotion, TheSlideBlendSkipsADisplacementFlaggedForIt)
{
    ComponentListContext clc(nullptr);
    ActorEventMotionDisplace m;
    m.m_vVelocity = Vector3(5.0f, 0.0f, 0.0f);
    m.m_DisplaceFlags = Flags8(ActorEventMotionDisplace::NO_SLIDE_ESTIMATE);
    ExpectNearVector(m.EstimateVelocity(9024, clc), Vector3::Zero);
    ExpectNearVector(m.EstimateVelocity(9025, clc), Vector3(5.0f, 0.0f, 0.0f));
    m.m_DisplaceFlags = Flags8(0);
    ExpectNearVector(m.EstimateVelocity(9024, clc), Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(ActorEventMotion::GenSignature(9024, 3), (24u << 16) | 3u);
}

TEST(ActorMotion, MotionsAreFoundAndUnlinkedInTheirChain)
{
    auto* lean = new ActorEventMotionLean;
    auto* swimA = new ActorEventMotionSwim;
    auto* swimB = new ActorEventMotionSwim;
    swimA->m_dwSignature = 1;
    swimB->m_dwSignature = 2;
    lean->m_pNext = swimA;
    swimA->m_pNext = swimB;
    EXPECT_EQ(lean->FindFirstMotion(301, ActorEventMotion::kAnySignature), swimA);
    EXPECT_EQ(swimA->FindNextMotion(301, ActorEventMotion::kAnySignature), swimB);
    EXPECT_EQ(lean->FindFirstMotion(301, 2), swimB);
    EXPECT_EQ(lean->FindFirstMotion(300, ActorEventMotion::kAnySignature), nullptr);

    ActorEventMotion* head = lean;
    ActorEventMotionSwim stranger;
    stranger.RemoveMotion(head); // not in the chain: nothing changes
    EXPECT_EQ(head, lean);
    lean->RemoveMotion(head);
    EXPECT_EQ(head, swimA);
    EXPECT_EQ(lean->m_pNext, nullptr);
    swimB->RemoveMotion(head);
    EXPECT_EQ(swimA->m_pNext, nullptr);
    delete lean;
    delete swimB;
    delete head;
}

// Each data kind makes its item type's item; the kinds whose types are declared but never made
// carry none (reported), as does kind 0.
TEST(ActorData, EachKindMakesItsItem)
{
    const struct
    {
        u32 kind;
        u32 type; // 0xFFFFFFFF: no item
        const char* report;
    } rows[] = {
        {0, 0xFFFFFFFF, "AEData::CreateAEData called with iDataID == DATA_NULL"},
        {1, 5, nullptr},
        {2, 0xFFFFFFFF, "AEData::CreateAEData called with unimplemented iDataID"},
        {4, 5, nullptr},
        {9, 2, nullptr},
        {10, 0xFFFFFFFF, "AEData::CreateAEData called with unimplemented iDataID"},
        {11, 10, nullptr},
        {12, 0xFFFFFFFF, "AEData::CreateAEData called with invalid iDataID"},
    };
    for (const auto& row : rows)
    {
        DialogRecorder dialogs;
        ActorEventData data;
        data.Init(row.kind);
        EXPECT_EQ(data.m_dwDataID, row.kind);
        EXPECT_EQ(data.m_pAEData ? data.m_pAEData->GetDataID() : 0xFFFFFFFFu, row.type) << row.kind;
        EXPECT_EQ(dialogs.Texts(), row.report ? std::vector<std::string>{row.report} : std::vector<std::string>{});
    }
    ActorEventData speed;
    speed.Init(9);
    EXPECT_EQ(static_cast<AEDataFloat*>(speed.m_pAEData)->m_fValue, 0.0f);
    EXPECT_STREQ(speed.m_pAEData->GetDescription(), "DataFloat");
}

TEST(ActorData, DataIsFoundAndUnlinkedInItsChain)
{
    EXPECT_EQ(GetAEData(nullptr, 1), nullptr);
    auto* a = new ActorEventData;
    auto* b = new ActorEventData;
    auto* c = new ActorEventData;
    a->Init(9);
    b->Init(1);
    c->Init(9);
    a->m_pNext = b;
    b->m_pNext = c;
    EXPECT_EQ(a->FindFirstData(9), a);
    EXPECT_EQ(a->FindNextData(9), c);
    EXPECT_EQ(GetAEData(a, 1), b->m_pAEData);
    EXPECT_EQ(GetAEData(a, 4), nullptr);
    ActorEventData* head = a;
    b->RemoveData(head);
    EXPECT_EQ(a->m_pNext, c);
    EXPECT_EQ(b->m_pNext, nullptr);
    delete b;
    delete head;
}
