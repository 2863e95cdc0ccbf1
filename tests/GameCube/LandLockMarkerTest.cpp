// The player's lock-on laid on a point of land in the sample level: the character, standing in
// room 1 as the level starts, holds the lock-on button and lets go, locked onto the wall its aim
// met; its marker (a projector laying a ring, and motes) shows from the moment the aim finds it.
// The projector is an orthographic light along the wall's normal whose square, twice its radius
// across, falls on every surface of the locked point's room that the square's prism meets, at any
// depth: the ring shows on the locked wall about the point, and nowhere but in that prism. Every
// frame is compared with the frame the same run draws with the projector taken out of the scene:
// a pixel that differs must look through the prism within the locked point's room, and pixels
// about the point differ. The aim carried from one room into the other while the marker shows
// takes the projector into the point's room: that room alone lists it among its lights.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Common/render/Light.h"
#include "Common/scene/SceneGraphRoot.h"
#include "Common/scene/SceneNode.h"
#include "Console/DEMO.h"
#include "tests/GameCube/GXBackEndTestSupport.h"
#include "tests/GameCube/TraceViewSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/PadScript.h"
#include "tools/sampledata/SampleLevel.h"

namespace landlock
{
namespace fs = std::filesystem;

// Slack for the view rebuilt from the camera's trace line: the prism and the room grow by this.
constexpr float kSlack = 20.0f;

// A frame's view and the projector as it was drawn.
struct Drawn
{
    CameraView view;
    Vector3 at, u, v, depth; // the projector's place, its X and Z (the square's sides) and its Y
    float half = 0.0f;       // half the side of the projected square (the beam's radius)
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

void Write(std::ostream& out, const Vector3& v)
{
    out << ' ' << v.x << ' ' << v.y << ' ' << v.z;
}

void Read(std::istream& in, Vector3& v)
{
    in >> v.x >> v.y >> v.z;
}

// Runs the game on the pad script in a child process, writing its frames into the folder; with the
// projector shown, each frame drawn with it is described in the file, one line a frame (the
// frame, the camera's view, the projector's place, axes and half side); without it, the projector
// is taken out of the scene after every step. Returns the child's id.
pid_t RunInChild(const std::string& pad, int frames, const fs::path& folder, bool bProjector, const std::string& drawn)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    ActorTraceRunner runner;
    std::ofstream out(drawn);
    out.precision(9);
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
                const Matrix3& m = *projector->Matrices();
                out << shown - 1;
                for (const Vector3& v : {view.eye, view.lookAt, m.GetTranslation(), m.GetColumn(0), m.GetColumn(2),
                                         m.GetColumn(1)})
                    Write(out, v);
                out << ' ' << view.fov << ' ' << projector->spotOuter << '\n';
            }
        }
        if (!bProjector && projector)
            projector->RemoveFromScene(false);
    };
    const bool bRan = runner.Run({"--level", "sample.gcx", "--pad", pad, "--fixed-step=0.1", "--frames",
                                  std::to_string(frames), "--frames-out", folder.string()}) &&
                      !runner.Failure();
    out.close();
    _exit(bRan ? 0 : 1);
}

