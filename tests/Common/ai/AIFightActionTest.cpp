// Fight moves driven through the owner's macro-state changes, and the fight action: its command
// table with priorities and the opponent's consciousness, combos at window events, the reports the
// brain hears, the fighting attribute and attraction, and its record.
#include "Common/ai/AIActionFight.h"
#include "Common/ai/AIBrain.h"
#include "Common/ai/AITaskDefend.h"
#include "Common/ai/AIUtils.h"
#include "tests/Common/ai/AIFightTestSupport.h"
#include "tests/Common/base/ArchiveTestSupport.h"
#include "tests/Common/object/VarTestSupport.h"
#include "tests/support/ByteWriter.h"

#include <functional>

using namespace fighttest;

namespace
{
using Move = AIFightMove;

class AIFightMoves : public AIFightWorld
{
protected:
    void SetUp() override
    {
        AIFightWorld::SetUp();
        m_Move.Init(Walker(), Opponent());
    }
    // The owner entered a state of the macro state.
    void Enter(int iMacroState)
    {
        Var* result = nullptr;
        m_Move.MessageProc(Msg(Move::MSG_MACRO_STATE, new VarInt(iMacroState)), result);
    }
    void Frame(f32 dt = 0.1f) { m_Move.Animate(dt, Pad()); }
    bool Down(int bit) { return Pad().m_Down.TestFlags(1u << bit) != 0; }
    bool Dead() { return Pad().m_Down.TestFlags(INPUT_DEAD_STICK) != 0; }
    bool Locked() { return LockedOnToTarget(Walker(), Handle<Entity>(Opponent())); }

    Move m_Move;
};
}

// Each attack presses command 0 with its stick while locked on, is under way (pad released) once
// the owner is in the attack state and succeeds at the next change; a change into another state
// while starting does nothing.
TEST_F(AIFightMoves, AttacksPressUntilTheAttackStateAndSucceedAfterIt)
{
    const struct
    {
        u8 type;
        f32 angle, magnitude;
    } rows[] = {
        {Move::ATTACK, 0.0f, 0.0f},        {Move::ATTACK_FORWARD, 0.0f, 0.5f}, {Move::ATTACK_BACK, 0.5f, 0.5f},
        {Move::ATTACK_LEFT, 0.8f, 0.5f},   {Move::ATTACK_RIGHT, 0.2f, 0.5f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(int(row.type));
        Pad().Initialise(0.0f);
        m_Move.SetCommonData(row.type, 3);
        for (int i = 0; i < 2; ++i)
        {
            Frame();
            EXPECT_EQ(Pad().m_fAngle, row.angle);
            EXPECT_EQ(Pad().m_fMagnitude, row.magnitude);
            EXPECT_FALSE(Dead());
            EXPECT_TRUE(Down(kAttackBit));
            EXPECT_TRUE(Locked());
        }
        Enter(3);
        EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_STARTING);
        Enter(8);
        EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_UNDER_WAY);
        EXPECT_EQ(Pad().m_Down.m_dwFlags, 0u) << "every command released";
        Frame();
        EXPECT_TRUE(Dead());
        Enter(3);
        EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_SUCCEDED);
        EndLockOnToTarget(Walker(), Handle<Entity>(Opponent()));
    }
}

// A move that does not get going within a second fails, its pad released; an attack and a block
// that never reach their state alike (frames of 0.25 s: the fourth ends them).
TEST_F(AIFightMoves, AMoveThatNeverStartsFailsAfterASecond)
{
    for (const u8 type : {u8(Move::ATTACK_BACK), u8(Move::BLOCK)})
    {
        m_Move.SetCommonData(type, 1);
        const int bit = type == Move::BLOCK ? kBlockBit : kAttackBit;
        for (int i = 0; i < 3; ++i)
        {
            Frame(0.25f);
            EXPECT_TRUE(Down(bit)) << i;
            EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_STARTING);
        }
        Frame(0.25f);
        EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_FAILED) << int(type);
        EXPECT_EQ(Pad().m_Down.m_dwFlags, 0u);
    }
}

