// The AI's part in a synchronised manipulation, on the manipulation fixture: the manipulate task
// through the handshake, its warp or walk to the slot's start, the hold until the start order,
// the end of the manipulation (0x70005), its failures, its orders and its stored record.
#include <gtest/gtest.h>

#include "Common/ai/AITaskManipulate.h"
#include "Common/actor/LockonController.h"
#include "Common/base/ArchiveVersions.h"
#include "tests/Common/manipulate/ManipulateTestSupport.h"

using namespace manipulatetest;

namespace
{
using MOC = ManipulateObjectController;
using MOD = ManipulateObjectData;

// An action whose status the test sets: the walk's outcome.
class ScriptedWalk : public AIAction
{
public:
    explicit ScriptedWalk(u8 status) { m_aiActionStatus = status; }
    u8 EvaluateStatus() override { return m_aiActionStatus; }
    void Animate(float, InputState&) override {}
};

class AIManipulate : public ::testing::Test
{
protected:
    // The lever's one manipulation: the actor's left pull with the lever's own pull.
    void SetUp() override { Reset(); }
    // A world of its own: the lever, offering the manipulation, and the actor 400 to its left.
    void Reset()
    {
        m_hActor = Handle<FixtureActor>();
        m_pWorld.reset();
        m_pWorld = std::make_unique<ManipulateWorld>();
        m_pLever = m_pWorld->m_hLever.Ptr();
        m_hActor = m_pWorld->AddActor(TheLever().m_BasePose.Pos + Vector3(-400.0f, 0.0f, 0.0f));
        Offer(kPullLeft);
    }
    void TearDown() override
    {
        m_hActor = Handle<FixtureActor>();
        m_pWorld.reset();
    }
    Lever& TheLever() const { return *m_pLever; }
    void Offer(s16 anim)
    {
        ManipulateWorld& m_World = *m_pWorld;
        m_World.SetManipulations({ManipulateWorld::Manipulation(
            {ManipulateWorld::Slot(anim), ManipulateWorld::ObjectSlot(TheLever(), kLeverPull, MOD::SLOTF_AUTO)})});
        m_World.OfferFromStateMachine();
    }
    Handle<Actor> Owner() { return Handle<Actor>(m_hActor.Ptr()); }
    // A task on the lever with the walk's magnitude and time limit.
    std::unique_ptr<AITaskManipulate> Task(f32 fMagnitude, f32 fTimeLimit, BaseObject* object = nullptr)
    {
        auto task = std::make_unique<AITaskManipulate>();
        task->Init(Owner(), Handle<ControlledObject>(Owner()), 5, Handle<BaseObject>(object ? object : &TheLever()),
                   fMagnitude, fTimeLimit, 1000.0f, 6);
        return task;
    }
    MOC* Ticket(const AITaskManipulate& task) { return dynamic_cast<MOC*>(task.m_hMOC.Ptr()); }
    Handle<ManipulateController> LockonHolds()
    {
        const Handle<BaseController> h = m_hActor->GetController(LockonController::kLockonClassID);
        auto* pLockon = dynamic_cast<LockonController*>(h.Ptr());
        return pLockon ? pLockon->GetManipulate() : Handle<ManipulateController>();
    }
    ManipulateAnimController* LeverMAC() const
    {
        return static_cast<ManipulateAnimController*>(TheLever().GetController(CLASS_MANIPULATE_ANIM_CONTROLLER).Ptr());
    }
    // The lever as an order names it.
    Var* LeverVar()
    {
        auto* pHandle = new VarHandle;
        pHandle->m_hBT = Handle<BaseTarget>(&TheLever());
        return pHandle;
    }
    int ActionID(const AITaskManipulate& task) const { return task.m_pAction ? task.m_pAction->GetClassID() : 0; }

    std::unique_ptr<ManipulateWorld> m_pWorld;
    Lever* m_pLever = nullptr;
    Handle<FixtureActor> m_hActor;
    DialogRecorder m_Dialogs;
};
} // namespace

