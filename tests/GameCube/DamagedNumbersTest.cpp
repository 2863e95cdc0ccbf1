// Numbers that are no numbers, one at a time in a copy of the data set, through the program. A
// level or menu that gives one where the game places, moves, sizes or steers by it, or numbers
// whose shape the game cannot work with (a water face folded over its water, a doorway off its
// plane, a mirroring transform, a scale below 0), is refused as it loads, with one line naming the
// file and the object, and the run ends as failed. A game file whose tuning the game cannot work
// with is said once and left for its defaults. A waypoint radius of 0 or below, which the path
// code works with (a sphere that holds nothing), and a doorway's LOD far on either side of its LOD
// near play: no actor, AI stick or camera turns into no number and no line is said over and
// over. A resource of the pack is refused alone, in one line naming it and the pack, and the level
// plays on without it (the lock-on's motes among them, in a play that holds a lock on the land);
// the follow camera still looks inside the rooms when the animation it takes its look-at point
// from is refused. Each file's table is a suite of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Common/object/Var.h"
#include "Common/ui/HealthBar.h"
#include "tests/GameCube/DamagedDataSupport.h"
#include "tests/GameCube/PackEntryDamage.h"
#include "tests/GameCube/ProgramRunSupport.h"
#include "tests/GameCube/TraceViewSupport.h"
#include "tests/support/ActorTraceRunner.h"
#include "tests/support/ChildRun.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleCharacter.h"

using namespace damaged;

namespace
{
constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
constexpr f32 kInf = std::numeric_limits<f32>::infinity();
constexpr const char* kSampleFile = "Graphics/Levels/sample.GCX";
constexpr const char* kIntroMenuFile = "Menu/IntroMenu.gmu";
constexpr const char* kAnimProjectFile = "Graphics/Entities/Projects/AnimProject.vkf";
constexpr const char* kGameFile = "Games/tessary.gam";
const Vector3 kWaypointNormal(0.0f, 0.0f, 1.0f);

std::string Named(u32 tag, u32 n)
{
    return GuidText(SampleLevel::Identity(tag, n));
}

// Sets the f32 `offset` bytes into the only place of `text`; false when the text does not stand
// there once.
bool SetAt(std::string& bytes, const std::string& text, std::size_t offset, f32 value)
{
    const std::vector<std::size_t> at = PlacesOf(bytes, text);
    if (at.size() != 1)
        return false;
    bytes.replace(at[0] + offset, 4, StoredBytes(value));
    return true;
}

// The game file's lock-on tuning, found by the aim's reach (12,500) and the stick's exponent (3)
// stored one after the other: at offset 0 the reach, 4 the exponent, 8 and 12 the yaw and pitch rates.
bool SetLockOnTuning(std::string& game, std::size_t offset, f32 value)
{
    return SetAt(game, StoredBytes(12500.0f) + StoredBytes(3.0f), offset, value);
}

// Waypoint i's normal, then its radius: the first normal and radius as built after its position.
std::size_t ShapePlace(const std::string& level, int i)
{
    const std::vector<std::size_t> at = PlacesOf(level, StoredBytes(SampleLevel::Waypoints::kPositions[i]));
    return at.size() == 1 ? level.find(StoredBytes(kWaypointNormal) + StoredBytes(SampleLevel::Waypoints::kRadius), at[0])
                          : std::string::npos;
}

// Sets waypoint i's normal to n (when given) and its radius to r.
bool SetShape(std::string& level, int i, const Vector3* n, f32 r)
{
    const std::size_t at = ShapePlace(level, i);
    if (at == std::string::npos)
        return false;
    level.replace(at, 16, StoredBytes(n ? *n : kWaypointNormal) + StoredBytes(r));
    return true;
}

// Every waypoint's radius: each is built with the same normal and radius, which nothing else holds.
bool SetEveryRadius(std::string& level, f32 r)
{
    const std::vector<std::size_t> at = PlacesOf(level, StoredBytes(kWaypointNormal) + StoredBytes(SampleLevel::Waypoints::kRadius));
    for (const std::size_t i : at)
        level.replace(i + 12, 4, StoredBytes(r));
    return at.size() == std::size_t(SampleLevel::Waypoints::kCount);
}

// The first identity matrix of the level is its first sub-scene's transform; the f32 `offset`
// bytes from its start set (the scene's clock, its time and its sync base, stands just before).
bool SetFirstTransform(std::string& level, f32 value, std::ptrdiff_t offset = 0)
{
    const f32 identity[13] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1};
    const std::size_t at = level.find(StoredBytes(identity, sizeof identity));
    if (at == std::string::npos)
        return false;
    level.replace(std::size_t(std::ptrdiff_t(at) + offset), 4, StoredBytes(value));
    return true;
}

