// The contexts of a transition evaluation: the values derived at the current and next anchor
// events with their cache bits, the cutback, the midblend test, the start of a chain's
// evaluation, the rejection notes, and the scene-query filters.
#include <gtest/gtest.h>

#include <bit>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/Evaluator.h"
#include "Common/math/PhysicalConstants.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/actor/ActorTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/Common/scene/SceneWorldSupport.h"
#include "tests/support/ActorFixture.h"

using namespace actorfixture;

namespace
{
using actortest::GiveVars;
using mathtest::ExpectNear;
using CLC = ComponentListContext;

// A walk of 2 s whose root moves 100 units a second along x: its anchor events at 0 and 1 s (each
// window 0.2 s, split at 0.1 s) hold the anchor point at 0 and at 100; a cutback event from 0.4
// to 0.8 s with a blend of 0.1 s lies between them.
class Evaluation : public testing::Test
{
protected:
    void SetUp() override
    {
        AnimDesc walk;
        walk.m_fDuration = 2.0f;
        walk.m_vRootVelocity = Vector3(100.0f, 0.0f, 0.0f);
        EventDesc first{0.0f, EventClassID::kAnchor, 0, 3, 0.1f, 0.2f, Vector3::Zero};
        EventDesc cutback{0.4f, EventClassID::kCutback};
        cutback.m_fCutEnd = 0.8f;
        EventDesc second{1.0f, EventClassID::kAnchor, 0, 3, 1.1f, 1.2f, Vector3(100.0f, 0.0f, 0.0f)};
        second.m_dwCollision = 5;
        walk.m_aEvents = {first, cutback, second};
        ActorSkeletonBuilder b;
        b.AddAnimation(walk);
        b.AddState(StateDesc(0));
        ASSERT_TRUE(b.Build(0));
        m_TLC.m_iSkeleton = 0;
        m_To.m_iState = 0;
        m_To.CreateAC(AnimContext{0.0f, 0, Flags16(0)});
        m_TC.m_pToASC = &m_To;
        m_TC.m_iCAE = 0;
        m_TC.m_fTransTime = 0.2f;
        m_CAEAnchor.m_Pos.SetWorld(Vector3(500.0f, 0.0f, 0.0f));
        m_TLC.m_pActiveAnchor = &m_CAEAnchor;
        ASSERT_TRUE(m_CLC.Prepare(m_NAEAnchor));
    }
    void TearDown() override { Skeletons.Free(); }
    static Animation& Walk() { return *const_cast<Animation*>(Actor::LoadedAnimation(0, 0)); }
    static AnchorEvent& AnchorAt(int i) { return static_cast<AnchorEvent&>(*Walk().m_apEvent[i]); }

    TransListContext m_TLC;
    TransContext m_TC{&m_TLC};
    AnimStateContext m_To;
    ActorAnchor m_CAEAnchor{0, 0};
    ActorAnchor m_NAEAnchor{-1, -1};
    CLC m_CLC{&m_TC};
};
} // namespace

// The start of a chain's evaluation takes the transition's and the list's fields and makes the
// anchor of the next anchor event (its anchor point mirrored with the animation, its collision
// type); without a next anchor event the transition is rejected.
TEST_F(Evaluation, TheStartFindsTheNextAnchorEvent)
{
    EXPECT_EQ(m_CLC.m_iNAE, 2);
    EXPECT_EQ(m_CLC.m_pNAEAnchor, &m_NAEAnchor);
    EXPECT_EQ(m_NAEAnchor.m_iEvent, 2);
    EXPECT_EQ(m_NAEAnchor.m_iCollisionType, 5);
    EXPECT_EQ(m_CLC.m_pCAEAnchor, &m_CAEAnchor);
    EXPECT_EQ(m_CLC.m_pToASC, &m_To);
    EXPECT_EQ(m_CLC.m_fTransTime, 0.2f);
    EXPECT_EQ(m_CLC.m_dwCalcFlags, 0u);
    EXPECT_TRUE(m_CLC.IsLastPass());
    AnchorAt(2).m_AnchorFlags = Flags8(1);
    EXPECT_FALSE(m_CLC.IsLastPass()) << "an intermediate anchor";

    // A walk that does not loop has nothing after its last anchor event.
    Walk().ClearFlags(Animation::Loops);
    m_TC.m_iCAE = 2;
    CLC last(&m_TC);
    ActorAnchor nae(-1, -1);
    EXPECT_FALSE(last.Prepare(nae));
}

