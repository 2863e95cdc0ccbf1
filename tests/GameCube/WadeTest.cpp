// The slope and the pool of the sample level in one run: the game run in this process as `vek
// --level sample.gcx --pad tests/data/GameCube/Wade.pad --fixed-step=0.1`, through the actor
// trace, whose actor lines give the containment level of the character's centre and the contact
// its running action leads to. The pad runs the character round to the slope and over it (as
// Slide.pad does), back across the second room, through the doorway and into the pool, across it,
// and out of it with a hop at its far end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Common/actor/ComponentWater.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/GameCube/TraceViewSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr int kWadeFrames = 178; // the pad script's length

// What the trace says of the character and the camera after one micro-step, and whether a level
// surface lay between the eye and the look-at point then.
struct Wading : CameraView
{
    float t = 0.0f;
    int state = -1;
    Vector3 base, centre;
    int water = -1;
    bool hasContact = false;
    Vector3 contact;
    bool blocked = false;
};

bool ParseWading(const std::string& line, int& step, Wading& s)
{
    const std::size_t at = line.find(" water=");
    char contact[96] = "";
    if (at == std::string::npos ||
        std::sscanf(line.c_str(),
                    "%d t=%g guid=%*s state=%d anim=%*s base=%g,%g,%g yaw=%*g action=%*s trans=%*s centre=%g,%g,%g",
                    &step, &s.t, &s.state, &s.base.x, &s.base.y, &s.base.z, &s.centre.x, &s.centre.y,
                    &s.centre.z) != 9 ||
        std::sscanf(line.c_str() + at, " water=%d contact=%95s", &s.water, contact) != 2)
        return false;
    s.hasContact = std::sscanf(contact, "%g,%g,%g", &s.contact.x, &s.contact.y, &s.contact.z) == 3;
    return s.hasContact || std::string(contact) == "-";
}

// Whether the point lies over the pool's float volume (its footprint, at any height).
bool OverThePool(const Vector3& p)
{
    namespace Water = SampleLevel::Water;
    const Vector3 low = Water::kFloatPosition;
    const Vector3& size = Water::kFloatBoxSize;
    return p.x > low.x && p.y > low.y && p.x < low.x + Water::kBoxes * size.x && p.y < low.y + size.y;
}
} // namespace

// The character slides over the slope (the slide state with its base on the ridge), then runs into
// the pool and wades: while it wades its centre is in the float volume (containment level 2) and
// each stride's contact lies on the water's surface (within the reach of its waves), its feet
// carried up onto it; everywhere off the pool the centre is dry. At the far end, where its strides
// leave the pool, it hops out and stands on the floor beyond. Past the level's fade from black the
// character's centre is in view with no surface of the level between the eye and the look-at
// point, and the base and the eye stay inside the rooms.
TEST(Wade, TheCharacterSlidesOverTheSlopeThenWadesThroughThePool)
{
    using namespace SampleAnimProject;
    using SampleLevel::Water::kAmplitude;
    const float surface = SampleLevel::Water::kBoxSize.z;
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    std::map<int, Wading> steps;
    float aspect = 0.0f;
    runner.m_onStep = ReadTraceSteps(runner, steps, aspect, ParseWading);
    const std::string pad = TestDataFolder().string() + "/GameCube/Wade.pad";
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--pad", pad, "--frames", std::to_string(kWadeFrames),
                            "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet());
    ASSERT_GT(steps.size(), std::size_t(2 * kWadeFrames));
    ASSERT_GT(aspect, 1.0f);

    int onTheSlope = 0, lastSlide = -1, firstWade = -1, lastWade = -1, wading = 0, onTheSurface = 0;
    for (const auto& [n, s] : steps)
    {
        if (!OverThePool(s.centre))
        {
            EXPECT_EQ(s.water, VBOX_DRY) << "step " << n;
        }
        if (s.state == kSlideState)
        {
            lastSlide = n;
            onTheSlope += SampleLevel::Slope::HeightAt(s.base) > 0.0f ? 1 : 0;
        }
        if (s.state == kWadeState)
        {
            firstWade = firstWade < 0 ? n : firstWade;
            lastWade = n;
            ++wading;
            // The centre in the pool's float volume once the stride into it is under way.
            if (OverThePool(s.centre))
            {
                EXPECT_EQ(s.water, VBOX_FLOAT) << "step " << n;
            }
            ASSERT_TRUE(s.hasContact) << "step " << n;
            EXPECT_TRUE(OverThePool(s.contact)) << "step " << n;
            EXPECT_NEAR(s.contact.z, surface, kAmplitude) << "the contact on the surface at step " << n;
            onTheSurface += std::fabs(s.base.z - surface) <= kAmplitude ? 1 : 0;
        }
        EXPECT_GT(InsideRooms(s.base), 0.0f) << "step " << n;
        // The eye a frame is drawn from (the world shortens the zoom on the micro-step before
        // each render, the last of its frame's three): inside the rooms, the character's centre
        // in view past the level's fade from black, no surface of the level hiding it.
        if (n % 3 != 2)
            continue;
        EXPECT_GT(InsideRooms(s.eye), 0.0f) << "step " << n;
        EXPECT_TRUE(s.eye.z > 0.0f && s.eye.z < SampleLevel::kRoomHeight) << "step " << n;
        if (s.t <= kLevelFade)
            continue;
        EXPECT_FALSE(s.blocked) << "a surface between the eye and the look-at point at t=" << s.t;
        const Vector2 at = InView(s, s.centre, aspect);
        EXPECT_TRUE(InFrame(at)) << "the character's centre out of view at t=" << s.t << ": " << at.x << ", " << at.y;
    }
    EXPECT_GT(onTheSlope, 10) << "sliding on the slope";
    EXPECT_LT(lastSlide, firstWade) << "first the slope, then the pool";
    EXPECT_GT(wading, 20) << "wading for more than half a second";
    EXPECT_GE(onTheSurface, wading / 2) << "the feet carried up onto the surface";
    // Out of the pool with a hop (the strides leaving it at its far end), and on the floor beyond.
    ASSERT_GT(lastWade, 0);
    EXPECT_EQ(steps[lastWade + 1].state, kHopState);
    const Wading& last = steps.rbegin()->second;
    EXPECT_EQ(last.state, kStandState);
    EXPECT_EQ(last.water, VBOX_DRY);
    EXPECT_LT(last.base.x, SampleLevel::Water::kPosition.x) << "past the pool's far end";
    EXPECT_NEAR(last.base.z, 0.0f, 1.0f) << "back on the floor";
}
