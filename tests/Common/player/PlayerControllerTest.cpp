#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Common/actor/Actor.h"
#include "Common/manipulate/PlayerLockonController.h"
#include "Common/player/PlayerController.h"
#include "Common/player/PlayerHost.h"
#include "Common/ui/GameMenu.h"
#include "Common/ui/Menu.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/input/InputTestSupport.h"
#include "tests/Common/object/ObjectTestSupport.h"
#include "tests/support/ByteWriter.h"

namespace
{
const Class kPlayerLockonClass =
    TestClass(CLASS_PLAYER_LOCKON_CONTROLLER, "PlayerLockonController", CLASSOF(BaseController));

// The game as the controller sees it: its menu flag and the requests it was given.
class MenuHost : public PlayerHost
{
public:
    MenuHost() : m_pPrevious(PlayerHost::Install(this)) {}
    ~MenuHost() { PlayerHost::Install(m_pPrevious); }
    bool MenuEnabled() const override { return m_bEnabled; }
    bool RequestGameMenu(int priority) override
    {
        m_aRequests.push_back(priority);
        return true;
    }

    bool m_bEnabled = true;
    std::vector<int> m_aRequests;

private:
    PlayerHost* m_pPrevious;
};

// The player's character with its controller, and a scripted pad whose history stands at 1 s.
class PlayerControllerTest : public InputTest
{
protected:
    void SetUp() override
    {
        m_hActor = BaseObject::Create(CLASS_ACTOR);
        m_hController = BaseController::Create(CLASS_PLAYER_CONTROLLER);
        m_hController->SetOwner(Handle<ControlledObject>(m_hActor), 0);
        m_pDevice = &UseScriptedDevice();
        m_pDevice->m_ButtonHistory.m_fTime = 1.0f;
    }
    void TearDown() override
    {
        m_hActor->Destroy();
        Menu::Cleanup();
        InputTest::TearDown();
        EXPECT_TRUE(m_dialogs.Quiet()) << m_dialogs.Texts().front();
    }
    History::Event& Event(int i) { return m_pDevice->m_ButtonHistory.m_aHistory[i]; }

    DialogRecorder m_dialogs;
    Handle<Actor> m_hActor;
    Handle<PlayerController> m_hController;
    ScriptedDevice* m_pDevice = nullptr;
};
}

TEST_F(PlayerControllerTest, TheFactoryMakesItAndTheCharacterSteersByIt)
{
    ASSERT_TRUE(m_hController.IsValid());
    EXPECT_EQ(m_hController->DynamicClass(), CLASSOF(PlayerController));
    EXPECT_EQ(m_hActor->GetInput(), &m_hController->m_Input);
    EXPECT_EQ(m_hController->m_Input.m_Down.m_dwFlags, INPUT_DEAD_STICK);
    // It made the in-game command menu, bound to itself and shown; destroyed, it ends the menu.
    Handle<GameMenu::MenuManager> menu;
    menu = m_hController->m_manager;
    ASSERT_TRUE(menu.IsValid());
    EXPECT_EQ(menu->m_player, Handle<BaseController>(m_hController));
    EXPECT_TRUE(ScreenItems::IsListed(m_hController->m_manager));

    // Put under the player's control, a character gets one at priority 0 unless it has one.
    m_hActor->SetPlayerController(true);
    EXPECT_EQ(m_hActor->GetFirstController(), m_hController);
    EXPECT_TRUE(m_hController->GetNext().IsNull());
    Handle<Actor> other;
    other = BaseObject::Create(CLASS_ACTOR);
    other->SetPlayerController(true);
    const Handle<BaseController> made = other->GetController(CLASS_PLAYER_CONTROLLER);
    ASSERT_TRUE(made.IsValid());
    EXPECT_EQ(made->m_Priority, 0u);
    EXPECT_EQ(other->GetInput(), &static_cast<PlayerController&>(*made).m_Input);
    // Asked again, it keeps the one it has.
    other->SetPlayerController(true);
    int nPlayers = 0;
    for (Handle<BaseController> c = other->GetFirstController(); c.IsValid(); c = c->GetNext())
        nPlayers += c->DynamicClass()->m_dwID == CLASS_PLAYER_CONTROLLER ? 1 : 0;
    EXPECT_EQ(nPlayers, 1);
    EXPECT_EQ(other->GetController(CLASS_PLAYER_CONTROLLER), made);
    // Given back to the game, it loses the player's controller, and its command menu goes.
    const Handle<ScreenItem> otherMenu = static_cast<PlayerController&>(*made).m_manager;
    other->SetPlayerController(false);
    EXPECT_TRUE(other->GetController(CLASS_PLAYER_CONTROLLER).IsNull());
    EXPECT_FALSE(ScreenItems::IsListed(otherMenu));
    EXPECT_TRUE(otherMenu->IsDestroyed());
    EXPECT_EQ(static_cast<GameMenu::MenuManager&>(*otherMenu).m_player, Handle<BaseController>());
    other->Destroy();
    m_hController->Destroy();
    EXPECT_FALSE(ScreenItems::IsListed(menu));
    EXPECT_TRUE(menu->IsDestroyed());
}

