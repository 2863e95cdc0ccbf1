#include "Common/ui/MenuCallbacks.h"

#include <cstring>

#include "Common/ai/GroupControllers.h"
#include "Common/base/DataPaths.h"
#include "Common/base/Diagnostics.h"
#include "Common/base/GeneralLog.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/render/RendererSupport.h"
#include "Common/scene/Entity.h"
#include "Common/scene/Subtitles.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuListBox.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingItem.h"

const f32 GammaTable[kGammaValues] = {0.5f, 0.6f, 0.75f, 0.8f, 0.85f, 0.9f, 0.95f, 1.0f, 1.05f,
                                      1.1f, 1.2f, 1.3f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f};

namespace
{
// The requests of the menu's callbacks: leaving the menu, and starting a level in the normal flow.
constexpr int kActionPriority = Menu::kFailurePriority;
constexpr int kNormalPriority = 1;
// The definitions the sound-mode and subtitle entries show their choice by.
constexpr u16 kStereo = 29, kMono = 30, kSubtitlesShown = 31, kSubtitlesHidden = 32;
// The commands a button check records, in the order tested; the first pressed gives its position
// + 1.
constexpr u32 kConfigCommands[] = {0x01, 0x04, 0x08, 0x10, 0x40, 0x20};
// The select buttons and the menu command (0x10): a press of one leaves key configuration.
constexpr u32 kLeaveKeyConfig = 0x40 | 0x02 | 0x04 | 0x08 | 0x10;

Handle<MenuItemInstance> Chosen(const MenuInfo* info)
{
    return info ? info->m_hItem : Handle<MenuItemInstance>();
}

Handle<Menu> MenuOf(const MenuInfo* info)
{
    const Handle<MenuItemInstance> item = Chosen(info);
    return item.IsValid() ? item->GetMenu() : Handle<Menu>();
}

// The chosen entry as a ring entry; null for another kind.
MenuRingItem* RingEntry(const MenuInfo* info)
{
    const Handle<MenuItemInstance> item = Chosen(info);
    return item.IsValid() && item->IsA(CLASSOF(MenuRingItem)) ? static_cast<MenuRingItem*>(item.Ptr()) : nullptr;
}

template <class T>
Handle<T> NextPageAs(const MenuInfo* info)
{
    const MenuRingItem* entry = RingEntry(info);
    const Handle<MenuPage> next = entry ? entry->NextPage() : Handle<MenuPage>();
    return next.IsValid() && next->IsA(CLASSOF(T)) ? Handle<T>(static_cast<T*>(next.Ptr())) : Handle<T>();
}

void ReInitialiseEntry(const MenuInfo* info, u16 definition)
{
    if (MenuRingItem* entry = RingEntry(info))
        entry->ReInitialise(definition);
}

// Ends the entry's menu and asks the game for state at priority.
void Leave(const MenuInfo* info, MenuSceneHost::Request state, int priority)
{
    if (const Handle<Menu> menu = MenuOf(info); menu.IsValid())
        menu->Destroy();
    if (MenuSceneHost* host = MenuSceneHost::Get())
        host->RequestGameState(state, priority);
}

// The menu owner's party leader controller; null without an owner or a leader.
GroupLeaderController* PartyLeader()
{
    return GroupLeaderController::On(Handle<ControlledObject>(Menu::MenuOwner()));
}

// Orders that are for one member and have no whole-group form.
bool NeedsMember(int order)
{
    return order >= GroupLeaderController::ORDER_THROW_SELF && order <= GroupLeaderController::ORDER_CATCH;
}

// The party ring entry shows the member when the member's mesh set has the entry's head item;
// the owner itself is never shown.
void BindIfHead(MenuRingInventoryItem& entry, const Handle<GroupMemberController>& member, const Handle<Entity>& owner)
{
    if (!VEK_ASSERT(member.IsValid()))
        return;
    Handle<Entity> entity;
    entity = member->GetOwner();
    if (entity.IsNull() || entity == owner || Menu::GetHeadItem(entity->mMeshSet) != entry.m_iItemInfo)
        return;
    entry.SetGameObject(entity);
    entry.m_bEmpty = 0;
}

// A party order of the ring menu, through the owner's party leader to the chosen member (to the
// whole group when no member was chosen); then the menu ends. Without an owner nothing happens.
// A chosen member that has left the party gets nothing, nor does the group get an order that is
// for one member only.
void SendOrder(MenuInfo* info, int order)
{
    if (Menu::MenuOwner().IsNull())
        return;
    GroupLeaderController* leader = PartyLeader();
    const Handle<GroupMemberController> member = MenuCallbacks::GetChosenMember(info);
    const bool bMemberGone = info && info->m_hObject.IsValid() && member.IsNull();
    if (leader && !bMemberGone && (member.IsValid() || !NeedsMember(order)))
        leader->SendCommand(member, order);
    Leave(info, MenuSceneHost::kMenuToGame, kActionPriority);
}

// A quantity option: chosen while navigating, the menu zooms to the entry; true in the other
// states, where the option's value applies.
bool QuantityOption(const MenuInfo* info)
{
    const Handle<Menu> menu = MenuOf(info);
    if (menu.IsValid() && menu->m_iState == Menu::kNavigating)
    {
        menu->m_iState = Menu::kQuantityStart;
        return false;
    }
    return menu.IsValid();
}

void SetMenuToConfigMode(const MenuInfo* info, Menu::State state)
{
    const Handle<Menu> menu = MenuOf(info);
    if (menu.IsNull() || !info->m_pListItem)
        return;
    menu->m_iState = state;
    info->m_pListItem->m_iValue = 0;
}

// Records the first configuration command pressed at this poll; without one the check goes on.
void DoButtonCheck(const MenuInfo* info)
{
    const Handle<Menu> menu = MenuOf(info);
    if (menu.IsNull() || !info->m_pListItem)
        return;
    menu->m_iState = Menu::kNavigating;
    if (const InputDevice* device = InputManager::sm_pCurrentDevice)
    {
        for (u32 i = 0; i < sizeof(kConfigCommands) / sizeof(kConfigCommands[0]); ++i)
        {
            const u32 bit = kConfigCommands[i];
            if (device->m_commandButtons.TestFlags(bit) && device->m_commandChanges.TestFlags(bit))
            {
                info->m_pListItem->m_iValue = s32(i + 1);
                return;
            }
        }
    }
    menu->m_iState = Menu::kPadConfig;
}

void SelectButton(MenuInfo* info)
{
    const Handle<Menu> menu = MenuOf(info);
    if (menu.IsValid() && menu->m_iState == Menu::kNavigating)
        SetMenuToConfigMode(info, Menu::kPadConfig);
    else
        DoButtonCheck(info);
}

// Key configuration has no keys to read here: a select press or the menu button ends it.
void SelectKey(MenuInfo* info)
{
    const Handle<Menu> menu = MenuOf(info);
    if (menu.IsNull())
        return;
    if (menu->m_iState == Menu::kNavigating)
    {
        SetMenuToConfigMode(info, Menu::kKeyConfig);
        return;
    }
    const InputDevice* device = InputManager::sm_pCurrentDevice;
    if (device && (device->m_commandButtons.m_dwFlags & device->m_commandChanges.m_dwFlags & kLeaveKeyConfig) != 0)
        menu->m_iState = Menu::kNavigating;
}

// Names the item file whose entry holds a refused level path, and the path as far as its field
// goes (a byte that cannot be shown as '?').
void LogRefusedLevelPath(const char* text, u32 size)
{
    char shown[ListBoxItem::kTextSize + 1];
    u32 length = 0;
    for (; length < size && length < ListBoxItem::kTextSize && text[length]; ++length)
        shown[length] = text[length] >= ' ' && text[length] <= '~' ? text[length] : '?';
    shown[length] = 0;
    Common::M_Log << "Menu item file " << szMenuPath << Menu::kItemFile << ": an entry's level path \"" << shown
                  << "\" leaves the level folder; the entry is refused" << endl;
}
}

