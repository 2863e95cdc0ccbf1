// The slope of the sample level: the game run as `vek --level sample.gcx --pad
// tests/data/GameCube/Slide.pad --fixed-step=0.1` runs it, through the actor trace. The pad runs
// the character round from its start to the slope's west foot and on over the slope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr int kFrames = 95; // the pad script's length

struct Step
{
    int step = -1;
    int state = -1;
    Vector3 base;
};

bool ParseActor(const std::string& line, Step& s)
{
    return std::sscanf(line.c_str(), "%d t=%*g guid=%*s state=%d anim=%*s base=%g,%g,%g", &s.step, &s.state, &s.base.x,
                       &s.base.y, &s.base.z) == 5;
}

// The distance of a floor point along the slope's axis from its west foot.
float AlongSlope(const Vector3& p)
{
    using namespace SampleLevel::Slope;
    return (p.x - kFoot.x) * std::cos(kAxisAngle) + (p.y - kFoot.y) * std::sin(kAxisAngle);
}
}

// The character runs round to the slope and slides over it: the slide state takes it up the west
// side, over the top and down the east side, standing on the slope's faces at each anchor event
// (its base on them, never sunk into them); beyond the slope it runs again on the level floor.
TEST(SlideTrace, TheCharacterSlidesOverTheSlope)
{
    using namespace SampleLevel::Slope;
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    const std::string pad = TestDataFolder().string() + "/GameCube/Slide.pad";
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--pad", pad, "--frames", std::to_string(kFrames), "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet());

    std::vector<Step> steps;
    for (const std::string& line : runner.Lines())
    {
        Step s;
        if (ActorTraceRunner::IsActorLine(line) && ParseActor(line, s))
            steps.push_back(s);
    }
    ASSERT_FALSE(steps.empty());
    const auto sliding = [](const Step& s) { return s.state == SampleAnimProject::kSlideState; };
    const auto first = std::find_if(steps.begin(), steps.end(), sliding);
    ASSERT_NE(first, steps.end()) << "no slide";
    const auto last = std::find_if(steps.rbegin(), steps.rend(), sliding).base() - 1;
    const float end = ProfilePoint(kProfilePoints - 1).x;
    const float top = ProfilePoint(2).z;
    float highest = 0.0f;
    for (auto s = first; s <= last; ++s)
    {
        EXPECT_EQ(s->state, SampleAnimProject::kSlideState) << "one slide, step " << s->step;
        // On the slope (or the floor where the slide starts and ends): never above its faces, and
        // below them only by what a stretch's straight chord cuts off the bends of the crest.
        const float surface = HeightAt(s->base);
        EXPECT_LE(s->base.z, surface + 1.0f) << "step " << s->step;
        EXPECT_GE(s->base.z, surface - 15.0f) << "step " << s->step;
        highest = std::max(highest, s->base.z);
    }
    EXPECT_GT(highest, 0.9f * top) << "over the top";
    EXPECT_LT(AlongSlope(first->base), ProfilePoint(1).x) << "from the west side";
    // Beyond the slope: running on the floor again.
    const auto after = std::find_if(last, steps.end(), [](const Step& s) { return s.state == SampleAnimProject::kRunState; });
    ASSERT_NE(after, steps.end()) << "no run after the slide";
    // The blend into the run brings the base down the last unit or so; from then on it stands on
    // the floor.
    for (auto s = after; s != steps.end(); ++s)
        EXPECT_LT(s->base.z, 2.0f) << "step " << s->step;
    EXPECT_EQ(steps.back().state, SampleAnimProject::kRunState);
    EXPECT_NEAR(steps.back().base.z, 0.0f, 1e-3f);
    EXPECT_GT(AlongSlope(steps.back().base), end) << "past the slope";
}
