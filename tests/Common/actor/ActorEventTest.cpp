// The actor's events: the factory, action times, clones, and what the actions do to the actor
// when they start and end (state contexts swapped, notices posted, motions attached and detached,
// data handed over, layers faded, the cutback's second evaluation, the manipulation hand-over).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/actor/ActorAnchor.h"
#include "Common/actor/ActorCapturedPose.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "Common/actor/ActorEventMotion.h"
#include "Common/actor/ManipulateController.h"
#include "Common/anim/OverlayAnimController.h"
#include "Common/anim/PACWithTarget.h"
#include "Common/anim/ProceduralAnimController.h"
#include "Common/effects/CollisionEffects.h"
#include "Common/object/VarTypes.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/object/ObjectTestSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/LogRecorder.h"

using namespace actorfixture;

namespace
{
// The messages the actor has posted to itself, handled now, as "<id in hex>" or "<id>=<value>".
std::vector<std::string> Posted(Actor& actor)
{
    std::vector<std::string> seen;
    Handle<Probe> probe = BaseController::Construct<Probe>();
    probe->m_answer = [&](const VarMessage& msg, Var*&) {
        char text[32];
        int n = std::snprintf(text, sizeof text, "%x", unsigned(msg.m_nID));
        if (auto* b = dynamic_cast<VarBool*>(msg.m_pParam))
            std::snprintf(text + n, sizeof text - n, "=%d", int(b->IsTrue()));
        else if (auto* i = dynamic_cast<VarInt*>(msg.m_pParam))
            std::snprintf(text + n, sizeof text - n, "=%d", int(i->m_nInt));
        seen.push_back(text);
        return true;
    };
    probe->SetOwner(Handle<ControlledObject>(&actor), BaseController::kDefaultPriority);
    actor.ProcessMessages(0.0f);
    probe->Destroy();
    return seen;
}

// A manipulation controller that says whether it is current and notes its start.
class Manipulation : public ManipulateController
{
public:
    static inline const Class StaticClass = TestClass(2988, "Manipulation", CLASSOF(ManipulateController));
    const Class* DynamicClass() const override { return &StaticClass; }
    void GetHeading(ManipulateHeadingInfo&, const Vector3&) override {}
    void GetManipulateInfo(ManipulateInfo&) override {}
    void SetCurrent(bool) override { m_bCurrent = true; }
    bool IsCurrent() const override { return m_bCurrent; }
    void Manipulate() override { ++m_nStarted; }

    bool m_bCurrent = false;
    int m_nStarted = 0;
};

template <class M>
M* MakeMotion(u8 flags, u32 signature = 0)
{
    auto* m = new M;
    m->m_MotionFlags = Flags8(flags);
    m->m_dwSignature = signature;
    return m;
}

// The chain's classes and signatures as "class:signature" from the head.
std::vector<std::string> Chain(const ActorEventMotion* m)
{
    std::vector<std::string> out;
    for (; m; m = m->NextMotion())
        out.push_back(std::to_string(m->GetClass()) + ":" + std::to_string(m->m_dwSignature));
    return out;
}

// Skeleton 0: animation 0 a loop of 1 s with anchor events at 0.05 and 0.5; state 0 plays it,
// state 1 plays it flagged dead, state 2 plays nothing (no attribute animations), state 3 forbids
// overlays and allows procedural kinds 0 and 2.
class ActorEventsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AnimDesc loop;
        loop.m_aEvents = {EventDesc{0.05f}, EventDesc{0.5f}};
        m_skeleton.AddAnimation(loop);
        m_skeleton.AddState(StateDesc(0));
        StateDesc dead(0);
        dead.m_wFlags = AnimState::Dead;
        m_skeleton.AddState(dead);
        m_skeleton.AddState(StateDesc(-1));
        StateDesc quiet(0);
        quiet.m_wFlags = AnimState::NoOverlays;
        quiet.m_wProcedural = 0x5;
        m_skeleton.AddState(quiet);
        ASSERT_TRUE(m_skeleton.Build());
        m_actor = MakeActor(0, 0);
        Journal().clear();
    }
    void TearDown() override
    {
        m_actor->Destroy();
        m_actor = Handle<FixtureActor>();
        Skeletons.Free();
    }

    // A built transition into the state, its blend of the duration.
    static ActorEventActionTransition* Into(int iState, f32 fDuration = 0.5f)
    {
        auto* t = new ActorEventActionTransition;
        t->Init(0, 0.0f, fDuration, 0.0f, 0.0f);
        t->m_pToASC = new AnimStateContext;
        t->m_pToASC->m_iState = iState;
        t->m_pToASC->CreateAC(AnimContext{0.25f, 0, Flags16(0)});
        return t;
    }

    ActorSkeletonBuilder m_skeleton;
    Handle<FixtureActor> m_actor;
    Handle<Actor> Self() { return Handle<Actor>(m_actor); }
};
} // namespace

