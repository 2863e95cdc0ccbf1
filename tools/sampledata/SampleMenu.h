#pragma once
// The sample data's menus, written with the menu's own classes and Serialize:
// - "Menu\MenuItems.gmu" (version 7): the icon sections on the icon skeleton, the 40 item
//   definitions (kDefinitions), one head item and the seven constants;
// - "Menu\IntroMenu.gmu": the front end's root ring of a start entry leading to a list page of
//   the levels (the sample level) and a back entry, an options ring, and exit;
// - "Menu\MainMenu.gmu": the in-game menu's root ring of resume, the same options, a party ring
//   and quit;
// - "Text\English\MenuItemText.txmi" (the definitions' names) and "LoadMessages.txmi";
// - "Graphics\Levels\Game Saves\menu.GCX", the menu scene by the scene's writer: one empty room
//   round the rings and the camera, lit by a warm ambient colour alone.
// The icon skeleton "MenuIcon" of the animation project (SampleMenuIcon.cpp) shows every icon: one
// bone carrying a gem model ("Icon.gmf", drawn with "Menu Interface\Polished Brass.mat") in each of
// its twelve mesh sets (the ring bases choose mesh sets 7 to 11 by the gap they span), and the
// in and out animations "in.anm" and "out.anm", the gem rising into place and sinking away.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/packbuilder/PackBuilder.h"

class Archive;
class Skeleton;

namespace SampleMenu
{
// ---- The icon skeleton ----
constexpr const char* kIconSkeletonName = "MenuIcon";
constexpr int kIconSkeleton = 1; // its place in the animation project
constexpr unsigned kIconClassID = 1023; // menu objects
constexpr int kIconMeshSets = 12;
constexpr const char* kIconModelName = "Icon.gmf";
constexpr const char* kInName = "in.anm";
constexpr const char* kOutName = "out.anm";
constexpr int kInAnimation = 0;
constexpr int kOutAnimation = 1;
constexpr float kIconMoveTime = 0.3f; // each animation's duration
constexpr float kIconDrop = 60.0f;    // how far below its place the gem starts and ends
constexpr float kIconRadius = 24.0f;
constexpr const char* kBrassMaterial = "polished brass.mat";
constexpr const char* kBrassTexture = "polished_brass.s3t";

// Gives the skeleton (an empty element of Skeletons) the icon's bone, mesh sets and animations,
// naming them in the skeleton's own resource trees (made here).
bool BuildIconSkeleton(Skeleton& s);
// The pack's entries the icon needs: the gem model and the two animations in the skeleton's
// folders (as new roots), the brass material and its texture (into the given roots).
bool AddIconResources(std::vector<PackRoot>& roots, std::vector<PackEntry>& materials, std::vector<PackEntry>& textures);

// ---- The menu files ----
constexpr int kDefinitions = 40;
// Definitions the menus and the tests name.
enum Definition : int
{
    kStart = 0,
    kRootCentre = 1,
    kLevelEntry = 2, // the list entry that loads the sample level
    kOptions = 3,
    kExit = 4,
    kBack = 5,
    kResume = 6,
    kParty = 7,
    kControls = 11,
    kEveryone = 28,
    kSubtitlesOn = 29,
    kSubtitlesOff = 30,
    kGamma = 33,
    kCompanion = 34, // a party member's entry; the head item of mesh set 0
    kBackCentre = 38,
};
constexpr const char* kLevelText = "sample.gcx";
constexpr int kGammaCounters = 16;
constexpr int kLoadMessages = 3;

// The menu files, the text tables and the menu scene under the data folder; false (reported)
// when one cannot be written.
bool Write(const std::filesystem::path& data);
// The name of definition i, as the entry-name table holds it.
const char* DefinitionName(int i);
}
