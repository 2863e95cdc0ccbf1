// The ring menu's party commands: the party ring filled with the members' head entries, and the
// ten order callbacks sending through a group leader that records the orders.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/scene/Entity.h"
#include "Common/ui/Menu.h"
#include "Common/ui/MenuCallbacks.h"
#include "Common/ui/MenuRing.h"
#include "Common/ui/MenuRingItem.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/ui/PartyTestSupport.h"
#include "tests/Common/ui/UITestSupport.h"

namespace
{
using uitest::RecordingLeader;
using Request = MenuSceneHost::Request;

// Head entries: mesh set 3 shows definition 1, mesh set 4 definition 2, the owner's mesh set 0
// definition 3; mesh set 9 has none.
constexpr Menu::HeadItem kHeads[] = {{3, 1}, {4, 2}, {0, 3}};

// The owner leads A (mesh set 3), B and C (both mesh set 4) and D (mesh set 9). The party ring
// holds: 0 a plain entry; 1, 2 and 4 party entries of definitions 1, 2 and 3; 3 and 5 plain
// entries, which a party ring should not hold.
class PartyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MenuSceneHost::Install(&m_Host);
        Menu::m_HeadItems.Allocate(3);
        for (int i = 0; i < 3; ++i)
            Menu::m_HeadItems[i] = kHeads[i];
        m_hOwner = Make(0);
        m_hLeader = BaseController::Construct<RecordingLeader>();
        m_hLeader->SetOwner(Handle<ControlledObject>(m_hOwner.Ptr()), BaseController::kDefaultPriority);
        for (int meshSet : {3, 4, 4, 9})
        {
            m_aMembers.push_back(Make(u16(meshSet)));
            uitest::Join(*m_aMembers.back(), *m_hLeader);
        }
        m_hMenu.SetHandle(Menu::CreateObject());
        m_hRing.SetHandle(MenuRing::CreateObject());
        m_hRing->Init(m_hMenu, Handle<MenuRing>());
        const bool party[] = {false, true, true, false, true, false};
        const int definitions[] = {0, 1, 2, 2, 3, 1};
        m_hRing->m_aItems.Allocate(6);
        for (int i = 0; i < 6; ++i)
        {
            Handle<MenuRingItem> entry;
            entry.SetHandle(party[i] ? MenuRingInventoryItem::CreateObject() : MenuRingItem::CreateObject());
            entry->m_iItemInfo = definitions[i];
            entry->SetRing(m_hRing);
            m_hRing->m_aItems[i] = entry;
        }
        Menu::SetMenuOwner(m_hOwner);
    }
    void TearDown() override
    {
        Menu::SetMenuOwner(Handle<Entity>());
        Menu::m_ItemData.Destroy();
        m_hRing->Destroy();
        if (!m_hMenu->IsDestroyed())
            m_hMenu->Destroy();
        for (Handle<Entity>& member : m_aMembers)
            member->Destroy();
        m_hOwner->Destroy();
        Menu::m_HeadItems.Free();
        MenuSceneHost::Install(nullptr);
    }
    static Handle<Entity> Make(u16 meshSet)
    {
        Handle<Entity> entity = BaseObject::Construct<Entity>();
        entity->mMeshSet = meshSet;
        return entity;
    }
    MenuRingInventoryItem& Entry(int i) { return static_cast<MenuRingInventoryItem&>(*m_hRing->GetItem(i)); }
    void Fill() { MenuCallbacks::AddGroupMembers(m_hRing, nullptr); }

    uitest::TestHost m_Host;
    Handle<Entity> m_hOwner;
    Handle<RecordingLeader> m_hLeader;
    std::vector<Handle<Entity>> m_aMembers;
    Handle<Menu> m_hMenu;
    Handle<MenuRing> m_hRing;
};
}