TEST(ActorEvent, TheFactoryMakesEachClassWithItsCreationValues)
{
    DialogRecorder dialogs;
    const struct
    {
        u32 id, category;
        const char *description, *brief;
    } rows[] = {
        {200, 3, "ActorEventActionTransition", "Trans"}, {201, 3, "ActorEventActionCutback", "Cutb"},
        {202, 3, "ActorEventActionMidblend", "Midb"},    {300, 4, "Motion_Ballistic", "Ball"},
        {301, 4, "Motion_Swim", "Swim"},                 {302, 4, "Motion_Lean", "Lean"},
        {303, 4, "Motion_Displace", "Disp"},             {304, 5, "Data Block", "Data Block"},
    };
    for (const auto& row : rows)
    {
        ActorEvent* e = ActorEvent::CreateActorEvent(row.id);
        ASSERT_NE(e, nullptr) << row.id;
        EXPECT_EQ(e->GetClass(), row.id);
        EXPECT_EQ(e->GetCategory(), row.category);
        EXPECT_STREQ(e->GetDescription(), row.description);
        EXPECT_STREQ(e->GetDescriptionShort(), row.brief);
        // Events made without Init start at time 0 of no animation.
        EXPECT_EQ(e->m_fStartTime, 0.0f);
        EXPECT_EQ(e->m_iAnim, -1);
        EXPECT_EQ(e->m_dwTag, 0u);
        EXPECT_EQ(e->m_pNext, nullptr);
        delete e;
    }
    auto* action = static_cast<ActorEventAction*>(ActorEvent::CreateActorEvent(201));
    EXPECT_EQ(action->m_fRate, 1.0f);
    EXPECT_EQ(action->m_iAnchorEvent, -1);
    EXPECT_EQ(action->m_nState, ActorEventAction::STATE_BUILT);
    delete action;
    for (const u32 id : {0u, 199u, 203u, 299u, 305u, 0xFFFFFFFFu})
        EXPECT_EQ(ActorEvent::CreateActorEvent(id), nullptr) << id;
    EXPECT_TRUE(dialogs.Quiet());
}

// GetT runs from 1 to 0 over the duration at the action's rate; an action of no duration (or a
// negative one) is over at once instead of dividing by it.
TEST(ActorEvent, ActionTimeRunsAtItsRateAndNoDurationIsOverAtOnce)
{
    ActorEventActionCutback action;
    action.Init(3, 0.5f, 1.0f, 0.0f, 0.0f);
    action.m_fRate = 2.0f;
    EXPECT_EQ(action.GetT(), 1.0f);
    action.ElapseTime(0.25f);
    EXPECT_EQ(action.GetT(), 0.5f);
    action.ElapseTime(0.25f);
    EXPECT_EQ(action.GetT(), 0.0f);
    for (const f32 duration : {0.0f, -1.0f})
    {
        ActorEventActionMidblend none;
        none.Init(0, 0.0f, duration, 0.0f, 0.0f);
        EXPECT_EQ(none.GetT(), 0.0f);
        none.ElapseTime(0.1f);
        EXPECT_EQ(none.GetT(), 0.0f);
    }
}

