/*
 * Exercises the time-bar player: a bar is written with BarPlan, stored as a resource with Put,
 * started with Play, and advanced with Animate while TakeMessages collects the messages sent as
 * "<object>.Msg <id>" strings. The tests follow a player through its sections and passes, the
 * next-section and parameter query messages sent to the scene, missing objects, wrong types and
 * failed loads, players ended from inside another player's update, actor start and end notices
 * counted by ActorServices, and reading stored players back at several archive versions.
 * MemoryInUse readings show that a loaded bar lives exactly as long as the last player using it.
 */
#include <gtest/gtest.h>

#include "Common/resource/TimeBarServices.h"
#include "tests/Common/resource/TimeBarTestSupport.h"

namespace
{
// Expected messages, in the order they were sent.
typedef std::vector<std::string> Lines;

// Services that count what the actors were told.
class ActorServices : public TimeBarServices
{
public:
    // Installs itself for the test's lifetime and reinstalls the previous services when it is
    // destroyed.
    ActorServices() : m_pPrevious(Install(this)) {}
    ~ActorServices() override { Install(m_pPrevious); }

    // Only counts the notices; which actor was told is not checked.
    void OnTimebarStart(ControlledObject& actor) const override { ++m_nStarts; }
    void OnTimebarEnd(ControlledObject& actor) const override { ++m_nEnds; }

    // Mutable because the overrides are const.
    mutable int m_nStarts = 0;
    mutable int m_nEnds = 0;

private:
    const TimeBarServices* m_pPrevious;
};

struct Players : TimeBarTest
{
    Subject* door = nullptr;

    void SetUp() override
    {
        TimeBarTest::SetUp();
        // Id 7 matches the On(7) of the plans below.
        door = m_pStage->Place("door", 7);
    }
    // Animates the player by dt; the messages sent meanwhile.
    static Lines Step(const Handle<TimeBarController>& player, float dt)
    {
        player->Animate(dt);
        // Returns only what was sent during this update, since TakeMessages also empties the
        // record.
        return TakeMessages();
    }
    bool OnScene(const Handle<TimeBarController>& player) const
    {
        // A player counts as playing while its owner is the scene; an ended player has some other
        // owner.
        return player->GetOwner().Ptr() == m_pStage->Scene().Ptr();
    }
    void SendToScene(u32 id, Var* param, Var*& result)
    {
        // Sent with a null sender handle; result receives whatever answer the players give.
        m_pStage->Scene()->MessageSend(Handle<ControlledObject>(), id, param, result, false);
    }
};
}

TEST_F(Players, TheFactoryMakesAnIdlePlayer)
{
    Handle<BaseController> made = BaseController::Create(CLASS_TIME_BAR_CONTROLLER);
    ASSERT_TRUE(made.IsValid());
    ASSERT_EQ(made->DynamicClass(), CLASSOF(TimeBarController));
    // A freshly created player starts at section 0, time 0, with no bar and common priority.
    const TimeBarController& player = static_cast<const TimeBarController&>(*made);
    EXPECT_EQ(player.Section(), 0);
    EXPECT_EQ(player.Time(), 0.0f);
    EXPECT_TRUE(player.m_hTimeBar.IsNull());
    EXPECT_EQ(made->GetDefaultPriority(), u32(BaseController::PRIORITY_COMMON));
}

