// The list page: its layout on the window, the rows it draws (scrolled to keep the selection
// shown), the stick's selection with its repeat, and the end of its closing told to the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Common/input/InputDevice.h"
#include "Common/input/InputManager.h"
#include "Common/ui/MenuItemInstance.h"
#include "Common/ui/MenuListBox.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuTitleBox.h"
#include "tests/Common/ui/UITestSupport.h"
#include "tests/support/LogRecorder.h"

namespace
{
// A list page of n entries, entry i of definition i (list definitions named "entry i").
class ListBox : public uitest::ScreenTest
{
protected:
    void SetUp() override
    {
        uitest::ScreenTest::SetUp();
        m_pLog = LogRecorder::Install();
        MenuListBox::sm_Input = MenuListBox::InputRepeat();
        InputManager::sm_pCurrentDevice = &m_Device;
    }
    void TearDown() override
    {
        InputManager::sm_pCurrentDevice = nullptr;
        if (m_hList.IsValid())
            m_hList->Destroy();
        ScreenItems::RemoveAll();
        MenuItem::CleanupText();
        Menu::ResetItems();
        FileIO::Cleanup();
        uitest::ScreenTest::TearDown();
    }
    void Make(int n)
    {
        if (m_hList.IsValid())
            m_hList->Destroy();
        m_pDefinitions.reset();
        std::vector<MenuItem*> definitions;
        std::vector<std::u16string> names;
        for (int i = 0; i < n; ++i)
        {
            auto* list = new ListBoxItem;
            list->m_pfnRender = &ListBoxItem::RenderText;
            definitions.push_back(list);
            const std::string name = "entry " + std::to_string(i);
            names.push_back(std::u16string(name.begin(), name.end()));
        }
        m_pDefinitions = std::make_unique<uitest::Definitions>(definitions);
        uitest::FillTable(MenuItem::m_TextBlock, names);
        m_hList.SetHandle(MenuListBox::CreateObject());
        m_hList->m_aItems.Allocate(n);
        for (int i = 0; i < n; ++i)
        {
            Handle<MenuListItemInstance> item(MenuListItemInstance::CreateObject());
            item->Initialise(m_hList, i);
            m_hList->m_aItems[i] = item;
        }
    }
    void Stick(f32 y) { m_Device.Set(0.0f, y); }

    uitest::Stick m_Device;
    LogRecorder* m_pLog = nullptr;
    std::unique_ptr<uitest::Definitions> m_pDefinitions;
    Handle<MenuListBox> m_hList;
};
}

// On a 640 x 480 window, rows are 27 pixels and the box at most 11 rows high: three entries get
// a box of five rows centred on the window, a third of its width each way.
TEST_F(ListBox, TheBoxIsSizedToItsEntriesAndCentred)
{
    Make(3);
    m_hList->CenterBox();
    const MenuTitleBox& window = *m_hList->m_hWindow;
    EXPECT_EQ(window.m_vPos.x, 320.0f);
    EXPECT_EQ(window.m_vPos.y, 240.0f);
    EXPECT_NEAR(window.m_avTarget[3].x, 640.0f / 3.0f, 1e-4f);
    EXPECT_EQ(window.m_avTarget[3].y, 0.5f * 5 * 27);
    EXPECT_EQ(window.m_avTarget[0].y, -0.5f * 5 * 27);
    Make(20);
    m_hList->CenterBox();
    EXPECT_EQ(m_hList->m_hWindow->m_avTarget[3].y, 0.5f * 11 * 27);
}

