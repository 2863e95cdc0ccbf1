// The in-game command menu driven by a scripted second stick, frame by frame as the screen items
// run it (animate, then draw on a 640 x 480 view): the rows it prints, the orders it gives
// through a group leader that records them, the player's fighting attribute, and the menu with no
// row to choose.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ai/AIStateInfo.h"
#include "Common/ai/AIUtils.h"
#include "Common/input/InputManager.h"
#include "Common/ui/GameMenu.h"
#include "tests/Common/actor/FightWorldSupport.h"
#include "tests/Common/ui/PartyTestSupport.h"
#include "tests/Common/ui/UITestSupport.h"

namespace
{
using namespace GameMenu;
using uitest::Printed;
using uitest::RecordingLeader;

constexpr int kFightingBit = 21;
constexpr f32 kStep = 0.1f;
constexpr f32 kTextX = 410.0f; // the panel at 400, the text 10 in
constexpr f32 kBarLine = 290.0f; // the panel at 140, the bar at 140 in, half a row down

// The controller of the player's character, as the menu sees it: any controller's owner.
class Pilot : public BaseController
{
public:
    static inline const Class StaticClass = TestClass(2951, "Pilot", CLASSOF(BaseController));
    const Class* DynamicClass() const override { return &StaticClass; }
};

class CommandMenuTest : public uitest::ScreenTest
{
protected:
    void SetUp() override
    {
        uitest::ScreenTest::SetUp();
        actorfixture::ActorSkeletonBuilder b;
        b.AddAnimation(actorfixture::AnimDesc{});
        b.AddState(actorfixture::StateDesc(0));
        ASSERT_TRUE(b.Build(0));
        Skeleton& s = Skeletons[0];
        delete s.m_pAIStateInfoGroup;
        s.m_pAIStateInfoGroup = new AIStateInfoSetGroup;
        s.m_pAIStateInfoGroup->m_Attributes[MenuManager::kFightingAttribute].m_iAttribute = kFightingBit;

        m_pWorld = std::make_unique<fightworld::FightWorld>();
        m_hPlayer = m_pWorld->AddFighter(Vector3::Zero, 0.0f, 0, 1);
        for (Entities e : {ENTITY_Mirel, ENTITY_Sabeth})
        {
            m_ahCompanion[e] = m_pWorld->AddFighter(Vector3(100.0f * f32(e), 0.0f, 0.0f), 0.0f, 0, 1);
            m_ahCompanion[e]->m_GUID = EntityGuid(e);
        }
        m_hPilot = BaseController::Construct<Pilot>();
        m_hPilot->SetOwner(Handle<ControlledObject>(m_hPlayer.Ptr()), BaseController::kDefaultPriority);
        m_hLeader = BaseController::Construct<RecordingLeader>();
        m_hLeader->SetOwner(Handle<ControlledObject>(m_hPlayer.Ptr()), BaseController::kDefaultPriority);

        InputManager::sm_pCurrentDevice = &m_Device;
        MenuManager::sm_bAllowLeftRight = false;
        m_hMenu.SetHandle(MenuManager::CreateObject());
        m_hMenu->Init(Handle<BaseController>(m_hPilot.Ptr()));
    }
    void TearDown() override
    {
        m_hMenu->Destroy();
        m_hMenu = Handle<MenuManager>();
        InputManager::sm_pCurrentDevice = nullptr;
        m_hLeader = Handle<RecordingLeader>();
        m_hPilot = Handle<Pilot>();
        m_hPlayer = Handle<fightworld::Fighter>();
        for (auto& h : m_ahCompanion)
            h = Handle<fightworld::Fighter>();
        m_pWorld.reset();
        Skeletons.Free();
        uitest::ScreenTest::TearDown();
    }