TEST_F(Players, ABarPlaysItsSectionsInOrderOnOneClockAndEndsAfterItsPasses)
{
    BarPlan plan;
    // Two sections whose flags are 0; section 0 sends 0x100 from 0.5 for 0.5, section 1 sends
    // 0x101 from 0.2 for 0.1.
    plan.Sections({0, 0}).On(7).Line(GeneralMessageLine::kGeneral).Send(0, 0.5f, 0.5f, 0x100).Send(1, 0.2f, 0.1f, 0x101);
    plan.Line(GeneralMessageLine::kSpecific, 0xA0010).Do(0, 0.0f, 1.0f);
    const u32 before = MemoryInUse();
    ResourceHandle bar = Put("door.tmb", plan.Write());
    Handle<TimeBarController> player = Play(bar, 1);
    EXPECT_TRUE(OnScene(player));
    // Starting the player sends b0004 to the scene before any update.
    EXPECT_EQ(TakeMessages(), Lines{"scene.Msg b0004"});
    EXPECT_GT(MemoryInUse(), before);

    const struct
    {
        int m_nSection; // after the step
        Lines m_sent;
    } steps[] = {
        {0, {"door.Msg f0001"}}, // 0.25: the specific block starts at once
        {0, {}},                 // 0.5: not past the general block's start
        {0, {"door.Msg 100"}},   // 0.75
        {0, {}},                 // 1.0: not past either end
        {1, {}},                 // 1.25: both finished, section 1 on the same clock
        {1, {"door.Msg 101"}},   // 1.5: its start (0.2) passed long ago
        {2, {"scene.Msg 30007"}} // 1.75: the only pass is over
    };
    // Each step adds 0.25; at 1.25 both section-0 blocks have ended (at 1.0), section 1 begins
    // without resetting the clock, and its block is first executed in the next update, so 0x101 is
    // sent at 1.5 and ends at 1.75.
    for (const auto& step : steps)
    {
        SCOPED_TRACE(player->Time());
        EXPECT_EQ(Step(player, 0.25f), step.m_sent);
        // After the last step the player has ended, so its section is not checked.
        if (step.m_nSection < 2)
        {
            EXPECT_EQ(player->Section(), step.m_nSection);
        }
    }
    EXPECT_FALSE(OnScene(player));
    EXPECT_TRUE(player->m_hTimeBar.IsNull());
    EXPECT_EQ(MemoryInUse(), before); // the bar was discarded with its last player
    // The finished player's clock is not rewound, so nothing more is sent.
    EXPECT_EQ(Step(player, 0.25f), Lines{}); // an ended player does nothing more
}

TEST_F(Players, RepeatZeroStartsAgainAtSectionZeroOnANewClock)
{
    BarPlan plan;
    plan.Sections({0}).On(7).Line(GeneralMessageLine::kGeneral).Send(0, 0.1f, 0.1f, 0x100);
    // A repeat count of 0 keeps the player looping; three passes are checked here.
    Handle<TimeBarController> player = Play(Put("loop.tmb", plan.Write()), 0);
    TakeMessages();
    for (int pass = 0; pass < 3; ++pass)
    {
        // 0.25 is past the block's start at 0.1, and 0.5 is past its end at 0.2, which closes the
        // pass.
        EXPECT_EQ(Step(player, 0.25f), Lines{"door.Msg 100"});
        EXPECT_EQ(Step(player, 0.25f), Lines{});
        EXPECT_EQ(player->Passes(), pass + 1);
        EXPECT_EQ(player->Time(), 0.0f);
        // A new pass rewinds the clock to 0 and resets the block state to not started.
        EXPECT_EQ(player->BlockState(0, 0, 0), MessageBlock::kNotStarted);
    }
    EXPECT_TRUE(OnScene(player));
}

TEST_F(Players, TheNextSectionMessageEndsOnlySectionsThatAllowItOnEveryPlayer)
{
    BarPlan plan;
    // Section 0's flag is 1, so it can be ended by the message; section 1's flag is 0.
    plan.Sections({1, 0}).On(7).Line(GeneralMessageLine::kGeneral).Send(0, 0.0f, 100.0f, 0x100).Send(1, 0.0f, 100.0f, 0x101);
    ResourceHandle bar = Put("wait.tmb", plan.Write());
    // Both players share one bar, and one scene message moves each of them.
    Handle<TimeBarController> first = Play(bar, 1), second = Play(bar, 1);
    Var* result = nullptr;
    SendToScene(TimeBarController::MSG_NEXT_SECTION, nullptr, result);
    EXPECT_EQ(first->Section(), 1);
    EXPECT_EQ(second->Section(), 1);
    SendToScene(TimeBarController::MSG_NEXT_SECTION, nullptr, result); // section 1's flag is 0
    EXPECT_EQ(first->Section(), 1);
    // The refused message leaves result untouched.
    EXPECT_EQ(result, nullptr);
    TakeMessages();
    EXPECT_EQ(Step(first, 0.25f), Lines{"door.Msg 101"}); // section 0's block never ran
}

