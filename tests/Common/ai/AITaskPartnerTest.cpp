// The tasks an actor carries out with a partner (heal, boost, throw-self, lift-up), driven by
// scripted macro-state changes and distances: their modes, the pad they press, the lock-ons and
// AI attributes they hold, and what a task read back from a stored game does.
#include <functional>

#include "Common/ai/AIGeneralData.h"
#include "Common/ai/AITaskAssist.h"
#include "Common/ai/AITaskHeal.h"
#include "Common/ai/AIUtils.h"
#include "Common/actor/LockonController.h"
#include "Common/base/ArchiveVersions.h"
#include "tests/Common/ai/AITestSupport.h"

using namespace aitest;

namespace
{
// The four kinds.
const std::function<AIPartnerTask*()> kKinds[] = {
    [] { return new AITaskHeal; }, [] { return new AITaskBoost; }, [] { return new AITaskThrowSelf; },
    [] { return new AITaskLiftUp; }};

// AI attribute n on actor attribute bit 20 + n.
constexpr u32 kFirstAttributeBit = 20;

class PartnerTasks : public AIWorld
{
public:
    void SetUp() override
    {
        AIWorld::SetUp();
        AIStateInfoSetGroup& g = AddAISection();
        for (int i = 0; i < AIAttributes::NumAttributes; ++i)
            g.m_Attributes[i].m_iAttribute = kFirstAttributeBit + u32(i);
        // General state 2, the slowest moving state, on the same zone (its ring up to 0.8).
        ASSERT_TRUE(g.m_aGeneralStateInfo.Resize(3));
        for (int i = 1; i < 3; ++i)
        {
            g.m_aGeneralStateInfo[i].m_iMacroState = 1;
            g.m_aGeneralStateInfo[i].m_AIStateMapZone = g.m_aGeneralStateInfo[0].m_AIStateMapZone;
        }
        for (int i = 0; i < 4; ++i)
            Place(i, Vector3(300.0f * f32(i), 0.0f, 0.0f));
    }

    Handle<Actor> Of(int i) { return Handle<Actor>(m_ahActor[i].Ptr()); }
    // Every actor's current state is now of the macro state.
    void AllInMacroState(u8 s) { Skeletons[0].m_pAIStateInfoGroup->m_aGeneralStateInfo[0].m_iMacroState = s; }
    // The owner entered a state of the macro state.
    static void MacroState(AITask& task, u8 s)
    {
        VarMessage msg(Handle<ControlledObject>(), AIPartnerTask::MSG_MACRO_STATE, new VarInt(s), 0, 0.0f);
        Var* result = nullptr;
        task.MessageProc(msg, result);
        delete result;
    }
    bool Attribute(int actor, int n) const
    {
        return m_ahActor[actor]->m_Attribs.TestIdx(kFirstAttributeBit + u32(n));
    }
    bool HasLockon(int actor) const
    {
        return m_ahActor[actor]->GetController(LockonController::kLockonClassID).IsValid();
    }
    template <class T>
    std::unique_ptr<T> Ordered(int partner)
    {
        auto task = std::make_unique<T>();
        EXPECT_TRUE(task->Init(Of(C), Handle<ControlledObject>(Of(A)), 100, partner >= 0 ? Of(partner) : Handle<Actor>()));
        return task;
    }
    InstalledCommands m_Commands; // heal is AI input command 4: bit 7
};
}

