// Ring entries: their bases, icons and controllers, alpha, placement on the ring, quantities with
// their counters and spikes, and the change of definition.
#include <gtest/gtest.h>

#include "Common/math/Matrix.h"
#include "Common/scene/Subtitles.h"
#include "Common/ui/MenuItemController.h"
#include "Common/ui/MenuObject.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingItem.h"
#include "tests/Common/ui/UITestSupport.h"

namespace
{
constexpr f32 kPi = 3.14159265f;

// Entries on a ring at (10, 0, 0), of definition 0 (one icon), 1 (three icons) or 2 (a list
// definition), on the icon skeleton.
class RingEntry : public testing::Test
{
protected:
    void SetUp() override
    {
        m_hRing.SetHandle(MenuRing::CreateObject());
        m_hRing->m_vPosition = Vector3(10.0f, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        for (const Handle<MenuRingItem>& item : m_aItems)
            item->Destroy();
        m_hRing->Destroy();
    }
    template <class T = MenuRingItem>
    Handle<T> Make(int definition, int slot)
    {
        Handle<T> item(T::CreateObject());
        item->m_iItemInfo = definition;
        item->m_iSlotID = slot;
        item->SetRing(m_hRing);
        m_aItems.push_back(item);
        return item;
    }
    static MenuItemController& Controller(const Handle<MenuObject>& icon)
    {
        return *static_cast<MenuItemController*>(icon->GetController(CLASS_MENU_ITEM_CONTROLLER).Ptr());
    }

    uitest::IconSkeleton m_Skeleton;
    uitest::Definitions m_Definitions{{uitest::RingDefinition({1}), uitest::RingDefinition({1, 2, 3}), new ListBoxItem}};
    Handle<MenuRing> m_hRing;
    std::vector<Handle<MenuRingItem>> m_aItems;
};

void ExpectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}
}