// The player's life, the first float variable stored after its position.
bool SetPlayerLife(std::string& level, f32 value)
{
    const std::vector<std::size_t> player = PlacesOf(level, StoredBytes(SampleCharacter::kPosition));
    const u32 floatClass = VarClassID::kFloat;
    const std::string life = StoredBytes(&floatClass, 4) + StoredBytes(SampleCharacter::kLife);
    const std::size_t at = player.size() == 1 ? level.find(life, player[0]) : std::string::npos;
    if (at == std::string::npos)
        return false;
    level.replace(at + 4, 4, StoredBytes(value));
    return true;
}

// The doorway between the two rooms as the levels store it: its plane (x = 0, facing room 1) and
// its corners; its LOD near follows.
std::string Doorway()
{
    using SampleLevel::kDoorHalfWidth, SampleLevel::kDoorHeight;
    return StoredBytes(1.0f) + StoredBytes(Vector3(0.0f, 0.0f, 0.0f)) + StoredBytes(Vector3(0.0f, -kDoorHalfWidth, 0.0f)) +
           StoredBytes(Vector3(0.0f, kDoorHalfWidth, 0.0f)) + StoredBytes(Vector3(0.0f, kDoorHalfWidth, kDoorHeight)) +
           StoredBytes(Vector3(0.0f, -kDoorHalfWidth, kDoorHeight));
}
constexpr std::size_t kDoorwayLodNear = 64;

// Moves the pool's point (0, y, 0) of its grid group to (0, 0, 0): a side of the water box folds
// over the water's inside point. The group's points are stored in grid order, the top layer after
// the bottom one.
bool FoldPool(std::string& level)
{
    using SampleLevel::Water::kBoxSize;
    const Vector3 row[] = {Vector3(0.0f, kBoxSize.y, 0.0f), Vector3(kBoxSize.x, kBoxSize.y, 0.0f),
                           Vector3(2.0f * kBoxSize.x, kBoxSize.y, 0.0f), Vector3(0.0f, 0.0f, kBoxSize.z)};
    return SetAt(level, StoredBytes(row[0]) + StoredBytes(row[1]) + StoredBytes(row[2]) + StoredBytes(row[3]), 4, 0.0f);
}

// One damaged file: the file, what is done to it, whether the run then plays (or ends as failed)
// and the parts, in order, of the one line that refuses the file or the part of it it plays
// without ("... could not be used..."; none when it plays all of it).
struct NumberDamage
{
    const char* name;
    const char* file;
    std::function<bool(std::string&)> damage;
    std::vector<std::string> refusal;
    bool bPlays = false;
    // A played row: how many frames, and whether the player's lock-on aim is taken (the camera goes
    // to the character's eyes): not in a play that does not aim, nor when the actor's skeleton is
    // refused (it has no eyes to aim from).
    int nFrames = 200;
    bool bAims = true;
    // The pad script it plays, in the test data's folder.
    const char* pad = "GameCube/ArenaLongPlay.pad";
};

