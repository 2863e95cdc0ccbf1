#pragma once
// The sample character: the sample skeleton's one mesh set hangs a skinned model on the root bone
// at all four detail levels. The model, "Sample.gmf" in the skeleton's private mesh folder of the
// sample pack, is three boxes, legs on the root, a body on the body bone and a head on the head
// bone, each given in its bone's space and moved by that bone alone (a skin stream covering every
// vertex), with one bound per bone and one appearance of one render state in one colour drawn with
// a sample material. SampleLevel::AddCharacter places an actor of the skeleton standing in state 0, playing "idle",
// under the player's controller, with its life and air (script variables), which the gauge shows.

#include <string>

#include "Common/math/Bounds.h"

class Archive;
class Skeleton;

namespace SampleCharacter
{
constexpr const char* kModelName = "Sample.gmf";
constexpr int kVerticesPerBox = 8;
constexpr int kFacesPerBox = 12;

// The character's script variables: life of its maximum and air of its maximum.
constexpr float kLife = 75.0f, kMaxLife = 100.0f;
constexpr float kAir = 100.0f, kMaxAir = 100.0f;

// Where the character stands on room 1's floor, just past the doorway the camera looks through.
inline const Vector3 kPosition(90.0f, 30.0f, 0.0f);
// A world box the character and its drop shadow stay inside whatever its idle pose: the feet's
// spot widened by more than the sway and the shadow's blob, up past the head.
inline AxisAlignedBoundingBox Reach()
{
    return AxisAlignedBoundingBox{kPosition + Vector3(-70.0f, -70.0f, -1.0f), kPosition + Vector3(70.0f, 70.0f, 200.0f)};
}

// Gives the skeleton its mesh set, naming the model in the skeleton's mesh tree (made here).
bool AddMeshSet(Skeleton& s);
// The model's "gm_g" chunk, written with the model's own Serialize into a game-format archive.
void WriteModel(Archive& ar);
// The pack folder the model lies in.
std::string MeshFolder();
}