// An order naming no partner is refused and leaves its task failing; one naming the partner by
// GUID (as the party sends it) starts the task's first mode.
TEST_F(PartnerTasks, OrdersNamingNoPartnerAreRefused)
{
    for (const auto& make : kKinds)
    {
        std::unique_ptr<AIPartnerTask> refused(make());
        VarMessage none(Handle<ControlledObject>(Of(A)), 0xB0019, MakeArray({new VarInt(100), new VarGUID}), 0, 0.0f);
        EXPECT_FALSE(refused->Init(Of(C), none)) << refused->GetClassID();
        EXPECT_EQ(refused->EvaluateStatus(), AITASK_STATUS_FAILING);

        std::unique_ptr<AIPartnerTask> taken(make());
        auto* pPartner = new VarGUID;
        pPartner->m_GUID = m_ahActor[A]->m_GUID;
        VarMessage order(Handle<ControlledObject>(Of(A)), 0xB0019, MakeArray({new VarInt(100), pPartner}), 0, 0.0f);
        ASSERT_TRUE(taken->Init(Of(C), order)) << taken->GetClassID();
        EXPECT_EQ(taken->m_hPartner.Ptr(), Of(A).Ptr());
        EXPECT_EQ(taken->m_Mode, 3);
        EXPECT_EQ(taken->m_iPriority, 100);
        EXPECT_EQ(taken->m_hTaskOrigin.Ptr(), static_cast<ControlledObject*>(Of(A).Ptr()));
    }
}

// Locked on and pressing heal, the healer steps toward a patient beyond 400 and stands within it;
// beyond 800 it walks again (the lock-on ends); entering the heal state and leaving it succeeds.
TEST_F(PartnerTasks, TheHealerPressesHealUntilItsHealStateEnds)
{
    auto heal = Ordered<AITaskHeal>(A);
    EXPECT_EQ(heal->m_Mode, AITaskHeal::GOTO_PATIENT);
    ASSERT_NE(heal->m_pAction, nullptr);
    EXPECT_EQ(heal->m_pAction->GetClassID(), AIAction::CLASS_AIACTION_MOVETOOBJECT);
    heal->SetMode(AITaskHeal::ATTEMPT_HEAL);
    EXPECT_EQ(heal->m_pAction, nullptr);
    EXPECT_TRUE(HasLockon(C));

    const struct
    {
        f32 x;
        f32 magnitude; // -1: left as it was
    } rows[] = {{600.0f, 0.5f}, {350.0f, -1.0f}};
    for (const auto& row : rows)
    {
        Place(A, Vector3(row.x, 0.0f, 0.0f));
        InputState input;
        input.m_fMagnitude = 0.25f;
        heal->Animate(0.1f, input);
        EXPECT_TRUE(input.m_Down.TestFlags(1u << 7) != 0) << row.x;
        EXPECT_FALSE(input.m_Down.TestFlags(INPUT_DEAD_STICK)) << row.x;
        EXPECT_EQ(input.m_fMagnitude, row.magnitude < 0.0f ? 0.25f : row.magnitude) << row.x;
        EXPECT_EQ(heal->m_Mode, AITaskHeal::ATTEMPT_HEAL);
    }

    MacroState(*heal, 3);
    EXPECT_EQ(heal->m_Mode, AITaskHeal::ATTEMPT_HEAL) << "only the heal state counts";
    MacroState(*heal, AITaskHeal::kHealMacroState);
    EXPECT_EQ(heal->m_Mode, AITaskHeal::HEAL);
    EXPECT_FALSE(HasLockon(C)) << "the lock-on is only for the attempt";
    EXPECT_EQ(heal->EvaluateStatus(), AITASK_STATUS_WORKING);
    MacroState(*heal, 3);
    EXPECT_EQ(heal->EvaluateStatus(), AITASK_STATUS_SUCCEDED);

    auto again = Ordered<AITaskHeal>(A);
    again->SetMode(AITaskHeal::ATTEMPT_HEAL);
    Place(A, Vector3(850.0f, 0.0f, 0.0f));
    InputState input;
    again->Animate(0.1f, input);
    EXPECT_EQ(again->m_Mode, AITaskHeal::GOTO_PATIENT);
    EXPECT_FALSE(HasLockon(C));
    again->SetMode(AITaskHeal::ATTEMPT_HEAL);
    again.reset();
    EXPECT_FALSE(HasLockon(C)) << "the task's end ends its lock-on";
}

