// The leaky integrators: their timelines, the integrator commands, the inputs run through the
// actor's AI controller (nested runs and the statics of a run), the answer of 0x160009 and the
// placeholders of an output.
#include "tests/Common/ai/AIBrainTestSupport.h"

using namespace aitest;

// Steps of a brain of one integrator: when it fires (posts its output) and its value after.
TEST_F(AIBrains, IntegratorTimelines)
{
    const struct
    {
        const char* what;
        f32 decay, initial, refractory;
        std::vector<f32> steps;
        std::vector<bool> fires;
        f32 value, deaf;
    } rows[] = {
        {"100 leaks below 100 first", 100, 100, 0, {0.1f}, {false}, 90, 0},
        {"far enough above 100", 100, 111, 0, {0.1f}, {true}, 0, 0},
        {"deaf for its refractory time, not leaking", 50, 200, 0.25f, {0.1f, 0.1f, 0.1f, 0.1f},
         {true, false, false, false}, 0, 0},
        {"a negative decay grows", -500, 0, 1, {0.1f, 0.1f, 0.1f}, {false, true, false}, 0, 0.9f},
        {"never below 0", 1000, 10, 0, {0.1f}, {false}, 0, 0},
    };
    for (const auto& row : rows)
    {
        const Handle<AIBrain> brain = Make(BrainRes(Name(row.what), {{row.decay, row.initial, row.refractory, 0, kOutA}}));
        ASSERT_TRUE(brain.IsValid()) << row.what;
        for (size_t i = 0; i < row.steps.size(); ++i)
        {
            brain->Animate(row.steps[i]);
            EXPECT_EQ(Posted() == std::vector<u32>{kOutA}, row.fires[i]) << row.what << " step " << i;
        }
        EXPECT_NEAR(brain->m_aIntegrators[0].m_fValue, row.value, 1e-4f) << row.what;
        EXPECT_NEAR(brain->m_aIntegrators[0].m_fRefractory, row.deaf, 1e-4f) << row.what;
        brain->Destroy();
    }
}

// Each command on an integrator of value 50 and decay 10, hearing and deaf.
TEST_F(AIBrains, IntegratorCommands)
{
    TheScene().m_fMicrostepInterval = 0.02f;
    const struct
    {
        u32 id;
        Var* param;
        f32 deaf, value, decay;
        u8 fireEnabled;
    } rows[] = {
        {AILIntegrator::MSG_ADD_PER_SECOND, new VarFloat(100), 0, 52, 10, 1},
        {AILIntegrator::MSG_ADD_PER_SECOND, new VarFloat(100), 1, 50, 10, 1},
        {AILIntegrator::MSG_ADD, new VarFloat(1000), 0, 1050, 10, 1},
        {AILIntegrator::MSG_ADD, new VarFloat(1000), 1, 50, 10, 1},
        {AILIntegrator::MSG_ADD, new VarFloat(-80), 0, -30, 10, 1},
        {AILIntegrator::MSG_NEGATE_DECAY, nullptr, 1, 50, -10, 1},
        {AILIntegrator::MSG_GROW, nullptr, 0, 50, -10, 1},
        {AILIntegrator::MSG_LEAK, nullptr, 0, 50, 10, 1},
        {AILIntegrator::MSG_DISABLE_FIRING, nullptr, 0, 50, 10, 0},
        {AILIntegrator::MSG_ENABLE_FIRING, nullptr, 0, 50, 10, 1},
        {AILIntegrator::MSG_RESTART, nullptr, 1, 7, 3, 1},
    };
    const ResourceHandle res = BrainRes("commands", {{3, 7}});
    const Handle<AIBrain> brain = Make(res);
    AILIntegrator& lint = brain->m_aIntegrators[0];
    for (const auto& row : rows)
    {
        lint.m_fValue = 50;
        lint.m_fDecay = 10;
        lint.m_fRefractory = row.deaf;
        lint.m_bFireEnabled = row.id == AILIntegrator::MSG_ENABLE_FIRING ? 0 : 1;
        Var* result = nullptr;
        EXPECT_FALSE(lint.MessageProc(Msg(row.id, row.param), result));
        EXPECT_EQ(result, nullptr);
        EXPECT_FLOAT_EQ(lint.m_fValue, row.value) << std::hex << row.id;
        EXPECT_FLOAT_EQ(lint.m_fDecay, row.decay) << std::hex << row.id;
        EXPECT_EQ(lint.m_bFireEnabled, row.fireEnabled) << std::hex << row.id;
    }
    // A negated decay fires by itself; disabled, it resets and goes deaf without posting.
    lint.m_fValue = 0;
    lint.m_fRefractory = 0;
    lint.m_fDecay = -3;
    Var* result = nullptr;
    lint.MessageProc(Msg(AILIntegrator::MSG_DISABLE_FIRING), result);
    Of(res).m_aIntegratorDefaults[0].m_fRefractoryTime = 2;
    brain->Animate(40);
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(lint.m_fValue, 0);
    EXPECT_EQ(lint.m_fRefractory, 2);
}

