/*
 * Lays a ring's entries into eight slots around its centre, maps the stick to a slot, and sets the
 * visibility, alpha and placement of the entries and of the child rings they lead to. Most
 * operations are walks: TraverseItems passes each entry and a data pointer to a step function.
 * Every step here returns null, so the walk covers all entries, except ItemAtSlot, which stops at
 * the first match. ChangeRings calls the fill callback, AssignSlots, Show, ShowChildRings and
 * Assemble in that order, because the base meshes depend on the slots.
 */
#include "Common/ui/MenuRing.h"

#include "Common/base/Diagnostics.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/math/MathFunctions.h"
#include "Common/object/BaseObject.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuRingItem.h"
#include "Common/ui/UIClassIDs.h"

VEK_DEFINE_CLASS(MenuRing, MenuPage, CLASS_MENU_RING, "MenuRing")

namespace
{
constexpr f32 kPi = 3.14159265f;
// A stick nearer than this (squared) to the last one used keeps the last one.
constexpr f32 kStickStill = 0.01f;
constexpr f32 kStickPointing = 0.5f;
constexpr int kWidestGap = 5;
// The base meshes by the gap an entry's base spans: mesh kBaseMesh + 1 to the next slot.
constexpr int kBaseMesh = 6;

// Slot 0 is at angle 0 and each following slot is a quarter-pi further negative, so slot 4 is at
// pi; kSlotDirection follows the same order.
const f32 kSlotAngle[MenuRing::kSlots] = {0.0f, -kPi / 4, -kPi / 2, -3 * kPi / 4, kPi, 3 * kPi / 4, kPi / 2, kPi / 4};
// The stick directions that point at the slots (x right, y up; the diagonals not normalised).
const Vector2 kSlotDirection[MenuRing::kSlots] = {Vector2(0, 1),  Vector2(1, 1),   Vector2(1, 0),  Vector2(1, -1),
                                                  Vector2(0, -1), Vector2(-1, -1), Vector2(-1, 0), Vector2(-1, 1)};
// The slots of n entries, in array order.
const int kLayout[MenuRing::kSlots][MenuRing::kSlots] = {
    {0},
    {0, 4},
    {0, 3, 5},
    {0, 2, 4, 6},
    {0, 2, 3, 5, 6},
    {0, 1, 3, 4, 5, 7},
    {0, 1, 2, 3, 5, 6, 7},
    {0, 1, 2, 3, 4, 5, 6, 7},
};

MenuRingItem* RingItem(const Handle<MenuItemInstance>& item)
{
    return item.IsValid() && item->IsA(CLASSOF(MenuRingItem)) ? static_cast<MenuRingItem*>(item.Ptr()) : nullptr;
}

// The ring a ring entry leads to, or null.
MenuRing* NextRing(const MenuRingItem& item)
{
    const Handle<MenuPage>& next = item.m_hNextPage;
    return next.IsValid() && next->IsA(CLASSOF(MenuRing)) ? static_cast<MenuRing*>(next.Ptr()) : nullptr;
}

// ---- The walks over a ring's entries ----

Handle<MenuItemInstance> ItemAtSlot(Handle<MenuItemInstance> item, void* data, Handle<BaseObject>)
{
    // data points at the wanted slot; an entry of any kind matches if its slot ID is equal to it.
    return item.IsValid() && item->GetSlotID() == *static_cast<const int*>(data) ? item : Handle<MenuItemInstance>();
}

struct Visibility
{
    bool m_bShown;
    bool m_bIcons;
};

Handle<MenuItemInstance> SetItemVisible(Handle<MenuItemInstance> item, void* data, Handle<BaseObject>)
{
    // Only ring entries are changed; other entries on the page are skipped.
    if (MenuRingItem* ring = RingItem(item))
    {
        const Visibility& v = *static_cast<const Visibility*>(data);
        ring->SetVisible(v.m_bShown, v.m_bIcons);
        if (v.m_bShown)
            ring->Activate(v.m_bIcons);
        else
            ring->Deactivate();
    }
    return Handle<MenuItemInstance>();
}

// The entry's base spans to the next occupied slot (at most five slots on, not past the last).
Handle<MenuItemInstance> CalculateRingSectionType(Handle<MenuItemInstance> item, void* data, Handle<BaseObject>)
{
    MenuRingItem* ring = RingItem(item);
    const int s = ring ? ring->GetSlotID() : -1;
    if (s == -1)
        return Handle<MenuItemInstance>();
    const MenuRing& page = *static_cast<const MenuRing*>(data);
    // Example: with entries in slots 0 and 3, n runs to 3 and the mesh is 3+6-0=9. A lone entry in
    // slot 0 stops at n=5 and gets mesh 11. An entry in slot 7 stops at n=8 and gets mesh 7.
    int n = s + 1;
    while (page.GetItemAtSlot(n).IsNull() && n - s < kWidestGap && n < MenuRing::kSlots)
        ++n;
    ring->SetIconBaseMesh(u16(n + kBaseMesh - s));
    return Handle<MenuItemInstance>();
}

Handle<MenuItemInstance> SetItemAlpha(Handle<MenuItemInstance> item, void* data, Handle<BaseObject>)
{
    if (MenuRingItem* ring = RingItem(item))
    {
        const f32 alpha = *static_cast<const f32*>(data);
        ring->SetAlpha(alpha);
        if (MenuRing* next = NextRing(*ring))
            next->SetAlpha(alpha - 0.5f > 0.0f ? alpha - 0.5f : 0.0f);
    }
    return Handle<MenuItemInstance>();
}

Handle<MenuItemInstance> PositionRingItem(Handle<MenuItemInstance> item, void* data, Handle<BaseObject>)
{
    if (MenuRingItem* ring = RingItem(item))
        ring->SetPosAndRot(*static_cast<const f32*>(data));
    return Handle<MenuItemInstance>();
}
}