std::vector<NumberDamage> NumberDamages()
{
    using SampleLevel::Waypoints::kTag;
    const std::string arena = "Level file \\Graphics\\Levels\\arena.GCX could not be used: ";
    const std::string far = " is not finite or too far out";
    const std::string range = " is not finite or out of range";
    const std::string w7 = "Waypoint " + Named(kTag, 7);
    const Vector3 noNormal(0.0f, 0.0f, 0.0f), nanNormal(kNaN, 0.0f, 1.0f);
    const std::string enemy = "Actor " + Named(SampleLevel::kEnemyTag, 0);
    const std::string player = "Actor " + Named(SampleLevel::kCharacterTag, 0);
    const std::string sample = "Level file \\Graphics\\Levels\\sample.GCX could not be used: ";
    const std::string doorway = " are not a convex quad on its plane, wound about its normal";
    const std::string game = "Game file \\Games\\tessary.gam: ";
    return {
        {"waypoint 7's radius not a number", kArenaFile, [](std::string& l) { return SetShape(l, 7, nullptr, kNaN); },
         {arena + "the radius of " + w7 + far}},
        {"waypoint 7's radius infinite", kArenaFile, [](std::string& l) { return SetShape(l, 7, nullptr, kInf); },
         {arena + "the radius of " + w7 + far}},
        {"waypoint 7's radius minus infinity", kArenaFile,
         [](std::string& l) { return SetShape(l, 7, nullptr, -kInf); }, {arena + "the radius of " + w7 + far}},
        {"waypoint 7's normal not a number", kArenaFile,
         [=](std::string& l) { return SetShape(l, 7, &nanNormal, 200.0f); },
         {arena + "the normal of " + w7 + " is not finite or of zero length"}},
        {"waypoint 2's normal of no length", kArenaFile,
         [=](std::string& l) { return SetShape(l, 2, &noNormal, 200.0f); },
         {arena + "the normal of Waypoint " + Named(kTag, 2) + " is not finite or of zero length"}},
        {"a connection's cost not a number", kArenaFile,
         [](std::string& l) {
             const std::size_t at = ConnectionPlace(l, 3, 4);
             return at != std::string::npos && (l.replace(at + kConnectionCostOffset, 4, StoredBytes(kNaN)), true);
         },
         {arena + "the connection cost of Waypoint " + Named(kTag, 3) + " is not finite or far below zero"}},
        {"the enemy's position", kArenaFile,
         [](std::string& l) { return SetAt(l, StoredBytes(SampleLevel::kEnemyPosition), 0, kNaN); },
         {arena + "the placement or motion of " + enemy + range}},
        {"the player's position", kArenaFile,
         [](std::string& l) { return SetAt(l, StoredBytes(SampleCharacter::kPosition), 0, kNaN); },
         {arena + "the placement or motion of " + player + range}},
        {"the pool's position", kArenaFile,
         [](std::string& l) { return SetAt(l, StoredBytes(SampleLevel::Water::kPosition), 4, kNaN); },
         {arena + "the placement or motion of VolumeBoxGroup ", range}},
        // The first room's far bottom corner: first met in the room's geometry.
        {"a corner of a room's geometry", kArenaFile,
         [](std::string& l) {
             using namespace SampleLevel;
             const std::size_t at = l.find(StoredBytes(Vector3(-kRoomLength, -kRoomHalfWidth, 0.0f)));
             return at != std::string::npos && (l.replace(at, 4, StoredBytes(kNaN)), true);
         },
         {arena + "a coordinate of its geometry" + far}},
        {"the first sub-scene's transform", kArenaFile, [](std::string& l) { return SetFirstTransform(l, kNaN); },
         {arena + "the transform of sub-scene 0" + far}},
        {"the scene's clock", kArenaFile, [](std::string& l) { return SetFirstTransform(l, kInf, -8); },
         {arena + "Scene clock that is not finite in scene archive"}},
        // The enemy's record: its position, its rotation, its animation's number, then its time.
        {"the enemy's animation time", kArenaFile,
         [](std::string& l) { return SetAt(l, StoredBytes(SampleLevel::kEnemyPosition), 12 + 16 + 2, kNaN); },
         {arena + "the placement or motion of " + enemy + range}},
        // The only field of view of 1.2 is the camera's.
        {"the camera's field of view", kArenaFile, [](std::string& l) { return SetAt(l, StoredBytes(1.2f), 0, kNaN); },
         {arena + "the placement or motion of Camera ", range}},
        // The camera's zoom, roll and field of view: an eye far ahead of its target.
        {"the camera's zoom of -1e30", kArenaFile,
         [](std::string& l) { return SetAt(l, StoredBytes(700.0f) + StoredBytes(-0.0f) + StoredBytes(1.2f), 0, -1e30f); },
         {arena + "the placement or motion of Camera ", range}},
        {"the camera's near plane at 0", kArenaFile, [](std::string& l) { return SetAt(l, StoredBytes(1.2f), 4, 0.0f); },
         {arena + "the placement or motion of Camera ", range}},
        // The player's record: its position, rotation, animation, skeleton, mesh set, flags and
        // centre pose, then its scale.
        {"the player's scale of 0", kArenaFile,
         [](std::string& l) { return SetAt(l, StoredBytes(SampleCharacter::kPosition), 80, 0.0f); },
         {arena + "the placement or motion of " + player + range}},
        {"the carried prop's offset", kArenaFile,
         [](std::string& l) { return SetAt(l, StoredBytes(SampleLevel::Post::kPropOffset.Pos), 4, kNaN); },
         {arena + "a number of InventoryChildController of ", far}},
        {"the player's life", kArenaFile, [](std::string& l) { return SetPlayerLife(l, kNaN); },
         {arena + "variable ", " of " + player + " is not a number"}},
        {"the sample level's first transform", kSampleFile, [](std::string& l) { return SetFirstTransform(l, kInf); },
         {sample + "the transform of sub-scene 0" + far}},
        // The only 300 of the intro menu: how far back the options ring stands.
        {"the options ring's position", kIntroMenuFile, [](std::string& l) { return SetAt(l, StoredBytes(300.0f), 0, kNaN); },
         {"Menu file \\Menu\\IntroMenu.gmu could not be used: the position of MenuRing ", far + "; the menu has no pages"}},
        {"a pool point folding a water face", kArenaFile, FoldPool,
         {arena + "water face ", " of WaterVolumeBox ", " is folded over its inside point (the points of VolumeBoxGroup "}},
        {"the first sub-scene's transform a mirror", kArenaFile, [](std::string& l) { return SetFirstTransform(l, -1.0f); },
         {arena + "the transform of sub-scene 0 is not a rotation with one scale above 0 that its reciprocal scale matches"}},
        {"the doorway's plane turned round", kArenaFile, [](std::string& l) { return SetAt(l, Doorway(), 0, -1.0f); },
         {arena + "the corners of ScenePortal at (0, 0, 150)" + doorway}},
        // Corner 0 of the doorway a unit off its plane, on room 0's side.
        {"a doorway corner off its plane", kSampleFile, [](std::string& l) { return SetAt(l, Doorway(), 16, -1.0f); },
         {sample + "the corners of ScenePortal at (-0.25, 0, 150)" + doorway}},
        {"the doorway's ramp not a number", kSampleFile,
         [](std::string& l) { return SetAt(l, Doorway(), kDoorwayLodNear, kNaN); },
         {sample + "the level-of-detail ramp of ScenePortal at (0, 0, 150) is not a number, starts too far out or "
                   "has no length"}},
        // A LOD far on the other side of LOD near, however far, gives the portal a level.
        {"the doorway's LOD far -1", kArenaFile,
         [](std::string& l) { return SetAt(l, Doorway(), kDoorwayLodNear + 4, -1.0f); }, {}, true},
        {"the doorway's LOD far infinite", kArenaFile,
         [](std::string& l) { return SetAt(l, Doorway(), kDoorwayLodNear + 4, kInf); }, {}, true},
        {"the player's scale of -1", kArenaFile,
         [](std::string& l) { return SetAt(l, StoredBytes(SampleCharacter::kPosition), 80, -1.0f); },
         {arena + "the placement or motion of " + player + range}},
        // The lock-on aim's reach, the exponent its stick tilt is raised to, its yaw and pitch rates.
        {"the lock-on aim's reach infinite", kGameFile, [](std::string& g) { return SetLockOnTuning(g, 0, kInf); },
         {game + "fLockOnMaxDistance is not finite; its default is in force"}, true},
        {"the lock-on stick's exponent -1e30", kGameFile, [](std::string& g) { return SetLockOnTuning(g, 4, -1.0e30f); },
         {game + "fLockOnNonLinearity is not a number or below 0; its default is in force"}, true},
        {"the lock-on's yaw rate infinite", kGameFile, [](std::string& g) { return SetLockOnTuning(g, 8, kInf); },
         {game + "fLockOnMaxYawRate is not finite; its default is in force"}, true},
        {"the lock-on's pitch rate not a number", kGameFile, [](std::string& g) { return SetLockOnTuning(g, 12, kNaN); },
         {game + "fLockOnMaxPitchRate is not finite; its default is in force"}, true},
        // The follow camera's damping, then its leash; its zoom's speed of growing back, then the
        // ease of a blend at each end.
        {"the follow camera's damping not a number", kGameFile,
         [](std::string& g) { return SetAt(g, StoredBytes(0.9f) + StoredBytes(60.0f), 0, kNaN); },
         {game + "fFollowCameraTargetDamping is not finite; its default is in force"}, true},
        {"the zoom growing back at minus infinity", kGameFile,
         [](std::string& g) { return SetAt(g, StoredBytes(150.0f) + StoredBytes(0.25f) + StoredBytes(0.25f), 0, -kInf); },
         {game + "fCameraZoomRecoverSpeed is not a number or below 0; its default is in force"}, true},
        // The stick's dead zone, followed by its damping time.
        {"the stick's dead zone of -1", kGameFile,
         [](std::string& g) { return SetAt(g, StoredBytes(0.2f) + StoredBytes(0.1f), 0, -1.0f); },
         {game + "fDeadZone is not a number from 0 to below 1; its default is in force"}, true},
        {"every waypoint's radius 0", kArenaFile, [](std::string& l) { return SetEveryRadius(l, 0.0f); }, {}, true},
        {"every waypoint's radius -1", kArenaFile, [](std::string& l) { return SetEveryRadius(l, -1.0f); }, {}, true},
        // The sample skeleton's forward stick zone: its angles, then its ring's radius and width.
        {"a stick zone's ring", kAnimProjectFile,
         [](std::string& l) {
             using SampleAnimProject::kRunZoneRadius;
             const std::string zone = StoredBytes(0.75f) + StoredBytes(0.5f) + StoredBytes(kRunZoneRadius);
             return SetAt(l, zone + StoredBytes(1.0f - kRunZoneRadius), 12, kNaN);
         },
         {"Animation project \\Graphics\\Entities\\Projects\\AnimProject.vkf: skeleton 'Sample' could not be "
          "used; its objects build nothing"},
         true, 1000, false},
        // The root bone's rest pose: its place, then its rotation (x, y, z, w); a z of -1 leaves a
        // rotation of length 1.4.
        {"the root bone's rotation", kAnimProjectFile,
         [](std::string& l) { return SetAt(l, StoredBytes(SampleAnimProject::kRootAt) + StoredBytes(-0.70710678f), 20, -1.0f); },
         {"Animation project \\Graphics\\Entities\\Projects\\AnimProject.vkf: skeleton 'Sample' could not be "
          "used; its objects build nothing"},
         true, 200, false},
    };
}

