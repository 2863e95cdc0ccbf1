#pragma once
// PlayerController (2005): the controller on the player's character. Each step it copies the
// pad into the input state the character steers by, keeps the menus told whose party they
// command, starts a lock-on when the lock-on command is pressed and opens the in-game menu when
// the menu command is pressed. It owns the in-game command menu while it lives.

#include "Common/input/InputController.h"
#include "Common/ui/ScreenItem.h"

class Entity;
class History;

class PlayerController : public InputController
{
    VEK_DECLARE_CLASS(PlayerController)

    // The mapped command bits the controller reacts to.
    static constexpr u32 kLockonBit = 3;
    static constexpr u32 kMenuMask = 0x10;
    // The priority of the request for the in-game menu: above the step's own flow, below menu
    // actions, failures and exit.
    static constexpr int kMenuRequestPriority = 10;
    // Records of scene versions below this one carry two more words, which are dropped.
    static constexpr u16 kFirstShortRecord = 23;

    // A dead stick at time 0 and an empty history; the command menu made, bound to the
    // controller and shown.
    PlayerController();

    // The controller's record is the base record only; older records' two extra words are read
    // and dropped.
    void Serialize(Archive& ar) override;
    // The pad as the character sees it this step: a dead stick at dt, then the current device
    // copied in; the menus told the owner is theirs.
    void Animate(float dt) override;
    // Presses of the step on the current device: the lock-on command (taken, and the player's
    // lock-on made on the owner, only while the owner has none) and, while the game allows it,
    // the menu command (never taken: the owner made the menus' and the in-game menu asked for).
    void PostAnimate(float dt) override;
    // Leaves the owner's chain, takes the command menu off the screen and ends it.
    void Destroy() override;
    InputState* GetInput() override { return &m_Input; }

    Handle<ScreenItem> m_manager; // the in-game command menu it made; null once it is destroyed

private:
    // The owner as an entity; null when it is none or has been destroyed.
    Handle<Entity> OwnerEntity() const;
    // A new press of the lock-on command: taken, and the owner's lock-on started, unless the
    // owner already has one.
    void StartLockon(History& history, int press);
};