// Clones copy values but not the chain link, start time or animation; actions, which own what a
// copy would share, refuse with a report; a data clone has its own item and a tag of 0.
TEST(ActorEvent, ClonesCopyValuesAndActionsRefuse)
{
    DialogRecorder dialogs;
    ActorEventMotionDisplace displace;
    displace.m_dwTag = 7;
    displace.m_fStartTime = 2.0f;
    displace.m_iAnim = 4;
    ASSERT_TRUE(displace.m_aStages.Resize(1));
    displace.m_aStages[0].m_vVelocity = Vector3(1.0f, 0.0f, 0.0f);
    displace.m_pNext = new ActorEventMotionSwim;
    auto* copy = static_cast<ActorEventMotionDisplace*>(displace.Clone());
    EXPECT_EQ(copy->m_dwTag, 7u);
    EXPECT_EQ(copy->m_fStartTime, 0.0f);
    EXPECT_EQ(copy->m_iAnim, -1);
    EXPECT_EQ(copy->m_pNext, nullptr);
    ASSERT_EQ(copy->m_aStages.Count(), 1);
    EXPECT_EQ(copy->m_aStages[0].m_vVelocity.x, 1.0f);
    delete copy;

    ActorEventData data;
    data.m_dwTag = 3;
    data.Init(ActorEventData::DATA_ID_TARGET_SPEED);
    static_cast<AEDataFloat*>(data.m_pAEData)->m_fValue = 2.5f;
    auto* dataCopy = static_cast<ActorEventData*>(data.Clone());
    EXPECT_EQ(dataCopy->m_dwTag, 0u);
    EXPECT_EQ(dataCopy->m_dwDataID, ActorEventData::DATA_ID_TARGET_SPEED);
    ASSERT_NE(dataCopy->m_pAEData, data.m_pAEData);
    EXPECT_EQ(static_cast<AEDataFloat*>(dataCopy->m_pAEData)->m_fValue, 2.5f);
    delete dataCopy;
    EXPECT_TRUE(dialogs.Quiet());

    for (u32 id : {200u, 201u, 202u})
    {
        ActorEvent* action = ActorEvent::CreateActorEvent(id);
        EXPECT_EQ(action->Clone(), nullptr);
        delete action;
    }
    EXPECT_EQ(dialogs.Texts().size(), 3u);
    EXPECT_TRUE(dialogs.Saw("ActorEventAction::Clone: actions are never cloned"));
}

// A transition's start makes its target context current (taking the major animation; the old
// context keeps a copy), captures the pose it blends from, puts the base on the captured root and
// hands the bridge's values to the actor; a change into a dying state is told once.
TEST_F(ActorEventsTest, ATransitionStartSwapsTheStateContextAndHandsOver)
{
    m_actor->mMajorAnim.mTime = 0.75f;
    m_actor->m_dwUserInterruptButtons = Flags(0x5);
    AnimStateContext* pOld = m_actor->m_pCurrASC;
    ActorEventActionTransition* t = Into(1);
    t->m_MapZone = InputMapZone(2, -3);
    t->m_vVelocity = Vector3(1.0f, 2.0f, 3.0f);
    t->m_vVelocityLEGACY = Vector3(4.0f, 5.0f, 6.0f);
    t->m_qToDirection = Quat(0.0f, 0.0f, 1.0f, 0.0f);
    t->m_pPendingData = new ActorEventData;
    t->m_pPendingData->Init(ActorEventData::DATA_ID_TARGET_SPEED);
    AnimStateContext* pNew = t->m_pToASC;
    m_actor->m_pAction = t;
    Handle<Actor> self = Self();
    t->OnStart(self);

    EXPECT_EQ(m_actor->m_pCurrASC, pNew);
    EXPECT_EQ(t->m_pToASC, nullptr);
    EXPECT_EQ(pNew->m_pAC, &m_actor->mMajorAnim);
    EXPECT_EQ(m_actor->mMajorAnim.mTime, 0.25f); // the target's animation
    ASSERT_EQ(t->m_pFromASC, pOld);
    ASSERT_NE(pOld->m_pAC, &m_actor->mMajorAnim);
    EXPECT_EQ(pOld->m_pAC->mTime, 0.75f);
    ASSERT_NE(t->m_pCapturedPose, nullptr);
    EXPECT_EQ(t->m_pCapturedPose->m_nBones, 2);
    EXPECT_TRUE(t->IsStarted());
    EXPECT_EQ(m_actor->m_CurrMapZone.m_iZone, -3);
    EXPECT_EQ(m_actor->m_vVelocity.y, 2.0f);
    EXPECT_EQ(m_actor->m_vVelocityLEGACY.z, 6.0f);
    EXPECT_EQ(m_actor->m_qPrevDirection.z, 1.0f);
    EXPECT_EQ(t->m_pPendingData, nullptr);
    ASSERT_NE(m_actor->m_pData, nullptr);
    EXPECT_EQ(m_actor->m_pData->m_dwDataID, ActorEventData::DATA_ID_TARGET_SPEED);
    EXPECT_EQ(m_actor->m_dwUserInterruptButtons.m_dwFlags, 0u);
    EXPECT_EQ(Posted(*m_actor), (std::vector<std::string>{"80011=1", "12000e=1"}));

    // Between two living states nothing is told but the state.
    ActorEventActionTransition* back = Into(0);
    back->m_pNext = nullptr;
    t->m_pNext = nullptr;
    back->OnStart(self);
    EXPECT_EQ(Posted(*m_actor), (std::vector<std::string>{"80011=0", "12000e=0"}));
    ActorEventActionTransition* again = Into(0);
    again->OnStart(self);
    EXPECT_EQ(Posted(*m_actor), std::vector<std::string>{"12000e=0"});
    delete back;
    delete again;
}

