// The player's lock-on laid on a point of land in the sample level: the character, standing as the
// level starts, holds the lock-on button with the stick at rest, so that the aim meets the room's
// south wall, and lets go; it stays locked onto that point, whose marker (a projector laying a ring
// on it, and motes) shows from the moment the aim finds it. The marker draws only about that point:
// every frame is the frame the same run draws with the projector taken out of the scene, except
// within the projector's reach of the point (the surfaces the light it projects adds to).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Common/render/Light.h"
#include "Console/DEMO.h"
#include "tests/GameCube/GXBackEndTestSupport.h"
#include "tests/GameCube/TraceViewSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/PadScript.h"

namespace landlock
{
namespace fs = std::filesystem;

constexpr int kFrames = 40;
// The lock-on button held from frame 10 to frame 24, at 10 frames a second.
const char* const kPad = "frame 0 port 0 buttons 0 stick 0 0 cstick 0 0\n"
                         "frame 10 port 0 buttons 0x200 stick 0 0 cstick 0 0\n"
                         "frame 25 port 0 buttons 0 stick 0 0 cstick 0 0\n"
                         "end 41\n";
// How far from the point of land the projector's ring reaches (its radius, 200, and a margin).
constexpr float kReach = 240.0f;

// A frame's rectangle in pixels, the right and bottom edges outside it.
struct Rect
{
    int x0, y0, x1, y1;
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The land marker's projector in the scene: the projected light, or null.
Light* Projector(Scene& scene)
{
    Light* found = nullptr;
    scene.ContainObjects(
        CLASSOF(Light),
        [](Handle<BaseTarget> target, const AxisAlignedBoundingBox*, void* pData) {
            auto* light = static_cast<Light*>(target.Ptr());
            if (light->flags.TestFlags(Light::Projected))
                *static_cast<Light**>(pData) = light;
            return Handle<BaseTarget>();
        },
        &found, nullptr);
    return found;
}

// Where the box of the reach about the point falls in the frame seen from the view: the whole
// frame when part of it lies behind the eye.
Rect ReachInFrame(const CameraView& view, const Vector3& point, float aspect)
{
    Rect r{DEMO_FB_WIDTH, DEMO_FB_HEIGHT, 0, 0};
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3 at = point + Vector3(corner & 1 ? kReach : -kReach, corner & 2 ? kReach : -kReach,
                                           corner & 4 ? kReach : -kReach);
        const Vector2 share = InView(view, at, aspect);
        if (share.x > 1e8f)
            return Rect{0, 0, DEMO_FB_WIDTH, DEMO_FB_HEIGHT};
        const int x = int(0.5f * (1.0f + share.x) * DEMO_FB_WIDTH), y = int(0.5f * (1.0f - share.y) * DEMO_FB_HEIGHT);
        r = Rect{std::min(r.x0, x - 1), std::min(r.y0, y - 1), std::max(r.x1, x + 2), std::max(r.y1, y + 2)};
    }
    return r;
}

// Runs the game on the pad script in a child process, writing its frames into the folder; with the
// projector shown, the reach of each frame drawn with it is written to the file, one line a frame
// ("frame x0 y0 x1 y1"); without it, the projector is taken out of the scene after every step.
// Returns the child's id.
pid_t RunInChild(const std::string& pad, const fs::path& frames, bool bProjector, const std::string& reaches)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    ActorTraceRunner runner;
    std::ofstream out(reaches);
    unsigned shown = 0;
    runner.m_onStep = [&](Scene& scene) {
        Light* projector = Projector(scene);
        // A step that presented a frame: the frame before the count was drawn from the camera's
        // last view.
        if (DEMOGetFrameCount() != shown)
        {
            shown = DEMOGetFrameCount();
            CameraView view;
            int step = -1;
            for (auto line = runner.Lines().rbegin(); line != runner.Lines().rend(); ++line)
                if (ActorTraceRunner::IsCameraLine(*line) && ParseCamera(*line, step, view))
                    break;
            if (projector && step >= 0)
            {
                const Rect r = ReachInFrame(view, projector->Position(), Transformer::windowAspect);
                out << shown - 1 << ' ' << r.x0 << ' ' << r.y0 << ' ' << r.x1 << ' ' << r.y1 << '\n';
            }
        }
        if (!bProjector && projector)
            projector->RemoveFromScene(false);
    };
    const bool bRan = runner.Run({"--level", "sample.gcx", "--pad", pad, "--fixed-step=0.1", "--frames",
                                  std::to_string(kFrames), "--frames-out", frames.string()}) &&
                      !runner.Failure();
    out.close();
    _exit(bRan ? 0 : 1);
}

bool Finished(pid_t child)
{
    int status = -1;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}

TEST(LandLockMarker, TheMarkerDrawsOnlyAboutThePointOfLand)
{
    using namespace landlock;
    const std::string pad = WritePadScript(kPad);
    const fs::path with = "land-lock-with", without = "land-lock-without";
    fs::remove_all(with);
    fs::remove_all(without);
    const pid_t a = RunInChild(pad, with, true, "land-lock-reaches");
    const pid_t b = RunInChild(pad, without, false, "land-lock-unused");
    ASSERT_TRUE(Finished(a));
    ASSERT_TRUE(Finished(b));

    std::map<int, Rect> reaches;
    std::ifstream in("land-lock-reaches");
    for (int frame; in >> frame;)
        in >> reaches[frame].x0 >> reaches[frame].y0 >> reaches[frame].x1 >> reaches[frame].y1;
    // The aim found the wall while the button was held and the character stayed locked onto it.
    EXPECT_TRUE(reaches.count(20) && reaches.count(kFrames - 1));

    for (int i = 0; i < kFrames; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame%05d.png", i);
        std::vector<std::uint8_t> shown, hidden;
        ASSERT_TRUE(ReadFrameImage(with / name, shown)) << name;
        ASSERT_TRUE(ReadFrameImage(without / name, hidden)) << name;
        const Rect reach = reaches.count(i) ? reaches[i] : Rect{0, 0, 0, 0};
        int outside = 0;
        for (int y = 0; y < DEMO_FB_HEIGHT; ++y)
            for (int x = 0; x < DEMO_FB_WIDTH; ++x)
            {
                const std::size_t at = 3 * std::size_t(y * DEMO_FB_WIDTH + x);
                outside += !reach.Holds(x, y) && !std::equal(&shown[at], &shown[at + 3], &hidden[at]);
            }
        EXPECT_EQ(outside, 0) << "frame " << i;
    }
}