// Magnitude 0: the handshake gives the ticket, the actor is warped to the slot's start and handed
// to its lock-on; the next evaluation starts it; after the end (0x70005) the task works on until
// the ticket is gone.
TEST_F(AIManipulate, AWarpedActorStartsAtOnceAndEndsWithItsTicket)
{
    auto task = Task(0.0f, -1.0f);
    task->Startup();
    ASSERT_NE(Ticket(*task), nullptr);
    EXPECT_EQ(task->m_Mode, AITaskManipulate::READY);
    EXPECT_EQ(Ticket(*task)->m_dwAnchors, 6u) << "the order's mask";
    ExpectNearVector(task->m_vGoal, TheLever().m_BasePose.Pos + kLeftStart);
    const auto warps = ManipulateWorld::RecorderOf(*m_hActor).Of(AIBaseTaskGoto::MSG_WARP);
    ASSERT_EQ(warps.size(), 1u);
    EXPECT_EQ(ActionID(*task), AIAction::CLASS_AIACTION_MANIPULATE);
    EXPECT_EQ(LockonHolds().Ptr(), static_cast<ManipulateController*>(Ticket(*task)));
    EXPECT_EQ(LeverMAC()->m_aTables[0].m_aData[0].m_hAO.Ptr(), m_hActor.Ptr()) << "the slot is claimed";

    EXPECT_EQ(task->EvaluateStatus(), AITASK_STATUS_WORKING);
    EXPECT_EQ(task->m_Mode, AITaskManipulate::MANIPULATING);
    EXPECT_EQ(task->m_pAction, nullptr);
    EXPECT_TRUE(Ticket(*task)->IsCurrent());
    EXPECT_TRUE(LeverMAC()->m_aTables[0].m_aData[0].m_Flags.TestFlags(MOD::MODF_READY));
    EXPECT_EQ(LockonHolds().Ptr(), static_cast<ManipulateController*>(Ticket(*task))) << "the lock-on keeps it";

    task->Exit();
    EXPECT_EQ(task->EvaluateStatus(), AITASK_STATUS_WORKING) << "the ticket is still there";
    Ticket(*task)->Destroy();
    EXPECT_EQ(task->EvaluateStatus(), AITASK_STATUS_SUCCEDED);
    EXPECT_TRUE(m_Dialogs.Quiet());
}

// The held order (0xB000A): the ticket holds its start; the actor that has walked to its place
// waits with the manipulate action until the start order (0xB000B), which starts it once.
TEST_F(AIManipulate, AHeldManipulationWaitsForTheStartOrder)
{
    auto task = std::make_unique<AITaskManipulate>();
    const VarMessage order(Handle<ControlledObject>(Owner()), AITaskManipulate::MSG_ORDER_HELD,
                           MakeArray({new VarInt(5), LeverVar(), new VarFloat(1.0f),
                                      new VarFloat(-1.0f), new VarFloat(800.0f), new VarInt(2), new VarBool(false)}),
                           0, 0.0f);
    ASSERT_TRUE(task->Init(Owner(), order));
    EXPECT_EQ(task->m_bHold, 1);
    EXPECT_EQ(task->m_fSlowDownRadius, 800.0f);
    EXPECT_EQ(task->m_dwAnchorMask, 2u);
    task->Startup();
    EXPECT_EQ(task->m_Mode, AITaskManipulate::GOTO_OBJECT);
    EXPECT_EQ(ActionID(*task), AIAction::CLASS_AIACTION_MOVETOPOSITION);
    ASSERT_NE(Ticket(*task), nullptr);
    EXPECT_TRUE(Ticket(*task)->m_Flags.TestFlags(MOC::MOCF_HOLD));

    task->StartManipulate(false); // still walking: nothing
    EXPECT_EQ(task->m_Mode, AITaskManipulate::GOTO_OBJECT);
    delete task->m_pAction;
    task->m_pAction = new ScriptedWalk(AIACTION_STATUS_SUCCEDED);
    EXPECT_EQ(task->EvaluateStatus(), AITASK_STATUS_WORKING);
    EXPECT_EQ(task->m_Mode, AITaskManipulate::MANIPULATING);
    EXPECT_EQ(ActionID(*task), AIAction::CLASS_AIACTION_MANIPULATE);
    EXPECT_EQ(task->EvaluateStatus(), AITASK_STATUS_WORKING);
    EXPECT_FALSE(Ticket(*task)->IsCurrent()) << "waiting for the start order";

    task->StartManipulate(false);
    EXPECT_TRUE(Ticket(*task)->IsCurrent());
    EXPECT_FALSE(Ticket(*task)->m_Flags.TestFlags(MOC::MOCF_HOLD));
    EXPECT_EQ(task->m_pAction, nullptr);
    task->StartManipulate(false); // started already: nothing
    EXPECT_EQ(task->m_Mode, AITaskManipulate::MANIPULATING);
}

