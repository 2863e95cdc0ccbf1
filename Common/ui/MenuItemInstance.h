#pragma once
// Menu item instances: the entries placed on menu pages. Each refers to its definition
// (Menu::m_pItemList) by index; MenuListItemInstance (5009) is an entry of a list page, and the
// ring entries derive from MenuItemInstance too (MenuRingItem.h). Entries are targets held by
// their pages and read with the page tree.
//
// Stored form, after the class ID the page writes: the identity, the u32 definition index; a
// list entry then its list page as a stored handle.

#include "Common/object/BaseTarget.h"
#include "Common/object/Handle.h"

class Menu;
class MenuItem;
class MenuListBox;

class MenuItemInstance : public BaseTarget
{
    VEK_DECLARE_CLASS(MenuItemInstance)

public:
    MenuItemInstance() = default;

    void Serialize(Archive& ar) override;

    virtual void Initialise(int definition) { m_iItemInfo = definition; }
    // The menu the entry belongs to: none for a plain entry.
    virtual Handle<Menu> GetMenu() const;
    virtual int GetSlotID() const { return 0; }
    virtual void SetIconState(u16 state) {}

    // The entry's definition; null for an index outside the definitions, reported the first
    // time only (the menu asks every update).
    MenuItem* GetMenuItem() const;

    s32 m_iItemInfo = 0;
    u8 m_bEmpty = 0; // stands for nothing: no callback, no icons; not stored

private:
    mutable u8 m_bReported = 0; // the index outside the definitions has been reported
};

class MenuListItemInstance : public MenuItemInstance
{
    VEK_DECLARE_CLASS(MenuListItemInstance)

public:
    MenuListItemInstance();
    ~MenuListItemInstance() override;

    using MenuItemInstance::Initialise;

    void Serialize(Archive& ar) override;
    // The menu of the list page.
    Handle<Menu> GetMenu() const override;
    // Marks the entry destroyed and lets the list page go.
    void Destroy() override;
    void Initialise(Handle<MenuListBox> list, int definition);

    Handle<MenuListBox> m_hListBox;
};