// Every value is computed once and kept while its bit stays set; asking for the centre computes
// the base as well; a probe (bTemporary) leaves the mask as it was; restoring the mask, as
// backtracking does, makes the values stale so that they are computed afresh.
TEST_F(Evaluation, ValuesAreCachedUnderTheirBits)
{
    ExpectNear(m_CLC.CalcCAECP(true).Pos, Vector3(500.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_CLC.m_dwCalcFlags, 0u) << "a probe keeps nothing";
    const u32 dwBefore = m_CLC.m_dwCalcFlags;
    ExpectNear(m_CLC.CalcCAECP(false).Pos, Vector3(500.0f, 0.0f, 0.0f));
    EXPECT_TRUE(m_CLC.IsValid(CLC::VALID_CAE_BP));
    EXPECT_TRUE(m_CLC.IsValid(CLC::VALID_CAE_CP));
    m_CAEAnchor.m_Pos.SetWorld(Vector3(700.0f, 0.0f, 0.0f));
    ExpectNear(m_CLC.CalcCAEBP(false).Pos, Vector3(500.0f, 0.0f, 0.0f)); // computed once
    m_CLC.m_dwCalcFlags = dwBefore;
    ExpectNear(m_CLC.CalcCAECP(false).Pos, Vector3(700.0f, 0.0f, 0.0f));
    ExpectNear(m_CLC.m_CAEBP.Pos, Vector3(700.0f, 0.0f, 0.0f));
}

// The values at the next anchor event: times to it (first and second time), its anchor where the
// anchor point will be (one second further on for a probe, which moves the prediction of the
// motions), the base and centre there, and the velocities.
TEST_F(Evaluation, TheNextAnchorEventsValues)
{
    auto* swim = new ActorEventMotionSwim;
    swim->m_vVelocity = Vector3(0.0f, 10.0f, 0.0f);
    m_CLC.m_pMotion = swim;
    m_CLC.m_FromCP.Pos = Vector3(490.0f, 0.0f, 0.0f);
    EXPECT_NEAR(m_CLC.CalcTimeNAE(false), 1.2f, 1e-6f);
    EXPECT_NEAR(m_CLC.CalcTimeNAE(true), 1.3f, 1e-6f);
    EXPECT_EQ(m_CLC.CalcTimeCAE(), 0.2f);

    ExpectNear(m_CLC.CalcNAEAnchor(true)->m_Pos.m_vWorld, Vector3(600.0f, 22.0f, 0.0f), 1e-3);
    EXPECT_FALSE(m_CLC.IsValid(CLC::VALID_NAE_ANCHOR));
    ExpectNear(m_CLC.CalcNAEAnchor(false)->m_Pos.m_vWorld, Vector3(600.0f, 12.0f, 0.0f), 1e-3);
    EXPECT_TRUE(m_CLC.IsValid(CLC::VALID_NAE_ANCHOR | CLC::VALID_MOTION));
    ExpectNear(m_CLC.CalcNAEBPStart(false).Pos, Vector3(500.0f, 12.0f, 0.0f), 1e-3);
    ExpectNear(m_CLC.CalcNAECPMid(false).Pos, Vector3(610.0f, 13.0f, 0.0f), 1e-3);
    ExpectNear(m_CLC.CalcCAEVelocity(false), Vector3(100.0f, 13.0f / 1.2f, 0.0f), 1e-3);
    ExpectNear(m_CLC.CalcCAEVelocityLEGACY(false), Vector3(100.0f, 0.0f, 0.0f), 1e-3);
    ExpectNear(m_CLC.CalcCAEMotion(0.5f, false).Pos, Vector3(0.0f, 5.0f, 0.0f));
    ExpectNear(m_CLC.CalcCAEMotionDiff(0.5f, 1.5f, false).Pos, Vector3(0.0f, 10.0f, 0.0f));
    delete swim;

    // Without motions the prediction is the identity.
    m_CLC.m_pMotion = nullptr;
    ExpectNear(m_CLC.CalcCAEMotion(0.5f, false).Pos, Vector3::Zero);
    ExpectNear(m_CLC.CalcCAEMotionDiff(0.5f, 1.5f, false).Pos, Vector3::Zero);
}

// Into the walk at its second anchor event, whose next one is its first a pass on: the centre
// there (from the base at the current event) is the pose at that event's middle, 10 along x,
// carried one pass, 200 along x, in the base's frame, where the root moves, whatever way the
// root itself is turned (a quarter about z here, as a skeleton whose bones run up another axis
// has it).
TEST_F(Evaluation, TheNextAnchorEventAPassOnCarriesThePassInTheBasesFrame)
{
    m_TC.m_iCAE = 2;
    m_To.m_pAC->mTime = 1.0f;
    const auto centre = [this] {
        CLC clc(&m_TC);
        ActorAnchor nae(-1, -1);
        EXPECT_TRUE(clc.Prepare(nae));
        EXPECT_EQ(clc.m_iNAE, 0);
        return clc.CalcNAECPMid(false).Pos - clc.CalcCAEBP(false).Pos;
    };
    const Vector3 upright = centre();
    ExpectNear(upright, Vector3(210.0f, 0.0f, 0.0f), 1e-3);
    Quat quarter;
    quarter.FromEuler(Vector3(0.0f, 0.0f, 0.5f * VEK_PI));
    Skeletons[0].BoneSets[0].Poses[ActorSkeletonBuilder::kRoot].Qrot = quarter;
    ExpectNear(centre(), upright, 1e-3);
}

// A transition that reaches its next anchor event at once has no time to move over: zero velocity,
// not a division by zero.
TEST_F(Evaluation, NoTimeToTheNextAnchorEventGivesNoVelocity)
{
    Walk().mDuration = 0.0f;
    for (int i : {0, 2})
        AnchorAt(i).m_fTime = AnchorAt(i).m_fMidTime = AnchorAt(i).m_fEndTime = 0.0f;
    m_CLC.m_fTransTime = 0.0f;
    m_CLC.m_FromCP.Pos = Vector3(490.0f, 0.0f, 0.0f);
    DialogRecorder dialogs;
    ASSERT_EQ(m_CLC.CalcTimeNAE(false), 0.0f);
    ExpectNear(m_CLC.CalcCAEVelocity(false), Vector3::Zero, 0.0);
}

// The cutback is accepted when cutting it (centred in its stretch) can bring the segment down to
// the fraction asked for, refused when even the whole cut keeps too much or the cut lies behind
// the target's time; a fraction of 1 means none, and the times ignore the cutback then.
TEST_F(Evaluation, TheCutbackShortensTheSegment)
{
    struct Row
    {
        f32 fraction, toTime;
        int event;
        f32 start, length, blend;
    };
    // Segment 0.1..1.1 (1 s); cutback 0.4..0.8 (0.4 s) with a blend of 0.1 s.
    const Row rows[] = {
        {1.0f, 0.0f, -1, 0.0f, 0.0f, 0.0f},
        {0.5f, 0.0f, -1, 0.0f, 0.0f, 0.0f},       // cut whole, 0.6 of it is left
        {0.8f, 0.0f, 1, 0.45f, 0.3f, 0.1f},       // the cut's own blend fits
        {0.65f, 0.0f, 1, 0.4f, 0.4f, 0.05f},      // cut whole, the blend takes the rest
        {0.8f, 0.5f, -1, 0.45f, 0.3f, 0.1f},      // the cut would start behind the target
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.fraction);
        CLC clc(&m_TC);
        ActorAnchor nae(-1, -1);
        m_To.m_pAC->mTime = row.toTime;
        ASSERT_TRUE(clc.Prepare(nae));
        clc.m_fCBFraction = row.fraction;
        EXPECT_EQ(clc.CalcCB(), row.event);
        EXPECT_EQ(clc.IsValid(CLC::VALID_CB_EVENT), row.event >= 0);
        if (row.fraction < 1.0f && row.fraction > 0.6f)
        {
            EXPECT_NEAR(clc.m_fCBStart, row.start, 1e-5f);
            EXPECT_NEAR(clc.m_fCBLength, row.length, 1e-5f);
            EXPECT_NEAR(clc.m_fCBEnd, row.start + row.length, 1e-5f);
            EXPECT_NEAR(clc.m_fCBBlend, row.blend, 1e-5f);
        }
    }
    // With the cut of 0.45..0.75: the transition, up to the cut, its blend, then on to the NAE.
    m_To.m_pAC->mTime = 0.0f;
    ASSERT_EQ(m_CLC.m_fCBFraction, 1.0f);
    m_CLC.m_fCBStart = 0.3f;
    EXPECT_NEAR(m_CLC.CalcTimeNAE(false), 1.2f, 1e-6f) << "no cutback: its fields mean nothing";
    m_CLC.m_fCBFraction = 0.8f;
    ASSERT_EQ(m_CLC.CalcCB(), 1);
    EXPECT_NEAR(m_CLC.CalcTimeNAE(false), 0.2f + 0.45f + 0.1f + 0.25f, 1e-5f);
    EXPECT_NEAR(m_CLC.CalcTimeNAE(true), 0.2f + 0.45f + 0.1f + 0.35f, 1e-5f);
    // The base at the end of the cut: the NAE's base (the cut lies between the CAE and the NAE of
    // one pass, and no motion runs).
    ExpectNear(m_CLC.CalcCBBP().Pos, m_CLC.CalcNAEBPStart(false).Pos);
    ExpectNear(m_CLC.CalcCBCP().Pos, m_CLC.m_CBBP.Pos + Vector3(75.0f, 0.0f, 0.0f), 1e-3);
    EXPECT_TRUE(m_CLC.IsValid(CLC::VALID_CB_BP | CLC::VALID_CB_CP));
}