TEST_F(Players, ALineWithoutItsObjectIsReportedAndHoldsNoSectionOpen)
{
    BarPlan plan;
    // Id 99 was never placed, so this line has no object to drive.
    plan.Sections({0}).On(99).Line(GeneralMessageLine::kGeneral).Send(0, 0.0f, 100.0f, 0x100);
    plan.On(7).Line(GeneralMessageLine::kGeneral).Send(0, 0.0f, 0.1f, 0x101);
    Handle<TimeBarController> player = Play(Put("half.tmb", plan.Write()), 1);
    EXPECT_TRUE(dialogs.Saw("Object in time bar doesn't exist!"));
    TakeMessages();
    EXPECT_EQ(Step(player, 0.25f), Lines{"door.Msg 101"});
    // Only the door's 0.1 block holds section 0 open, so the second step ends the bar.
    EXPECT_EQ(Step(player, 0.25f), Lines{"scene.Msg 30007"});
}

TEST_F(Players, ActorsAreToldWhenTheBarStartsAndWhenItEnds)
{
    ActorServices services;
    m_pStage->Place("hero", 5, &kTestActorClass);
    BarPlan plan;
    // The trailing On(7) adds the door to the bar without giving it a line.
    plan.Sections({0}).On(5).Line(GeneralMessageLine::kGeneral).Send(0, 0.0f, 0.1f, 0x100).On(7);
    Handle<TimeBarController> player = Play(Put("hero.tmb", plan.Write()), 1);
    EXPECT_EQ(player->m_ahActors.Count(), 1); // the door is no actor
    // The start notice was sent once, for the hero, when the player started.
    EXPECT_EQ(services.m_nStarts, 1);
    Step(player, 0.25f);
    Step(player, 0.25f);
    EXPECT_EQ(services.m_nEnds, 1);
    // Ending the bar sends the end notice and empties the actor list.
    EXPECT_EQ(player->m_ahActors.Count(), 0);
}

TEST_F(Players, ATypeOtherThanTheBarsIsReportedAndPlayed)
{
    BarPlan plan;
    plan.Sections({0}).On(7).Line(GeneralMessageLine::kGeneral).Send(0, 0.0f, 0.1f, 0x100);
    // The fourth argument asks for type 2, which differs from the bar's type.
    Handle<TimeBarController> player = Play(Put("typed.tmb", plan.Write()), 1, {}, 2);
    EXPECT_TRUE(dialogs.Saw("rParams.m_iType == pTB->TimeBarType()"));
    EXPECT_TRUE(OnScene(player));
}

TEST_F(Players, ABarThatCannotBeLoadedOrHasNoSectionsEndsThePlayer)
{
    // The name is registered but never given data, so the bar cannot be loaded.
    ResourceHandle missing(m_pTree->Add("missing.tmb"));
    Handle<TimeBarController> player = Play(missing, 1);
    EXPECT_FALSE(OnScene(player));
    EXPECT_EQ(TakeMessages(), Lines{"scene.Msg 30007"});

    BarPlan plan;
    // A bar with no sections does not end at once; it ends in the player's first update.
    plan.Sections({}).On(7).Line(GeneralMessageLine::kGeneral);
    player = Play(Put("empty.tmb", plan.Write()), 1);
    TakeMessages();
    EXPECT_EQ(Step(player, 0.25f), Lines{"scene.Msg 30007"}); // in its first update
    EXPECT_FALSE(OnScene(player));
}

