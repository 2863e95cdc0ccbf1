// The actor's time advance: where a step is cut (events, action starts and ends, loop wraps, the
// short in-place loop) as one table of cases on fixture skeletons, and the steps that cannot go on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Common/actor/ActorEventAction.h"
#include "Common/actor/ActorEventData.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorFixture.h"

using namespace actorfixture;

namespace
{
// An action of no particular kind that notes where the animation stood at its start and end.
class ProbeAction : public ActorEventAction
{
public:
    u32 GetClass() const override { return 299; }
    const char* GetDescription() const override { return "Probe"; }
    // Records the animation's time when the advance reaches the start, then counts the start. The
    // table checks m_fStartedAt against the pending start time, and checks sm_nStarts to show that
    // an action already running is not started again.
    void OnStart(Handle<Actor>& hActor) override
    {
        m_fStartedAt = hActor->mMajorAnim.mTime;
        m_nState = STATE_STARTED;
        ++sm_nStarts;
    }
    // Writes the end time through m_pEndedAt, which PendingProbe points at the test loop's local
    // fEndedAt. Any probe that can end must be given that pointer before the step runs.
    void OnEnd(Handle<Actor>& hActor) override
    {
        *m_pEndedAt = hActor->mMajorAnim.mTime;
        m_nState = STATE_ENDED;
    }

