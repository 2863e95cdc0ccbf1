// The sample level's character through the actor trace: the game started in this process as
// `vek --level sample.gcx --fixed-step` starts it, one trace line per micro-step.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Common/input/InputState.h"
#include "Common/math/MathFunctions.h"
#include "Common/math/PhysicalConstants.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleCharacter.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
// One trace line taken apart.
struct TraceLine
{
    int step = -1, state = -2, anim = -2, actionState = -2;
    float t = 0, animTime = 0, x = 0, y = 0, z = 0, yaw = 0;
    char guid[40] = {}, action[16] = {}, trans[16] = {};
};

bool Parse(const std::string& line, TraceLine& out)
{
    return std::sscanf(line.c_str(),
                       "%d t=%g guid=%39s state=%d anim=%d@%g base=%g,%g,%g yaw=%g action=%15[^:]:%d trans=%15s",
                       &out.step, &out.t, out.guid, &out.state, &out.anim, &out.animTime, &out.x, &out.y, &out.z,
                       &out.yaw, out.action, &out.actionState, out.trans) == 13;
}

// Whether the idle passed one of its anchor events from time a to time b (wrapping at the end).
bool PassesAnchor(float a, float b)
{
    for (const float at : SampleAnimProject::kAnchorTimes)
        if (b >= a ? (at > a && at <= b) : (at > a || at <= b))
            return true;
    return false;
}
} // namespace

// The character is an actor of the sample skeleton, in state 0 from the level's start: it plays the
// idle, whose time runs on by each micro-step and wraps at its end, standing where it was placed.
// At each anchor event of the idle it evaluates the state's transitions and, the pad giving no
// press and a dead stick, takes the last one, into the state itself at the same anchor event: a
// midblend that plays across the event's window. Nothing is reported.
TEST(ActorTrace, TheSampleCharacterStandsInStateZeroPlayingTheIdle)
{
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--frames", "20", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet());
    VEK_GUID character;
    character.Set(0, 0x53414D50, 0x43485253, 0); // the level's "CHRS" identity
    std::vector<std::string> lines;
    for (const std::string& line : runner.Lines())
        if (ActorTraceRunner::IsActorLine(line))
            lines.push_back(line);
    ASSERT_GE(lines.size(), 50u); // past the idle's first wrap at 1.5 s
    TraceLine first;
    ASSERT_TRUE(Parse(lines[0], first)) << lines[0];
    const float step = 1.0f / 30.0f;
    int transitions = 0;
    TraceLine previous = first;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        TraceLine l;
        ASSERT_TRUE(Parse(lines[i], l)) << lines[i];
        EXPECT_EQ(l.step, int(i));
        EXPECT_EQ(l.guid, ActorTraceRunner::GuidText(character));
        EXPECT_EQ(l.state, SampleAnimProject::kStandState);
        EXPECT_EQ(l.anim, SampleAnimProject::kIdleAnim);
        EXPECT_NEAR(l.t - first.t, float(i) * step, 1e-3f) << lines[i];
        const float expected = std::fmod(first.animTime + float(i) * step, SampleAnimProject::kIdleDuration);
        // Near the wrap either side of it may be shown.
        const float off = std::fabs(l.animTime - expected);
        EXPECT_TRUE(off < 1e-3f || std::fabs(off - SampleAnimProject::kIdleDuration) < 1e-3f) << lines[i];
        const Vector3& at = SampleCharacter::kPosition;
        EXPECT_LT((Vector3(l.x, l.y, l.z) - at).Length(), 1e-4f) << lines[i];
        EXPECT_EQ(l.yaw, 0.0f);
        if (i > 0 && PassesAnchor(previous.animTime, l.animTime))
        {
            EXPECT_EQ(std::string(l.trans), std::to_string(SampleAnimProject::kStandAgain)) << lines[i];
            EXPECT_STREQ(l.action, "Midb") << lines[i];
            EXPECT_EQ(l.actionState, 1) << "started at the event" << lines[i];
            ++transitions;
        }
        else if (i > 0)
        {
            EXPECT_STREQ(l.trans, "-") << lines[i];
        }
        // The midblend lasts the window; otherwise no action runs.
        const bool bInWindow = std::fmod(l.animTime, SampleAnimProject::kAnchorTimes[1]) < SampleAnimProject::kAnchorWindow;
        if (!bInWindow)
        {
            EXPECT_STREQ(l.action, "-") << lines[i];
        }
        previous = l;
    }
    EXPECT_GE(transitions, 2) << "an anchor event at least each 0.75 s";
}

