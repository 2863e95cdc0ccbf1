// The menu driven by its update with a scripted stick and buttons: the arrow's modes and their
// easing, one callback per press, taken only on the entry the stick points at once the title has
// settled on it, the quantity change with the stick; and the camera moves along their eased
// Bezier paths.

#include <gtest/gtest.h>

#include <memory>

#include "Common/input/InputManager.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuListBox.h"
#include "Common/ui/MenuMovementController.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingItem.h"
#include "Common/ui/MenuTitleBox.h"
#include "Common/ui/UIClassIDs.h"
#include "tests/Common/ui/UITestSupport.h"

// Named, so the helpers stay apart from those of the other tests built with them.
namespace menuinput
{
constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kStep = 1.0f / 60.0f;

// The quadratic ease in and out: parabolas over the first a and last b of the time (both scaled
// down when they overlap), a straight line between, meeting with equal slopes.
f32 Eased(f32 t, f32 a, f32 b)
{
    if (t <= 0.0f || t >= 1.0f)
        return t;
    if (a + b > 1.0f)
    {
        const f32 sum = a + b;
        a /= sum;
        b /= sum;
    }
    const f32 v = 2.0f / (2.0f - a - b); // the speed of the straight part
    if (t < a)
        return 0.5f * v * t * t / a;
    if (t > 1.0f - b)
        return 1.0f - 0.5f * v * (1.0f - t) * (1.0f - t) / b;
    return 0.5f * v * a + v * (t - a);
}

// The camera's path from p to q: a cubic Bezier whose inner points lie a quarter of the way in
// from each end.
Vector3 OnPath(const Vector3& p, const Vector3& q, f32 e)
{
    const f32 s = 1.0f - e;
    const f32 w = 3.0f * e * s * s * 0.25f + 3.0f * e * e * s * 0.75f + e * e * e;
    return p + (q - p) * w;
}

void ExpectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

int g_nCalls = 0;
void Count(MenuInfo*)
{
    ++g_nCalls;
}

// A list entry's definition whose callback counts its calls.
ListBoxItem* CountingListDefinition()
{
    auto* list = new ListBoxItem;
    list->m_pfnCallback = &Count;
    return list;
}

// A menu on one ring: a ring entry at slot 0 and a quantity entry (0 to 10, now 5) at slot 4,
// both of a definition that counts its calls; the centre entry of the same definition. Definition
// 1 is a list entry's, counting its calls too. The title box names the selected entry, drawn
// through a recording back end (its lines are broken by the font's size).
class MenuInput : public uitest::ScreenTest
{
protected:
    void SetUp() override
    {
        uitest::ScreenTest::SetUp();
        uitest::FillTable(MenuItem::m_TextBlock, {u"Entry", u"List"});
        Menu::m_hInfoBox.SetHandle(MenuTitleBox::CreateObject());
        g_nCalls = 0;
        InputManager::sm_pCurrentDevice = &m_Device;
        m_hMenu.SetHandle(Menu::CreateObject());
        m_hRing.SetHandle(MenuRing::CreateObject());
        m_hRing->Init(m_hMenu, Handle<MenuRing>());
        m_hRing->m_aItems.Allocate(2);
        Handle<MenuRingItem> entry(MenuRingItem::CreateObject());
        entry->m_iSlotID = 0;
        m_hQuantity.SetHandle(MenuRingMultiItem::CreateObject());
        m_hQuantity->m_iSlotID = 4;
        m_hQuantity->m_iMaxCount = 10;
        m_hQuantity->m_iCount = 5;
        m_hRing->m_aItems[0] = entry;
        m_hRing->m_aItems[1] = Handle<MenuRingItem>(m_hQuantity);
        for (Handle<MenuItemInstance> item : {m_hRing->m_aItems[0], m_hRing->m_aItems[1]})
        {
            item->m_iItemInfo = 0;
            static_cast<MenuRingItem*>(item.Ptr())->SetRing(m_hRing);
        }
        m_hMenu->m_hCenterItem.SetHandle(MenuRingItem::CreateObject());
        m_hMenu->m_hCenterItem->m_iItemInfo = 0;
        m_hMenu->m_hCenterItem->SetRing(m_hRing);
        m_hMenu->m_hRootRing = m_hRing;
        m_hMenu->m_hCurrPage = m_hRing;
    }
    void TearDown() override
    {
        Menu::m_ItemData.Destroy();
        m_hMenu->m_hCenterItem->Destroy();
        m_hRing->Destroy();
        m_hMenu->Destroy();
        InputManager::sm_pCurrentDevice = nullptr; // the menu's end destroyed its title box too
        MenuItem::CleanupText();
        uitest::ScreenTest::TearDown();
    }
    void Buttons(u32 down)
    {
        m_Device.m_commandChanges.m_dwFlags = m_Device.m_commandButtons.m_dwFlags ^ down;
        m_Device.m_commandButtons.m_dwFlags = down;
    }
    // Updates of the menu, each followed by the title box's, as the screen items are updated
    // once a frame after the scene's micro-steps.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            m_hMenu->Animate(kStep);
            Menu::m_hInfoBox->Animate(kStep);
        }
    }
    // The presses after moves of the stick that the tests of pressing try (below), with the
    // names in the table or without them: each case's press, and whether it takes the entry.
    void PressAfterMoves(bool bNames)
    {
        struct Case
        {
            f32 x, y;   // the stick in the update of the press
            int frames; // updates it was held there before the press
            bool bTaken;
        };
        const Case cases[] = {
            {0.0f, -1.0f, 0, false}, // moved from slot 0 to slot 4 with the press
            {0.0f, 0.0f, 0, false},  // let go with the press
            {0.0f, -1.0f, 4, false}, // on slot 4 while the title opens
            {0.0f, -1.0f, 8, true},  // on slot 4, the title settled on it
            {0.0f, 0.0f, 4, false},  // let go: the centre, its title opening
            {0.0f, 0.0f, 8, true},   // the centre, settled
        };
        const MenuRingItem& first = *static_cast<MenuRingItem*>(m_hRing->m_aItems[0].Ptr());
        for (const Case& c : cases)
        {
            m_Device.Set(0.0f, 1.0f);
            Frames(30);
            ASSERT_EQ(m_hMenu->m_iSelectedSlot, 0);
            ASSERT_TRUE(Menu::m_hInfoBox->SettledOn(first));
            ASSERT_EQ(Menu::m_hInfoBox->Names(first), bNames);
            const int before = g_nCalls;
            m_Device.Set(c.x, c.y);
            Frames(c.frames);
            Buttons(0x40);
            Frames(1);
            Buttons(0);
            Frames(1);
            EXPECT_EQ(g_nCalls, before + (c.bTaken ? 1 : 0)) << c.x << "," << c.y << " after " << c.frames;
        }
        // A refused press is no press: held on (read again by the next polls), it takes nothing
        // once the title has settled on the entry.
        Buttons(0x40);
        m_Device.Set(0.0f, 1.0f);
        Frames(1);
        Buttons(0x40);
        Frames(30);
        EXPECT_EQ(m_hMenu->m_iSelectedSlot, 0);
        EXPECT_EQ(g_nCalls, 2);
    }
    Handle<QuantityRingMovementController> Zoom() const
    {
        return Handle<QuantityRingMovementController>(static_cast<QuantityRingMovementController*>(
            m_hMenu->GetController(CLASS_QUANTITY_RING_MOVEMENT_CONTROLLER).Ptr()));
    }

    uitest::IconSkeleton m_Skeleton;
    uitest::Definitions m_Definitions{{uitest::RingDefinition({1}, &Count), CountingListDefinition()}};
    uitest::Stick m_Device;
    Handle<Menu> m_hMenu;
    Handle<MenuRing> m_hRing;
    Handle<MenuRingMultiItem> m_hQuantity;
};

