#pragma once
// The in-game command menu: a small text panel on the right of the screen that the second stick
// opens. Up and down scroll its rows under a selection bar, right chooses the row (or opens the
// row's list of orders), left goes back (or closes the main list), the menu command closes it.
// The main list switches the player's fighting attribute and leads to each companion of the
// player's group; a companion's list sends its orders through the group leader controller on the
// player's actor. The player's controller makes one and shows it among the screen items.
//
// The menu keeps its controller as a handle of the controller base class (the player library
// stands above this one) and finds the player's actor as that controller's owner.

#include "Common/object/BaseController.h"
#include "Common/ui/GameMenuTables.h"
#include "Common/ui/ScreenItem.h"

class Actor;
class Entity;
class GroupMemberController;
class SceneBase;

namespace GameMenu
{
// A rectangle of the screen in pixels.
struct ScreenRect
{
    f32 x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    void MoveTo(f32 nx, f32 ny) { x = nx, y = ny; }
    void MoveBy(f32 dx, f32 dy) { x += dx, y += dy; }
    void GrowTo(f32 w, f32 h) { width = w, height = h; }
    void GrowBy(f32 dw, f32 dh) { width += dw, height += dh; }
};

// A screen item with a panel that can be enabled (it takes input) and visible.
class ScreenItemManager : public ScreenItem
{
    VEK_DECLARE_ABSTRACT_CLASS(ScreenItemManager)

public:
    virtual void Init() { Reset(); }
    // Lays the panel out again; nothing here.
    virtual void Reset() {}

    void Show(bool bOn) { m_visible = bOn; }
    void Hide() { m_visible = 0; }
    void Enable(bool bOn) { m_enabled = bOn; }
    void Disable() { m_enabled = 0; }

    u8 m_enabled = 0;
    u8 m_visible = 0;
    ScreenRect m_rect;
    f32 m_alpha = 1.0f;
};

// A state that remembers being set until it is asked.
class State
{
public:
    enum Value
    {
        kClosed,
        kOpening,
        kClosing,
        kSelecting, // a row was chosen: close, then do what it says
        kEntering,  // a list of orders was opened
        kReturning, // back from a list of orders to the main list
        kActive,
    };

    void SetState(int state)
    {
        m_state = state;
        m_changed = 1;
    }
    // Whether the state was set since the last call.
    bool JustChanged()
    {
        const bool changed = m_changed;
        m_changed = 0;
        return changed;
    }
    int GetState() const { return m_state; }

    int m_state = kClosed;
    u8 m_changed = 0;
};

class MenuManager : public ScreenItemManager
{
    VEK_DECLARE_CLASS(MenuManager)

public:
    // Which companions are in the player's group, refreshed as the menu draws.
    struct MenuState
    {
        // Entity e exists in the player's scene, the player's actor exists, and e's group member
        // controller names the player's actor as its leader.
        bool IsEntityAvail(unsigned long e) const;

        MenuManager* manager = nullptr;
        u8 entityAvail[ENTITY_Count] = {};
    };

    // A push of the second stick past this counts; it must come back inside before the next.
    static constexpr f32 kPush = 0.75f;
    // The command bit that closes the menu.
    static constexpr u32 kMenuCommand = 0x10;
    // The fighting attribute of the player's actor.
    static constexpr int kFightingAttribute = 7;
    // The row maps hold this many rows.
    static constexpr int kMaxRows = 100;

    // Binds the menu to the player's controller, then lays it out.
    using ScreenItemManager::Init;
    void Init(Handle<BaseController> player);
    // The main list, the panel and the selection bar for the viewport of the moment.
    void Reset() override;
    // One frame of input: opening, the states, choosing, scrolling and snapping.
    void Animate(float dt) override;
    // The panel, the selection bar and the rows around it, while open.
    void Render() override;
    // Lets the player's controller go, then ends the item.
    void Destroy() override;

    // The player's actor (or entity): the owner of the player's controller; null without one.
    Handle<Actor> GetTovinAsActor() const;
    Handle<Entity> GetTovinAsEntity() const;
    Handle<SceneBase> GetScene() const;
    // The entity's object in the player's scene; null when it is missing or not an entity.
    Handle<Entity> GetEntity(Entities e) const;
    // The group member controller of e in the group the player leads; null when either is
    // missing.
    Handle<GroupMemberController> GetController(Handle<Entity> e) const;
    // Gives e the order through the player's group leader controller. An order for an entity
    // that is missing or not in the group is not sent.
    void SendCommand(Handle<Entity> e, int order) const;

    // The updater's verdict on a row.
    bool CallUpdateFunc(int updater, unsigned long p0) const;
    // The action's order, given to the entity.
    void CallActionFunc(unsigned long entity, unsigned long action) const;
    // Sets (p1 1) or clears (p1 0) the player's fighting attribute.
    void Selector_Fight(unsigned long p1, unsigned long p2) const;
    // Brings the selection to rest on a row after the stick is let go.
    void Snap();
    // The current table's rows enabled now, into the row maps.
    void CalcEnabledMenuData();

    // The table row under the selection bar; -1 when no row is selected.
    int SelectedRow() const;
    const MenuTable& CurrentTable() const { return g_menuTables[m_currentMenu]; }
    f32 RowHeight() const { return m_box.height; }

    int m_currentMenu = 0;
    State m_state;
    ScreenRect m_box;      // the selection bar, relative to the panel
    f32 m_deltaY = 0.0f;   // scroll offset from the first enabled row, pixels
    f32 m_deltaY2 = 0.0f;  // scroll travelled since the last snap
    int m_textIndex = 0;   // the selected row among the enabled rows
    int m_lastTextIndex = 0;           // the main list's selection while a list of orders is open
    const char* m_parentText = nullptr; // the row whose list of orders is open
    Handle<BaseController> m_player;
    MenuState m_menuState;
    f32 m_inputX = 0.0f, m_inputY = 0.0f; // the second stick this frame
    u32 m_lastVert = 0;                   // last vertical move: 0 none, 1 down the list, 2 up
    u32 m_itemMap[kMaxRows] = {};         // the table row of each enabled row
    u8 m_itemEnabled[kMaxRows] = {};
    u32 m_enabledItemCount = 0;

    // Whether a horizontal push may count: cleared as one is taken, set again once the stick is
    // back inside the middle band. One for all menus (there is one).
    static bool sm_bAllowLeftRight;

private:
    // The player controller's owner as a T; null without one, reported when it is no T.
    template <class T>
    Handle<T> OwnerAs() const;
    void ReadStick();
    // The row's selector, after a choice.
    void RunSelector(int row);
    // A push right in the active state: open the row's list, or choose it.
    void PushRight();
    void PushLeft();
    void Scroll(f32 dt);
    void PrintRows(f32 x, f32 y, f32 h) const;
};
}