namespace
{
// The pad as the character read it in one step of the game, and where its root stood after it.
struct PadStep
{
    float t = 0.0f;      // the scene time after the step
    bool inRing = false; // the stick in the run zone
    float angle = 0.0f;  // the stick's angle (turns: 0 up, 0.75 left)
    bool jump = false;   // the jump button held
    float rootHeight = 0.0f; // the root above where it stands (the centre height over the base)
    float turnRate = 0.0f;   // the turn the run's controller map asks for, radians a second
    bool foundAsPlayer = false; // Actor::FindPlayerActor gave the character
};

Handle<BaseTarget> FirstActor(Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void*)
{
    return target;
}

// The sample level run under the pad script StandRunJump.pad, as `vek --level sample.gcx --pad
// <script> --fixed-step=0.1` runs it: the trace, and the pad the character read step by step.
struct PadRun
{
    static constexpr float kStep = 0.1f;
    static constexpr float kMicrostep = 1.0f / 30.0f;

    bool Run()
    {
        ActorTraceRunner runner;
        runner.m_onStep = [this](Scene& scene) {
            Handle<Actor> actor;
            actor = scene.ContainObjects(CLASSOF(Actor), &FirstActor, nullptr, nullptr);
            if (actor.IsNull())
                return;
            const InputState& in = *actor->GetInput();
            const ControllerMap* pMap = actor->GetControllerMap(SampleAnimProject::kControllerMap);
            const bool bDead = in.m_Down.TestFlags(INPUT_DEAD_STICK) != 0;
            pad.push_back({scene.m_fTotalTime, !bDead && in.m_fMagnitude >= SampleAnimProject::kRunZoneRadius,
                           in.m_fAngle, in.m_Down.TestFlags(SampleAnimProject::kJumpButton) != 0,
                           actor->RootPose().Pos.z - actor->m_BasePose.Pos.z - SampleAnimProject::kCentreHeight,
                           pMap ? pMap->MapTurn(in, 0.0f, false) : 0.0f, Actor::FindPlayerActor() == actor});
        };
        const std::string script = TestDataFolder().string() + "/GameCube/StandRunJump.pad";
        if (!runner.Run({"--level", "sample.gcx", "--pad", script, "--frames", "95", "--fixed-step=0.1"}) ||
            runner.Failure())
            return false;
        for (const std::string& s : runner.Lines())
        {
            View v;
            int step = -1;
            if (ActorTraceRunner::IsActorLine(s))
                text.push_back(s);
            else if (ActorTraceRunner::IsCameraLine(s) &&
                     std::sscanf(s.c_str(), "camera %d t=%*g mode=%*d lookat=%g,%g,%g eye=%g,%g,%g", &step,
                                 &v.lookAt.x, &v.lookAt.y, &v.lookAt.z, &v.eye.x, &v.eye.y, &v.eye.z) == 7)
                views[step] = v;
        }
        for (const std::string& s : text)
        {
            TraceLine l;
            if (!Parse(s, l))
                return false;
            lines.push_back(l);
        }
        return !lines.empty();
    }

    // The pad a micro-step ending at t read: the one of the game step it belongs to.
    const PadStep& PadAt(float t) const
    {
        for (const PadStep& p : pad)
            if (p.t >= t - 1e-4f)
                return p;
        return pad.back();
    }

    // The camera's view after a micro-step.
    struct View
    {
        Vector3 lookAt, eye;
    };