// The f32 `offset` bytes into the pack resource `path` (its inflated bytes) set to `value`, when
// `original` stands there.
std::function<bool(std::string&)> ResourceFloat(const std::string& path, std::size_t offset, f32 original, f32 value)
{
    return [=](std::string& pack) {
        bool bFound = false;
        return packdamage::DamageEntry(pack, path,
                                       [&](std::string& bytes) {
                                           bFound = offset + 4 <= bytes.size() &&
                                                    bytes.compare(offset, 4, StoredBytes(original)) == 0;
                                           if (bFound)
                                               bytes.replace(offset, 4, StoredBytes(value));
                                       }) &&
               bFound;
    };
}

// Resources of the sample pack with a number the game cannot work with: each is refused as it
// loads, in one line naming the resource and the pack, and the arena plays on without it. Those
// it works with play as they are.
const std::string kPackRefusal = " in \\Resources\\Sample.pak could not be used: ";
constexpr const char* kPack = "Resources/Sample.pak";

const std::string kParticles = "ParticleSystem \\Graphics\\Particles\\";

std::vector<NumberDamage> SparkDamages()
{
    return {
        {"a spark's life shorter than its least", kPack, ResourceFloat("graphics\\particles\\spark.prt", 40, 1.6f, 0.0f),
         {kParticles + "spark.prt" + kPackRefusal + "stage 0's life range has its minimum above its maximum"}, true},
        {"a spark's flap rate reversed (it does not flap)", kPack,
         ResourceFloat("graphics\\particles\\spark.prt", 430, 1.0f, -1.0f), {}, true},
        // The factor on a spark's speed as it bounces off the floor.
        {"a spark's bounce -1e7", kPack, ResourceFloat("graphics\\particles\\spark.prt", 422, 0.4f, -1e7f),
         {kParticles + "spark.prt" + kPackRefusal + "stage 0's bounce is too far out"}, true},
    };
}

