/*
 * Entries read their base identity and then their definition index, and a list entry adds its list
 * page, through which it finds its menu. GetMenuItem turns the index into a definition of
 * Menu::m_pItemList after a range check.
 */
#include "Common/ui/MenuItemInstance.h"

#include "Common/base/Diagnostics.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuListBox.h"
#include "Common/ui/UIClassIDs.h"

VEK_DEFINE_CLASS(MenuItemInstance, BaseTarget, CLASS_MENU_ITEM_INSTANCE, "Menu Item Instance")
VEK_DEFINE_CLASS(MenuListItemInstance, MenuItemInstance, CLASS_MENU_LIST_ITEM_INSTANCE, "MenuItemInstance")

void MenuItemInstance::Serialize(Archive& ar)
{
    BaseTarget::Serialize(ar);
    ar.Serialize(m_iItemInfo);
}

Handle<Menu> MenuItemInstance::GetMenu() const
{
    return Handle<Menu>();
}

MenuItem* MenuItemInstance::GetMenuItem() const
{
    // Valid indices run from 0 to NumItems() - 1; with 12 definitions, an index of 12 or -1 gives
    // null.
    if (m_iItemInfo >= 0 && m_iItemInfo < Menu::NumItems())
        return Menu::m_pItemList[m_iItemInfo];
    if (!m_bReported)
        AssertDialog("m_iItemInfo >= 0 && m_iItemInfo < Menu::NumItems()", __FILE__, __LINE__);
    // The flag is set on every failing call, so the dialog shows at most once per entry.
    m_bReported = 1;
    return nullptr;
}

MenuListItemInstance::MenuListItemInstance() = default;
MenuListItemInstance::~MenuListItemInstance() = default;

void MenuListItemInstance::Serialize(Archive& ar)
{
    MenuItemInstance::Serialize(ar);
    // The list page handle follows the base fields and the index, in the same order for reading
    // and writing.
    m_hListBox.Serialize(ar);
}

Handle<Menu> MenuListItemInstance::GetMenu() const
{
    return m_hListBox.IsValid() ? m_hListBox->GetMenu() : Handle<Menu>();
}

void MenuListItemInstance::Destroy()
{
    Target::Destroy();
    m_hListBox = Handle<MenuListBox>();
}

void MenuListItemInstance::Initialise(Handle<MenuListBox> list, int definition)
{
    m_iItemInfo = definition;
    m_hListBox = list;
}