// Boost: the partner's attribute 5 holds while walking; macro state 14 (even mid-walk) stops the
// walk and holds the stick forward until the state is left. 60 seconds from the order in all.
TEST_F(PartnerTasks, BoostHoldsTheStickForwardThroughItsBoostState)
{
    auto boost = Ordered<AITaskBoost>(A);
    EXPECT_TRUE(Attribute(A, 5));
    ASSERT_NE(boost->m_pAction, nullptr);
    MacroState(*boost, AITaskBoost::kBoostMacroState);
    EXPECT_EQ(boost->m_Mode, AITaskBoost::BOOST);
    EXPECT_EQ(boost->m_pAction, nullptr);
    EXPECT_FALSE(Attribute(A, 5));
    InputState input;
    boost->Animate(0.1f, input);
    EXPECT_EQ(input.m_fMagnitude, 1.0f);
    EXPECT_EQ(input.m_fAngle, 0.0f);
    EXPECT_FALSE(input.m_Down.TestFlags(INPUT_DEAD_STICK));
    MacroState(*boost, 3);
    EXPECT_EQ(boost->EvaluateStatus(), AITASK_STATUS_SUCCEDED);

    auto late = Ordered<AITaskBoost>(A);
    MacroState(*late, AITaskBoost::kBoostMacroState); // the time runs on in BOOST
    for (int i = 0; i < 599; ++i)
        late->Animate(0.1f, input);
    EXPECT_EQ(late->EvaluateStatus(), AITASK_STATUS_WORKING);
    late->Animate(0.2f, input);
    EXPECT_EQ(late->EvaluateStatus(), AITASK_STATUS_FAILING) << "60 seconds since the order";
    late.reset();
    EXPECT_FALSE(Attribute(A, 5));
}

// Throw-self runs at the partner locked on; 200 away counts as reached. Standing (macro state 3)
// counts only without a break: 20 seconds of it fail the task.
TEST_F(PartnerTasks, ThrowSelfRunsAtThePartnerUntilReachedOrStoodTooLong)
{
    AllInMacroState(AIMACRO_STATIONARY);
    Place(A, Vector3(1000.0f, 0.0f, 0.0f));
    auto thrown = Ordered<AITaskThrowSelf>(A);
    EXPECT_TRUE(HasLockon(C));
    InputState input;
    for (int i = 0; i < 150; ++i)
        thrown->Animate(0.1f, input);
    EXPECT_EQ(input.m_fMagnitude, 1.0f);
    AllInMacroState(1); // one frame moving sets the count back
    thrown->Animate(0.1f, input);
    AllInMacroState(AIMACRO_STATIONARY);
    for (int i = 0; i < 150; ++i)
        thrown->Animate(0.1f, input);
    EXPECT_EQ(thrown->EvaluateStatus(), AITASK_STATUS_WORKING) << thrown->m_fTimer;
    for (int i = 0; i < 60; ++i)
        thrown->Animate(0.1f, input);
    EXPECT_EQ(thrown->EvaluateStatus(), AITASK_STATUS_FAILING);
    EXPECT_FALSE(HasLockon(C));

    auto reached = Ordered<AITaskThrowSelf>(A);
    const f32 fGap = CalcNearestDist(Of(C), Of(A), AIUtils_Dim_All);
    Place(A, Vector3(1000.0f - (fGap - 200.0f), 0.0f, 0.0f));
    reached->Animate(0.1f, input);
    EXPECT_EQ(reached->EvaluateStatus(), AITASK_STATUS_SUCCEDED) << CalcNearestDist(Of(C), Of(A), AIUtils_Dim_All);

    auto landed = Ordered<AITaskThrowSelf>(A);
    MacroState(*landed, AITaskThrowSelf::kThrownMacroState);
    EXPECT_EQ(landed->EvaluateStatus(), AITASK_STATUS_SUCCEDED);
}

