// Move actions, goto tasks and the follow-leader task on a small waypoint graph: searches that
// find a way or none, arrival, a target that moves, a change of movement mode, the stages of a
// jump link, the records at their gates; the goto task's warps, time limits and orders; the
// follower's walk, wait and walk again.
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AICallAndResponse.h"
#include "Common/ai/AIController.h"
#include "Common/ai/AIPathSearchManager.h"
#include "Common/ai/AITaskFace.h"
#include "Common/ai/AITaskFollowLeader.h"
#include "Common/ai/AITaskGoto.h"
#include "Common/ai/GroupControllers.h"
#include "Common/math/MathFunctions.h"
#include "tests/Common/ai/AITestSupport.h"
#include "tests/Common/ai/PathTestSupport.h"
#include "tests/Common/object/VarTestSupport.h"

using namespace pathtest;

namespace
{
std::vector<std::string>& Responses()
{
    static std::vector<std::string> responses;
    return responses;
}

// Waypoints 0-3 along x, 1000 apart and linked in a line; nothing near (0, 4500). The walker has an AI controller whose commander is the leader, 300 behind it.
class AIMove : public PathWorld
{
protected:
    void SetUp() override
    {
        PathWorld::SetUp();
        const Vector3 at[] = {{0, 0, 0}, {1000, 0, 0}, {2000, 0, 0}, {3000, 0, 0}};
        for (const Vector3& p : at)
            m_aW.push_back(Add(p));
        for (int i = 0; i < 3; ++i)
            Link(m_aW[size_t(i)], m_aW[size_t(i + 1)], 10.0f);
        m_hLeader = m_pWorld->AddFighter(Vector3(-300.0f, 0.0f, 0.0f), 0.0f, kStand, 1);
        m_hAI = HandleAs<AIController>(BaseController::Create(CLASS_AI_CONTROLLER));
        m_hAI->SetOwner(Handle<ControlledObject>(m_hWalker.Ptr()), 0);
        m_hAI->m_hCommander = Leader();
        m_pfnPrevious = InstallCommandResponsePlayer(&Played);
        Responses().clear();
    }
    void TearDown() override
    {
        InstallCommandResponsePlayer(m_pfnPrevious);
        m_hAI = Handle<AIController>();
        m_hLeader = Handle<Fighter>();
        m_aW.clear();
        PathWorld::TearDown();
    }
    static void Played(const CommandResponseCall& call)
    {
        Responses().push_back(std::to_string(call.m_iType));
    }
    Handle<Actor> Leader() { return Handle<Actor>(m_hLeader.Ptr()); }
    // Evaluates until the action is no longer working (at most n times); its last status.
    static u8 Settle(AIAction& action, int n = 100)
    {
        u8 status = AIACTION_STATUS_WORKING;
        for (int i = 0; i < n && status == AIACTION_STATUS_WORKING; ++i)
            status = action.EvaluateStatus();
        return status;
    }
    // Evaluates until the search has ended.
    static void SearchDone(AIBaseActionMove& move)
    {
        for (int i = 0; i < 100 && move.m_iMode == AIBaseActionMove::MOVEMODE_CALCULATE_PATH; ++i)
            move.EvaluateStatus();
    }

    std::vector<Handle<Waypoint>> m_aW;
    Handle<Fighter> m_hLeader;
    Handle<AIController> m_hAI;
    CommandResponsePlayer m_pfnPrevious = nullptr;
};
}

// A goal the search cannot reach fails the move (and the commander hears of it); a reachable one
// gives a path to follow, and the commander hears that too.
TEST_F(AIMove, AGoalWithoutAWayFailsTheMove)
{
    Place({-100, 0, 0});
    AIActionMoveToPosition toIsland;
    toIsland.Init(Walker(), {0, 4500, 0}, 1.0f, 500.0f, 100.0f, 0);
    EXPECT_EQ(Settle(toIsland), AIACTION_STATUS_FAILING);
    EXPECT_EQ(toIsland.m_iMode, AIBaseActionMove::MOVEMODE_FAILED);
    EXPECT_EQ(toIsland.GetPath(), nullptr);

    AIActionMoveToObject toLeader;
    m_hLeader->SetBasePosition({0, 4500, 0});
    m_hLeader->ForceValidate();
    toLeader.Init(Walker(), Handle<BaseObject>(m_hLeader.Ptr()), 1.0f, 500.0f, 100.0f, 0.0f);
    EXPECT_EQ(Settle(toLeader), AIACTION_STATUS_FAILING);
    AIActionMoveToObject toEnd;
    toEnd.Init(Walker(), Handle<BaseObject>(m_aW[3].Ptr()), 1.0f, 500.0f, 100.0f, 0.0f);
    SearchDone(toEnd);
    EXPECT_EQ(toEnd.m_iMode, AIBaseActionMove::MOVEMODE_FOLLOW_PATH);
    ASSERT_NE(toEnd.GetPath(), nullptr);
    EXPECT_EQ(Responses(), (std::vector<std::string>{"5", "6"}));
}

