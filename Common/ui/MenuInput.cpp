// The menu's update: the arrow's eased modes, the select buttons by the menu's state (each press
// runs the chosen entry's callback once), the stick choosing a slot, and the change of a quantity
// entry with the stick.

#include <cmath>

#include "Common/anim/Anim_Track.h"
#include "Common/base/Diagnostics.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/math/Matrix.h"
#include "Common/scene/Camera.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuMovementController.h"
#include "Common/ui/MenuObject.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingItem.h"
#include "Common/ui/MenuTitleBox.h"

namespace
{
constexpr f32 kPi = 3.14159265358979f;
// Every arrow mode lasts 1/4.5 second.
constexpr f32 kArrowSpeed = 4.5f;
// The select buttons, in the order they are tested.
constexpr u32 kSelectButtons[] = {0x40, 0x02, 0x04, 0x08};
// The arrow stands this far in front of its ring's centre.
const Vector3 kArrowFromRing(0.0f, -15.0f, 0.0f);
// Flying to a quantity entry, the camera goes to this offset from the ring.
const Vector3 kQuantityZoomOffset(0.0f, -250.0f, 117.717f);
// Full stick for this many updates changes a quantity by its whole range.
constexpr f32 kQuantityUpdates = 40.0f;

// A select button went down at this poll and no update without one has followed since one fired.
bool bSelectedButtonDn = false;
// The quantity entry's count when its change began, and the stick movement summed since.
s32 iOriginalNumber = 0;
f32 fChange = 0.0f;

// True when any select button is down and flagged as changed at this poll; with no current input
// device, false.
bool SelectPressed()
{
    const InputDevice* device = InputManager::sm_pCurrentDevice;
    if (!device)
        return false;
    for (u32 bit : kSelectButtons)
        if (device->m_commandButtons.TestFlags(bit) && device->m_commandChanges.TestFlags(bit))
            return true;
    return false;
}


// A slot's ring rotation. Slot -1 (nothing selected) or any slot outside 0..kSlots-1 gives 0.
f32 SlotAngle(int slot)
{
    return slot >= 0 && slot < MenuRing::kSlots ? MenuRing::GetRotationAtSlot(slot) : 0.0f;
}
}

// The clock is clamped at 1. At dt = 0.1 it grows by 0.45 per update, so a mode ends on the third
// update (0.45, 0.9, 1.0).
void Menu::Animate(float dt)
{
    m_fArrowTime = std::fmin(m_fArrowTime + kArrowSpeed * dt, 1.0f);
    // Input is handled first because a callback may destroy the menu. For example, Leave calls
    // Destroy, and after that nothing may be posed.
    RespondToInput();
    if (IsDestroyed())
        return;
    // Modes 2, 3 and 4 are timed: when the clock reaches 1 they give way to m_nNextArrowMode.
    // Modes 0 and 1 follow the stick instead.
    if (m_nArrowMode == 2 || m_nArrowMode == 3 || m_nArrowMode == 4)
    {
        if (m_fArrowTime >= 1.0f)
            SetCurrentArrowMode(m_nNextArrowMode);
    }
    else if (m_nArrowMode == 0 || m_nArrowMode == 1)
        AssessUserInput();
    if (m_nArrowMode != 5)
    {
        // In mode 0 the pose is applied by AssessUserInput, so nothing is eased here.
        if (m_nArrowMode == 0)
            return;
        const f32 e = EaseTime(m_fArrowTime, 0.2f, 0.85f);
        if (m_nArrowMode == 4)
        {
            // Mode 4 tips the arrow from level down to -pi/2 while the centre icon fades in. Mode
            // 3 below is the reverse, from -pi/2 back to level with the icon fading out.
            m_fArrowPitch = -e * 0.5f * kPi;
            if (m_hCenterItem.IsValid())
                m_hCenterItem->SetIconAlpha(e);
        }
        else if (m_nArrowMode == 3)
        {
            m_fArrowPitch = e * 0.5f * kPi - 0.5f * kPi;
            if (m_hCenterItem.IsValid())
                m_hCenterItem->SetIconAlpha(1.0f - e);
        }
        else if (m_iSelectedSlot != -1)
        {
            // Towards the selected slot the short way round.
            f32 d = SlotAngle(m_iSelectedSlot) - m_fArrowYaw;
            // Wraps to the short way. With a slot at 3.0 and a yaw of -3.0, d = 6.0 exceeds pi and
            // becomes 6.0 - 2pi, about -0.28.
            if (std::fabs(d) > kPi)
                d += d > 0.0f ? -2.0f * kPi : 2.0f * kPi;
            m_fArrowYaw += d * e;
        }
        else
            SetCurrentArrowMode(0);
    }
    ApplyArrowPose();
}

