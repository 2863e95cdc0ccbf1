// The room the following camera is filed in, through the actor trace: the game run as vek runs it,
// in a child process. The scene draws the view from the camera's room, reaching the other room only
// through the doorway, so the camera must be filed in the room that holds its eye.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/scene/Camera.h"
#include "Common/scene/SceneNode.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/GameCube/TraceViewSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/ChildRun.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleLevel.h"

namespace cameraroom
{
// Nearer than this to the wall between the rooms the eye may be taken for either room's.
constexpr float kOnTheWall = 1.0f;

struct Case
{
    const char* m_pszName;
    const char* m_pszLevel;
    const char* m_pszPad; // in the test data folder
    const char* m_pszStep;
    int m_nFrames;
};

// The wade runs through the doorway and back with the camera behind the character; the arena's
// long play swings the camera round through the doorway as the character turns.
const Case kCases[] = {
    {"wade", SampleLevel::kName, "Wade.pad", "--fixed-step=0.1", 178},
    {"arena", SampleLevel::kArenaName, "ArenaLongPlay.pad", "--fixed-step", 812},
};

// The room (the index of its root) that holds a point off the wall between the rooms.
u32 RoomOf(const Vector3& p)
{
    return p.x < 0.0f ? 0u : 1u;
}

// The run of a case: a line for each step after which the camera was filed in another room than
// its eye's or the eye lay outside the rooms, then the count of steps on which the eye was in
// the other room than the character. False when the game could not run or failed.
bool RunCase(const Case& c, std::vector<std::string>& lines)
{
    ActorTraceRunner runner;
    int beyond = 0;
    float last = -1.0f;
    runner.m_onStep = [&](Scene& scene) {
        const Handle<Camera> camera = scene.GetActiveCamera();
        BaseObject* target = camera.IsValid() ? camera->MainTarget() : nullptr;
        // Once a step (the hook comes again while the game draws).
        if (!target || scene.m_fTotalTime == last)
            return;
        last = scene.m_fTotalTime;
        const Vector3 eye = camera->m_aMatrices[1].GetTranslation();
        char text[200];
        if (InsideRooms(eye) <= 0.0f)
        {
            std::snprintf(text, sizeof text, "t=%g: the eye (%g, %g, %g) outside the rooms", double(scene.m_fTotalTime),
                          double(eye.x), double(eye.y), double(eye.z));
            lines.push_back(text);
        }
        if (std::fabs(eye.x) < kOnTheWall)
            return;
        const u32 room = RoomOf(eye);
        beyond += room != RoomOf(target->Center());
        if (u32(camera->SceneRootID()) == MakeRootID(0, room))
            return;
        std::snprintf(text, sizeof text, "t=%g: the eye (%g, %g, %g) in room %u, the camera filed under root %x",
                      double(scene.m_fTotalTime), double(eye.x), double(eye.y), double(eye.z), unsigned(room),
                      unsigned(camera->SceneRootID()));
        lines.push_back(text);
    };
    const std::string pad = TestDataFolder().string() + "/GameCube/" + c.m_pszPad;
    const bool bRan = runner.Run({"--level", c.m_pszLevel, "--pad", pad, c.m_pszStep, "--frames",
                                  std::to_string(c.m_nFrames)}) &&
                      !runner.Failure();
    lines.push_back(std::to_string(beyond));
    return bRan;
}
}

// After every step the camera is filed in the room that holds its eye, and the eye lies inside the
// rooms; in each run the eye passes into the room the character is not in. Each run is a child
// process's (the game runs once a process).
TEST(CameraRoom, TheCameraIsFiledInTheRoomOfItsEye)
{
    using namespace cameraroom;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_pszName);
        const std::string file = std::string("camera-room-") + c.m_pszName;
        const std::vector<std::string> lines =
            LinesOfAChildRun(file.c_str(), [&c](std::vector<std::string>& out) { return RunCase(c, out); });
        ASSERT_FALSE(lines.empty()) << "the run failed";
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            ADD_FAILURE() << lines[i];
        EXPECT_GT(std::stoi(lines.back()), 0) << "the eye never passed into the other room than the character's";
    }
}
