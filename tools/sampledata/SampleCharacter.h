#pragma once
// The sample character: the sample skeleton's one mesh set hangs a skinned model on the root bone
// at all four detail levels. The model, "Sample.gmf" in the skeleton's private mesh folder of the
// sample pack, is three boxes, legs below the root at the hips, a body on the body bone and a head
// on the head bone, each given in its bone's space and moved by that bone alone (a skin stream
// covering every vertex), with one bound per bone and one appearance of one render state drawn
// with the character's own material, "sample_character.mat": a texture of cloth on every side but
// the fronts, which show a face on the head and a chest on the body, so that the way it faces
// shows. SampleLevel::AddCharacter places an actor of the skeleton standing in state 0, playing
// "idle", under the player's controller, with its life and air (script variables), which the gauge
// shows; it drops a shadow from its feet (SampleAnimProject.h).

#include <string>
#include <vector>

#include "Common/math/Bounds.h"
#include "tools/packbuilder/PackBuilder.h"

class Archive;
class Skeleton;

namespace SampleCharacter
{
constexpr const char* kModelName = "Sample.gmf";
constexpr int kBoxes = 3; // on bones 0 (the root), 1 (the body) and 2 (the head)
constexpr int kVerticesPerBox = 8;
constexpr int kFacesPerBox = 12;

// The character's script variables: life of its maximum and air of its maximum.
constexpr float kLife = 75.0f, kMaxLife = 100.0f;
constexpr float kAir = 100.0f, kMaxAir = 100.0f;

constexpr const char* kMaterialName = "sample_character.mat";
constexpr const char* kTextureName = "sample_character.s3t";

// Where the character stands on room 1's floor, past the doorway to its right, facing along the
// rooms' wall (-y, the way of no turn).
inline const Vector3 kPosition(400.0f, 200.0f, 0.0f);
// A world box the character and its drop shadow stay inside whatever its idle pose: the feet's
// spot widened by more than the sway and the shadow's blob, up past the head.
inline AxisAlignedBoundingBox Reach()
{
    return AxisAlignedBoundingBox{kPosition + Vector3(-120.0f, -120.0f, -1.0f), kPosition + Vector3(120.0f, 120.0f, 200.0f)};
}

// Gives the skeleton its mesh set, naming the model in the skeleton's mesh tree (made here).
bool AddMeshSet(Skeleton& s);
// The character's material and its texture, added to the pack's entries; false when the texture
// cannot be encoded or the material written.
bool AddResources(std::vector<PackEntry>& materials, std::vector<PackEntry>& textures);
// The model's "gm_g" chunk, written with the model's own Serialize into a game-format archive.
void WriteModel(Archive& ar);
// The pack folder the model lies in.
std::string MeshFolder();
}
