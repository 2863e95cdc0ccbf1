#pragma once
// The sample animation project, "AnimProject.vkf" in the projects folder, written at version 157,
// the newest, with the skeletons' own Serialize. It holds
// four skeletons. The first, "Sample", serves actors: five bones (a root at the hips,
// kCentreHeight above the actor's base, where the movement modes take the character's centre; a
// body from the hips up; a head; the feet on the ground below the root, flagged to drop the
// character's shadow; the eyes on the front of the head, the look-at bone, turned back from the
// bones' upright frame to the actor's so that the lock-on's aim starts along the gaze), one bone set with their reference poses (the root's stands the bones' y up
// the world's z), two anchor points (one on the body, the feet on the ground below the root), one
// mesh set (SampleCharacter.h), one controller map (zone 1: the stick pushed to its rim in any
// direction, with a turn rate; zone 2: that ring's forward half; zone 3: the stick pushed part
// way, ahead; zone 4: the same ring to the sides and behind), one path box (the body, about the
// root) and these animations
// in the skeleton's own animation folder of the sample pack:
//   - "idle.anm", looping, 1.5 seconds, the body swaying (a turn about its z axis out and back),
//     with an anchor event at 0 and at 0.75 seconds;
//   - "run.anm", looping, 0.5 seconds (one stride), the root moving forward (the actor's heading,
//     -y) at kRunSpeed, with an anchor event at 0, where the root stands over the actor's base:
//     turns taken there pivot on the feet (a turn pivots on where the event says the animation
//     holds the feet, its anchor position, which every event here leaves at the base's origin);
//   - "jump.anm", the take-off, played once: the root crouches and rises again by kTakeOff, its
//     transition point, where the character leaves the ground;
//   - "flight.anm", the flight, a loop of one anchor event, kFlightPeriod long, whose blend
//     animations on axis 0, "rise.anm" (the negative side) and "fall.anm" (the positive), turn
//     the root back upright against the flight's climb or fall: the flight's direction pitches
//     the character's base along its path, and the blend weights follow that pitch;
//   - "land.anm", played once: the root dips as the feet meet the floor and rises by kLandDone.
//   - "attack.anm" and "block.anm", played once: the root lunges forward and back, or crouches and
//     rises, by their transition points;
//   - "walk.anm", looping, 0.5 seconds, the root moving forward at kWalkSpeed, an anchor event
//     at 0, as the run;
//   - "turn.anm", looping, kTurnDuration, the root still over the feet, an anchor event at 0.
// Every anchor event is on the feet; those that are transition points have a window of 0.1
// seconds. Twelve animation states play them:
//   0 "stand" (the idle; initial, and the state dynamic movement resumes in; an Upright movement
//     mode steering by map 0, as the run's): to "jump" on a press, to "run" while the stick is in
//     the run zone, to "attack" or "block" on a press of their commands, to "walk" or "turn"
//     while the stick is in their zones, else to itself (a midblend);
//   1 "run" (the run; an Upright movement mode steering by map 0, whose tuning item holds the
//     follow camera's pitch level over open floor and at the walls): to "jump", "attack" or
//     "block" on a press, to itself (a midblend) while the stick is in the zone, to "walk" or
//     "turn" while it is in theirs, else to "stand";
//   2 "jump" (the take-off): to "flight" at its transition point, else (the way ahead blocked since
//     the take-off began) to "land", where it stands;
//   3 "flight" (a Ballistic movement mode steering by map 0): to itself (a midblend) while the
//     way ahead is clear, else to "land";
//   4 "land": to "stand" at its transition point;
//   5 "attack" and 6 "block" (entered on a press of the AI's attack or block command): to "stand"
//     at their transition points;
//   7 "slide" (the idle, the character standing as it slides): to itself (a midblend) while its
//     contact leans, else to "run" while the stick is in the zone, else to "stand";
//   8 "wade" (the run again, steered as "run"): to "jump" on a press, to itself (a midblend)
//     while the stick is in the zone and a stride (turned as the run's are, up to a quarter turn)
//     falls in the pool,
//     to "hop" while the stick is in the zone, else to "land";
//   9 "hop" (the take-off again, a low one): to "flight" at its transition point, else to "land";
//   10 "walk" (the walk, steered and tested as the run): to "jump" on a press, to "run", to
//     itself (a midblend) or to "turn" while the stick is in their zones, else to "stand";
//   11 "turn" (the turn on the spot, an Upright movement mode steering by map 0: the character
//     turns toward the stick where it stands): to "jump" on a press, to "run", "walk" or itself
//     while the stick is in their zones, else to "stand".
// The stick part way out walks ahead or turns on the spot toward the side it points to; so an
// AI-driven character, whose stick falls toward its goal, walks the last of the way and stops
// there, and facing its leader it turns on the spot.
// "run" goes to "slide" (before running on) where a slide would reach a leaning surface.
// Entering "run" asks the stick zone, then turns the run as little as it must (the turns of
// kRunTurns in order) for a path test of the stride (its ray and the body's path box) to find the
// way clear: a run into a wall turns along it, one into a corner turns round out of it, and one
// with no clear way (the stick let go, or a stride nowhere clear) leaves for "stand".
// Entering "slide" slides the character over the surface (a slide blend: its momentum, gravity once
// it slides, the stick steering by map 0, the surface's friction; three rays find where the
// segment ends and put the next contact there), from "run" only where that next contact leans,
// and on from "slide" only while the current one does.
// In the pool the character wades: entering "wade" asks the stick in the zone and a stride whose
// contact lies in the pool's float volume (SampleLevel::Water), and carries that contact onto the
// water's surface. "run" tries it before running on, so that a stride into the pool wades
// instead of meeting the water (the run's path test stops at the water's surface), and refuses a
// centre in a float volume; "stand" tries it after "run". A wade whose strides all leave the pool
// hops out of it (a low launch keeping the momentum, kHopSpeed upward, and the take-off's test
// of the way): its flight lands on the floor beyond; let go of the stick, the character lands
// where it is, on the water.
// Entering "jump" asks a press of the jump button, launches the character (a compress blend: the
// momentum kept and kLaunchSpeed upward) and tests the first kTakeOffLookAhead seconds of the
// flight for a clear way. Entering "flight" carries the flight on (a ballistic blend, the weights
// following the climb or fall) while a ray along the flight is clear for kFlightLookAhead;
// entering "land" finds the floor below the feet (a warp ray hit, which carries the character
// down to it over the landing) and tests the way down. The AI section says how the AI drives the
// character: "stand" (and "turn" and the jump's three states) is the stationary macro state,
// "walk" the slowest moving one, reached by the walk zone at the walk's speed, "run" the next,
// reached by the run zone at the run's speed; "stand" and "run" steer forward through zone 2,
// "walk" through zone 3, and every stick method of theirs pushes the stick to the rim (path
// following sets a standing actor off, and the run turns toward any bearing without slowing);
// the move's slow-down ramp near its goal brings the stick down into the walk; one skeleton set
// with those speeds, a jump from the run zone, and nine attributes on actor attribute bits from
// kFirstAIAttribute; "attack" is the attack macro state (8) and "block" the block macro state
// (9), and the set's fight range is kFightRange. The second skeleton, "MenuIcon", shows the
// menu's icons (SampleMenu.h); the third, "Camera", is the camera skeleton with a camera animation
// for each animation the character's states play, which names it (SampleCameraRig.h); the fourth,
// "Post", shows the post the player locks onto and the prop the character carries (SampleLevel.h).

