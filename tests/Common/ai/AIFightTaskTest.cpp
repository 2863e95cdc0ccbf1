// The fight, defend, run-away and investigate tasks on the fight tests' line of waypoints: the
// fight task's modes at its radius and the hysteresis beyond it, the walk back into the path, an
// ordered fight's opponent as the senses' target; the defender's guard and the attacker it takes
// on; run-away plans three hops from the threat; the records with their load mends.
#include "Common/ai/AIActionMove.h"
#include "Common/ai/AITaskDefend.h"
#include "Common/ai/AITaskFight.h"
#include "Common/ai/AITaskIdle.h"
#include "Common/ai/AITaskRunAway.h"
#include "Common/ai/AIUtils.h"
#include "tests/Common/ai/AIFightTestSupport.h"
#include "tests/Common/object/VarTestSupport.h"

using namespace fighttest;

namespace
{
class AIFightTasks : public AIFightWorld
{
protected:
    void Frame(AITask& task, f32 dt = 0.1f)
    {
        task.EvaluateStatus();
        task.Animate(dt, Pad());
    }
    // The opponent that far along x from the walker at the origin (the anchors' horizontal gap).
    void OpponentAt(f32 x)
    {
        Place({0, 0, 0});
        PlaceOpponent({x, 0, 0});
        ASSERT_FLOAT_EQ(CalcNearestDist(Walker(), Opponent(), AIUtils_Dim_Horiz), x);
    }
    Handle<ControlledObject> Origin() { return Handle<ControlledObject>(m_hOpponent.Ptr()); }
};
}

// The fight starts at the fight radius (600) and goes on to 1.1 times it: at 650 it stays, at 661
// the actor chases again. Every mode change brings the mode's action.
TEST_F(AIFightTasks, TheFightGoesOnUpToATenthBeyondItsRadius)
{
    GiveFightBrain({AITask::CLASS_AITASK_FIGHT});
    OpponentAt(400.0f);
    AITaskFight task;
    task.Init(Walker(), Origin(), 5, Opponent());
    EXPECT_EQ(task.m_fFightRadius, 600.0f);
    EXPECT_EQ(task.m_iMode, AITaskFight::CHASE);
    Frame(task);
    EXPECT_EQ(task.m_iMode, AITaskFight::FIGHT);
    ASSERT_NE(task.m_pAction, nullptr);
    EXPECT_EQ(task.m_pAction->GetClassID(), AIAction::CLASS_AIACTION_FIGHT);
    const struct
    {
        f32 at;
        u8 mode;
    } rows[] = {{650.0f, AITaskFight::FIGHT}, {661.0f, AITaskFight::CHASE}, {600.0f, AITaskFight::FIGHT}};
    for (const auto& row : rows)
    {
        OpponentAt(row.at);
        Frame(task);
        EXPECT_EQ(task.m_iMode, row.mode) << row.at;
        EXPECT_EQ(task.m_pAction->GetClassID(), row.mode == AITaskFight::FIGHT ? AIAction::CLASS_AIACTION_FIGHT
                                                                                : AIAction::CLASS_AIACTION_MOVETOOBJECT);
    }
    EXPECT_EQ(task.EvaluateStatus(), AITASK_STATUS_WORKING);
}

// Without a fight brain for the fight task the task fails on reaching the radius; without an
// opponent it fails at once; an opponent no path reaches fails it at its first frame.
TEST_F(AIFightTasks, ItFailsWithoutBrainOpponentOrPath)
{
    OpponentAt(400.0f);
    AITaskFight noBrain;
    noBrain.Init(Walker(), Origin(), 5, Opponent());
    Frame(noBrain);
    EXPECT_EQ(noBrain.m_iMode, AITASK_MODE_FAIL);
    EXPECT_EQ(noBrain.EvaluateStatus(), AITASK_STATUS_FAILING);
    EXPECT_EQ(noBrain.m_pAction, nullptr);

    AITaskFight noOpponent;
    noOpponent.Init(Walker(), Origin(), 5, Handle<Actor>());
    EXPECT_EQ(noOpponent.EvaluateStatus(), AITASK_STATUS_FAILING);

    PlaceOpponent({0, 40000, 0});
    AITaskFight unreachable;
    unreachable.Init(Walker(), Origin(), 5, Opponent());
    Frame(unreachable);
    EXPECT_EQ(unreachable.EvaluateStatus(), AITASK_STATUS_FAILING);
}

