// The sample level's character through the actor trace: the game started in this process as
// `vek --level sample.gcx --fixed-step` starts it, one trace line per micro-step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleCharacter.h"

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
// At each anchor event of the idle it evaluates the state's transitions and takes the first (and
// only) one, into the state itself at the same anchor event: a midblend that plays across the
// event's window. Nothing is reported.
TEST(ActorTrace, TheSampleCharacterStandsInStateZeroPlayingTheIdle)
{
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--frames", "20", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet());
    VEK_GUID character;
    character.Set(0, 0x53414D50, 0x43485253, 0); // the level's "CHRS" identity
    const std::vector<std::string>& lines = runner.Lines();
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
        EXPECT_TRUE(l.x == at.x && l.y == at.y && l.z == at.z) << lines[i];
        EXPECT_EQ(l.yaw, 0.0f);
        if (i > 0 && PassesAnchor(previous.animTime, l.animTime))
        {
            EXPECT_STREQ(l.trans, "0") << lines[i];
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