// A capture handed over (by an interruption) is kept: nothing is captured again and the base is
// put on the centre the builder gave.
TEST_F(ActorEventsTest, AHandedOverCaptureIsNotTakenAgain)
{
    ActorEventActionTransition* t = Into(0);
    auto* capture = new ActorCapturedPose;
    ASSERT_TRUE(capture->AllocatePoses(1));
    capture->m_pPoses[0] = Pose(Vector3(7.0f, 0.0f, 0.0f), Quat::I);
    t->m_pCapturedPose = capture;
    t->m_FromCentre.SetWorld(capture->m_pPoses[0]);
    m_actor->m_pAction = t;
    Handle<Actor> self = Self();
    t->OnStart(self);
    EXPECT_EQ(t->m_pCapturedPose, capture);
    EXPECT_EQ(m_actor->m_BasePose.Pos.x, 7.0f);
}

// The end puts the base on the pose led to; the active anchor's running effects go when it asks
// for it; into a state without animations of its own, the current manipulation takes over and the
// state machine stops.
TEST_F(ActorEventsTest, ATransitionEndHandsAStateWithoutAnimationsToTheManipulation)
{
    Handle<Manipulation> idle = BaseController::Construct<Manipulation>();
    Handle<Manipulation> current = BaseController::Construct<Manipulation>();
    current->m_bCurrent = true;
    idle->SetOwner(Handle<ControlledObject>(m_actor), BaseController::kDefaultPriority);
    current->SetOwner(Handle<ControlledObject>(m_actor), BaseController::kDefaultPriority);
    m_actor->m_pActiveAnchor = new ActorAnchor(0, 1);
    m_actor->m_pActiveAnchor->m_Flags = Flags16(ActorAnchor::END_EFFECTS);
    m_actor->m_pActiveAnchor->m_pCollisionEffects = new CollisionEffects;

    Handle<Actor> self = Self();
    for (const int state : {0, 2})
    {
        ActorEventActionTransition* t = Into(state);
        t->m_ToPose.SetWorld(Pose(Vector3(0.0f, -5.0f, 0.0f), Quat::I));
        m_actor->m_pAction = t;
        t->OnStart(self);
        t->OnEnd(self);
        EXPECT_EQ(t->m_nState, ActorEventAction::STATE_ENDED);
        EXPECT_EQ(m_actor->m_BasePose.Pos.y, -5.0f);
        EXPECT_EQ(m_actor->m_pActiveAnchor->m_pCollisionEffects, nullptr);
        EXPECT_EQ(current->m_nStarted, state == 2 ? 1 : 0) << state;
        EXPECT_EQ(idle->m_nStarted, 0);
        EXPECT_EQ(m_actor->IsDynamic(), state != 2);
        m_actor->m_pAction = nullptr;
        delete t;
    }
}