    f32 m_fStartedAt = -1.0f;
    f32* m_pEndedAt = nullptr; // outlives the action
    // The test loop resets this to 0 before each case's prepare, so a count never carries over
    // from one case to the next.
    static inline int sm_nStarts = 0; // the probes' starts in one case

};

// Builds a probe on animation 0 with its start time and length. bStarted decides whether the
// advance sees it as already running (STATE_STARTED) or waiting to be reached (STATE_BUILT).
ProbeAction* PendingProbe(f32 fStart, f32 fDuration, bool bStarted, f32* pEndedAt)
{
    auto* p = new ProbeAction;
    p->Init(0, fStart, fDuration, 0.0f, 0.0f);
    p->m_nState = bStarted ? ActorEventAction::STATE_STARTED : ActorEventAction::STATE_BUILT;
    p->m_pEndedAt = pEndedAt;
    return p;
}

// A transition into state iState playing animation iAnim from its start.
ActorEventActionTransition* TransitionInto(int iState, int iAnim, f32 fStart, f32 fDuration)
{
    // The target context starts its animation at time 0. Most cases pass state 1 and animation 1,
    // which is the 2 s loop the test loop adds to every skeleton, so the actor has something to
    // play after the switch.
    auto* p = new ActorEventActionTransition;
    p->Init(iAnim, fStart, fDuration, 0.0f, 0.0f);
    p->m_pToASC = new AnimStateContext;
    p->m_pToASC->m_iState = iState;
    p->m_pToASC->CreateAC(AnimContext{0.0f, s16(iAnim), Flags16(0)});
    return p;
}

// An event given only its time, so it keeps EventDesc's default class. The cutback case reads
// events like this through m_nAnchorEvents.
EventDesc AnchorAt(f32 t)
{
    return EventDesc{t};
}
EventDesc CutbackAt(f32 t)
{
    return EventDesc{t, EventClassID::kCutback};
}

// Each case sets animation 0 and its start time, optionally installs actions, advances by dt, then
// compares the handed event indices in order, the final time, and any extra check.
struct TimeCase
{
    const char* name;
    AnimDesc anim;            // animation 0, played by state 0
    f32 t0;                   // its time at the start
    // The f32 pointer lets a probe write its end time. check then receives that value, which stays
    // -1 if the probe never ended.
    std::function<void(FixtureActor&, f32*)> prepare; // actions (the f32 receives an end time)
    f32 dt;
    std::vector<int> handed; // events handed over, in order
    f32 t1;                  // the animation's time afterwards
    std::function<void(FixtureActor&, f32)> check; // with the probe's end time
};

// The default flags make a plain loop. Passing 0 makes it non-looping, and Loops | InPlaceLoop
// gives the in-place cases. With the root moving 10 per second along -y, a full 1 s pass carries
// -10 into the base pose at the wrap.
AnimDesc LoopOf(f32 duration, std::vector<EventDesc> events, u32 flags = Animation::Loops)
{
    AnimDesc a;
    a.m_fDuration = duration;
    a.m_dwFlags = flags;
    a.m_aEvents = std::move(events);
    a.m_vRootVelocity = Vector3(0.0f, -10.0f, 0.0f);
    return a;
}

// In the first case, time goes from 0.25 by 0.25 to exactly 0.5, so the event at 0.5 is handed. In
// the in-place cases, the loop of 1/30 s stops the step at its wrap (time 0), while the 0.05 s
// loop wraps twice within 0.12 and ends at 0.02.
const TimeCase kTimeCases[] = {
    {"an event at the step's end fires in it", LoopOf(1.0f, {AnchorAt(0.5f)}), 0.25f, nullptr, 0.25f, {0}, 0.5f, nullptr},
    {"two events at one time fire in list order", LoopOf(1.0f, {AnchorAt(0.5f), CutbackAt(0.5f)}), 0.25f, nullptr, 0.5f,
     {0, 1}, 0.75f, nullptr},
    {"a step of 0 fires nothing", LoopOf(1.0f, {AnchorAt(0.25f)}), 0.25f, nullptr, 0.0f, {}, 0.25f, nullptr},
    {"the loop wraps and the events after it fire", LoopOf(1.0f, {AnchorAt(0.1f)}), 0.9f, nullptr, 0.3f, {0}, 0.2f,
     [](FixtureActor& a, f32) {
         // One pass of the root's movement is carried into the base pose at the wrap.
         EXPECT_NEAR(a.m_BasePose.Pos.y, -10.0f, 1e-5f);
         // From 0.9 a step of 0.3 wraps and lands at 0.2, handing the event at 0.1. The next event
         // to look for is then index 1, past the end of the one-event list.
         EXPECT_EQ(a.m_pCurrASC->m_iNextEvent, 1);
     }},
    {"a short loop in place ends the step at its wrap", LoopOf(1.0f / 30.0f, {}, Animation::Loops | Animation::InPlaceLoop),
     0.0f, nullptr, 0.1f, {}, 0.0f, [](FixtureActor& a, f32) { EXPECT_EQ(a.m_BasePose.Pos.y, 0.0f); }},
    {"a longer loop in place wraps on without moving the base",
     LoopOf(0.05f, {}, Animation::Loops | Animation::InPlaceLoop), 0.0f, nullptr, 0.12f, {}, 0.02f,
     [](FixtureActor& a, f32) { EXPECT_EQ(a.m_BasePose.Pos.y, 0.0f); }},
    {"a pending start before the current time waits for the wrap", LoopOf(1.0f, {}), 0.5f,
     [](FixtureActor& a, f32* end) { a.m_pAction = PendingProbe(0.2f, 5.0f, false, end); }, 0.4f, {}, 0.9f,
     [](FixtureActor& a, f32) { EXPECT_FALSE(a.m_pAction->IsStarted()); }},
    {"a pending start is reached after the wrap", LoopOf(1.0f, {}), 0.9f,
     [](FixtureActor& a, f32* end) { a.m_pAction = PendingProbe(0.2f, 5.0f, false, end); }, 0.4f, {}, 0.3f,
     [](FixtureActor& a, f32) {
         // From 0.9 the step of 0.4 spends 0.1 reaching the wrap and 0.2 more reaching the start
         // at 0.2. The probe starts there and runs the last 0.1, leaving the animation at 0.3.
         ASSERT_TRUE(a.m_pAction->IsStarted());
         EXPECT_NEAR(static_cast<ProbeAction*>(a.m_pAction)->m_fStartedAt, 0.2f, 1e-6f);
         EXPECT_NEAR(a.m_pAction->m_fElapsed, 0.1f, 1e-6f); // the rest of the step after its start
     }},
    {"a start before the next event comes first", LoopOf(1.0f, {AnchorAt(0.6f)}), 0.2f,
     [](FixtureActor& a, f32* end) { a.m_pAction = PendingProbe(0.4f, 5.0f, false, end); }, 0.6f, {0}, 0.8f, nullptr},
    {"an action ends within the step and the rest plays on", LoopOf(1.0f, {AnchorAt(0.45f)}), 0.1f,
     [](FixtureActor& a, f32* end) { a.m_pAction = PendingProbe(0.0f, 0.2f, true, end); }, 0.4f, {0}, 0.5f,
     [](FixtureActor& a, f32 end) {
         // The running probe has 0.2 left, so it ends at 0.1 + 0.2 = 0.3. The remaining 0.2 then
         // plays on, handing the event at 0.45 and stopping at 0.5.
         EXPECT_NEAR(end, 0.3f, 1e-6f);
         EXPECT_EQ(a.m_pAction, nullptr);
     }},
    {"an action of no length ends at once", LoopOf(1.0f, {}), 0.1f,
     [](FixtureActor& a, f32* end) { a.m_pAction = PendingProbe(0.0f, 0.0f, true, end); }, 0.2f, {}, 0.3f,
     [](FixtureActor& a, f32 end) {
         // With no length the probe ends at 0.1, before any of the step has played. The animation
         // then still advances the full 0.2.
         EXPECT_NEAR(end, 0.1f, 1e-6f);
         EXPECT_EQ(a.m_pAction, nullptr);
     }},
    {"an action that would end after an event ends after it", LoopOf(1.0f, {AnchorAt(0.2f)}), 0.1f,
     [](FixtureActor& a, f32* end) { a.m_pAction = PendingProbe(0.0f, 0.2f, true, end); }, 0.4f, {0}, 0.5f,
     [](FixtureActor& a, f32 end) { EXPECT_NEAR(end, 0.3f, 1e-6f); }},
    {"the end of a non-looping animation starts the pending transition", LoopOf(1.0f, {}, 0), 0.9f,
     [](FixtureActor& a, f32*) { a.m_pAction = TransitionInto(1, 1, 5.0f, 0.3f); }, 0.2f, {}, 0.0f,
     [](FixtureActor& a, f32) {
         // The rest of the step plays in the new state, whose animation stands during the blend.
         EXPECT_EQ(a.GetAnimState(), 1);
         // The old animation ends at 1.0 after 0.1 of the step. The transition starts there and
         // takes the remaining 0.1 as elapsed, while animation 1 stands at 0.
         EXPECT_EQ(a.mMajorAnim.mAnim, 1);
         ASSERT_NE(a.m_pAction, nullptr);
         EXPECT_TRUE(a.m_pAction->IsStarted());
         EXPECT_NEAR(a.m_pAction->m_fElapsed, 0.1f, 1e-6f);
     }},
    {"the end of a non-looping animation with nothing to follow panics", LoopOf(1.0f, {}, 0), 0.9f,
     [](FixtureActor& a, f32*) { a.m_pCurrASC->m_iState = 1; }, 0.2f, {}, 0.0f,
     [](FixtureActor& a, f32) { EXPECT_EQ(a.GetAnimState(), 0); }},
    {"an action running past the end of a non-looping animation ends there, not started again", LoopOf(1.0f, {}, 0),
     0.9f, [](FixtureActor& a, f32* end) { a.m_pAction = PendingProbe(0.0f, 5.0f, true, end); }, 0.2f, {}, 1.0f,
     [](FixtureActor& a, f32 end) {
         // An end time of 1.0 shows the action ended at the animation's end. A start count of 0
         // shows OnStart was never called for an action that was already running.
         EXPECT_NEAR(end, 1.0f, 1e-6f);
         EXPECT_EQ(ProbeAction::sm_nStarts, 0);
         EXPECT_EQ(a.m_pAction, nullptr) << "nothing follows it: the actor panics";
     }},
    {"a midblend running past the end of a non-looping animation ends there, the actor's data kept", LoopOf(1.0f, {}, 0),
     0.9f,
     [](FixtureActor& a, f32*) {
         auto* midblend = new ActorEventActionMidblend;
         midblend->Init(0, 0.0f, 5.0f, 0.0f, 0.0f);
         midblend->m_nState = ActorEventAction::STATE_STARTED;
         a.m_pAction = midblend;
         // Gives the actor event data so the check can see it survive the midblend's end.
         a.m_pData = new ActorEventData;
     },
     0.2f, {}, 1.0f,
     [](FixtureActor& a, f32) {
         EXPECT_EQ(a.m_pAction, nullptr);
         EXPECT_NE(a.m_pData, nullptr);
     }},
    {"a started transition stands the animation and fires nothing", LoopOf(1.0f, {AnchorAt(0.3f)}), 0.2f,
     [](FixtureActor& a, f32*) {
         // While this transition runs, the animation stands at 0.2. The anchor at 0.3 is never
         // reached, and the whole 0.3 step goes into the action's elapsed time.
         a.m_pAction = TransitionInto(0, 0, 0.0f, 1.0f);
         a.m_pAction->m_nState = ActorEventAction::STATE_STARTED;
     },
     0.3f, {}, 0.2f, [](FixtureActor& a, f32) { EXPECT_NEAR(a.m_pAction->m_fElapsed, 0.3f, 1e-6f); }},
    {"an anchor during a started cutback is passed by, not handed", LoopOf(1.0f, {AnchorAt(0.3f), CutbackAt(0.35f)}), 0.2f,
     [](FixtureActor& a, f32*) {
         // With the cutback running, the anchor at 0.3 is stepped over without being counted. The
         // cutback event at 0.35 (index 1) is handed, leaving index 2 next.
         auto* cutback = new ActorEventActionCutback;
         cutback->Init(0, 0.0f, 1.0f, 0.0f, 0.0f);
         cutback->m_nState = ActorEventAction::STATE_STARTED;
         a.m_pAction = cutback;
     },
     0.2f, {1}, 0.4f,
     [](FixtureActor& a, f32) {
         EXPECT_EQ(a.m_nAnchorEvents, 0);
         EXPECT_EQ(a.m_pCurrASC->m_iNextEvent, 2);
     }},
};
} // namespace

