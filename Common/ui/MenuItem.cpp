/*
 * Defines menu entry definitions and their loading. A definition stores its callback in a file as
 * its position in a fixed table and gets the function back on load. ExecuteCallback hands the
 * callback the menu's shared selection record. Ring-entry definitions own an icon-section array
 * that is checked on load. List entries save their drawing method as a kind number, and from
 * archive version 4 on also save their fixed text. All definitions share one static text block for
 * names.
 */
#include "Common/ui/MenuItem.h"

#include "Common/base/Diagnostics.h"
#include "Common/base/Memory.h"
#include "Common/math/Color.h"
#include "Common/scene/Entity.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuCallbacks.h"
#include "Common/ui/MenuItemInstance.h"
#include "Common/ui/MenuPage.h"
#include "Common/ui/MenuTitleBox.h"
#include "Common/ui/MenuRingIconSection.h"
#include "Common/ui/UIClassIDs.h"

VEK_DEFINE_CLASS(MenuItem, BaseCommon, CLASS_MENU_ITEM, "MenuItem")
VEK_DEFINE_CLASS(MenuRingItemInfo, MenuItem, CLASS_MENU_RING_ITEM_INFO, "MenuRingItem")
VEK_DEFINE_CLASS(ListBoxItem, MenuItem, CLASS_LIST_BOX_ITEM, "Menu ListBoxItem")

TextBlock MenuItem::m_TextBlock;

namespace
{
using namespace MenuCallbacks;

// The callbacks by stored ID.
const MenuCallback kCallbackTable[MenuItem::kCallbacks] = {
    SendUseCommandToGroup,        ChangeMenuRings,
    SelectItem,                   QuitMenu,
    SubtitlingOn,                 SubtitlingOff,
    OpenListMenu,                 CloseListMenu,
    ChangeEffectVolume,           ChangeMusicVolume,
    ChangeGamma,                  ChangeDetailLevel,
    SelectJumpButton,             SelectActionButton,
    SelectLookButton,             SelectMenuButton,
    SelectActionKey,              SelectJumpKey,
    SelectLookKey,                SelectMenuKey,
    LoadLevel,                    PlayFailureBeep,
    SetSterio,                    SetMono,
    SetDisplayResolution640x480,  SetDisplayResolution800x600,
    SetDisplayResolution1024x768, SetDisplayResolution1152x864,
    SetDisplayResolution1280x1024, ExitGame,
    ChangeMenuRingsUsingFirstItem, SendEscapeCommandToGroup,
    SendProtectCommandToGroup,    SendAttackCommandToGroup,
    SendComeCommandToGroup,       SendThrowSelfCommandToGroup,
    SendBoostCommandToGroup,      SendGotoCommandToGroup,
    SendHealCommandToGroup,       SendSabethCatchCommandToGroup,
};

// Render kinds as stored.
constexpr u32 kRenderText = 0;
constexpr u32 kRenderExtraText = 1;
constexpr u32 kNoRender = 2;
}

// Only the handles are dropped; m_pListItem and m_iSlot keep their values.
void MenuInfo::Destroy()
{
    m_hObject = Handle<Entity>();
    m_hPage = Handle<MenuPage>();
    m_hItem = Handle<MenuItemInstance>();
}

MenuCallback MenuItem::CallbackOf(u32 id)
{
    // An ID past the table gives null, which ExecuteCallback reports.
    return id < kCallbacks ? kCallbackTable[id] : nullptr;
}

// Returns the first matching position. A null or unknown function gives kCallbacks, so it loads
// back as null.
u32 MenuItem::CallbackID(MenuCallback callback)
{
    for (u32 id = 0; id < kCallbacks; ++id)
        if (kCallbackTable[id] == callback)
            return id;
    return kCallbacks;
}

void MenuItem::Serialize(Archive& ar)
{
    // Loading and saving share this code. When loading, the ID computed from the current pointer
    // is overwritten by the stored one.
    u32 id = CallbackID(m_pfnCallback);
    ar.Serialize(id);
    if (ar.IsLoading())
        m_pfnCallback = CallbackOf(id);
}