std::vector<NumberDamage> LockOnMarkerDamages()
{
    const std::string lockOn = kParticles + "lockon.prt" + kPackRefusal;
    // The motes rise about a point of land locked onto: a play that holds such a lock from its
    // 200th frame on.
    const char* lockPlay = "GameCube/LockOnStrafe.pad";
    return {
        {"a lock-on marker's spray cone", kPack, ResourceFloat("graphics\\particles\\lockon.prt", 72, 0.7f, -1e30f),
         {lockOn + "stage 0's spray cone has a cosine outside -1..1"}, true},
        {"a lock-on marker's aim cone", kPack, ResourceFloat("graphics\\particles\\lockon.prt", 374, 1.0f, 0.0f),
         {lockOn + "stage 0's aim cone has a cosine outside -1..1"}, true},
        {"a lock-on marker's damping", kPack, ResourceFloat("graphics\\particles\\lockon.prt", 438, 1.0f, -1e30f),
         {lockOn + "stage 0's damping lies outside -1..1"}, true},
        {"a lock-on marker's damping of -1", kPack, ResourceFloat("graphics\\particles\\lockon.prt", 438, 1.0f, -1.0f), {}, true},
        // The least size of the motes: corners no draw can place, or a few motes filling the screen.
        {"a lock-on marker's least size -1e30", kPack, ResourceFloat("graphics\\particles\\lockon.prt", 108, 3.0f, -1e30f),
         {lockOn + "stage 0's size range is too far out"}, true, 300, true, lockPlay},
        {"a lock-on marker's least size -1e7", kPack, ResourceFloat("graphics\\particles\\lockon.prt", 108, 3.0f, -1e7f),
         {lockOn + "stage 0's size range is too far out"}, true, 300, true, lockPlay},
    };
}

std::vector<NumberDamage> BrainDamages()
{
    const std::string brains = "AIBrain \\AI\\Brains\\";
    return {
        {"the companion's deaf time infinite", kPack, ResourceFloat("ai\\brains\\companion.brn", 116, 1.0f, kInf),
         {brains + "companion.brn" + kPackRefusal + "its integrator ", " has a deaf time after firing that is not finite"},
         true},
        {"the enemy's deaf time not a number", kPack, ResourceFloat("ai\\brains\\enemy.brn", 154, 1.0f, kNaN),
         {brains + "enemy.brn" + kPackRefusal + "its integrator ", " has a deaf time after firing that is not finite"}, true},
        {"the companion's deaf time 0", kPack, ResourceFloat("ai\\brains\\companion.brn", 116, 1.0f, 0.0f), {}, true},
    };
}