// Not held, an arrived actor idles in READY and starts at the next evaluation; the state machine
// committing to the manipulation first takes the task there too; a time limit reached warps it
// and starts it at once.
TEST_F(AIManipulate, TheWalkEndsInTheStartAnyOfThreeWays)
{
    const struct
    {
        const char* what;
        f32 limit;
        u8 walk;
        bool commit;
        u8 mode;
        int action;
        bool started;
    } rows[] = {
        {"arrived", -1.0f, AIACTION_STATUS_SUCCEDED, false, AITaskManipulate::READY, AIAction::CLASS_AIACTION_IDLE, false},
        {"committed", -1.0f, AIACTION_STATUS_WORKING, true, AITaskManipulate::MANIPULATING,
         AIAction::CLASS_AIACTION_MANIPULATE, false},
        {"time limit 0", 0.0f, AIACTION_STATUS_WORKING, false, AITaskManipulate::MANIPULATING, 0, true},
        {"a negative limit counts as reached", -2.0f, AIACTION_STATUS_WORKING, false, AITaskManipulate::MANIPULATING, 0,
         true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        auto task = Task(1.0f, row.limit);
        task->Startup();
        ASSERT_EQ(task->m_Mode, AITaskManipulate::GOTO_OBJECT);
        delete task->m_pAction;
        task->m_pAction = new ScriptedWalk(row.walk);
        if (row.commit)
            Ticket(*task)->SetCurrent(false);
        EXPECT_EQ(task->EvaluateStatus(), AITASK_STATUS_WORKING);
        EXPECT_EQ(task->m_Mode, row.mode);
        EXPECT_EQ(ActionID(*task), row.action);
        EXPECT_EQ(ManipulateWorld::RecorderOf(*m_hActor).Of(AIBaseTaskGoto::MSG_WARP).size(), row.started ? 1u : 0u);
        EXPECT_EQ(LeverMAC()->m_aTables[0].m_aData[0].m_Flags.TestFlags(MOD::MODF_READY) != 0, row.started);
        if (row.mode == AITaskManipulate::READY)
        {
            EXPECT_EQ(task->EvaluateStatus(), AITASK_STATUS_WORKING);
            EXPECT_EQ(task->m_Mode, AITaskManipulate::MANIPULATING);
            EXPECT_TRUE(Ticket(*task)->IsCurrent());
        }
        task.reset();
        Reset();
    }
}

// A task made current again asks for a new ticket; the one it held before is destroyed, so that
// it does not keep a second place in the object's table.
TEST_F(AIManipulate, StartingUpAgainLetsTheOldTicketGo)
{
    auto task = Task(0.0f, -1.0f);
    task->Startup();
    const Handle<ManipulateController> first = task->m_hMOC;
    ASSERT_TRUE(first.IsValid());
    task->Startup();
    ASSERT_TRUE(task->m_hMOC.IsValid());
    EXPECT_NE(task->m_hMOC.Ptr(), first.Ptr());
    EXPECT_TRUE(first->IsDestroyed());
    EXPECT_FALSE(task->m_hMOC->IsDestroyed());
    EXPECT_EQ(LeverMAC()->m_aTables[0].m_aData[0].m_hAO.Ptr(), m_hActor.Ptr());
    EXPECT_EQ(LockonHolds().Ptr(), task->m_hMOC.Ptr());
}

// Failures: an object that offers no ticket, a slot without anchors, a walk that fails; each ends
// the task failing at its first evaluation, the last two reported.
TEST_F(AIManipulate, FailuresEndTheTask)
{
    Handle<Lever> plain = m_pWorld->Add<Lever>(Vector3(0.0f, 600.0f, 0.0f));
    auto none = Task(1.0f, -1.0f, plain.Ptr());
    none->Startup();
    EXPECT_EQ(none->m_Mode, AITaskManipulate::FAILED);
    EXPECT_EQ(ActionID(*none), AIAction::CLASS_AIACTION_IDLE);
    EXPECT_EQ(none->EvaluateStatus(), AITASK_STATUS_FAILING);

    auto walk = Task(1.0f, -1.0f);
    walk->Startup();
    delete walk->m_pAction;
    walk->m_pAction = new ScriptedWalk(AIACTION_STATUS_FAILING);
    EXPECT_EQ(walk->EvaluateStatus(), AITASK_STATUS_FAILING);
    EXPECT_TRUE(m_Dialogs.Saw("Goto part of manipulate failed!"));
    walk.reset();

    Offer(kNoAnchors);
    auto anchorless = Task(1.0f, -1.0f);
    anchorless->Startup();
    EXPECT_TRUE(m_Dialogs.Saw("Manipulated object has no anchors for the manipulate!"));
    EXPECT_EQ(anchorless->EvaluateStatus(), AITASK_STATUS_FAILING);
}

// The short order uses slow-down 1000 and mask 6; an order naming no object is refused.
TEST_F(AIManipulate, OrdersAreReadInTheOwnersContext)
{
    auto task = std::make_unique<AITaskManipulate>();
    const VarMessage shortOrder(Handle<ControlledObject>(Owner()), AITaskManipulate::MSG_ORDER_SHORT,
                                MakeArray({new VarInt(7), LeverVar(),
                                           new VarFloat(0.5f), new VarFloat(3.0f)}),
                                0, 0.0f);
    ASSERT_TRUE(task->Init(Owner(), shortOrder));
    EXPECT_EQ(task->m_iPriority, 7);
    EXPECT_EQ(task->m_fMaxMagnitude, 0.5f);
    EXPECT_EQ(task->m_fTimeLimit, 3.0f);
    EXPECT_EQ(task->m_fSlowDownRadius, 1000.0f);
    EXPECT_EQ(task->m_dwAnchorMask, 6u);
    EXPECT_EQ(task->m_bHold, 0);

    auto refused = std::make_unique<AITaskManipulate>();
    const VarMessage nothing(Handle<ControlledObject>(Owner()), AITaskManipulate::MSG_ORDER,
                             MakeArray({new VarInt(7), new VarHandle}), 0, 0.0f);
    EXPECT_FALSE(refused->Init(Owner(), nothing));
}

// The record: the task's own below 151 and the goto-object record from there; the anchor mask
// from 145, the slow-down radius of 145-150 after it, the goal from 181.
TEST_F(AIManipulate, TheRecordKeepsWhatEachVersionStores)
{
    const struct
    {
        u16 version;
        bool mask, slowDown, goal, gotoRecord;
    } rows[] = {
        {144, false, false, false, false},
        {145, true, true, false, false},
        {150, true, true, false, false},
        {151, true, true, false, true},
        {181, true, true, true, true},
    };
    for (const auto& row : rows)
    {
        auto written = Task(0.5f, 4.0f);
        written->m_bHold = 1;
        written->m_Mode = AITaskManipulate::MANIPULATING;
        written->m_dwAnchorMask = 0x12;
        written->m_fSlowDownRadius = 700.0f;
        written->m_vGoal = Vector3(1.0f, 2.0f, 3.0f);
        const u16 versions[] = {row.version, 0};
        const Bytes bytes =
            WriteArchive(0, ArchiveMagic("TASK"), versions, [&](Archive& ar) { written->Serialize(ar); });
        AITaskManipulate read;
        MemoryReader reader(bytes);
        ASSERT_TRUE(reader.Open(0, ArchiveMagic("TASK"), versions));
        read.Serialize(*reader);
        EXPECT_FALSE(reader->IsFailed()) << row.version;
        reader->Close();
        EXPECT_EQ(read.m_bHold, 1) << row.version;
        EXPECT_EQ(read.m_Mode, AITaskManipulate::MANIPULATING) << row.version;
        EXPECT_EQ(read.m_dwAnchorMask, row.mask ? 0x12u : 0u) << row.version;
        EXPECT_EQ(read.m_fSlowDownRadius, row.slowDown ? 700.0f : 1000.0f) << row.version;
        EXPECT_EQ(read.m_vGoal.z, row.goal ? 3.0f : 0.0f) << row.version;
        EXPECT_EQ(read.m_fTimeLimit, row.gotoRecord ? 4.0f : -1.0f) << row.version;
    }
}
