#pragma once
// Menu item definitions: what one kind of menu entry is. A definition names the icons a ring
// entry shows (MenuRingItemInfo, 5000) or the value, drawing and text of a list entry
// (ListBoxItem, 5001), and the callback that runs when the player chooses the entry. The
// definitions are shared by both menus: read once at system start from "MenuItems.gmu" into
// Menu::m_pItemList, referred to by index from the entries of the pages. Definition i is named
// by string i of the entry-name table "MenuItemText.txmi".
//
// Stored forms, after the u16 class ID: u32 callback ID; a ring definition then u8 icon count,
// that many u16 icon-section numbers (below 64), u8 replay flag, s32 info type; a list
// definition s32 value, u32 render kind (0 RenderText, 1 RenderExtraText) and, from version 4,
// 128 bytes of text.

#include "Common/object/BaseCommon.h"
#include "Common/object/Handle.h"
#include "Common/math/Vector.h"
#include "Common/ui/TextBlock.h"

class Entity;
class ListBoxItem;
class MenuItemInstance;
class MenuPage;
class MenuTitleBox;

// The record every callback receives: what was chosen. The menu keeps one (Menu::m_ItemData);
// values stay from one choice to the next until overwritten.
struct MenuInfo
{
    // Lets the three handles go.
    void Destroy();

    Handle<Entity> m_hObject;             // the game object of a chosen entry of info type 1
    s32 m_iSlot = 0;                      // the ring slot of a chosen entry of info type 2
    Handle<MenuPage> m_hPage;             // the ring a choice was made on
    Handle<MenuItemInstance> m_hItem;     // the chosen entry
    ListBoxItem* m_pListItem = nullptr;   // the list definition the configuration callbacks write
};

typedef void (*MenuCallback)(MenuInfo* info);

class MenuItem : public BaseCommon
{
    VEK_DECLARE_CLASS(MenuItem)

public:
    // The callbacks a definition can name: IDs 0 to kCallbacks - 1.
    static constexpr u32 kCallbacks = 40;
    // The table file of entry names, in the language folder.
    static constexpr const char* kTextName = "\\MenuItemText.txmi";

    MenuItem() = default;

    // The u32 callback ID; an ID without a callback (above 39) leaves the definition without one.
    void Serialize(Archive& ar) override;
    // Runs the callback with the menu's record; a definition without one is skipped (reported the
    // first time).
    void ExecuteCallback();

    // The callback of a stored ID, null above the table; the ID of a callback, kCallbacks for one
    // that is not in the table.
    static MenuCallback CallbackOf(u32 id);
    static u32 CallbackID(MenuCallback callback);

    // The entry-name table: read (false) or written; true when it was.
    static bool SerializeText(bool write);
    // Puts definition index's name into the box.
    static void SetNameToInfoBox(int index, Handle<MenuTitleBox> box);
    static void CleanupText();

    MenuCallback m_pfnCallback = nullptr;
    bool m_bReported = false; // a missing callback has been reported

    static TextBlock m_TextBlock;
};

// A ring entry's definition: the icons it shows and what the menu stores before its callback.
class MenuRingItemInfo : public MenuItem
{
    VEK_DECLARE_CLASS(MenuRingItemInfo)

public:
    // Info types: what the menu stores in its record before the callback.
    enum : s32
    {
        kInfoObject = 1, // the game object bound to the entry
        kInfoSlot = 2,   // the entry's slot
    };

    MenuRingItemInfo() = default;
    ~MenuRingItemInfo() override;

    // A section number of 64 or more fails the archive.
    void Serialize(Archive& ar) override;

    u8 m_nIcons = 0;
    u16* m_paIconSections = nullptr; // one icon section per icon (owned)
    s32 m_iInfoType = -1;
    u8 m_bReplayOutAnimation = 0; // a selected icon's out animation restarts every update
};

// A list entry's definition.
class ListBoxItem : public MenuItem
{
    VEK_DECLARE_CLASS(ListBoxItem)

public:
    typedef void (ListBoxItem::*RenderFn)(int index, bool highlighted, const Vector2& pos);
    static constexpr u32 kTextSize = 128;

    ListBoxItem();

    // Value, render kind (a kind other than 0 or 1 leaves no drawing) and, from version 4, the
    // text.
    void Serialize(Archive& ar) override;

    // Draws the entry through its render function (an entry without one is skipped, reported the
    // first time): its name, string index of the entry-name table, at pos.
    void RunRenderCall(int index, bool highlighted, const Vector2& pos);
    // The name in white when highlighted, blue otherwise.
    void RenderText(int index, bool highlighted, const Vector2& pos);
    // As RenderText; the value is not drawn.
    void RenderExtraText(int index, bool highlighted, const Vector2& pos);

    s32 m_iValue;
    RenderFn m_pfnRender;
    bool m_bRenderReported; // a missing render function has been reported
    // The stored text, then a zero that is always there: a text of all 128 bytes still ends.
    char m_szText[kTextSize + 1];
};
