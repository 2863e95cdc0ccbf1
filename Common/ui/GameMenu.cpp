/*
 * Runs the companion-order menu. Animate's state machine opens, scrolls, enters sub-tables, closes
 * and fires the chosen row, and Render draws the panel and the visible rows. Each frame the rows
 * of the current table are filtered by their updaters into m_itemMap; m_textIndex indexes that map
 * and m_deltaY is the scroll offset in pixels. Orders reach companions through the player owner's
 * GroupLeaderController, and the static sm_bAllowLeftRight lets each sideways push of the second
 * stick count only once.
 */
#include "Common/ui/GameMenu.h"

#include "Common/actor/Actor.h"
#include "Common/ai/AIUtils.h"
#include "Common/ai/GroupControllers.h"
#include "Common/base/Diagnostics.h"
#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/object/ControlledObject.h"
#include "Common/object/SceneBase.h"
#include "Common/render/Primitives.h"
#include "Common/render/Transformer.h"
#include "Common/resource/Resource.h"

namespace GameMenu
{
VEK_DEFINE_ABSTRACT_CLASS(ScreenItemManager, ScreenItem, "ScreenItemManager")
VEK_DEFINE_CLASS(MenuManager, ScreenItemManager, 5501, "MenuManager")

bool MenuManager::sm_bAllowLeftRight = false;

namespace
{
// The menu's checks report under its own name.
constexpr const char* kSource = "GameMenu";
// Width in pixels of the panel's dark frame.
constexpr f32 kBorder = 5.0f;
constexpr f32 kFull = 0.998f;

// Raises the assertion dialog under the menu's name when the check fails and returns the result,
// so callers can stop on it.
bool Check(bool bOK, const char* text, int line)
{
    if (!bOK)
        AssertDialog(text, kSource, line);
    return bOK;
}

// The party order each action gives; -1 for the actions that give none.
constexpr int kActionOrders[] = {
    -1,
    GroupLeaderController::ORDER_GOTO,       // Go
    GroupLeaderController::ORDER_COME,       // Follow
    GroupLeaderController::ORDER_USE,        // Use
    GroupLeaderController::ORDER_BOOST,      // Throw
    GroupLeaderController::ORDER_THROW_SELF, // Jump To Me
    GroupLeaderController::ORDER_HEAL,       // Heal
    -1,                                      // Light
    -1,                                      // Mix collections sets
    -1,                                      // Defensive
    -1,                                      // Offensive
    GroupLeaderController::ORDER_ATTACK,     // Attack
    GroupLeaderController::ORDER_CATCH,      // Catch
    -1,                                      // Jump On
};

// The rectangle (x0, y0) to (x1, y1) in one colour, wound to face the viewer: the colour-only
// state is one-sided.
void Quad(f32 x0, f32 y0, f32 x1, f32 y1, const Vector4& colour)
{
    Primitives::RenderScreenQuad(Vector3(x0, y0, 0.0f), Vector3(x0, y1, 0.0f), Vector3(x1, y1, 0.0f),
                                 Vector3(x1, y0, 0.0f), colour, ResourceHandle(), false, true);
}

GroupLeaderController* LeaderOf(const Handle<Actor>& actor)
{
    return GroupLeaderController::On(Handle<ControlledObject>(actor));
}
}

void MenuManager::Init(Handle<BaseController> player)
{
    m_player = player;
    Reset();
}

void MenuManager::Reset()
{
    m_currentMenu = 0;
    // The layout scales from a 640 by 480 reference: at 1280 by 960 the panel is 400 by 600 pixels
    // at (800,280), and the 20-pixel highlight box, which does not scale, is centred at y 290.
    const f32 sx = f32(Transformer::viewWidth) / 640.0f;
    const f32 sy = f32(Transformer::viewHeight) / 480.0f;
    m_rect = ScreenRect{400.0f * sx, 140.0f * sy, 200.0f * sx, 300.0f * sy};
    m_box = ScreenRect{0.0f, (m_rect.height - 20.0f) * 0.5f, m_rect.width, 20.0f};
    m_alpha = 1.0f;
    m_deltaY = 0.0f;
    m_textIndex = 0;
}

void MenuManager::Destroy()
{
    m_player = Handle<BaseController>();
    ScreenItem::Destroy();
}

template <class T>
Handle<T> MenuManager::OwnerAs() const
{
    Handle<T> owner;
    // No player or no owner gives an empty handle with no report; an owner that fails the check is
    // reported and still returned.
    if (m_player.IsNull() || m_player->GetOwner().IsNull())
        return owner;
    owner = m_player->GetOwner();
    Check(owner.IsValid(), "tovin.TypeValidate()", __LINE__);
    return owner;
}

Handle<Actor> MenuManager::GetTovinAsActor() const
{
    return OwnerAs<Actor>();
}

Handle<Entity> MenuManager::GetTovinAsEntity() const
{
    return OwnerAs<Entity>();
}

Handle<SceneBase> MenuManager::GetScene() const
{
    return m_player.IsValid() ? m_player->GetScene() : Handle<SceneBase>();
}

Handle<Entity> MenuManager::GetEntity(Entities e) const
{
    Handle<Entity> entity;
    const Handle<SceneBase> scene = GetScene();
    // An entity number at or past ENTITY_Count, which CallActionFunc passes for an unknown one,
    // gives an empty handle.
    if (scene.IsValid() && e < ENTITY_Count)
        entity = scene->FindObject(EntityGuid(e));
    return entity;
}

Handle<GroupMemberController> MenuManager::GetController(Handle<Entity> e) const
{
    Handle<GroupMemberController> member;
    // The member is looked up only among the members of the player's own group leader.
    if (GroupLeaderController* leader = LeaderOf(GetTovinAsActor()); leader && e.IsValid())
        member = leader->FindMember(Handle<ControlledObject>(e));
    return member;
}

void MenuManager::SendCommand(Handle<Entity> e, int order) const
{
    GroupLeaderController* leader = LeaderOf(GetTovinAsActor());
    const Handle<GroupMemberController> member = GetController(e);
    // Every order of this menu is for one companion: one that is gone or has left the group
    // gets none, and the order must not go to the whole group instead.
    if (leader && member.IsValid())
        leader->SendCommand(member, order);
}

bool MenuManager::MenuState::IsEntityAvail(unsigned long e) const
{
    // A companion counts as available only when it exists and its group member controller has the
    // player's actor as leader.
    if (!manager || e >= ENTITY_Count)
        return false;
    const Handle<Entity> entity = manager->GetEntity(Entities(e));
    const Handle<Actor> player = manager->GetTovinAsActor();
    if (entity.IsNull() || player.IsNull())
        return false;
    Handle<GroupMemberController> member;
    member = entity->GetController(CLASS_GROUP_MEMBER_CONTROLLER);
    return member.IsValid() && member->GetLeader() == Handle<ControlledObject>(player);
}

bool MenuManager::CallUpdateFunc(int updater, unsigned long p0) const
{
    switch (updater)
    {
    case UPDATER_Null:
    case UPDATER_Enable:
        return true;
    case UPDATER_Disable:
        return false;
    case UPDATER_Avail:
        // Reads the availability that Render filled in this frame; an entity out of range is
        // unavailable.
        return p0 < ENTITY_Count && m_menuState.entityAvail[p0];
    case UPDATER_Fighting:
    case UPDATER_NotFighting:
    {
        const Handle<Actor> player = GetTovinAsActor();
        if (!Check(player.IsValid(), "tovin.IsValid()", __LINE__))
            return false;
        // Fighting enables a row while the player's fighting attribute is set, and NotFighting
        // while it is clear.
        return GetAIAttribute(player, kFightingAttribute) == (updater == UPDATER_Fighting);
    }
    default:
        Check(false, "0", __LINE__);
        return false;
    }
}

void MenuManager::CallActionFunc(unsigned long entity, unsigned long action) const
{
    // Actions out of range are reported and ignored, so kActionOrders is only read from ACTION_Go
    // to ACTION_JumpOn.
    if (!Check(action >= ACTION_Go && action <= ACTION_JumpOn, "0", __LINE__))
        return;
    const Handle<Entity> e = GetEntity(entity < ENTITY_Count ? Entities(entity) : ENTITY_Count);
    if (kActionOrders[action] >= 0)
        SendCommand(e, kActionOrders[action]);
}

void MenuManager::Selector_Fight(unsigned long p1, unsigned long) const
{
    const Handle<Actor> player = GetTovinAsActor();
    if (player.IsValid() && p1 <= 1)
        SetAIAttribute(player, kFightingAttribute, p1 == 1);
}

void MenuManager::CalcEnabledMenuData()
{
    const MenuTable& table = CurrentTable();
    m_enabledItemCount = 0;
    // Rows past kMaxRows are not considered. m_itemMap collects the table indices of enabled rows
    // in order: enabled flags 1, 0, 1 give the map {0, 2} and a count of 2.
    for (int i = 0; i < table.count && i < kMaxRows; ++i)
    {
        const bool bEnabled = CallUpdateFunc(table.rows[i].updater, table.rows[i].p0);
        m_itemEnabled[i] = bEnabled;
        if (bEnabled)
            m_itemMap[m_enabledItemCount++] = u32(i);
    }
}

int MenuManager::SelectedRow() const
{
    // Gives -1 when the cursor is outside the enabled rows, which includes when no row is enabled.
    return m_textIndex >= 0 && u32(m_textIndex) < m_enabledItemCount ? int(m_itemMap[m_textIndex]) : -1;
}

void MenuManager::Snap()
{
    // On release, travel of more than one row since the last release keeps the cursor and only
    // aligns the scroll to it; a shorter nudge moves one row in the last direction pushed.
    const f32 h = RowHeight();
    const int n = int(m_enabledItemCount);
    // Without an enabled row there is no row to rest on.
    if (n > 0 && m_deltaY2 > h)
        m_deltaY = f32(m_textIndex) * h;
    else if (n > 0 && m_lastVert != 0)
    {
        // With rows 20 high and m_deltaY 25, a push toward later rows (1) gives index 2 and a push
        // toward earlier rows gives 1; the result is clamped to the last enabled row.
        int index = int(m_deltaY / h) + (m_lastVert == 1 ? 1 : 0);
        m_textIndex = index < n - 1 ? index : n - 1;
        m_deltaY = f32(m_textIndex) * h;
    }
    // Cleared so that a later release without a new push does not move the cursor again.
    m_lastVert = 0;
}

void MenuManager::ReadStick()
{
    const InputDevice* device = InputManager::sm_pCurrentDevice;
    // Without a current device the stick reads as centred.
    const Vector3 stick = device ? device->m_Axis[InputDevice::AXIS_SECOND].m_vAxis : Vector3::Zero;
    m_inputX = stick.x;
    m_inputY = stick.y;
}

void MenuManager::RunSelector(int row)
{
    if (row < 0)
        return;
    const MenuData& data = CurrentTable().rows[row];
    switch (data.selector)
    {
    case SELECTOR_Action:
        CallActionFunc(data.p1, data.p2);
        break;
    case SELECTOR_Fight:
        Selector_Fight(data.p1, data.p2);
        break;
    case SELECTOR_Null:
        break;
    default:
        Check(false, "0", __LINE__);
    }
}

void MenuManager::PushRight()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const MenuData& data = CurrentTable().rows[row];
    // A sub-table number in range opens that table and remembers the cursor for the way back; any
    // other row is chosen, and its selector runs once the state machine reaches kSelecting.
    if (data.subData != 0 && data.subData < kMenuTables)
    {
        m_lastTextIndex = m_textIndex;
        m_state.SetState(State::kEntering);
        m_parentText = data.text;
        m_currentMenu = data.subData;
        CalcEnabledMenuData();
    }
    else
        m_state.SetState(State::kSelecting);
}