// A goal by waypoints of their own, joined to none of the walker's: the move to the goal and the
// move to an object there fail, and the commander hears the failure, not the success; so does the
// goto task.
TEST_F(AIMove, AGoalOnAnIslandFailsTheMove)
{
    Link(Add({0, 9000, 0}), Add({1000, 9000, 0}), 10.0f);
    const Vector3 island(500, 9000, 0);
    Place({-100, 0, 0});
    AIActionMoveToPosition toIsland;
    toIsland.Init(Walker(), island, 1.0f, 500.0f, 100.0f, 0);
    EXPECT_EQ(Settle(toIsland), AIACTION_STATUS_FAILING);
    EXPECT_EQ(toIsland.GetPath(), nullptr);
    m_hLeader->SetBasePosition(island);
    m_hLeader->ForceValidate();
    AIActionMoveToObject toLeader;
    toLeader.Init(Walker(), Handle<BaseObject>(m_hLeader.Ptr()), 1.0f, 500.0f, 100.0f, 0.0f);
    EXPECT_EQ(Settle(toLeader), AIACTION_STATUS_FAILING);
    EXPECT_EQ(toLeader.m_iMode, AIBaseActionMove::MOVEMODE_FAILED);
    EXPECT_EQ(Responses(), (std::vector<std::string>{"5"}));
    AITaskGotoPosition task;
    task.Init(Walker(), Handle<ControlledObject>(m_hLeader.Ptr()), 5, 0, island, 1.0f, -1.0f, 500.0f);
    u8 status = AITASK_STATUS_WORKING;
    for (int i = 0; i < 100 && status == AITASK_STATUS_WORKING; ++i)
        status = task.EvaluateStatus();
    EXPECT_EQ(status, AITASK_STATUS_FAILING);
}

// A goal inside the success radius once the path is made: the next evaluation arrives.
TEST_F(AIMove, AGoalWithinTheSuccessRadiusArrivesAtOnce)
{
    Place({1950, 0, 0});
    AIActionMoveToPosition move;
    move.Init(Walker(), {2000, 0, 0}, 1.0f, 500.0f, 100.0f, 0);
    SearchDone(move);
    ASSERT_EQ(move.m_iMode, AIBaseActionMove::MOVEMODE_FOLLOW_PATH);
    EXPECT_EQ(move.EvaluateStatus(), AIACTION_STATUS_SUCCEDED);
    EXPECT_EQ(move.m_iMode, AIBaseActionMove::MOVEMODE_SUCCEDED);
}

// A target that moves further than the nodes still ahead allow (n x n x the follow proximity)
// starts a new search; with no path left the action arrives only within the success radius.
TEST_F(AIMove, AMovingTargetIsSearchedAgain)
{
    const f32 proximity = WalkerSet().m_fSuccessfulFollowProximity;
    const struct
    {
        int current; // the path's current index
        f32 moved;
        bool again;
    } rows[] = {
        {0, 0.99f * 9.0f, false}, {0, 1.01f * 9.0f, true}, // three nodes ahead of four
        {3, 0.0f, false},         {3, 1.0f, true},          // the last node current
    };
    for (const auto& row : rows)
    {
        Place({-100, 0, 0});
        m_hLeader->SetBasePosition({3000, 100, 0});
        m_hLeader->ForceValidate();
        AIActionMoveToObject move;
        move.Init(Walker(), Handle<BaseObject>(m_hLeader.Ptr()), 1.0f, 500.0f, 100.0f, 0.0f);
        SearchDone(move);
        ASSERT_NE(move.GetPath(), nullptr);
        move.GetPath()->m_iCurrentNode = row.current;
        move.m_vLastTargetPos = move.GetTargetPosition() - Vector3(row.moved * proximity, 0, 0);
        const f32 moved = row.moved * proximity;
        EXPECT_EQ(move.EvaluatePathFollow() == AIACTION_STATUS_WORKING &&
                      move.m_iMode == AIBaseActionMove::MOVEMODE_CALCULATE_PATH,
                  row.again)
            << row.current << " moved " << moved;
    }

    AIActionMoveToObject lost;
    lost.Init(Walker(), Handle<BaseObject>(m_hLeader.Ptr()), 1.0f, 500.0f, 100.0f, 0.0f);
    SearchDone(lost);
    delete lost.m_pPath;
    lost.m_pPath = nullptr;
    EXPECT_EQ(lost.EvaluatePathFollow(), AIACTION_STATUS_WORKING); // far away: a new search
    EXPECT_EQ(lost.m_iMode, AIBaseActionMove::MOVEMODE_CALCULATE_PATH);
    SearchDone(lost);
    delete lost.m_pPath;
    lost.m_pPath = nullptr;
    Place(lost.GetTargetPosition() + Vector3(50, 0, 0));
    EXPECT_EQ(lost.EvaluatePathFollow(), AIACTION_STATUS_SUCCEDED);
}