// A midblend continues the same anchor event of the same state, animation and mirroring, unless
// the transition's bit 30 forbids it.
TEST(EvaluationMidblend, TheSameAnimationFromTheSameAnchorEventIsAMidblend)
{
    AnimStateContext from, to;
    from.m_iState = to.m_iState = 3;
    from.CreateAC(AnimContext{0.2f, 4, Flags16(0)});
    to.CreateAC(AnimContext{0.7f, 4, Flags16(0)});
    EXPECT_TRUE(CLC::IsMidblend(0, 1, from, 1, to, 0));
    EXPECT_FALSE(CLC::IsMidblend(0, 1, from, 1, to, 1u << 30));
    EXPECT_FALSE(CLC::IsMidblend(0, 1, from, 2, to, 0));
    to.m_iState = 2;
    EXPECT_FALSE(CLC::IsMidblend(0, 1, from, 1, to, 0));
    to.m_iState = 3;
    to.m_pAC->mAnim = 5;
    EXPECT_FALSE(CLC::IsMidblend(0, 1, from, 1, to, 0));
    to.m_pAC->mAnim = 4;
    to.m_pAC->mFlags = Flags16(AnimContext::Mirrored);
    EXPECT_FALSE(CLC::IsMidblend(0, 1, from, 1, to, 0));
}