// Each party entry shows the last member whose mesh set has its head entry, and is empty when
// none has (the owner never shows, nor does a member without a head entry); the plain entries
// are left alone, reported once; the ring lays its six slots out again.
TEST_F(PartyTest, TheRingShowsTheMembersByTheirHeadEntries)
{
    DialogRecorder dialogs;
    for (int i = 0; i < 6; ++i)
        m_hRing->GetItem(i)->m_bEmpty = 7; // untouched entries keep this
    Fill();
    EXPECT_EQ(DialogRecorder::Texts(), std::vector<std::string>{"A party ring holds an entry that is not a party entry"});
    EXPECT_EQ(m_hRing->GetItem(0)->m_bEmpty, 7);
    EXPECT_EQ(Entry(1).m_bEmpty, 0);
    EXPECT_EQ(Entry(1).GetGameObject(), m_aMembers[0]);
    EXPECT_EQ(Entry(2).m_bEmpty, 0);
    EXPECT_EQ(Entry(2).GetGameObject(), m_aMembers[2]);
    EXPECT_EQ(m_hRing->GetItem(3)->m_bEmpty, 7);
    EXPECT_EQ(Entry(4).m_bEmpty, 1);
    EXPECT_TRUE(Entry(4).GetGameObject().IsNull());
    EXPECT_EQ(m_hRing->GetItem(5)->m_bEmpty, 7);
    const int slots[] = {0, 1, 3, 4, 5, 7}; // six entries round the ring
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(static_cast<MenuRingItem&>(*m_hRing->GetItem(i)).m_iSlotID, slots[i]) << i;

    // Without a leader every party entry is empty; without an owner nothing changes.
    m_hLeader->Destroy();
    Fill();
    EXPECT_EQ(Entry(1).m_bEmpty, 1);
    EXPECT_EQ(Entry(2).m_bEmpty, 1);
    Entry(1).m_bEmpty = 7;
    Menu::SetMenuOwner(Handle<Entity>());
    Fill();
    EXPECT_EQ(Entry(1).m_bEmpty, 7);
}

// Each order callback sends its order to the chosen member, or to the whole group when none was
// chosen, then ends the menu and returns to the game. An order for one member goes to nobody
// when no member was chosen, and a chosen object that is no longer in the party gets nothing.
TEST_F(PartyTest, EachOrderGoesThroughTheLeaderAndReturnsToTheGame)
{
    const struct
    {
        MenuCallback callback;
        int order;
    } orders[] = {
        {MenuCallbacks::SendEscapeCommandToGroup, 0},    {MenuCallbacks::SendComeCommandToGroup, 1},
        {MenuCallbacks::SendUseCommandToGroup, 2},       {MenuCallbacks::SendGotoCommandToGroup, 3},
        {MenuCallbacks::SendProtectCommandToGroup, 4},   {MenuCallbacks::SendAttackCommandToGroup, 5},
        {MenuCallbacks::SendThrowSelfCommandToGroup, 6}, {MenuCallbacks::SendBoostCommandToGroup, 7},
        {MenuCallbacks::SendHealCommandToGroup, 8},      {MenuCallbacks::SendSabethCatchCommandToGroup, 9},
    };
    Handle<Entity> stranger = Make(3);
    MenuInfo& info = Menu::m_ItemData;
    info.m_hItem = m_hRing->GetItem(1);
    for (const auto& o : orders)
    {
        SCOPED_TRACE(o.order);
        using Order = RecordingLeader::Order;
        const std::vector<Order> expected[] = {
            {Order{m_aMembers[1].Ptr(), o.order}},
            o.order >= 6 ? std::vector<Order>{} : std::vector<Order>{Order{nullptr, o.order}},
            {},
        };
        const Handle<Entity> chosen[] = {m_aMembers[1], Handle<Entity>(), stranger};
        for (int c = 0; c < 3; ++c)
        {
            m_hLeader->m_aOrders.clear();
            m_Host.m_aAsked.clear();
            m_Host.EndStep();
            info.m_hObject = chosen[c];
            o.callback(&info);
            EXPECT_EQ(m_hLeader->m_aOrders, expected[c]) << c;
            ASSERT_EQ(m_Host.m_aAsked.size(), 1u) << c;
            EXPECT_EQ(m_Host.m_aAsked[0].state, MenuSceneHost::kMenuToGame);
            EXPECT_EQ(m_Host.m_aAsked[0].priority, 100);
        }
    }
    EXPECT_TRUE(m_hMenu->IsDestroyed());

    // Without an owner nothing is sent and nothing asked.
    m_hLeader->m_aOrders.clear();
    m_Host.m_aAsked.clear();
    Menu::SetMenuOwner(Handle<Entity>());
    MenuCallbacks::SendComeCommandToGroup(&info);
    EXPECT_TRUE(m_hLeader->m_aOrders.empty());
    EXPECT_TRUE(m_Host.m_aAsked.empty());
    stranger->Destroy();
}