// The stick after the path's steering (which this skeleton's data leaves as it was): inside the
// slow-down radius it falls linearly to 0 at the goal; a stick of 0.01 or less is let go.
TEST_F(AIMove, TheStickSlowsDownNearTheGoalAndWeakSticksAreLetGo)
{
    const struct
    {
        f32 fromGoal, before, after;
        bool dead;
    } rows[] = {
        {1500.0f, 0.8f, 0.8f, false}, // outside the radius of 1000
        {500.0f, 0.8f, 0.4f, false},
        {0.0f, 0.8f, 0.0f, true},
        {1500.0f, 0.01f, 0.0f, true},
        {1500.0f, 0.011f, 0.011f, false},
    };
    for (const auto& row : rows)
    {
        Place({-100, 0, 0});
        AIActionMoveToPosition move;
        move.Init(Walker(), {2000, 0, 0}, 1.0f, 1000.0f, 100.0f, 0);
        SearchDone(move);
        ASSERT_NE(move.GetPath(), nullptr);
        move.m_vTarget = m_hWalker->GetActiveAnchorPos() + Vector3(row.fromGoal, 0, 0);
        move.m_iLastMovementMode = int(m_hWalker->GetCurrMovementModeClassID());
        InputState input;
        input.m_fMagnitude = row.before;
        input.m_fAngle = 0.25f;
        move.Animate(0.1f, input);
        EXPECT_NEAR(input.m_fMagnitude, row.after, 1e-4f) << row.fromGoal << " " << row.before;
        EXPECT_EQ(input.m_Down.TestFlags(INPUT_DEAD_STICK) != 0, row.dead) << row.fromGoal << " " << row.before;
    }
}

// A change of movement mode lets go of what the pad held for the last one before the path steers
// again; in the same mode the commands stay held.
TEST_F(AIMove, AChangeOfMovementModeLetsGoOfThePad)
{
    constexpr u32 kHeld = 1u << 5;
    for (const bool bChanged : {false, true})
    {
        Place({-100, 0, 0});
        AIActionMoveToPosition move;
        move.Init(Walker(), {2000, 0, 0}, 1.0f, 500.0f, 100.0f, 0);
        SearchDone(move);
        ASSERT_NE(move.GetPath(), nullptr);
        const int iMode = int(m_hWalker->GetCurrMovementModeClassID());
        move.m_iLastMovementMode = bChanged ? 0 : iMode;
        InputState input;
        input.m_Down.SetFlags(kHeld);
        move.Animate(0.1f, input);
        EXPECT_EQ(input.m_Down.TestFlags(kHeld) != 0, !bChanged) << bChanged;
        EXPECT_EQ(move.m_iLastMovementMode, iMode);
    }
}