    // The companion joins the player's group.
    Handle<GroupMemberController> Join(Entities e) { return uitest::Join(*m_ahCompanion[e], *m_hLeader); }
    // One frame with the second stick at (x, y); the rows printed, in print order.
    std::vector<Printed> Frame(f32 x, f32 y, bool bMenuPressed = false)
    {
        m_Device.m_Axis[InputDevice::AXIS_SECOND].m_vAxis = Vector3(x, y, 0.0f);
        History& history = m_Device.m_ButtonHistory;
        history.m_fTime += kStep;
        if (bMenuPressed)
            history.Append(history.m_fTime, MenuManager::kMenuCommand, History::EVENT_PRESSED);
        m_hMenu->Animate(kStep);
        m_hMenu->Render();
        m_Drawn.Collect();
        std::vector<Printed> printed = std::move(m_BackEnd.m_aPrinted);
        m_BackEnd.m_aPrinted.clear();
        return printed;
    }
    // Frames with the stick held, then let go for two (a push counts again only once the stick
    // has rested while the menu is active); what the last one printed.
    std::vector<Printed> Hold(f32 x, f32 y, int frames)
    {
        for (int i = 0; i < frames; ++i)
            Frame(x, y);
        Frame(0.0f, 0.0f);
        return Frame(0.0f, 0.0f);
    }
    // Opens the menu from closed: right, held a while, then let go.
    std::vector<Printed> Open()
    {
        Frame(0.0f, 0.0f);
        return Hold(1.0f, 0.0f, 3);
    }
    static std::vector<std::string> TextsOf(const std::vector<Printed>& printed)
    {
        std::vector<std::string> texts;
        for (const Printed& p : printed)
            texts.push_back(p.text);
        return texts;
    }
    bool Fighting() { return GetAIAttribute(Handle<Actor>(m_hPlayer.Ptr()), MenuManager::kFightingAttribute); }

    using Rows = std::vector<std::string>;
    uitest::Stick m_Device;
    std::unique_ptr<fightworld::FightWorld> m_pWorld;
    Handle<fightworld::Fighter> m_hPlayer;
    Handle<fightworld::Fighter> m_ahCompanion[ENTITY_Count];
    Handle<Pilot> m_hPilot;
    Handle<RecordingLeader> m_hLeader;
    Handle<MenuManager> m_hMenu;
};
}

// Opened by a push right (which must come back to the middle to count again), the panel stands on
// the right with the main list: the selected row on the bar, the rows after it below. A short
// nudge down selects the next row; right enters Sabeth's orders (six rows: the two disabled ones
// left out) with her name beside them; a long scroll stops on the last row however long it is
// held; right chooses "Catch", which closes the menu and gives Sabeth order 9 through the leader.
TEST_F(CommandMenuTest, TheStickOpensScrollsEntersAndSendsAnOrder)
{
    Join(ENTITY_Mirel);
    Join(ENTITY_Sabeth);
    EXPECT_TRUE(Frame(1.0f, 0.0f).empty()); // a push held from before does not count
    EXPECT_FALSE(m_hMenu->m_enabled);
    std::vector<Printed> shown = Open();
    EXPECT_TRUE(m_hMenu->m_visible);
    EXPECT_EQ(m_hMenu->m_state.GetState(), State::kActive);
    EXPECT_EQ(TextsOf(shown), (Rows{"Hand To Hand", "Mirel", "Sabeth"}));
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_EQ(shown[i].x, int(kTextX));
        EXPECT_EQ(shown[i].y, 479 - int(kBarLine + 20.0f * f32(i))); // the raster counts from the bottom
    }
    EXPECT_EQ(m_hMenu->m_rect.x, 400.0f);
    EXPECT_EQ(m_hMenu->m_rect.width, 200.0f);

    shown = Hold(0.0f, -1.0f, 1); // 10 pixels, then snapped a row on
    EXPECT_EQ(TextsOf(shown), (Rows{"Mirel", "Hand To Hand", "Sabeth"}));
    shown = Hold(0.0f, -1.0f, 1);
    EXPECT_EQ(TextsOf(shown), (Rows{"Sabeth", "Mirel", "Hand To Hand"}));

    Hold(1.0f, 0.0f, 2);
    shown = Frame(0.0f, 0.0f);
    EXPECT_EQ(m_hMenu->m_currentMenu, 2);
    EXPECT_EQ(TextsOf(shown), (Rows{"Go", "Follow", "Use", "Jump To Me", "Attack", "Catch", "Sabeth"}));
    EXPECT_EQ(shown.back().x, int(kTextX - 100.0f));

    shown = Hold(0.0f, -1.0f, 30);
    EXPECT_EQ(m_hMenu->m_deltaY, 100.0f);
    EXPECT_EQ(TextsOf(shown).front(), "Catch");
    EXPECT_TRUE(m_hLeader->m_aOrders.empty());

    Hold(1.0f, 0.0f, 1);
    EXPECT_FALSE(m_hMenu->m_visible);
    ASSERT_EQ(m_hLeader->m_aOrders.size(), 1u);
    EXPECT_EQ(m_hLeader->m_aOrders[0].first, m_ahCompanion[ENTITY_Sabeth].Ptr());
    EXPECT_EQ(m_hLeader->m_aOrders[0].second, GroupLeaderController::ORDER_CATCH);
    Frame(0.0f, 0.0f);
    EXPECT_FALSE(m_hMenu->m_enabled);
    // It opens again on the main list's first row.
    EXPECT_EQ(TextsOf(Open()).front(), "Hand To Hand");
}