// A block of 2.0 s: command 3 pressed until the owner blocks, then held for 2.0 s more (past the
// start timer), then let go; it succeeds at the next change.
TEST_F(AIFightMoves, ABlockIsHeldForItsTimeOnceTheOwnerBlocks)
{
    m_Move.SetCommonData(Move::BLOCK, 1);
    m_Move.m_fBlockTime = 2.0f;
    Frame(0.5f);
    EXPECT_TRUE(Down(kBlockBit));
    Enter(9);
    EXPECT_EQ(m_Move.m_fBlockHold, 2.0f);
    for (int i = 0; i < 3; ++i)
    {
        Frame(0.5f);
        EXPECT_TRUE(Down(kBlockBit)) << i;
        EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_STARTING) << i;
    }
    Frame(0.5f);
    EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_UNDER_WAY);
    EXPECT_FALSE(Down(kBlockBit));
    Enter(0);
    EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_SUCCEDED);
}

// Circling counts changes into locomotion states (0, 1, 2, 10) only, each re-arming the start
// timer; advance and retreat are under way after one.
TEST_F(AIFightMoves, StepsCountLocomotionStates)
{
    m_Move.SetCommonData(Move::CIRCLE_LEFT, 1);
    m_Move.m_iSteps = 3;
    Frame(0.5f);
    EXPECT_EQ(Pad().m_fAngle, 0.8f);
    EXPECT_EQ(Pad().m_fMagnitude, 0.5f);
    Enter(2);
    EXPECT_EQ(m_Move.m_fStartTimer, Move::kStartTime);
    Enter(5);
    Enter(10);
    EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_STARTING);
    Enter(0);
    EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_SUCCEDED);

    for (const u8 type : {u8(Move::ADVANCE), u8(Move::RETREAT)})
    {
        m_Move.SetCommonData(type, 1);
        Frame();
        EXPECT_EQ(Pad().m_fAngle, type == Move::ADVANCE ? 0.0f : 0.5f);
        EXPECT_EQ(Locked(), type == Move::ADVANCE) << "a retreat lets go of the lock-on";
        Enter(4);
        EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_STARTING);
        Enter(1);
        EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_UNDER_WAY);
    }
}

// The walk to a band: too close steps away at 0.4 without the lock-on, too far steps toward it,
// inside it lets the stick go and succeeds at a change that is not into state 10.
TEST_F(AIFightMoves, AWalkToTheBand)
{
    const f32 distance = CalcNearestDist(Walker(), Opponent(), AIUtils_Dim_All);
    const struct
    {
        f32 desired, angle, magnitude;
        bool locked;
    } rows[] = {
        {distance + 200.0f, 0.5f, 0.4f, false},
        {distance - 200.0f, 0.0f, 0.4f, true},
        {distance, 0.0f, 0.0f, true},
    };
    for (const auto& row : rows)
    {
        m_Move.SetCommonData(Move::MOVE_TO_PROX, 1);
        m_Move.m_fDesiredDistance = row.desired;
        m_Move.m_fTolerance = 50.0f;
        Frame();
        EXPECT_EQ(Pad().m_fAngle, row.angle) << row.desired;
        EXPECT_EQ(Pad().m_fMagnitude, row.magnitude) << row.desired;
        EXPECT_EQ(Locked(), row.locked) << row.desired;
    }
    Enter(10);
    EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_STARTING);
    Enter(1);
    EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_SUCCEDED);
}

