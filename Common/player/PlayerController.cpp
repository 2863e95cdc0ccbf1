/*
 * Runs the player character's controller step. Animate fills the input state from the current
 * device and points the menus at the owner; PostAnimate then reads the step's presses to start a
 * lock-on or to ask the installed host for the in-game menu. The command menu is made in the
 * constructor, bound to this controller, and lives until Destroy takes it off the screen and ends
 * it.
 */
#include "Common/player/PlayerController.h"

#include "Common/actor/Actor.h"
#include "Common/base/Archive.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/manipulate/PlayerLockonController.h"
#include "Common/object/ControlledObject.h"
#include "Common/player/PlayerHost.h"
#include "Common/scene/Entity.h"
#include "Common/ui/GameMenu.h"
#include "Common/ui/Menu.h"

VEK_DEFINE_CLASS(PlayerController, InputController, CLASS_PLAYER_CONTROLLER, "PlayerController")

PlayerController::PlayerController()
{
    GameMenu::MenuManager* manager = GameMenu::MenuManager::CreateObject();
    m_manager.SetHandle(manager);
    manager->Init(Handle<BaseController>(this));
    ScreenItems::AddItem(m_manager);
}

void PlayerController::Serialize(Archive& ar)
{
    InputController::Serialize(ar);
    // Older records carry two extra words; they are read only so the archive moves past them.
    if (ar.IsLoading() && ar.Version() < kFirstShortRecord)
    {
        u32 dropped[2];
        ar.Serialize(dropped, sizeof(u32), 2);
    }
}

void PlayerController::Animate(float dt)
{
    // The state is reset to a dead stick for this step before the device is copied over it.
    m_Input.Initialise(dt);
    InputManager::ReadState(m_Input);
    Menu::SetMenuOwner(OwnerEntity());
}

void PlayerController::PostAnimate(float dt)
{
    InputDevice* device = InputManager::sm_pCurrentDevice;
    if (!device)
        return;
    History& history = device->m_ButtonHistory;
    // A non-negative result is the history slot of the press, which StartLockon marks as taken.
    const int lockon = history.Test(kLockonBit, dt, History::EVENT_PRESSED, -1, true);
    if (lockon >= 0)
        StartLockon(history, lockon);

    PlayerHost* host = PlayerHost::Get();
    // Without a host, or while the host forbids the menu, the menu press is not even tested.
    if (host && host->MenuEnabled() && history.TestMask(kMenuMask, dt, History::EVENT_PRESSED, -1, true) >= 0)
    {
        Menu::SetMenuOwner(OwnerEntity());
        host->RequestGameMenu(kMenuRequestPriority);
    }
}

void PlayerController::Destroy()
{
    // The controller leaves its owner's chain before its menu is removed and ended.
    BaseController::Destroy();
    ScreenItems::RemoveItem(m_manager);
    // The menu holds the controller: ending it lets the controller go.
    if (m_manager.IsValid())
        m_manager->Destroy();
    m_manager.SetHandle(nullptr);
}

Handle<Entity> PlayerController::OwnerEntity() const
{
    Handle<Entity> entity;
    const Handle<ControlledObject> owner = GetOwner();
    // A destroyed owner counts as none, so the menus are given a null entity.
    if (owner.IsValid() && !owner->IsDestroyed())
        entity = owner;
    return entity;
}

void PlayerController::StartLockon(History& history, int press)
{
    const Handle<ControlledObject> owner = GetOwner();
    // While the owner already has a lock-on, the press is left untaken and nothing is made.
    if (owner.IsNull() || owner->IsDestroyed() || owner->GetController(CLASS_PLAYER_LOCKON_CONTROLLER).IsValid())
        return;
    // Taken, so that no other reader of the device acts on the same press.
    history.m_aHistory[press].m_ControlFlags.SetFlags(History::EVENT_CONSUMED);
    Handle<PlayerLockonController> lockon;
    lockon = Create(CLASS_PLAYER_LOCKON_CONTROLLER);
    Handle<Actor> actor;
    // The owner handle is converted to an actor handle and handed to Init as it is.
    actor = owner;
    if (lockon.IsValid())
        lockon->Init(actor);
}