bool Finished(pid_t child)
{
    int status = -1;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::map<int, Drawn> ReadDrawn(const std::string& file)
{
    std::map<int, Drawn> drawn;
    std::ifstream in(file);
    for (int frame; in >> frame;)
    {
        Drawn& d = drawn[frame];
        for (Vector3* p : {&d.view.eye, &d.view.lookAt, &d.at, &d.u, &d.v, &d.depth})
            Read(in, *p);
        in >> d.view.fov >> d.half;
    }
    return drawn;
}

// The direction from the eye through the middle of a pixel of the view (level, no roll, as
// InView sees it).
Vector3 EyeRay(const CameraView& v, int x, int y)
{
    const Vector3 ahead = (v.lookAt - v.eye).GetNormalised();
    const Vector3 right = ahead.CrossProduct(Vector3(0.0f, 0.0f, 1.0f)).GetNormalised();
    const Vector3 up = right.CrossProduct(ahead);
    const float t = std::tan(0.5f * v.fov);
    const float sx = 2.0f * (float(x) + 0.5f) / DEMO_FB_WIDTH - 1.0f;
    const float sy = 1.0f - 2.0f * (float(y) + 0.5f) / DEMO_FB_HEIGHT;
    return ahead + right * (sx * t) + up * (sy * t * DEMO_FB_HEIGHT / DEMO_FB_WIDTH);
}

// Narrows [t0, t1] to the stretch of the ray (from o along d) whose points p have (p - c) . axis
// between -half and half.
void Slab(const Vector3& o, const Vector3& d, const Vector3& c, const Vector3& axis, float half, float& t0, float& t1)
{
    const float start = (o - c).DotProduct(axis), rate = d.DotProduct(axis);
    if (std::fabs(rate) < 1e-9f)
    {
        if (std::fabs(start) > half)
            t1 = -1.0f;
        return;
    }
    const float a = (-half - start) / rate, b = (half - start) / rate;
    t0 = std::max(t0, std::min(a, b));
    t1 = std::min(t1, std::max(a, b));
}

// The sample room (its box) that holds a point.
AxisAlignedBoundingBox RoomOf(const Vector3& p)
{
    const float x0 = p.x < 0.0f ? -SampleLevel::kRoomLength : 0.0f;
    return {Vector3(x0, -SampleLevel::kRoomHalfWidth, 0.0f),
            Vector3(x0 + SampleLevel::kRoomLength, SampleLevel::kRoomHalfWidth, SampleLevel::kRoomHeight)};
}

// Whether the pixel looks through the projector's prism where it crosses the room of the locked
// point (the room on the side the wall faces, the side the projector shines into).
bool ThroughPrism(const Drawn& d, int x, int y)
{
    const Vector3 ray = EyeRay(d.view, x, y);
    const AxisAlignedBoundingBox room = RoomOf(d.at - d.depth);
    float t0 = 0.0f, t1 = 1e9f;
    Slab(d.view.eye, ray, d.at, d.u, d.half + kSlack, t0, t1);
    Slab(d.view.eye, ray, d.at, d.v, d.half + kSlack, t0, t1);
    for (int axis = 0; axis < 3; ++axis)
    {
        Vector3 unit(0.0f, 0.0f, 0.0f);
        unit[axis] = 1.0f;
        const float middle = 0.5f * (room.m_vecMin[axis] + room.m_vecMax[axis]);
        const float half = 0.5f * (room.m_vecMax[axis] - room.m_vecMin[axis]);
        Slab(d.view.eye, ray, unit * middle, unit, half + kSlack, t0, t1);
    }
    return t0 <= t1;
}

// Whether the pixel looks at the locked wall within the projected square about the point.
bool AboutThePoint(const Drawn& d, int x, int y)
{
    const Vector3 ray = EyeRay(d.view, x, y);
    const float rate = ray.DotProduct(d.depth);
    if (std::fabs(rate) < 1e-6f)
        return false;
    const float t = (d.at - d.view.eye).DotProduct(d.depth) / rate;
    const Vector3 offset = d.view.eye + ray * t - d.at;
    return t > 0.0f && std::fabs(offset.DotProduct(d.u)) <= d.half && std::fabs(offset.DotProduct(d.v)) <= d.half;
}

struct Case
{
    const char* m_pszName;
    const char* m_pszPad;
    int m_nFrames;
};

// The lock-on button held from frame 10, at 10 frames a second: with the stick at rest the aim
// meets the south wall ahead; turned right for a second it meets the shared wall beside the
// doorway, and the character then stands and runs a second toward the pool.
const Case kCases[] = {
    {"ahead", "frame 0 port 0 buttons 0 stick 0 0 cstick 0 0\n"
              "frame 10 port 0 buttons 0x200 stick 0 0 cstick 0 0\n"
              "frame 25 port 0 buttons 0 stick 0 0 cstick 0 0\n"
              "end 41\n",
     40},
    {"right", "frame 0 port 0 buttons 0 stick 0 0 cstick 0 0\n"
              "frame 10 port 0 buttons 0x200 stick 0 0 cstick 0 0\n"
              "frame 12 port 0 buttons 0x200 stick 40 0 cstick 0 0\n"
              "frame 22 port 0 buttons 0x200 stick 0 0 cstick 0 0\n"
              "frame 26 port 0 buttons 0 stick 0 0 cstick 0 0\n"
              "frame 50 port 0 buttons 0 stick 0 60 cstick 0 0\n"
              "frame 60 port 0 buttons 0 stick 0 0 cstick 0 0\n"
              "end 71\n",
     70},
};
}

TEST(LandLockMarker, TheRingFallsAboutThePointWithinItsPrism)
{
    using namespace landlock;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_pszName);
        const std::string pad = WritePadScript(c.m_pszPad);
        const std::string name = std::string("land-lock-") + c.m_pszName;
        const fs::path with = name + "-with", without = name + "-without";
        fs::remove_all(with);
        fs::remove_all(without);
        const pid_t a = RunInChild(pad, c.m_nFrames, with, true, name + "-drawn");
        const pid_t b = RunInChild(pad, c.m_nFrames, without, false, name + "-unused");
        ASSERT_TRUE(Finished(a));
        ASSERT_TRUE(Finished(b));

        const std::map<int, Drawn> drawn = ReadDrawn(name + "-drawn");
        // The aim found the wall while the button was held and the character stayed locked onto it.
        ASSERT_TRUE(drawn.count(20) && drawn.count(c.m_nFrames - 1));
        int framesAbout = 0;
        for (int i = 0; i < c.m_nFrames; ++i)
        {
            char file[32];
            std::snprintf(file, sizeof file, "frame%05d.png", i);
            std::vector<std::uint8_t> shown, hidden;
            ASSERT_TRUE(ReadFrameImage(with / file, shown)) << file;
            ASSERT_TRUE(ReadFrameImage(without / file, hidden)) << file;
            const auto d = drawn.find(i);
            int outside = 0, about = 0;
            for (int y = 0; y < DEMO_FB_HEIGHT; ++y)
                for (int x = 0; x < DEMO_FB_WIDTH; ++x)
                {
                    const std::size_t at = 3 * std::size_t(y * DEMO_FB_WIDTH + x);
                    if (std::equal(&shown[at], &shown[at + 3], &hidden[at]))
                        continue;
                    outside += d == drawn.end() || !ThroughPrism(d->second, x, y);
                    about += d != drawn.end() && AboutThePoint(d->second, x, y);
                }
            EXPECT_EQ(outside, 0) << "frame " << i;
            framesAbout += about >= 100;
        }
        // The ring shows about the point in most frames drawn with it (the character may stand
        // in front of it).
        EXPECT_GE(2 * framesAbout, int(drawn.size())) << framesAbout << " of " << drawn.size();
    }
}

