// The player's lock-on in the sample level: the game run in this process as `vek --level
// sample.gcx --pad tests/data/GameCube/PlayerLock.pad --fixed-step=0.1` runs it, through the actor
// trace. The character stands facing the post ahead of it to its left, carrying the prop on its
// body bone; the pad holds the lock-on button, turns the aim onto the post and lets go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/manipulate/PlayerLockonController.h"
#include "Common/render/Light.h"
#include "Common/render/Transformer.h"
#include "Common/scene/Camera.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/GameCube/GXBackEndTestSupport.h"
#include "tests/GameCube/TraceViewSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/PadScript.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleLevel.h"

namespace playerlock
{
// The pad script's length and when its frames reach the level's clock: the button down (frame 5)
// and up again (frame 28), the stick pushed left between (frames 12 to 24).
constexpr int kFrames = 40;
constexpr float kHeld = 0.5f;
constexpr float kLetGo = 2.7f;
constexpr float kTurnFrom = 1.1f, kTurnTo = 2.35f;

struct Step
{
    float t = 0.0f;
    std::string lockon, carries;
    Vector3 base;
    int mode = -1;
    Vector3 lookAt, eye;
    float blend = 1.0f, fov = 0.0f;
};

bool ParseActor(const std::string& line, int& step, Step& s)
{
    char lockon[64] = {}, carries[96] = {};
    const std::size_t at = line.find(" lockon="), base = line.find(" base=");
    const bool bRead = at != std::string::npos && base != std::string::npos &&
                       std::sscanf(line.c_str(), "%d t=%g", &step, &s.t) == 2 &&
                       std::sscanf(line.c_str() + base, " base=%g,%g,%g", &s.base.x, &s.base.y, &s.base.z) == 3 &&
                       std::sscanf(line.c_str() + at, " lockon=%63s carries=%95s", lockon, carries) == 2;
    s.lockon = lockon, s.carries = carries;
    return bRead;
}

bool ParseCamera(const std::string& line, int& step, Step& s)
{
    return std::sscanf(line.c_str(), "camera %d t=%*g mode=%d lookat=%g,%g,%g eye=%g,%g,%g zoom=%*g blend=%g fov=%g",
                       &step, &s.mode, &s.lookAt.x, &s.lookAt.y, &s.lookAt.z, &s.eye.x, &s.eye.y, &s.eye.z, &s.blend,
                       &s.fov) == 10;
}

float Yaw(const Step& s)
{
    const Vector3 d = s.lookAt - s.eye;
    return std::atan2(d.x, -d.y);
}

// While the button is held the camera aims (mode 9) and the stick turns the aim toward the post;
// once it is let go the camera follows again (mode 10) and the post is the character's lock-on
// target. Every step the prop hangs from the character's body bone at its offset. Out of the
// aim the character covers less than half the frame's height.
TEST(PlayerLock, TheAimTurnsOntoThePostAndTheCharacterLocksOntoIt)
{
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    std::map<int, Step> steps;
    std::size_t read = 0;
    int checkedProp = 0;
    float aspect = 1.0f;
    runner.m_onStep = [&](Scene& scene) {
        for (; read < runner.Lines().size(); ++read)
        {
            const std::string& line = runner.Lines()[read];
            int n = -1;
            Step s;
            if (ActorTraceRunner::IsCameraLine(line))
            {
                ASSERT_TRUE(ParseCamera(line, n, s)) << line;
                steps[n].mode = s.mode, steps[n].lookAt = s.lookAt, steps[n].eye = s.eye;
                steps[n].blend = s.blend, steps[n].fov = s.fov;
            }
            else if (ActorTraceRunner::IsActorLine(line))
            {
                ASSERT_TRUE(ParseActor(line, n, s)) << line;
                steps[n].t = s.t, steps[n].lockon = s.lockon, steps[n].carries = s.carries, steps[n].base = s.base;
            }
        }
        aspect = Transformer::windowAspect;
        // The prop against the bone of the character's matrices as they stand.
        Handle<BaseTarget> found = scene.FindObject(SampleLevel::Identity(0x43485253, 0)); // "CHRS"
        Handle<Actor> character;
        character = found;
        ASSERT_TRUE(character.IsValid());
        const Handle<ControlledObject> child = character->GetChild(0);
        ASSERT_TRUE(child.IsValid() && child->IsA(CLASSOF(BaseObject)));
        const Matrix3* pMatrices = character->Matrices();
        ASSERT_NE(pMatrices, nullptr);
        Matrix3 frame = pMatrices[SampleLevel::Post::kPropBone];
        frame.RemoveScale();
        frame.Translate(SampleLevel::Post::kPropOffset.Pos);
        const Vector3 at = static_cast<BaseObject&>(*child).Transform().Pos;
        EXPECT_LT((at - frame.GetTranslation()).Length(), 1e-3f) << "step " << checkedProp;
        ++checkedProp;
    };
    const std::string pad = TestDataFolder().string() + "/GameCube/PlayerLock.pad";
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--pad", pad, "--frames", std::to_string(kFrames),
                            "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << dialogs.Texts().front();
    ASSERT_GT(steps.size(), std::size_t(2 * kFrames));
    EXPECT_GE(checkedProp, kFrames - 1);

    const std::string post = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::Post::kTag, 0));
    float yawBefore = 0.0f, yawAfter = 0.0f;
    for (const auto& [n, s] : steps)
    {
        EXPECT_NE(s.carries, "-") << "step " << n;
        // The button's press and release reach the controller within the frame after.
        if (s.t > kHeld + 0.15f && s.t < kLetGo)
        {
            EXPECT_EQ(s.mode, Camera::MODE_LOCK_ON) << "step " << n;
            if (s.t <= kTurnFrom)
                yawBefore = Yaw(s);
            if (s.t >= kTurnTo)
                yawAfter = Yaw(s);
        }
        if (s.t > kLetGo + 0.15f)
        {
            EXPECT_EQ(s.mode, Camera::MODE_FOLLOW) << "step " << n;
            EXPECT_EQ(s.lockon, post) << "step " << n;
        }
        if (s.t < kHeld)
        {
            EXPECT_EQ(s.lockon, "-") << "step " << n;
        }
        // The camera never passes close behind the character: but in the aim, from its eyes,
        // the character stays below half the frame's height.
        if (s.mode != Camera::MODE_LOCK_ON || s.blend < 1.0f)
        {
            const CameraView view{s.mode, s.lookAt, s.eye, 0.0f, s.blend, s.fov};
            EXPECT_LT(ShareOfFrame(view, s.base, aspect), 0.5f) << "step " << n;
        }
    }
    EXPECT_GT(yawAfter - yawBefore, 0.2f) << "the aim turned left";
}
} // namespace playerlock

