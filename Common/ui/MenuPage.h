#pragma once
// A page of the ring menu: an ordered list of entries, the menu that owns it and the page one
// level up. Rings (MenuRing) and list pages (MenuListBox) are the two kinds; the pages form a tree
// through the ring entries that lead to further pages, read from the menu's page-tree file.
//
// Stored form (shared by both kinds): the page's identity, the menu and parent handles, a u32 of
// page data, a u8 entry count, then per entry its u16 class ID and its record. Entries are list
// entries (5009), ring entries (5010), quantity entries (5011) and inventory entries (5015); any
// other class fails the archive.

#include "Common/base/Array.h"
#include "Common/object/BaseTarget.h"
#include "Common/object/Handle.h"

class BaseObject;
class Menu;
class MenuItemInstance;

class MenuPage : public BaseTarget
{
    VEK_DECLARE_ABSTRACT_CLASS(MenuPage)

public:
    // A walk's step: a non-null result ends the walk and becomes its result.
    typedef Handle<MenuItemInstance> (*ItemFn)(Handle<MenuItemInstance> item, void* data, Handle<BaseObject> obj);

    // The most entries a page stores.
    static constexpr int kMaxItems = 255;

    MenuPage();
    ~MenuPage() override;

    void Serialize(Archive& ar) override;
    // Marks the page destroyed and ends its entries (and, through ring entries, the pages they
    // lead to); lets the menu and the parent go.
    void Destroy() override;

    virtual void Init(Handle<Menu> menu, Handle<MenuPage> parent);
    // The screen operations the menu calls as it opens, shows, hides and closes a page; nothing
    // here.
    virtual void Show(bool bWithIcons) {}
    virtual void Hide() {}
    virtual Handle<Menu> GetMenu() const;
    virtual void BeginScreen() {}
    virtual void EndScreen() {}
    virtual void Animate(float dt) {}
    virtual void Render() {}

    Handle<MenuPage> ParentRing() const { return m_hParent; }
    // The entry at the current index (pages that are not rings), or null.
    Handle<MenuItemInstance> CurrentItem() const;
    // The entry at index i; null outside the page.
    Handle<MenuItemInstance> GetItem(int i) const;
    int ItemCount() const { return m_aItems.Count(); }
    // Calls fn for each entry in order until one returns non-null; that result, or null.
    Handle<MenuItemInstance> TraverseItems(ItemFn fn, void* data, Handle<BaseObject> obj) const;

    Handle<Menu> m_hMenu;
    Handle<MenuPage> m_hParent; // null for the root ring
    u32 m_dwPageData;           // stored with the page; nothing reads it
    OneAllocArray<Handle<MenuItemInstance>> m_aItems;
    s32 m_iCurrentItem;

protected:
    // Lets the entries go (each ended first) and empties the page.
    void DestroyItems();

private:
    // A new entry of a class a page may hold; null (reported, the archive failed) for any other.
    static Handle<MenuItemInstance> CreateItem(Archive& ar, u16 classID);
};