namespace landlock
{
// The sample room (the index of its root) on the side of the locked surface the projector shines
// into.
u32 RoomIndex(Light& projector)
{
    const Matrix3& m = *projector.Matrices();
    return (m.GetTranslation() - m.GetColumn(1)).x < 0.0f ? 0u : 1u;
}

// The lock-on button held from frame 10, at 10 frames a second: the aim starts on the second
// room's south wall ahead, turns right along it, over the wall beside the doorway and through the
// doorway onto the first room's south wall, and is let go there; held again, it starts from that
// point and turns left back through the doorway onto the wall beside it and the second room's
// south wall, and is let go.
constexpr int kCrossingFrames = 60;
constexpr const char* kCrossingPad = "frame 0 port 0 buttons 0 stick 0 0 cstick 0 0\n"
                                     "frame 10 port 0 buttons 0x200 stick 0 0 cstick 0 0\n"
                                     "frame 12 port 0 buttons 0x200 stick 40 0 cstick 0 0\n"
                                     "frame 25 port 0 buttons 0x200 stick 0 0 cstick 0 0\n"
                                     "frame 27 port 0 buttons 0 stick 0 0 cstick 0 0\n"
                                     "frame 35 port 0 buttons 0x200 stick 0 0 cstick 0 0\n"
                                     "frame 37 port 0 buttons 0x200 stick -40 0 cstick 0 0\n"
                                     "frame 50 port 0 buttons 0x200 stick 0 0 cstick 0 0\n"
                                     "frame 52 port 0 buttons 0 stick 0 0 cstick 0 0\n"
                                     "end 61\n";
}

// The land marker's projector lights the room of the point it marks and no other, as the aim
// carries the point from one room into the other and back while the marker shows: after every
// step the projector, while it is in the scene, is filed under the point's room and listed among
// that room's lights alone, and out of the scene it is listed in neither (a room whose light list
// holds it draws the ring on its surfaces).
TEST(LandLockRoom, TheProjectorLightsTheRoomOfThePointAsTheAimCrossesTheDoorway)
{
    using namespace landlock;
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    Handle<Light> projector;
    int shown[SampleLevel::kRooms] = {}, wrong = 0, crossings = 0;
    u32 last = Scene::kNoRoot;
    runner.m_onStep = [&](Scene& scene) {
        if (Light* found = Projector(scene))
        {
            EXPECT_TRUE(projector.IsNull() || projector.Ptr() == found) << "a second projector";
            projector = Handle<Light>(found);
        }
        if (projector.IsNull())
            return;
        const bool bShown = projector->GetScene().IsValid();
        const u32 room = RoomIndex(*projector);
        if (bShown)
        {
            ++shown[room];
            crossings += last != Scene::kNoRoot && last != room;
            last = room;
            EXPECT_EQ(projector->SceneRootID(), MakeRootID(0, room)) << "frame " << DEMOGetFrameCount();
        }
        for (u32 r = 0; r < u32(SampleLevel::kRooms); ++r)
        {
            const bool bListed = scene.GetRoot(MakeRootID(0, r))->FindLight(projector);
            if (bListed != (bShown && r == room) && wrong++ == 0)
                ADD_FAILURE() << "frame " << DEMOGetFrameCount() << ": the projector "
                              << (bListed ? "lights" : "does not light") << " room " << r
                              << (bShown ? ", the point in room " : ", out of the scene; the point was in room ")
                              << room;
        }
    };
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--pad", WritePadScript(kCrossingPad), "--fixed-step=0.1",
                            "--frames", std::to_string(kCrossingFrames)}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet());
    EXPECT_EQ(wrong, 0) << "steps on which a room's lights held the projector wrongly";
    // The point lay in each room and passed from one into the other and back while shown.
    EXPECT_GT(shown[0], 0);
    EXPECT_GT(shown[1], 0);
    EXPECT_EQ(crossings, 2);
}
