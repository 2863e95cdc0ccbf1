#pragma once
// The sample animation project, "AnimProject.vkf" in the projects folder, written at version 140
// (the newest before call-and-response sets, which this build cannot read yet) with the
// skeletons' own Serialize. It holds
// two skeletons. The first, "Sample", serves actors: four bones (a root at the hips, kCentreHeight
// above the actor's base, where the movement modes take the character's centre; a body from the
// hips up; a head; the feet on the ground below the root, flagged to drop the character's shadow),
// one bone set with their reference poses (the root's stands the bones' y up the world's z), two
// anchor points (one on the body, the feet on the ground below the root), one mesh set
// (SampleCharacter.h), one
// controller map (one zone: the stick pushed past half way in any direction, with a turn rate),
// and three animations in the skeleton's own animation folder of the sample pack:
//   - "idle.anm", looping, 1.5 seconds, the body swaying (a turn about its z axis out and back),
//     with an anchor event at 0 and at 0.75 seconds;
//   - "run.anm", looping, 0.5 seconds (one stride), the root moving forward (the actor's heading,
//     -y) at kRunSpeed, with an anchor event at 0, where the root stands over the actor's base:
//     turns taken there pivot on the feet (a turn pivots on where the event says the animation
//     holds the feet, its anchor position, which every event here leaves at the base's origin);
//   - "jump.anm", played once, 0.8 seconds, the root rising kJumpHeight and landing at
//     kJumpLand, with an anchor event to enter at 0 and one at the landing.
// Every anchor event is on the feet; those that are transition points have a window of 0.1
// seconds. Three animation states play them:
//   0 "stand" (the idle; initial, and the state dynamic movement resumes in): to "jump" on a
//     press, to "run" while the stick is in the zone, else to itself (a midblend);
//   1 "run" (the run; an Upright movement mode steering by map 0, whose tuning item holds the
//     follow camera's pitch level over open floor and at the walls): to "jump" on a press, to
//     itself (a midblend) while the stick is in the zone, else to "stand";
//   2 "jump" (the jump): to "stand" at the landing.
// Entering "run" asks the stick zone, entering "jump" a press of the jump button. The AI section
// says how the AI drives the character: "stand" (and "jump") is the stationary macro state,
// "run" the slowest moving one, reached by the run zone at the run's speed; one skeleton set
// with those speeds, the run's stick methods, a jump from the run zone, and nine attributes on
// actor attribute bits from kFirstAIAttribute. The second
// skeleton, "MenuIcon", shows the menu's icons (SampleMenu.h); the third, "Camera", is the camera
// skeleton with a camera animation for each animation the character's states play, which names
// it (SampleCameraRig.h).

#include <string>

#include "Common/math/Vector.h"

class Archive;

namespace SampleAnimProject
{
constexpr int kSkeletons = 3; // the sample character's, the menu icons', the camera's
constexpr const char* kSkeletonName = "Sample";
constexpr unsigned short kVersion = 140;
constexpr unsigned kClassID = 1007; // actors
// The bones.
enum : short
{
    kRootBone,
    kBodyBone,
    kHeadBone,
    kFeetBone,
    kBones
};
constexpr float kCentreHeight = 100.0f; // the root (the hips) above the base
constexpr float kBodyLength = 60.0f;    // the head's bone above the body's (at the root)
constexpr int kSwayBone = kBodyBone;
constexpr int kFeetAnchor = 1;
constexpr float kSwayAngle = 0.2f;
constexpr float kAnchorWindow = 0.1f; // each transition point's window, and each transition's time

// The animations.
enum : short
{
    kIdleAnim,
    kRunAnim,
    kJumpAnim,
    kAnimations
};
constexpr const char* kAnimNames[kAnimations] = {"idle.anm", "run.anm", "jump.anm"};
constexpr const char* kIdleName = kAnimNames[kIdleAnim];
constexpr float kIdleDuration = 1.5f;
constexpr float kAnchorTimes[] = {0.0f, 0.75f}; // the idle's
constexpr float kRunDuration = 0.5f;
constexpr float kRunSpeed = 400.0f; // world units a second along the heading
constexpr float kJumpDuration = 0.8f;
constexpr float kJumpTop = 0.3f;    // the root highest
constexpr float kJumpLand = 0.6f;   // the root back down: the landing's transition point
constexpr float kJumpHeight = 50.0f;

// The states, and the transitions' order in each.
enum : int
{
    kStandState,
    kRunState,
    kJumpState,
    kStates
};
constexpr int kStandToJump = 0, kStandToRun = 1, kStandAgain = 2;
constexpr int kRunToJump = 0, kRunAgain = 1, kRunToStand = 2;
constexpr int kJumpToStand = 0;

// Controller map 0's one zone (number 1): every direction, from half way out to the rim.
constexpr int kControllerMap = 0;
constexpr signed char kRunZone = 1;
constexpr float kRunZoneRadius = 0.5f;
constexpr float kTurnRate = 2.0f;       // radians a second, the stick full to the side
constexpr unsigned kJumpButton = 0x4;   // the command bit the pad's A button gives
constexpr unsigned char kJumpCommandBit = 2; // its number, AI input command 1 in the game file

// The AI's states of the skeleton and their macro states.
enum : int
{
    kAIStand,
    kAIRun,
    kAIStates
};
constexpr unsigned char kStandMacroState = 3; // stationary
constexpr unsigned char kRunMacroState = 2;   // the slowest moving state
constexpr int kFirstAIAttribute = 8;          // the actor attribute bit of AI attribute 0

// Where the root stands in the base's frame when the animations leave it still.
inline const Vector3 kRootAt(0.0f, 0.0f, kCentreHeight);

// Makes the skeleton in Skeletons (which must be empty) and the resource trees it names.
bool Build();
// The project's payload, from the skeletons Build made.
void WriteProject(Archive& ar);
// Animation iAnim's chunk, written with the animation's own Serialize.
void WriteAnimation(Archive& ar, int iAnim);
// The pack folder the animations lie in.
std::string AnimFolder();
}
