// The AI controller's task queue, its orders and status reports, and the commands of its virtual
// pad.
#include <functional>

#include "Common/actor/Actor.h"
#include "Common/ai/GroupControllers.h"
#include "Common/resource/TimeBarServices.h"
#include "tests/Common/ai/AITestSupport.h"

using namespace aitest;

namespace
{
constexpr u32 kFace = 0xB0001;         // task 2
constexpr u32 kGoto = 0xB0002;         // task 3
constexpr u32 kManipulate = 0xB0005;   // task 4
constexpr u32 kFollow = 0xB0009;       // task 6

class AIQueue : public AIWorld
{
public:
    // One step; then the current task's tag and the queue's, as "frame <tag> | <tags>".
    void Frame()
    {
        m_fTime += 0.1f;
        Step(m_fTime);
        std::string line = "frame " + Tag(m_hAI->m_pTask) + " |";
        for (const AITaskNode* p = m_hAI->m_pTaskList; p; p = p->m_pNext)
            line += " " + Tag(p->m_pTask);
        AIJournal().push_back(line);
    }
    static std::string Tag(const AITask* p) { return p ? std::to_string(static_cast<const TestTask*>(p)->m_iTag) : "-"; }
    static void End(int tag) { TestTask::Ends()[tag] = AITASK_STATUS_SUCCEDED; }

    TestKinds m_kinds;
    f32 m_fTime = 0.0f;
};
}

