#pragma once
// The sample level of the sample data set, "sample.gcx" in the scene folder: two rooms side by
// side, joined by an open doorway that is a portal, their walls, floors and ceilings polygon
// geometry with vertex colours and three textured materials, a blended pane of tinted glass in the
// first room, the sample character in the second and a camera following the character. The level is made in memory with the engine's own classes and written with the scene's
// own writer; its materials and textures go into the pack.
//
// Each feature of the level is one function in a file of its own, called in order by Build
// (SampleLevel.cpp): a feature adds to the level through the Builder.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/math/Bounds.h"
#include "Common/object/BaseObject.h"
#include "Common/object/Handle.h"
#include "Common/render/Material.h"
#include "tools/packbuilder/PackBuilder.h"

class Actor;
class Archive;
class BaseTarget;
class Scene;
class SceneGeometry;
class Skeleton;
class SceneGeometryGraphRoot;
class SceneGraphNode;
class SubScene;
class VolumeBox;
class VolumeBoxGroup;

namespace SampleLevel
{
// The level's file name below the scene folder (what `vek --level` takes).
constexpr const char* kName = "sample.gcx";
// The arena: the same rooms and player, and a companion that its AI controller drives, which
// follows the player, its party's leader, along the waypoints (SampleParty.cpp). The AI's levels to
// come build on it.
constexpr const char* kArenaName = "arena.gcx";
constexpr int kRooms = 2;
// The rooms: boxes side by side along x, room 0 from -kRoomLength to 0 and room 1 from 0 to
// kRoomLength, y within kRoomHalfWidth of 0; the doorway between them spans y within
// kDoorHalfWidth of 0 up to kDoorHeight. Large enough that the follow camera, far behind the
// character, keeps inside them as the character runs and turns about their middles.
constexpr float kRoomHeight = 400.0f; // from the rooms' floor (z = 0) to their ceiling
constexpr float kRoomLength = 2000.0f;
constexpr float kRoomHalfWidth = 1000.0f;
constexpr float kDoorHalfWidth = 400.0f;
constexpr float kDoorHeight = 300.0f;
// A room's region (the box of its box node) reaches this far beyond its walls (not into the other
// room), so the far distance the scene measures to its regions keeps the walls well inside the view.
constexpr float kRoomRegionMargin = 20.0f;

// The level being made: the scene with its one sub-scene, whose root i is room i.
struct Builder
{
    Handle<Scene> m_hScene;
    SubScene* m_pSubScene = nullptr;
    SceneGraphNode* m_apRoom[kRooms] = {};
    AxisAlignedBoundingBox m_aRoomBox[kRooms];
    Handle<BaseObject> m_hCamera;    // the level's camera, once placed
    Handle<BaseObject> m_hCharacter; // the sample character, once placed
    Handle<BaseObject> m_hCompanion; // the arena's companion, once placed
    Handle<BaseObject> m_hEnemy;     // the arena's enemy, once placed
};

// The whole level in memory; the caller destroys the scene. The material and texture names it
// uses are those of Resources (the resource trees of materials and textures must exist).
Handle<Scene> Build();
// Builds the level and writes it with the scene's own writer in game format to path (its
// extension becomes "GCX"); false when it cannot be written.
bool Write(const char* path);
// The same for the arena.
Handle<Scene> BuildArena();
bool WriteArena(const char* path);

// Gives a stored object the n-th editor-made identity of a feature (tag: four characters naming
// it). Identities from the run-time counter would collide with those the game hands out to the
// objects it makes while the level loads.
void SetIdentity(BaseTarget& target, u32 dwFeatureTag, u32 n);
VEK_GUID Identity(u32 dwFeatureTag, u32 n);

// ---- Features, in the order Build adds them ----

// The two rooms (roots 0 and 1 of sub-scene 0) with their geometry, and the doorway's portal.
void AddRooms(Builder& level);
// The level's active camera in room 1, in the follow mode with the world tests on
// (SampleCamera.cpp).
void AddCamera(Builder& level);
// The light of the second room and the level's ambient light (SampleLight.cpp).
void AddLight(Builder& level);
// The pane of tinted glass standing in the first room before the doorway (SampleGlass.cpp): in
// the plane x = kX, over y from kY0 to kY1 and z from kZ0 to kZ1.
namespace Glass
{
constexpr f32 kX = 100.0f - kRoomLength; // a metre before the end wall
constexpr f32 kY0 = -300.0f;
constexpr f32 kY1 = 300.0f;
constexpr f32 kZ0 = 0.0f;
constexpr f32 kZ1 = 250.0f;
}
void AddGlass(Builder& level);
// The volume-box group of room 1 and its morph (SampleVolumes.cpp).
void AddVolumes(Builder& level);
// The pool in room 0: two water boxes of a group of their own, in the camera's view through the
// doorway at the start (SampleWater.cpp).
void AddWater(Builder& level);
// The mound on the floor of the second room, a patch surface (SamplePatch.cpp).
void AddPatch(Builder& level);
// The sample character standing in the second room, an actor of the sample skeleton in its state
// 0, "stand", playing the idle animation, under the player's controller: the pad makes it run,
// turn, stop and jump (SampleCharacter.cpp).
void AddCharacter(Builder& level);
// The arena's companion: a second actor of the sample skeleton in room 1, in "stand" facing -y,
// steered by an AI controller (SampleCharacter.cpp).
void AddCompanion(Builder& level);
constexpr u32 kCompanionTag = 0x434D504E; // "CMPN"
constexpr u32 kCharacterTag = 0x43485253; // "CHRS": the player's character
// In view ahead of the player, to its left, with 1400 clear ahead of it (the mound and the volumes
// behind it).
inline const Vector3 kCompanionPosition(900.0f, 400.0f, 0.0f);
// An actor of the sample skeleton in the room (its root) at the position, in "stand" facing -y,
// steered by an AI controller; its identities are the feature's: 0 the actor, 1 its controller,
// 2 its variables (SampleCharacter.cpp).
Handle<Actor> PlaceAIActor(Builder& level, u32 dwFeatureTag, const Vector3& at, u32 dwRoom);
// The arena's enemy: a third actor of the sample skeleton, in the first room past the doorway's
// wall, facing -y, where the player's start is out of its sight; its AI controller's brain
// generator runs the brain kEnemyBrain: the sight of its target builds up, and at 100 the brain
// orders the enemy itself to fight its senses' target (the fight order 0xB0011, its own). Its
// fight task chases the target and fights it with the fight brain kEnemyFightBrain, the one its
// controller names for fight tasks: it walks the enemy into its attack band and attacks
// (SampleEnemy.cpp).
void AddEnemy(Builder& level);
// The AI actor's controller runs a brain generator whose brain is the pack's brain resource
// szBrain, in "AI\Brains" (SampleEnemy.cpp).
void RunBrain(const Handle<Actor>& actor, const char* szBrain);
constexpr u32 kEnemyTag = 0x454E4D59; // "ENMY"
inline const Vector3 kEnemyPosition(-600.0f, 850.0f, 0.0f);
constexpr const char* kEnemyBrain = "enemy.brn";
constexpr const char* kEnemyFightBrain = "enemyfight.brn";
// The brains' resources, the "BRN" chunks the brain resource writes itself, for the folder
// "AI\Brains" of the pack.
void WriteEnemyBrain(Archive& ar);
void WriteEnemyFightBrain(Archive& ar);
// The arena's party: the player's character leads it (a group leader controller) and the companion
// is its member; the companion's AI controller runs the brain kCompanionBrain, whose one integrator
// the senses' report of an ally in sight fills at once: it then orders the companion, as its own
// order (priority kFollowPriority, above its idling), to follow its party's leader
// (SampleParty.cpp).
void AddParty(Builder& level);
constexpr const char* kCompanionBrain = "companion.brn";
constexpr int kFollowPriority = 10;
// The brain's resource, the "BRN" chunk, for the folder "AI\Brains" of the pack.
void WriteCompanionBrain(Archive& ar);
// The arena's sides: allegiance 1 (object variable 22) on the character and the companion, 2 on the
// enemy (SampleArena.cpp).
void AddArena(Builder& level);
// The arena's path network (SampleWaypoints.cpp): Waypoints::kCount waypoints on the rooms' floor
// (group 0, radius kRadius, normal +z), in room 0 then through the doorway into room 1, linked both
// ways as kLinks lists at the distance between them.
void AddWaypoints(Builder& level);
namespace Waypoints
{
constexpr int kCount = 8;
constexpr u32 kTag = 0x57505453; // "WPTS": waypoint i's identity is Identity(kTag, i)
constexpr f32 kRadius = 200.0f;
// Room 0's far corners and middle, the doorway's approach, the doorway, then room 1 past the
// sparks, its far side and its back, clear of the mound and the volumes.
inline const Vector3 kPositions[kCount] = {
    {-1600.0f, 400.0f, 0.0f}, {-1600.0f, -500.0f, 0.0f}, {-900.0f, 0.0f, 0.0f}, {-400.0f, 150.0f, 0.0f},
    {0.0f, 0.0f, 0.0f},       {600.0f, -200.0f, 0.0f},   {1400.0f, -300.0f, 0.0f}, {1500.0f, 300.0f, 0.0f},
};
constexpr int kFirstRoom1 = 4; // the doorway's waypoint is room 1's
struct Link
{
    int a, b;
};
constexpr Link kLinks[] = {{0, 2}, {1, 2}, {0, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {5, 7}};
}
// The camera sets off following the character, its one target (SampleCamera.cpp).
void FollowCharacter(Builder& level);
// Water dripping in a far corner of room 1 under the ceiling, at kDripPosition: a persistent
// looping scene sound of the sound material "drip" (SampleSound.cpp).
void AddSound(Builder& level);
constexpr Vector3 kDripPosition(270.0f, 120.0f, 190.0f);
// A brazier of sparks on the floor of room 1, left of the character in the camera's view: a
// particle emitter of the system "spark.prt" (SampleParticles.cpp).
void AddSparks(Builder& level);

// The sparks' layout, which the tests check against the level read back: the emitter at kPosition,
// its volume the upper half (kEmitFlags) of a cylinder (kShape) of half extents 100 * kSize.
namespace Sparks
{
constexpr Vector3 kPosition(200.0f, -100.0f, 20.0f);
constexpr Vector3 kSize(0.15f, 0.15f, 0.2f);
constexpr u8 kShape = 1;
constexpr u16 kEmitFlags = 0x8;
constexpr u16 kPool = 32;
constexpr Vector3 kReach(220.0f, 220.0f, 130.0f); // how far from kPosition a spark can fly, any way
constexpr u32 kCells = 4; // texture cells per side
constexpr const char* kParms = "spark.prt";
constexpr const char* kLockonParms = "lockon.prt"; // the player's lock-on marker on the land, of the same look
constexpr const char* kMaterial = "spark.mat";
constexpr const char* kTexture = "spark.s3t";
}

// The post the player may lock onto, standing in room 1 ahead of the character and to its left,
// and the small prop the character carries on its body bone: entities of the animation project's
// fourth skeleton, "Post" (one bone; mesh set 0 the post's box "post.gmf", mesh set 1 the prop's
// box "prop.gmf", in the skeleton's own mesh folder), drawn with the ceiling's planks and the
// menu's brass (SamplePost.cpp). The post's variables: the built-in three-state machine in the state that
// offers manipulation 0 (variable 2), its manipulation list of one manipulation of one slot that
// any actor of the sample skeleton fills playing its idle (variable 15), and its object flags with
// the lock-on flag 0x2 (variable 20). The prop hangs from the character through the inventory
// controllers, which the level stores.
void AddPost(Builder& level);
void AddProp(Builder& level);
namespace Post
{
constexpr const char* kSkeletonName = "Post";
constexpr int kSkeleton = 3; // its place in the animation project
constexpr int kMeshSets = 2;
constexpr int kPostMeshSet = 0, kPropMeshSet = 1;
constexpr const char* kPostModel = "post.gmf";
constexpr const char* kPropModel = "prop.gmf";
constexpr u32 kLockable = 0x2;
constexpr u32 kTag = 0x504F5354;     // "POST": the post's identities
constexpr u32 kPropTag = 0x50524F50; // "PROP": the prop's and its link's
// Ahead of the character and to its left, clear of the runs of the pad scripts and of the arena's
// companion.
inline const Vector3 kPosition(700.0f, -600.0f, 0.0f);
inline const Vector3 kPostMin(-50.0f, -50.0f, 0.0f), kPostMax(50.0f, 50.0f, 260.0f);
inline const Vector3 kPropMin(-4.0f, -4.0f, -12.0f), kPropMax(4.0f, 4.0f, 12.0f);
constexpr int kPropBone = 1; // the character's body
// Beside the body, half way up it (the body bone's y runs up it).
inline const Pose kPropOffset(Vector3(28.0f, 30.0f, 0.0f), Quat::I);
// The post skeleton of the animation project (SampleAnimProject.cpp calls it).
bool BuildSkeleton(Skeleton& s);
// The two models into the pack's roots; false when one cannot be written.
bool AddResources(std::vector<PackRoot>& roots);
}

// A flat quad of level geometry, its corners counter-clockwise seen from its front; a triangle
// when the last corner is the first.
using Quad = std::array<Vector3, 4>;

// The slope on the floor of room 1, north of the character's start and of the mound, part of the
// room's geometry (AddRooms; SampleSlope.cpp): a long ridge whose axis runs from its west foot
// kFoot at kAxisAngle from +x toward +y (a little north of east, where Slide.pad runs the
// character), rising over kRamp at kRampAngle, then over kCrest at kCrestAngle to its top and down
// the same way, kHalfWidth either side of the axis; of the slick "sample_slope.mat". Every face a
// slide crosses leans by more than the slide state's least slope, so the sample character slides
// over all of it (the slide state keeps sliding while its contact leans) and runs on from the level
// floor beyond; the runs of the other pad scripts stay clear of it. Its friction angle lies below
// that least slope, so that no face the slide keeps sliding on holds a slide at rest: a slide that
// slowed to a stop on the crest would otherwise go on for ever, the actor held in it.
namespace Slope
{
inline const Vector3 kFoot(633.0f, 746.0f, 0.0f);
constexpr f32 kAxisAngle = 0.2163f;
constexpr f32 kHalfWidth = 80.0f;
constexpr f32 kRamp = 250.0f;  // along the axis, each ramp
constexpr f32 kCrest = 100.0f; // each side of the crest
constexpr f32 kRampAngle = 0.19198622f;  // 11 degrees
constexpr f32 kCrestAngle = 0.05235988f; // 3 degrees
constexpr f32 kFriction = 0.0087266463f; // both friction angles of its material: half a degree
// The ridge's profile along its axis: the west foot, the crest's foot, the top, the crest's foot,
// the east foot.
constexpr int kProfilePoints = 5;
// Profile point i: its distance along the axis (x) and its height (z).
Vector3 ProfilePoint(int i);
// The world point at distance s along the axis, w across it (toward its left, the north side) and
// height z.
Vector3 Place(f32 s, f32 w, f32 z);
// The height of the ridge's top above the floor point p (0 off the ridge).
f32 HeightAt(const Vector3& p);
// Its faces: the four top faces and the two sides.
std::vector<Quad> Quads();
}

// The mound's corner on room 1's floor: it covers 120 x 120 from there, away from the
// character's runs (SamplePatch.cpp).
constexpr float kMoundX = 700.0f, kMoundY = 450.0f;

// The volume boxes' layout, which the tests check against the level read back. The group stands
// at kPosition in room 1 (its pose turns nothing); its points are the box corners on the grid x
// 0-2, y 0-1, z 0-1 in steps of kBoxSize, numbered by GridPoint. Box i spans grid x i to i + 1,
// so the two share the face at grid x 1. The morph raises the second box's far top edge (grid
// points (2, y, 1)) by kRise between scene times 0 and kMorphTime, then flags that box.
namespace Volumes
{
constexpr Vector3 kPosition(1000.0f, 500.0f, 0.0f); // away from the character's runs
constexpr Vector3 kBoxSize(80.0f, 100.0f, 40.0f);
constexpr int kBoxes = 2;
constexpr int kPoints = 12;
constexpr int GridPoint(int x, int y, int z)
{
    return x + 3 * (y + 2 * z);
}
constexpr int kRaisedPoints = 2;
// Raised point p (0 or 1) is grid point (2, p, 1).
constexpr int RaisedPoint(int p)
{
    return GridPoint(2, p, 1);
}
constexpr f32 kRise = 60.0f;
constexpr f32 kMorphTime = 2.0f;
}

// A group whose points are the grid's (x 0-2, y 0-1, z 0-1, numbered by Volumes::GridPoint) in
// steps of boxSize, carrying identity 0 of the feature; null when memory runs out.
Handle<VolumeBoxGroup> MakeGridGroup(const Vector3& boxSize, u32 dwFeatureTag);
// Makes box (a volume or a water box) box i of the grid group: its corner k the grid point (i + bit
// 0, bit 1, bit 2) of k, its faces, the feature's identities 1 + 7i for the box and the next six
// for its faces; then it joins the group's list as a level's fixup joins it.
void JoinGridGroup(VolumeBox& box, Handle<VolumeBoxGroup> group, int i, u32 dwFeatureTag);

// The pool's layout, which the tests check against the level read back: a group at kPosition in
// room 0 whose points are the corners of two boxes side by side along x, each kBoxSize, on the
// grid x 0-2, y 0-1, z 0-1 (numbered as the volumes' GridPoint); box i spans grid x i to i + 1.
// Their top faces (5) are water, the surface kBoxSize.z above the floor, shallow enough to wade,
// and so are the sides facing the room: the front (3) and each box's outer end (4, 2).
namespace Water
{
constexpr Vector3 kPosition(-450.0f, -400.0f, 0.0f); // past the doorway, south of the runs
constexpr Vector3 kBoxSize(200.0f, 250.0f, 40.0f);
constexpr int kBoxes = 2;
constexpr u8 kTopFace = 5;
constexpr f32 kAmplitude = 20.0f;
constexpr const char* kMaterial = "water.mat";
constexpr const char* kTexture = "water.s3t";
// The effects that move it, both listed by both boxes: a wave rolling along the pool and a slow
// noise over it, centred over the middle of its top and reaching all of it.
constexpr Vector3 kEffectCentre(-250.0f, -275.0f, 40.0f);
constexpr f32 kEffectRadius = 450.0f;
constexpr int kEffects = 2;
// The float volume a character wades in: two plain volume boxes flagged as float volumes, side by
// side in a grid group of their own over the pool's footprint, from kFloatBottom below the floor up
// to kFloatTop, above the centre of a character whose feet float on the surface. A stride whose
// contact falls in it finds the water's surface below its top.
constexpr f32 kFloatBottom = -50.0f;
constexpr f32 kFloatTop = 200.0f;
inline const Vector3 kFloatPosition = kPosition + Vector3(0.0f, 0.0f, kFloatBottom);
constexpr Vector3 kFloatBoxSize(kBoxSize.x, kBoxSize.y, kFloatTop - kFloatBottom);
}
// The water's material and texture (SampleWater.cpp).
bool AddWaterLook(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures);

// Gives the scene its one sub-scene, with no rooms yet (SampleRooms.cpp).
SubScene* AddSubScene(Handle<Scene> scene);
// A new room of the sub-scene, the last root, covering region; its node (SampleRooms.cpp).
SceneGraphNode* AddRoom(SubScene& sub, const AxisAlignedBoundingBox& region);

// A geometry root owning the geometry: below it a node per material state drawing that material's
// run of the geometry's primitives (runs holds the first of each of the count materials and the
// end) (SampleRooms.cpp).
SceneGeometryGraphRoot* MakeSurfaceRoot(SceneGeometry* geometry, const u16* runs, const char* const* materials,
                                        int count, const AxisAlignedBoundingBox& box);
// A geometry root holding one rectangle in the plane at x, spanning [y0, y1] x [z0, z1] and facing
// -x, every corner of the one colour, drawn with the given material (SampleRooms.cpp).
SceneGeometryGraphRoot* MakePane(f32 x, f32 y0, f32 y1, f32 z0, f32 z1, const Vector4& colour, int material);

// ---- Resources ----

// The pack roots' entries the level needs: materials (".mat") into the material folder,
// textures (".s3t", CMPR) into the texture folder. False when a texture cannot be encoded.
bool Resources(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures);
// The pack roots' entries of the level's sound: the sound material "drip" into the sound-material
// folder, its sample "drip.wav" into the sample folder, and the material-effect table
// "MaterialEffects.mes" into the material entries (SampleSound.cpp). False when one cannot be
// written.
bool AddSoundResources(std::vector<PackRoot>& roots, std::vector<PackEntry>& materials);
// The pack roots' entries of the sparks: their parameters "spark.prt" (and the lock-on marker's
// "lockon.prt") into the particle folder,
// their material and texture into the material and texture entries (SampleParticles.cpp). False
// when one cannot be written.
bool AddParticleResources(std::vector<PackRoot>& roots, std::vector<PackEntry>& materials,
                          std::vector<PackEntry>& textures);
// The effect classes of the material-effect table, which the materials name.
enum EffectClassIndex : u16
{
    kSolidClass, // the rooms' surfaces and every material of the default class
    kGlassClass,
    kEffectClasses
};

// The names the level's material states use, in the order of SampleMaterials.cpp.
enum MaterialIndex
{
    kFloor,
    kWall,
    kCeiling,
    kGlass,
    kSlope,
    kMaterials,
    kRoomMaterials = kGlass // the rooms' own, the first ones
};
const char* MaterialName(int index);

// One texel of a texture, opaque unless told otherwise.
struct Texel
{
    std::uint8_t r, g, b;
    std::uint8_t a = 0xFF;
};
// The side of every texture of the sample data, in texels.
constexpr int kTextureSize = 64;
// How a look the lighter projects falls on the surfaces under it.
enum class Projected : u8
{
    kNo,      // not projected
    kLight,   // adds its light, once: its texture is clamped at its edges
    kTiling,  // adds its light, its texture repeating across the surfaces
};
// A material file and its texture (SampleMaterials.cpp).
struct Look
{
    const char* m_szMaterial;
    const char* m_szTexture;
    Texel (*m_pfnTexel)(int x, int y); // null: no texture
    u32 m_dwFlags;                      // material flags beyond the defaults
    f32 m_fFriction = -1.0f;            // both friction angles, radians; negative: the defaults
    Projected m_eProjected = Projected::kNo;
};
// Drawn deferred and blended by the alpha of the vertex colours and the texture.
constexpr u32 kBlended = Material::Transparent | Material::OwnBlending;
// Adds the look's material (and texture, when it has one) to the pack's entries, the material of
// the effect class; false when the texture cannot be encoded or the material written.
bool AddLook(const Look& look, std::vector<PackEntry>& materials, std::vector<PackEntry>& textures,
             u16 effectClass = kSolidClass);
// The drop shadows' material "dropshadow.mat", which the scene system loads at start-up, with its
// soft round blob texture (SampleDropShadow.cpp).
bool AddDropShadow(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures);
// The lighter's projected materials "light.mat", "lockondyn.mat" and "caustic.mat", which the
// scene system loads at start-up, and the lock-on markers' "target.mat" and "targetentity.mat"
// (SampleLighterMaterials.cpp).
bool AddLighterMaterials(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures);
}