namespace MenuCallbacks
{
f32 GammaAt(s32 count)
{
    return GammaTable[count < 0 ? 0 : count >= kGammaValues ? kGammaValues - 1 : count];
}

bool NormaliseLevelPath(const char* text, u32 size, char* out)
{
    u32 length = 0;
    while (length < size && text[length])
        ++length;
    for (u32 i = length; i < size; ++i)
        if (text[i])
            return false; // text hidden behind a zero
    if (length == 0 || text[0] == '\\' || text[0] == '/')
        return false;
    for (u32 i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c == ':')
            return false; // a drive or a device
        out[i] = c == '/' ? '\\' : (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    out[length] = 0;
    // No step up out of the scene folder: ".." as a whole part of the path.
    for (const char* part = out; *part;)
    {
        const char* end = std::strchr(part, '\\');
        const size_t n = end ? size_t(end - part) : std::strlen(part);
        if (n == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part += n + (end ? 1 : 0);
    }
    return true;
}

void SendUseCommandToGroup(MenuInfo* info)
{
    SendOrder(info, GroupLeaderController::ORDER_USE);
}

void ChangeMenuRings(MenuInfo* info)
{
    const Handle<Menu> menu = MenuOf(info);
    if (const Handle<MenuRing> next = NextPageAs<MenuRing>(info); menu.IsValid() && next.IsValid())
        menu->ChangeMenuRings(next);
}

void ChangeMenuRingsUsingFirstItem(MenuInfo* info)
{
    const Handle<Menu> menu = MenuOf(info);
    if (menu.IsNull() || !info->m_hPage.IsValid())
        return;
    const Handle<MenuItemInstance> first = info->m_hPage->GetItem(0);
    if (first.IsNull() || !first->IsA(CLASSOF(MenuRingItem)))
        return;
    const Handle<MenuPage> next = static_cast<MenuRingItem*>(first.Ptr())->NextPage();
    if (next.IsValid() && next->IsA(CLASSOF(MenuRing)))
        menu->ChangeMenuRings(Handle<MenuRing>(static_cast<MenuRing*>(next.Ptr())));
}

void OpenListMenu(MenuInfo* info)
{
    const Handle<Menu> menu = MenuOf(info);
    if (const Handle<MenuListBox> list = NextPageAs<MenuListBox>(info); menu.IsValid() && list.IsValid())
        menu->OpenListBox(list);
}

void CloseListMenu(MenuInfo* info)
{
    if (const Handle<Menu> menu = MenuOf(info); menu.IsValid())
        menu->StartCloseListMenu();
}

void SelectItem(MenuInfo* info)
{
    Leave(info, MenuSceneHost::kMenuToGame, kActionPriority);
}

void QuitMenu(MenuInfo* info)
{
    Leave(info, MenuSceneHost::kMenuToGame, kActionPriority);
}

void ExitGame(MenuInfo* info)
{
    Leave(info, MenuSceneHost::kSystemShutdown, kActionPriority);
}

void LoadLevel(MenuInfo* info)
{
    const Handle<MenuItemInstance> item = Chosen(info);
    MenuItem* definition = item.IsValid() ? item->GetMenuItem() : nullptr;
    if (!definition || !definition->IsA(CLASSOF(ListBoxItem)))
        return;
    const ListBoxItem& entry = *static_cast<ListBoxItem*>(definition);
    char path[ListBoxItem::kTextSize + 1];
    if (!NormaliseLevelPath(entry.m_szText, ListBoxItem::kTextSize, path))
    {
        LogRefusedLevelPath(entry.m_szText, ListBoxItem::kTextSize);
        return;
    }
    if (MenuSceneHost* host = MenuSceneHost::Get())
        host->ChooseLevel(path);
    Leave(info, MenuSceneHost::kLoadLevelInit, kNormalPriority);
}

void ChangeGamma(MenuInfo* info)
{
    if (!QuantityOption(info))
        return;
    const MenuRingItem* entry = RingEntry(info);
    if (!entry || !entry->IsA(CLASSOF(MenuRingMultiItem)))
        return;
    const s32 count = static_cast<const MenuRingMultiItem*>(entry)->m_iCount;
    RendererSupport::SetGamma(GammaAt(count));
}

void ChangeDetailLevel(MenuInfo* info)
{
    QuantityOption(info);
}

void ChangeMusicVolume(MenuInfo* info)
{
    QuantityOption(info);
}

void ChangeEffectVolume(MenuInfo* info)
{
    QuantityOption(info);
}

void SetSterio(MenuInfo* info)
{
    ReInitialiseEntry(info, kStereo);
}

void SetMono(MenuInfo* info)
{
    ReInitialiseEntry(info, kMono);
}

void SubtitlingOn(MenuInfo* info)
{
    ReInitialiseEntry(info, kSubtitlesShown);
    Subtitles::sm_bShowSubtitles = true;
}

void SubtitlingOff(MenuInfo* info)
{
    ReInitialiseEntry(info, kSubtitlesHidden);
    Subtitles::sm_bShowSubtitles = false;
}

void PlayFailureBeep(MenuInfo*) {}

void SetDisplayResolution640x480(MenuInfo* info)
{
    CloseListMenu(info);
}
void SetDisplayResolution800x600(MenuInfo* info)
{
    CloseListMenu(info);
}
void SetDisplayResolution1024x768(MenuInfo* info)
{
    CloseListMenu(info);
}
void SetDisplayResolution1152x864(MenuInfo* info)
{
    CloseListMenu(info);
}
void SetDisplayResolution1280x1024(MenuInfo* info)
{
    CloseListMenu(info);
}

void SelectJumpButton(MenuInfo* info)
{
    SelectButton(info);
}
void SelectActionButton(MenuInfo* info)
{
    SelectButton(info);
}
void SelectLookButton(MenuInfo* info)
{
    SelectButton(info);
}
void SelectMenuButton(MenuInfo* info)
{
    SelectButton(info);
}
void SelectActionKey(MenuInfo* info)
{
    SelectKey(info);
}
void SelectJumpKey(MenuInfo* info)
{
    SelectKey(info);
}
void SelectLookKey(MenuInfo* info)
{
    SelectKey(info);
}
void SelectMenuKey(MenuInfo* info)
{
    SelectKey(info);
}

void SendEscapeCommandToGroup(MenuInfo* info)
{
    SendOrder(info, GroupLeaderController::ORDER_ESCAPE);
}

void SendProtectCommandToGroup(MenuInfo* info)
{
    SendOrder(info, GroupLeaderController::ORDER_PROTECT);
}

void SendAttackCommandToGroup(MenuInfo* info)
{
    SendOrder(info, GroupLeaderController::ORDER_ATTACK);
}

void SendComeCommandToGroup(MenuInfo* info)
{
    SendOrder(info, GroupLeaderController::ORDER_COME);
}

void SendThrowSelfCommandToGroup(MenuInfo* info)
{
    SendOrder(info, GroupLeaderController::ORDER_THROW_SELF);
}

void SendBoostCommandToGroup(MenuInfo* info)
{
    SendOrder(info, GroupLeaderController::ORDER_BOOST);
}

void SendGotoCommandToGroup(MenuInfo* info)
{
    SendOrder(info, GroupLeaderController::ORDER_GOTO);
}

void SendHealCommandToGroup(MenuInfo* info)
{
    SendOrder(info, GroupLeaderController::ORDER_HEAL);
}

void SendSabethCatchCommandToGroup(MenuInfo* info)
{
    SendOrder(info, GroupLeaderController::ORDER_CATCH);
}

Handle<GroupMemberController> GetChosenMember(MenuInfo* info)
{
    Handle<GroupMemberController> member;
    GroupLeaderController* leader = PartyLeader();
    if (leader && info && info->m_hObject.IsValid())
        member = leader->FindMember(Handle<ControlledObject>(info->m_hObject));
    return member;
}

void AddGroupMembers(Handle<MenuRing> ring, InventoryInfo*)
{
    const Handle<Entity> owner = Menu::MenuOwner();
    if (owner.IsNull() || ring.IsNull())
        return;
    GroupLeaderController* leader = PartyLeader();
    bool bReported = false;
    for (int i = 1; i < ring->ItemCount(); ++i)
    {
        const Handle<MenuItemInstance> item = ring->GetItem(i);
        // Only a party entry can stand for a member; a ring of a page file may hold others.
        if (item.IsNull() || !item->IsA(CLASSOF(MenuRingInventoryItem)))
        {
            if (!bReported)
                WarningDialog("A party ring holds an entry that is not a party entry", __FILE__, __LINE__);
            bReported = true;
            continue;
        }
        auto* entry = static_cast<MenuRingInventoryItem*>(item.Ptr());
        entry->m_bEmpty = 1;
        for (int j = 0; leader && j < leader->MemberCount(); ++j)
            BindIfHead(*entry, leader->GetMember(j), owner);
    }
    ring->AssignSlots();
    ring->Assemble();
}
}
