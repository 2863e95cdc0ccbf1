// The sample data's menus as the program reads them: the icon skeleton of the animation project
// with its gem model and animations, the text tables, the item file, both page trees and the menu
// scene.
#include <gtest/gtest.h>

#include <filesystem>

#include "Common/anim/Animation.h"
#include "Common/anim/Skeleton.h"
#include "Common/geometry/GeometryModel.h"
#include "Common/render/Material.h"
#include "Common/scene/Scene.h"
#include "Common/ui/CounterBar.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuCallbacks.h"
#include "Common/ui/MenuListBox.h"
#include "Common/ui/MenuObject.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingIconSection.h"
#include "Common/ui/MenuRingItem.h"
#include "Common/ui/MenuTitleBox.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/support/SampleDataEngine.h"
#include "tests/support/TestPaths.h"
#include "tools/sampledata/SampleAnimProject.h"
#include "tools/sampledata/SampleMenu.h"

namespace
{
class SampleMenus : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Engine.Start(SampleDataFolder().c_str()));
        Skeletons.Init();
        ASSERT_TRUE(Skeletons.LoadAnimProject(nullptr));
    }
    void TearDown() override
    {
        MenuTitleBox::Cleanup();
        MenuItem::CleanupText();
        CounterBar::CleanupText();
        Menu::ResetItems();
        m_Engine.Stop(m_hScene);
    }
    static MenuRingItem& Entry(const Handle<MenuPage>& page, int i)
    {
        return *static_cast<MenuRingItem*>(page->GetItem(i).Ptr());
    }

    SampleDataEngine m_Engine;
    Handle<Scene> m_hScene;
};
}

// The project's second skeleton shows the icons: one bone, twelve mesh sets of the gem, and the
// in and out animations moving the bone into place and away.
TEST_F(SampleMenus, TheIconSkeletonShowsAGemThatRisesAndSinks)
{
    DialogRecorder dialogs;
    ASSERT_EQ(Skeletons.Count(), SampleAnimProject::kSkeletons);
    const Skeleton& s = Skeletons[SampleMenu::kIconSkeleton];
    EXPECT_STREQ(s.GetName(), SampleMenu::kIconSkeletonName);
    EXPECT_EQ(Skeletons.FindSkeletonWithClassID(SampleMenu::kIconClassID), SampleMenu::kIconSkeleton);
    ASSERT_EQ(s.MeshSets.Count(), SampleMenu::kIconMeshSets);
    const GeometryModel* pGem = GeometryModel::Lock(s.MeshSets[11].MeshDescriptors[0].ahGeometryModel[0]);
    ASSERT_NE(pGem, nullptr);
    EXPECT_EQ(pGem->Vertices.Count(), 6);
    EXPECT_EQ(pGem->MeshFaces.Count(), 8);
    ASSERT_EQ(s.Animations.Count(), 2);
    for (const int i : {SampleMenu::kInAnimation, SampleMenu::kOutAnimation})
    {
        ResourcePtr<Animation> move(s.Animations[i]);
        ASSERT_TRUE(move);
        EXPECT_EQ(move->mDuration, SampleMenu::kIconMoveTime);
        Vector3 start;
        ASSERT_TRUE(move->GetPosition(0, 0.0f, start));
        EXPECT_EQ(start.z, i == SampleMenu::kInAnimation ? -SampleMenu::kIconDrop : 0.0f);
    }
    EXPECT_TRUE(dialogs.Quiet());
}