MenuRing::MenuRing() : m_vPosition(Vector3::Zero), m_pfnFillCallback(nullptr)
{
}

void MenuRing::Serialize(Archive& ar)
{
    MenuPage::Serialize(ar);
    m_vPosition.Serialize(ar);
    if (ar.IsLoading() && !ar.IsFailed() && !InReach(m_vPosition))
    {
        // The ring's items and the camera's flight to it are placed from here.
        ErrorDialog("Bad ring position (not finite or too far out) in MenuRing::Serialize()", __FILE__, __LINE__);
        ar.FailWith("the position of " + IdentityText() + " is not finite or too far out");
        return;
    }
    // Archives before version 1 have no fill field, and the callback stays as it was (null for a
    // newly built ring).
    if (ar.Version() < 1)
        return;
    // Only AddGroupMembers can be stored; any other callback is written as kNoFill, and any value
    // other than kFillWithParty reads back as null.
    s32 fill = m_pfnFillCallback == &MenuCallbacks::AddGroupMembers ? kFillWithParty : kNoFill;
    ar.Serialize(fill);
    if (ar.IsLoading())
        m_pfnFillCallback = fill == kFillWithParty ? &MenuCallbacks::AddGroupMembers : nullptr;
}

void MenuRing::Init(Handle<Menu> menu, Handle<MenuRing> parent)
{
    MenuPage::Init(menu, parent);
    // The entry list is emptied without calling Destroy on the entries.
    m_aItems.Free();
}

f32 MenuRing::GetRotationAtSlot(int slot)
{
    if (!VEK_ASSERT(slot >= 0 && slot < kSlots))
        return 0.0f;
    return kSlotAngle[slot];
}

Handle<MenuItemInstance> MenuRing::GetItemAtSlot(int slot) const
{
    if (slot == -1)
    {
        // Slot -1 stands for the menu's centre entry, which is not one of this ring's entries.
        const Handle<Menu> menu = GetMenu();
        return menu.IsValid() ? Handle<MenuItemInstance>(menu->CenterItem()) : Handle<MenuItemInstance>();
    }
    return TraverseItems(&ItemAtSlot, &slot, Handle<BaseObject>());
}

int MenuRing::DetermineSelectedSlot()
{
    const Vector2 stick = StickReading();
    // The reading is kept as the menu's last stick, and StickReading compares the next reading
    // against it.
    if (Handle<Menu> menu = GetMenu(); menu.IsValid())
        menu->m_vLastStick = stick;
    return SlotOfStick(stick);
}

int MenuRing::PointedSlot() const
{
    return SlotOfStick(StickReading());
}

Vector2 MenuRing::StickReading() const
{
    const InputDevice* device = InputManager::sm_pCurrentDevice;
    const Vector3& axis = device ? device->m_Axis[InputDevice::AXIS_MAIN].m_vAxis : Vector3::Zero;
    const Vector2 stick(axis.x, axis.y);
    const Handle<Menu> menu = GetMenu();
    if (menu.IsNull())
        return stick;
    const Vector2& last = menu->m_vLastStick;
    const f32 dx = stick.x - last.x, dy = stick.y - last.y;
    // A move shorter than 0.1 (0.01 squared) keeps the previous reading, so the choice changes
    // only once the stick moves at least that far.
    return dx * dx + dy * dy < kStickStill ? last : stick;
}