// Each case builds a fresh skeleton: animation 0 from the case and animation 1, a 2 s loop with an
// event at 0. States 0 and 1 play them, so transitions into state 1 have an animation to play.
TEST(ActorTime, StepsAreCutWhereSomethingHappens)
{
    for (const TimeCase& c : kTimeCases)
    {
        SCOPED_TRACE(c.name);
        DialogRecorder dialogs;
        ActorSkeletonBuilder skeleton;
        skeleton.AddAnimation(c.anim);
        skeleton.AddAnimation(LoopOf(2.0f, {AnchorAt(0.0f)}));
        skeleton.AddState(StateDesc{0});
        skeleton.AddState(StateDesc{1});
        ASSERT_TRUE(skeleton.Build());
        Handle<FixtureActor> actor = MakeActor(0, 0);
        // The start time is set after the actor is made, so it replaces whatever time making the
        // actor left.
        actor->mMajorAnim.mTime = c.t0;
        f32 fEndedAt = -1.0f;
        ProbeAction::sm_nStarts = 0;
        if (c.prepare)
            c.prepare(*actor, &fEndedAt);
        actor->IncrementTime(c.dt);
        std::vector<int> handed;
        // Collects the indices of the events handed over, in order, to compare with the case's
        // list.
        for (const FixtureActor::Handed& h : actor->m_aHanded)
            handed.push_back(h.m_iEvent);
        EXPECT_EQ(handed, c.handed);
        EXPECT_NEAR(actor->mMajorAnim.mTime, c.t1, 1e-5f);
        if (c.check)
            c.check(*actor, fEndedAt);
        // No case, including the panics, may raise a dialog.
        EXPECT_TRUE(dialogs.Quiet());
        actor->Destroy();
        // Freeing the skeletons lets the next case build skeleton 0 anew from its own animation.
        Skeletons.Free();
    }
}