// A step that has no room (nothing of the path reaches the point behind the owner) is given up at
// once with the pad released, and counts as failed, not as succeeded at the next change.
TEST_F(AIFightMoves, AStepWithoutRoomFails)
{
    Place({-150, 0, 0});
    PlaceOpponent({250, 0, 0});
    EXPECT_TRUE(m_Move.MoveSpaceClear(Move::ADVANCE));
    EXPECT_TRUE(m_Move.MoveSpaceClear(Move::ATTACK));
    ASSERT_FALSE(m_Move.MoveSpaceClear(Move::RETREAT));
    m_Move.SetCommonData(Move::RETREAT, 1);
    Pad().ButtonEvent(kAttackBit, true, 0.0f);
    Frame();
    EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_FAILED);
    EXPECT_EQ(Pad().m_Down.m_dwFlags, 0u);
    Enter(1);
    EXPECT_EQ(m_Move.m_iStatus, Move::MOVE_FAILED);
}

namespace
{
class AIFightAction : public AIFightWorld
{
protected:
    void SetUp() override
    {
        AIFightWorld::SetUp();
        actortest::GiveVars(*m_hOpponent, {{kAttractionVar, new VarFloat(1.0f)}});
        m_pFight = std::make_unique<AIActionFight>();
        m_pFight->Init(Walker(), Handle<BaseTarget>(Opponent()), m_hBrain);
    }
    void TearDown() override
    {
        m_pFight.reset();
        AIFightWorld::TearDown();
    }
    void Send(u32 dwID, Var* pParam = nullptr)
    {
        Var* result = nullptr;
        EXPECT_TRUE(m_pFight->MessageProc(Msg(dwID, pParam), result) || dwID == AIActionFight::MSG_WINDOW);
        delete result;
    }
    static Var* Combo(int priority, std::initializer_list<int> numbers)
    {
        auto* list = new VarArray;
        for (const int n : numbers)
            *list->m_apVars.Append() = new VarInt(n);
        return MakeArray({new VarInt(priority), list});
    }
    const Move& TheMove() const { return m_pFight->m_Move; }

    std::unique_ptr<AIActionFight> m_pFight;
};
}