// The entry names and loading messages load; the item file gives the forty definitions the menus
// use, their icons on the icon skeleton, the head item and the constants.
TEST_F(SampleMenus, TheTextTablesAndTheItemFileLoad)
{
    DialogRecorder dialogs;
    ASSERT_TRUE(MenuItem::SerializeText(false));
    ASSERT_EQ(MenuItem::m_TextBlock.Count(), SampleMenu::kDefinitions);
    ASSERT_TRUE(CounterBar::SerializeText(false));
    EXPECT_EQ(CounterBar::m_TextBlock.Count(), SampleMenu::kLoadMessages);
    char path[kMaxPath];
    ConcatenatePath(path, szMenuPath, "MenuItems.gmu");
    ASSERT_TRUE(Menu::ReadItemFile(path));
    ASSERT_EQ(Menu::NumItems(), SampleMenu::kDefinitions);
    const auto& level = *static_cast<ListBoxItem*>(Menu::m_pItemList[SampleMenu::kLevelEntry]);
    ASSERT_TRUE(level.IsA(CLASSOF(ListBoxItem)));
    EXPECT_STREQ(level.m_szText, SampleMenu::kLevelText);
    EXPECT_EQ(level.m_pfnCallback, &MenuCallbacks::LoadLevel);
    for (const int centre : {SampleMenu::kRootCentre, SampleMenu::kBackCentre})
        EXPECT_EQ(Menu::m_pItemList[centre]->m_pfnCallback, &MenuCallbacks::ChangeMenuRings);
    EXPECT_EQ(Menu::m_pItemList[SampleMenu::kExit]->m_pfnCallback, &MenuCallbacks::ExitGame);
    EXPECT_EQ(Menu::m_pItemList[SampleMenu::kGamma]->m_pfnCallback, &MenuCallbacks::ChangeGamma);
    EXPECT_EQ(Menu::m_pItemList[SampleMenu::kSubtitlesOn]->m_pfnCallback, &MenuCallbacks::SubtitlingOff);
    EXPECT_EQ(Menu::GetHeadItem(0), SampleMenu::kCompanion);
    EXPECT_EQ(Menu::m_iHumanSkelID, 0);
    for (const int section : {0, int(MenuRingIconSection::kRingBase), int(MenuRingIconSection::kArrow)})
        EXPECT_EQ(MenuRingIconSection::m_List[section].m_iSkeleton, SampleMenu::kIconSkeleton);
    Handle<MenuObject> icon;
    icon = BaseObject::Create(CLASS_MENU_OBJECT);
    MenuRingIconSection::m_List[1].SetIcon(icon);
    EXPECT_EQ(icon->mSkel, SampleMenu::kIconSkeleton);
    EXPECT_EQ(icon->mMajorAnim.mTime, SampleMenu::kIconMoveTime);
    ASSERT_NE(icon->Matrices(), nullptr);
    icon->Destroy();
    MenuTitleBox::PreInit();
    EXPECT_NE(MenuTitleBox::m_hBorderMaterial->Lock(), nullptr);
    EXPECT_TRUE(dialogs.Quiet());
}

// The front end: start leads to the list of levels, options to a ring with the gamma entry, exit
// nowhere. The in-game menu's party ring is filled with the party.
TEST_F(SampleMenus, BothPageTreesLoad)
{
    DialogRecorder dialogs;
    Handle<Menu> intro;
    intro = BaseObject::Create(CLASS_MENU);
    ASSERT_TRUE(intro->Load(Menu::kIntroFile));
    const Handle<MenuPage> root = intro->m_hRootRing;
    ASSERT_EQ(root->ItemCount(), 3);
    const Handle<MenuPage> levels = Entry(root, 0).NextPage();
    ASSERT_TRUE(levels.IsValid() && levels->IsA(CLASSOF(MenuListBox)));
    EXPECT_EQ(levels->GetItem(0)->m_iItemInfo, SampleMenu::kLevelEntry);
    EXPECT_TRUE(levels->GetMenu() == intro);
    const Handle<MenuPage> options = Entry(root, 1).NextPage();
    ASSERT_TRUE(options.IsValid() && options->IsA(CLASSOF(MenuRing)));
    EXPECT_TRUE(options->ParentRing() == root);
    ASSERT_TRUE(options->GetItem(1)->IsA(CLASSOF(MenuRingMultiItem)));
    EXPECT_EQ(static_cast<MenuRingMultiItem*>(options->GetItem(1).Ptr())->m_iMaxCount, SampleMenu::kGammaCounters);
    EXPECT_TRUE(Entry(root, 2).NextPage().IsNull());
    intro->Destroy();

    Handle<Menu> main;
    main = BaseObject::Create(CLASS_MENU);
    ASSERT_TRUE(main->Load(Menu::kMainFile));
    const Handle<MenuPage> party = Entry(main->m_hRootRing, 2).NextPage();
    ASSERT_TRUE(party.IsValid() && party->IsA(CLASSOF(MenuRing)));
    EXPECT_EQ(static_cast<MenuRing*>(party.Ptr())->m_pfnFillCallback, &MenuCallbacks::AddGroupMembers);
    EXPECT_TRUE(party->GetItem(1)->IsA(CLASSOF(MenuRingInventoryItem)));
    main->Destroy();
    EXPECT_TRUE(dialogs.Quiet());
}

// The menu scene is a level file the scene reads.
TEST_F(SampleMenus, TheMenuSceneLoads)
{
    m_hScene = SampleDataEngine::LoadLevel("Game Saves\\menu.GCX");
    EXPECT_TRUE(m_hScene.IsValid());
}