// Rebuilds the arrow's base pose from its current position: yaw about Y, then pitch about X.
// Without an arrow, nothing happens.
void Menu::ApplyArrowPose()
{
    if (m_hArrow.IsNull())
        return;
    Matrix3 m;
    m.Identity();
    m.SetTranslation(m_hArrow->m_BasePose.Pos);
    m.Rotate(Y_AXIS, m_fArrowYaw);
    m.Rotate(X_AXIS, m_fArrowPitch);
    m_hArrow->SetBasePose(m.GetTransform());
}

// Zeroing the clock makes each new mode ease from its start. Visibility is judged by
// m_nNextArrowMode, which SetArrowModes sets to the entered mode during this call.
void Menu::SetCurrentArrowMode(u8 mode)
{
    m_nArrowMode = mode;
    m_fArrowTime = 0.0f;
    if (m_hArrow.IsValid())
    {
        if (m_nNextArrowMode != 0)
            m_hArrow->mFlags.ClearFlags(Entity::HIDDEN);
        else
            m_hArrow->mFlags.SetFlags(Entity::HIDDEN);
    }
    // Mode 4 starts from the slot that was left. Mode 3 starts from the selected slot and records
    // it as previous.
    if (mode == 4)
    {
        m_fArrowYaw = SlotAngle(m_iPreviousSlot);
        ExpandCentreIcon();
    }
    else if (mode == 3)
    {
        m_iPreviousSlot = m_iSelectedSlot;
        m_fArrowYaw = SlotAngle(m_iSelectedSlot);
        ContractCentreIcon();
    }
}

// m_nNextArrowMode is set to mode only for the call below, so the arrow is hidden exactly when
// mode is 0. Then next is stored for Animate to switch to. For example, (3, 1) shows the arrow,
// runs mode 3, then moves to mode 1.
void Menu::SetArrowModes(u8 mode, u8 next)
{
    m_nNextArrowMode = mode;
    SetCurrentArrowMode(mode);
    m_nNextArrowMode = next;
}

void Menu::SetPosition(Handle<MenuRing> ring)
{
    // The arrow is placed 15 units in front of the ring's centre; without a ring, it is placed
    // relative to the origin.
    if (m_hArrow.IsValid())
        m_hArrow->SetBasePosition((ring.IsValid() ? ring->m_vPosition : Vector3::Zero) + kArrowFromRing);
}

void Menu::AssessUserInput()
{
    MenuRing* ring = MenuRing::Of(m_hCurrPage);
    if (!VEK_ASSERT(ring))
        return;
    // With force false, SetCurrentItem first copies the selected slot into m_iPreviousSlot. The
    // checks below therefore see a difference only when the stick chose a new slot.
    SetCurrentItem(ring->DetermineSelectedSlot(), false);
    if (!VEK_ASSERT(CurrentItem().IsValid()))
        return;
    if (m_nArrowMode == 1)
    {
        // In mode 1, losing the selection folds the arrow away (mode 4, then 0), and a new slot
        // turns it (mode 2, then 1). In mode 0, a new slot unfolds it (mode 3, then 1).
        if (m_iSelectedSlot == -1)
            SetArrowModes(4, 0);
        else if (m_iPreviousSlot != m_iSelectedSlot)
            SetArrowModes(2, 1);
    }
    else if (m_nArrowMode == 0)
    {
        ApplyArrowPose();
        if (m_iPreviousSlot != m_iSelectedSlot)
            SetArrowModes(3, 1);
    }
}