// Each step the pad is copied in over a dead stick at the step's time, and the menus are told
// whose party they command.
TEST_F(PlayerControllerTest, EachStepCopiesThePadAndNamesTheMenusOwner)
{
    // The device's reading (copied as the input tests show) reaches the character's state.
    m_pDevice->m_Axis[InputDevice::AXIS_MAIN].m_vPolar = Vector2(0.25f, 0.8f);
    m_pDevice->m_commandButtons.m_dwFlags = 0x8;
    m_pDevice->m_ButtonHistory.Append(0.95f, 0x8, History::EVENT_PRESSED);
    m_hController->Animate(0.1f);
    const InputState& input = m_hController->m_Input;
    EXPECT_EQ(input.m_fTime, 0.1f);
    EXPECT_EQ(input.m_fMagnitude, 0.8f);
    EXPECT_EQ(input.m_Down.m_dwFlags, 0x8u);
    EXPECT_EQ(input.m_History.m_aHistory.Count(), 1);
    EXPECT_EQ(Menu::MenuOwner(), m_hActor);

    // Without a device the character sees a dead stick and no buttons.
    Menu::SetMenuOwner(Handle<Entity>());
    InputManager::sm_pCurrentDevice = nullptr;
    m_hController->Animate(0.2f);
    EXPECT_EQ(input.m_fTime, 0.2f);
    EXPECT_EQ(input.m_fMagnitude, 0.0f);
    EXPECT_EQ(input.m_Down.m_dwFlags, INPUT_DEAD_STICK);
    EXPECT_EQ(Menu::MenuOwner(), m_hActor);
}