    std::vector<std::string> text;
    std::vector<TraceLine> lines;
    std::vector<PadStep> pad;
    std::map<int, View> views; // by step
};

bool Steady(const TraceLine& l)
{
    return std::string(l.action) == "-";
}

// Where the trace line's root stands: the base, plus (in "run") the way the run has come along
// the heading.
Vector3 RootOf(const TraceLine& l)
{
    const float run = l.state == SampleAnimProject::kRunState ? SampleAnimProject::kRunSpeed * l.animTime : 0.0f;
    return Vector3(l.x - run * std::sin(l.yaw), l.y - run * std::cos(l.yaw), l.z);
}

// The trace of the same run made in a child process; empty when the child failed.
std::vector<std::string> TraceOfAChildRun()
{
    return LinesOfAChildRun("StandRunJump.child.trace", [](std::vector<std::string>& lines) {
        PadRun run;
        const bool bRan = run.Run();
        lines = run.text;
        return bRan;
    });
}

class StandRunJump : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sm_aChildTrace = TraceOfAChildRun();
        DialogRecorder dialogs;
        sm_pRun = new PadRun;
        sm_bRan = sm_pRun->Run();
        sm_bQuiet = dialogs.Quiet();
    }
    static void TearDownTestSuite()
    {
        delete sm_pRun;
        sm_pRun = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(sm_bRan); }

    // The indices of the lines where the state changes.
    static std::vector<size_t> Changes()
    {
        std::vector<size_t> at;
        for (size_t i = 1; i < sm_pRun->lines.size(); ++i)
            if (sm_pRun->lines[i].state != sm_pRun->lines[i - 1].state)
                at.push_back(i);
        return at;
    }

    static inline PadRun* sm_pRun = nullptr;
    static inline bool sm_bRan = false;
    static inline bool sm_bQuiet = false;
    static inline std::vector<std::string> sm_aChildTrace;
};
} // namespace

// Nothing is reported, and the game runs the same twice (once in a child process): the same trace
// line for line.
TEST_F(StandRunJump, NothingIsReportedAndTwoRunsGiveTheSameTrace)
{
    EXPECT_TRUE(sm_bQuiet);
    EXPECT_EQ(sm_aChildTrace, sm_pRun->text);
}

// The level's character carries the player's controller: each step the game's scene answers it as
// the player's actor.
TEST_F(StandRunJump, TheCharacterIsThePlayersActor)
{
    ASSERT_FALSE(sm_pRun->pad.empty());
    for (const PadStep& p : sm_pRun->pad)
    {
        EXPECT_TRUE(p.foundAsPlayer) << p.t;
    }
}

// The script's states in order: stand, run, stand (stopped), a jump (take-off, flight, landing)
// back to stand, run, a jump out of the run, stand; each change through the transition meant for
// it, and every other transition point of a state taken back into the state.
TEST_F(StandRunJump, TheStatesFollowThePadThroughTheirTransitions)
{
    using namespace SampleAnimProject;
    const std::vector<TraceLine>& L = sm_pRun->lines;
    std::vector<int> timeline{L[0].state};
    for (const size_t i : Changes())
        timeline.push_back(L[i].state);
    EXPECT_EQ(timeline, (std::vector<int>{kStandState, kRunState, kStandState, kJumpState, kFlightState, kLandState,
                                          kStandState, kRunState, kJumpState, kFlightState, kLandState, kStandState}));
    const auto expected = [](int from, int to) {
        switch (to)
        {
        case kJumpState:
            return from == kStandState ? kStandToJump : kRunToJump;
        case kRunState:
            return from == kStandState ? kStandToRun : kRunAgain;
        case kFlightState:
            return from == kJumpState ? kJumpToFlight : kFlightAgain;
        case kLandState:
            return kFlightToLand;
        default:
            return from == kStandState ? kStandAgain : from == kRunState ? kRunToStand : kLandToStand;
        }
    };
    for (size_t i = 1; i < L.size(); ++i)
        if (std::string(L[i].trans) != "-")
        {
            EXPECT_EQ(std::string(L[i].trans), std::to_string(expected(L[i - 1].state, L[i].state))) << sm_pRun->text[i];
        }
}