// Without force, choosing the same slot returns after updating the previous slot. With force, the
// entry is refreshed even when the slot is unchanged, and the deselection check is skipped.
void Menu::SetCurrentItem(int slot, bool force)
{
    if (!force)
    {
        m_iPreviousSlot = m_iSelectedSlot;
        if (slot == m_iSelectedSlot)
            return;
    }
    MenuRing* ring = MenuRing::Of(m_hCurrPage);
    if (!ring)
        return;
    Handle<MenuItemInstance> old = ring->GetItemAtSlot(m_iPreviousSlot);
    if (old.IsValid() && old->IsA(CLASSOF(MenuRingItem)))
    {
        auto* item = static_cast<MenuRingItem*>(old.Ptr());
        if (!force)
            item->CheckForDeselection();
        item->Activate(true);
    }
    m_iPreviousSlot = m_iSelectedSlot;
    m_iSelectedSlot = slot;
    const Handle<MenuItemInstance> next = ring->GetItemAtSlot(m_iSelectedSlot);
    if (next.IsNull() || !next->IsA(CLASSOF(MenuRingItem)))
        return;
    const Handle<MenuRingItem> item(static_cast<MenuRingItem*>(next.Ptr()));
    item->Activate(true);
    // The info box shows the new entry; force is passed on so it refreshes even when it is already
    // showing this entry.
    if (m_hInfoBox.IsValid())
        m_hInfoBox->Update(item, force);
    item->SetIconState(1);
}

// Each state reads the select buttons in its own way; the quantity states hand the update to
// ItemQuantityChange.
void Menu::RespondToInput()
{
    const Handle<MenuItemInstance> item = CurrentItem();
    if (item.IsNull())
        return;
    MenuItem* definition = item->GetMenuItem();
    const bool pressed = SelectPressed();
    switch (m_iState)
    {
    case kNavigating:
        // bSelectedButtonDn makes a held press fire once: it clears only on an update with no
        // press. A callback also needs a non-empty entry, a definition and a settled selection.
        if (!pressed)
            bSelectedButtonDn = false;
        else if (!bSelectedButtonDn && !item->m_bEmpty && definition && SelectionSettled())
        {
            // This must run before the callback, because ExecuteCallback hands every callback
            // Menu::m_ItemData.
            StoreSelectionInfo();
            bSelectedButtonDn = true;
            definition->ExecuteCallback();
            RenameChangedEntry(item, definition);
        }
        break;
    case kQuantityAdjust:
    case kQuantityStart:
        ItemQuantityChange(item);
        break;
    case kPadConfig:
    case kKeyConfig:
        // After the press that entered configuration, the callback waits for release. It then runs
        // on every update, polling for the command, until it changes the state.
        if (bSelectedButtonDn && !pressed)
            bSelectedButtonDn = false;
        else if (!bSelectedButtonDn && !item->m_bEmpty && definition)
            definition->ExecuteCallback();
        break;
    default:
        break;
    }
}

// A page that is not a ring is always settled. On a ring, the pointer must rest on the selected
// slot and the info box must have settled on that entry; without an info box the answer is false.
bool Menu::SelectionSettled() const
{
    const MenuRing* ring = MenuRing::Of(m_hCurrPage);
    if (!ring)
        return true;
    if (ring->PointedSlot() != m_iSelectedSlot || m_hInfoBox.IsNull())
        return false;
    const Handle<MenuItemInstance> item = CurrentItem();
    return item.IsValid() && item->IsA(CLASSOF(MenuRingItem)) &&
           m_hInfoBox->SettledOn(static_cast<const MenuRingItem&>(*item));
}

void Menu::RenameChangedEntry(Handle<MenuItemInstance> item, const MenuItem* before)
{
    // Skipped when the callback destroyed the menu, moved the selection, or left the entry's
    // definition unchanged. A callback such as SetMono swaps the definition, so its new name is
    // shown.
    if (IsDestroyed() || item != CurrentItem() || item->GetMenuItem() == before || !item->IsA(CLASSOF(MenuRingItem)))
        return;
    if (m_hInfoBox.IsValid())
        m_hInfoBox->Update(Handle<MenuRingItem>(static_cast<MenuRingItem*>(item.Ptr())), true);
}