void MenuManager::PushLeft()
{
    // Left on the top table closes the menu; from any sub-table it goes straight back to table 0.
    if (m_currentMenu == 0)
    {
        m_state.SetState(State::kClosing);
        return;
    }
    m_currentMenu = 0;
    m_state.SetState(State::kReturning);
    // The enabled rows are rebuilt now so that kReturning can clamp m_lastTextIndex to the top
    // table's count.
    CalcEnabledMenuData();
}

void MenuManager::Scroll(f32 dt)
{
    // The last direction pushed is kept for Snap: 1 for negative input (toward later rows), 2 for
    // positive.
    if (m_inputY < 0.0f)
        m_lastVert = 1;
    else if (m_inputY > 0.0f)
        m_lastVert = 2;
    if (m_inputY == 0.0f)
    {
        Snap();
        m_deltaY2 = 0.0f;
        return;
    }
    // Scrolls 100 pixels per second at full deflection; negative input raises m_deltaY. m_deltaY2
    // adds up the distance travelled in either direction.
    const f32 d = m_inputY * 100.0f * dt;
    m_deltaY -= d;
    m_deltaY2 += d < 0.0f ? -d : d;
    // The offset may reach the last enabled row: 5 rows 20 high allow 0 to 80. Hitting either end
    // clears the travelled distance, so Snap then moves by a nudge.
    const f32 limit = RowHeight() * (f32(m_enabledItemCount) - 1.0f);
    if (m_deltaY < 0.0f)
    {
        m_deltaY = 0.0f;
        m_deltaY2 = 0.0f;
    }
    else if (m_deltaY > limit)
    {
        // With no enabled row the limit is negative, so the offset is held at 0.
        m_deltaY = limit > 0.0f ? limit : 0.0f;
        m_deltaY2 = 0.0f;
    }
}