// A state without an animation whose pending action brings none either is tried once more, then
// the actor panics into state 0; still without an animation, the step stands with one report,
// and the next steps report nothing more.
TEST(ActorTime, AStateWithoutAnimationIsTriedOncePanicsThenStandsWithOneReport)
{
    DialogRecorder dialogs;
    ActorSkeletonBuilder skeleton;
    // Both states name animation -1, and the skeleton holds no animations, so neither state nor
    // the probe's animation 0 can be played.
    skeleton.AddState(StateDesc{-1});
    skeleton.AddState(StateDesc{-1});
    ASSERT_TRUE(skeleton.Build());
    Handle<FixtureActor> actor = MakeActor(0, 1);
    f32 fEndedAt = -1.0f;
    actor->m_pAction = PendingProbe(0.0f, 1.0f, false, &fEndedAt);
    actor->IncrementTime(0.1f);
    EXPECT_EQ(actor->GetAnimState(), 0);
    EXPECT_EQ(actor->m_pAction, nullptr); // the panic's restart
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{
                                   "Actor::IncrementTime - no animation to play in the current state: the step is not advanced"});
    // Further steps in the same stuck state must add no report beyond the first.
    actor->IncrementTime(0.1f);
    actor->IncrementTime(0.1f);
    EXPECT_EQ(dialogs.Texts().size(), 1u);
    actor->Destroy();
    Skeletons.Free();
}

// A looping animation of no length would wrap without end: the step is dropped with one report.
TEST(ActorTime, ALoopOfNoLengthEndsTheStepWithOneReport)
{
    DialogRecorder dialogs;
    ActorSkeletonBuilder skeleton;
    skeleton.AddAnimation(LoopOf(0.0f, {}));
    skeleton.AddState(StateDesc{0});
    ASSERT_TRUE(skeleton.Build());
    Handle<FixtureActor> actor = MakeActor(0, 0);
    // Both steps hit the zero-length loop, yet the check below expects a single report in total.
    actor->IncrementTime(0.1f);
    actor->IncrementTime(0.1f);
    EXPECT_EQ(dialogs.Texts(),
              std::vector<std::string>{"Actor::IncrementTime - the step makes no progress: the rest of it is dropped"});
    actor->Destroy();
    Skeletons.Free();
}