// The note of a rejection keeps the reason's 16 bits and the component's number above 8 bits; the
// two overlap, and stored records rely on the sums as they are.
TEST(EvaluationNotes, RejectionNotesOverlapAsStored)
{
    TransListContext tlc;
    tlc.AddRejection(0xFFFE, 9000);
    tlc.AddRejection(0x0F, 9047);
    tlc.AddRejection(0x2F0F, 9000);
    tlc.AddRejection(0x12345, 9050);
    ASSERT_EQ(tlc.m_aiRejections.Count(), 4);
    EXPECT_EQ(tlc.m_aiRejections[0], 0xFFFEu);
    EXPECT_EQ(tlc.m_aiRejections[1], 0x2F0Fu);
    EXPECT_EQ(tlc.m_aiRejections[2], 0x2F0Fu);
    EXPECT_EQ(tlc.m_aiRejections[3], 0x2345u | (50u << 8));
    EXPECT_EQ(std::bit_cast<u32>(PhysicalConstants::Gravity.z), 0xC4754001u);
}

// The filters over objects of every kind: variable 20 (0x20 a possible foe, 0x40 not to be walked
// through), allegiances (variable 22) and health (variable 0); attached objects answer as their
// carriers; the nominated object is the one the data of kind 11 holds.
TEST(EvaluationFilters, TheFiltersAnswerForEveryKindOfObject)
{
    DialogRecorder dialogs;
    ActorSkeletonBuilder b;
    ASSERT_TRUE(b.Build(0));
    std::vector<Handle<BaseObject>> made;
    const auto NewActor = [&](u32 flags, int allegiance, f32 health) {
        Handle<Actor> a = BaseObject::Construct<Actor>();
        GiveVars(*a, {{20, new VarFlags(flags)}, {22, new VarInt(allegiance)}, {0, new VarFloat(health)}});
        made.push_back(Handle<BaseObject>(a));
        return Handle<BaseObject>(a);
    };
    const auto NewBlock = [&](u32 flags, Handle<BaseObject> carrier) {
        Handle<Block> k = BaseObject::Construct<Block>();
        if (flags)
            GiveVars(*k, {{20, new VarFlags(flags)}});
        if (carrier.IsValid())
            k->AttachMe(Handle<ControlledObject>(carrier), 0, nullptr);
        made.push_back(Handle<BaseObject>(k));
        return Handle<BaseObject>(k);
    };
    Handle<Actor> self;
    self = NewActor(0, 1, 100.0f);
    const Handle<BaseObject> foe = NewActor(0x20, 2, 50.0f);
    const Handle<BaseObject> wall = NewBlock(0x40, {});
    const Handle<BaseObject> nominee = NewBlock(0, {});
    struct Row
    {
        const char* what;
        Handle<BaseObject> object;
        bool noChildren, traversable, onlyFoes, noFoes, nominated;
    };
    const Row rows[] = {
        {"the actor", Handle<BaseObject>(self), false, true, true, true, false},
        {"what it carries", NewBlock(0, Handle<BaseObject>(self)), false, true, true, true, false},
        {"a living foe", foe, true, true, false, false, false},
        {"a friend marked foe", NewActor(0x20, 1, 50.0f), true, true, true, true, false},
        {"a dead foe", NewActor(0x20, 2, 0.0f), true, true, true, true, false},
        {"a thing marked foe", NewBlock(0x20, {}), true, true, false, false, false},
        {"what a foe carries", NewBlock(0, foe), true, true, true, false, false},
        {"a wall", wall, true, false, true, true, false},
        {"what a wall carries", NewBlock(0, wall), true, false, true, true, false},
        {"a plain thing", NewBlock(0, {}), true, true, true, true, false},
        {"the nominated thing", nominee, true, true, true, true, true},
        {"what the nominated thing carries", NewBlock(0, nominee), true, true, true, true, true},
    };
    TransListContext tlc;
    TransContext tc(&tlc);
    CLC clc(&tc);
    auto* nomination = new ActorEventData;
    nomination->Init(ActorEventData::DATA_ID_NOMINATED);
    auto* item = new AEDataHandle;
    item->m_hObject = nominee;
    delete nomination->m_pAEData;
    nomination->m_pAEData = item;
    clc.m_pData = nomination;
    FuserData all{FuserData::NO_ACTOR_CHILDREN | FuserData::NO_NON_TRAVERSABLE | FuserData::NO_FOES, &self, &clc};
    FuserData none{0, &self, &clc};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(NoActorChildrenCB(row.object, &self), row.noChildren);
        EXPECT_EQ(NoNonTraversableCB(row.object, nullptr), row.traversable);
        EXPECT_EQ(OnlyFoesCB(row.object, &self), row.onlyFoes);
        EXPECT_EQ(NoFoesCB(row.object, &self), row.noFoes);
        EXPECT_EQ(NoNominatedCB(row.object, &clc), row.nominated);
        EXPECT_EQ(FuserCB(row.object, &all), row.noChildren && row.traversable && row.noFoes);
        EXPECT_TRUE(FuserCB(row.object, &none));
    }
    EXPECT_TRUE(dialogs.Quiet());
    // Data of kind 11 must hold a handle.
    delete nomination->m_pAEData;
    nomination->m_pAEData = new AEDataFloat;
    EXPECT_FALSE(NoNominatedCB(nominee, &clc));
    EXPECT_TRUE(dialogs.Saw("pNominated->GetDataID() == AEData::DATA_HANDLE"));
    delete nomination;
    for (auto it = made.rbegin(); it != made.rend(); ++it)
    {
        (*it)->UnAttachMe();
        (*it)->Destroy();
    }
    Skeletons.Free();
}