// A start, a stop and a jump come at the first transition point of the animation playing after the
// pad asks for them, and are done a transition's time later: within the time to the animation's
// next anchor event plus the transition time.
TEST_F(StandRunJump, StartsStopsAndJumpsComeAtTheNextAnchorEvent)
{
    using namespace SampleAnimProject;
    const std::vector<TraceLine>& L = sm_pRun->lines;
    const float tolerance = PadRun::kStep + 1e-3f;
    float fEntered = 0.0f; // when the current state began
    for (const size_t i : Changes())
    {
        const int from = L[i - 1].state, to = L[i].state;
        if (from == kJumpState || from == kLandState)
        {
            // Into the flight and back to stand: at the take-off's and the landing's transition
            // points.
            EXPECT_NEAR(L[i - 1].animTime, from == kJumpState ? kTakeOff : kLandDone, PadRun::kMicrostep + 1e-3f);
            fEntered = L[i].t;
            continue;
        }
        if (from == kFlightState)
            continue; // the world ends the flight, not the pad
        // When the pad first asked for the change since the state began.
        float fAsked = -1.0f;
        for (const PadStep& p : sm_pRun->pad)
        {
            const bool bAsks = to == kJumpState ? p.jump : to == kRunState ? p.inRing : !p.inRing;
            if (p.t > fEntered && bAsks)
            {
                fAsked = std::max(p.t - PadRun::kStep, fEntered);
                break;
            }
        }
        ASSERT_GE(fAsked, 0.0f) << sm_pRun->text[i];
        size_t done = i;
        while (done < L.size() && !Steady(L[done]))
            ++done;
        ASSERT_LT(done, L.size());
        const float fGap = from == kStandState ? kAnchorTimes[1] - kAnchorTimes[0] : kRunDuration;
        EXPECT_GE(L[i].t, fAsked) << sm_pRun->text[i];
        EXPECT_LE(L[i].t - fAsked, fGap + tolerance) << sm_pRun->text[i];
        EXPECT_LE(L[done].t - L[i].t, kAnchorWindow + tolerance) << sm_pRun->text[done];
        fEntered = L[i].t;
    }
}

// Running, the root moves at the run's speed; each stride moves the base one stride along the
// heading it was run at; standing and taking off, the base stays where it is (the flight and the
// landing carry it: TheJumpFliesUnderGravityAndLandsOnTheFloor). A start from "stand" enters the
// stride at the end of its anchor event's window: its base stands that share of a stride back,
// and the blend brings it forward to where the character stood.
TEST_F(StandRunJump, TheRunCoversTheDistanceOfItsSpeed)
{
    using namespace SampleAnimProject;
    const std::vector<TraceLine>& L = sm_pRun->lines;
    const float stride = kRunSpeed * kRunDuration;
    int nStrides = 0;
    bool bStarting = false; // in a start from "stand"
    for (size_t i = 1; i < L.size(); ++i)
    {
        const TraceLine &a = L[i - 1], &b = L[i];
        bStarting = bStarting || (a.state == kStandState && b.state == kRunState);
        // The same base but for rounding (the root stands a centre height above it).
        const bool bSameBase = (Vector3(b.x, b.y, b.z) - Vector3(a.x, a.y, a.z)).Length() < 1e-3f;
        if (a.state == kRunState && b.state == kRunState && Steady(a) && Steady(b) && bSameBase)
        {
            EXPECT_NEAR((RootOf(b) - RootOf(a)).Length(), kRunSpeed * PadRun::kMicrostep, 1e-2f) << sm_pRun->text[i];
        }
        const bool bAirborne = a.state == kFlightState || a.state == kLandState || b.state == kFlightState ||
                               b.state == kLandState;
        if (bStarting)
        {
            EXPECT_LE((Vector3(b.x, b.y, b.z) - Vector3(a.x, a.y, a.z)).Length(), kAnchorWindow * kRunSpeed + 1e-2f);
            bStarting = !Steady(b);
            continue;
        }
        if (bSameBase || bAirborne)
            continue;
        // The base moves only where a stride ends, by the stride along the heading it ran.
        EXPECT_EQ(a.state, kRunState) << sm_pRun->text[i];
        const Vector3 moved(b.x - a.x, b.y - a.y, b.z - a.z);
        EXPECT_NEAR(moved.Length(), stride, 1e-2f) << sm_pRun->text[i];
        EXPECT_NEAR(moved.x, -stride * std::sin(a.yaw), 0.5f) << sm_pRun->text[i];
        EXPECT_NEAR(moved.y, -stride * std::cos(a.yaw), 0.5f) << sm_pRun->text[i];
        ++nStrides;
    }
    EXPECT_GE(nStrides, 4);
    // Everywhere inside the second room (from x = 0), clear of its walls.
    using SampleLevel::kRoomLength, SampleLevel::kRoomHalfWidth;
    constexpr float kClear = 30.0f;
    for (const TraceLine& l : L)
    {
        const Vector3 root = RootOf(l);
        EXPECT_TRUE(root.x > kClear && root.x < kRoomLength - kClear && std::fabs(root.y) < kRoomHalfWidth - kClear)
            << l.x << "," << l.y;
    }
}