// The move records at both sides of their gates: the spare fields below 166, the narrow flags
// below 164, the flocking flag from 144; each reads back what it stores.
TEST_F(AIMove, RecordsAtTheirGates)
{
    const u16 versions[] = {143, 144, 163, 164, 165, 166};
    for (const u16 v : versions)
    {
        const u16 archive[] = {v, 0};
        AIActionMoveToObject saved;
        saved.Init(Walker(), Handle<BaseObject>(m_hLeader.Ptr()), 0.7f, 600.0f, 150.0f, 0.0f);
        saved.m_PathInfo.m_dwFlags = 0x20201;
        saved.m_PathInfo.m_vDirection = Vector3(0, 1, 0);
        saved.m_bUseFlocking = 0;
        const Bytes bytes = WriteRecord([&](Archive& ar) { saved.Serialize(ar); }, archive);
        AIActionMoveToObject read;
        read.m_bUseFlocking = 1;
        ASSERT_TRUE(ReadRecord(bytes, {Walker().Ptr(), m_hLeader.Ptr()}, [&](Archive& ar) { read.Serialize(ar); }, archive))
            << v;
        EXPECT_EQ(read.m_fMaxMagnitude, 0.7f) << v;
        EXPECT_EQ(read.m_fSuccessRadius, 150.0f) << v;
        EXPECT_EQ(read.m_iMode, AIBaseActionMove::MOVEMODE_CALCULATE_PATH) << v;
        EXPECT_NE(read.m_pPathSearch, nullptr) << v;
        EXPECT_EQ(read.m_PathInfo.m_dwFlags, v < 164 ? 0x201u : 0x20201u) << v;
        EXPECT_EQ(read.m_PathInfo.m_vDirection.y, 1.0f) << v;
        EXPECT_EQ(read.m_hTarget.Ptr(), m_hLeader.Ptr()) << v;
        EXPECT_EQ(read.m_bUseFlocking, v < 144 ? 1 : 0) << v;
    }
}

// ---------------------------------------------------------------------------------------------
// Transition mode

namespace
{
// The line with a jump link: waypoint 1 takes off (a jump of type 0, its kind on the take-off
// waypoint) and waypoint 2, the landing, ends the transition. The walker's skeleton set jumps on
// stick zone 1 (the ring 0.3-0.9 through angle 0); the game's AI input commands are installed, the
// jump being command 1 (bit 9).
class AIForced : public AIMove
{
protected:
    static constexpr u32 kJumpKind = 0x200;
    static constexpr u32 kJumpCommand = 1u << 9;
    void SetUp() override
    {
        AIMove::SetUp();
        m_aW[1]->m_Flags.SetFlags(kJumpKind);
        m_aW[2]->m_Flags.SetFlags(Waypoint::TRANSITION_END);
        WalkerSet().m_JumpInfo[0].m_JumpMapZone = InputMapZone(0, 1);
    }
    // The walker in "run", steered by the mode given; the action sees no change of mode.
    void RunIn(MovementMode* pMode, AIBaseActionMove& move)
    {
        AnimState& run = Skeletons[0].AnimStates[kRun];
        delete run.m_pMovementMode;
        run.m_pMovementMode = pMode;
        m_hWalker->InitialiseState(kRun);
        move.m_iLastMovementMode = int(m_hWalker->GetCurrMovementModeClassID());
    }
    bool Dangerous() { return GetAIAttribute(Walker(), 0); }

    aitest::InstalledCommands m_commands;
};
}