TEST_F(Players, TheParameterQueryIsAnsweredByThePlayerAnimatedLast)
{
    BarPlan plan;
    plan.Sections({0}).On(7).Line(GeneralMessageLine::kGeneral).Send(0, 0.0f, 100.0f, 0x100);
    ResourceHandle bar = Put("ask.tmb", plan.Write());
    VarGUID* doorParam = new VarGUID;
    doorParam->m_GUID = door->m_GUID;
    doorParam->m_hBT = Handle<BaseTarget>(door);
    VarGUID* unresolved = new VarGUID;
    unresolved->m_GUID = TestGuid(42);
    // Parameter 0 is an int, 1 a GUID never given an object, and 2 a GUID resolved to the door.
    Handle<TimeBarController> asked = Play(bar, 1, {new VarInt(1), unresolved, doorParam});
    Handle<TimeBarController> other = Play(bar, 1, {new VarInt(1)});
    // Only this player has been animated, so it answers the query.
    asked->Animate(0.1f);

    Var* result = nullptr;
    SendToScene(TimeBarController::MSG_TIME_BAR_PARAM, new VarInt(2), result);
    ASSERT_NE(result, nullptr);
    const VarGUID* answer = result->As<VarGUID>();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->m_GUID, door->m_GUID);
    EXPECT_EQ(answer->m_hBT.Ptr(), door);
    // The answer is a new Var, which the caller deletes.
    delete result;

    const struct
    {
        int m_nIndex;
        const char* m_report;
    } refused[] = {
        {3, "m_vParameters.m_apVars.Count() > viIndex.m_nInt"},
        {-1, "m_vParameters.m_apVars.Count() > viIndex.m_nInt"},
        {0, "Time-bar parameter names no object"}, // not a GUID
        {1, "Time-bar parameter names no object"}, // a GUID never resolved
    };
    for (const auto& c : refused)
    {
        // Clearing the recorded dialogs lets each case see only its own report.
        DialogRecorder::Texts().clear();
        result = nullptr;
        // Index 3 equals the count of three parameters, so it is out of range, as is -1.
        SendToScene(TimeBarController::MSG_TIME_BAR_PARAM, new VarInt(c.m_nIndex), result);
        EXPECT_EQ(result, nullptr) << c.m_nIndex;
        EXPECT_TRUE(dialogs.Saw(c.m_report)) << c.m_nIndex;
    }

    other->Animate(0.1f); // now the other one answers, and it has no object parameter
    DialogRecorder::Texts().clear();
    result = nullptr;
    SendToScene(TimeBarController::MSG_TIME_BAR_PARAM, new VarInt(2), result);
    // Index 2 is out of range for the other player's single parameter, so nothing is returned.
    EXPECT_EQ(result, nullptr);
}

TEST_F(Players, AnEndingBlockInsideTheWalkEndsEveryPlayerAfterTheWalk)
{
    // The door passes 0x10023 on to the scene, which ends every player on it, one after another,
    // from inside the first player's walk over its blocks.
    door->m_answer = [this](const VarMessage& msg, Var*&) {
        // Only 0x10023 triggers the loop; every other message is left unhandled.
        if (msg.m_nID != 0x10023)
            return false;
        ControlledObject& scene = *m_pStage->Scene();
        for (Handle<BaseController> c = scene.GetController(CLASS_TIME_BAR_CONTROLLER); c.IsValid();
             c = scene.GetController(CLASS_TIME_BAR_CONTROLLER))
            c->Destroy();
        return true;
    };
    BarPlan plan;
    plan.Sections({0}).On(7).Line(GeneralMessageLine::kGeneral).Send(0, 0.0f, 1.0f, 0x10023).Send(0, 0.0f, 1.0f, 0x555);
    const u32 before = MemoryInUse();
    ResourceHandle bar = Put("stop.tmb", plan.Write());
    Handle<TimeBarController> walking = Play(bar, 0), other = Play(bar, 0);
    TakeMessages();
    // Dropping this handle leaves the players as the only holders of the bar, so ending both must
    // free it.
    bar = ResourceHandle(); // the players hold the bar alone

    // Both players end inside the first player's walk, each sending 30007; the door never receives
    // 0x555, and nothing more is sent after the walk.
    EXPECT_EQ(Step(walking, 0.25f), (Lines{"door.Msg 10023", "scene.Msg 30007", "scene.Msg 30007"}));
    EXPECT_FALSE(OnScene(walking));
    EXPECT_FALSE(OnScene(other));
    EXPECT_TRUE(m_pStage->Scene()->GetFirstController().IsNull());
    EXPECT_EQ(MemoryInUse(), before);
}

