#pragma once
// The sample animation project, "AnimProject.vkf" in the projects folder, written at version 106
// (the newest whose records this build can all read) with the skeletons' own Serialize. It holds
// two skeletons. The first, "Sample", serves actors: three bones (a root, a body, a head), one bone
// set with their reference poses (the root's stands the bones' y up the world's z), two anchor
// points (one on the body, the feet at the root's origin), one mesh set (SampleCharacter.h), one
// animation, the looping "idle.anm" of 1.5 seconds with an anchor event at 0 and at 0.75 seconds
// (transition points on the feet, each with a window of 0.1 seconds) and the body swaying (a turn
// about its z axis out and back), which lies in the skeleton's own animation folder of the sample
// pack, and one animation state, 0 "stand", which plays the idle, which the settings name initial,
// and whose one transition leads to itself at the same anchor event (a midblend at each transition
// point). The second, "MenuIcon", shows the menu's icons (SampleMenu.h).

#include <string>

class Archive;

namespace SampleAnimProject
{
constexpr int kSkeletons = 2; // the sample character's, then the menu icons'
constexpr const char* kSkeletonName = "Sample";
constexpr const char* kIdleName = "idle.anm";
constexpr unsigned short kVersion = 106;
constexpr unsigned kClassID = 1007; // actors
constexpr int kStandState = 0;       // "stand"
constexpr short kIdleAnim = 0;
constexpr int kBones = 3;
constexpr float kIdleDuration = 1.5f;
constexpr float kAnchorTimes[] = {0.0f, 0.75f};
constexpr float kAnchorWindow = 0.1f; // each anchor event's window, and the midblend's time
constexpr int kSwayBone = 1;
constexpr int kFeetAnchor = 1;
constexpr float kSwayAngle = 0.2f;

// Makes the skeleton in Skeletons (which must be empty) and the resource trees it names.
bool Build();
// The project's payload, from the skeletons Build made.
void WriteProject(Archive& ar);
// The idle animation's chunk, written with the animation's own Serialize.
void WriteIdle(Archive& ar);
// The pack folder the idle animation lies in.
std::string IdleFolder();
}