#include <string>

#include "Common/math/Vector.h"

class Archive;
class Skeleton;

namespace SampleAnimProject
{
constexpr int kSkeletons = 4; // the sample character's, the menu icons', the camera's, the post's
constexpr const char* kSkeletonName = "Sample";
constexpr unsigned short kVersion = 157;
constexpr unsigned kClassID = 1007; // actors
// The bones.
enum : short
{
    kRootBone,
    kBodyBone,
    kHeadBone,
    kFeetBone,
    kEyesBone, // the look-at bone: on the head, its frame the actor's own (so its angles are the gaze)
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
    kFlightAnim,
    kRiseAnim,
    kFallAnim,
    kLandAnim,
    kAttackAnim,
    kBlockAnim,
    kWalkAnim,
    kTurnAnim,
    kAnimations
};
constexpr const char* kAnimNames[kAnimations] = {"idle.anm", "run.anm",  "jump.anm",   "flight.anm", "rise.anm",
                                                 "fall.anm", "land.anm", "attack.anm", "block.anm",  "walk.anm",
                                                 "turn.anm"};
constexpr const char* kIdleName = kAnimNames[kIdleAnim];
constexpr float kIdleDuration = 1.5f;
constexpr float kAnchorTimes[] = {0.0f, 0.75f}; // the idle's
constexpr float kRunDuration = 0.5f;
constexpr float kRunSpeed = 400.0f; // world units a second along the heading
constexpr float kWalkDuration = 0.5f;
constexpr float kWalkSpeed = 200.0f;
constexpr float kTurnDuration = 0.25f; // the turn on the spot: one anchor event a loop
constexpr float kTakeOffDuration = 0.2f;
constexpr float kTakeOff = 0.1f;     // the take-off's transition point: the feet leave the ground
constexpr float kCrouch = 20.0f;     // how far the root dips before it
constexpr float kFlightPeriod = kAnchorWindow; // the flight loop: one anchor event, its window the loop
constexpr float kLandDuration = 0.3f;
constexpr float kLandDone = 0.2f;    // the landing's transition point
constexpr float kLandDip = 30.0f;
// The fight's moves, played once on the spot like the landing: the attack lunges the root forward
// (-y) and back by its transition point, the block crouches it.
constexpr float kAttackDuration = 0.6f;
constexpr float kAttackDone = 0.5f;
constexpr float kLunge = 40.0f;
constexpr float kBlockDuration = 0.5f;
constexpr float kBlockDone = 0.4f;
constexpr float kBlockCrouch = 25.0f;

// The states, and the transitions' order in each.
enum : int
{
    kStandState,
    kRunState,
    kJumpState,
    kFlightState,
    kLandState,
    kAttackState,
    kBlockState,
    kSlideState,
    kWadeState,
    kHopState,
    kWalkState,
    kTurnState,
    kStates
};
constexpr int kStandToJump = 0, kStandToRun = 1, kStandToAttack = 2, kStandToBlock = 3, kStandToWade = 4,
              kStandToWalk = 5, kStandToTurn = 6, kStandAgain = 7;
constexpr int kRunToJump = 0, kRunToAttack = 1, kRunToBlock = 2, kRunToSlide = 3, kRunToWade = 4, kRunAgain = 5,
              kRunToWalk = 6, kRunToTurn = 7, kRunToStand = 8;
constexpr int kWalkToJump = 0, kWalkToRun = 1, kWalkAgain = 2, kWalkToTurn = 3, kWalkToStand = 4;
constexpr int kTurnToJump = 0, kTurnToRun = 1, kTurnToWalk = 2, kTurnAgain = 3, kTurnToStand = 4;
constexpr int kAttackToStand = 0, kBlockToStand = 0;
constexpr int kJumpToFlight = 0, kJumpToLand = 1;
constexpr int kFlightAgain = 0, kFlightToLand = 1;
constexpr int kLandToStand = 0;
constexpr int kSlideAgain = 0, kSlideToRun = 1, kSlideToStand = 2;
constexpr int kWadeToJump = 0, kWadeAgain = 1, kWadeToHop = 2, kWadeToLand = 3;
constexpr int kHopToFlight = 0, kHopToLand = 1;

// The slide: contacts leaning from kSlideLeastSlope to kSlideSteepest (radians from level) are
// slopes it slides on.
constexpr float kSlideLeastSlope = 0.017453292f; // 1 degree
constexpr float kSlideSteepest = 1.0471976f;     // 60 degrees

// The launch and the flight.
constexpr float kLaunchSpeed = 400.0f;      // upward, world units a second
constexpr float kHopSpeed = 200.0f;         // the hop out of the pool's, upward
constexpr float kTakeOffLookAhead = 0.45f;  // seconds of the flight the take-off tests
constexpr float kFlightLookAhead = 0.25f;   // seconds ahead along the flight each flight step tests
constexpr float kLandingReach = 400.0f;     // the landing's ray, half of it above the feet
// The run's turns tried in order (radians, the positive toward the character's right) until its
// stride is clear: the least first, round to the way back; should none of them be clear, every
// turn of a whole number of kFineTurn between them, again the least first. Wherever a stride
// brought the character some stride leads away again: a corner turns it round, and a slot no
// wider than a few bodies (behind the glass pane) lets it out along its length.
constexpr float kRunTurns[] = {0.0f,       0.7853982f, -0.7853982f, 1.5707964f,
                               -1.5707964f, 2.3561945f, -2.3561945f, 3.1415927f};
constexpr int kFineTurnsPerHalf = 36; // half a turn in steps of kFineTurn, 5 degrees
constexpr float kFineTurn = 3.1415927f / float(kFineTurnsPerHalf);
// The wade's turns: the first of kRunTurns, up to a quarter turn either way (a wade whose strides
// all leave the pool hops out rather than turning back into it).
constexpr int kWadeTurns = 5;
// The body's path box about the root, half sizes: in the root's frame, which path tests place it
// in, its y is the body's up; the same every way, the box suits a swept step too.
inline const Vector3 kBodyHalfSize(15.0f, 15.0f, 15.0f);

// Controller map 0's zones: number 1 every direction, from half way out to the rim; number 2 the
// forward half of that ring (from full left through forward to full right), the AI's steering zone.
constexpr int kControllerMap = 0;
constexpr signed char kRunZone = 1;
constexpr signed char kForwardZone = 2;
constexpr signed char kWalkZone = 3;
constexpr signed char kTurnZone = 4;
// The run from near the stick's rim: the AI's turn to face a target pushes the stick to the side
// by up to the whole way as the target lies further behind, and that turn stays on the spot
// until the target is almost straight behind; a path's stick, falling toward the goal, runs the
// character until the goal is near and walks it the rest.
constexpr float kRunZoneRadius = 0.95f;
constexpr float kWalkZoneRadius = 0.2f; // the walk and the turn on the spot, up to the run
constexpr float kAheadTurn = 0.1875f;   // the walk zone either side of ahead, in turns (67.5 degrees)
constexpr float kTurnRate = 2.0f;       // radians a second, the stick full to the side
constexpr unsigned kJumpButton = 0x4;   // the command bit the pad's A button gives
constexpr unsigned char kJumpCommandBit = 2; // its number, AI input command 1 in the game file
// The fight's commands, which only the AI presses (no pad button gives them): AI input commands 0
// (attack) and 3 (block) in the game file.
constexpr unsigned char kAttackCommandBit = 24;
constexpr unsigned char kBlockCommandBit = 25;

// The AI's states of the skeleton and their macro states.
enum : int
{
    kAIStand,
    kAIRun,
    kAIAttack,
    kAIBlock,
    kAIWalk,
    kAIStates
};
constexpr unsigned char kStandMacroState = 3; // stationary
constexpr unsigned char kWalkMacroState = 2;  // the slowest moving state
constexpr unsigned char kRunMacroState = 1;
constexpr unsigned char kAttackMacroState = 8;
constexpr unsigned char kBlockMacroState = 9;
// The fight task chases to within this of its opponent (the skeleton set's fight range, the
// default one), and the fight goes on up to a tenth beyond it: the band the attack reaches across.
constexpr float kFightRange = 600.0f;
constexpr int kFirstAIAttribute = 8;          // the actor attribute bit of AI attribute 0

// Where the root stands in the base's frame when the animations leave it still.
inline const Vector3 kRootAt(0.0f, 0.0f, kCentreHeight);
inline const Vector3 kEyesAt(0.0f, 20.0f, 12.0f); // on the head bone: up it and at its front

// The sample skeleton's one call-and-response set (SampleResponses.cpp), naming the response bars
// of SampleTimeBar.h in the time-bar tree, with the band (0, kResponseReach): the leader's call to
// a Goto object order, the companion's answer to it, and its arrival response (the Goto order's
// success, which its walk plays once its path is made), last. The project stores no resolved
// actors, so an item meant for a two-actor call plays only as the set's last (the arrival).
constexpr float kResponseReach = 5000.0f;
bool AddResponses(Skeleton& s);

// Makes the skeleton in Skeletons (which must be empty) and the resource trees it names.
bool Build();
// The project's payload, from the skeletons Build made.
void WriteProject(Archive& ar);
// Animation iAnim's chunk, written with the animation's own Serialize.
void WriteAnimation(Archive& ar, int iAnim);
// The pack folder the animations lie in.
std::string AnimFolder();
}
