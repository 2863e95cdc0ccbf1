#pragma once
// The sample animation project's camera skeleton, "Camera" (class 1005, the skeleton the level's
// camera steps by), and its camera animations. Two bones: bone 0 the look-at frame (its
// translation the look-at point, its rotation the view, its float channel the field of view),
// bone 1 the eye (its translation's y the negated zoom, its rotation a quarter turn about x from
// the roll). For each animation the character's states play there is one camera animation of the
// same name in the camera skeleton's own animation folder, and the character's animation names it
// as its associated animation: while the character plays it, the follow camera looks at the
// character from behind, from its chest's height, kZoom back, level: the view the run's movement
// mode holds (SampleAnimProject.h), so that starting and stopping do not tilt it.

#include <string>
#include <vector>

#include "tools/packbuilder/PackBuilder.h"

class Animation;
class Skeleton;

namespace SampleCameraRig
{
constexpr const char* kSkeletonName = "Camera";
constexpr int kSkeleton = 2; // its place in the animation project
constexpr unsigned kClassID = 1005;
constexpr int kBones = 2;
// From the look-at point back to the eye: far enough that the character standing fills about a
// quarter of the frame's height (the field of view kFOV across a frame of 4:3).
constexpr float kZoom = 700.0f;
constexpr float kLookAtHeight = 120.0f; // above the character's feet
constexpr float kPitch = 0.0f;        // the view's tilt (radians): level
constexpr float kFOV = 1.2f;          // radians

// The animations (indices in the character's skeleton) its states play, ascending, each once.
std::vector<int> PlayedAnimations(const Skeleton& character);
// Gives the skeleton (an empty element of Skeletons) the camera's bones and one camera animation
// for each animation the character's states play, naming them in its own animation tree (made
// here).
bool Build(Skeleton& camera, const Skeleton& character);
// Names, in a character animation about to be written, its camera animation (when its states
// play it).
void Associate(Animation& anim, const Skeleton& character, int nAnim);
// The camera animations' entries, as a new root in the camera skeleton's folder; false when one
// cannot be written.
bool AddResources(std::vector<PackRoot>& roots, const Skeleton& character);
}