// The actor off the path while chasing walks back to its nearest point inside it, and chases again
// as soon as it stands inside.
TEST_F(AIFightTasks, OffThePathTheActorWalksBackFirst)
{
    PlaceOpponent({5000, 0, 0});
    Place({2000, 300, 0});
    AITaskFight task;
    task.Init(Walker(), Origin(), 5, Opponent());
    Frame(task);
    ASSERT_EQ(task.m_iMode, AITaskFight::RETURN_TO_PATH);
    ASSERT_NE(task.m_pAction, nullptr);
    EXPECT_EQ(task.m_pAction->GetClassID(), AIAction::CLASS_AIACTION_MOVETOPOSITION);
    const Vector3 goal = static_cast<AIActionMoveToPosition*>(task.m_pAction)->m_vTarget;
    EXPECT_LT(goal.y, 300.0f);
    Frame(task);
    EXPECT_EQ(task.m_iMode, AITaskFight::RETURN_TO_PATH);
    Place({2000, 0, 0});
    Frame(task);
    EXPECT_EQ(task.m_iMode, AITaskFight::CHASE);
}

// Just behind the start of the path, outside the first waypoint's sphere and a step beside the
// line of the legs: the walk back goes to a point inside the path, beyond the walk's success
// radius, so that it does not end where it began (and the chase is not given up at once, over and
// over, with the actor never moving). An actor stepping there from inside the path is off it while
// the step is under way (the anchor it leads to lies outside): its walk back goes to its own place,
// inside, and ends; once the step has landed the walk back leads inside as from standing there.
TEST_F(AIFightTasks, JustBehindThePathTheWalkBackLeadsInsideIt)
{
    const Vector3 kBehind(-205, 14, 0);
    constexpr int kLands = 5; // the frame the step lands in
    const struct
    {
        const char* how;
        Vector3 from; // the anchor stood on while stepping to kBehind
    } rows[] = {{"standing there", kBehind}, {"stepping there from inside", {-150, 14, 0}}};
    for (const auto& row : rows)
    {
        PlaceOpponent({3000, 0, 0});
        PlaceAnchors(row.from, kBehind);
        AITaskFight task;
        task.Init(Walker(), Origin(), 5, Opponent());
        for (int frame = 0; frame < kLands + 10; ++frame)
        {
            if (frame == kLands)
                PlaceAnchors(kBehind, kBehind);
            Frame(task);
            const bool bStepping = frame < kLands && !Same(row.from, kBehind);
            if (bStepping && task.m_iMode == AITaskFight::CHASE)
                continue; // the walk to its own place has ended
            ASSERT_EQ(task.m_iMode, AITaskFight::RETURN_TO_PATH) << row.how << ", frame " << frame;
            const Vector3 goal = static_cast<AIActionMoveToPosition*>(task.m_pAction)->m_vTarget;
            const f32 distance = (goal - Walker()->GetActiveAnchorPos()).Length();
            EXPECT_LT((goal - m_aW[0]->GetPosition()).Length(), m_aW[0]->m_fRadius) << row.how << ", frame " << frame;
            if (bStepping)
            {
                EXPECT_LT(distance, GetSuccessRadius(Walker())) << row.how << ", frame " << frame;
            }
            else
            {
                EXPECT_GT(distance, GetSuccessRadius(Walker())) << row.how << ", frame " << frame;
            }
        }
    }
}