// Each command against a move of priority 5 already running (a block), or none: started when its
// priority is higher, and attacks, advance and retreat only against a conscious opponent; a walk
// to the band only from outside it. The block time and the circling steps come with the command.
TEST_F(AIFightAction, TheCommandTable)
{
    using A = AIActionFight;
    const f32 distance = CalcNearestDist(Walker(), Opponent(), AIUtils_Dim_All);
    const struct
    {
        const char* what;
        u32 id;
        std::function<Var*()> param;
        bool running, out;
        u8 type; // the move afterwards
    } rows[] = {
        {"forward", A::MSG_ATTACK_FORWARD, [] { return new VarInt(1); }, false, false, Move::ATTACK_FORWARD},
        {"back", A::MSG_ATTACK_FORWARD + 1, [] { return new VarInt(1); }, false, false, Move::ATTACK_BACK},
        {"left", A::MSG_ATTACK_FORWARD + 2, [] { return new VarInt(1); }, false, false, Move::ATTACK_LEFT},
        {"right", A::MSG_ATTACK_RIGHT, [] { return new VarInt(1); }, false, false, Move::ATTACK_RIGHT},
        {"attack", A::MSG_ATTACK, [] { return new VarInt(6); }, true, false, Move::ATTACK},
        {"attack, equal", A::MSG_ATTACK, [] { return new VarInt(5); }, true, false, Move::BLOCK},
        {"attack, out", A::MSG_ATTACK, [] { return new VarInt(1); }, false, true, Move::NO_MOVE},
        {"forward, out", A::MSG_ATTACK_FORWARD, [] { return new VarInt(1); }, false, true, Move::NO_MOVE},
        {"advance", A::MSG_ADVANCE, [] { return new VarInt(1); }, false, false, Move::ADVANCE},
        {"advance, out", A::MSG_ADVANCE, [] { return new VarInt(1); }, false, true, Move::NO_MOVE},
        {"retreat", A::MSG_RETREAT, [] { return new VarInt(1); }, false, false, Move::RETREAT},
        {"retreat, out", A::MSG_RETREAT, [] { return new VarInt(1); }, false, true, Move::NO_MOVE},
        {"block, out", A::MSG_BLOCK, [] { return new VarInt(1); }, false, true, Move::BLOCK},
        {"block for, out", A::MSG_BLOCK_FOR, [] { return MakeArray({new VarInt(6), new VarFloat(2.0f)}); }, true,
         true, Move::BLOCK},
        {"circle left", A::MSG_CIRCLE_LEFT, [] { return MakeArray({new VarInt(6), new VarInt(3)}); }, true, false,
         Move::CIRCLE_LEFT},
        {"circle right, lower", A::MSG_CIRCLE_RIGHT, [] { return MakeArray({new VarInt(4), new VarInt(3)}); }, true,
         false, Move::BLOCK},
        {"band", A::MSG_MOVE_TO_PROX,
         [&] { return MakeArray({new VarInt(1), new VarFloat(distance + 300.0f), new VarFloat(50.0f)}); }, false,
         false, Move::MOVE_TO_PROX},
        {"band, inside", A::MSG_MOVE_TO_PROX,
         [&] { return MakeArray({new VarInt(1), new VarFloat(distance), new VarFloat(50.0f)}); }, false, false,
         Move::NO_MOVE},
        {"stop", A::MSG_STOP, [] { return nullptr; }, true, false, Move::NO_MOVE},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_pFight->m_Move.Reset();
        KnockOut(false);
        if (row.running)
            Send(A::MSG_BLOCK, new VarInt(5));
        KnockOut(row.out);
        Send(row.id, row.param());
        EXPECT_EQ(TheMove().m_iType, row.type);
    }
    EXPECT_EQ(TheMove().m_iPriority, -1) << "stopped";
    m_pFight->m_Move.Reset();
    Send(A::MSG_BLOCK_FOR, MakeArray({new VarInt(1), new VarFloat(2.0f)}));
    EXPECT_EQ(TheMove().m_fBlockTime, 2.0f);
    m_pFight->m_Move.Reset();
    Send(A::MSG_CIRCLE_LEFT, MakeArray({new VarInt(1), new VarInt(3)}));
    EXPECT_EQ(TheMove().m_iSteps, 3);
    m_pFight->m_Move.Reset();
    Send(A::MSG_MOVE_TO_PROX, MakeArray({new VarInt(1), new VarFloat(700.0f), new VarFloat(50.0f)}));
    EXPECT_EQ(TheMove().m_fDesiredDistance, 700.0f);
    EXPECT_EQ(TheMove().m_fTolerance, 50.0f);
}

// A combo of three attacks: the command starts the first, each window event the next at the same
// priority, later windows change nothing; the move that then finishes ends the combo and is
// reported with its type. A fresh command ends a combo too.
TEST_F(AIFightAction, CombosFollowTheWindows)
{
    Send(AIActionFight::MSG_COMBO, Combo(3, {0, 1, 2}));
    EXPECT_EQ(TheMove().m_iType, Move::ATTACK);
    const u8 expected[] = {Move::ATTACK_FORWARD, Move::ATTACK_BACK, Move::ATTACK_BACK};
    for (const u8 type : expected)
    {
        Send(AIActionFight::MSG_WINDOW);
        EXPECT_EQ(TheMove().m_iType, type);
        EXPECT_EQ(TheMove().m_iPriority, 3);
    }
    EXPECT_TRUE(m_pFight->m_bComboActive);
    m_pFight->m_Move.m_iStatus = Move::MOVE_SUCCEDED;
    m_pFight->Animate(0.1f, Pad());
    EXPECT_FALSE(m_pFight->m_bComboActive);
    EXPECT_EQ(TheMove().m_iType, Move::NO_MOVE);
    EXPECT_EQ(Reports(), (std::vector<std::pair<u32, int>>{{AIActionFight::MSG_MOVE_SUCCEEDED, Move::ATTACK_BACK}}));

    Send(AIActionFight::MSG_COMBO, Combo(3, {4, 4}));
    EXPECT_EQ(TheMove().m_iType, Move::ATTACK_RIGHT);
    Send(AIActionFight::MSG_BLOCK, new VarInt(4));
    EXPECT_FALSE(m_pFight->m_bComboActive);
    Send(AIActionFight::MSG_WINDOW);
    EXPECT_EQ(TheMove().m_iType, Move::BLOCK);
}