void Menu::StoreSelectionInfo()
{
    const Handle<MenuItemInstance> item = CurrentItem();
    // The configuration callbacks write the chosen list entry's definition; a ring entry has none.
    MenuItem* definition = item.IsValid() ? item->GetMenuItem() : nullptr;
    m_ItemData.m_pListItem =
        definition && definition->IsA(CLASSOF(ListBoxItem)) ? static_cast<ListBoxItem*>(definition) : nullptr;
    // Outside a ring only the entry is recorded; m_hPage keeps its earlier value.
    if (!MenuRing::Of(m_hCurrPage))
    {
        m_ItemData.m_hItem = item;
        return;
    }
    if (definition && definition->IsA(CLASSOF(MenuRingItemInfo)))
    {
        const s32 type = static_cast<MenuRingItemInfo*>(definition)->m_iInfoType;
        // The definition's info type decides what extra is kept: the slot ID or the entry's game
        // object, which GetChosenMember later reads.
        if (type == MenuRingItemInfo::kInfoSlot)
            m_ItemData.m_iSlot = item->GetSlotID();
        else if (type == MenuRingItemInfo::kInfoObject && item->IsA(CLASSOF(MenuRingInventoryItem)))
            StoreObjectInfo(Handle<MenuRingInventoryItem>(static_cast<MenuRingInventoryItem*>(item.Ptr())));
    }
    m_ItemData.m_hItem = item;
    m_ItemData.m_hPage = m_hCurrPage;
}

void Menu::StoreObjectInfo(Handle<MenuRingInventoryItem> item)
{
    m_ItemData.m_hObject = item.IsValid() ? item->GetGameObject() : Handle<Entity>();
}

void Menu::ItemQuantityChange(Handle<MenuItemInstance> instance)
{
    if (instance.IsNull() || !instance->IsA(CLASSOF(MenuRingMultiItem)))
        return;
    const Handle<MenuRingMultiItem> item(static_cast<MenuRingMultiItem*>(instance.Ptr()));
    // kQuantityStart is set by a quantity callback. The count and the zoom are prepared once, then
    // the menu waits in kBusy.
    if (m_iState == kQuantityStart)
    {
        InitialiseQuantityChange(item, iOriginalNumber, fChange);
        CreateZoomController(item);
        return;
    }
    // A select press during adjustment ends it: the summed change is dropped and the zoom
    // controller, if found, runs back.
    if (SelectPressed())
    {
        fChange = 0.0f;
        if (const Handle<BaseController> c = GetController(CLASS_QUANTITY_RING_MOVEMENT_CONTROLLER); c.IsValid())
            static_cast<QuantityRingMovementController*>(c.Ptr())->SwapDirection();
        m_iState = kBusy;
        return;
    }
    ChangeItemValue(item, fChange, iOriginalNumber);
}

void Menu::InitialiseQuantityChange(Handle<MenuRingMultiItem> item, int& original, float& change)
{
    change = 0.0f;
    original = item->m_iCount;
    item->SetIconState(0);
    m_iState = kBusy;
}

// Full right stick (x = 1) adds 0.025 per update. With m_iMaxCount 16 and a starting count of 7,
// ten updates give change 0.25 and n = int(7 + 4) = 11.
void Menu::ChangeItemValue(Handle<MenuRingMultiItem> item, float& change, int& original)
{
    const InputDevice* device = InputManager::sm_pCurrentDevice;
    const f32 step = (device ? device->m_Axis[InputDevice::AXIS_MAIN].m_vAxis.x : 0.0f) / kQuantityUpdates;
    change += step;
    const int n = int(f32(original) + change * f32(item->m_iMaxCount));
    // A refused count takes back this step, so holding the stick past the end does not pile up
    // change.
    if (!item->SetNumItems(n))
        change -= step;
    // The callback runs on every update, so an entry such as gamma applies each new count at once.
    if (MenuItem* definition = item->GetMenuItem())
        definition->ExecuteCallback();
}

void Menu::CreateZoomController(Handle<MenuRingMultiItem> item)
{
    Handle<QuantityRingMovementController> zoom(static_cast<QuantityRingMovementController*>(
        BaseController::Create(CLASS_QUANTITY_RING_MOVEMENT_CONTROLLER).Ptr()));
    if (zoom.IsNull())
        return;
    // The camera flies from the centre of its current bounds to the fixed offset from the ring.
    Vector3 from = m_hCamera.IsValid() ? m_hCamera->CalculateBounds().Center() : Vector3::Zero;
    const MenuRing* ring = MenuRing::Of(m_hCurrPage);
    Vector3 to = (ring ? ring->m_vPosition : Vector3::Zero) + kQuantityZoomOffset;
    zoom->Init(Handle<BaseObject>(this), from, to, item);
}
