// The ring page: its layouts by entry count, the bases spanning to the next occupied slot, the
// stick's choice of slot, and alpha and placement passed down to child rings.
#include <gtest/gtest.h>

#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/ui/MenuObject.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingItem.h"
#include "tests/Common/ui/UITestSupport.h"

namespace
{
// Rings of ring entries (definition 0: one icon) in a menu, on the icon skeleton.
class Ring : public testing::Test
{
protected:
    void SetUp() override
    {
        m_hMenu = BaseObject::Create(CLASS_MENU);
        InputManager::sm_pCurrentDevice = &m_Device;
    }
    void TearDown() override
    {
        InputManager::sm_pCurrentDevice = nullptr;
        for (Handle<MenuRing>& ring : m_aRings)
            ring->Destroy();
        m_hMenu->Destroy();
    }
    // A ring of entries at the slots, each leading to the page given for it (if any).
    Handle<MenuRing> Make(const std::vector<int>& slots, const std::vector<Handle<MenuPage>>& next = {})
    {
        Handle<MenuRing> ring(MenuRing::CreateObject());
        ring->Init(m_hMenu, Handle<MenuRing>());
        ring->m_aItems.Allocate(int(slots.size()));
        for (size_t i = 0; i < slots.size(); ++i)
        {
            Handle<MenuRingItem> item(MenuRingItem::CreateObject());
            item->SetRing(ring);
            item->m_iSlotID = slots[i];
            if (i < next.size())
                item->SetNextPage(next[i]);
            ring->m_aItems[int(i)] = item;
        }
        m_aRings.push_back(ring);
        return ring;
    }
    static MenuRingItem& Entry(const Handle<MenuRing>& ring, int i)
    {
        return *static_cast<MenuRingItem*>(ring->GetItem(i).Ptr());
    }
    void Stick(f32 x, f32 y) { m_Device.Set(x, y); }

    uitest::IconSkeleton m_Skeleton;
    uitest::Definitions m_Definitions{{uitest::RingDefinition({1})}};
    uitest::Stick m_Device;
    Handle<Menu> m_hMenu;
    std::vector<Handle<MenuRing>> m_aRings;
};
}

// Entries take the slots of their count's layout, in order; with nine entries the file's slots stay.
TEST_F(Ring, EntriesAreLaidOutByTheirCount)
{
    const std::vector<std::vector<int>> layouts = {
        {0}, {0, 4}, {0, 3, 5}, {0, 2, 4, 6}, {0, 2, 3, 5, 6}, {0, 1, 3, 4, 5, 7}, {0, 1, 2, 3, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7},
    };
    for (const std::vector<int>& layout : layouts)
    {
        Handle<MenuRing> ring = Make(std::vector<int>(layout.size(), 9));
        ring->AssignSlots();
        for (size_t i = 0; i < layout.size(); ++i)
            EXPECT_EQ(Entry(ring, int(i)).GetSlotID(), layout[i]) << layout.size() << " entries";
    }
    Handle<MenuRing> nine = Make(std::vector<int>(9, 7));
    nine->AssignSlots();
    EXPECT_EQ(Entry(nine, 8).GetSlotID(), 7);
}

// Shown, each entry stands on the base that spans to the next occupied slot: three entries at
// 0, 3 and 5 take base meshes 9, 8 and 9 (the search ends at the last slot).
TEST_F(Ring, EachBaseSpansToTheNextOccupiedSlot)
{
    Handle<MenuRing> ring = Make({0, 3, 5});
    ring->Show(true);
    const u16 meshes[] = {9, 8, 9};
    for (int i = 0; i < 3; ++i)
    {
        MenuRingItem& entry = Entry(ring, i);
        ASSERT_TRUE(entry.m_hIconBase.IsValid());
        EXPECT_EQ(entry.m_hIconBase->mMeshSet, meshes[i]);
        EXPECT_EQ(entry.m_aItemIcons.Count(), 1);
        EXPECT_FALSE(entry.m_hIconBase->mFlags.TestFlags(ControlledObject::LEAVE_ANIM_LIST));
    }
    ring->Hide();
    EXPECT_TRUE(Entry(ring, 0).m_hIconBase.IsNull());
    EXPECT_FALSE(Entry(ring, 0).HasIcons());
}

