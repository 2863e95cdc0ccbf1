// The menu's callbacks: the level path a list entry gives, the game states they ask for and at
// which priority, the gamma table's bounds, the configuration states and their exit; and a menu
// whose page file cannot be read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/base/DataPaths.h"
#include "Common/input/InputManager.h"
#include "Common/scene/Scene.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuCallbacks.h"
#include "Common/ui/MenuItemInstance.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingItem.h"
#include "tests/Common/ui/UITestSupport.h"
#include "tests/support/LogRecorder.h"

namespace
{
using Request = MenuSceneHost::Request;

// Paths as a menu entry stores them (128 bytes), normalised or refused.
TEST(MenuLevelPath, StaysBelowTheSceneFolder)
{
    const struct
    {
        std::string text;
        const char* path; // null: refused
    } cases[] = {
        {"sample.gcx", "sample.gcx"},
        {"Game Saves/Level1.GCX", "game saves\\level1.gcx"},
        {"a..b\\c.gcx", "a..b\\c.gcx"},
        {"", nullptr},
        {"..\\secret.gcx", nullptr},
        {"levels\\..\\..\\x.gcx", nullptr},
        {"\\root.gcx", nullptr},
        {"/root.gcx", nullptr},
        {"c:level.gcx", nullptr},
        {std::string("ok.gcx\0hidden", 13), nullptr},
        {std::string(128, 'a'), "full"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        char text[ListBoxItem::kTextSize] = {};
        std::memcpy(text, c.text.data(), c.text.size());
        char out[ListBoxItem::kTextSize + 1];
        const bool taken = MenuCallbacks::NormaliseLevelPath(text, ListBoxItem::kTextSize, out);
        EXPECT_EQ(taken, c.path != nullptr);
        const std::string expected = c.path && std::string(c.path) == "full" ? std::string(128, 'a') : c.path ? c.path : "";
        if (taken)
        {
            EXPECT_EQ(std::string(out), expected);
        }
    }
}

// A menu with a ring of one quantity entry (definition 0, a ring definition) and a list entry of
// definition 1 (a level entry), with a device whose buttons the test sets.
class MenuCallbackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MenuSceneHost::Install(&m_Host);
        InputManager::sm_pCurrentDevice = &m_Device;
        m_hMenu.SetHandle(Menu::CreateObject());
        m_hRing.SetHandle(MenuRing::CreateObject());
        m_hRing->Init(m_hMenu, Handle<MenuRing>());
        m_hEntry.SetHandle(MenuRingMultiItem::CreateObject());
        m_hEntry->m_iItemInfo = 0;
        m_hEntry->SetRing(m_hRing);
        m_hListEntry.SetHandle(MenuListItemInstance::CreateObject());
        m_hListEntry->m_iItemInfo = 1;
        m_pLevel = new ListBoxItem;
        m_Definitions = std::make_unique<uitest::Definitions>(
            std::vector<MenuItem*>{uitest::RingDefinition({}), m_pLevel});
    }
    void TearDown() override
    {
        Menu::m_ItemData.Destroy();
        Menu::m_ItemData.m_pListItem = nullptr;
        m_hListEntry->Destroy();
        m_hEntry->Destroy();
        m_hRing->Destroy();
        m_hMenu->Destroy();
        m_Definitions.reset();
        InputManager::sm_pCurrentDevice = nullptr;
        MenuSceneHost::Install(nullptr);
    }
    MenuInfo* Choose(Handle<MenuItemInstance> item)
    {
        Menu::m_ItemData.m_hItem = item;
        return &Menu::m_ItemData;
    }
    void Press(u32 bits)
    {
        m_Device.m_commandButtons.m_dwFlags = bits;
        m_Device.m_commandChanges.m_dwFlags = bits;
    }