// Entering a state that forbids overlays fades them within the blend time (or their own, when
// shorter); a procedural mask that changes fades the kinds turned off and starts kind 0 when it
// comes on.
TEST_F(ActorEventsTest, AStateChangeFadesTheLayersItForbids)
{
    Handle<OverlayAnimController> slow = BaseController::Construct<OverlayAnimController>();
    Handle<OverlayAnimController> quick = BaseController::Construct<OverlayAnimController>();
    for (auto& [overlay, fade] : {std::pair{slow, 0.6f}, std::pair{quick, 0.2f}})
    {
        overlay->m_fEndTime = 10.0f;
        overlay->m_fBlendOutTime = fade;
        overlay->SetOwner(Handle<ControlledObject>(m_actor), BaseController::kDefaultPriority);
    }
    Handle<PACPointAt> point = BaseController::Construct<PACPointAt>();
    point->m_nKind = 2;
    point->m_fBlendOutTime = 1.0f;
    point->SetOwner(Handle<ControlledObject>(m_actor), BaseController::kDefaultPriority);

    auto* quiet = new AnimStateContext;
    quiet->m_iState = 3;
    delete m_actor->ChangeCurrASC(quiet, 0.5f);
    EXPECT_EQ(slow->m_fBlendOutTime, 0.5f);
    EXPECT_EQ(quick->m_fBlendOutTime, 0.2f);
    EXPECT_EQ(point->m_fDuration, -1.0f); // kind 2 stays allowed
    EXPECT_EQ(m_actor->m_aProceduralRequests, std::vector<int>{0});

    auto* plain = new AnimStateContext;
    plain->m_iState = 0;
    delete m_actor->ChangeCurrASC(plain, 0.5f);
    EXPECT_EQ(point->m_fBlendOutTime, 0.5f);
    for (Handle<BaseController> c : {Handle<BaseController>(slow), Handle<BaseController>(quick), Handle<BaseController>(point)})
        c->Destroy();
}

// A midblend notes the weights and rate it leaves at its start, and at its end takes the ones it
// leads to (the adjusted pair rewritten for sequential blending) and the base it leads to.
TEST_F(ActorEventsTest, AMidblendMovesTheWeightsFromStartToEnd)
{
    m_actor->m_pCurrASC->m_afBlend[0] = 0.25f;
    m_actor->m_pCurrASC->m_fSpeed = 1.5f;
    m_actor->m_BasePose.Pos = Vector3(1.0f, 2.0f, 0.0f);
    auto* m = new ActorEventActionMidblend;
    m->Init(0, 0.0f, 1.0f, 0.0f, 0.0f);
    m->m_afToBlend[0] = m->m_afToBlend[1] = 0.5f;
    m->m_fToSpeed = 2.0f;
    m->m_ToPose.SetWorld(Pose(Vector3(3.0f, 0.0f, 0.0f), Quat::I));
    m_actor->m_pAction = m;
    Handle<Actor> self = Self();
    m->OnStart(self);
    EXPECT_EQ(m->m_afFromBlend[0], 0.25f);
    EXPECT_EQ(m->m_fFromSpeed, 1.5f);
    EXPECT_EQ(m->m_FromPose.m_World.Pos.y, 2.0f);
    EXPECT_EQ(m->m_bAnchorOffsetSet, 1);
    m->ElapseTime(0.5f);
    m_actor->UpdateBlends();
    EXPECT_NEAR(m_actor->m_pCurrASC->m_afBlend[0], 0.375f, 1e-6f);
    m->OnEnd(self);
    EXPECT_EQ(m_actor->m_pCurrASC->m_afBlend[0], 0.5f);
    EXPECT_EQ(m_actor->m_pCurrASC->m_afBlendAdjusted[0], 1.0f);
    EXPECT_EQ(m_actor->m_pCurrASC->m_afBlendAdjusted[1], 0.5f);
    EXPECT_EQ(m_actor->m_pCurrASC->m_fSpeed, 2.0f);
    EXPECT_EQ(m_actor->m_BasePose.Pos.x, 3.0f);
}

// A cutback's end evaluates the first anchor event of the stretch it skipped (here across the
// loop's end, at 0.05 s) with the chain after it as the actor's; what that evaluation leaves
// follows the cutback, which stays the actor's head for the frame update to end.
TEST_F(ActorEventsTest, ACutbackEndReEvaluatesTheAnchorItSkipped)
{
    auto* cutback = new ActorEventActionCutback;
    cutback->Init(0, 0.9f, 0.2f, 0.0f, 0.0f);
    cutback->m_iAnchorEvent = 0;
    auto* before = new ActorEventActionMidblend;
    cutback->m_pNext = before;
    m_actor->m_pAction = cutback;
    ActorEventAction* installed = nullptr;
    int anchorIndex = -1;
    m_actor->m_onAnchor = [&](FixtureActor& a, const AnchorEvent&, int index) {
        anchorIndex = index;
        EXPECT_EQ(a.m_pAction, before); // the chain without the cutback
        delete a.m_pAction;
        a.m_pAction = installed = new ActorEventActionMidblend;
    };
    Handle<Actor> self = Self();
    cutback->OnStart(self);
    EXPECT_NE(cutback->m_pCapturedPose, nullptr);
    cutback->OnEnd(self);
    EXPECT_EQ(anchorIndex, 0);
    EXPECT_EQ(cutback->m_pNext, installed);
    EXPECT_EQ(m_actor->m_pAction, cutback);

    // Without an anchor event to join, only the chain is restored.
    m_actor->m_onAnchor = nullptr;
    cutback->m_iAnchorEvent = -1;
    cutback->OnEnd(self);
    EXPECT_EQ(cutback->m_pNext, installed);
    EXPECT_EQ(m_actor->m_nAnchorEvents, 1);
}