// Inputs run through the controller: the commands they send act on the integrator whose input
// runs, an input that sets off another one's leaves its own run's integrator and stimulus as they
// were, and outside every run none is current and 0x16 traffic is taken and ignored.
TEST_F(AIBrains, InputsRunThroughTheControllerAndNestedRunsRestoreTheirStatics)
{
    const ResourceHandle res = BrainRes("nested", {{}, {}});
    // Integrator 0 on the stimulus: adds 1, sets integrator 1 off, then adds element 0 of the
    // stimulus (30).
    Input(res, 0, kStimulus, AILIntegrator::MSG_ADD, new VarFloat(1));
    Input(res, 0, kStimulus, kOther);
    Input(res, 0, kStimulus, AILIntegrator::MSG_ADD, MsgVar(AILIntegrator::MSG_STIMULUS_ELEMENT, new VarInt(0)));
    // Integrator 1 on the other: adds 5, then element 0 of its own stimulus (none: nothing).
    Input(res, 1, kOther, AILIntegrator::MSG_ADD, new VarFloat(5));
    Input(res, 1, kOther, AILIntegrator::MSG_ADD, MsgVar(AILIntegrator::MSG_STIMULUS_ELEMENT, new VarInt(0)));
    const Handle<AIBrain> brain = GeneratorBrain(res);
    ASSERT_TRUE(brain.IsValid());
    Send(A, kStimulus, MakeArray({new VarFloat(30)}));
    EXPECT_FLOAT_EQ(brain->m_aIntegrators[0].m_fValue, 31);
    EXPECT_FLOAT_EQ(brain->m_aIntegrators[1].m_fValue, 5);
    EXPECT_EQ(AILIntegrator::sm_pMsg, nullptr);
    EXPECT_EQ(AIController::sm_pAILIntegrator, nullptr);
    // Outside a run: taken, nothing changes, no answer.
    EXPECT_EQ(Send(A, AILIntegrator::MSG_ADD, new VarFloat(9)), nullptr);
    EXPECT_EQ(Send(A, AILIntegrator::MSG_STIMULUS_ELEMENT, new VarInt(0)), nullptr);
    EXPECT_FLOAT_EQ(brain->m_aIntegrators[0].m_fValue, 31);
}

// 0x160009: element i of an array stimulus, the whole of any other, nothing outside the array;
// a message element is run and its answer given.
TEST_F(AIBrains, TheStimulusElement)
{
    const struct
    {
        const char* what;
        Var* stimulus;
        int index;
        f32 added;
    } rows[] = {
        {"element 1", MakeArray({new VarFloat(4), new VarFloat(6)}), 1, 6},
        {"past the end", MakeArray({new VarFloat(4)}), 1, 0},
        {"below 0", MakeArray({new VarFloat(4)}), -1, 0},
        {"not an array", new VarFloat(8), 3, 8},
        {"no parameter", nullptr, 0, 0},
        {"a message, run", MakeArray({MsgVar(AISenses::MSG_ASK_TARGET_DISTANCE)}), 0, 100000000.0f},
    };
    for (const auto& row : rows)
    {
        const ResourceHandle res = BrainRes(Name(row.what), {{}});
        Input(res, 0, kStimulus, AILIntegrator::MSG_ADD, MsgVar(AILIntegrator::MSG_STIMULUS_ELEMENT, new VarInt(row.index)));
        const Handle<AIBrain> brain = GeneratorBrain(res);
        Send(A, kStimulus, row.stimulus);
        EXPECT_FLOAT_EQ(brain->m_aIntegrators[0].m_fValue, row.added) << row.what;
    }
}

// An output's placeholders, wherever they sit, become the brain, the senses' target and the
// brain's resource; the output is posted to the owner from the owner.
TEST_F(AIBrains, TheOutputsPlaceholdersAreReplaced)
{
    Var* pOutput = MakeArray({MsgVar(AILIntegrator::PLACEHOLDER_BRAIN), MsgVar(AILIntegrator::PLACEHOLDER_TARGET),
                              MsgVar(kOther, MakeArray({MsgVar(AILIntegrator::PLACEHOLDER_RESOURCE)})), new VarInt(5)});
    const ResourceHandle res = BrainRes("placeholders", {{0, 100, 0, 0, kOutA, pOutput}});
    m_hAI->GetSenses()->m_hTarget = Handle<Entity>(m_ahActor[O].Ptr());
    const Handle<AIBrain> brain = Make(res);
    brain->Animate(0.0f);
    ASSERT_EQ(Posted(), std::vector<u32>{kOutA});
    EXPECT_EQ(m_pLastPosted->m_Object.m_hBT, Handle<BaseTarget>(m_ahActor[C].Ptr())) << "from the owner";
    const auto* pArray = m_pLastPosted->m_pParam->As<VarArray>();
    ASSERT_NE(pArray, nullptr);
    ASSERT_EQ(pArray->Count(), 4);
    EXPECT_EQ(pArray->Element(0)->As<VarGUID>()->m_hBT, Handle<BaseTarget>(brain));
    EXPECT_EQ(pArray->Element(1)->As<VarGUID>()->m_hBT, Handle<BaseTarget>(m_ahActor[O].Ptr()));
    const auto* pInner = pArray->Element(2)->As<VarMessage>()->m_pParam->As<VarArray>();
    EXPECT_EQ(pInner->Element(0)->As<VarResource>()->m_hResource, res);
    EXPECT_EQ(pArray->Element(3)->As<VarInt>()->m_nInt, 5);
    // The resource's own output keeps its placeholders.
    EXPECT_NE(Of(res).m_aIntegratorDefaults[0].m_OutputMsg.m_pParam->As<VarArray>()->Element(0)->As<VarMessage>(), nullptr);
    // Without parameter, the ID alone.
    const Handle<AIBrain> bare = Make(BrainRes("bare", {{0, 100, 0, 0, kOutA}}));
    bare->Animate(0.0f);
    ASSERT_EQ(Posted(), std::vector<u32>{kOutA});
    EXPECT_EQ(m_pLastPosted->m_pParam, nullptr);
}