    uitest::TestHost m_Host;
    uitest::Stick m_Device;
    Handle<Menu> m_hMenu;
    Handle<MenuRing> m_hRing;
    Handle<MenuRingMultiItem> m_hEntry;
    Handle<MenuListItemInstance> m_hListEntry;
    ListBoxItem* m_pLevel = nullptr;
    std::unique_ptr<uitest::Definitions> m_Definitions;
};

// Leaving the menu: the selection and quit entries return to the game, exit shuts down, both at
// priority 100; a level entry chooses its level and asks for the level load at priority 1, so a
// request of higher priority in the same step wins. A refused level text asks for nothing and is
// reported once, with the item file that holds it.
TEST_F(MenuCallbackTest, LeavingAsksForTheGameStateAtItsPriority)
{
    std::strcpy(m_pLevel->m_szText, "Sample.GCX");
    MenuCallbacks::LoadLevel(Choose(Handle<MenuItemInstance>(m_hListEntry)));
    EXPECT_EQ(m_Host.m_sLevel, "sample.gcx");
    MenuCallbacks::ExitGame(Choose(Handle<MenuItemInstance>(m_hEntry)));
    ASSERT_EQ(m_Host.m_aAsked.size(), 2u);
    EXPECT_EQ(m_Host.m_aAsked[0].state, Request::kLoadLevelInit);
    EXPECT_EQ(m_Host.m_aAsked[0].priority, 1);
    EXPECT_EQ(m_Host.m_aAsked[1].state, Request::kSystemShutdown);
    EXPECT_EQ(m_Host.m_aAsked[1].priority, 100);
    EXPECT_TRUE(m_hMenu->IsDestroyed());

    for (MenuCallback leave : {&MenuCallbacks::SelectItem, &MenuCallbacks::QuitMenu})
    {
        m_Host.EndStep();
        m_Host.m_aAsked.clear();
        leave(Choose(Handle<MenuItemInstance>(m_hEntry)));
        ASSERT_EQ(m_Host.m_aAsked.size(), 1u);
        EXPECT_EQ(m_Host.m_aAsked[0].state, Request::kMenuToGame);
        EXPECT_EQ(m_Host.m_aAsked[0].priority, 100);
    }

    m_Host.EndStep();
    m_Host.m_aAsked.clear();
    m_Host.m_sLevel.clear();
    std::strcpy(m_pLevel->m_szText, "..\\..\\outside.gcx");
    LogRecorder* log = LogRecorder::Install();
    MenuCallbacks::LoadLevel(Choose(Handle<MenuItemInstance>(m_hListEntry)));
    EXPECT_TRUE(m_Host.m_aAsked.empty());
    EXPECT_TRUE(m_Host.m_sLevel.empty());
    EXPECT_EQ(log->Count(std::string("Menu item file ") + szMenuPath + Menu::kItemFile +
                         ": an entry's level path \"..\\..\\outside.gcx\" leaves the level folder; the entry is refused"),
              1);
    FileIO::Cleanup();
}

// Gamma: chosen while navigating it starts the quantity change (state 3); adjusting, any count
// the entry holds reads inside the 17-value table, a count outside it taking the nearest end.
TEST_F(MenuCallbackTest, GammaStartsTheChangeThenReadsInsideItsTable)
{
    MenuCallbacks::ChangeGamma(Choose(Handle<MenuItemInstance>(m_hEntry)));
    EXPECT_EQ(m_hMenu->m_iState, Menu::kQuantityStart);
    m_hMenu->m_iState = Menu::kQuantityAdjust;
    for (s32 count : {0, 16, 17, 53, -1})
    {
        m_hEntry->m_iCount = count;
        MenuCallbacks::ChangeGamma(Choose(Handle<MenuItemInstance>(m_hEntry)));
        EXPECT_EQ(m_hMenu->m_iState, Menu::kQuantityAdjust);
    }
    const struct
    {
        s32 count;
        f32 gamma;
    } cases[] = {{0, 0.5f}, {7, 1.0f}, {16, 3.0f}, {17, 3.0f}, {53, 3.0f}, {-1, 0.5f}, {-2147483647 - 1, 0.5f}};
    for (const auto& c : cases)
        EXPECT_EQ(MenuCallbacks::GammaAt(c.count), c.gamma) << c.count;
}