// A fight ordered by another actor names its opponent by GUID; the task's opponent is then the
// senses' target whatever they know.
TEST_F(AIFightTasks, AnOrderedFightsOpponentIsTheSensesTarget)
{
    m_hOpponent->m_GUID.Set(0xF1, 2, 3, 4);
    auto* pGUID = new VarGUID;
    pGUID->m_GUID = m_hOpponent->m_GUID;
    Var* result = nullptr;
    m_hWalker->MessageSend(Origin(), AITaskFight::MSG_ORDER, MakeArray({new VarInt(5), pGUID}), result, false);
    delete result;
    m_hAI->Animate(0.1f);
    ASSERT_EQ(m_hAI->GetCurrentTaskID(), AITask::CLASS_AITASK_FIGHT);
    const auto& task = static_cast<const AITaskFight&>(*m_hAI->m_pTask);
    EXPECT_TRUE(task.m_hOpponent == Opponent());
    EXPECT_TRUE(task.GetOpponent() == Handle<Entity>(Opponent()));
    bool changed = false;
    m_hAI->GetSenses()->DetermineCurrentTarget(changed);
    EXPECT_TRUE(m_hAI->GetSenses()->GetTarget() == Handle<Entity>(Opponent()));
}

// The record holds the mode and the opponent. At fixup the radius is taken again and the mode
// entered afresh; a walk to a point of the path, whose point is not stored, chases instead.
TEST_F(AIFightTasks, RecordAndFixup)
{
    GiveFightBrain({AITask::CLASS_AITASK_FIGHT});
    Identify({m_hWalker.Ptr(), m_hOpponent.Ptr()});
    OpponentAt(400.0f);
    const struct
    {
        u8 saved, fixed;
        int action;
    } rows[] = {
        {AITaskFight::FIGHT, AITaskFight::FIGHT, AIAction::CLASS_AIACTION_FIGHT},
        {AITaskFight::CHASE, AITaskFight::CHASE, AIAction::CLASS_AIACTION_MOVETOOBJECT},
        {AITaskFight::RETURN_TO_PATH, AITaskFight::CHASE, AIAction::CLASS_AIACTION_MOVETOOBJECT},
        {AITaskFight::GOTO_PATH_POINT, AITaskFight::CHASE, AIAction::CLASS_AIACTION_MOVETOOBJECT},
    };
    for (const auto& row : rows)
    {
        AITaskFight saved;
        saved.Init(Walker(), Origin(), 5, Opponent());
        const Vector3 point(100, 0, 0);
        saved.SetMode(row.saved, &point);
        const Bytes bytes = WriteRecord([&](Archive& ar) { saved.Serialize(ar); });
        AITaskFight read;
        ASSERT_TRUE(ReadTask(bytes, {m_hWalker.Ptr(), m_hOpponent.Ptr()}, read));
        EXPECT_EQ(read.m_iMode, row.fixed) << int(row.saved);
        EXPECT_EQ(read.m_fFightRadius, 600.0f);
        EXPECT_TRUE(read.m_hOpponent == Opponent());
        ASSERT_NE(read.m_pAction, nullptr);
        EXPECT_EQ(read.m_pAction->GetClassID(), row.action);
    }
}

// ---------------------------------------------------------------------------------------------
// Defend

namespace
{
// The defended actor 300 behind the walker; the opponent is the senses' target, seen.
class AIDefend : public AIFightTasks
{
protected:
    void SetUp() override
    {
        AIFightTasks::SetUp();
        GiveFightBrain({AITask::CLASS_AITASK_DEFEND});
        m_hDefended = m_pWorld->AddFighter({-300, 0, 0}, 0.0f, kStand, 1);
        AISenses& senses = *m_hAI->GetSenses();
        senses.m_hTarget = Handle<Entity>(Opponent());
        KnownObjectInfo* pKnown = senses.m_aKnownObjects.Append();
        pKnown->m_wFlags = KnownObjectInfo::VISIBLE;
        pKnown->m_hEntity = Handle<Entity>(Opponent());
    }
    void TearDown() override
    {
        m_hDefended = Handle<Fighter>();
        AIFightTasks::TearDown();
    }
    Handle<Actor> Defended() { return Handle<Actor>(m_hDefended.Ptr()); }

    Handle<Fighter> m_hDefended;
};
}

