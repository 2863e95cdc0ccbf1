// The playable sample level: the game run in this process as `vek --level sample.gcx --pad
// tests/data/GameCube/PlayerRun.pad --fixed-step=0.1` runs it, through the actor trace. The pad
// drives the character through its player controller; the level's camera follows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Common/scene/Camera.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/GameCube/TraceViewSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleCameraRig.h"
#include "tools/sampledata/SampleCharacter.h"
#include "tools/sampledata/SampleLevel.h"

namespace
{
namespace fs = std::filesystem;

constexpr float kRunStep = 0.1f;         // a frame
constexpr int kRunFrames = 100;          // the pad script's length
constexpr float kMicroStep = kRunStep / 3;  // the scene's micro-steps
constexpr float kLeash = 60.0f;          // the game file's
constexpr float kSaneTilt = 0.35f;       // radians (20 degrees) up or down from level

// What the trace says of the character and the camera after one micro-step, and whether a level
// surface lay between the eye and the look-at point then.
struct Step : CameraView
{
    float t = 0.0f;
    int state = -1;
    Vector3 base, centre;
    float yaw = 0.0f;
    bool blocked = false;
};

bool ParseActor(const std::string& line, int& step, Step& s)
{
    return std::sscanf(line.c_str(),
                       "%d t=%g guid=%*s state=%d anim=%*s base=%g,%g,%g yaw=%g action=%*s trans=%*s centre=%g,%g,%g",
                       &step, &s.t, &s.state, &s.base.x, &s.base.y, &s.base.z, &s.yaw, &s.centre.x, &s.centre.y,
                       &s.centre.z) == 10;
}

// The way the character faces at a yaw: its heading, -y turned about z.
Vector3 Facing(float yaw)
{
    return Vector3(-std::sin(yaw), -std::cos(yaw), 0.0f);
}

float Horizontal(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}
}