void MenuManager::Animate(float dt)
{
    // While disabled the menu only watches the stick: a push right that started from centre
    // enables it, and the same push does not also count once the menu is active.
    if (!m_enabled)
    {
        ReadStick();
        if (m_inputX > kPush && sm_bAllowLeftRight)
        {
            m_enabled = 1;
            sm_bAllowLeftRight = false;
        }
        else if (m_inputX <= kPush)
            sm_bAllowLeftRight = true;
        return;
    }
    switch (m_state.GetState())
    {
    case State::kClosed:
        // The menu opens when the player's owner exists and the closed state was not set this very
        // step; otherwise it resets and disables itself.
        if (!m_state.JustChanged() && GetTovinAsEntity().IsValid())
        {
            m_state.SetState(State::kOpening);
            break;
        }
        Reset();
        m_enabled = 0;
        break;
    case State::kOpening:
        m_visible = 1;
        m_state.SetState(State::kActive);
        break;
    case State::kClosing:
        m_visible = 0;
        m_state.SetState(State::kClosed);
        break;
    case State::kSelecting:
        m_visible = 0;
        m_state.SetState(State::kClosed);
        // The selector runs after the menu is hidden and closed, on the row the cursor was on.
        RunSelector(SelectedRow());
        break;
    case State::kEntering:
        m_state.SetState(State::kActive);
        m_deltaY = 0.0f;
        m_textIndex = 0;
        break;
    case State::kReturning:
        m_state.SetState(State::kActive);
        // The companion's row may have gone while its orders were open: the row before it then.
        if (m_lastTextIndex >= int(m_enabledItemCount))
            m_lastTextIndex = m_enabledItemCount > 0 ? int(m_enabledItemCount) - 1 : 0;
        m_deltaY = f32(m_lastTextIndex) * RowHeight();
        m_textIndex = m_lastTextIndex;
        break;
    case State::kActive:
    {
        const InputDevice* device = InputManager::sm_pCurrentDevice;
        // A press of kMenuCommand asks to close the menu, and the stick is still read in the same
        // step.
        if (device && device->m_ButtonHistory.TestMask(kMenuCommand, dt, History::EVENT_PRESSED, -1, true) >= 0)
            m_state.SetState(State::kClosing);
        ReadStick();
        if (m_inputX > kPush && sm_bAllowLeftRight)
        {
            PushRight();
            sm_bAllowLeftRight = false;
        }
        else if (m_inputX < -kPush && sm_bAllowLeftRight)
        {
            PushLeft();
            sm_bAllowLeftRight = false;
        }
        else if (m_inputX >= -kPush && m_inputX <= kPush)
            sm_bAllowLeftRight = true;
        Scroll(dt);
        break;
    }
    default:
        m_state.SetState(State::kClosed);
    }
}

