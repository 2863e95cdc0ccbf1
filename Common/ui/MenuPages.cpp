// The menu's creation and its moves between pages: the camera, the centre entry, the title box
// and the arrow it is built with, ring changes and list pages opened and closed.

#include "Common/base/Diagnostics.h"
#include "Common/math/Matrix.h"
#include "Common/math/Quat.h"
#include "Common/scene/Camera.h"
#include "Common/scene/Scene.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuListBox.h"
#include "Common/ui/MenuMovementController.h"
#include "Common/ui/MenuObject.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingIconSection.h"
#include "Common/ui/MenuRingItem.h"
#include "Common/ui/MenuTitleBox.h"

namespace
{
// The camera: a fixed orientation looking along +Y (mode 2), its zoom, far plane and field of
// view (58.5 degrees).
constexpr int kCameraMode = 2;
constexpr f32 kCameraZoom = 620.0f;
constexpr f32 kCameraFar = 5000000.0f;
constexpr f32 kCameraFOV = 1.0210175f;
constexpr f32 kPi = 3.14159265358979f;
// The definitions of the centre entry: at the root ring, and in deeper rings (back up).
constexpr int kRootCentre = 1;
constexpr int kBackCentre = 38;
// Opening a list page, the camera flies to this offset from the entry.
const Vector3 kListZoomOffset(0.0f, -150.0f, 0.0f);

}

void Menu::CreateCamera()
{
    // The camera is created by class ID; if that fails, the menu goes on without one, and
    // SetCameraPosition and OpenListMenu both check for this.
    m_hCamera.SetHandle(static_cast<Camera*>(BaseObject::Create(CLASS_CAMERA).Ptr()));
    if (m_hCamera.IsNull())
        return;
    Camera& camera = *m_hCamera;
    camera.SetMode(kCameraMode, 0.0f);
    // Mode 2's orientation: level, turned half round, so the heading is +Y.
    Quat turned = Quat::I;
    turned.Rotate(Z_AXIS, kPi);
    camera.m_CurPose.m_TargetPose.Qrot = turned;
    camera.SetZoom(kCameraZoom, false);
    camera.m_fFarPlane = kCameraFar;
    camera.SetFOV(kCameraFOV);
    // The camera is added to the menu's scene, and it becomes the active camera only if that scene
    // really is a Scene.
    camera.AddToScene(GetScene(), 0);
    if (const Handle<Scene> scene = Handle<Scene>(dynamic_cast<Scene*>(GetScene().Ptr())); scene.IsValid())
        scene->SetActiveCamera(m_hCamera);
}

void Menu::SetCameraPosition(const Vector3& eye)
{
    if (m_hCamera.IsNull())
        return;
    m_hCamera->SetEyePosition(eye);
}

void Menu::InitialiseRings()
{
    MenuRing* ring = MenuRing::Of(m_hCurrPage);
    // The centre entry is created even when the current page is not a ring; in that case it is
    // left uninitialised.
    m_hCenterItem.SetHandle(static_cast<MenuRingItem*>(MenuRingItem::CreateObject()));
    if (!ring || m_hCenterItem.IsNull())
        return;
    const Handle<MenuRing> hRing(ring);
    MenuRingItem& centre = *m_hCenterItem;
    centre.SetRing(hRing);
    centre.ReInitialise(kRootCentre);
    // The root centre leads nowhere, so its next page is null; ChangeRings later sets it to the
    // new ring's parent.
    centre.SetNextPage(Handle<MenuPage>());
    centre.CreateIconBase(MenuRingIconSection::kCentreBase);
    centre.SetPosAndRot(0.0f);
    // This must come after CreateIconBase, because it needs the centre's icon base.
    ExpandCentreIcon();
    ring->Show(true);
    ring->ShowChildRings();
    // Assemble places the entries after Show has set their visibility and bases; the centre then
    // moves to the ring's position and the camera is placed for this ring.
    ring->Assemble();
    centre.SetIconPosition(ring->m_vPosition);
    centre.Activate(true);
    SetCameraPosition(RequiredCameraPosition(hRing));
}

void Menu::CreateMainListBox()
{
    m_hInfoBox.SetHandle(static_cast<MenuTitleBox*>(MenuTitleBox::CreateObject()));
    if (m_hInfoBox.IsNull())
        return;
    if (m_hCenterItem.IsValid())
        MenuItem::SetNameToInfoBox(m_hCenterItem->m_iItemInfo, m_hInfoBox);
    ScreenItems::AddItem(Handle<ScreenItem>(m_hInfoBox));
}

void Menu::CreateArrow()
{
    m_hArrow = BaseObject::Create(CLASS_MENU_OBJECT);
    if (m_hArrow.IsNull())
        return;
    // The arrow takes its skeleton, mesh set and animations from the arrow icon section before it
    // joins the scene.
    MenuRingIconSection::m_List[MenuRingIconSection::kArrow].SetIcon(m_hArrow);
    AddObjectToScene(Handle<BaseObject>(m_hArrow));
    m_hArrow->Activate();
    SetArrowModes(0, 0);
    SetNextArrowMode(3);
    SetPosition(Handle<MenuRing>(MenuRing::Of(m_hCurrPage)));
    SetCurrentItem(-1, true);
}

void Menu::ExpandCentreIcon()
{
    if (m_hCenterItem.IsValid() && m_hCenterItem->m_hIconBase.IsValid())
        MenuRingIconSection::m_List[MenuRingIconSection::kCentre].RunInAnimation(m_hCenterItem->m_hIconBase);
}

void Menu::ContractCentreIcon()
{
    if (m_hCenterItem.IsValid() && m_hCenterItem->m_hIconBase.IsValid())
        MenuRingIconSection::m_List[MenuRingIconSection::kCentre].RunOutAnimation(m_hCenterItem->m_hIconBase);
}

