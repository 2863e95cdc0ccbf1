// The actor at the anchor events of its animation: which transition list it evaluates and how it
// is mirrored, the target anchor events, what a taken or rejected transition leaves, the state
// history, and whole runs (stand, run and stand again; a canned jump; a panic recovered) with
// probe components standing in for the input tests.
#include <gtest/gtest.h>

#include "Common/actor/ActorAnchor.h"
#include "Common/scene/Camera.h"
#include "Common/actor/ActorEventAction.h"
#include "Common/actor/Interruption.h"
#include "Common/input/InputState.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/math/MathTestSupport.h"
#include "tests/support/ActorFixture.h"
#include "tests/support/ProbeComponent.h"

using namespace actorfixture;

namespace transitionstest
{
using CLC = ComponentListContext;
using mathtest::ExpectNear;

enum : s16
{
    kStandAnim,
    kRunAnim,
    kJumpAnim,
};
enum : int
{
    kStand,
    kRun,
    kJump,
    kRecover,
    kList, // with kMiddle and kCurrent, a chain of parents for the list test
    kMiddle,
    kCurrent,
};
constexpr int kFoot = 1; // the anchor point every anchor event here stands on
constexpr u32 kJumpButton = 0x2;

AnimStateTransition To(int iState, u32 dwFlags = 0, u16 wAnchors = 0xFFFF)
{
    AnimStateTransition t;
    t.m_Flags = Flags(dwFlags);
    t.m_Anchors = Flags16(wAnchors);
    t.m_nTargetState = s16(iState);
    t.m_fTransTime = 0.2f;
    return t;
}

// A loop (or a single play) of the duration with anchor events on the foot at the times, each a
// transition point with a window of 0.15 s (so that the midblends across it end inside a step of
// the tests).
AnimDesc Stepping(f32 fDuration, std::initializer_list<f32> times, const Vector3& v = Vector3::Zero, bool bLoops = true)
{
    AnimDesc a;
    a.m_fDuration = fDuration;
    a.m_dwFlags = bLoops ? u32(Animation::Loops) : 0u;
    a.m_vRootVelocity = v;
    for (f32 t : times)
        a.m_aEvents.push_back(EventDesc{t, EventClassID::kAnchor, u32(kFoot), 3, t + 0.05f, t + 0.15f});
    return a;
}

// Stand (a loop with two steps), run (moving along -y) and a jump played once; the stand state
// leads to the jump when its button is down, to the run when the stick is pushed, else to itself;
// the run to the stand when the stick is dead, else to itself; the jump back to the stand. The
// probes of the target states stand in for the input tests.
class Transitions : public testing::Test
{
protected:
    void SetUp() override
    {
        m_skeleton.AddAnchorPoint(ActorSkeletonBuilder::kRoot, Vector3::Zero);
        m_skeleton.AddAnchorPoint(ActorSkeletonBuilder::kBody, Vector3(0.0f, 0.0f, -100.0f));
        m_skeleton.AddAnimation(Stepping(1.0f, {0.05f, 0.55f}));
        m_skeleton.AddAnimation(Stepping(1.0f, {0.05f, 0.55f}, Vector3(0.0f, -100.0f, 0.0f)));
        m_skeleton.AddAnimation(Stepping(0.6f, {0.05f, 0.4f}, Vector3::Zero, false));
        StateDesc stand(kStandAnim);
        stand.m_aTransitions = {To(kJump), To(kRun), To(kStand, AnimStateTransition::kSameAnchorEvent)};
        StateDesc run(kRunAnim);
        run.m_aTransitions = {To(kStand), To(kRun, AnimStateTransition::kSameAnchorEvent)};
        StateDesc jump(kJumpAnim);
        jump.m_aTransitions = {To(kStand)};
        StateDesc recover(kStandAnim);
        recover.m_aTransitions = {To(kStand)};
        for (const StateDesc& s : {stand, run, jump, recover, StateDesc(kStandAnim), StateDesc(kStandAnim),
                                   StateDesc(kStandAnim)})
            m_skeleton.AddState(s);
        ASSERT_TRUE(m_skeleton.Build());
        Give(kStand, [](CLC& clc) { return Stick(clc) == 0.0f; });
        Give(kRun, [](CLC& clc) { return Stick(clc) > 0.0f; });
        Give(kJump, [](CLC& clc) { return (Buttons(clc) & kJumpButton) != 0; });
        m_actor = MakeActor(0, kStand);
        m_actor->m_onAnchor = [this](FixtureActor& a, const AnchorEvent& e, int i) {
            a.Actor::OnAnchorEvent(e, i);
            m_aTaken.push_back(a.m_iLastTransition);
        };
    }
    void TearDown() override
    {
        m_actor->Destroy();
        m_actor = Handle<FixtureActor>();
        Skeletons.Free();
    }