// A jump link's stages. The path's first leg is the jump, so the action enters transition mode,
// dangerous movements allowed. It turns toward the jump before it moves, then jumps with the
// jump's stick and command; in the air it waits. Landed inside the next leg it lets go of the jump
// command, leaves transition mode and walks on; landed anywhere else it searches again, the
// command still held.
TEST_F(AIForced, TheStagesOfAJumpLink)
{
    for (const bool bLanded : {true, false})
    {
        Place({1000, 0, 0});
        m_hWalker->m_qDirection = actortest::Yaw(0.0f); // facing -y, the jump (+x) on its left
        AIActionMoveToPosition move;
        move.Init(Walker(), {3000, 0, 0}, 1.0f, 500.0f, 100.0f, 0);
        SearchDone(move);
        ASSERT_NE(move.GetPath(), nullptr);
        EXPECT_TRUE(move.m_PathInfo.m_dwFlags & PathInfo::SPECIAL_KIND_200);
        ASSERT_EQ(move.m_iForcedMode, AIBaseActionMove::FORCED_REACH_TRANSITION);
        EXPECT_TRUE(Dangerous());
        move.m_iLastMovementMode = int(m_hWalker->GetCurrMovementModeClassID());

        InputState input;
        move.Animate(0.1f, input);
        EXPECT_EQ(move.m_iForcedMode, AIBaseActionMove::FORCED_REACH_TRANSITION) << "turning first";
        EXPECT_EQ(input.m_fAngle, 0.75f);
        m_hWalker->m_qDirection = actortest::Yaw(-VEK_HALF_PI);
        move.Animate(0.1f, input);
        ASSERT_EQ(move.m_iForcedMode, AIBaseActionMove::FORCED_MOVEMENT);
        EXPECT_EQ(move.m_fForcedTime, 0.0f);

        move.Animate(0.1f, input);
        EXPECT_EQ(input.m_fAngle, 0.0f);
        EXPECT_NEAR(input.m_fMagnitude, 0.9f, 1e-5f);
        EXPECT_TRUE(input.m_Down.TestFlags(kJumpCommand)) << "the jump pressed";
        RunIn(new MovementModeBallistic, move);
        move.Animate(0.1f, input);
        ASSERT_EQ(move.m_iForcedMode, AIBaseActionMove::FORCED_POST_MOVEMENT) << "in the air";
        move.Animate(0.1f, input);
        EXPECT_EQ(move.m_iForcedMode, AIBaseActionMove::FORCED_POST_MOVEMENT) << "not landed yet";

        RunIn(new MovementModeUpright, move);
        Place(bLanded ? Vector3(2000, 0, 0) : Vector3(1000, 3000, 0));
        move.Animate(0.1f, input);
        EXPECT_EQ(move.m_iForcedMode, AIBaseActionMove::FORCED_NONE) << bLanded;
        EXPECT_FALSE(Dangerous()) << bLanded;
        EXPECT_EQ(move.m_PathInfo.m_dwFlags, 0u) << bLanded;
        EXPECT_EQ(input.m_Down.TestFlags(kJumpCommand) != 0, !bLanded) << bLanded;
        EXPECT_EQ(move.m_iMode, bLanded ? AIBaseActionMove::MOVEMODE_FOLLOW_PATH : AIBaseActionMove::MOVEMODE_CALCULATE_PATH);
        EXPECT_EQ(move.GetPath() != nullptr, bLanded) << bLanded;
        m_hWalker->InitialiseState(kStand);
    }
}

// ---------------------------------------------------------------------------------------------
// Goto tasks

namespace
{
class AIGoto : public AIMove
{
protected:
    // An order from the leader to the walker.
    VarMessage Order(u32 id, std::initializer_list<Var*> params)
    {
        return VarMessage(Handle<ControlledObject>(m_hLeader.Ptr()), id, MakeArray(params), 0, 0.0f);
    }
};
}

// A magnitude of 0 puts the actor at the goal at once; a time limit of 0 at the first step; a
// negative one never, and no time is counted.
TEST_F(AIGoto, WarpsAndTimeLimits)
{
    const struct
    {
        f32 magnitude, limit;
        bool warped;
    } rows[] = {{0.0f, -1.0f, true}, {1.0f, 0.0f, true}, {1.0f, -1.0f, false}, {1.0f, 5.0f, false}};
    for (const auto& row : rows)
    {
        Place({-100, 0, 0});
        AITaskGotoPosition task;
        task.Init(Walker(), Handle<ControlledObject>(), 5, 0, Vector3(2000, 0, 0), row.magnitude, row.limit, 500.0f);
        InputState input;
        task.Animate(0.1f, input);
        const bool atGoal = (m_hWalker->Transform().Pos - Vector3(2000, 0, 0)).Length() < 1.0f;
        EXPECT_EQ(atGoal, row.warped) << row.magnitude << " " << row.limit;
        EXPECT_EQ(task.EvaluateStatus(), u8(row.warped ? AITASK_STATUS_SUCCEDED : AITASK_STATUS_WORKING));
        EXPECT_EQ(task.m_fElapsedTime, row.limit < 0.0f ? 0.0f : 0.1f);
    }
}