// Guarding within 1.2 x the fight range (720) of the defended actor; beyond it, back to it. A seen
// target within 1200 of the defended actor and less than 300 above or below the defender becomes
// the attacker: fought at once within the fight range, walked to otherwise.
TEST_F(AIDefend, TheGuardTakesOnNearTargetsOnly)
{
    const struct
    {
        Vector3 opponent;
        bool visible;
        u8 mode;
    } rows[] = {
        {{800, 0, 0}, true, AITaskDefend::GOTO_ATTACKER},   // 1100 from the defended actor
        {{1000, 0, 0}, true, AITaskDefend::GUARD},          // 1300
        {{200, 0, 250}, true, AITaskDefend::FIGHT},         // close, 250 above
        {{200, 0, 350}, true, AITaskDefend::GUARD},         // close, 350 above
        {{200, 0, 0}, false, AITaskDefend::GUARD},          // not seen at the last scan
    };
    for (const auto& row : rows)
    {
        PlaceOpponent(row.opponent);
        m_hAI->GetSenses()->m_aKnownObjects[0].m_wFlags = row.visible ? KnownObjectInfo::VISIBLE : 0;
        AITaskDefend task;
        task.Init(Walker(), Origin(), 5, Defended());
        EXPECT_EQ(task.m_iMode, AITaskDefend::GOTO_DEFENDED);
        task.SetMode(AITaskDefend::GUARD);
        Frame(task);
        EXPECT_EQ(task.m_iMode, row.mode) << row.opponent.x << " " << row.opponent.z;
    }
    PlaceOpponent({5000, 0, 0});
    AITaskDefend task;
    task.Init(Walker(), Origin(), 5, Defended());
    task.SetMode(AITaskDefend::GUARD);
    Place({-300 + 719, 0, 0});
    Frame(task);
    EXPECT_EQ(task.m_iMode, AITaskDefend::GUARD);
    Place({-300 + 721, 0, 0});
    Frame(task);
    EXPECT_EQ(task.m_iMode, AITaskDefend::GOTO_DEFENDED);
}

// During the fight an attacker that moves 1250 from the defended actor sends the defender back:
// the fight action ends. Without the defended actor the task fails.
TEST_F(AIDefend, TheFightEndsWhenItLeavesTheDefendedActor)
{
    PlaceOpponent({200, 0, 0});
    AITaskDefend task;
    task.Init(Walker(), Origin(), 5, Defended());
    task.SetMode(AITaskDefend::GUARD);
    Frame(task);
    ASSERT_EQ(task.m_iMode, AITaskDefend::FIGHT);
    EXPECT_EQ(task.m_pAction->GetClassID(), AIAction::CLASS_AIACTION_FIGHT);
    EXPECT_TRUE(GetAIAttribute(Walker(), AIActionFight::kFightingAttribute));
    PlaceOpponent({700, 0, 0});
    Frame(task);
    EXPECT_EQ(task.m_iMode, AITaskDefend::FIGHT);
    PlaceOpponent({-300 + 1250, 0, 0});
    Frame(task);
    EXPECT_EQ(task.m_iMode, AITaskDefend::GOTO_DEFENDED);
    EXPECT_FALSE(GetAIAttribute(Walker(), AIActionFight::kFightingAttribute));

    Identify({m_hWalker.Ptr(), m_hOpponent.Ptr(), m_hDefended.Ptr()});
    task.m_hAttacker = Opponent();
    const Bytes bytes = WriteRecord([&](Archive& ar) { task.Serialize(ar); });
    AITaskDefend read;
    ASSERT_TRUE(ReadTask(bytes, {m_hWalker.Ptr(), m_hOpponent.Ptr(), m_hDefended.Ptr()}, read));
    EXPECT_EQ(read.m_iMode, AITaskDefend::GOTO_DEFENDED);
    EXPECT_TRUE(read.m_hDefended == Defended());
    EXPECT_TRUE(read.m_hAttacker == Opponent());
    ASSERT_NE(read.m_pAction, nullptr);

    m_hDefended->Destroy();
    Frame(read);
    EXPECT_EQ(read.EvaluateStatus(), AITASK_STATUS_FAILING);
}