    static f32 Stick(CLC& clc)
    {
        const InputState* pInput = clc.GetTLC()->m_pInput;
        return pInput ? pInput->m_fMagnitude : 0.0f;
    }
    static u32 Buttons(CLC& clc)
    {
        const InputState* pInput = clc.GetTLC()->m_pInput;
        return pInput ? pInput->m_Down.m_dwFlags : 0;
    }
    // The state's list: one probe that lets the chain on when the test holds.
    void Give(int iState, std::function<bool(CLC&)> test)
    {
        auto* probe = new ProbeComponent;
        probe->m_evaluate = [test](CLC& clc) { return test(clc) ? Component::NextComponent(clc) : EvalResult(0); };
        auto& list = Skeletons[0].AnimStates[iState].m_apComponents;
        ASSERT_TRUE(list.Allocate(1));
        list[0] = probe;
    }
    static void SetTransitions(int iState, const std::vector<AnimStateTransition>& transitions)
    {
        auto& list = Skeletons[0].AnimStates[iState].m_aTransitions;
        list.Free();
        ASSERT_TRUE(list.Allocate(int(transitions.size())) || transitions.empty());
        for (size_t i = 0; i < transitions.size(); ++i)
            list[int(i)] = transitions[i];
    }
    // Steps of 0.1 s with the input of the script (one entry per step); the states the actor
    // passed through, each once.
    std::vector<int> Play(const std::vector<ScriptedInput::Entry>& script)
    {
        Handle<ScriptedInput> input = ScriptedInput::AttachTo(Handle<Actor>(m_actor), script);
        std::vector<int> states{m_actor->GetAnimState()};
        for (size_t i = 0; i < script.size(); ++i)
        {
            input->Animate(0.1f);
            m_actor->Animate(0.1f);
            if (m_actor->GetAnimState() != states.back())
                states.push_back(m_actor->GetAnimState());
        }
        input->Destroy();
        return states;
    }
    static std::vector<ScriptedInput::Entry> Repeat(int n, ScriptedInput::Entry e) { return std::vector(size_t(n), e); }