const std::string kAnimations = "Animation \\Graphics\\Entities\\Projects\\Animations\\";

std::vector<NumberDamage> CharacterAnimationDamages()
{
    const std::string sample = "graphics\\entities\\projects\\animations\\sample\\";
    const std::string refused = kAnimations + "Sample\\";
    const std::string outside = " has a time outside the animation";
    return {
        {"the idle's anchor far out", kPack, ResourceFloat(sample + "idle.anm", 105, 0.0f, 1e30f),
         {refused + "idle.anm" + kPackRefusal + "its event ", " is not finite or too far out"}, true},
        {"the idle's pose delta far out", kPack, ResourceFloat(sample + "idle.anm", 36, 0.0f, 1e30f),
         {refused + "idle.anm" + kPackRefusal + "its pose delta is not finite or too far out"}, true},
        {"the run's event before its start", kPack, ResourceFloat(sample + "run.anm", 84, 0.0f, -1.0f),
         {refused + "run.anm" + kPackRefusal + "its event ", outside}, true},
        {"the attack's window end not a number", kPack, ResourceFloat(sample + "attack.anm", 233, 0.5f, kNaN),
         {refused + "attack.anm" + kPackRefusal + "its event ", outside}, true},
        {"the turn's duration 0", kPack, ResourceFloat(sample + "turn.anm", 16, 0.25f, 0.0f),
         {refused + "turn.anm" + kPackRefusal + "its event ", outside}, true},
        {"the walk's duration -1", kPack, ResourceFloat(sample + "walk.anm", 16, 0.5f, -1.0f),
         {refused + "walk.anm" + kPackRefusal + "its event ", outside}, true},
        // The fall's first rotation key of the root: its x, of a rotation that turns nothing. The
        // fall loads as a jump first comes down.
        {"the fall's root rotation 65536", kPack, ResourceFloat(sample + "fall.anm", 142, 0.0f, 65536.0f),
         {refused + "fall.anm" + kPackRefusal + "its track 1 has a rotation key that is not of unit length"}, true, 95,
         false, "GameCube/StandRunJump.pad"},
    };
}

std::vector<NumberDamage> CameraAnimationDamages()
{
    const std::string camera = "graphics\\entities\\projects\\animations\\camera\\";
    const std::string refused = kAnimations + "Camera\\";
    return {
        {"the camera's run field of view 0", kPack, ResourceFloat(camera + "run.anm", 144, 1.2f, 0.0f),
         {refused + "run.anm" + kPackRefusal + "its track ", " drives a field of view outside (0, pi)"}, true},
        {"the camera's idle field of view not a number", kPack, ResourceFloat(camera + "idle.anm", 144, 1.2f, kNaN),
         {refused + "idle.anm" + kPackRefusal + "its track ", " has a key that is not finite or too far out"}, true},
    };
}

// The slope's material: its dynamic friction angle, which the ridge's slide works with.
std::vector<NumberDamage> MaterialDamages()
{
    return {
        {"the slope's friction angle not a number", kPack,
         ResourceFloat("graphics\\materials\\sample_slope.mat", 121, 0.0087266462f, kNaN),
         {"Material \\Graphics\\Materials\\sample_slope.mat" + kPackRefusal + "its friction angle is not finite"}, true},
    };
}

// The post's model: its first corner's x.
std::vector<NumberDamage> ModelDamages()
{
    return {
        {"the post's model with a corner at infinity", kPack,
         ResourceFloat("graphics\\entities\\projects\\meshes\\post\\post.gmf", 264, -50.0f, kInf),
         {"GeometryModel \\Graphics\\Entities\\Projects\\Meshes\\Post\\post.gmf" + kPackRefusal +
          "Bad coordinate (not finite or too far out) in GeometryModel::Serialize()"},
         true},
    };
}

// Whether the line holds the parts in order.
bool HoldsInOrder(const std::string& line, const std::vector<std::string>& parts)
{
    std::size_t from = 0;
    for (const std::string& part : parts)
    {
        from = line.find(part, from);
        if (from == std::string::npos)
            return false;
        from += part.size();
    }
    return true;
}

// The first camera line of the trace that follows the player while looking at a point outside the
// rooms, where its eye swings round beyond the walls and the view is lost; "-" for none.
std::string LookingOutOfTheRooms(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
    {
        int step = -1;
        CameraView view;
        if (ActorTraceRunner::IsCameraLine(line) && ParseCamera(line, step, view) && view.mode == Camera::MODE_FOLLOW &&
            InsideRooms(view.lookAt) < 0.0f)
            return line;
    }
    return "-";
}