// The orders' forms: the long ones read their slow-down radius and may clear the queue, the short
// ones take 1000; a goto-object order naming nothing is refused.
TEST_F(AIGoto, OrdersAndTheirForms)
{
    AITaskGotoPosition position;
    ASSERT_TRUE(position.Init(Walker(), Order(0xB0002, {new VarInt(7), new VarVector3({5, 6, 0}), new VarFloat(0.5f),
                                                        new VarFloat(3.0f)})));
    EXPECT_EQ(position.m_iPriority, 7);
    EXPECT_EQ(position.m_fSlowDownRadius, 1000.0f);
    EXPECT_EQ(position.m_dwGoalRootID, 0u);
    EXPECT_EQ(position.m_fTimeLimit, 3.0f);
    EXPECT_EQ(position.m_hTaskOrigin.Ptr(), m_hLeader.Ptr());
    ASSERT_TRUE(position.Init(Walker(), Order(0xB0008, {new VarInt(7), new VarVector3({5, 6, 0}), new VarFloat(0.5f),
                                                        new VarFloat(3.0f), new VarFloat(400.0f), new VarInt(6),
                                                        new VarBool(false)})));
    EXPECT_EQ(position.m_fSlowDownRadius, 400.0f);
    EXPECT_EQ(position.m_dwGoalRootID, 10000u);
    EXPECT_EQ(position.m_vTarget.y, 6.0f);

    AITaskGotoObject object;
    auto* nothing = new VarHandle;
    EXPECT_FALSE(object.Init(Walker(), Order(0xB0006, {new VarInt(7), nothing, new VarFloat(1.0f), new VarFloat(-1.0f),
                                                       new VarFloat(400.0f), new VarInt(6), new VarBool(true)})));
    auto* leader = new VarHandle;
    leader->m_hBT = m_hLeader;
    EXPECT_TRUE(object.Init(Walker(), Order(0xB0003, {new VarInt(7), leader, new VarFloat(1.0f), new VarFloat(-1.0f)})));
    EXPECT_EQ(object.m_hTarget.Ptr(), m_hLeader.Ptr());
    EXPECT_EQ(object.m_fSlowDownRadius, 1000.0f);
}

// A goal the search cannot reach fails the task, so the one who ordered it hears of the failure.
TEST_F(AIGoto, AnUnreachableGoalFailsTheTask)
{
    Place({-100, 0, 0});
    AITaskGotoPosition task;
    task.Init(Walker(), Handle<ControlledObject>(m_hLeader.Ptr()), 5, 0, Vector3(0, 4500, 0), 1.0f, -1.0f, 500.0f);
    u8 status = AITASK_STATUS_WORKING;
    for (int i = 0; i < 100 && status == AITASK_STATUS_WORKING; ++i)
        status = task.EvaluateStatus();
    EXPECT_EQ(status, AITASK_STATUS_FAILING);
}

// Both sides of gate 151: the slow-down radius and the goal's root.
TEST_F(AIGoto, RecordsAtTheirGate)
{
    for (const u16 v : {u16(150), u16(151)})
    {
        const u16 archive[] = {v, 0};
        AITaskGotoPosition saved;
        saved.Init(Walker(), Handle<ControlledObject>(), 5, 77, Vector3(1, 2, 3), 0.5f, 4.0f, 300.0f);
        saved.m_fElapsedTime = 1.5f;
        const Bytes bytes = WriteRecord([&](Archive& ar) { saved.Serialize(ar); }, archive);
        AITaskGotoPosition read;
        ASSERT_TRUE(ReadRecord(bytes, {Walker().Ptr()}, [&](Archive& ar) { read.Serialize(ar); }, archive)) << v;
        EXPECT_EQ(read.m_fElapsedTime, 1.5f);
        EXPECT_EQ(read.m_fTimeLimit, 4.0f);
        EXPECT_EQ(read.m_vTarget.z, 3.0f);
        EXPECT_EQ(read.m_fSlowDownRadius, v < 151 ? 1000.0f : 300.0f) << v;
        EXPECT_EQ(read.m_dwGoalRootID, v < 151 ? 0u : 77u) << v;
    }
}

// ---------------------------------------------------------------------------------------------
// The follow-leader task

namespace
{
class AIFollow : public AIGoto
{
protected:
    void SetUp() override
    {
        AIGoto::SetUp();
        m_hGroup = BaseController::Construct<GroupLeaderController>();
        m_hGroup->Init(Handle<ControlledObject>(m_hLeader.Ptr()));
    }
    void TearDown() override
    {
        m_hGroup->Destroy();
        m_hGroup = Handle<GroupLeaderController>();
        AIGoto::TearDown();
    }
    void Join()
    {
        Handle<GroupMemberController> member = BaseController::Construct<GroupMemberController>();
        member->Init(Handle<ControlledObject>(m_hWalker.Ptr()), m_hGroup);
    }
    void MoveLeader(const Vector3& to)
    {
        m_hLeader->SetBasePosition(to);
        m_hLeader->ForceValidate();
    }
    // Steps the task until its walk has ended or n steps have passed.
    void Step(AITaskFollowLeader& task, int n)
    {
        InputState input;
        for (int i = 0; i < n && task.m_iMode == AITaskFollowLeader::FOLLOW; ++i)
            task.Animate(0.1f, input);
    }

