/*
 * Moves a ring entry's icon on each update. A move clock advanced at kSpeed is eased and, while
 * the menu navigates or is busy, turned into a point between the icon's rest position and that
 * position plus its slot's offset, chosen by the icon state. The first update in a selecting or
 * deselecting state also starts the out or in animation and settles the state. The result becomes
 * the owning entity's base position, and MenuBaseController::Init only attaches a controller to
 * its icon.
 */
#include "Common/ui/MenuItemController.h"

#include "Common/anim/Anim_Track.h"
#include "Common/scene/Entity.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuItem.h"
#include "Common/ui/MenuRingItem.h"

VEK_DEFINE_REGISTERED_ABSTRACT_CLASS(MenuBaseController, BaseController, "Menu Base Controller")
VEK_DEFINE_CLASS(MenuItemController, MenuBaseController, CLASS_MENU_ITEM_CONTROLLER, "MenuItemController")

void MenuBaseController::Init(Handle<Entity> owner)
{
    SetOwner(Handle<ControlledObject>(owner), kDefaultPriority);
}

MenuItemController::MenuItemController()
    : m_iIconState(kAtRest), m_vRestPos(Vector3::Zero), m_vPosition(Vector3::Zero), m_fTime(1.0f)
{
}

MenuItemController::~MenuItemController() = default;

void MenuItemController::Init(Handle<MenuRingItem> item, Handle<Entity> icon)
{
    MenuBaseController::Init(icon);
    m_hRingItem = item;
    m_iIconState = kAtRest;
    m_fTime = 1.0f;
    m_vRestPos = Vector3::Zero;
}

void MenuItemController::Animate(float dt)
{
    // The clock keeps growing past 1 and only the eased value is clamped, so e stays at its full
    // value once a move is complete.
    m_fTime += kSpeed * dt;
    const f32 e = EaseTime(m_fTime < 1.0f ? m_fTime : 1.0f, 0.5f, 0.5f);
    const Handle<Menu> menu = m_hRingItem.IsValid() ? m_hRingItem->GetMenu() : Handle<Menu>();
    // In any other menu state the icon is put straight back at its rest position.
    if (menu.IsValid() && (menu->m_iState == Menu::kNavigating || menu->m_iState == Menu::kBusy))
        CalculatePosition(e);
    else
        m_vPosition = m_vRestPos;
    if (Handle<ControlledObject> owner = GetOwner(); owner.IsValid() && owner->IsA(CLASSOF(Entity)))
        static_cast<Entity*>(owner.Ptr())->SetBasePosition(m_vPosition);
}

void MenuItemController::CalculatePosition(f32 e)
{
    if (m_hRingItem.IsNull())
        return;
    MenuRingItem& item = *m_hRingItem;
    const Vector3 offset = MenuRingItem::GetItemOffset(item.GetSlotID());
    Handle<BaseObject> icon;
    icon = GetOwner();
    // With slot offset o and e = 0.25, a selected icon sits at rest + 0.25o and one at rest at
    // rest + 0.75o; a complete move (e = 1) leaves it at rest + o or exactly at rest.
    switch (m_iIconState)
    {
    // The out animation starts only on this first update; the state then moves on, so later
    // updates take the kSelected path.
    case kSelecting:
        item.RunIconOutAnimation(icon);
        m_iIconState = kSelected;
        [[fallthrough]];
    case kSelected:
    {
        m_vPosition = m_vRestPos + offset * e;
        item.Activate(true);
        const MenuRingItemInfo* info = item.RingDefinition();
        // With the replay flag the out animation starts again each time the previous one has
        // finished.
        if (info && info->m_bReplayOutAnimation && !item.AnimInProgress())
            item.RunIconOutAnimation(icon);
        break;
    }
    case kDeselecting:
        item.RunIconInAnimation(icon);
        m_iIconState = kAtRest;
        [[fallthrough]];
    case kAtRest:
        m_vPosition = m_vRestPos + offset * (1.0f - e);
        break;
    default:
        break;
    }
}

void MenuItemController::Destroy()
{
    BaseController::Destroy();
    // The base detaches the controller first; the entry handle is then cleared so the controller
    // no longer holds it.
    m_hRingItem = Handle<MenuRingItem>();
}
