// Item definitions: the callback table by stored ID, definitions without a callback or drawing,
// the callback record; and the menu's classes as the registry holds them.
#include <gtest/gtest.h>

#include "Common/scene/Entity.h"
#include "Common/ui/MenuCallbacks.h"
#include "Common/ui/MenuItem.h"
#include "Common/ui/MenuItemInstance.h"
#include "Common/ui/MenuPage.h"
#include "Common/ui/ScreenItem.h"
#include "Common/ui/UIClassIDs.h"
#include "tests/Common/ui/UITestSupport.h"

namespace
{
int g_nCalled = 0;
MenuInfo* g_pGiven = nullptr;

void Counting(MenuInfo* info)
{
    ++g_nCalled;
    g_pGiven = info;
}

using ListDrawing = uitest::ScreenTest;
}

// IDs 0 to 39 name the table's callbacks, each a function of its own; 40 and above name none.
TEST(MenuItem, CallbackIdsNameTheTable)
{
    EXPECT_EQ(MenuItem::CallbackOf(0), &MenuCallbacks::SendUseCommandToGroup);
    EXPECT_EQ(MenuItem::CallbackOf(20), &MenuCallbacks::LoadLevel);
    EXPECT_EQ(MenuItem::CallbackOf(39), &MenuCallbacks::SendSabethCatchCommandToGroup);
    EXPECT_EQ(MenuItem::CallbackOf(40), nullptr);
    EXPECT_EQ(MenuItem::CallbackOf(0xFFFFFFFF), nullptr);
    for (u32 id = 0; id < MenuItem::kCallbacks; ++id)
        EXPECT_EQ(MenuItem::CallbackID(MenuItem::CallbackOf(id)), id);
    EXPECT_EQ(MenuItem::CallbackID(nullptr), MenuItem::kCallbacks);
}

// A definition runs its callback with the menu's record; one without a callback is skipped, and
// reported only the first time.
TEST(MenuItem, ADefinitionWithoutACallbackIsSkippedWithOneReport)
{
    MenuRingItemInfo with;
    with.m_pfnCallback = &Counting;
    g_nCalled = 0;
    with.ExecuteCallback();
    EXPECT_EQ(g_nCalled, 1);
    EXPECT_EQ(g_pGiven, &Menu::m_ItemData);
    MenuRingItemInfo without;
    DialogRecorder dialogs;
    without.ExecuteCallback();
    without.ExecuteCallback();
    EXPECT_EQ(DialogRecorder::Texts().size(), 1u);
}

// The record lets its handles go and keeps the slot.
TEST(MenuItem, TheRecordLetsItsHandlesGo)
{
    MenuInfo info;
    info.m_hObject = BaseObject::Create(CLASS_ENTITY);
    info.m_hItem.SetHandle(MenuItemInstance::CreateObject());
    info.m_iSlot = 6;
    info.Destroy();
    EXPECT_TRUE(info.m_hObject.IsNull());
    EXPECT_TRUE(info.m_hItem.IsNull());
    EXPECT_EQ(info.m_iSlot, 6);
}

// Both drawings print the entry's name, white when highlighted, blue otherwise, whatever the
// value; an entry without a drawing prints nothing, reported once.
TEST_F(ListDrawing, ListEntriesDrawTheirNames)
{
    uitest::FillTable(MenuItem::m_TextBlock, {u"first", u"second"});
    ListBoxItem plain, extra, none;
    plain.m_pfnRender = &ListBoxItem::RenderText;
    extra.m_pfnRender = &ListBoxItem::RenderExtraText;
    extra.m_iValue = 5;
    plain.RunRenderCall(1, true, Vector2(10, 10));
    extra.RunRenderCall(1, true, Vector2(10, 10));
    extra.RunRenderCall(0, false, Vector2(10, 10));
    ASSERT_EQ(m_BackEnd.m_aPrinted.size(), 3u);
    EXPECT_EQ(m_BackEnd.m_aPrinted[0].text, m_BackEnd.m_aPrinted[1].text);
    EXPECT_EQ(m_BackEnd.m_aPrinted[1].colour.x, StdColor::White.x);
    EXPECT_EQ(m_BackEnd.m_aPrinted[2].colour.x, StdColor::Blue.x);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"second", "second", "first"}));
    DialogRecorder dialogs;
    none.RunRenderCall(0, false, Vector2(10, 10));
    none.RunRenderCall(0, false, Vector2(10, 10));
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(DialogRecorder::Texts().size(), 1u);
    MenuItem::CleanupText();
}

// Several of the menu's classes describe themselves with other classes' names: found by name, each
// is its own class; the abstract ones share ID 0, by which none is found.
TEST(MenuClasses, TheRegistryFindsThemByNameOrId)
{
    const struct
    {
        const char* name;
        u32 id;
        const char* description;
    } classes[] = {
        {"MenuRingItemInfo", CLASS_MENU_RING_ITEM_INFO, "MenuRingItem"},
        {"MenuRingItem", CLASS_MENU_RING_ITEM, "MenuRingItem"},
        {"MenuListItemInstance", CLASS_MENU_LIST_ITEM_INSTANCE, "MenuItemInstance"},
        {"MenuItemInstance", CLASS_MENU_ITEM_INSTANCE, "Menu Item Instance"},
        {"MenuRingInventoryItem", CLASS_MENU_RING_INVENTORY_ITEM, "MultiMenuRingInventoryItem"},
        {"MultiMenuRingInventoryItem", CLASS_MULTI_MENU_RING_INVENTORY_ITEM, "MultiMenuRingInventoryItem"},
        {"MenuListBox", CLASS_MENU_LIST_BOX, "Menu List Box"},
        {"MenuTitleBox", CLASS_MENU_TITLE_BOX, "Title Box"},
        {"ScreenItemProxy", CLASS_SCREEN_ITEM_PROXY, "Screen Item Proxy"},
        {"MenuPage", 0, "Menu Page"},
        {"ScreenItem", 0, "Screen Item"},
    };
    for (const auto& c : classes)
    {
        const Class* pClass = Class::FindByName(c.name);
        ASSERT_NE(pClass, nullptr) << c.name;
        EXPECT_EQ(pClass->m_dwID, c.id) << c.name;
        EXPECT_STREQ(pClass->m_pszDescription, c.description);
        if (c.id)
        {
            EXPECT_EQ(Class::Find(c.id), pClass);
        }
    }
    EXPECT_EQ(Class::Find(0), nullptr);
    EXPECT_EQ(Class::FindByName("Menu Page"), nullptr);
}