// Shown with icons, an entry stands on a ring base with its definition's icons, each with one
// controller; an empty entry keeps its base but shows no icons; hidden, both go.
TEST_F(RingEntry, ShownWithIconsAnEntryHasABaseAndOneControlledIconPerSection)
{
    Handle<MenuRingItem> item = Make(1, 0);
    item->SetVisible(true, true);
    ASSERT_TRUE(item->m_hIconBase.IsValid());
    EXPECT_EQ(item->m_hIconBase->mMeshSet, 7);
    ASSERT_EQ(item->m_aItemIcons.Count(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(item->m_aItemIcons[i]->mSkel, 0);
        EXPECT_TRUE(Controller(item->m_aItemIcons[i]).m_hRingItem == item);
    }
    DialogRecorder dialogs;
    item->CreateControllers(); // each icon has one already
    EXPECT_EQ(DialogRecorder::Texts().size(), 3u);
    item->m_bEmpty = 1;
    item->SetVisible(true, true);
    EXPECT_TRUE(item->m_hIconBase.IsValid());
    EXPECT_FALSE(item->HasIcons());
    item->SetVisible(false, false);
    EXPECT_TRUE(item->m_hIconBase.IsNull());
}

// Alpha is held to 0..0.998 and needs a base; the icons' alpha does not.
TEST_F(RingEntry, AlphaIsHeldBelowFullAndNeedsABase)
{
    Handle<MenuRingItem> item = Make(0, 0);
    item->CreateItemIcons();
    item->SetAlpha(0.5f);
    EXPECT_EQ(item->m_aItemIcons[0]->m_fAlpha, 1.0f);
    item->SetIconAlpha(0.5f);
    EXPECT_EQ(item->m_aItemIcons[0]->m_fAlpha, 0.5f);
    item->CreateIconBase(MenuRingIconSection::kRingBase);
    item->SetAlpha(1.0f);
    EXPECT_EQ(item->m_hIconBase->m_fAlpha, 0.998f);
    EXPECT_EQ(item->m_aItemIcons[0]->m_fAlpha, 0.998f);
    item->SetAlpha(-1.0f);
    EXPECT_EQ(item->m_hIconBase->m_fAlpha, 0.0f);
}

// The base stands at the ring's centre turned to the entry's slot; the icons rest 117.717 out
// along the slot's direction. The centre entry (slot -1) keeps everything at the centre.
TEST_F(RingEntry, TheBaseTurnsToTheSlotAndTheIconsRestAboveIt)
{
    Handle<MenuRingItem> item = Make(0, 2);
    item->SetVisible(true, true);
    item->SetPosAndRot(0.0f);
    ExpectNear(item->m_hIconBase->m_BasePose.Pos, Vector3(10.0f, 0.0f, 0.0f));
    Matrix3 slot;
    slot.Identity();
    slot.Rotate(Y_AXIS, -kPi / 2);
    ExpectNear(Controller(item->m_aItemIcons[0]).m_vRestPos, Vector3(10.0f, 0.0f, 0.0f) + slot.TransformVector(MenuRingItem::vItemOffset));
    item->SetPosAndRot(kPi / 2); // turned back to the top
    ExpectNear(Controller(item->m_aItemIcons[0]).m_vRestPos, Vector3(10.0f, 0.0f, 117.717f));

    Handle<MenuRingItem> centre = Make(0, -1);
    centre->SetVisible(true, true);
    centre->SetPosAndRot(0.3f);
    ExpectNear(Controller(centre->m_aItemIcons[0]).m_vRestPos, Vector3(10.0f, 0.0f, 0.0f));
    ExpectNear(MenuRingItem::GetItemOffset(-1), Vector3(0.0f, -116.666664f, 0.0f));
    ExpectNear(MenuRingItem::GetItemOffset(5), Vector3(36.0f, -175.0f, 36.0f));
}

// A quantity goes up to its maximum once: further increases at the maximum are refused, as are
// negative counts; counters within the count show the filled section.
TEST_F(RingEntry, AQuantityIsHeldToItsMaximum)
{
    MenuRingIconSection::m_ActualList[MenuRingIconSection::kFullCounter].m_iMeshSet = 1;
    Handle<MenuRingMultiItem> item = Make<MenuRingMultiItem>(0, 0);
    item->m_iMaxCount = 5;
    item->SetVisible(true, true);
    ASSERT_EQ(item->m_aCounters.Count(), 5);
    EXPECT_TRUE(item->m_hSpikeStart.IsValid() && item->m_hSpikeEnd.IsValid());
    EXPECT_TRUE(item->SetNumItems(8));
    EXPECT_EQ(item->m_iCount, 5);
    EXPECT_FALSE(item->SetNumItems(8));
    EXPECT_FALSE(item->SetNumItems(-1));
    EXPECT_TRUE(item->SetNumItems(3));
    EXPECT_EQ(item->m_iCount, 3);
    EXPECT_EQ(item->m_aCounters[2]->mMeshSet, 1);
    EXPECT_EQ(item->m_aCounters[3]->mMeshSet, 0);
    item->SetVisible(true, false);
    EXPECT_EQ(item->m_aCounters.Count(), 0);
    EXPECT_TRUE(item->m_hSpikeStart.IsNull());
}

// The counters follow each other round the ring; the end spike closes the arc of the maximum: a
// full row of 16 leaves it turned as the entry, no counters turn it by 16 steps.
TEST_F(RingEntry, TheEndSpikeClosesTheArcOfTheMaximum)
{
    for (const int max : {16, 0})
    {
        Handle<MenuRingMultiItem> item = Make<MenuRingMultiItem>(0, 0);
        item->m_iMaxCount = max;
        item->SetVisible(true, true);
        item->SetPosAndRot(0.0f);
        Vector3 axis;
        f32 angle;
        item->m_hSpikeEnd->m_BasePose.Qrot.ToVectorAngle(axis, angle);
        const f32 turned = axis.y < 0.0f ? -angle : angle;
        EXPECT_NEAR(turned, MenuRingMultiItem::kCounterStep * f32(16 - max), 1e-4f) << max;
        if (max)
        {
            ExpectNear(item->m_aCounters[0]->m_BasePose.Pos, item->m_hSpikeStart->m_BasePose.Pos);
            item->m_aCounters[1]->m_BasePose.Qrot.ToVectorAngle(axis, angle);
            EXPECT_NEAR(axis.y < 0.0f ? -angle : angle, -MenuRingMultiItem::kCounterStep, 1e-4f);
        }
    }
}

// Changing to a definition of more (or fewer) icons makes the icons again for it, where the old
// ones rested; one of as many icons restyles them in place.
TEST_F(RingEntry, ReInitialisingToAnotherIconCountMakesTheIconsAgain)
{
    Handle<MenuRingItem> item = Make(0, 2);
    item->SetVisible(true, true);
    item->SetPosAndRot(0.0f);
    const Vector3 rest = Controller(item->m_aItemIcons[0]).m_vRestPos;
    item->ReInitialise(1);
    ASSERT_EQ(item->m_aItemIcons.Count(), 3);
    for (int i = 0; i < 3; ++i)
        ExpectNear(Controller(item->m_aItemIcons[i]).m_vRestPos, rest);
    const Handle<MenuObject> first = item->m_aItemIcons[0];
    item->ReInitialise(1);
    EXPECT_TRUE(item->m_aItemIcons[0] == first);
    item->ReInitialise(0);
    EXPECT_EQ(item->m_aItemIcons.Count(), 1);

    Handle<MenuRingItem> bare = Make(0, 0);
    bare->ReInitialise(1); // without icons: made with their controllers
    EXPECT_EQ(bare->m_aItemIcons.Count(), 3);
}

// A definition index outside the table, or of a list definition, gives the entry no definition:
// it shows its base but no icons, and nothing reads past the table.
TEST_F(RingEntry, AnEntryWithoutARingDefinitionShowsNoIcons)
{
    for (const int definition : {2, 3, -1})
    {
        DialogRecorder dialogs;
        Handle<MenuRingItem> item = Make(definition, 0);
        EXPECT_EQ(item->RingDefinition(), nullptr);
        EXPECT_EQ(item->GetMenuItem() == nullptr, definition != 2);
        item->SetVisible(true, true);
        EXPECT_TRUE(item->m_hIconBase.IsValid());
        EXPECT_FALSE(item->HasIcons());
        item->ReInitialise(u16(definition));
        EXPECT_FALSE(item->HasIcons());
    }
}

// A damaged page file may name definitions the item file lacks: each such entry is reported once,
// however often the menu asks for its definition (as it does every update while it is selected).
TEST_F(RingEntry, AnEntryOutsideTheDefinitionsIsReportedOnce)
{
    DialogRecorder dialogs;
    const Handle<MenuRingItem> entries[] = {Make(3, 0), Make(-1, 4)};
    for (int update = 0; update < 5; ++update)
        for (const Handle<MenuRingItem>& entry : entries)
        {
            EXPECT_EQ(entry->GetMenuItem(), nullptr);
            entry->SetVisible(true, true);
        }
    EXPECT_EQ(DialogRecorder::Texts(),
              std::vector<std::string>(2, "m_iItemInfo >= 0 && m_iItemInfo < Menu::NumItems()"));
}

// Selecting starts each icon's move from its beginning; only selected icons start back when the
// entry is left.
TEST_F(RingEntry, IconStatesStartTheControllersMoves)
{
    Handle<MenuRingItem> item = Make(1, 0);
    item->SetVisible(true, true);
    item->SetIconState(MenuItemController::kSelecting);
    EXPECT_EQ(Controller(item->m_aItemIcons[1]).m_iIconState, MenuItemController::kSelecting);
    EXPECT_EQ(Controller(item->m_aItemIcons[1]).m_fTime, 0.0f);
    Controller(item->m_aItemIcons[0]).m_iIconState = MenuItemController::kSelected;
    Controller(item->m_aItemIcons[0]).m_fTime = 0.7f;
    item->CheckForDeselection();
    EXPECT_EQ(Controller(item->m_aItemIcons[0]).m_iIconState, MenuItemController::kDeselecting);
    EXPECT_EQ(Controller(item->m_aItemIcons[0]).m_fTime, 0.0f);
    EXPECT_EQ(Controller(item->m_aItemIcons[1]).m_iIconState, MenuItemController::kSelecting);
    item->SetIconState(MenuItemController::kAtRest);
    EXPECT_EQ(Controller(item->m_aItemIcons[2]).m_fTime, 1.0f);
}

// A subtitle entry (definitions 29 and 30) shows the current setting; the gamma entry (33) starts
// at the count of gamma 1.0.
TEST(RingEntrySettings, SubtitleAndGammaEntriesStartFromTheSettings)
{
    std::vector<MenuItem*> definitions;
    for (int i = 0; i < 34; ++i)
        definitions.push_back(uitest::RingDefinition({}));
    uitest::Definitions table(definitions);
    Handle<MenuRingItem> subtitles(MenuRingItem::CreateObject());
    for (const bool shown : {true, false})
    {
        Subtitles::sm_bShowSubtitles = shown;
        subtitles->Initialise(29, Handle<MenuRing>());
        EXPECT_EQ(subtitles->m_iItemInfo, shown ? 29 : 30);
    }
    Handle<MenuRingMultiItem> gamma(MenuRingMultiItem::CreateObject());
    gamma->Initialise(33, Handle<MenuRing>());
    EXPECT_EQ(gamma->m_iCount, 7);
    EXPECT_EQ(GammaTable[gamma->m_iCount], 1.0f);
    subtitles->Destroy();
    gamma->Destroy();
}