void MenuManager::PrintRows(f32 tx, f32 ty, f32 h) const
{
    const MenuTable& table = CurrentTable();
    const int n = int(m_enabledItemCount);
    auto print = [&](int index, f32 y) {
        Primitives::PrintString(table.rows[m_itemMap[index]].text, Vector3::Zero, int(tx), int(y));
    };
    // Nothing is printed when the cursor is outside the enabled rows.
    if (m_textIndex < 0 || m_textIndex >= n)
        return;
    print(m_textIndex, ty);
    // Rows before the cursor go upward one row height at a time while they stay at least a row
    // below the panel's top; the next loop fills downward while rows stay a row above its bottom.
    for (int i = m_textIndex - 1, k = 1; i >= 0 && ty - f32(k) * h >= m_rect.y + h; --i, ++k)
        print(i, ty - f32(k) * h);
    for (int i = m_textIndex + 1, k = 1; i < n && ty + f32(k) * h <= m_rect.y + m_rect.height - h; ++i, ++k)
        print(i, ty + f32(k) * h);
}

void MenuManager::Render()
{
    if (!m_enabled || m_state.GetState() == State::kClosed)
        return;
    // Material blanking is off for this pass and turned back on at its end.
    Primitives::sm_bMaterialBlanking = false;
    Primitives::EnableMaterialState(ResourceHandle(), true);
    Primitives::BeginScreenRender(0, 0);

    const f32 x = m_rect.x, y = m_rect.y, w = m_rect.width, h = m_rect.height, a = m_alpha;
    const Vector4 frame(0.5f, 0.0f, 0.0f, kFull * a);
    Quad(x + kBorder, y + kBorder, x + w - kBorder, y + h - kBorder, Vector4(kFull, kFull, kFull, kFull * 0.25f * a));
    Quad(x, y, x + w, y + kBorder, frame);
    Quad(x, y + h - kBorder, x + w, y + h, frame);
    Quad(x, y + kBorder, x + kBorder, y + h - kBorder, frame);
    Quad(x + w - kBorder, y + kBorder, x + w, y + h - kBorder, frame);
    Quad(x + m_box.x, y + m_box.y, x + m_box.x + m_box.width, y + m_box.y + m_box.height,
         Vector4(0.5f, 0.0f, 0.0f, kFull * 0.5f * a));

    const f32 rowH = RowHeight();
    // The cursor follows the scroll offset, truncated: m_deltaY 45 with rows 20 high gives row 2,
    // and ty moves the text up by the 5-pixel remainder.
    m_textIndex = int(m_deltaY / rowH);
    const f32 tx = x + m_box.x + 10.0f;
    const f32 ty = y + m_box.y + 0.5f * rowH - (m_deltaY - f32(m_textIndex) * rowH);

    Check(CurrentTable().count < kMaxRows, "md_Count < 100", __LINE__);
    m_menuState.manager = this;
    // Availability is refreshed before the updaters read it and the row map is rebuilt each frame,
    // so a companion that leaves the group drops out on the next draw.
    for (int e = 0; e < ENTITY_Count; ++e)
        m_menuState.entityAvail[e] = m_menuState.IsEntityAvail(u32(e));
    CalcEnabledMenuData();
    PrintRows(tx, ty, rowH);
    // Inside a sub-table the parent row's text is printed 100 pixels left of the rows, level with
    // the highlight box.
    if (m_currentMenu != 0 && m_parentText)
        Primitives::PrintString(m_parentText, Vector3::Zero, int(tx - 100.0f), int(y + m_box.y + 0.5f * rowH));

    Primitives::EndScreenRender();
    Primitives::sm_bMaterialBlanking = true;
}
}