    DialogRecorder m_dialogs;
    ActorSkeletonBuilder m_skeleton;
    Handle<FixtureActor> m_actor;
    std::vector<int> m_aTaken; // the transition taken at each transition point, -1 none
};

std::vector<ScriptedInput::Entry> operator+(std::vector<ScriptedInput::Entry> a, const std::vector<ScriptedInput::Entry>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace transitionstest

using namespace transitionstest;

// Standing, the actor takes its own state again at every step of the idle (the third transition,
// a midblend at the same anchor event); pushing the stick takes it into the run, letting go back
// into the stand. Each transition is taken at a transition point and plays as built.
TEST_F(Transitions, StandRunStand)
{
    const ScriptedInput::Entry dead{};
    const ScriptedInput::Entry pushed{0.5f, 1.0f, 0};
    const std::vector<int> states = Play(Repeat(12, dead) + Repeat(15, pushed) + Repeat(15, dead));
    EXPECT_EQ(states, (std::vector<int>{kStand, kRun, kStand}));
    ASSERT_GE(m_aTaken.size(), 6u);
    EXPECT_EQ(m_aTaken[0], 2) << "standing: the self-transition";
    EXPECT_NE(std::find(m_aTaken.begin(), m_aTaken.end(), 1), m_aTaken.end()) << "into the run";
    EXPECT_EQ(std::count(m_aTaken.begin(), m_aTaken.end(), -1), 0) << "a transition at every point";
    EXPECT_LT(m_actor->m_BasePose.Pos.y, -50.0f) << "the run moved the actor";
    EXPECT_TRUE(m_dialogs.Quiet()) << DialogRecorder::Texts().front();
}

// The jump button at a transition point takes the first transition; the jump, played once,
// leads back into the stand at its next transition point.
TEST_F(Transitions, ACannedJump)
{
    const ScriptedInput::Entry dead{};
    const ScriptedInput::Entry jump{0.0f, 0.0f, kJumpButton};
    const std::vector<int> states = Play(Repeat(3, dead) + Repeat(4, jump) + Repeat(15, dead));
    EXPECT_EQ(states, (std::vector<int>{kStand, kJump, kStand}));
    EXPECT_NE(std::find(m_aTaken.begin(), m_aTaken.end(), 0), m_aTaken.end());
    EXPECT_TRUE(m_dialogs.Quiet()) << DialogRecorder::Texts().front();
}

// Without its default transition no transition of the stand passes at a transition point: a
// panic (reason 1) is offered to the state's interruption lists, whose rule recovers through a
// state that leads back into the stand; without such a rule the actor panics (in state 0 already,
// it tries a transition forced at each anchor point, none of which passes either).
TEST_F(Transitions, APanicIsRecoveredOrRestarts)
{
    Skeleton& s = Skeletons[0];
    AnimState& stand = s.AnimStates[kStand];
    SetTransitions(kStand, {To(kJump), To(kRun)}); // the default (self) transition removed
    for (const bool bRule : {true, false})
    {
        s.m_aInterruptionList.Free();
        ASSERT_TRUE(s.m_aInterruptionList.Allocate(1));
        ASSERT_TRUE(s.m_aInterruptionList[0].m_apInterruption.Allocate(1));
        auto* rule = new InterruptionPanic;
        rule->m_nState = kRecover;
        rule->m_AnchorMask = Flags16(1u << kFoot);
        rule->m_Reasons = Flags16(InterruptionEventPanic::REASON_NO_TRANSITION);
        s.m_aInterruptionList[0].m_apInterruption[0] = rule;
        stand.m_aInterruptionLists.Free();
        ASSERT_TRUE(stand.m_aInterruptionLists.Allocate(bRule ? 1 : 0) || !bRule);
        if (bRule)
            stand.m_aInterruptionLists[0] = 0;
        m_actor->InitialiseState(kStand);
        m_actor->mMajorAnim.mTime = 0.5f;
        m_actor->m_pCurrASC->m_iNextEvent = 1;
        m_aTaken.clear();
        Play(Repeat(1, ScriptedInput::Entry{}));
        // The last list evaluated: the recovery state's, whose transition was taken.
        ASSERT_EQ(m_aTaken.size(), 1u);
        EXPECT_EQ(m_aTaken[0], bRule ? 0 : -1);
        if (bRule)
        {
            ASSERT_NE(m_actor->m_pAction, nullptr);
            EXPECT_EQ(m_actor->m_pAction->GetClass(), u32(ActorEventClassID::kTransition));
        }
        else
        {
            EXPECT_EQ(m_actor->m_pAction, nullptr);
        }
        EXPECT_EQ(m_actor->GetAnimState(), kStand);
        EXPECT_TRUE(m_dialogs.Quiet()) << DialogRecorder::Texts().front();
    }
}

// A transition point that yields nothing puts back the three anchors, the link delta and the
// link-space base pose exactly as they were.
TEST_F(Transitions, ARejectedEvaluationLeavesTheAnchorsAsTheyWere)
{
    SetTransitions(kStand, {To(kJump)}); // only the jump, not pressed
    auto* previous = new ActorAnchor(kFoot, 0);
    auto* active = new ActorAnchor(kFoot, 1);
    auto* next = new ActorAnchor(kFoot, 1);
    m_actor->m_pPreviousAnchor = previous;
    m_actor->m_pActiveAnchor = active;
    m_actor->m_pNextAnchor = next;
    m_actor->m_mLinkDelta.SetTranslation(Vector3(1.0f, 2.0f, 3.0f));
    m_actor->m_BasePoseLS.Pos = Vector3(4.0f, 5.0f, 6.0f);
    const auto& e = static_cast<const AnchorEvent&>(*Actor::LoadedAnimation(0, kStandAnim)->m_apEvent[1]);
    m_actor->mMajorAnim.mTime = e.m_fTime;
    EXPECT_FALSE(m_actor->Evaluate(e, 1));
    EXPECT_EQ(m_actor->m_pPreviousAnchor, previous);
    EXPECT_EQ(m_actor->m_pActiveAnchor, active);
    EXPECT_EQ(m_actor->m_pNextAnchor, next);
    ExpectNear(m_actor->m_mLinkDelta.GetTranslation(), Vector3(1.0f, 2.0f, 3.0f), 0.0);
    ExpectNear(m_actor->m_BasePoseLS.Pos, Vector3(4.0f, 5.0f, 6.0f), 0.0);
    EXPECT_EQ(m_actor->m_pAction, nullptr);
}

// A taken transition installs its chain: the bridge's next anchor becomes the actor's next
// contact, the anchors shift by one, the history records the state entered (8 entries, wrapping;
// a state flagged not to be recorded is not), the last valid centre is kept only at anchors above
// 0.
TEST_F(Transitions, ATakenTransitionInstallsItsChainAndIsRecorded)
{
    Skeletons[0].AnimStates[kRecover].m_Flags.SetFlags(AnimState::NotInHistory);
    auto* active = new ActorAnchor(kFoot, 0);
    m_actor->m_pActiveAnchor = active;
    m_actor->m_pNextAnchor = new ActorAnchor(kFoot, 1);
    m_actor->m_Bounds.m_vecMin = Vector3(-1.0f, -1.0f, 0.0f);
    m_actor->m_Bounds.m_vecMax = Vector3(1.0f, 3.0f, 2.0f);
    const auto& e = static_cast<const AnchorEvent&>(*Actor::LoadedAnimation(0, kStandAnim)->m_apEvent[1]);
    m_actor->mMajorAnim.mTime = e.m_fTime;
    const u8 latest = m_actor->m_iLatestStateHistory;
    ASSERT_TRUE(m_actor->Evaluate(e, 1));
    EXPECT_EQ(m_actor->m_pPreviousAnchor, active);
    ASSERT_NE(m_actor->m_pNextAnchor, nullptr);
    EXPECT_EQ(m_actor->m_pNextAnchor->m_iEvent, 0) << "the stand's next anchor event, after the wrap";
    ASSERT_NE(m_actor->m_pAction, nullptr);
    EXPECT_EQ(m_actor->m_pAction->GetClass(), u32(ActorEventClassID::kMidblend));
    EXPECT_EQ(m_actor->m_iLatestStateHistory, (latest + 1) % 8);
    EXPECT_EQ(m_actor->m_aiStateHistory[m_actor->m_iLatestStateHistory], kStand);
    ExpectNear(m_actor->m_vLastValidCenter, Vector3(0.0f, 1.0f, 1.0f), 0.0);

    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE(m_actor->Evaluate(e, 1));
    }
    EXPECT_EQ(m_actor->m_iLatestStateHistory, (latest + 1) % 8) << "eight more wrap round";

    // Into a state not recorded (the recovery state's transition leads nowhere recorded: the
    // recovery state itself is entered here through the stand's list).
    Skeletons[0].AnimStates[kStand].m_aTransitions[2].m_nTargetState = kRecover;
    Skeletons[0].AnimStates[kRecover].m_apComponents.Allocate(0);
    ASSERT_TRUE(m_actor->Evaluate(e, 1));
    EXPECT_EQ(m_actor->m_iLatestStateHistory, (latest + 1) % 8);
}

// The list evaluated is the current state's, or its nearest ancestor's that has transitions; it
// is mirrored by the side flags of the list state (L) and the current state (C) and the current
// mirroring; a list state of neither side never is.
TEST_F(Transitions, TheListAndItsMirroring)
{
    Skeleton& s = Skeletons[0];
    s.AnimStates[kMiddle].m_nParentState = s16(kList);
    s.AnimStates[kCurrent].m_nParentState = s16(kMiddle);
    SetTransitions(kList, {To(kRun)});
    int seen = -1;
    bool bMirrored = false;
    Give(kRun, [&](CLC& clc) {
        seen = clc.GetTLC()->m_iState;
        bMirrored = clc.GetTLC()->m_bMirror != 0;
        return false;
    });
    constexpr u16 A = AnimState::MirrorSideA, B = AnimState::MirrorSideB;
    const struct
    {
        u16 list, current;
        bool mirror;
        bool expected;
    } cases[] = {
        {A, B, false, true},  {A, A, false, false}, {A, A, true, true}, {B, A, false, true},
        {B, B, true, true},   {B, B, false, false}, {0, A, true, false}, {0, B, false, false},
        {A | B, 0, true, false},
    };
    for (const auto& c : cases)
    {
        s.AnimStates[kList].m_Flags = Flags16(c.list);
        s.AnimStates[kCurrent].m_Flags = Flags16(c.current);
        m_actor->InitialiseState(kCurrent);
        if (c.mirror)
            m_actor->m_pCurrASC->m_Flags.SetFlags(AnimStateContext::Mirrored);
        seen = -1;
        m_actor->m_pActiveAnchor = new ActorAnchor(kFoot, 0);
        EXPECT_EQ(m_actor->EvaluateTransList(kFoot, 0, 0), EVAL_REJECTED);
        EXPECT_EQ(seen, kList);
        EXPECT_EQ(bMirrored, c.expected) << c.list << " " << c.current << " " << c.mirror;
    }
    // A state chain without transitions: nothing.
    SetTransitions(kList, {});
    seen = -1;
    EXPECT_EQ(m_actor->EvaluateTransList(kFoot, 0, 0), EVAL_REJECTED);
    EXPECT_EQ(seen, -1);
}

// While a transition blends, the base pose holds the blended centre (the root bone's world pose).
// A transition list evaluated then (forced by an interruption) starts from the base under that
// centre: the state's animation root taken back out of it after it, so that the base keeps the
// actor's heading and stands behind the root along it.
TEST_F(Transitions, AListEvaluatedMidTransitionStartsFromTheBaseUnderTheCentre)
{
    m_actor->InitialiseState(kRun);
    const auto& e = static_cast<const AnchorEvent&>(*Actor::LoadedAnimation(0, kRunAnim)->m_apEvent[1]);
    m_actor->mMajorAnim.mTime = e.m_fTime; // the root 55 along -y
    Quat turned;
    turned.FromEuler(Vector3(0.0f, 0.0f, 1.0f));
    const Pose base(Vector3(10.0f, 20.0f, 0.0f), turned);
    const Pose centre = Actor::GetRelPose(base, Pose(Vector3(0.0f, -55.0f, 0.0f), Quat::I));
    auto* blend = new ActorEventActionTransition;
    blend->Init(kRunAnim, e.m_fTime, 1.0f, 0.0f, 0.0f);
    blend->m_nState = ActorEventAction::STATE_STARTED;
    blend->m_fElapsed = 0.5f;
    blend->m_FromCentre.SetWorld(centre);
    blend->m_ToCentre.SetWorld(centre);
    m_actor->m_pAction = blend;
    m_actor->m_BasePose = centre;
    m_actor->m_pActiveAnchor = new ActorAnchor(kFoot, 0);
    SetTransitions(kRun, {To(kStand)});
    Pose from;
    Give(kStand, [&](CLC& clc) {
        from = clc.m_FromBP;
        return false;
    });
    EXPECT_EQ(m_actor->EvaluateTransList(kFoot, 1, 0), EVAL_REJECTED);
    ExpectNear(from.Pos, base.Pos, 1e-3);
    EXPECT_NEAR(from.Qrot.GetHeadingDirection().Yaw(), 1.0f, 1e-4f);
    ExpectNear(m_actor->StandingBasePose().Pos, base.Pos, 1e-3);
    EXPECT_TRUE(m_dialogs.Quiet()) << DialogRecorder::Texts().front();
}

// A turn taken at a transition point in mid-stride (the run into itself at the same anchor
// event: a midblend) pivots on the foot: the base ends where the anchor point, placed as the
// event says the animation holds it, lies on the contact the foot made, facing the new way.
TEST_F(Transitions, AMidStrideTurnPivotsOnTheFoot)
{
    Animation& run = *const_cast<Animation*>(Actor::LoadedAnimation(0, kRunAnim));
    for (int i = 0; i < run.m_apEvent.Count(); ++i)
    {
        auto& event = static_cast<AnchorEvent&>(*run.m_apEvent[i]);
        event.m_vA = Vector3(0.0f, -100.0f * event.m_fTime, 0.0f); // the foot runs with the root
    }
    SetTransitions(kRun, {To(kRun, AnimStateTransition::kSameAnchorEvent)});
    Give(kRun, [](CLC&) { return true; });
    m_actor->InitialiseState(kRun);
    const auto& e = static_cast<const AnchorEvent&>(*run.m_apEvent[1]);
    m_actor->mMajorAnim.mTime = e.m_fTime;
    m_actor->m_pCurrASC->m_iNextEvent = 2;
    ASSERT_NE(m_actor->Matrices(), nullptr);
    const Vector3 foot = m_actor->RootPose().Pos;
    ExpectNear(foot, Vector3(0.0f, -55.0f, 0.0f), 1e-3);
    const f32 kTurn = 0.5f;
    m_actor->m_qDirection.FromEuler(Vector3(0.0f, 0.0f, kTurn));
    m_actor->Actor::OnAnchorEvent(e, 1);
    ASSERT_NE(m_actor->m_pAction, nullptr);
    ASSERT_EQ(m_actor->m_pAction->GetClass(), u32(ActorEventClassID::kMidblend));
    for (int i = 0; i < 2; ++i)
        m_actor->Animate(0.1f); // past the window's end
    EXPECT_EQ(m_actor->m_pAction, nullptr);
    EXPECT_NEAR(m_actor->m_BasePose.Qrot.GetHeadingDirection().Yaw(), kTurn, 1e-4f);
    ExpectNear(Actor::GetRelPose(m_actor->m_BasePose, Pose(e.m_vA, Quat::I)).Pos, foot, 1e-3);
    EXPECT_TRUE(m_dialogs.Quiet()) << DialogRecorder::Texts().front();
}

// Anchors mirror to the anchor on the mirror bone (the first such), or on a centre bone to the
// other anchor of that bone with the highest index; anchor 0 is its own mirror. Masks mirror bit
// by bit. An animation is entered at its first anchor event unless it loops (or says so), when
// every anchor event is searched; a mirror-neutral one is searched again played the other way.
TEST_F(Transitions, AnchorsMirrorAndTargetAnchorEventsAreFound)
{
    Skeleton& s = Skeletons[0];
    s.Bones.Free();
    ASSERT_TRUE(s.Bones.Allocate(4));
    s.Bones[0] = Bone{0, -1, 1, -1, 0, 0, Flags16(0), -1};
    s.Bones[1] = Bone{1, 0, 2, -1, 1, 1, Flags16(0), -1};
    s.Bones[2] = Bone{2, 1, -1, 3, 3, 2, Flags16(0), -1};
    s.Bones[3] = Bone{3, 1, -1, -1, 2, 2, Flags16(0), -1};
    s.AnchorPoints.Free();
    ASSERT_TRUE(s.AnchorPoints.Allocate(7));
    const s16 anBone[] = {0, 1, 1, 2, 3, 3, 1};
    for (int i = 0; i < 7; ++i)
        s.AnchorPoints[i].mBone = anBone[i];
    const int cases[][2] = {{0, 0}, {1, 6}, {6, 2}, {2, 6}, {3, 4}, {4, 3}, {5, 3}, {-1, -1}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(Actor::MirrorAnchorSkel(0, c[0]), c[1]) << c[0];
    }
    EXPECT_EQ(Actor::MirrorAnchorFlags(0, 0x18), 0x18u);
    EXPECT_EQ(Actor::MirrorAnchorFlags(0, 0x23), 0x49u);

    // Events: anchor 3 (not to be entered), anchor 4, anchor 3.
    Animation& jump = *const_cast<Animation*>(Actor::LoadedAnimation(0, kJumpAnim));
    const u8 flags[] = {2, 3};
    const u32 anchors[] = {3, 4};
    for (int i = 0; i < 2; ++i)
    {
        auto& e = static_cast<AnchorEvent&>(*jump.m_apEvent[i]);
        e.m_nAnchor = anchors[i];
        e.m_AnchorFlags = Flags8(flags[i]);
    }
    EXPECT_EQ(m_actor->FindTargetAnchor(kJumpAnim, 4, false), -1) << "only the first event counts";
    EXPECT_EQ(m_actor->FindTargetAnchor(kJumpAnim, 4, true), 1);
    EXPECT_EQ(m_actor->FindTargetAnchor(kJumpAnim, 3, true), -1);
    AnimContext ac{0.0f, kJumpAnim, Flags16(0)};
    EXPECT_EQ(m_actor->FindTargetAnchor(ac, 4), -1);
    jump.SetFlags(Animation::AllAnchorsEntry);
    EXPECT_EQ(m_actor->FindTargetAnchor(ac, 4), 1);
    EXPECT_EQ(m_actor->FindTargetAnchor(ac, 3), -1);
    EXPECT_FALSE(ac.mFlags.TestFlags(AnimContext::Mirrored));
    jump.SetFlags(Animation::MirrorNeutral);
    EXPECT_EQ(m_actor->FindTargetAnchor(ac, 3), 1);
    EXPECT_TRUE(ac.mFlags.TestFlags(AnimContext::Mirrored)) << "found played the other way";
}

// A non-dynamic actor ignores intermediate anchors; at a transition point it comes back into its
// state machine in the state dynamic movement resumes in, at the event's time, and evaluates the
// transitions at once. The camera following it, which played the camera animations, blends into
// the follow mode over half a second.
TEST_F(Transitions, ATransitionPointMakesTheActorDynamicAgain)
{
    Skeletons[0].m_pSettings->m_nDynamicState = kStand;
    Handle<Camera> camera = BaseObject::Construct<Camera>();
    camera->AddTarget(Handle<BaseObject>(m_actor));
    camera->SetMode(Camera::MODE_ANIMATION, 0.0f);
    m_actor->MakeNonDynamic();
    ASSERT_FALSE(m_actor->IsDynamic());
    AnchorEvent intermediate;
    intermediate.m_nAnchor = kFoot;
    intermediate.m_AnchorFlags = Flags8(BaseAnchorEvent::AnchorStart);
    m_actor->mMajorAnim = AnimContext{0.2f, kStandAnim, Flags16(0)};
    m_actor->Actor::OnAnchorEvent(intermediate, 0);
    EXPECT_FALSE(m_actor->IsDynamic());
    EXPECT_EQ(m_actor->m_pNextAnchor, nullptr);

    const auto& e = static_cast<const AnchorEvent&>(*Actor::LoadedAnimation(0, kStandAnim)->m_apEvent[1]);
    m_actor->Actor::OnAnchorEvent(e, 1);
    EXPECT_TRUE(m_actor->IsDynamic());
    EXPECT_EQ(m_actor->GetAnimState(), kStand);
    EXPECT_EQ(m_actor->m_iLastTransition, 2);
    ASSERT_NE(m_actor->m_pAction, nullptr);
    EXPECT_EQ(m_actor->m_pActiveAnchor->m_iAnchor, kFoot);
    EXPECT_TRUE(Actor::sm_bAnimateAsActor);
    Actor::sm_bAnimateAsActor = false;
    EXPECT_EQ(camera->m_nMode, Camera::MODE_FOLLOW);
    EXPECT_TRUE(camera->TestFlags(Camera::BLENDING));
    EXPECT_EQ(camera->m_fBlendTime, 0.5f);
    camera->Destroy();
}