// The stick chooses the occupied slot it points at once it is more than half out; small moves
// keep the last stick used, even across that threshold; ties go to the lower slot.
TEST_F(Ring, TheStickChoosesTheNearestOccupiedSlot)
{
    const struct
    {
        std::vector<int> slots;
        Vector2 last, stick;
        int chosen;
    } cases[] = {
        {{2}, Vector2(0, 0), Vector2(0.3f, 0.4f), -1},
        {{2}, Vector2(0, 0), Vector2(0.6f, 0.0f), 2},
        {{0, 4}, Vector2(0, 0), Vector2(-0.6f, -0.9f), 4},
        {{0, 4}, Vector2(0, 0), Vector2(1.0f, 0.0f), 0},
        {{1, 7}, Vector2(0, 0), Vector2(0.0f, 0.8f), 1},
        {{2}, Vector2(0.45f, 0.0f), Vector2(0.52f, 0.0f), -1},
        {{2}, Vector2(0.55f, 0.0f), Vector2(0.48f, 0.0f), 2},
    };
    for (const auto& c : cases)
    {
        Handle<MenuRing> ring = Make(c.slots);
        m_hMenu->m_vLastStick = c.last;
        Stick(c.stick.x, c.stick.y);
        EXPECT_EQ(ring->DetermineSelectedSlot(), c.chosen) << c.stick.x << ", " << c.stick.y;
    }
    EXPECT_EQ(Make({})->CalculateSelectedItem(Vector2(1, 1)), 0);
    DialogRecorder dialogs;
    EXPECT_EQ(MenuRing::GetRotationAtSlot(-1), 0.0f);
    EXPECT_FALSE(dialogs.Quiet());
    EXPECT_FLOAT_EQ(MenuRing::GetRotationAtSlot(3), -3.0f * 3.14159265f / 4.0f);
}

// Slot -1 is the menu's centre entry; the first entry in a slot answers for it.
TEST_F(Ring, TheCentreEntryStandsAtSlotMinusOne)
{
    Handle<MenuRing> ring = Make({2, 2});
    EXPECT_TRUE(ring->GetItemAtSlot(2) == ring->GetItem(0));
    EXPECT_TRUE(ring->GetItemAtSlot(5).IsNull());
    EXPECT_TRUE(ring->GetItemAtSlot(-1).IsNull());
    Handle<MenuRingItem> centre(MenuRingItem::CreateObject());
    m_hMenu->m_hCenterItem = centre;
    EXPECT_TRUE(ring->GetItemAtSlot(-1) == centre);
}

// A ring's alpha reaches its child rings 0.5 lower at each level; assembled, child rings stand at
// half alpha and their own children at none.
TEST_F(Ring, AlphaAndAssemblyReachTheChildRings)
{
    Handle<MenuRing> grandchild = Make({0});
    Handle<MenuRing> child = Make({0}, {grandchild});
    Handle<MenuRing> ring = Make({0, 4}, {child});
    for (const Handle<MenuRing>& r : {ring, child, grandchild})
        r->Show(true);
    ring->SetAlpha(1.0f);
    EXPECT_EQ(Entry(ring, 1).m_hIconBase->m_fAlpha, 0.998f);
    EXPECT_EQ(Entry(child, 0).m_hIconBase->m_fAlpha, 0.5f);
    EXPECT_EQ(Entry(grandchild, 0).m_hIconBase->m_fAlpha, 0.0f);
    ring->SetAlpha(0.2f);
    EXPECT_EQ(Entry(child, 0).m_aItemIcons[0]->m_fAlpha, 0.0f);
    ring->Assemble();
    EXPECT_EQ(Entry(ring, 0).m_hIconBase->m_fAlpha, 0.2f);
    EXPECT_EQ(Entry(child, 0).m_hIconBase->m_fAlpha, 0.5f);
    EXPECT_EQ(Entry(grandchild, 0).m_hIconBase->m_fAlpha, 0.0f);
    ring->HideChildRings(Handle<MenuPage>());
    EXPECT_TRUE(Entry(child, 0).m_hIconBase.IsNull());
    ring->ShowChildRings();
    EXPECT_TRUE(Entry(child, 0).m_hIconBase.IsValid());
    EXPECT_FALSE(Entry(child, 0).HasIcons());
}