// Lift-up: too little height fails at once unless the partner is in macro state 14; in position
// the attributes 6 and 8 go on; from LIFTING on they stay on whatever the distances.
TEST_F(PartnerTasks, LiftUpApproachesUntilInPositionThenLeavesItToTheAnimations)
{
    const AIGeneralData& data = AIGeneralData::sm_Applied;
    Place(A, Vector3(300.0f, 0.0f, data.m_fPullupMinVertDist - 10.0f));
    InputState input;
    auto low = Ordered<AITaskLiftUp>(A);
    low->Animate(0.1f, input);
    EXPECT_EQ(low->EvaluateStatus(), AITASK_STATUS_FAILING) << "too little height, the partner not lifting";
    AllInMacroState(AITaskLiftUp::kPartnerLiftsMacroState);
    auto lifting = Ordered<AITaskLiftUp>(A);
    lifting->Animate(0.1f, input);
    EXPECT_EQ(lifting->EvaluateStatus(), AITASK_STATUS_WORKING) << "the partner lifts: only the abort distance";
    AllInMacroState(1);

    Place(A, Vector3(data.m_fPullupMaxHorizDist + 200.0f, 0.0f, 400.0f));
    auto lift = Ordered<AITaskLiftUp>(A);
    EXPECT_TRUE(Attribute(C, 0));
    EXPECT_TRUE(HasLockon(C));
    lift->Animate(0.1f, input);
    EXPECT_FALSE(Attribute(C, 6));
    EXPECT_FLOAT_EQ(input.m_fMagnitude, 0.95f * 0.8f);
    Place(A, Vector3(300.0f, 0.0f, 400.0f));
    lift->Animate(0.1f, input);
    EXPECT_TRUE(Attribute(C, 6));
    EXPECT_TRUE(Attribute(A, 8));
    MacroState(*lift, AITaskLiftUp::kLiftingMacroState);
    EXPECT_EQ(lift->m_Mode, AITaskLiftUp::LIFTING);
    EXPECT_FALSE(Attribute(C, 0));
    EXPECT_FALSE(HasLockon(C));
    Place(A, Vector3(data.m_fPullupMaxHorizDist + 200.0f, 0.0f, 400.0f));
    lift->Animate(0.1f, input);
    EXPECT_TRUE(Attribute(C, 6)) << "in position whatever the distances";
    MacroState(*lift, AITaskLiftUp::kFinishingMacroState);
    MacroState(*lift, 3);
    EXPECT_EQ(lift->EvaluateStatus(), AITASK_STATUS_SUCCEDED);
    lift.reset();
    EXPECT_FALSE(Attribute(C, 6));
    EXPECT_FALSE(Attribute(A, 8));

    Place(A, Vector3(data.m_fPullupAbortDist + 100.0f, 0.0f, 400.0f));
    auto far = Ordered<AITaskLiftUp>(A);
    far->Animate(0.1f, input);
    EXPECT_EQ(far->EvaluateStatus(), AITASK_STATUS_FAILING);
}

// None of the four stores its mode or partner: read back, a task fails at its first evaluation
// (rather than working on without a partner for ever) and, meanwhile, does nothing.
TEST_F(PartnerTasks, ATaskReadBackFailsAtItsFirstEvaluation)
{
    for (const auto& make : kKinds)
    {
        std::unique_ptr<AIPartnerTask> written(make());
        ASSERT_TRUE(written->Init(Of(C), Handle<ControlledObject>(Of(A)), 100, Of(A)));
        delete written->m_pAction;
        written->m_pAction = nullptr;
        const u16 versions[] = {182, 0};
        const Bytes bytes = WriteArchive(0, ArchiveMagic("TASK"), versions, [&](Archive& ar) { written->Serialize(ar); });
        std::unique_ptr<AIPartnerTask> read(make());
        MemoryReader reader(bytes);
        ASSERT_TRUE(reader.Open(0, ArchiveMagic("TASK"), versions));
        read->Serialize(*reader);
        reader->Close();
        EXPECT_EQ(read->m_Mode, AITASK_MODE_UNINITIALISED) << read->GetClassID();
        EXPECT_TRUE(read->m_hPartner.IsNull());
        InputState input;
        input.m_fMagnitude = 0.25f;
        DialogRecorder dialogs;
        read->Animate(0.1f, input);
        EXPECT_EQ(input.m_fMagnitude, 0.25f) << read->GetClassID();
        EXPECT_TRUE(dialogs.Quiet()) << read->GetClassID();
        EXPECT_EQ(read->EvaluateStatus(), AITASK_STATUS_FAILING) << read->GetClassID();
    }
}