// The aim turned up, the character locks onto a point high on the far wall or the ceiling. Once
// the button is let go the camera follows again, tilted toward the target no more than keeps its
// eye above the floor: the character covers less than half the frame's height.
TEST(PlayerLockOverhead, TheCameraKeepsItsDistanceFromTheCharacter)
{
    DialogRecorder dialogs;
    ActorTraceRunner runner;
    float aspect = 1.0f;
    runner.m_onStep = [&aspect](Scene&) { aspect = Transformer::windowAspect; };
    const std::string pad = WritePadScript("frame 0 port 0 buttons 0 stick 0 0 cstick 0 0\n"
                                           "frame 5 port 0 buttons 200 stick 0 0 cstick 0 0\n"
                                           "frame 8 port 0 buttons 200 stick 0 -64 cstick 0 0\n"
                                           "frame 20 port 0 buttons 200 stick 0 0 cstick 0 0\n"
                                           "frame 24 port 0 buttons 0 stick 0 0 cstick 0 0\n"
                                           "end 40\n");
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--pad", pad, "--frames", "40", "--fixed-step=0.1"}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << dialogs.Texts().front();
    // Locked onto a point of land overhead, the follow camera tilts up toward it.
    float tilt = 0.0f;
    for (const std::string& line : runner.Lines())
    {
        CameraView v;
        int n = -1;
        if (ActorTraceRunner::IsCameraLine(line) && ParseCamera(line, n, v) && v.mode == Camera::MODE_FOLLOW)
        {
            const Vector3 d = v.lookAt - v.eye;
            tilt = std::max(tilt, std::atan2(d.z, std::hypot(d.x, d.y)));
        }
    }
    EXPECT_GT(tilt, 0.1f) << "the camera never looks up toward the lock-on";
    const std::string character = ActorTraceRunner::GuidText(SampleLevel::Identity(SampleLevel::kCharacterTag, 0));
    const auto [share, step] = LargestShareOfFrame(runner.Lines(), character, aspect);
    ASSERT_GE(step, 0) << "the camera never follows";
    EXPECT_LT(share, 0.5f) << "step " << step;
}