// The heading turns only where "run" reaches a transition point, by what the stick asked over the
// stride (the turn rate the run's controller map gives the stick, summed over its steps): the
// stick full to the left asks the full rate counter-clockwise seen from above (the yaw falls), the
// stick pushed straight up keeps the heading.
TEST_F(StandRunJump, TheHeadingFollowsTheStick)
{
    using namespace SampleAnimProject;
    const std::vector<TraceLine>& L = sm_pRun->lines;
    for (const PadStep& p : sm_pRun->pad)
        if (p.inRing && std::fabs(p.angle - 0.75f) < 1e-3f)
        {
            EXPECT_NEAR(p.turnRate, -kTurnRate, 1e-3f) << "full left";
        }
        else if (p.inRing && p.angle < 1e-3f)
        {
            EXPECT_EQ(p.turnRate, 0.0f) << "straight up";
        }
    // The pad is read once a game step and the stick's readings are smoothed, so the sum is good
    // to a step or two of the full rate.
    const float tolerance = 2.0f * kTurnRate * PadRun::kMicrostep;
    const TraceLine* pSteady = nullptr; // the last steady line
    float fAsked = 0.0f;                // the turn asked since the last transition point
    bool bJustTurned = false;           // a transition point since the last steady line
    int nTurns = 0;
    for (size_t i = 0; i < L.size(); ++i)
    {
        const TraceLine& l = L[i];
        if (std::string(l.trans) != "-" && pSteady)
        {
            // The yaw the transition point starts from, and the one it reaches once steady.
            size_t k = i;
            while (k < L.size() && !Steady(L[k]))
                ++k;
            ASSERT_LT(k, L.size());
            const float fTurned = L[k].yaw - pSteady->yaw;
            EXPECT_NEAR(fTurned, L[i - 1].state == kRunState ? fAsked : 0.0f, tolerance) << sm_pRun->text[k];
            nTurns += fTurned < -0.1f ? 1 : 0;
            fAsked = 0.0f;
            bJustTurned = true;
        }
        if (Steady(l))
        {
            if (pSteady && !bJustTurned)
            {
                EXPECT_EQ(l.yaw, pSteady->yaw) << sm_pRun->text[i];
            }
            pSteady = &l;
            bJustTurned = false;
        }
        if (l.state == kRunState)
            fAsked += sm_pRun->PadAt(l.t).turnRate * PadRun::kMicrostep;
    }
    EXPECT_GE(nTurns, 2);
}

// While a transition or midblend plays, the heading moves only between the headings the
// character steadies at before and after it: a transition whose two ends face one way keeps that
// heading throughout.
TEST_F(StandRunJump, WhileABlendPlaysTheHeadingStaysBetweenItsEnds)
{
    const std::vector<TraceLine>& L = sm_pRun->lines;
    int nBlends = 0;
    for (size_t i = 1; i < L.size(); ++i)
    {
        if (Steady(L[i]) || !Steady(L[i - 1]))
            continue;
        size_t end = i;
        while (end < L.size() && !Steady(L[end]))
            ++end;
        if (end == L.size())
            break;
        const float lo = std::min(L[i - 1].yaw, L[end].yaw) - 1e-3f;
        const float hi = std::max(L[i - 1].yaw, L[end].yaw) + 1e-3f;
        for (size_t k = i; k < end; ++k)
        {
            EXPECT_TRUE(L[k].yaw >= lo && L[k].yaw <= hi) << sm_pRun->text[k];
        }
        nBlends += std::string(L[i].action) == "Trans" ? 1 : 0;
    }
    EXPECT_GE(nBlends, 5);
}

