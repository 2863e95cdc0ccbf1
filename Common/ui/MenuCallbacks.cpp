#include "Common/ui/MenuCallbacks.h"

#include "Common/ui/MenuRing.h"

const f32 GammaTable[kGammaValues] = {0.5f, 0.6f, 0.75f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f, 1.05f,
                                      1.1f, 1.2f, 1.3f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f};

namespace MenuCallbacks
{
void SendUseCommandToGroup(MenuInfo*) {}
void ChangeMenuRings(MenuInfo*) {}
void SelectItem(MenuInfo*) {}
void QuitMenu(MenuInfo*) {}
void SubtitlingOn(MenuInfo*) {}
void SubtitlingOff(MenuInfo*) {}
void OpenListMenu(MenuInfo*) {}
void CloseListMenu(MenuInfo*) {}
void ChangeEffectVolume(MenuInfo*) {}
void ChangeMusicVolume(MenuInfo*) {}
void ChangeGamma(MenuInfo*) {}
void ChangeDetailLevel(MenuInfo*) {}
void SelectJumpButton(MenuInfo*) {}
void SelectActionButton(MenuInfo*) {}
void SelectLookButton(MenuInfo*) {}
void SelectMenuButton(MenuInfo*) {}
void SelectActionKey(MenuInfo*) {}
void SelectJumpKey(MenuInfo*) {}
void SelectLookKey(MenuInfo*) {}
void SelectMenuKey(MenuInfo*) {}
void LoadLevel(MenuInfo*) {}
void PlayFailureBeep(MenuInfo*) {}
void SetSterio(MenuInfo*) {}
void SetMono(MenuInfo*) {}
void SetDisplayResolution640x480(MenuInfo*) {}
void SetDisplayResolution800x600(MenuInfo*) {}
void SetDisplayResolution1024x768(MenuInfo*) {}
void SetDisplayResolution1152x864(MenuInfo*) {}
void SetDisplayResolution1280x1024(MenuInfo*) {}
void ExitGame(MenuInfo*) {}
void ChangeMenuRingsUsingFirstItem(MenuInfo*) {}
void SendEscapeCommandToGroup(MenuInfo*) {}
void SendProtectCommandToGroup(MenuInfo*) {}
void SendAttackCommandToGroup(MenuInfo*) {}
void SendComeCommandToGroup(MenuInfo*) {}
void SendThrowSelfCommandToGroup(MenuInfo*) {}
void SendBoostCommandToGroup(MenuInfo*) {}
void SendGotoCommandToGroup(MenuInfo*) {}
void SendHealCommandToGroup(MenuInfo*) {}
void SendSabethCatchCommandToGroup(MenuInfo*) {}

void AddGroupMembers(Handle<MenuRing>, InventoryInfo*) {}
}