// A combo starts nothing when it names a move that is no attack (number 5 is a block), or when it
// holds no entry or more than four (which would not fit the five slots: refused, and reported).
TEST_F(AIFightAction, CombosThatDoNotFitAreRefused)
{
    DialogRecorder dialogs;
    for (const auto& numbers : {std::initializer_list<int>{5}, {0, 9}, {-1}, {}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 0, 1}})
    {
        Send(AIActionFight::MSG_COMBO, Combo(3, numbers));
        EXPECT_EQ(TheMove().m_iType, Move::NO_MOVE) << numbers.size();
        EXPECT_FALSE(m_pFight->m_bComboActive);
        EXPECT_EQ(m_pFight->m_aiComboMoves.Count(), AIActionFight::MAX_COMBO_MOVES);
    }
    EXPECT_EQ(DialogRecorder::Texts().size(), 3u);
    Send(AIActionFight::MSG_COMBO, Combo(3, {0, 1, 2, 3}));
    EXPECT_EQ(m_pFight->m_iComboCount, 4);
}

// While fighting the owner carries AI attribute 7 and the opponent's attraction is halved; both
// come back when the action goes. A move that fails is reported as failed, with its type; a step
// that had no room too. Outside FIGHT nothing runs.
TEST_F(AIFightAction, FightingMarksBothSidesAndReportsFailures)
{
    f32 attraction = 0.0f;
    EXPECT_TRUE(GetAIAttribute(Walker(), AIActionFight::kFightingAttribute));
    GetAttraction(Handle<ControlledObject>(Opponent()), &attraction);
    EXPECT_EQ(attraction, 0.5f);
    EXPECT_TRUE(m_pFight->m_hBrain.IsValid());

    Send(AIActionFight::MSG_ATTACK, new VarInt(1));
    for (int i = 0; i < 5; ++i)
        m_pFight->Animate(0.25f, Pad());
    EXPECT_EQ(Reports(), (std::vector<std::pair<u32, int>>{{AIActionFight::MSG_MOVE_FAILED, Move::ATTACK}}));
    Place({-150, 0, 0});
    PlaceOpponent({250, 0, 0});
    Send(AIActionFight::MSG_RETREAT, new VarInt(1));
    m_pFight->Animate(0.1f, Pad());
    m_pFight->Animate(0.1f, Pad());
    EXPECT_EQ(Reports(), (std::vector<std::pair<u32, int>>{{AIActionFight::MSG_MOVE_FAILED, Move::RETREAT}}));

    m_pFight.reset();
    EXPECT_FALSE(GetAIAttribute(Walker(), AIActionFight::kFightingAttribute));
    GetAttraction(Handle<ControlledObject>(Opponent()), &attraction);
    EXPECT_EQ(attraction, 1.0f);
    EXPECT_FALSE(LockedOnToTarget(Walker(), Handle<Entity>(Opponent())));

    AIActionFight idle;
    Pad().Initialise(0.0f);
    idle.m_Move.Init(Walker(), Opponent());
    idle.m_Move.SetCommonData(Move::ADVANCE, 1);
    idle.Animate(0.1f, Pad());
    EXPECT_TRUE(Pad().m_Down.TestFlags(INPUT_DEAD_STICK));
    EXPECT_EQ(idle.m_Move.m_fStartTimer, Move::kStartTime);
}