// Each action of the order lists, chosen as its row: the order it gives (none for the rows whose
// order is not decided).
TEST_F(CommandMenuTest, EachOrderRowGivesItsOrder)
{
    Join(ENTITY_Mirel);
    const struct
    {
        int row;
        int order; // -1: none
    } rows[] = {{0, 3}, {1, 1}, {2, 2}, {3, 7}, {4, 6}, {5, 8}, {6, -1}, {7, -1}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.row);
        m_hLeader->m_aOrders.clear();
        Open();
        Hold(0.0f, -1.0f, 1); // to Mirel
        Hold(1.0f, 0.0f, 1);
        for (int i = 0; i < r.row; ++i)
            Hold(0.0f, -1.0f, 1);
        Hold(1.0f, 0.0f, 1);
        Frame(0.0f, 0.0f);
        EXPECT_FALSE(m_hMenu->m_enabled);
        if (r.order < 0)
            EXPECT_TRUE(m_hLeader->m_aOrders.empty());
        else
        {
            ASSERT_EQ(m_hLeader->m_aOrders.size(), 1u);
            EXPECT_EQ(m_hLeader->m_aOrders[0].second, r.order);
            EXPECT_EQ(m_hLeader->m_aOrders[0].first, m_ahCompanion[ENTITY_Mirel].Ptr());
        }
    }
}

// Left in a list of orders goes back to the main list with the companion's row selected; left in
// the main list closes; so does the menu command, choosing nothing.
TEST_F(CommandMenuTest, LeftGoesBackThenClosesAndTheMenuCommandCloses)
{
    Join(ENTITY_Mirel);
    Join(ENTITY_Sabeth);
    Open();
    Hold(0.0f, -1.0f, 1);
    Hold(0.0f, -1.0f, 1);
    Hold(1.0f, 0.0f, 1);
    EXPECT_EQ(m_hMenu->m_currentMenu, 2);
    Hold(-1.0f, 0.0f, 1);
    std::vector<Printed> shown = Frame(0.0f, 0.0f);
    EXPECT_EQ(m_hMenu->m_currentMenu, 0);
    EXPECT_EQ(TextsOf(shown), (Rows{"Sabeth", "Mirel", "Hand To Hand"}));
    Hold(-1.0f, 0.0f, 1);
    EXPECT_FALSE(m_hMenu->m_visible);
    Frame(0.0f, 0.0f);
    EXPECT_FALSE(m_hMenu->m_enabled);

    Open();
    EXPECT_TRUE(Frame(0.0f, 0.0f, true).empty() == false); // closing: drawn once more
    Frame(0.0f, 0.0f);
    EXPECT_TRUE(Frame(0.0f, 0.0f).empty());
    EXPECT_FALSE(m_hMenu->m_enabled);
    EXPECT_TRUE(m_hLeader->m_aOrders.empty());
    EXPECT_FALSE(Fighting());
}