// Three entries are all drawn, the selected one in white; twenty draw nine rows (two thirds of
// 480 in rows of 27, less two) that scroll to keep the selection shown.
TEST_F(ListBox, RowsAreDrawnAroundTheCentreAndScrollWithTheSelection)
{
    Make(3);
    m_hList->CenterBox();
    m_hList->m_iCurrentItem = 1;
    m_hList->Render();
    ASSERT_EQ(m_BackEnd.m_aPrinted.size(), 3u);
    EXPECT_EQ(m_BackEnd.m_aPrinted[1].colour.x, StdColor::White.x);
    EXPECT_EQ(m_BackEnd.m_aPrinted[0].colour.x, StdColor::Blue.x);
    EXPECT_EQ(m_BackEnd.m_aPrinted[0].x, 320 - 180);
    EXPECT_EQ(m_BackEnd.m_aPrinted[0].y - m_BackEnd.m_aPrinted[1].y, 27); // row k at centre + 27 (k - 1)
    EXPECT_EQ(Texts(), (std::vector<std::string>{"entry 0", "entry 1", "entry 2"}));

    Make(20);
    m_hList->m_iCurrentItem = 15;
    m_hList->Render();
    std::vector<std::string> rows = Texts();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows.front(), "entry 7");
    EXPECT_EQ(rows.back(), "entry 15");
    m_hList->m_iCurrentItem = 3;
    m_hList->Render();
    rows = Texts();
    EXPECT_EQ(rows.front(), "entry 3");
    EXPECT_EQ(rows.back(), "entry 11");
}

// Holding the stick down selects the next entry at once, again after half a second and then every
// 0.15 second; up from the first entry wraps to the last. Each new selection logs its place's name.
TEST_F(ListBox, TheHeldStickRepeatsAndTheSelectionWraps)
{
    Make(12);
    Stick(-1.0f);
    m_hList->ProcessUserInput(0.1f);
    EXPECT_EQ(m_hList->m_iCurrentItem, 1);
    for (int i = 0; i < 4; ++i)
        m_hList->ProcessUserInput(0.1f); // 0.4 s held
    EXPECT_EQ(m_hList->m_iCurrentItem, 1);
    m_hList->ProcessUserInput(0.11f); // past 0.5 s
    EXPECT_EQ(m_hList->m_iCurrentItem, 2);
    m_hList->ProcessUserInput(0.1f);
    EXPECT_EQ(m_hList->m_iCurrentItem, 2);
    m_hList->ProcessUserInput(0.06f); // 0.15 s after the first repeat
    EXPECT_EQ(m_hList->m_iCurrentItem, 3);
    Stick(0.5f);
    m_hList->ProcessUserInput(0.1f); // released
    Stick(1.0f);
    for (int i = 0; i < 4; ++i)
    {
        m_hList->ProcessUserInput(0.01f);
        Stick(i % 2 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(m_hList->m_iCurrentItem, 1);
    Stick(1.0f);
    m_hList->ProcessUserInput(0.01f);
    Stick(0.0f);
    m_hList->ProcessUserInput(0.01f);
    Stick(1.0f);
    m_hList->ProcessUserInput(0.01f);
    EXPECT_EQ(m_hList->m_iCurrentItem, 11);
    const std::vector<std::string> lines = m_pLog->Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), MenuListBox::sm_aszLocationNames[1]), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), MenuListBox::sm_aszLocationNames[3]), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), MenuListBox::sm_aszLocationNames[0]), 1);
}

// The window closing ends the list page's screen and makes its parent ring the menu's page.
TEST_F(ListBox, TheEndOfTheClosingIsToldToTheMenu)
{
    Make(2);
    Handle<Menu> menu;
    menu = BaseObject::Create(CLASS_MENU);
    Handle<MenuRing> ring(MenuRing::CreateObject());
    m_hList->Init(menu, ring);
    menu->SetCurrentPage(m_hList);
    m_hList->BeginScreen();
    EXPECT_TRUE(ScreenItems::IsListed(Handle<ScreenItem>(m_hList->m_hProxy)));
    m_hList->Show(true);
    m_hList->Animate(1.0f);
    m_hList->Hide();
    m_hList->Animate(0.05f);
    EXPECT_TRUE(menu->CurrentPage() == m_hList);
    m_hList->Animate(0.1f);
    EXPECT_TRUE(menu->CurrentPage() == ring);
    EXPECT_FALSE(ScreenItems::IsListed(Handle<ScreenItem>(m_hList->m_hProxy)));
    menu->Destroy();
}
