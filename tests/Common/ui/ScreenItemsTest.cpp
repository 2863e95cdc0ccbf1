// The screen items: the one ordered list, its animation and drawing passes (items may remove
// themselves meanwhile), the proxy that shows a page or an object, and the scene's overlay calls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/render/Transformer.h"
#include "Common/scene/SceneOverlay.h"
#include "Common/ui/MenuPage.h"
#include "Common/ui/ScreenItem.h"
#include "tests/Common/object/ObjectTestSupport.h"

namespace
{
// A screen item that journals its calls and may act inside them.
class Noting : public ScreenItem
{
public:
    static inline const Class StaticClass = TestClass(5901, "Noting", CLASSOF(ScreenItem));
    const Class* DynamicClass() const override { return &StaticClass; }

    explicit Noting(std::string name, int* pDeleted = nullptr) : m_name(std::move(name)), m_pDeleted(pDeleted) {}
    ~Noting() override
    {
        if (m_pDeleted)
            ++*m_pDeleted;
    }
    void Animate(float) override
    {
        Journal().push_back(m_name + ".Animate");
        if (m_during)
            m_during();
    }
    void Render() override
    {
        Journal().push_back(m_name + ".Render" + (Transformer::sm_bDeferNone ? " at once" : " deferred"));
        if (m_during)
            m_during();
    }

    std::string m_name;
    int* m_pDeleted;
    std::function<void()> m_during;
};

// A page that journals the calls a proxy passes on.
class NotingPage : public MenuPage
{
public:
    static inline const Class StaticClass = TestClass(5902, "NotingPage", CLASSOF(MenuPage));
    const Class* DynamicClass() const override { return &StaticClass; }
    void Animate(float) override { Journal().push_back("page.Animate"); }
    void Render() override { Journal().push_back("page.Render"); }
};

Handle<Noting> Item(const std::string& name, int* pDeleted = nullptr)
{
    return Handle<Noting>(new Noting(name, pDeleted));
}

std::vector<std::string> Listed()
{
    std::vector<std::string> names;
    for (ScreenItems::ListItem* node = ScreenItems::m_pItems; node; node = node->m_pNext)
        names.push_back(node->m_hItem.IsValid() ? static_cast<Noting*>(node->m_hItem.Ptr())->m_name : "null");
    return names;
}

struct ScreenItemsTest : testing::Test
{
    void SetUp() override { Journal().clear(); }
    void TearDown() override { ScreenItems::RemoveAll(); }
};
}

TEST_F(ScreenItemsTest, ItemsKeepTheOrderTheyWereFirstAddedIn)
{
    Handle<Noting> a = Item("a"), b = Item("b"), c = Item("c");
    for (const Handle<Noting>& item : {a, b, c, a, b, c, b})
        ScreenItems::AddItem(Handle<ScreenItem>(item));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"a", "b", "c"}));
    ScreenItems::RemoveItem(Handle<ScreenItem>(a));
    ScreenItems::AddItem(Handle<ScreenItem>(a));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"b", "c", "a"}));
    ScreenItems::RemoveItem(Handle<ScreenItem>(Item("unlisted")));
    ScreenItems::Animate(0.1f);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"b.Animate", "c.Animate", "a.Animate"}));
    ScreenItems::RemoveItem(Handle<ScreenItem>(b));
    ScreenItems::RemoveItem(Handle<ScreenItem>(c));
    ScreenItems::RemoveItem(Handle<ScreenItem>(a));
    EXPECT_EQ(ScreenItems::m_pItems, nullptr);
}

// The list's reference keeps an item alive; letting it go ends an item nobody else holds.
TEST_F(ScreenItemsTest, TheLastReferenceGoingWithTheListEndsTheItem)
{
    int deleted = 0;
    ScreenItems::AddItem(Handle<ScreenItem>(Item("a", &deleted)));
    ScreenItems::AddItem(Handle<ScreenItem>(Item("b", &deleted)));
    EXPECT_EQ(deleted, 0);
    ScreenItems::RemoveItem(ScreenItems::m_pItems->GetItem());
    EXPECT_EQ(deleted, 1);
    ScreenItems::RemoveAll();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(ScreenItems::m_pItems, nullptr);
}

// An item that takes itself off the list while it animates or draws does not stop the pass: the
// items after it still run in the same frame. Drawing is never deferred while the items draw.
TEST_F(ScreenItemsTest, AnItemRemovingItselfInItsOwnCallLeavesThePassGoingOn)
{
    for (const bool bRender : {false, true})
    {
        SCOPED_TRACE(bRender ? "Render" : "Animate");
        Journal().clear();
        Handle<Noting> a = Item("a"), b = Item("b"), c = Item("c");
        for (const Handle<Noting>& item : {a, b, c})
            ScreenItems::AddItem(Handle<ScreenItem>(item));
        b->m_during = [] { ScreenItems::RemoveItem(ScreenItems::m_pItems->m_pNext->GetItem()); };
        b = Handle<Noting>(); // the list's is the only reference left
        bRender ? ScreenItems::Render() : ScreenItems::Animate(0.1f);
        if (bRender)
            EXPECT_EQ(Journal(), (std::vector<std::string>{"a.Render at once", "b.Render at once", "c.Render at once"}));
        else
            EXPECT_EQ(Journal(), (std::vector<std::string>{"a.Animate", "b.Animate", "c.Animate"}));
        EXPECT_EQ(Listed(), (std::vector<std::string>{"a", "c"}));
        EXPECT_FALSE(Transformer::sm_bDeferNone);
        ScreenItems::RemoveAll();
    }
}

TEST_F(ScreenItemsTest, ANullItemStaysListedAndIsSkipped)
{
    ScreenItems::AddItem(Handle<ScreenItem>());
    ScreenItems::AddItem(Handle<ScreenItem>(Item("a")));
    ScreenItems::Animate(0.1f);
    ScreenItems::Render();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"a.Animate", "a.Render at once"}));
    ScreenItems::RemoveItem(Handle<ScreenItem>());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"a"}));
}

TEST_F(ScreenItemsTest, TheProxyShowsAPageAndLetsItGoWhenDestroyed)
{
    Handle<ScreenItemProxy> proxy(ScreenItemProxy::CreateObject());
    proxy->Animate(0.1f); // no object: nothing
    Handle<NotingPage> page(new NotingPage);
    proxy->SetObject(Handle<BaseTarget>(page));
    ScreenItems::AddItem(Handle<ScreenItem>(proxy));
    ScreenItems::Animate(0.1f);
    ScreenItems::Render();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"page.Animate", "page.Render"}));
    proxy->SetObject(Handle<BaseTarget>(Item("not shown")));
    ScreenItems::Animate(0.1f);
    EXPECT_EQ(Journal().size(), 2u);
    proxy->SetObject(Handle<BaseTarget>(page));
    proxy->Destroy();
    EXPECT_TRUE(proxy->m_hObject.IsNull());
    EXPECT_EQ(page->m_RefCnt, 2u);
}

TEST(ScreenItemsOverlay, TheSceneAnimatesAndDrawsTheScreenItems)
{
    EXPECT_EQ(SceneOverlay::sm_Calls.m_pfnAnimateItems, &ScreenItems::Animate);
    EXPECT_EQ(SceneOverlay::sm_Calls.m_pfnRenderItems, &ScreenItems::Render);
}