void Menu::ChangeRings(Handle<MenuRing> next)
{
    const Handle<MenuPage> old = m_hCurrPage;
    // A change to the ring already current is reported and ignored, and so is a null target.
    if (!VEK_ASSERT(next != old) || next.IsNull())
        return;
    if (m_hInfoBox.IsValid())
        m_hInfoBox->Hide();
    MenuRing* oldRing = MenuRing::Of(old);
    // When moving down into a child ring, the old ring stays visible without icons during the
    // change; EndRingChange hides it afterwards.
    if (oldRing && next->ParentRing() == old)
        oldRing->Show(false);
    if (m_hCenterItem.IsValid())
        m_hCenterItem->ReInitialise(next->ParentRing().IsValid() ? kBackCentre : kRootCentre);
    ContractCentreIcon();
    m_hCurrPage = next;
    // The fill callback runs before AssignSlots, so entries it adds are laid out by the new count.
    InventoryInfo info = {{0, 0}};
    next->ExecuteCallback(&info);
    next->AssignSlots();
    next->Show(true);
    next->ShowChildRings();
    next->Assemble();
    if (m_hCenterItem.IsValid())
    {
        m_hCenterItem->SetRing(next);
        m_hCenterItem->SetIconPosition(next->m_vPosition);
        m_hCenterItem->SetNextPage(next->ParentRing());
    }
    // The ring change is handed to a controller, and the state stays kBusy until EndRingChange
    // sets kNavigating.
    Handle<RingChangeController> controller(
        static_cast<RingChangeController*>(BaseController::Create(CLASS_RING_CHANGE_CONTROLLER).Ptr()));
    if (controller.IsValid())
        controller->Init(Handle<BaseObject>(this), next, Handle<MenuRing>(oldRing));
    m_iState = kBusy;
    m_nNextArrowMode = 5;
}

void Menu::ChangeMenuRings(Handle<MenuRing> next)
{
    ChangeRings(next);
}

void Menu::OpenListBox(Handle<MenuListBox> list)
{
    OpenListMenu(list);
}

void Menu::EndRingChange(Handle<MenuRing> oldRing)
{
    MenuRing* ring = MenuRing::Of(m_hCurrPage);
    if (!VEK_ASSERT(ring))
        return;
    if (oldRing.IsValid())
    {
        // The old ring is hidden only when it is the new ring's parent; its child pages other than
        // the current page are hidden in every case.
        if (ring->ParentRing() == Handle<MenuPage>(oldRing))
            oldRing->Hide();
        oldRing->HideChildRings(m_hCurrPage);
    }
    SetPosition(Handle<MenuRing>(ring));
    if (m_hInfoBox.IsValid())
        m_hInfoBox->Show(true);
    ExpandCentreIcon();
    m_iState = kNavigating;
    // The entry that was current gets icon state 0 before the selection is reset.
    if (const Handle<MenuItemInstance> item = CurrentItem(); item.IsValid())
        item->SetIconState(0);
    SetCurrentItem(-1, true);
    SetArrowModes(0, 0);
}

void Menu::OpenListMenu(Handle<MenuListBox> list)
{
    MenuRing* ring = MenuRing::Of(m_hCurrPage);
    if (!VEK_ASSERT(ring) || list.IsNull())
        return;
    ring->HideChildRings(Handle<MenuPage>());
    const Handle<MenuItemInstance> item = CurrentItem();
    if (item.IsValid())
        item->SetIconState(3);
    // The zoom starts from the centre of the camera's bounds, or from the origin when there is no
    // camera.
    Vector3 start = m_hCamera.IsValid() ? m_hCamera->CalculateBounds().Center() : Vector3::Zero;
    // The entry's place: the ring's position, turned to the entry's slot, then out to the entry.
    const int slot = item.IsValid() ? item->GetSlotID() : -1;
    Matrix3 place;
    place.Identity();
    place.Translate(ring->m_vPosition);
    // With no current entry (slot -1), the turn is skipped and the offset is applied unturned from
    // the ring's position.
    if (slot >= 0)
        place.Rotate(Y_AXIS, MenuRing::GetRotationAtSlot(slot));
    place.Translate(MenuRingItem::vItemOffset + kListZoomOffset);
    Vector3 end = place.GetTranslation();
    Handle<ItemZoomController> zoom(
        static_cast<ItemZoomController*>(BaseController::Create(CLASS_ITEM_ZOOM_CONTROLLER).Ptr()));
    if (zoom.IsValid())
        zoom->Init(Handle<Menu>(this), start, end);
    // The list becomes the current page only after CurrentItem has been read from the ring.
    m_hCurrPage = list;
    list->Show(true);
    list->CenterBox();
    if (m_hInfoBox.IsValid())
        m_hInfoBox->Hide();
    list->BeginScreen();
    m_iState = kNavigating;
    SetArrowModes(5, 4);
}

void Menu::StartCloseListMenu()
{
    // This only starts the close by reversing the item zoom; m_hCurrPage stays the list in this
    // method.
    const Handle<MenuPage> list = m_hCurrPage;
    if (list.IsNull())
        return;
    list->Hide();
    if (m_hInfoBox.IsValid())
        m_hInfoBox->Show(true);
    if (MenuRing* parent = MenuRing::Of(list->ParentRing()))
        parent->ShowChildRings();
    const Handle<BaseController> found = GetController(CLASS_ITEM_ZOOM_CONTROLLER);
    // If no zoom controller is running, this is reported and nothing more happens, although the
    // list is already hidden and the info box shown.
    if (!VEK_ASSERT(found.IsValid()))
        return;
    static_cast<ItemZoomController*>(found.Ptr())->SwapDirection();
}