// ---------------------------------------------------------------------------------------------
// Run away and investigate

// From the waypoint near the owner on its side of the threat, three hops each to the last
// neighbour farther from the threat; an owner as far from that waypoint as the threat starts
// there too. A threat 1000 away ends the
// task at once; no waypoints near the owner fail it; no threat refuses it.
TEST_F(AIFightTasks, RunningAwayThreeHopsAtATime)
{
    const struct
    {
        f32 owner, threat;
        int goal;
    } rows[] = {{3000, 2600, 6}, {3000, 3900, 0}, {3100, 2900, 6}};
    for (const auto& row : rows)
    {
        Place({row.owner, 0, 0});
        PlaceOpponent({row.threat, 0, 0});
        AITaskRunAway task;
        ASSERT_TRUE(task.Init(Walker(), Origin(), 5, Opponent()));
        EXPECT_EQ(task.m_iMode, AITaskRunAway::RUN);
        ASSERT_NE(task.m_pAction, nullptr);
        EXPECT_EQ(static_cast<AIActionMoveToObject*>(task.m_pAction)->m_hTarget.Ptr(), m_aW[size_t(row.goal)].Ptr())
            << row.owner << " " << row.threat;
        Frame(task);
        EXPECT_EQ(task.EvaluateStatus(), AITASK_STATUS_WORKING);
    }
    OpponentAt(1000.0f);
    AITaskRunAway safe;
    ASSERT_TRUE(safe.Init(Walker(), Origin(), 5, Opponent()));
    Frame(safe);
    EXPECT_EQ(safe.EvaluateStatus(), AITASK_STATUS_SUCCEDED);
    EXPECT_EQ(safe.m_pAction, nullptr);

    Place({0, 40000, 0});
    AITaskRunAway stranded;
    ASSERT_TRUE(stranded.Init(Walker(), Origin(), 5, Opponent()));
    EXPECT_EQ(stranded.EvaluateStatus(), AITASK_STATUS_FAILING);
    AITaskRunAway refused;
    EXPECT_FALSE(refused.Init(Walker(), Origin(), 5, Handle<Actor>()));
}

// A run-away task read back has lost its threat: it fails at its first evaluation. The investigate
// task idles and stays WORKING, read back too.
TEST_F(AIFightTasks, RecordsOfRunAwayAndInvestigate)
{
    Identify({m_hWalker.Ptr(), m_hOpponent.Ptr()});
    Place({3000, 0, 0});
    PlaceOpponent({2600, 0, 0});
    AITaskRunAway task;
    ASSERT_TRUE(task.Init(Walker(), Origin(), 5, Opponent()));
    const Bytes bytes = WriteRecord([&](Archive& ar) { task.Serialize(ar); });
    AITaskRunAway read;
    ASSERT_TRUE(ReadTask(bytes, {m_hWalker.Ptr(), m_hOpponent.Ptr()}, read));
    EXPECT_EQ(read.EvaluateStatus(), AITASK_STATUS_FAILING);

    AITaskInvestigate investigate;
    investigate.Init(Walker(), Origin(), 2);
    ASSERT_NE(investigate.m_pAction, nullptr);
    EXPECT_EQ(investigate.m_pAction->GetClassID(), AIAction::CLASS_AIACTION_IDLE);
    Pad().Initialise(0.0f);
    Frame(investigate);
    EXPECT_EQ(investigate.EvaluateStatus(), AITASK_STATUS_WORKING);
    EXPECT_TRUE(Pad().m_Down.TestFlags(INPUT_DEAD_STICK));
    const Bytes stored = WriteRecord([&](Archive& ar) { investigate.Serialize(ar); });
    std::unique_ptr<AITask> back(AITask::Create(AITask::CLASS_AITASK_INVESTIGATE));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(ReadRecord(stored, {m_hWalker.Ptr(), m_hOpponent.Ptr()}, [&](Archive& ar) { back->Serialize(ar); }));
    EXPECT_EQ(back->EvaluateStatus(), AITASK_STATUS_WORKING);
    EXPECT_EQ(back->m_iPriority, 2);
}
