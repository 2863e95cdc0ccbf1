/*
 * Holds a page's ordered entries and the handles to its menu and its parent page, stores them as
 * one record, and rebuilds each stored entry through its class's factory. The page owns its
 * entries: DestroyItems ends each one before it frees the array. Loading an archive discards the
 * entries already present before it reads new ones.
 */
#include "Common/ui/MenuPage.h"

#include "Common/base/Diagnostics.h"
#include "Common/object/BaseObject.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuItemInstance.h"
#include "Common/ui/UIClassIDs.h"

VEK_DEFINE_REGISTERED_ABSTRACT_CLASS(MenuPage, BaseTarget, "Menu Page")

namespace
{
// The fewest bytes an entry's record takes after its class ID: identity and definition index.
constexpr u32 kMinItemBytes = 4 + 16 + 4;
}

MenuPage::MenuPage() : m_dwPageData(0), m_iCurrentItem(0)
{
}

MenuPage::~MenuPage() = default;

Handle<Menu> MenuPage::GetMenu() const
{
    return m_hMenu;
}

Handle<MenuItemInstance> MenuPage::CurrentItem() const
{
    return GetItem(m_iCurrentItem);
}

Handle<MenuItemInstance> MenuPage::GetItem(int i) const
{
    // Bounds-checked, so a current index of -1 or one past the end gives a null handle.
    return i >= 0 && i < m_aItems.Count() ? m_aItems[i] : Handle<MenuItemInstance>();
}

Handle<MenuItemInstance> MenuPage::TraverseItems(ItemFn fn, void* data, Handle<BaseObject> obj) const
{
    // Entries are visited in array order and the first non-null result wins; null entries are
    // passed to fn as well.
    for (int i = 0; i < m_aItems.Count(); ++i)
        if (Handle<MenuItemInstance> found = fn(m_aItems[i], data, obj); found.IsValid())
            return found;
    return Handle<MenuItemInstance>();
}

void MenuPage::Init(Handle<Menu> menu, Handle<MenuPage> parent)
{
    m_hMenu = menu;
    m_hParent = parent;
}

void MenuPage::Destroy()
{
    Target::Destroy();
    DestroyItems();
    m_hParent = Handle<MenuPage>();
    m_hMenu = Handle<Menu>();
}

void MenuPage::DestroyItems()
{
    for (int i = 0; i < m_aItems.Count(); ++i)
        if (m_aItems[i].IsValid())
            m_aItems[i]->Destroy();
    m_aItems.Free();
}

void MenuPage::Serialize(Archive& ar)
{
    BaseTarget::Serialize(ar);
    m_hMenu.Serialize(ar);
    m_hParent.Serialize(ar);
    ar.Serialize(m_dwPageData);
    // The count is stored as a u8, so at most kMaxItems entries are written; for example, 300
    // entries write 255.
    u8 nItems = u8(m_aItems.Count() < kMaxItems ? m_aItems.Count() : kMaxItems);
    ar.Serialize(nItems);
    if (ar.IsLoading())
    {
        DestroyItems();
        // The count is checked against a minimum of 2 class-ID bytes plus kMinItemBytes per entry
        // before the array is allocated.
        if (!ar.CheckCount(nItems, 2 + kMinItemBytes) || !m_aItems.Allocate(nItems))
        {
            ar.Fail();
            return;
        }
    }
    for (int i = 0; i < nItems && !ar.IsFailed(); ++i)
    {
        // When saving, a null entry is written as class ID 0, and CreateItem rejects that class on
        // load and fails the archive.
        u16 classID = m_aItems[i].IsValid() ? u16(m_aItems[i]->DynamicClass()->m_dwID) : 0;
        ar.Serialize(classID);
        if (ar.IsLoading())
            m_aItems[i] = CreateItem(ar, classID);
        // If CreateItem fails, the entry stays null, its record is skipped, and the loop ends on
        // the failed archive.
        if (m_aItems[i].IsValid())
            m_aItems[i]->Serialize(ar);
    }
}

Handle<MenuItemInstance> MenuPage::CreateItem(Archive& ar, u16 classID)
{
    switch (classID)
    {
    case CLASS_MENU_LIST_ITEM_INSTANCE:
    case CLASS_MENU_RING_ITEM:
    case CLASS_MENU_RING_MULTI_ITEM:
    case CLASS_MENU_RING_INVENTORY_ITEM:
        break;
    default:
        AssertDialog("Menu page entry of a class a page cannot hold", __FILE__, __LINE__);
        ar.Fail("a page holds an entry of a class a page cannot hold");
        return Handle<MenuItemInstance>();
    }
    const Class* pClass = Class::Find(classID);
    Handle<MenuItemInstance> item;
    // A class that is not found, a class with no factory, or a factory that returns null all fail
    // the archive.
    if (pClass && pClass->m_pfnFactory)
        item.SetHandle(static_cast<MenuItemInstance*>(pClass->m_pfnFactory()));
    if (item.IsNull())
        ar.Fail();
    return item;
}
