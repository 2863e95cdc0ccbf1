#pragma once
// The sample animation project, "AnimProject.vkf" in the projects folder, written at version 106
// (the newest whose records this build can all read) with the skeletons' own Serialize. It holds
// two skeletons. The first, "Sample", serves actors: three bones (a root, a body, a head), one bone
// set with their reference poses (the root's stands the bones' y up the world's z), one anchor
// point on the body, one mesh set (SampleCharacter.h), one animation, the looping "idle.anm" of 1.5
// seconds with an anchor event at 0 and at 0.75 seconds and the body swaying (a turn about its z
// axis out and back), which lies in the skeleton's own animation folder of the sample pack, and one
// animation state, 0 "stand", which plays the idle and which the settings name initial. The
// second, "MenuIcon", shows the menu's icons (SampleMenu.h).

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
constexpr int kSwayBone = 1;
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
