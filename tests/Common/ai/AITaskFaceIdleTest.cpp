// The face task and its action (the tolerance, the stick's strength), the idle task (its timing
// and its brain) and the controller's idling from its first frame.
#include <cmath>

#include "Common/ai/AITaskFace.h"
#include "Common/ai/AITaskIdle.h"
#include "Common/math/MathFunctions.h"
#include "tests/Common/ai/AIBrainTestSupport.h"

using namespace aitest;

namespace
{
constexpr u32 kFaceOrder = 0xB0001;
constexpr u32 kIdleOrder = 0xB0012;

class AITasks : public AIBrains
{
public:
    // Actor i at bearing b from the companion (which faces -y), 500 away; straight behind exactly.
    void AtBearing(int i, f32 b)
    {
        const f32 x = -500.0f * std::sin(b);
        Place(i, Vector3(std::fabs(x) < 1e-3f ? 0.0f : x, -500.0f * std::cos(b), 0.0f));
    }
};
}

// The stick toward a target at each bearing: dead within 0.04 pi either side (command 0 let go),
// else a quarter turn toward it, 0.4 just outside the tolerance up to 1.0 straight behind.
TEST_F(AITasks, FacingSteersByTheBearing)
{
    const f32 tol = AIActionFace::kTolerance;
    const struct
    {
        f32 bearing;
        bool facing;
        f32 angle, magnitude;
    } rows[] = {
        {VEK_PI, false, 0.25f, 1.0f},
        {0.1f, true, 0.0f, 0.0f},
        {2 * VEK_PI - 0.1f, true, 0.0f, 0.0f},
        {tol + 0.01f, false, 0.25f, 0.4f + 0.6f * (tol + 0.01f) / VEK_PI},
        {VEK_PI / 2, false, 0.25f, 0.7f},
        {3 * VEK_PI / 2, false, 0.75f, 0.7f},
        {2 * VEK_PI - tol - 0.01f, false, 0.75f, 0.4f + 0.6f * (tol + 0.01f) / VEK_PI},
    };
    for (const auto& row : rows)
    {
        AtBearing(A, row.bearing);
        AIActionFace face;
        face.Init(Me(), Handle<BaseTarget>(m_ahActor[A].Ptr()));
        InputState input;
        input.m_fAngle = 0.6f;
        input.m_fMagnitude = 0.3f;
        input.m_Down.SetFlags(0x1);
        face.Animate(0.1f, input);
        EXPECT_EQ(face.EvaluateStatus(), u8(row.facing ? AIACTION_STATUS_SUCCEDED : AIACTION_STATUS_WORKING))
            << row.bearing;
        EXPECT_FLOAT_EQ(input.m_fAngle, row.angle) << row.bearing;
        EXPECT_NEAR(input.m_fMagnitude, row.magnitude, 1e-3f) << row.bearing;
        EXPECT_EQ(input.m_Down.TestFlags(INPUT_DEAD_STICK) != 0, row.facing) << row.bearing;
        EXPECT_EQ(input.m_Down.TestFlags(0x1) != 0, !row.facing) << row.bearing;
    }
}

// A face order turns the companion until it faces the object and succeeds; one whose handle names
// nothing is refused; the task fails when its target is gone.
TEST_F(AITasks, TheFaceTask)
{
    AIJournal().clear();
    AtBearing(A, VEK_PI / 2);
    Send(A, kFaceOrder, MakeArray({new VarInt(5), new VarHandle}));
    Step(1.0f);
    EXPECT_EQ(m_hAI->GetCurrentTaskID(), AITask::CLASS_AITASK_IDLE) << "refused";
    auto* pObject = new VarHandle;
    pObject->m_hBT = m_ahActor[A];
    Send(A, kFaceOrder, MakeArray({new VarInt(5), pObject}));
    Step(1.1f);
    ASSERT_EQ(m_hAI->GetCurrentTaskID(), AITask::CLASS_AITASK_FACE);
    EXPECT_EQ(m_hAI->m_Input.m_fAngle, 0.25f);
    AtBearing(A, 0.05f); // as if turned
    Step(1.2f);
    Step(1.3f);
    EXPECT_NE(std::find(AIJournal().begin(), AIJournal().end(), "A: succeeded 2"), AIJournal().end());
    EXPECT_EQ(m_hAI->GetCurrentTaskID(), AITask::CLASS_AITASK_IDLE);

    AITaskFace gone;
    gone.Init(Me(), Handle<ControlledObject>(m_ahActor[B].Ptr()), 5, Handle<BaseObject>(m_ahActor[B].Ptr()));
    EXPECT_EQ(gone.EvaluateStatus(), u8(AITASK_STATUS_WORKING));
    m_ahActor[B]->Destroy();
    EXPECT_EQ(gone.EvaluateStatus(), u8(AITASK_STATUS_FAILING));
}

// A controller without orders idles from its first frame; an idle order of 2.5 s succeeds in the
// frame in which 2.5 s have passed, one of 0 never ends by itself.
TEST_F(AITasks, IdleTiming)
{
    Step(0.0f);
    EXPECT_EQ(m_hAI->GetCurrentTaskID(), AITask::CLASS_AITASK_IDLE);
    AIJournal().clear();
    Send(A, kIdleOrder, MakeArray({new VarInt(5), new VarFloat(2.5f)}));
    for (int i = 1; i <= 6; ++i)
        Step(f32(i) * 0.5f, 0.5f);
    // Made current at the first step; 0.5 s of AI time a step: 2.5 s passed at the sixth.
    EXPECT_EQ(std::count(AIJournal().begin(), AIJournal().end(), "A: working 1"), 5);
    EXPECT_EQ(std::count(AIJournal().begin(), AIJournal().end(), "A: succeeded 1"), 1);

    AITaskIdle endless;
    endless.Initialise(Me(), Handle<ControlledObject>(m_ahActor[A].Ptr()), 5, 0.0f);
    InputState input;
    for (int i = 0; i < 100; ++i)
        endless.Animate(10.0f, input);
    EXPECT_EQ(endless.m_aiStatus, u8(AITASK_STATUS_WORKING));
}

// The idle task runs the controller's idle brain (exclusive, priority 0) and hands it its
// messages; a controller without one idles without brain.
TEST_F(AITasks, TheIdleBrain)
{
    Step(0.0f);
    auto* pIdle = static_cast<AITaskIdle*>(m_hAI->m_pTask);
    ASSERT_EQ(pIdle->GetClassID(), AITask::CLASS_AITASK_IDLE);
    EXPECT_TRUE(pIdle->m_hBrain.IsNull());

    const ResourceHandle res = BrainRes("idle", {{0, 0, 1, 0, kOutA}});
    Input(res, 0, kStimulus, AILIntegrator::MSG_ADD, new VarFloat(100));
    AITaskBrainRes* pEntry = m_hAI->m_aTaskBrainRes.Append();
    pEntry->m_iTaskClassID = AITask::CLASS_AITASK_IDLE;
    pEntry->m_hBrainRes = res;
    AITaskIdle idle;
    idle.Initialise(Me(), Handle<ControlledObject>(m_ahActor[A].Ptr()), 5, 0.0f);
    idle.Startup();
    ASSERT_TRUE(idle.m_hBrain.IsValid());
    EXPECT_EQ(idle.m_hBrain->m_bExclusive, 1);
    Var* result = nullptr;
    idle.MessageProc(Msg(kStimulus), result);
    InputState input;
    idle.Animate(0.1f, input);
    EXPECT_EQ(Posted(), std::vector<u32>{kOutA});
}