namespace playerlockclose
{
namespace fs = std::filesystem;

constexpr int kFrames = 90; // PlayerLockClose.pad's length
// The most of a frame that may be near white: the flare on the post is a small glow.
constexpr float kMostWhite = 0.2f;

// The share of a frame's pixels that are near white.
float WhiteShare(const std::vector<std::uint8_t>& rgb)
{
    std::size_t white = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (rgb[i] > 0xE0 && rgb[i + 1] > 0xE0 && rgb[i + 2] > 0xE0)
            ++white;
    return float(white) / float(rgb.size() / 3);
}

// How near the eye the entity marker's flare stands while the camera aims from the character's
// eyes with the flare shown; a large value when it never does.
float FlareFromEye(Scene& scene)
{
    Handle<Actor> character;
    character = scene.FindObject(SampleLevel::Identity(SampleLevel::kCharacterTag, 0));
    const Handle<Camera> camera = scene.GetActiveCamera();
    if (character.IsNull() || camera.IsNull() || camera->m_nMode != Camera::MODE_LOCK_ON)
        return 1e9f;
    const Handle<BaseController> c = character->GetController(CLASS_PLAYER_LOCKON_CONTROLLER);
    if (c.IsNull())
        return 1e9f;
    const PlayerLockonController& lock = static_cast<PlayerLockonController&>(*c);
    if (!lock.m_bEntityMarkerShown || lock.m_hEntityMarker.IsNull())
        return 1e9f;
    return (lock.m_hEntityMarker->Position() - camera->m_aMatrices[1].GetTranslation()).Length();
}
} // namespace playerlockclose

// Locked onto the post, the character runs up against it and aims again from its eyes, the post
// still chosen: the flare that marks it stands between the eye and the post, nearer the eye than
// its own size. It stays a glow on the post: no frame of the run is mostly white.
TEST(PlayerLockClose, TheFlareOnThePostLeavesTheAimViewSeen)
{
    using namespace playerlockclose;
    DialogRecorder dialogs;
    const fs::path frames = "player-lock-close-frames";
    fs::remove_all(frames);
    ActorTraceRunner runner;
    float nearest = 1e9f;
    runner.m_onStep = [&nearest](Scene& scene) { nearest = std::min(nearest, FlareFromEye(scene)); };
    const std::string pad = TestDataFolder().string() + "/GameCube/PlayerLockClose.pad";
    ASSERT_TRUE(runner.Run({"--level", "sample.gcx", "--pad", pad, "--frames", std::to_string(kFrames),
                            "--fixed-step=0.1", "--frames-out", frames.string()}));
    EXPECT_EQ(runner.Failure(), nullptr);
    EXPECT_TRUE(dialogs.Quiet()) << dialogs.Texts().front();
    EXPECT_LT(nearest, PlayerLockonController::sm_Tuning.m_fFlareRadius) << "the aim never looked from beside the post";
    int read = 0;
    for (int n = 0; n < kFrames; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame%05d.png", n);
        std::vector<std::uint8_t> rgb;
        if (!ReadFrameImage(frames / name, rgb))
            continue;
        ++read;
        EXPECT_LT(WhiteShare(rgb), kMostWhite) << name;
    }
    EXPECT_EQ(read, kFrames);
    fs::remove_all(frames);
}