// The character runs off, through the doorway into the first room, turns right round and comes back
// through the doorway: several metres and a half turn. After each second of straight running the
// eye lies behind it, against its facing, at the zoom (or the shorter one the walls allow), and
// the look-at point trails the point the camera animation gives (on the character's base, up by
// its height) within the leash; the view stays near level with the eye inside the rooms. Past the
// level's fade from black, at every step no surface of the level lies between the eye and the
// look-at point, and the character's centre lies inside the view. The frames differ as it moves.
TEST(PlayerRun, TheCameraFollowsTheCharacterThroughTheDoorwayAndBack)
{
    DialogRecorder dialogs;
    const fs::path frames = "player-run-frames";
    fs::remove_all(frames);
    ActorTraceRunner runner;
    std::map<int, Step> steps;
    float aspect = 0.0f;
    runner.m_onStep = ReadTraceSteps(runner, steps, aspect, ParseActor);
    const std::string pad = TestDataFolder().string() + "/GameCube/PlayerRun.pad";
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--pad", pad, "--frames", std::to_string(kRunFrames),
                            "--fixed-step=0.1", "--frames-out", frames.string()}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet());
    ASSERT_GT(steps.size(), std::size_t(2.0f * kRunFrames));
    ASSERT_GT(aspect, 1.0f);

    const Vector3 start = SampleCharacter::kPosition;
    float farthest = 0.0f, leastX = start.x, leastYaw = 0.0f, mostYaw = 0.0f;
    for (const auto& [n, s] : steps)
    {
        ASSERT_EQ(s.mode, Camera::MODE_FOLLOW) << "step " << n;
        EXPECT_EQ(s.blend, 1.0f) << "step " << n;
        farthest = std::max(farthest, Horizontal(s.base - start));
        leastX = std::min(leastX, s.base.x);
        leastYaw = std::min(leastYaw, s.yaw), mostYaw = std::max(mostYaw, s.yaw);
        // The look-at point trails the camera animation's point on the character's base.
        const Vector3 point = s.base + Vector3(0.0f, 0.0f, SampleCameraRig::kLookAtHeight);
        EXPECT_LE((s.lookAt - point).Length(), kLeash + 0.01f) << "step " << n;
        // Standing and running, the view stays near level, the eye between floor and ceiling.
        EXPECT_LE(std::fabs((s.lookAt - s.eye).Pitch()), kSaneTilt) << "step " << n;
        EXPECT_GT(s.eye.z, 0.0f) << "step " << n;
        EXPECT_LT(s.eye.z, SampleLevel::kRoomHeight) << "step " << n;
        if (s.t <= kLevelFade)
            continue;
        // What the player sees: the character, in front of the eye and not behind a wall.
        EXPECT_FALSE(s.blocked) << "a surface between the eye and the look-at point at t=" << s.t;
        const Vector2 at = InView(s, s.centre, aspect);
        EXPECT_TRUE(InFrame(at))
            << "the character's centre out of view at t=" << s.t << ": " << at.x << ", " << at.y;
    }
    EXPECT_GT(farthest, 250.0f) << "several metres";
    EXPECT_LT(leastX, -100.0f) << "well into the first room";
    EXPECT_GT(mostYaw - leastYaw, 3.2f) << "turned right round";
    const Step& last = steps.rbegin()->second;
    EXPECT_GT(last.base.x, 0.0f) << "back in the second room";
    EXPECT_EQ(last.state, SampleAnimProject::kStandState);

    // Each whole second the character has run straight through its last stride (its yaw the same
    // half a second back). The world shortens the zoom on the micro-steps before a render (the
    // eye then at the wall or floor it would pass); the frame's other micro-steps show the zoom.
    int checked = 0;
    const int stepsPerStride = int(0.5f / kMicroStep + 0.5f);
    for (const auto& [n, s] : steps)
    {
        const auto before = steps.find(n - stepsPerStride);
        const bool bWholeSecond = std::fabs(s.t - std::round(s.t)) < 0.5f * kMicroStep;
        if (!bWholeSecond || before == steps.end() || s.state != SampleAnimProject::kRunState ||
            before->second.state != SampleAnimProject::kRunState || before->second.yaw != s.yaw)
            continue;
        ++checked;
        bool bAtZoom = false;
        for (int k = n - 2; k <= n; ++k)
        {
            const Step& m = steps[k];
            const Vector3 back = m.eye - m.lookAt;
            EXPECT_LT(back.DotProduct(Facing(m.yaw)), 0.0f) << "the eye behind the character at t=" << m.t;
            EXPECT_LE(back.Length(), m.zoom + 0.01f) << "t=" << m.t;
            EXPECT_NEAR(m.zoom, SampleCameraRig::kZoom, 1e-3f);
            bAtZoom = bAtZoom || std::fabs(back.Length() - m.zoom) < 0.01f;
        }
        EXPECT_TRUE(bAtZoom) << "t=" << s.t;
    }
    EXPECT_GE(checked, 2) << "the runs out and back";

    // Every frame of the run differs from the one a second before, both past the level's fade
    // from black (its first two seconds), which changes every frame on its own.
    std::vector<std::string> names;
    for (const fs::directory_entry& file : fs::directory_iterator(frames))
        names.push_back(file.path().filename().string());
    ASSERT_EQ(names.size(), std::size_t(kRunFrames));
    std::sort(names.begin(), names.end());
    const int kSecond = int(1.0f / kRunStep + 0.5f);
    for (int i = 3 * kSecond; i < 7 * kSecond; i += kSecond)
        EXPECT_NE(HostFiles::Get((frames / names[i]).c_str()), HostFiles::Get((frames / names[i - kSecond]).c_str()))
            << names[i];
}

namespace
{
constexpr int kWallRunFrames = 430; // WallRun.pad's length

// Where the segment from a to b meets the plane x = x0: its y there, and whether it does.
bool CrossesX(const Vector3& a, const Vector3& b, float x0, float& y)
{
    if ((a.x - x0) * (b.x - x0) >= 0.0f || a.x == b.x)
        return false;
    y = a.y + (b.y - a.y) * (x0 - a.x) / (b.x - a.x);
    return true;
}
} // namespace