// Without a companion in the group the main list holds one row: "Hand To Hand" sets the fighting
// attribute and closes; then "Put Away" alone clears it.
TEST_F(CommandMenuTest, TheFightingRowsSwitchTheAttribute)
{
    EXPECT_EQ(TextsOf(Open()), (Rows{"Hand To Hand"}));
    Hold(1.0f, 0.0f, 1);
    EXPECT_TRUE(Fighting());
    Frame(0.0f, 0.0f);
    EXPECT_EQ(TextsOf(Open()), (Rows{"Put Away"}));
    Hold(0.0f, -1.0f, 5); // nothing to scroll to
    EXPECT_EQ(m_hMenu->m_deltaY, 0.0f);
    Hold(1.0f, 0.0f, 1);
    EXPECT_FALSE(Fighting());
    EXPECT_TRUE(m_hLeader->m_aOrders.empty());
}

// A companion that leaves the group while its orders are open: the list stays open, an order
// chosen there goes to nobody (not the whole group), and back in the main list its row is gone.
TEST_F(CommandMenuTest, ACompanionThatLeavesGetsNoOrderAndLosesItsRow)
{
    Handle<GroupMemberController> mirel = Join(ENTITY_Mirel);
    Handle<GroupMemberController> sabeth = Join(ENTITY_Sabeth);
    Open();
    Hold(0.0f, -1.0f, 1);
    Hold(0.0f, -1.0f, 1);
    Hold(1.0f, 0.0f, 1);
    sabeth->Destroy();
    std::vector<Printed> shown = Frame(0.0f, 0.0f);
    EXPECT_EQ(m_hMenu->m_currentMenu, 2);
    EXPECT_EQ(TextsOf(shown).front(), "Go");
    Hold(-1.0f, 0.0f, 1);
    EXPECT_EQ(TextsOf(Frame(0.0f, 0.0f)), (Rows{"Mirel", "Hand To Hand"}));
    Hold(0.0f, 1.0f, 3);

    // Back into the list of another companion who then leaves: "Go" reaches no one.
    Hold(0.0f, -1.0f, 1);
    Hold(1.0f, 0.0f, 1);
    EXPECT_EQ(m_hMenu->m_currentMenu, 1);
    mirel->Destroy();
    Hold(1.0f, 0.0f, 1);
    EXPECT_TRUE(m_hLeader->m_aOrders.empty());
    EXPECT_FALSE(m_hMenu->m_visible);
}

// A player character that is no actor: the menu opens with no enabled row (reported as the check
// of the player's class); a nudge and a push right change nothing and read no row; left closes.
TEST_F(CommandMenuTest, WithNoEnabledRowNothingIsSelected)
{
    DialogRecorder dialogs;
    Handle<Entity> statue = BaseObject::Construct<Entity>();
    Handle<Pilot> pilot = BaseController::Construct<Pilot>();
    pilot->SetOwner(Handle<ControlledObject>(statue.Ptr()), BaseController::kDefaultPriority);
    m_hMenu->Init(Handle<BaseController>(pilot.Ptr()));
    EXPECT_TRUE(Open().empty());
    EXPECT_EQ(m_hMenu->m_state.GetState(), State::kActive);
    EXPECT_EQ(m_hMenu->m_enabledItemCount, 0u);
    EXPECT_TRUE(dialogs.Saw("tovin.TypeValidate()"));
    Hold(0.0f, -1.0f, 1);
    EXPECT_EQ(m_hMenu->m_textIndex, 0);
    Hold(1.0f, 0.0f, 1);
    EXPECT_EQ(m_hMenu->m_state.GetState(), State::kActive);
    Hold(-1.0f, 0.0f, 1);
    Frame(0.0f, 0.0f);
    EXPECT_FALSE(m_hMenu->m_enabled);
    statue->Destroy();
}

// Rows more than a row beyond the panel's edges are not printed: on a 640 x 240 view (a panel
// 150 high) the last of Mirel's eight orders shows with the two rows above it only.
TEST_F(CommandMenuTest, RowsBeyondThePanelAreNotPrinted)
{
    Join(ENTITY_Mirel);
    Transformer::SetViewPort(0, 0, 640, 240);
    m_hMenu->Reset();
    Open();
    Hold(0.0f, -1.0f, 1);
    Hold(1.0f, 0.0f, 1);
    std::vector<Printed> shown = Hold(0.0f, -1.0f, 30);
    EXPECT_EQ(TextsOf(shown), (Rows{"Mix collections sets", "Light", "Heal", "Mirel"}));
}