void MenuItem::ExecuteCallback()
{
    if (m_pfnCallback)
    {
        m_pfnCallback(&Menu::m_ItemData);
        return;
    }
    // m_bReported limits the warning to once per definition.
    if (!m_bReported)
        WarningDialog("Menu entry chosen whose definition has no callback", __FILE__, __LINE__);
    m_bReported = true;
}

bool MenuItem::SerializeText(bool write)
{
    return m_TextBlock.SerializeText(kTextName, write);
}

void MenuItem::SetNameToInfoBox(int index, Handle<MenuTitleBox> box)
{
    m_TextBlock.SetNameToInfoBox(index, box);
}

void MenuItem::CleanupText()
{
    m_TextBlock.CleanupText();
}

MenuRingItemInfo::~MenuRingItemInfo()
{
    S_Mem::Free(m_paIconSections);
}

void MenuRingItemInfo::Serialize(Archive& ar)
{
    MenuItem::Serialize(ar);
    // The field order here is the file layout: count, sections, replay flag, info type.
    ar.Serialize(m_nIcons);
    if (ar.IsLoading())
    {
        S_Mem::Free(m_paIconSections);
        m_paIconSections = nullptr;
        // The old array is freed before a new one is made. A count that CheckCount refuses, or a
        // failed allocation, zeroes the count and fails the archive, so the array is never read
        // into null.
        if (m_nIcons && ar.CheckCount(m_nIcons, 2))
            m_paIconSections = static_cast<u16*>(S_Mem::Alloc(m_nIcons * sizeof(u16), false));
        if (m_nIcons && !m_paIconSections)
        {
            m_nIcons = 0;
            ar.Fail();
            return;
        }
    }
    ar.Serialize(m_paIconSections, 2, m_nIcons);
    // Each section index must be below kSections; after the first bad index, the failed archive
    // stops the loop.
    for (int i = 0; ar.IsLoading() && i < m_nIcons && !ar.IsFailed(); ++i)
        if (m_paIconSections[i] >= MenuRingIconSection::kSections)
        {
            AssertDialog("Menu entry icon outside the icon sections", __FILE__, __LINE__);
            ar.Fail("an entry's icon lies outside the icon sections");
        }
    ar.Serialize(m_bReplayOutAnimation);
    ar.Serialize(m_iInfoType);
}

// The text starts all zero, so an entry loaded from an older archive has empty text.
ListBoxItem::ListBoxItem() : m_iValue(-1), m_pfnRender(nullptr), m_bRenderReported(false)
{
    S_Mem::Clear(m_szText, sizeof m_szText);
}

void ListBoxItem::Serialize(Archive& ar)
{
    MenuItem::Serialize(ar);
    ar.Serialize(m_iValue);
    // Any drawing method other than the two named ones is stored as kind 2 and loads as null.
    u32 kind = m_pfnRender == &ListBoxItem::RenderText        ? kRenderText
               : m_pfnRender == &ListBoxItem::RenderExtraText ? kRenderExtraText
                                                              : kNoRender;
    ar.Serialize(kind);
    if (ar.IsLoading())
        m_pfnRender = kind == kRenderText        ? &ListBoxItem::RenderText
                      : kind == kRenderExtraText ? &ListBoxItem::RenderExtraText
                                                 : nullptr;
    if (ar.Version() >= 4)
        ar.Serialize(m_szText, 1, kTextSize);
    // The terminator is written even when the stored text fills all kTextSize bytes.
    m_szText[kTextSize] = 0;
}

void ListBoxItem::RunRenderCall(int index, bool highlighted, const Vector2& pos)
{
    if (m_pfnRender)
    {
        (this->*m_pfnRender)(index, highlighted, pos);
        return;
    }
    // m_bRenderReported limits the warning to once per entry.
    if (!m_bRenderReported)
        WarningDialog("List entry whose definition has no drawing", __FILE__, __LINE__);
    m_bRenderReported = true;
}

void ListBoxItem::RenderText(int index, bool highlighted, const Vector2& pos)
{
    // A highlighted entry is drawn white, any other blue.
    m_TextBlock.RenderName(index, pos, highlighted ? StdColor::White : StdColor::Blue);
}

void ListBoxItem::RenderExtraText(int index, bool highlighted, const Vector2& pos)
{
    // Drawn the same as RenderText; as a separate method it keeps kind 1 when saved.
    RenderText(index, highlighted, pos);
}