// The stick out to a slot lowers the arrow out of the centre (mode 3, eased pitch), which then
// turns towards the slot (mode 1); let go, the arrow rises back (mode 4) and rests (mode 0).
TEST_F(MenuInput, TheArrowEasesBetweenTheCentreAndTheSlots)
{
    Frames(1);
    EXPECT_EQ(m_hMenu->m_nArrowMode, 0);
    m_Device.Set(1.0f, 0.0f);
    Frames(1);
    EXPECT_EQ(m_hMenu->m_iSelectedSlot, 0);
    EXPECT_EQ(m_hMenu->m_nArrowMode, 3);
    Frames(6);
    const f32 t = 6.0f * 4.5f * kStep;
    EXPECT_NEAR(m_hMenu->m_fArrowPitch, Eased(t, 0.2f, 0.85f) * 0.5f * kPi - 0.5f * kPi, 1e-4f);
    Frames(10);
    EXPECT_EQ(m_hMenu->m_nArrowMode, 1);
    EXPECT_NEAR(m_hMenu->m_fArrowPitch, 0.0f, 2e-3f); // the pose of the mode's last update

    m_Device.Set(0.0f, -1.0f); // slot 4
    Frames(1);
    EXPECT_EQ(m_hMenu->m_iSelectedSlot, 4);
    EXPECT_EQ(m_hMenu->m_nArrowMode, 2);
    Frames(20);
    EXPECT_EQ(m_hMenu->m_nArrowMode, 1);
    EXPECT_NEAR(m_hMenu->m_fArrowYaw, MenuRing::GetRotationAtSlot(4), 0.05f);

    m_Device.Set(0.0f, 0.0f);
    Frames(1);
    EXPECT_EQ(m_hMenu->m_iSelectedSlot, -1);
    EXPECT_EQ(m_hMenu->m_nArrowMode, 4);
    Frames(20);
    EXPECT_EQ(m_hMenu->m_nArrowMode, 0);
    EXPECT_NEAR(m_hMenu->m_fArrowPitch, -0.5f * kPi, 2e-3f);
}