    Handle<GroupLeaderController> m_hGroup;
};
}

// The group order: refused outside a group; with only the priority it walks at 1.0; in a group
// without a leader it has nothing to walk to and fails at its first evaluation.
TEST_F(AIFollow, TheGroupOrder)
{
    AITaskFollowLeader refused;
    EXPECT_FALSE(refused.Init(Walker(), Order(0xB0009, {new VarInt(3)})));
    Join();
    AITaskFollowLeader task;
    ASSERT_TRUE(task.Init(Walker(), Order(0xB0009, {new VarInt(3)})));
    EXPECT_EQ(task.m_fMagnitude, 1.0f);
    EXPECT_EQ(task.m_hLeader.Ptr(), m_hLeader.Ptr());
    EXPECT_EQ(task.EvaluateStatus(), AITASK_STATUS_WORKING);
    ASSERT_TRUE(task.Init(Walker(), Order(0xB0009, {new VarInt(3), new VarFloat(0.5f)})));
    EXPECT_EQ(task.m_fMagnitude, 0.5f);

    m_hGroup->m_hOwner = Handle<ControlledObject>(); // a group whose leader has gone
    AITaskFollowLeader leaderless;
    ASSERT_TRUE(leaderless.Init(Walker(), Order(0xB0009, {new VarInt(3)})));
    EXPECT_EQ(leaderless.EvaluateStatus(), AITASK_STATUS_FAILING);
    m_hGroup->m_hOwner = Handle<ControlledObject>(m_hLeader.Ptr());
}

// The follower walks to the leader and waits facing it; a step toward it keeps it waiting, a walk
// away sets it walking again.
TEST_F(AIFollow, WalkWaitAndWalkAgain)
{
    Place({1000, 0, 0});
    MoveLeader({1200, 0, 0});
    AITaskFollowLeader task;
    task.Init(Walker(), Handle<ControlledObject>(m_hLeader.Ptr()), 3, Leader(), 1.0f);
    ASSERT_NE(dynamic_cast<AIActionMoveToObject*>(task.m_pAction), nullptr);
    Step(task, 100);
    ASSERT_EQ(task.m_iMode, AITaskFollowLeader::WAIT);
    EXPECT_NE(dynamic_cast<AIActionFace*>(task.m_pAction), nullptr);
    const f32 gap = task.m_fArrivalGap;
    EXPECT_NEAR(gap, 200.0f, 50.0f);
    InputState input;
    MoveLeader({1150, 0, 0});
    task.Animate(0.1f, input);
    EXPECT_EQ(task.m_iMode, AITaskFollowLeader::WAIT);
    MoveLeader({1400, 0, 0});
    task.Animate(0.1f, input);
    EXPECT_EQ(task.m_iMode, AITaskFollowLeader::FOLLOW);
}

// Both sides of gate 176: the arrival gap.
TEST_F(AIFollow, RecordAtItsGate)
{
    for (const u16 v : {u16(175), u16(176)})
    {
        const u16 archive[] = {v, 0};
        AITaskFollowLeader saved;
        saved.Init(Walker(), Handle<ControlledObject>(), 3, Leader(), 0.8f);
        saved.m_fArrivalGap = 120.0f;
        saved.m_vGoal = Vector3(1, 2, 3);
        delete saved.m_pAction;
        saved.m_pAction = nullptr;
        const Bytes bytes = WriteRecord([&](Archive& ar) { saved.Serialize(ar); }, archive);
        AITaskFollowLeader read;
        ASSERT_TRUE(ReadRecord(bytes, {Walker().Ptr(), m_hLeader.Ptr()}, [&](Archive& ar) { read.Serialize(ar); },
                               archive))
            << v;
        EXPECT_EQ(read.m_hLeader.Ptr(), m_hLeader.Ptr());
        EXPECT_EQ(read.m_fMagnitude, 0.8f);
        EXPECT_EQ(read.m_vGoal.y, 2.0f);
        EXPECT_EQ(read.m_fArrivalGap, v < 176 ? 0.0f : 120.0f) << v;
    }
}