// The game run on the disc as vek runs it, in a child process whose log goes to a file: the first
// trace line holding a number that is not one ("-" for none), whether the camera ever took the
// lock-on aim ("aimed" or "-"), the first line of the follow camera looking out of the rooms ("-"
// for none), then the log's lines.
std::vector<std::string> TracedRun(const DiscFolder& disc, const std::vector<std::string>& args)
{
    const std::string log = "DamagedNumbers.log";
    std::vector<std::string> lines = LinesOfAChildRun("DamagedNumbers.trace", [&](std::vector<std::string>& out) {
        std::fflush(stdout);
        if (!std::freopen(log.c_str(), "w", stdout))
            return false;
        std::vector<std::string> all = {"--disc", disc.Root().string()};
        all.insert(all.end(), args.begin(), args.end());
        ActorTraceRunner runner;
        const bool ran = runner.Run(all) && !runner.Failure();
        std::fflush(stdout);
        const auto noNumber = std::find_if(runner.Lines().begin(), runner.Lines().end(), [](const std::string& l) {
            return l.find("nan") != std::string::npos || l.find("inf") != std::string::npos;
        });
        const std::string aim = "mode=" + std::to_string(Camera::MODE_LOCK_ON) + " ";
        const bool bAimed = std::any_of(runner.Lines().begin(), runner.Lines().end(), [&](const std::string& l) {
            return ActorTraceRunner::IsCameraLine(l) && l.find(aim) != std::string::npos;
        });
        out = {noNumber == runner.Lines().end() ? "-" : *noNumber, bAimed ? "aimed" : "-",
               LookingOutOfTheRooms(runner.Lines())};
        return ran;
    });
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
// A refused row: the run ends as failed, with one line refusing the file.
void ExpectRefused(const NumberDamage& row, const DiscFolder& disc)
{
    const std::string file = row.file;
    const std::string where = file == kIntroMenuFile ? "" : file == kSampleFile ? " --level sample.gcx" : " --level arena.gcx";
    const int status = RunProgram("--disc " + disc.Root().string() + where + " --fixed-step --frames 3", "DamagedNumbers");
    EXPECT_EQ(status, 1);
    const std::vector<std::string> log = ProgramLog("DamagedNumbers");
    // One line refuses the file; the run's last line says it again, naming the file.
    const auto refusals = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find(" could not be used: ") != std::string::npos && line.rfind("DCMain: ", 0) != 0;
    });
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return HoldsInOrder(l, row.refusal); }))
        << row.refusal[0];
}

// A played row: the arena plays its pad, no number turns into no number, the camera aims and
// follows inside the rooms, the refusal of what it plays without is said once and no kind of line
// over and over.
void ExpectPlayed(const NumberDamage& row, const DiscFolder& disc)
{
    const std::vector<std::string> lines =
        TracedRun(disc, {"--level", "arena.gcx", "--pad", (TestDataFolder() / row.pad).string(), "--fixed-step=0.1",
                         "--frames", std::to_string(row.nFrames)});
    ASSERT_GE(lines.size(), 3u) << "the run did not end in order";
    EXPECT_EQ(lines[0], "-") << "a number turned into no number";
    EXPECT_EQ(lines[1], row.bAims ? "aimed" : "-") << "the lock-on aim";
    EXPECT_EQ(lines[2], "-") << "the follow camera looks out of the rooms";
    const std::vector<std::string> log(lines.begin() + 3, lines.end());
    if (!row.refusal.empty())
    {
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return HoldsInOrder(l, row.refusal); }), 1)
            << row.refusal[0];
    }
    EXPECT_TRUE(NoLineSaidOver(log, 20));
    // The graphics stand-in's line of dropped primitives carries a count that varies: said once.
    EXPECT_LE(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("GX: GXEnd: dropped", 0) == 0; }),
              1);
    for (const std::string& line : log)
        EXPECT_EQ(line.find("Assertion failed"), std::string::npos) << line;
}

// Runs the program on a copy of the data set for each row.
void ExpectRefusedOrPlayed(const std::vector<NumberDamage>& rows)
{
    for (const NumberDamage& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::string bytes = SampleFile(row.file);
        ASSERT_TRUE(row.damage(bytes));
        DiscFolder disc;
        CopyWithFile(disc, row.file, bytes);
        if (row.bPlays)
            ExpectPlayed(row, disc);
        else
            ExpectRefused(row, disc);
    }
}

// The rows of NumberDamages that damage one of the files.
std::vector<NumberDamage> RowsOf(std::initializer_list<std::string> files)
{
    std::vector<NumberDamage> rows = NumberDamages();
    std::erase_if(rows, [&](const NumberDamage& row) { return std::find(files.begin(), files.end(), row.file) == files.end(); });
    return rows;
}
} // namespace

// Each file's table in a suite of its own, each well within a test's time.
TEST(DamagedLevelNumbers, AreRefusedNamingTheLevelAndTheObjectOrPlaySoundly)
{
    ExpectRefusedOrPlayed(RowsOf({kArenaFile, kSampleFile}));
}