// At a bridge's start the motions flagged to go at a start are detached, those of the bridge
// flagged to come at the start attached at the head (in the reverse of their pending order); a
// lean that would go while the bridge brings none stays for the action and goes at its end. At the
// end the motions flagged to stop stop, those flagged to go at an end go, and those pending for
// the end come.
TEST_F(ActorEventsTest, MotionsAreAttachedAndDetachedByTheirFlags)
{
    auto* recorder = LogRecorder::Install();
    using M = ActorEventMotion;
    auto* lean = MakeMotion<ActorEventMotionLean>(M::DETACH_AT_START, 1);
    lean->m_qLean = Quat(0.0f, 0.0f, 1.0f, 0.0f);
    lean->m_pNext = MakeMotion<ActorEventMotionSwim>(M::DETACH_AT_START, 2);
    lean->m_pNext->m_pNext = MakeMotion<ActorEventMotionDisplace>(M::STOP_AT_END, 3);
    static_cast<M*>(lean->m_pNext->m_pNext)->m_nRunState = 1;
    m_actor->m_pMotion = lean;
    auto* bridge = new ActorEventActionMidblend;
    bridge->m_pPendingMotion = MakeMotion<ActorEventMotionSwim>(M::ATTACH_AT_START, 4);
    bridge->m_pPendingMotion->m_pNext = MakeMotion<ActorEventMotionBallistic>(M::ATTACH_AT_END, 5);
    bridge->m_pPendingMotion->m_pNext->m_pNext = MakeMotion<ActorEventMotionDisplace>(M::ATTACH_AT_START, 6);
    m_actor->m_pAction = bridge;
    Handle<Actor> self = Self();

    m_actor->ManageMotionAttachDetach(bridge, true);
    EXPECT_EQ(Chain(m_actor->m_pMotion), (std::vector<std::string>{"303:6", "301:4", "302:1", "303:3"}));
    EXPECT_EQ(Chain(bridge->m_pPendingMotion), std::vector<std::string>{"300:5"});
    EXPECT_EQ(lean->m_MotionFlags.m_dwFlags, M::DETACH_AT_END);
    EXPECT_EQ(lean->m_qLeanStart.z, 1.0f);
    EXPECT_EQ(lean->m_qLean.w, 1.0f);
    EXPECT_EQ(recorder->Count("SUPER FRIG - correcting camera for the transition (possibly)"), 1);

    m_actor->ManageMotionAttachDetach(bridge, false);
    EXPECT_EQ(Chain(m_actor->m_pMotion), (std::vector<std::string>{"300:5", "303:6", "301:4", "303:3"}));
    EXPECT_EQ(m_actor->m_pMotion->FindFirstMotion(303, 3)->m_nRunState, 0);
    EXPECT_EQ(bridge->m_pPendingMotion, nullptr);

    // A lean the bridge brings replaces the old one at once.
    auto* next = new ActorEventActionMidblend;
    next->m_pPendingMotion = MakeMotion<ActorEventMotionLean>(M::ATTACH_AT_START, 7);
    m_actor->m_pMotion->m_MotionFlags = Flags8(M::DETACH_AT_START);
    auto* oldLean = MakeMotion<ActorEventMotionLean>(M::DETACH_AT_START, 8);
    oldLean->m_pNext = m_actor->m_pMotion;
    m_actor->m_pMotion = oldLean;
    m_actor->ManageMotionAttachDetach(next, true);
    EXPECT_EQ(Chain(m_actor->m_pMotion), (std::vector<std::string>{"302:7", "303:6", "301:4", "303:3"}));
    EXPECT_EQ(recorder->Count("SUPER FRIG - correcting camera for the transition (possibly)"), 1);
    delete next;
}
