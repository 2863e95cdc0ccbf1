// Menu objects and their icon sections: the look a section gives, the in and out animations, the
// blend and alpha of an object; and the item controller's moves between rest and selection.
#include <gtest/gtest.h>

#include "Common/anim/DOFcompositor.h"
#include "Common/ui/MenuItemController.h"
#include "Common/ui/MenuObject.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingItem.h"
#include "tests/Common/ui/UITestSupport.h"

namespace
{
Handle<MenuObject> NewIcon()
{
    Handle<MenuObject> icon;
    icon = BaseObject::Create(CLASS_MENU_OBJECT);
    return icon;
}

struct MenuObjectTest : testing::Test
{
    uitest::IconSkeleton m_Skeleton;
};
}

// A section gives its icon the skeleton and mesh set and stands it at the end of its in
// animation, held; the in animation then plays from its start, the out animation over it at full
// weight. A section without animations gives only the look.
TEST_F(MenuObjectTest, ASectionGivesTheLookAndPlaysTheAnimations)
{
    const MenuRingIconSection& section = MenuRingIconSection::m_List[3];
    Handle<MenuObject> icon = NewIcon();
    section.SetIcon(icon);
    EXPECT_EQ(icon->mSkel, 0);
    EXPECT_EQ(icon->mMeshSet, 0);
    EXPECT_EQ(icon->mMajorAnim.mAnim, 0);
    EXPECT_EQ(icon->mMajorAnim.mTime, uitest::kInDuration);
    EXPECT_TRUE(icon->mMajorAnim.mFlags.TestFlag(AnimContext::Held));
    EXPECT_EQ(icon->m_OutAnim.mAnim, 1);
    section.RunOutAnimation(icon);
    EXPECT_EQ(icon->m_fInOutBlend, 1.0f);
    EXPECT_EQ(icon->m_OutAnim.mTime, 0.0f);
    EXPECT_FALSE(icon->mMajorAnim.mFlags.TestFlag(AnimContext::Held));
    icon->Animate(0.1f);
    EXPECT_NEAR(icon->m_OutAnim.mTime, 0.1f, 1e-6f);
    section.RunInAnimation(icon);
    EXPECT_EQ(icon->m_fInOutBlend, 0.0f);
    EXPECT_EQ(icon->mMajorAnim.mTime, 0.0f);

    Handle<MenuObject> still = NewIcon();
    const MenuRingIconSection& none = MenuRingIconSection::m_List[MenuRingIconSection::kRingBase];
    none.SetIcon(still);
    EXPECT_EQ(still->mMeshSet, 7);
    EXPECT_EQ(still->mMajorAnim.mAnim, -1);
    still->SetInTime(0.2f);
    none.RunInAnimation(still);
    none.RunOutAnimation(still);
    EXPECT_EQ(still->mMajorAnim.mTime, 0.2f);
    EXPECT_EQ(still->m_fInOutBlend, 0.0f);
    icon->Destroy();
    still->Destroy();
}

// A section of a skeleton or mesh set the project lacks gives no look, reported the first time.
TEST_F(MenuObjectTest, ASectionOutsideTheProjectGivesNoLook)
{
    const MenuRingIconSection bad{3, 0, 0, 1};
    const MenuRingIconSection badMesh{0, uitest::kMeshSets, 0, 1};
    Handle<MenuObject> icon = NewIcon();
    DialogRecorder dialogs;
    for (int i = 0; i < 2; ++i)
    {
        bad.SetIcon(icon);
        badMesh.SetIcon(icon);
    }
    EXPECT_EQ(DialogRecorder::Texts().size(), 2u);
    EXPECT_EQ(icon->mMajorAnim.mAnim, -1);
    icon->Destroy();
}

// The blend is held to 0..1; the alpha is the entity's times the object's own; menu objects are
// never stored.
TEST_F(MenuObjectTest, BlendAlphaAndStoring)
{
    Handle<MenuObject> icon = NewIcon();
    icon->SetInOutBlend(1.5f);
    EXPECT_EQ(icon->m_fInOutBlend, 1.0f);
    icon->SetInOutBlend(-0.2f);
    EXPECT_EQ(icon->m_fInOutBlend, 0.0f);
    icon->m_fAlpha = 0.5f;
    EXPECT_EQ(icon->CalculateAlpha(), 0.5f);
    icon->mFlags.SetFlags(Entity::HIDDEN);
    EXPECT_EQ(icon->CalculateAlpha(), 0.0f);
    EXPECT_FALSE(icon->CanSave());
    DialogRecorder dialogs;
    const Bytes bytes = WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { icon->Serialize(ar); });
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(dialogs.Saw("Trying to Serialize a MenuObject"));
    icon->Destroy();
}

// The controller eases its icon out along the slot's offset while selected and back when
// deselected, running the out and in animations as each move starts; in the menu's other states
// the icon rests.
TEST_F(MenuObjectTest, TheControllerMovesTheIconBetweenRestAndSelection)
{
    uitest::Definitions definitions({uitest::RingDefinition({2})});
    Handle<Menu> menu;
    menu = BaseObject::Create(CLASS_MENU);
    Handle<MenuRing> ring(MenuRing::CreateObject());
    ring->Init(menu, Handle<MenuRing>());
    Handle<MenuRingItem> item(MenuRingItem::CreateObject());
    item->SetRing(ring);
    item->m_iSlotID = 0;
    item->SetVisible(true, true);
    const Handle<MenuObject> icon = item->m_aItemIcons[0];
    auto& controller = *static_cast<MenuItemController*>(icon->GetController(CLASS_MENU_ITEM_CONTROLLER).Ptr());
    controller.SetOriginalPos(Vector3(1, 2, 3));
    const Vector3 out = Vector3(1, 2, 3) + MenuRingItem::GetItemOffset(0);

    item->SetIconState(MenuItemController::kSelecting);
    controller.Animate(0.0f);
    EXPECT_EQ(controller.m_iIconState, MenuItemController::kSelected);
    EXPECT_EQ(icon->m_fInOutBlend, 1.0f); // the out animation runs
    EXPECT_EQ(icon->m_BasePose.Pos.y, 2.0f);
    controller.Animate(1.0f / 7); // half way
    EXPECT_NEAR(icon->m_BasePose.Pos.y, 2.0f + 0.5f * MenuRingItem::GetItemOffset(0).y, 1e-3f);
    controller.Animate(1.0f);
    EXPECT_NEAR(icon->m_BasePose.Pos.z, out.z, 1e-4f);
    menu->m_iState = Menu::kQuantityAdjust;
    controller.Animate(0.1f);
    EXPECT_EQ(icon->m_BasePose.Pos.z, 3.0f);
    menu->m_iState = Menu::kNavigating;
    item->CheckForDeselection();
    controller.Animate(0.0f);
    EXPECT_EQ(controller.m_iIconState, MenuItemController::kAtRest);
    EXPECT_EQ(icon->m_fInOutBlend, 0.0f); // the in animation runs
    EXPECT_NEAR(icon->m_BasePose.Pos.z, out.z, 1e-4f);
    controller.Animate(1.0f);
    EXPECT_EQ(icon->m_BasePose.Pos.z, 3.0f);
    item->Destroy();
    ring->Destroy();
    menu->Destroy();
}