// The jump: the take-off leaves "stand" (or "run") where the character stands; the flight's steps
// (each starting at a transition point) carry the base on a curve whose height follows gravity,
// up to about the launch speed's height, forward at the run's speed out of a run and straight up
// out of a stand; the landing finds the floor, and the character stands on it, its root back at
// the centre height. The landing's ray starts a thousandth of its reach above its own start, so
// the feet come down that much below the floor.
TEST_F(StandRunJump, TheJumpFliesUnderGravityAndLandsOnTheFloor)
{
    using namespace SampleAnimProject;
    const std::vector<TraceLine>& L = sm_pRun->lines;
    const float g = -PhysicalConstants::Gravity.z;
    const float fTop = kLaunchSpeed * kLaunchSpeed / (2.0f * g);
    int nJumps = 0;
    for (const size_t i : Changes())
    {
        if (L[i].state != kJumpState)
            continue;
        const bool bOutOfARun = L[i - 1].state == kRunState;
        size_t k = i;
        for (; k < L.size() && L[k].state == kJumpState; ++k)
        {
            EXPECT_LT((Vector3(L[k].x, L[k].y, L[k].z) - Vector3(L[i].x, L[i].y, L[i].z)).Length(), 1e-3f)
                << sm_pRun->text[k];
        }
        // The flight's steps.
        std::vector<const TraceLine*> steps;
        for (; k < L.size() && L[k].state == kFlightState; ++k)
            if (std::string(L[k].trans) == std::to_string(kFlightAgain) && L[k - 1].state == kFlightState)
                steps.push_back(&L[k]);
        ASSERT_LT(k, L.size());
        ASSERT_EQ(L[k].state, kLandState) << sm_pRun->text[k];
        ASSERT_GE(steps.size(), 5u);
        float fHighest = 0.0f;
        for (size_t n = 0; n < steps.size(); ++n)
        {
            const TraceLine& s = *steps[n];
            fHighest = std::max(fHighest, s.z);
            if (n == 0)
                continue;
            const TraceLine& r = *steps[n - 1];
            const float dt = s.t - r.t;
            EXPECT_NEAR(dt, kFlightPeriod, PadRun::kMicrostep + 1e-3f);
            const float fAcross = std::hypot(s.x - r.x, s.y - r.y) / dt;
            EXPECT_NEAR(fAcross, bOutOfARun ? kRunSpeed : 0.0f, 0.1f * kRunSpeed) << sm_pRun->text[k];
            if (n + 1 < steps.size())
            {
                // Equal steps: the height's second difference is gravity's.
                const TraceLine& u = *steps[n + 1];
                EXPECT_NEAR((u.z - s.z) - (s.z - r.z), -g * dt * dt, 0.05f * g * dt * dt) << s.t;
            }
        }
        EXPECT_LE(fHighest, fTop + 1e-2f);
        EXPECT_GT(fHighest, fTop - g * kFlightPeriod * kFlightPeriod);
        // The landing, then "stand" on the floor.
        while (k < L.size() && L[k].state == kLandState)
            ++k;
        ASSERT_LT(k, L.size());
        EXPECT_EQ(L[k].state, kStandState);
        const TraceLine& stood = L[std::min(k + 5, L.size() - 1)];
        EXPECT_NEAR(stood.z, 0.0f, 1e-3f * kLandingReach + 1e-3f) << sm_pRun->text[k];
        EXPECT_NEAR(sm_pRun->PadAt(stood.t).rootHeight, 0.0f, 1e-3f);
        ++nJumps;
    }
    EXPECT_EQ(nJumps, 2);
}

// The camera stays behind the character and level through both jumps: from the take-off to the
// end of the landing its view keeps the yaw it had at the take-off and stays within a few degrees
// of level. Neither the flight's pitched base nor the root that the flight turns back upright
// swings it round to the front or tips it toward the floor or the ceiling.
TEST_F(StandRunJump, TheCameraStaysBehindAndLevelThroughTheJumps)
{
    using namespace SampleAnimProject;
    constexpr float kFewDegrees = 3.0f * VEK_PI / 180.0f;
    const std::vector<TraceLine>& L = sm_pRun->lines;
    int nJumps = 0;
    for (const size_t i : Changes())
    {
        if (L[i].state != kJumpState)
            continue;
        const auto start = sm_pRun->views.find(L[i].step);
        ASSERT_NE(start, sm_pRun->views.end());
        const float fYaw = (start->second.lookAt - start->second.eye).Yaw();
        size_t k = i;
        for (; k < L.size() && L[k].state != kStandState; ++k)
        {
            const auto view = sm_pRun->views.find(L[k].step);
            ASSERT_NE(view, sm_pRun->views.end());
            const Vector3 d = view->second.lookAt - view->second.eye;
            EXPECT_NEAR(NormaliseAngle(d.Yaw() - fYaw), 0.0f, kFewDegrees) << sm_pRun->text[k];
            EXPECT_NEAR(d.Pitch(), 0.0f, kFewDegrees) << sm_pRun->text[k];
        }
        EXPECT_GT(k - i, 20u) << "through the take-off, the flight and the landing";
        ++nJumps;
    }
    EXPECT_EQ(nJumps, 2);
}
