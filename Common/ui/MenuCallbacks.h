#pragma once
// The menu's callbacks: what choosing an entry does, one free function per kind of entry, each
// taking the menu's callback record. A definition stores its callback as an ID, the position of
// the function in the table of MenuItem (MenuItem.cpp). The party orders go to the menu owner's
// party through its group leader controller.

#include "Common/base/Types.h"
#include "Common/object/Handle.h"

struct MenuInfo;
class GroupMemberController;
class MenuRing;

// What a ring's fill callback is given; nothing reads it.
struct InventoryInfo
{
    u32 m_adwData[2];
};

namespace MenuCallbacks
{
// A level path from a menu entry's text of size bytes, into out (size + 1 bytes): separators
// become backslashes and letters lower case. False for an empty text, text after a zero, an
// absolute path, a drive letter or a ".." part: the path must stay below the scene folder.
bool NormaliseLevelPath(const char* text, u32 size, char* out);
// The gamma of a gamma entry's count: the table's value, a count outside 0..16 (a menu file may
// set one) taking the nearest end.
f32 GammaAt(s32 count);

void SendUseCommandToGroup(MenuInfo* info);
void ChangeMenuRings(MenuInfo* info);
void SelectItem(MenuInfo* info);
void QuitMenu(MenuInfo* info);
void SubtitlingOn(MenuInfo* info);
void SubtitlingOff(MenuInfo* info);
void OpenListMenu(MenuInfo* info);
void CloseListMenu(MenuInfo* info);
void ChangeEffectVolume(MenuInfo* info);
void ChangeMusicVolume(MenuInfo* info);
void ChangeGamma(MenuInfo* info);
void ChangeDetailLevel(MenuInfo* info);
void SelectJumpButton(MenuInfo* info);
void SelectActionButton(MenuInfo* info);
void SelectLookButton(MenuInfo* info);
void SelectMenuButton(MenuInfo* info);
void SelectActionKey(MenuInfo* info);
void SelectJumpKey(MenuInfo* info);
void SelectLookKey(MenuInfo* info);
void SelectMenuKey(MenuInfo* info);
void LoadLevel(MenuInfo* info);
void PlayFailureBeep(MenuInfo* info);
void SetSterio(MenuInfo* info);
void SetMono(MenuInfo* info);
void SetDisplayResolution640x480(MenuInfo* info);
void SetDisplayResolution800x600(MenuInfo* info);
void SetDisplayResolution1024x768(MenuInfo* info);
void SetDisplayResolution1152x864(MenuInfo* info);
void SetDisplayResolution1280x1024(MenuInfo* info);
void ExitGame(MenuInfo* info);
void ChangeMenuRingsUsingFirstItem(MenuInfo* info);
void SendEscapeCommandToGroup(MenuInfo* info);
void SendProtectCommandToGroup(MenuInfo* info);
void SendAttackCommandToGroup(MenuInfo* info);
void SendComeCommandToGroup(MenuInfo* info);
void SendThrowSelfCommandToGroup(MenuInfo* info);
void SendBoostCommandToGroup(MenuInfo* info);
void SendGotoCommandToGroup(MenuInfo* info);
void SendHealCommandToGroup(MenuInfo* info);
void SendSabethCatchCommandToGroup(MenuInfo* info);

// The fill callback of party rings: each party entry (entries 1 on) shows the member of the menu
// owner's party whose mesh set has the entry's head item (the last such member), and is empty
// when none has; then the ring lays its slots out again. Nothing without an owner. An entry of
// another kind is skipped, reported once a fill.
void AddGroupMembers(Handle<MenuRing> ring, InventoryInfo* info);
// The member of the owner's party that the chosen game object is; null when there is none.
Handle<GroupMemberController> GetChosenMember(MenuInfo* info);
}

// The display gammas a gamma entry's count chooses from.
constexpr int kGammaValues = 17;
extern const f32 GammaTable[kGammaValues];