TEST_F(Players, AStoredPlayerKeepsItsActorsFromVersion130AndEndsInItsFirstUpdate)
{
    ActorServices services;
    Subject* hero = m_pStage->Place("hero", 5, &kTestActorClass);
    BarPlan plan;
    plan.Sections({0}).On(5).Line(GeneralMessageLine::kGeneral).Send(0, 0.0f, 100.0f, 0x100);
    Handle<TimeBarController> player = Play(Put("hero.tmb", plan.Write()), 1);

    const struct
    {
        u16 m_wVersion;
        int m_nActors; // read back
        // Each record is 12 bytes longer than m_dwSize: 120 writes no payload, 128 writes 28
        // bytes, 174 writes 56 and 180 writes 52.
        u32 m_dwSize;  // bytes of the record
    } cases[] = {
        {120, 0, 0},
        {128, 0, 4 + 16 + 4 + 4},
        {174, 1, 4 + 16 + 4 + 4 + 4 + 4 + 16 + 4},
        {180, 1, 4 + 16 + 4 + 4 + 4 + 4 + 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_wVersion);
        const u16 versions[] = {c.m_wVersion, 0};
        // A record holding only the player, used to check its size.
        const Bytes record = WriteArchive(0, kGame, versions, [&](Archive& ar) { player->Serialize(ar); });
        EXPECT_EQ(record.size(), 12 + c.m_dwSize);
        // The hero is written before the player, so the stored actor reference can be matched to
        // heroCopy when both are read back.
        const Bytes bytes = WriteArchive(0, kGame, versions, [&](Archive& ar) {
            hero->Serialize(ar);
            player->Serialize(ar);
        });
        Handle<Subject> heroCopy(new Subject);
        heroCopy->m_pClass = &kTestActorClass;
        Handle<TimeBarController> stored;
        stored = BaseController::Create(CLASS_TIME_BAR_CONTROLLER);
        MemoryReader reader(bytes);
        ASSERT_TRUE(reader.Open(0, kGame, versions));
        heroCopy->Serialize(*reader);
        stored->Serialize(*reader);
        ASSERT_TRUE(reader->Close());
        ASSERT_EQ(stored->m_ahActors.Count(), c.m_nActors);
        if (c.m_nActors)
        {
            EXPECT_EQ(stored->m_ahActors[0].Ptr(), heroCopy.Ptr());
        }

        // A stored player is only put back on the scene; its first update then ends it.
        stored->SetOwner(m_pStage->Scene(), BaseController::kDefaultPriority);
        TakeMessages();
        const int ends = services.m_nEnds;
        EXPECT_EQ(Step(stored, 0.25f), Lines{"scene.Msg 30007"});
        // One end notice for each actor that was read back.
        EXPECT_EQ(services.m_nEnds - ends, c.m_nActors);
        // Destroying the copy keeps each round from leaving an extra hero on the stage.
        heroCopy->Destroy();
    }
}

TEST_F(Players, TheBarIsDiscardedOnlyWithItsLastPlayer)
{
    BarPlan plan;
    plan.Sections({0}).On(7).Line(GeneralMessageLine::kGeneral).Send(0, 0.1f, 0.1f, 0x100);
    const u32 before = MemoryInUse();
    ResourceHandle bar = Put("shared.tmb", plan.Write());
    // One player runs a single pass while the other loops over the same loaded bar.
    Handle<TimeBarController> once = Play(bar, 1), looping = Play(bar, 0);
    const u32 loaded = MemoryInUse();
    Step(once, 0.25f);
    Step(once, 0.25f);
    EXPECT_FALSE(OnScene(once));
    // The ended player's bar stays loaded while the looping player still uses it.
    EXPECT_EQ(MemoryInUse(), loaded); // the other player still walks the tree
    EXPECT_EQ(Step(looping, 0.25f), Lines{"door.Msg 100"});
    looping->Destroy();
    // Destroying the last player frees the bar, returning memory to its level before loading.
    EXPECT_EQ(MemoryInUse(), before);
}