TEST(DamagedMenuNumbers, AreRefusedNamingTheMenuAndTheRing)
{
    ExpectRefusedOrPlayed(RowsOf({kIntroMenuFile}));
}

TEST(DamagedGameFileNumbers, AreNamedAndLeftForTheirDefaults)
{
    ExpectRefusedOrPlayed(RowsOf({kGameFile}));
}

TEST(DamagedAnimProjectNumbers, RefuseTheSkeletonAlone)
{
    ExpectRefusedOrPlayed(RowsOf({kAnimProjectFile}));
}

TEST(DamagedSparkNumbers, AreRefusedAloneOrPlaySoundly)
{
    ExpectRefusedOrPlayed(SparkDamages());
}

TEST(DamagedLockOnMarkerNumbers, AreRefusedAloneOrPlaySoundly)
{
    ExpectRefusedOrPlayed(LockOnMarkerDamages());
}

TEST(DamagedBrainNumbers, AreRefusedAloneOrPlaySoundly)
{
    ExpectRefusedOrPlayed(BrainDamages());
}

TEST(DamagedCharacterAnimationNumbers, AreRefusedAloneOrPlaySoundly)
{
    ExpectRefusedOrPlayed(CharacterAnimationDamages());
}

TEST(DamagedCameraAnimationNumbers, AreRefusedAloneOrPlaySoundly)
{
    ExpectRefusedOrPlayed(CameraAnimationDamages());
}

TEST(DamagedMaterialNumbers, AreRefusedAloneOrPlaySoundly)
{
    ExpectRefusedOrPlayed(MaterialDamages());
}

TEST(DamagedModelNumbers, AreRefusedAloneOrPlaySoundly)
{
    ExpectRefusedOrPlayed(ModelDamages());
}

// Numbers the game works with, however far from the built ones, play as they did before the
// loaders checked numbers: a far plane of two million draws the very frames of the undamaged
// level (the scene measures its own far distance), and an infinite life over a finite maximum
// fills the gauge without an assertion.
TEST(DamagedNumbers, SoundValuesPlay)
{
    const std::string pad = " --pad " + (TestDataFolder() / "GameCube/Arena.pad").string();
    {
        SCOPED_TRACE("a far plane of 2,000,000");
        std::string level = SampleFile(kArenaFile);
        ASSERT_TRUE(SetAt(level, StoredBytes(1.2f), 8, 2.0e6f));
        DiscFolder disc;
        CopyWithFile(disc, kArenaFile, level);
        const std::string args = " --level arena.gcx" + pad + " --fixed-step=0.1 --frames 40";
        const auto undamaged = RunForFrames(args, "SoundValuesUndamaged");
        const auto far = RunForFrames("--disc " + disc.Root().string() + args, "SoundValuesFar");
        ASSERT_EQ(far.size(), 40u);
        ASSERT_EQ(undamaged.size(), far.size());
        // The images are written by one encoder: the same pixels make the same bytes.
        const auto bytes = [](const std::filesystem::path& p) {
            std::ifstream file(p, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        };
        for (std::size_t i = 0; i < far.size(); ++i)
            EXPECT_TRUE(bytes(far[i]) == bytes(undamaged[i])) << far[i];
    }
    SCOPED_TRACE("an infinite life");
    std::string level = SampleFile(kArenaFile);
    ASSERT_TRUE(SetPlayerLife(level, kInf));
    DiscFolder disc;
    CopyWithFile(disc, kArenaFile, level);
    const std::string log = "SoundValuesLife.log";
    const std::vector<std::string> gauge = LinesOfAChildRun("SoundValuesLife.gauge", [&](std::vector<std::string>& out) {
        std::fflush(stdout);
        if (!std::freopen(log.c_str(), "w", stdout))
            return false;
        ActorTraceRunner runner;
        f32 fill = 0.0f;
        runner.m_onGameStep = [&] {
            if (HealthBar::m_hHBar.IsValid())
                fill = HealthBar::m_hHBar->m_aBars[HealthBar::kLifeBar].m_fTarget;
        };
        const bool ran = runner.Run({"--disc", disc.Root().string(), "--level", "arena.gcx", "--pad",
                                     (TestDataFolder() / "GameCube/Arena.pad").string(), "--fixed-step=0.1", "--frames", "60"}) &&
                         !runner.Failure();
        std::fflush(stdout);
        out = {std::to_string(fill)};
        return ran;
    });
    ASSERT_EQ(gauge.size(), 1u) << "the run did not end in order";
    EXPECT_GE(std::stof(gauge[0]), 1.0f) << "the life gauge is not full";
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        EXPECT_EQ(line.find("Assertion"), std::string::npos) << line;
}