// Each press runs the chosen entry's callback once, though the poll that saw it go down is read
// by every update until the next poll; held on at later polls it runs nothing more; the next
// press runs it again.
TEST_F(MenuInput, EachPressRunsTheCallbackOnce)
{
    m_Device.Set(1.0f, 0.0f);
    Frames(20);
    Buttons(0x40);
    Frames(4);
    EXPECT_EQ(g_nCalls, 1);
    EXPECT_EQ(Menu::m_ItemData.m_hItem, m_hRing->m_aItems[0]);
    EXPECT_EQ(Menu::m_ItemData.m_pListItem, nullptr); // a ring entry has no list definition
    Buttons(0x40);
    Frames(3);
    EXPECT_EQ(g_nCalls, 1);
    Buttons(0);
    Frames(2);
    Buttons(0x02);
    Frames(4);
    EXPECT_EQ(g_nCalls, 2);

    m_hMenu->m_iState = Menu::kBusy;
    Buttons(0);
    Frames(1);
    Buttons(0x40);
    Frames(5);
    EXPECT_EQ(g_nCalls, 2);
}

// A press takes the ring's entry only when the stick points at it in the update of the press and
// the title box has settled on it; otherwise it takes nothing, and the next press may. From the
// stick resting on slot 0, the title settled on it: the stick moved to the other entry, or let go,
// in the update of the press; a press while the title still opens on the entry pointed at (it
// opens in 1/8 second); a press once it names it.
TEST_F(MenuInput, APressTakesOnlyTheEntryTheStickPointsAtAndTheTitleNames)
{
    PressAfterMoves(true);
}

// Without the entry-name table the box names nothing, and a press waits as long for it to settle
// on an entry as with the names.
TEST_F(MenuInput, WithoutNamesAPressWaitsAsLongForTheTitleToSettle)
{
    MenuItem::CleanupText();
    PressAfterMoves(false);
}

// A press on a list page's entry stores the entry with its list definition, the one the
// configuration callbacks write, before its callback runs.
TEST_F(MenuInput, AListEntrysPressStoresItsListDefinition)
{
    Handle<MenuListBox> list(MenuListBox::CreateObject());
    list->m_aItems.Allocate(1);
    Handle<MenuListItemInstance> entry(MenuListItemInstance::CreateObject());
    entry->Initialise(list, 1);
    list->m_aItems[0] = entry;
    list->m_iCurrentItem = 0;
    m_hMenu->m_hCurrPage = list;
    m_hMenu->SetArrowModes(5, 5); // hidden while a list is open
    Buttons(0);
    Frames(1); // an update without a press, as after any earlier menu's last press
    Buttons(0x40);
    Frames(1);
    EXPECT_EQ(g_nCalls, 1);
    EXPECT_EQ(Menu::m_ItemData.m_hItem, Handle<MenuItemInstance>(entry));
    EXPECT_EQ(Menu::m_ItemData.m_pListItem, entry->GetMenuItem());
    ASSERT_NE(Menu::m_ItemData.m_pListItem, nullptr);
    m_hMenu->m_hCurrPage = m_hRing;
    list->Destroy();
}

