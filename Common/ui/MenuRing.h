#pragma once
// MenuRing (class 5002): the page kind the menu is named for. Up to eight entries stand in slots
// around a centre in the menu scene and are chosen by pointing the stick at them; slot -1 stands
// for the menu's centre entry. Entries may lead to child rings, which are shown around their
// entries without icons and at half alpha.
//
// Stored form: the page record (MenuPage.h), the centre (three f32) and an s32 fill callback: 0
// fills the ring with the party's members before it is shown, any other value (written as -1)
// none.

#include "Common/math/Vector.h"
#include "Common/ui/MenuCallbacks.h"
#include "Common/ui/MenuPage.h"

class MenuRing : public MenuPage
{
    VEK_DECLARE_CLASS(MenuRing)

public:
    typedef void (*FillCallback)(Handle<MenuRing> ring, InventoryInfo* info);

    static constexpr int kSlots = 8;
    // The stored fill-callback values.
    static constexpr s32 kFillWithParty = 0;
    static constexpr s32 kNoFill = -1;

    MenuRing();

    using MenuPage::Init;

    void Serialize(Archive& ar) override;
    // Shows every entry (with its icons or not) and gives each the base spanning to the next
    // occupied slot.
    void Show(bool bWithIcons) override;
    void Hide() override;
    // The page's Init; the ring then holds no entries.
    virtual void Init(Handle<Menu> menu, Handle<MenuRing> parent);

    // The page as a ring; null for a list page or none.
    static MenuRing* Of(const Handle<MenuPage>& page)
    {
        return page.IsValid() && page->IsA(CLASSOF(MenuRing)) ? static_cast<MenuRing*>(page.Ptr()) : nullptr;
    }
    // The slot's angle about Y, radians; slot -1 has none (reported, 0).
    static f32 GetRotationAtSlot(int slot);
    // Slot -1: the menu's centre entry; otherwise the first entry in the slot, or null.
    Handle<MenuItemInstance> GetItemAtSlot(int slot) const;
    // The slot the current device's stick points at, or -1; small stick movements keep the
    // menu's last choice.
    int DetermineSelectedSlot();
    // The slot the stick points at now by the same rule, leaving the menu's last choice as it is.
    int PointedSlot() const;
    // The occupied slot nearest to the stick (ties to the lower slot); 0 when none is occupied.
    int CalculateSelectedItem(const Vector2& stick) const;
    // Lays the entries out by their count (1 to 8; other counts keep their slots).
    void AssignSlots();
    // Shows the child rings of the entries that lead to rings (without their icons).
    void ShowChildRings();
    // Hides the pages the entries lead to, except one.
    void HideChildRings(Handle<MenuPage> except);
    // Each entry's alpha; child rings' entries 0.5 lower, further down.
    void SetAlpha(f32 alpha);
    // Places every entry, and the entries of child rings at half alpha.
    void Assemble();
    // Places every entry turned by r, and turns the menu's arrow with them.
    void SetRingRotation(f32 r);
    void ExecuteCallback(InventoryInfo* info);

    Vector3 m_vPosition;
    FillCallback m_pfnFillCallback;

private:
    // The current device's main stick, or the menu's last one when it moved less than a little.
    Vector2 StickReading() const;
    // The slot a stick points at: the nearest occupied one when pushed past half way, else -1.
    int SlotOfStick(const Vector2& stick) const;
};