// Starting a move, a fight or a defence without the actors or the brain it needs is reported,
// naming what is missing.
TEST_F(AIFightAction, StartingWithoutWhatItNeedsIsReported)
{
    const struct
    {
        const char* text;
        std::function<void()> start;
    } rows[] = {
        {"hOwner.IsValid()", [&] { Move().Init(Handle<Actor>(), Opponent()); }},
        {"hOpponent.IsValid()", [&] { Move().Init(Walker(), Handle<Actor>()); }},
        {"hOpponent.IsValid()", [&] { AIActionFight().Init(Walker(), Handle<BaseTarget>(), m_hBrain); }},
        {"hAIBrainResource.IsValid()",
         [&] { AIActionFight().Init(Walker(), Handle<BaseTarget>(Opponent()), ResourceHandle()); }},
        {"hDefended.IsValid()",
         [&] { AITaskDefend().Init(Walker(), Handle<ControlledObject>(), 5, Handle<Actor>()); }},
    };
    for (const auto& row : rows)
    {
        DialogRecorder dialogs;
        row.start();
        EXPECT_TRUE(dialogs.Saw(row.text)) << row.text;
    }
}

// The record from level 178 reads back what it stores; below 178 nothing is stored. A combo count
// beyond the bytes left fails the load; a combo count or index beyond the stored slots is bounded.
TEST_F(AIFightAction, Record)
{
    Identify({m_hWalker.Ptr(), m_hOpponent.Ptr()});
    Send(AIActionFight::MSG_COMBO, Combo(3, {0, 1}));
    m_pFight->m_Move.m_fBlockTime = 1.5f;
    const Bytes bytes = WriteRecord([&](Archive& ar) { m_pFight->Serialize(ar); });
    AIActionFight read;
    ASSERT_TRUE(ReadRecord(bytes, {m_hWalker.Ptr(), m_hOpponent.Ptr()}, [&](Archive& ar) { read.Serialize(ar); }));
    EXPECT_EQ(read.m_iMode, AIActionFight::FIGHT);
    EXPECT_TRUE(read.m_hOpponent == m_pFight->m_hOpponent);
    EXPECT_TRUE(read.m_Move.m_hOwner == m_pFight->m_hOwner);
    EXPECT_EQ(read.m_Move.m_iType, Move::ATTACK);
    EXPECT_EQ(read.m_Move.m_iPriority, 3);
    EXPECT_EQ(read.m_Move.m_fBlockTime, 1.5f);
    EXPECT_EQ(read.m_iComboCount, 2);
    EXPECT_EQ(read.m_iComboIndex, 1);
    EXPECT_EQ(read.m_aiComboMoves[1], int(Move::ATTACK_FORWARD));
    read.m_iMode = AIActionFight::UNINITIALISED; // read, not fighting: its end changes nothing

    const u16 old[] = {177, 0};
    EXPECT_EQ(WriteRecord([&](Archive& ar) { m_pFight->Serialize(ar); }, old).size(),
              WriteRecord([](Archive&) {}, old).size());

    // The tail: combo active, count and slots, index, count.
    const size_t tail = 1 + 4 + 5 * 4 + 4 + 4;
    ASSERT_GT(bytes.size(), tail);
    const size_t at = bytes.size() - tail;
    Bytes huge = bytes;
    const Bytes count = ByteWriter().U32(0x10000000).bytes;
    std::copy(count.begin(), count.end(), huge.begin() + long(at + 1));
    AIActionFight bad;
    EXPECT_FALSE(ReadRecord(huge, {m_hWalker.Ptr(), m_hOpponent.Ptr()}, [&](Archive& ar) { bad.Serialize(ar); }));
    bad.m_iMode = AIActionFight::UNINITIALISED;

    Bytes wide = bytes;
    const Bytes indices = ByteWriter().U32(9).U32(9).bytes;
    std::copy(indices.begin(), indices.end(), wide.end() - 8);
    AIActionFight bounded;
    ASSERT_TRUE(ReadRecord(wide, {m_hWalker.Ptr(), m_hOpponent.Ptr()}, [&](Archive& ar) { bounded.Serialize(ar); }));
    EXPECT_EQ(bounded.m_iComboCount, 5);
    EXPECT_EQ(bounded.m_iComboIndex, 5);
    bounded.m_iMode = AIActionFight::UNINITIALISED;
}
