/*
 * Drives the menu camera along short moves. Each controller advances a clock by three per second
 * up to 1, eases it and hands the eased value to Zoom, which places the eye on a Bezier curve from
 * m_vStart to m_vEnd and gives it to the menu. A ring change also fades the rings, hands the
 * centre entry to the new ring halfway through, then reports to the menu and removes itself. The
 * two fly-in controllers hold at the end until SwapDirection reverses the endpoints, and remove
 * themselves once back.
 */
#include "Common/ui/MenuMovementController.h"

#include "Common/anim/Anim_Track.h"
#include "Common/base/Diagnostics.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingItem.h"

VEK_DEFINE_ABSTRACT_CLASS(MenuMovementController, BaseController, "Menu Movement Controller")
VEK_DEFINE_CLASS(RingChangeController, MenuMovementController, CLASS_RING_CHANGE_CONTROLLER, "RingChangeController")
VEK_DEFINE_CLASS(QuantityRingMovementController, MenuMovementController, CLASS_QUANTITY_RING_MOVEMENT_CONTROLLER,
                 "QuantityRingMovementController")
VEK_DEFINE_CLASS(ItemZoomController, MenuMovementController, CLASS_ITEM_ZOOM_CONTROLLER, "ItemZoomController")

namespace
{
// Each move takes a third of a second.
constexpr f32 kSpeed = 3.0f;
}

// ---- MenuMovementController ----

void MenuMovementController::Init(Handle<Menu> menu)
{
    m_hMenu = menu;
    m_fTime = 0.0f;
    m_vStart = m_vEnd = m_vCurrent = Vector3::Zero;
}

void MenuMovementController::Load(Archive&)
{
    ErrorDialog("Menu Controller being Loaded??", "MenuMovementController", 21);
}

void MenuMovementController::Save(Archive&)
{
    ErrorDialog("Menu Controller being Saved??", "MenuMovementController", 22);
}

void MenuMovementController::Serialize(Archive& ar)
{
    // Reading or writing one only raises an error dialog; nothing is read or written.
    if (ar.IsLoading())
        Load(ar);
    else
        Save(ar);
}

void MenuMovementController::Zoom(float e)
{
    // The control points sit at 0, 1/4, 3/4 and 1 of the way along the segment. At e = 0.5 the
    // point is 3·0.25·0.5·0.25 + 3·0.5·0.25·0.75 + 0.125 = 0.5 of the way, and the speed is 0.75
    // at the ends against 1.125 in the middle.
    const Vector3 d = (m_vEnd - m_vStart) * 0.25f;
    m_vCurrent.Bezier(m_vStart, m_vStart + d, m_vEnd - d, m_vEnd, e);
    if (m_hMenu.IsValid())
        m_hMenu->SetCameraPosition(m_vCurrent);
}

void MenuMovementController::Destroy()
{
    BaseController::Destroy();
    m_hMenu = Handle<Menu>();
}

void MenuMovementController::Advance(float dt)
{
    // At 60 updates a second, dt = 1/60 adds 0.05, so a move completes in 20 updates.
    m_fTime += kSpeed * dt;
    if (m_fTime > 1.0f)
        m_fTime = 1.0f;
}

// ---- RingChangeController ----

void RingChangeController::Init(Handle<BaseObject> owner, Handle<MenuRing> newRing, Handle<MenuRing> oldRing)
{
    MenuMovementController::Init(newRing.IsValid() ? newRing->GetMenu() : Handle<Menu>());
    SetOwner(Handle<ControlledObject>(owner), kDefaultPriority);
    m_hNewRing = newRing;
    m_hOldRing = oldRing;
    // The eye flies from the position the old ring needs to the one the new ring needs.
    m_vStart = Menu::RequiredCameraPosition(oldRing);
    m_vEnd = Menu::RequiredCameraPosition(newRing);
    // Going down to a child ring, the new ring starts half transparent.
    if (newRing.IsValid())
        newRing->SetAlpha(GoingDown() ? 0.5f : 1.0f);
}

bool RingChangeController::GoingDown() const
{
    return m_hNewRing.IsValid() && m_hOldRing.IsValid() && m_hNewRing->ParentRing() == m_hOldRing;
}

void RingChangeController::Animate(float dt)
{
    if (m_hMenu.IsNull() || m_hNewRing.IsNull())
        return;
    Advance(dt);
    const f32 e = EaseTime(m_fTime, 0.9f, 0.75f);
    // Going down, the new ring's alpha rises from 0.5 to 1; otherwise it falls from 1.5 to 1.
    m_hNewRing->SetAlpha(GoingDown() ? 0.5f + 0.5f * e : 1.5f - 0.5f * e);
    Zoom(e);
    const Handle<MenuRingItem> centre = m_hMenu->CenterItem();
    // In the first half of the clock the centre entry fades out with 1 - 2e. From half on it
    // belongs to the new ring, is placed at angle 0 and fades in with 2(e - 0.5), reaching 1 at e
    // = 1.
    if (centre.IsValid() && m_fTime >= 0.5f)
    {
        centre->SetRing(m_hNewRing);
        centre->SetPosAndRot(0.0f);
        centre->SetAlpha(2.0f * (e - 0.5f));
    }
    else if (centre.IsValid())
        centre->SetAlpha(1.0f - 2.0f * e);
    if (m_fTime < 1.0f)
        return;
    // The handles are copied before the menu is told. Destroy comes last because it clears them
    // and detaches the controller.
    const Handle<Menu> menu = m_hMenu;
    const Handle<MenuRing> oldRing = m_hOldRing;
    menu->EndRingChange(oldRing);
    Destroy();
}

