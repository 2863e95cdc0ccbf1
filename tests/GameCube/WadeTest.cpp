// The sample character wades through the pool: the game run in this process as `vek --level
// sample.gcx --pad tests/data/GameCube/Wade.pad --fixed-step=0.1` runs it, through the actor
// trace, whose actor lines give the containment level of the character's centre and the contact
// its running action leads to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
constexpr int kWadeFrames = 80; // the pad script's length

// What the trace says of the character after one micro-step.
struct Wading
{
    float t = 0.0f;
    int state = -1;
    Vector3 base;
    int water = -1;
    bool hasContact = false;
    Vector3 contact;
};

bool ParseActor(const std::string& line, int& step, Wading& s)
{
    const std::size_t at = line.find(" water=");
    char contact[96] = "";
    if (at == std::string::npos ||
        std::sscanf(line.c_str(), "%d t=%g guid=%*s state=%d anim=%*s base=%g,%g,%g", &step, &s.t, &s.state, &s.base.x,
                    &s.base.y, &s.base.z) != 6 ||
        std::sscanf(line.c_str() + at, " water=%d contact=%95s", &s.water, contact) != 2)
        return false;
    s.hasContact = std::sscanf(contact, "%g,%g,%g", &s.contact.x, &s.contact.y, &s.contact.z) == 3;
    return s.hasContact || std::string(contact) == "-";
}

// Whether the point lies over the float volume (its footprint, any height).
bool OverTheFloatVolume(const Vector3& p)
{
    using namespace SampleLevel::Water;
    const Vector3 low = kFloatPosition;
    return p.x > low.x && p.y > low.y && p.x < low.x + 2.0f * kFloatBoxSize.x && p.y < low.y + kFloatBoxSize.y;
}
} // namespace

// The character runs through the doorway into the first room and on into the pool: there its
// centre is in the float volume and it wades, each stride's contact on the water's surface (within
// the reach of its waves), its feet carried up onto it; out of the pool it lands on the floor
// below, dry again, and stands.
TEST(Wade, TheCharacterWadesOnThePoolsSurface)
{
    using namespace SampleAnimProject;
    using SampleLevel::Water::kAmplitude;
    const float surface = SampleLevel::Water::kBoxSize.z;
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    const std::string pad = std::string(std::getenv("VEK_TEST_DATA")) + "/GameCube/Wade.pad";
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--pad", pad, "--frames", std::to_string(kWadeFrames),
                            "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet());
    std::map<int, Wading> steps;
    for (const std::string& line : runner.Lines())
    {
        if (!ActorTraceRunner::IsActorLine(line))
            continue;
        int n = -1;
        Wading s;
        ASSERT_TRUE(ParseActor(line, n, s)) << line;
        steps[n] = s;
    }
    ASSERT_GT(steps.size(), std::size_t(2 * kWadeFrames));

    int wading = 0, onTheSurface = 0;
    bool leftTheWater = false;
    const Wading* pLastWading = nullptr;
    for (const auto& [n, s] : steps)
    {
        // Only over the pool is the centre in the float volume; elsewhere the character is dry.
        if (!OverTheFloatVolume(s.base))
        {
            EXPECT_EQ(s.water, VBOX_DRY) << "step " << n;
        }
        if (s.state != kWadeState)
        {
            leftTheWater = leftTheWater || (pLastWading && s.water == VBOX_DRY);
            continue;
        }
        ++wading;
        pLastWading = &s;
        EXPECT_EQ(s.water, VBOX_FLOAT) << "step " << n;
        ASSERT_TRUE(s.hasContact) << "step " << n;
        EXPECT_NEAR(s.contact.z, surface, kAmplitude) << "the contact on the surface at step " << n;
        onTheSurface += std::fabs(s.base.z - surface) <= kAmplitude ? 1 : 0;
    }
    EXPECT_GT(wading, 20) << "wading for more than a second";
    EXPECT_GT(onTheSurface, wading / 2) << "the feet carried up onto the surface";
    EXPECT_TRUE(leftTheWater);
    const Wading& last = steps.rbegin()->second;
    EXPECT_EQ(last.water, VBOX_DRY);
    EXPECT_NEAR(last.base.z, 0.0f, 1.0f) << "back on the floor";
}