// Pad configuration: the chosen list entry's definition is the one written; the check records the first
// command pressed (0x04 before 0x20: 2) and without a press keeps checking. Without a list entry
// chosen nothing happens. Key configuration is left by a select press or the menu button.
TEST_F(MenuCallbackTest, ConfigurationWritesTheChosenListEntryAndEnds)
{
    m_hMenu->m_hCurrPage = m_hRing; // a ring entry chosen: no list definition
    m_hMenu->m_iSelectedSlot = -1;
    MenuInfo* info = Choose(Handle<MenuItemInstance>(m_hEntry));
    info->m_pListItem = nullptr;
    MenuCallbacks::SelectJumpButton(info);
    EXPECT_EQ(m_hMenu->m_iState, Menu::kNavigating);

    info->m_pListItem = m_pLevel; // as the selection of a list entry leaves it
    m_pLevel->m_iValue = 9;
    MenuCallbacks::SelectJumpButton(info);
    EXPECT_EQ(m_hMenu->m_iState, Menu::kPadConfig);
    EXPECT_EQ(m_pLevel->m_iValue, 0);
    Press(0);
    MenuCallbacks::SelectJumpButton(info);
    EXPECT_EQ(m_hMenu->m_iState, Menu::kPadConfig);
    Press(0x04 | 0x20);
    MenuCallbacks::SelectJumpButton(info);
    EXPECT_EQ(m_hMenu->m_iState, Menu::kNavigating);
    EXPECT_EQ(m_pLevel->m_iValue, 2);

    for (u32 leave : {0x40u, 0x04u, 0x10u}) // select buttons and the menu button
    {
        Press(0);
        MenuCallbacks::SelectActionKey(info);
        EXPECT_EQ(m_hMenu->m_iState, Menu::kKeyConfig);
        Press(0x01 | 0x20); // other commands keep it
        MenuCallbacks::SelectActionKey(info);
        EXPECT_EQ(m_hMenu->m_iState, Menu::kKeyConfig);
        Press(leave);
        MenuCallbacks::SelectActionKey(info);
        EXPECT_EQ(m_hMenu->m_iState, Menu::kNavigating) << leave;
    }
}

// A menu without its definitions (the item file could not be used) or whose page file cannot be
// read is not built: one line names the cause, and the game is asked to end the run as failed, at
// priority 100.
TEST(MenuCreate, AMenuWithoutItemsOrPagesEndsTheRunAsFailed)
{
    const struct
    {
        int nDefinitions;
        const char* line;
    } cases[] = {
        {0, "Menu file \\Menu\\IntroMenu.gmu cannot be shown: the menu has no items"},
        {2, "Menu file \\Menu\\IntroMenu.gmu could not be used: it cannot be opened; the menu has no pages"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        uitest::TestHost host;
        MenuSceneHost::Install(&host);
        std::vector<MenuItem*> definitions;
        for (int i = 0; i < c.nDefinitions; ++i)
            definitions.push_back(uitest::RingDefinition({}));
        uitest::Definitions table(definitions);
        LogRecorder* log = LogRecorder::Install();
        MakeAllAssetPaths("");
        Handle<Scene> scene = Scene::Create();
        Menu::Create(scene, Menu::kFrontEnd);
        EXPECT_EQ(Menu::sm_nKind, Menu::kNone);
        EXPECT_EQ(log->Count(c.line), 1);
        FileIO::Cleanup();
        ASSERT_EQ(host.m_aAsked.size(), 1u);
        EXPECT_EQ(host.m_aAsked[0].state, MenuSceneHost::kSystemShutdown);
        EXPECT_EQ(host.m_aAsked[0].priority, 100);
        EXPECT_EQ(host.m_sFailure, "the menu could not be shown");
        scene->Destroy();
        MenuSceneHost::Install(nullptr);
    }
}
}