void RingChangeController::Destroy()
{
    MenuMovementController::Destroy();
    m_hNewRing = Handle<MenuRing>();
    m_hOldRing = Handle<MenuRing>();
}

// ---- QuantityRingMovementController ----

void QuantityRingMovementController::Init(Handle<BaseObject> owner, Vector3& from, Vector3& to,
                                          Handle<MenuRingMultiItem> item)
{
    MenuMovementController::Init(item.IsValid() ? item->GetMenu() : Handle<Menu>());
    SetOwner(Handle<ControlledObject>(owner), kDefaultPriority);
    m_vStart = from;
    m_vEnd = to;
    m_nMode = kMovingIn;
    m_hItem = item;
    // Over the move in, the ring is turned by minus the entry's slot angle; an entry with a
    // negative slot leaves the ring unturned.
    m_fRotation = item.IsValid() && item->GetSlotID() >= 0 ? -MenuRing::GetRotationAtSlot(item->GetSlotID()) : 0.0f;
    if (m_hMenu.IsNull())
        return;
    // The current ring's child rings stay hidden during the quantity change, and EndZoomOut shows
    // them again.
    if (MenuRing* ring = MenuRing::Of(m_hMenu->CurrentPage()))
        ring->HideChildRings(Handle<MenuPage>());
    if (m_hMenu->m_nArrowMode == 3)
        m_hMenu->SetNextArrowMode(5);
    else
        m_hMenu->SetArrowModes(5, 5);
}

void QuantityRingMovementController::Animate(float dt)
{
    if (m_nMode == kHolding || m_hMenu.IsNull())
        return;
    Advance(dt);
    // Moving in, the turn grows with e to the full m_fRotation; moving out, it shrinks back to 0.
    const f32 e = EaseTime(m_fTime, 0.1f, 0.95f);
    if (MenuRing* ring = MenuRing::Of(m_hMenu->CurrentPage()))
        ring->SetRingRotation(m_fRotation * (m_nMode == kMovingIn ? e : 1.0f - e));
    Zoom(e);
    if (m_fTime < 1.0f)
        return;
    if (m_nMode == kMovingOut)
    {
        EndZoomOut();
        return;
    }
    // At the end of the move in, the menu enters quantity adjustment and the clock is reset to 0.
    // SwapDirection relies on this reset, since it leaves the clock as it is.
    m_hMenu->m_iState = Menu::kQuantityAdjust;
    m_nMode = kHolding;
    m_fTime = 0.0f;
}

void QuantityRingMovementController::SwapDirection()
{
    const Vector3 start = m_vStart;
    m_vStart = m_vEnd;
    m_vEnd = start;
    m_nMode = kMovingOut;
    if (m_hMenu.IsValid())
        m_hMenu->SetArrowModes(4, 5);
    // The entry's icon starts its in animation as the camera leaves.
    if (m_hItem.IsValid())
        m_hItem->RunIconInAnimation(Handle<BaseObject>(m_hMenu));
}

void QuantityRingMovementController::EndZoomOut()
{
    const Handle<Menu> menu = m_hMenu;
    if (MenuRing* ring = MenuRing::Of(menu->CurrentPage()))
        ring->ShowChildRings();
    // The menu goes back to navigating, the current entry's icon state is set to 0, and the
    // selection is set to -1 before the controller removes itself.
    menu->m_iState = Menu::kNavigating;
    if (const Handle<MenuItemInstance> item = menu->CurrentItem(); item.IsValid())
        item->SetIconState(0);
    menu->SetArrowModes(0, 3);
    menu->SetCurrentItem(-1, true);
    Destroy();
}

void QuantityRingMovementController::Destroy()
{
    MenuMovementController::Destroy();
    m_hItem = Handle<MenuRingMultiItem>();
}

// ---- ItemZoomController ----

void ItemZoomController::Init(Handle<Menu> menu, Vector3& from, Vector3& to)
{
    MenuMovementController::Init(menu);
    SetOwner(Handle<ControlledObject>(menu), kDefaultPriority);
    m_vStart = from;
    m_vEnd = to;
    m_nMode = kMovingIn;
}

void ItemZoomController::Animate(float dt)
{
    if (m_nMode == kHolding || m_hMenu.IsNull())
        return;
    // The menu stays busy for the whole move in either direction and returns to navigating at its
    // end.
    m_hMenu->m_iState = Menu::kBusy;
    Advance(dt);
    Zoom(EaseTime(m_fTime, 0.49f, 0.95f));
    if (m_fTime < 1.0f)
        return;
    m_hMenu->m_iState = Menu::kNavigating;
    // At the end of the move in the camera holds; at the end of the move out the controller
    // removes itself.
    if (m_nMode == kMovingIn)
        m_nMode = kHolding;
    else
        Destroy();
}

void ItemZoomController::SwapDirection()
{
    const Vector3 start = m_vStart;
    m_vStart = m_vEnd;
    m_vEnd = start;
    m_nMode = kMovingOut;
    // This controller's hold does not reset the clock, so it is reset here to run the move out
    // from the start.
    m_fTime = 0.0f;
}