// A quantity entry: the first update flies the camera in (input ignored while it moves); then a
// full stick changes the count by its whole range over 40 updates, held at 0 and the maximum, the
// entry's callback running at each; a select press flies back out and ends the change.
TEST_F(MenuInput, TheStickChangesAQuantityWithinItsRange)
{
    m_Device.Set(0.0f, -1.0f);
    Frames(30);
    ASSERT_EQ(m_hMenu->m_iSelectedSlot, 4);
    m_hMenu->m_iState = Menu::kQuantityStart;
    Frames(1);
    EXPECT_EQ(m_hMenu->m_iState, Menu::kBusy);
    Handle<QuantityRingMovementController> zoom = Zoom();
    ASSERT_TRUE(zoom.IsValid());
    EXPECT_EQ(m_hMenu->m_nArrowMode, 5);
    for (int i = 0; i < 30 && m_hMenu->m_iState != Menu::kQuantityAdjust; ++i)
        zoom->Animate(kStep);
    ASSERT_EQ(m_hMenu->m_iState, Menu::kQuantityAdjust);
    EXPECT_EQ(zoom->m_nMode, MenuMovementController::kHolding);

    const int before = g_nCalls;
    m_Device.Set(1.0f, 0.0f);
    Frames(10);
    EXPECT_EQ(m_hQuantity->m_iCount, 7); // 5 + 10 * 10 / 40
    EXPECT_EQ(g_nCalls, before + 10);
    Frames(40);
    EXPECT_EQ(m_hQuantity->m_iCount, 10);
    m_Device.Set(-1.0f, 0.0f);
    Frames(4);
    EXPECT_EQ(m_hQuantity->m_iCount, 9); // no change was banked beyond the maximum
    Frames(80);
    EXPECT_EQ(m_hQuantity->m_iCount, 0);

    Buttons(0x40);
    Frames(1);
    EXPECT_EQ(m_hMenu->m_iState, Menu::kBusy);
    EXPECT_EQ(zoom->m_nMode, MenuMovementController::kMovingOut);
    for (int i = 0; i < 30 && zoom.IsValid() && !zoom->IsDestroyed(); ++i)
        zoom->Animate(kStep);
    EXPECT_EQ(m_hMenu->m_iState, Menu::kNavigating);
    EXPECT_EQ(m_hMenu->m_iSelectedSlot, -1);
}

// The moves follow the eased Bezier path: the ring change from ring to ring (ease 0.9 / 0.75),
// the zoom to a list entry and back (0.49 / 0.95), the flight to a quantity entry (0.1 / 0.95).
TEST_F(MenuInput, CameraMovesFollowTheirEasedPaths)
{
    Handle<MenuRing> next(MenuRing::CreateObject());
    next->Init(m_hMenu, m_hRing);
    next->m_vPosition = Vector3(100.0f, 0.0f, -300.0f);
    Handle<RingChangeController> change(
        static_cast<RingChangeController*>(BaseController::Create(CLASS_RING_CHANGE_CONTROLLER).Ptr()));
    ASSERT_TRUE(change.IsValid());
    change->Init(Handle<BaseObject>(m_hMenu), next, m_hRing);
    const Vector3 from = m_hRing->m_vPosition + Vector3(0.0f, -400.0f, 0.0f);
    const Vector3 to = next->m_vPosition + Vector3(0.0f, -400.0f, 0.0f);
    change->Animate(0.1f);
    ExpectNear(change->m_vCurrent, OnPath(from, to, Eased(0.3f, 0.9f, 0.75f)));
    change->Animate(0.1f);
    ExpectNear(change->m_vCurrent, OnPath(from, to, Eased(0.6f, 0.9f, 0.75f)));
    m_hMenu->m_hCurrPage = next;
    change->Animate(0.2f);
    EXPECT_TRUE(change->IsDestroyed());
    EXPECT_EQ(m_hMenu->m_iState, Menu::kNavigating);

    Handle<ItemZoomController> item(
        static_cast<ItemZoomController*>(BaseController::Create(CLASS_ITEM_ZOOM_CONTROLLER).Ptr()));
    Vector3 a(0.0f, -400.0f, 0.0f), b(50.0f, -100.0f, 20.0f);
    item->Init(m_hMenu, a, b);
    item->Animate(0.05f);
    EXPECT_EQ(m_hMenu->m_iState, Menu::kBusy);
    ExpectNear(item->m_vCurrent, OnPath(a, b, Eased(0.15f, 0.49f, 0.95f)));
    item->Animate(0.5f);
    EXPECT_EQ(item->m_nMode, MenuMovementController::kHolding);
    EXPECT_EQ(m_hMenu->m_iState, Menu::kNavigating);
    item->SwapDirection();
    item->Animate(0.2f);
    ExpectNear(item->m_vCurrent, OnPath(b, a, Eased(0.6f, 0.49f, 0.95f)));
    item->Animate(0.2f);
    EXPECT_TRUE(item->IsDestroyed());

    Handle<QuantityRingMovementController> quantity(static_cast<QuantityRingMovementController*>(
        BaseController::Create(CLASS_QUANTITY_RING_MOVEMENT_CONTROLLER).Ptr()));
    m_hMenu->m_hCurrPage = m_hRing;
    quantity->Init(Handle<BaseObject>(m_hMenu), a, b, m_hQuantity);
    quantity->Animate(0.1f);
    ExpectNear(quantity->m_vCurrent, OnPath(a, b, Eased(0.3f, 0.1f, 0.95f)));
    quantity->Animate(0.3f);
    EXPECT_EQ(m_hMenu->m_iState, Menu::kQuantityAdjust);
    quantity->Destroy();
    next->Destroy();
}
}