// Sequences of orders from the others (A, B), the companion's own (C) and a manipulated object
// (O), and the reports each sender receives, in order.
TEST_F(AIQueue, OrdersRunByPriorityAndEachSenderHearsOfItsTasks)
{
    using Script = std::function<void(AIQueue&)>;
    const struct
    {
        const char* what;
        Script script;
        std::vector<std::string> journal;
    } rows[] = {
        {"a fresh controller runs its idle task, reporting to itself",
         [](AIQueue& t) {
             t.Frame();
             t.Frame();
         },
         {"start 0", "C: working 1", "frame 0 |", "C: working 1", "frame 0 |"}},
        {"equal priorities run in arrival order",
         [](AIQueue& t) {
             t.Order(A, kGoto, 5, 1);
             t.Order(B, kFace, 5, 2);
             t.Frame();
             End(1);
             t.Frame();
             t.Frame();
         },
         {"start 1", "A: working 3", "frame 1 | 2", "A: succeeded 3", "start 2", "frame 2 |", "B: working 2",
          "frame 2 |"}},
        {"a pre-empted task goes back ahead of its equals and starts again",
         [](AIQueue& t) {
             t.Order(A, kGoto, 5, 1);
             t.Order(B, kFollow, 5, 3);
             t.Frame();
             t.Order(B, kFace, 9, 2);
             t.Frame();
             End(2);
             t.Frame();
             t.Frame();
         },
         {"start 1", "A: working 3", "frame 1 | 3", "start 2", "B: working 2", "frame 2 | 1 3", "B: succeeded 2",
          "start 1", "frame 1 | 3", "A: working 3", "frame 1 | 3"}},
        {"the actor's own orders beat only a lower idle priority and wait for the queue",
         [](AIQueue& t) {
             t.Frame();
             t.Order(C, kGoto, -1, 5); // not above the idle task's -1: dropped
             t.Order(C, kFace, 0, 6);  // the new idle task, current at the next step without a start
             t.Frame();
             t.Order(A, kGoto, 1, 7);
             t.Frame();
             t.Order(C, kFollow, 3, 8); // replaces the idle task; the order keeps running
             t.Frame();
             End(7);
             t.Frame();
             t.Frame();
         },
         {"start 0", "C: working 1", "frame 0 |", "C: working 2", "frame 6 |", "start 7", "A: working 3",
          "frame 7 |", "A: working 3", "frame 7 |", "A: succeeded 3", "frame 8 |", "C: working 6", "frame 8 |"}},
        {"a clear drops everything: the next order runs at once; a death drops the queue",
         [](AIQueue& t) {
             t.Order(A, kGoto, 5, 1);
             t.Order(A, kFace, 5, 2);
             t.Frame();
             t.Send(B, AIController::MSG_CLEAR);
             t.Order(B, kFollow, 1, 3);
             t.Order(B, kFace, 1, 4);
             t.Frame();
             t.Send(C, AIController::MSG_DEAD_CHANGED, new VarBool(true));
             t.Frame();
         },
         {"start 1", "A: working 3", "frame 1 | 2", "start 3", "B: working 6", "frame 3 | 4", "B: working 6",
          "frame 3 |"}},
        {"a clear while the idle task runs, then an order: the order runs at once",
         [](AIQueue& t) {
             t.Frame();
             t.Send(B, AIController::MSG_CLEAR);
             t.Order(B, kGoto, 0, 1);
             t.Frame();
             t.Frame();
         },
         {"start 0", "C: working 1", "frame 0 |", "start 1", "B: working 3", "frame 1 |", "B: working 3",
          "frame 1 |"}},
        {"while manipulated orders queue without pre-empting and a clear keeps the manipulation; "
         "the lock then restarts the manipulation",
         [](AIQueue& t) {
             t.Order(A, kManipulate, 5, 1);
             t.Frame();
             t.Send(O, AIController::MSG_MANIPULATION_STARTED);
             t.Order(B, kGoto, 9, 2);
             t.Order(C, kFace, 50, 9); // the actor's own order loses against the manipulation
             t.Frame();
             t.Send(B, AIController::MSG_CLEAR);
             t.Frame();
             t.Send(O, AIController::MSG_MANIPULATION_ENDED, new VarBool(true));
             t.Order(A, kFace, 5, 3);
             t.Frame();
             End(1);
             t.Frame();
             t.Frame();
         },
         {"start 1", "A: working 4", "frame 1 |", "A: working 4", "frame 1 | 2", "A: working 4", "frame 1 |",
          "exit 1", "A: working 4", "frame 1 | 3", "A: succeeded 4", "start 99", "frame 99 | 3", "O: working 4",
          "frame 99 | 3"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        AIJournal().clear();
        TestTask::Ends().clear();
        m_hAI->Destroy();
        m_hAI = HandleAs<AIController>(BaseController::Create(CLASS_AI_CONTROLLER));
        m_hAI->SetOwner(Handle<ControlledObject>(m_ahActor[C].Ptr()), 0);
        row.script(*this);
        EXPECT_EQ(AIJournal(), row.journal);
    }
}

// An order whose task cannot start is dropped; a task kind not in the program is no task; every
// order is taken.
TEST_F(AIQueue, OrdersThatMakeNoTaskAreTakenAndDropped)
{
    EXPECT_EQ(Send(A, kGoto, MakeArray({new VarInt(5), new VarInt(-1)})), nullptr);
    // A fight: its kind taken out of the program for the test.
    const AITask::Maker pfnFight = AITask::Registered(AITask::CLASS_AITASK_FIGHT);
    AITask::Register(AITask::CLASS_AITASK_FIGHT, nullptr);
    Order(A, 0xB0011, 5, 1);
    AITask::Register(AITask::CLASS_AITASK_FIGHT, pfnFight);
    EXPECT_EQ(m_hAI->m_pTaskList, nullptr);
    // 0xB0000 is not an order: it goes on to the actor.
    Var* result = nullptr;
    EXPECT_FALSE(m_hAI->MessageProc(VarMessage(Handle<ControlledObject>(), 0xB0000, nullptr, 0, 0.0f), result));
}

namespace
{
class AICommands : public AIWorld
{
public:
    // The command bits down.
    u32 Down() const { return m_hAI->m_Input.m_Down.m_dwFlags & ~INPUT_DEAD_STICK; }
    bool Dead() const { return m_hAI->m_Input.m_Down.TestFlags(INPUT_DEAD_STICK) != 0; }

    InstalledCommands m_commands;
};
}

// Presses, releases and stick pushes of group 0x11 on the virtual pad.
TEST_F(AICommands, ButtonsAndSticksDriveTheVirtualPad)
{
    const struct
    {
        u32 id;
        u32 down;          // the bits down after it (from none)
        f32 angle, magnitude; // the stick after it; magnitude 0: none pushed
    } rows[] = {
        {0x110006, 1u << 4, 0, 0},    {0x110007, 1u << 9, 0, 0},      {0x110019, 1u << 12, 0, 0},
        {0x11000C, 0, 0.0f, 0.6f},    {0x11000D, 0, 0.5f, 0.6f},      {0x11000E, 0, 0.8f, 0.4f},
        {0x11000F, 0, 0.2f, 0.4f},    {0x110011, 1u << 2, 0.0f, 0.6f},
    };
    for (const auto& row : rows)
    {
        m_hAI->m_Input.Initialise(0.0f);
        m_hAI->m_fStickHoldTime = 0.0f;
        TheScene().m_fTotalTime = 1.0f;
        Send(A, row.id);
        EXPECT_EQ(Down(), row.down) << std::hex << row.id;
        EXPECT_EQ(m_hAI->m_Input.m_fMagnitude, row.magnitude) << std::hex << row.id;
        EXPECT_EQ(m_hAI->m_Input.m_fAngle, row.angle) << std::hex << row.id;
        EXPECT_EQ(Dead(), row.magnitude == 0.0f) << std::hex << row.id;
    }
    // Releases.
    for (const u32 id : {0x110006u, 0x110007u, 0x110019u, 0x110011u})
        Send(A, id);
    for (const u32 id : {0x110008u, 0x110009u, 0x11001Au, 0x110012u})
        Send(A, id);
    EXPECT_EQ(Down(), 0u);
    // The stick given in the message.
    Send(A, 0x110005, MakeArray({new VarFloat(0.3f), new VarFloat(0.9f)}));
    EXPECT_EQ(m_hAI->m_Input.m_fAngle, 0.3f);
    EXPECT_EQ(m_hAI->m_Input.m_fMagnitude, 0.9f);
}

// A push holds the stick 0.3 s: the frames keep it while the hold lasts (including the one that
// runs it out) and then make it dead; a second push restarts the hold.
TEST_F(AICommands, AStickPushHoldsForThreeTenthsOfASecond)
{
    Send(A, 0x11000C);
    Step(0.1f, 0.1f);
    Step(0.2f, 0.1f);
    Send(A, 0x11000F);
    EXPECT_FLOAT_EQ(m_hAI->m_fStickHoldTime, 0.3f);
    for (int i = 0; i < 2; ++i)
    {
        Step(0.3f + 0.15f * f32(i), 0.15f);
        EXPECT_EQ(m_hAI->m_Input.m_fAngle, 0.2f) << i;
        EXPECT_FALSE(Dead()) << i;
    }
    EXPECT_EQ(m_hAI->m_fStickHoldTime, 0.0f);
    Step(0.6f, 0.15f);
    EXPECT_TRUE(Dead());
    EXPECT_EQ(m_hAI->m_Input.m_fMagnitude, 0.0f);
}

// A tap is down for the frame of its press and released by the first frame whose scene time has
// passed it: one press and one release, even with the AI switched off. A tap of a command already
// down presses it again and still releases it once.
TEST_F(AICommands, ATapIsReleasedByTheFirstFrameAfterIt)
{
    TheScene().m_fTotalTime = 1.0f;
    Send(A, 0x11000A);
    EXPECT_EQ(Down(), 1u << 4);
    Step(1.0f);
    EXPECT_EQ(Down(), 1u << 4) << "the scene time has not moved";
    Send(A, 0x110002); // switched off: taps are still released
    Step(1.1f);
    EXPECT_EQ(Down(), 0u);
    const History& h = m_hAI->m_Input.m_History;
    ASSERT_EQ(h.m_aHistory.Count(), 2);
    EXPECT_EQ(h.m_aHistory[0].m_Flags.m_dwFlags, History::EVENT_PRESSED);
    EXPECT_EQ(h.m_aHistory[1].m_Flags.m_dwFlags, History::EVENT_RELEASED);
    EXPECT_EQ(h.m_aHistory[1].m_fTime, 1.1f);
    EXPECT_EQ(h.m_fTime, 1.1f);
    // Taps of commands 1 and 2, command 3 with a push; command 2 already down.
    Send(A, 0x110019);
    Send(A, 0x11000B);
    Send(A, 0x110020);
    Send(A, 0x110010);
    EXPECT_EQ(Down(), (1u << 9) | (1u << 12) | (1u << 2));
    EXPECT_EQ(m_hAI->m_aTappedButtons.Count(), 3);
    Step(1.2f);
    EXPECT_EQ(Down(), 0u);
    EXPECT_EQ(m_hAI->m_aTappedButtons.Count(), 0);
}

// Switched off, the task stays current but does not run; switched on, it runs again. Queries
// answer the current task, MapRange, the radii and whether another lies outside a band.
TEST_F(AICommands, SwitchesAndQueries)
{
    TestKinds kinds;
    EXPECT_EQ(static_cast<VarInt&>(*Send(A, 0x110004)).m_nInt, 0);
    Send(A, kGoto, MakeArray({new VarInt(5), new VarInt(1)}));
    Step(0.1f);
    EXPECT_EQ(static_cast<VarInt&>(*Send(A, 0x110004)).m_nInt, 3);
    Send(A, 0x110002);
    AIJournal().clear();
    Step(0.2f);
    EXPECT_TRUE(AIJournal().empty()) << "no report while off";
    EXPECT_EQ(m_hAI->GetCurrentTaskID(), 3);
    Send(A, 0x110003);
    Step(0.3f);
    EXPECT_EQ(AIJournal(), std::vector<std::string>{"A: working 3"});
    VarPtr mapped = Send(A, 0x110016, MakeArray({new VarFloat(5.0f), new VarFloat(0.0f), new VarFloat(10.0f),
                                                 new VarFloat(100.0f), new VarFloat(200.0f)}));
    EXPECT_EQ(static_cast<VarFloat&>(*mapped).m_fFloat, 150.0f);
    // No AI section: the fallbacks.
    EXPECT_EQ(static_cast<VarFloat&>(*Send(A, 0x11001E)).m_fFloat, 100.0f);
    EXPECT_EQ(static_cast<VarFloat&>(*Send(A, 0x11001F)).m_fFloat, 200.0f);
    // B stands 200 from the companion, centre to centre (anchors at their bases, also 200 apart).
    const struct
    {
        u32 id;
        f32 distance, tolerance;
        bool outside;
    } bands[] = {
        {0x11001B, 200.0f, 0.0f, false}, {0x11001B, 150.0f, 10.0f, true}, {0x11001C, 195.0f, 5.0f, false},
        {0x11001D, 0.0f, 0.0f, false},   {0x11001D, 10.0f, 5.0f, true},
    };
    for (const auto& band : bands)
    {
        auto* guid = new VarGUID;
        guid->m_GUID = m_ahActor[B]->m_GUID;
        VarPtr answer = Send(A, band.id, MakeArray({guid, new VarFloat(band.distance), new VarFloat(band.tolerance)}));
        EXPECT_EQ(static_cast<VarBool&>(*answer).IsTrue(), band.outside) << std::hex << band.id << " " << band.distance;
    }
}

// The brain commands need a brain generator, and the controller has none: reported, the resource
// kept.
TEST_F(AICommands, BrainCommandsWithoutABrainGeneratorAreReported)
{
    DialogRecorder dialogs;
    Send(A, 0x110013);
    EXPECT_TRUE(dialogs.Saw("m_pTaskGen && m_pTaskGen->GetClassID() == AITaskGen::CLASS_AITASKGEN_BRAIN"));
    EXPECT_EQ(m_hAI->m_pTaskGen, nullptr);
}

// Group messages: joining a leader's group, leaving it, and leaving follow mode.
TEST_F(AICommands, GroupMessagesJoinAndLeave)
{
    Handle<BaseController> leader = BaseController::Create(CLASS_GROUP_LEADER_CONTROLLER);
    leader->SetOwner(Handle<ControlledObject>(m_ahActor[A].Ptr()), BaseController::kDefaultPriority);
    auto* pLeader = new VarHandle;
    pLeader->m_hBT = m_ahActor[A];
    Send(A, AIController::MSG_JOIN_GROUP, pLeader);
    const auto hMember = HandleAs<GroupMemberController>(Companion().GetController(CLASS_GROUP_MEMBER_CONTROLLER));
    ASSERT_TRUE(hMember.IsValid());
    EXPECT_EQ(hMember->GetLeader(), Handle<ControlledObject>(m_ahActor[A].Ptr()));
    hMember->SetFollowLeader(true);
    Send(A, AIController::MSG_STOP_FOLLOWING);
    EXPECT_EQ(hMember->m_bFollowingLeader, 0);
    Send(A, AIController::MSG_LEAVE_GROUP);
    EXPECT_TRUE(Companion().GetController(CLASS_GROUP_MEMBER_CONTROLLER).IsNull());
}

// Given back to the game, an actor gets an AI controller at priority 0 and steers by its pad.
TEST_F(AICommands, AnActorLeftToTheGameSteersByAnAIController)
{
    m_hAI->Destroy();
    Actor& actor = *m_ahActor[B];
    actor.SetPlayerController(false);
    const auto hAI = HandleAs<AIController>(actor.GetController(CLASS_AI_CONTROLLER));
    ASSERT_TRUE(hAI.IsValid());
    EXPECT_EQ(hAI->m_Priority, 0u);
    EXPECT_EQ(actor.GetInput(), &hAI->m_Input);
    actor.SetPlayerController(false);
    EXPECT_EQ(actor.GetController(CLASS_AI_CONTROLLER), Handle<BaseController>(hAI));
    EXPECT_EQ(hAI->GetNext().IsValid() && hAI->GetNext()->IsA(CLASSOF(AIController)), false);
}