int MenuRing::SlotOfStick(const Vector2& stick) const
{
    // Any single axis past 0.5 counts as pointing; for example, (0.4, 0.4) gives -1 even though
    // its length is about 0.57.
    if (stick.x > kStickPointing || stick.x < -kStickPointing || stick.y > kStickPointing || stick.y < -kStickPointing)
        return CalculateSelectedItem(stick);
    return -1;
}

int MenuRing::CalculateSelectedItem(const Vector2& stick) const
{
    // Starting at slot 0 means no occupied slot gives 0, and the strict < keeps the lower slot on
    // ties. Example: stick (1, 0.2) is 0.64 from slot 1 and 0.04 from slot 2, so slot 2 is chosen.
    int nBest = 0;
    f32 fBest = 10000.0f;
    for (int slot = 0; slot < kSlots; ++slot)
    {
        if (GetItemAtSlot(slot).IsNull())
            continue;
        const f32 dx = kSlotDirection[slot].x - stick.x, dy = kSlotDirection[slot].y - stick.y;
        if (dx * dx + dy * dy < fBest)
        {
            fBest = dx * dx + dy * dy;
            nBest = slot;
        }
    }
    return nBest;
}

void MenuRing::AssignSlots()
{
    const int n = ItemCount();
    // Counts outside 1..8 leave the slots as they were; for example, three entries take slots 0, 3
    // and 5 in array order.
    if (n < 1 || n > kSlots)
        return;
    for (int i = 0; i < n; ++i)
        if (MenuRingItem* ring = RingItem(m_aItems[i]))
            ring->m_iSlotID = kLayout[n - 1][i];
}

void MenuRing::Show(bool bWithIcons)
{
    Visibility shown{true, bWithIcons};
    TraverseItems(&SetItemVisible, &shown, Handle<BaseObject>());
    // Bases are worked out after visibility is set; the ring itself is passed as data so the step
    // can look up the neighbouring slots.
    TraverseItems(&CalculateRingSectionType, this, Handle<BaseObject>());
}

void MenuRing::Hide()
{
    Visibility hidden{false, false};
    TraverseItems(&SetItemVisible, &hidden, Handle<BaseObject>());
}

void MenuRing::ShowChildRings()
{
    for (int i = 0; i < ItemCount(); ++i)
        if (MenuRingItem* ring = RingItem(m_aItems[i]); ring && !ring->m_bEmpty)
            if (MenuRing* next = NextRing(*ring))
                next->Show(false);
}

void MenuRing::HideChildRings(Handle<MenuPage> except)
{
    for (int i = 0; i < ItemCount(); ++i)
        if (MenuRingItem* ring = RingItem(m_aItems[i]))
            if (const Handle<MenuPage>& next = ring->m_hNextPage; next.IsValid() && !(next == except))
                next->Hide();
}

void MenuRing::SetAlpha(f32 alpha)
{
    TraverseItems(&SetItemAlpha, &alpha, Handle<BaseObject>());
}

void MenuRing::Assemble()
{
    // Entries are placed with zero turn. Child rings' entries are placed the same way and then set
    // to alpha 0.5, which puts their own child rings at 0.
    f32 turn = 0.0f;
    TraverseItems(&PositionRingItem, &turn, Handle<BaseObject>());
    for (int i = 0; i < ItemCount(); ++i)
        if (MenuRingItem* ring = RingItem(m_aItems[i]))
            if (MenuRing* next = NextRing(*ring))
            {
                next->TraverseItems(&PositionRingItem, &turn, Handle<BaseObject>());
                next->SetAlpha(0.5f);
            }
}

void MenuRing::SetRingRotation(f32 r)
{
    TraverseItems(&PositionRingItem, &r, Handle<BaseObject>());
    // The menu turns by the same r as the entries.
    if (Handle<Menu> menu = GetMenu(); menu.IsValid())
        menu->SetRotation(r);
}

void MenuRing::ExecuteCallback(InventoryInfo* info)
{
    // With no callback, the ring keeps the entries it has.
    if (m_pfnFillCallback)
        m_pfnFillCallback(Handle<MenuRing>(this), info);
}