// The stick held into the walls and the glass pane (WallRun.pad): the character's base never
// leaves the rooms, never crosses the wall between them but through the doorway nor the pane (it
// stays on the near side of each surface it runs at), and comes up against each wall of both rooms
// (the wall between them beside the doorway, from either side) and the pane: within a stride of
// it, the wall refusing the next; the eye each frame is drawn from stays inside the rooms and never
// behind the wall between them.
TEST(WallRun, TheWallsAndThePaneStopTheCharacter)
{
    using namespace SampleLevel;
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    const std::string pad = TestDataFolder().string() + "/GameCube/WallRun.pad";
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--pad", pad, "--frames", std::to_string(kWallRunFrames),
                            "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet());
    std::map<int, Step> steps;
    for (const std::string& line : runner.Lines())
    {
        int n = -1;
        Step s;
        if (ActorTraceRunner::IsCameraLine(line))
        {
            ASSERT_TRUE(ParseCamera(line, n, s)) << line;
            steps[n].eye = s.eye;
            steps[n].lookAt = s.lookAt;
            continue;
        }
        ASSERT_TRUE(ParseActor(line, n, s)) << line;
        Step& at = steps[n];
        at.t = s.t, at.state = s.state, at.base = s.base, at.centre = s.centre;
    }
    ASSERT_GT(steps.size(), std::size_t(2 * kWallRunFrames));

    // How near the base came to each surface the script runs at, from the side it runs on: each
    // room's four walls (the wall between them beside the doorway, not through it) and the pane.
    enum
    {
        kSouth1,
        kEast1,
        kNorth1,
        kMiddleFrom1,
        kSouth0,
        kEnd0,
        kNorth0,
        kMiddleFrom0,
        kPane,
        kSurfaces
    };
    float nearest[kSurfaces];
    std::fill(std::begin(nearest), std::end(nearest), 1e9f);
    const auto nearer = [&nearest](int i, float d) { nearest[i] = std::min(nearest[i], d); };
    const Step* pBefore = nullptr;
    for (const auto& [n, s] : steps)
    {
        const Vector3& p = s.base;
        EXPECT_GT(InsideRooms(p), 0.0f) << "the base outside the rooms at t=" << s.t << ": " << p.x << "," << p.y;
        // The eye the frame is drawn from: the world shortens the zoom on the micro-step before
        // each render (the last of its frame's three). It stays inside the rooms and never behind
        // the wall between them, not even by the depth of the world's test: the line from it to
        // the look-at point crosses that wall only through the doorway. (From one drawn frame to
        // the next it may pass round the door's frame: seen through the doorway, then against
        // the wall beside it.)
        if (n % 3 == 2)
        {
            EXPECT_GT(InsideRooms(s.eye), 0.0f) << "the eye outside the rooms at t=" << s.t;
            EXPECT_TRUE(s.eye.z > 0.0f && s.eye.z < kRoomHeight) << "t=" << s.t;
            float y = 0.0f;
            if (CrossesX(s.eye, s.lookAt, 0.0f, y))
            {
                EXPECT_LT(std::fabs(y), kDoorHalfWidth) << "the eye behind the wall between the rooms at t=" << s.t;
            }
        }
        if (pBefore)
        {
            float y = 0.0f;
            if (CrossesX(pBefore->base, p, 0.0f, y))
            {
                EXPECT_LT(std::fabs(y), kDoorHalfWidth) << "the base through the wall between the rooms at t=" << s.t;
            }
            if (CrossesX(pBefore->base, p, Glass::kX, y))
            {
                EXPECT_TRUE(y < Glass::kY0 || y > Glass::kY1) << "the base through the pane at t=" << s.t;
            }
        }
        const bool bRoom1 = p.x > 0.0f;
        nearer(bRoom1 ? kSouth1 : kSouth0, p.y + kRoomHalfWidth);
        nearer(bRoom1 ? kNorth1 : kNorth0, kRoomHalfWidth - p.y);
        nearer(bRoom1 ? kEast1 : kEnd0, kRoomLength - std::fabs(p.x));
        if (std::fabs(p.y) > kDoorHalfWidth)
            nearer(bRoom1 ? kMiddleFrom1 : kMiddleFrom0, std::fabs(p.x));
        if (p.y > Glass::kY0 && p.y < Glass::kY1 && p.x > Glass::kX)
            nearer(kPane, p.x - Glass::kX);
        pBefore = &s;
    }
    // Up against each: within a stride of it, the next stride refused.
    const float kUpAgainst = SampleAnimProject::kRunSpeed * SampleAnimProject::kRunDuration;
    const char* const names[kSurfaces] = {"room 1's south wall",  "room 1's east wall", "room 1's north wall",
                                          "the middle wall from room 1", "room 0's south wall", "room 0's end wall",
                                          "room 0's north wall", "the middle wall from room 0", "the pane"};
    for (int i = 0; i < kSurfaces; ++i)
    {
        EXPECT_LT(nearest[i], kUpAgainst) << names[i];
    }
}