// The presses of a step (0.1 s up to the history's 1 s): the lock-on press is taken while the
// character has no lock-on; the menu press asks the game for its menu while that is allowed and
// is never taken.
TEST_F(PlayerControllerTest, PressesOfTheStepStartTheLockOnAndOpenTheMenu)
{
    constexpr u32 kLockon = 1u << PlayerController::kLockonBit;
    constexpr u32 kMenu = PlayerController::kMenuMask;
    struct PadEvent
    {
        f32 fTime;
        u32 dwBits;
        u8 nKind;
    };
    const struct
    {
        const char* name;
        std::vector<PadEvent> events;
        bool bMenuEnabled, bHost, bLockonPresent;
        std::vector<bool> consumed; // per event
        bool bMenuRequested;
    } cases[] = {
        {"lock-on press", {{0.95f, kLockon, History::EVENT_PRESSED}}, true, true, false, {true}, false},
        {"press before the step", {{0.85f, kLockon, History::EVENT_PRESSED}}, true, true, false, {false}, false},
        {"release alone", {{0.95f, kLockon, History::EVENT_RELEASED}, {0.96f, kMenu, History::EVENT_RELEASED}},
         true, true, false, {false, false}, false},
        {"lock-on running", {{0.95f, kLockon, History::EVENT_PRESSED}}, true, true, true, {false}, false},
        {"menu press", {{0.95f, kMenu, History::EVENT_PRESSED}}, true, true, false, {false}, true},
        {"menu disabled", {{0.95f, kMenu, History::EVENT_PRESSED}}, false, true, false, {false}, false},
        {"no game", {{0.95f, kMenu, History::EVENT_PRESSED}}, true, false, false, {false}, false},
        {"both at once", {{0.95f, kLockon, History::EVENT_PRESSED}, {0.95f, kMenu, History::EVENT_PRESSED}},
         true, true, false, {true, false}, true},
    };
    for (const auto& c : cases)
    {
        std::optional<MenuHost> host;
        if (c.bHost)
            host.emplace().m_bEnabled = c.bMenuEnabled;
        Handle<Probe> lockon;
        if (c.bLockonPresent)
        {
            lockon = BaseController::Construct<Probe>();
            lockon->m_pClass = &kPlayerLockonClass;
            lockon->SetOwner(Handle<ControlledObject>(m_hActor), BaseController::PRIORITY_PLAYER_LOCKON);
        }
        m_pDevice->m_ButtonHistory.Clear();
        m_pDevice->m_ButtonHistory.m_fTime = 1.0f;
        for (const PadEvent& e : c.events)
            m_pDevice->m_ButtonHistory.Append(e.fTime, e.dwBits, e.nKind);
        Menu::SetMenuOwner(Handle<Entity>());

        m_hController->PostAnimate(0.1f);
        for (size_t i = 0; i < c.events.size(); ++i)
            EXPECT_EQ(Event(int(i)).m_ControlFlags.TestFlags(History::EVENT_CONSUMED) != 0, c.consumed[i]) << c.name;
        if (host)
        {
            EXPECT_EQ(host->m_aRequests, c.bMenuRequested ? std::vector<int>{10} : std::vector<int>{}) << c.name;
        }
        EXPECT_EQ(Menu::MenuOwner() == m_hActor, c.bMenuRequested) << c.name;
        // A taken press made the player's lock-on, above the controller in the chain.
        const Handle<BaseController> made = m_hActor->GetController(CLASS_PLAYER_LOCKON_CONTROLLER);
        EXPECT_EQ(made.IsValid() && made != lockon, c.consumed[0]) << c.name;
        if (made.IsValid() && made != lockon)
        {
            EXPECT_EQ(made->DynamicClass(), CLASSOF(PlayerLockonController)) << c.name;
            EXPECT_EQ(made->m_Priority, u32(BaseController::PRIORITY_PLAYER_LOCKON)) << c.name;
            EXPECT_EQ(m_hActor->GetFirstController(), made) << c.name;
            made->Destroy();
        }
        if (lockon.IsValid())
            lockon->Destroy();
    }
}

// A held command is one press: once taken, the following steps do not take it again, while an
// untaken menu press opens the menu again in the same step's window.
TEST_F(PlayerControllerTest, ATakenPressIsNotSeenAgain)
{
    MenuHost host;
    m_pDevice->m_ButtonHistory.Append(0.95f, 1u << PlayerController::kLockonBit, History::EVENT_PRESSED);
    m_pDevice->m_ButtonHistory.Append(0.96f, PlayerController::kMenuMask, History::EVENT_PRESSED);
    m_hController->PostAnimate(0.1f);
    EXPECT_TRUE(Event(0).m_ControlFlags.TestFlags(History::EVENT_CONSUMED));
    EXPECT_EQ(m_pDevice->m_ButtonHistory.Test(PlayerController::kLockonBit, 0.1f, History::EVENT_PRESSED, -1, true), -1);
    m_hController->PostAnimate(0.1f);
    EXPECT_EQ(host.m_aRequests, (std::vector<int>{10, 10}));
}

// The record is the base record; before scene version 23 two more words follow and are dropped.
TEST_F(PlayerControllerTest, OlderRecordsCarryTwoWordsThatAreDropped)
{
    constexpr u32 kNext = 0x4E455854;
    const u16 versions[] = {182, 23, 22, 0};
    m_hController->m_Priority = 5;
    const Bytes base =
        WriteArchive(Archive::Headerless, 0, nullptr, [&](Archive& ar) { m_hController->Serialize(ar); });
    ASSERT_EQ(base.size(), 28u);
    for (const u16 version : {u16(22), u16(23), u16(182)})
    {
        ByteWriter record;
        record.Raw(base);
        if (version < 23)
            record.U32(0xDEAD).U32(0xBEEF);
        const Bytes level = ByteWriter().Chunk(kLevelMagic, version, record.U32(kNext).bytes).bytes;
        Handle<BaseController> read = BaseController::Create(CLASS_PLAYER_CONTROLLER);
        u32 next = 0;
        EXPECT_TRUE(ReadArchive(level, kLevelMagic, versions, [&](Archive& ar) {
            read->Serialize(ar);
            ar.Serialize(next);
        })) << version;
        EXPECT_EQ(next, kNext) << version;
        EXPECT_EQ(read->m_Priority, 5u) << version;
        read->Destroy();
    }
}
