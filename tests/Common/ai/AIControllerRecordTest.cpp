// The AI controller's stored record at the level versions its form changes at, and the refusal
// of a task, action or generator this build cannot make.
#include "Common/ai/AIBasicController.h"
#include "Common/ai/AIProtectController.h"
#include "Common/base/ArchiveVersions.h"
#include "Common/base/Guid.h"
#include "Common/base/HandleFixup.h"
#include "tests/Common/ai/AITestSupport.h"

using namespace aitest;

namespace
{
constexpr u32 kMagic = ArchiveMagic("GCXR");

// A generator and an action of the test.
class TestGen : public AITaskGen
{
public:
    int GetClassID() const override { return CLASS_AITASKGEN_BRAIN; }
    void Serialize(Archive& ar) override
    {
        AITaskGen::Serialize(ar);
        ar.Serialize(m_dwValue);
    }
    void SetBrain(const ResourceHandle&) override { ++m_nBrainsSet; }
    void Reset() override {}
    void Animate(float) override {}
    u32 m_dwValue = 0;
    int m_nBrainsSet = 0;
};

class TestAction : public AIAction
{
public:
    int GetClassID() const override { return CLASS_AIACTION_FACE; }
    u8 EvaluateStatus() override { return m_aiActionStatus; }
    void Animate(float, InputState&) override {}
};

AITaskGen* MakeGen()
{
    return new TestGen;
}
AIAction* MakeAction()
{
    return new TestAction;
}

class AIRecord : public AIWorld
{
protected:
    void SetUp() override
    {
        AIWorld::SetUp();
        m_pfnPreviousGen = AITaskGen::Registered(AITaskGen::CLASS_AITASKGEN_BRAIN);
        m_pfnPreviousAction = AIAction::Registered(AIAction::CLASS_AIACTION_FACE);
        AITaskGen::Register(AITaskGen::CLASS_AITASKGEN_BRAIN, &MakeGen);
        AIAction::Register(AIAction::CLASS_AIACTION_FACE, &MakeAction);
    }
    void TearDown() override
    {
        // The program's own kinds come back.
        AITaskGen::Register(AITaskGen::CLASS_AITASKGEN_BRAIN, m_pfnPreviousGen);
        AIAction::Register(AIAction::CLASS_AIACTION_FACE, m_pfnPreviousAction);
        AIWorld::TearDown();
    }

    // The companion's controller with every stored field away from its start; its task is the
    // reader's actor's, and it is locked to actor O.
    void Fill(AIController& ai)
    {
        ai.m_bActive = 0;
        ai.m_bTaskGenActive = 0;
        ai.m_bManipulated = 1;
        ai.m_fStickHoldTime = 0.2f;
        ai.m_LockInfo.m_bLocked = 1;
        ai.m_LockInfo.m_hObject = Handle<Entity>(m_ahActor[O].Ptr());
        *ai.m_aTappedButtons.Append() = AITappedButton{9, 4.5f};
        AITaskBrainRes* pBrain = ai.m_aTaskBrainRes.Append();
        pBrain->m_iTaskClassID = 7;
        auto* pGen = new TestGen;
        pGen->m_dwValue = 0xC0DE;
        ai.m_pTaskGen = pGen;
        auto* pTask = new TestTask(AITask::CLASS_AITASK_FACE);
        pTask->m_iTag = 42;
        pTask->m_iPriority = 6;
        pTask->m_fRunTime = 1.25f;
        pTask->m_pAction = new TestAction;
        pTask->m_hOwner = Handle<Actor>(m_ahActor[A].Ptr());
        ai.m_pTask = pTask;
        ai.m_Senses.m_fTimeSinceScan = 0.25f;
    }
    Bytes Write(AIController& ai, u16 version)
    {
        const u16 versions[] = {version, 0};
        return WriteArchive(Archive::GameFormat, kMagic, versions, [&](Archive& ar) {
            ai.Serialize(ar);
            u32 tail = kNextTag;
            ar.Serialize(tail);
        });
    }
    // Reads the record into a new controller of actor A as a level does: the world's actors are
    // objects of the file, and the fixup comes once the archive has closed and bound the handles.
    // False when the archive failed (m_sRefusal then says why) or the record was not read exactly.
    bool Read(const Bytes& bytes, u16 version, Handle<AIController>& read)
    {
        read = HandleAs<AIController>(BaseController::Create(CLASS_AI_CONTROLLER));
        read->SetOwner(Handle<ControlledObject>(m_ahActor[A].Ptr()), 0);
        const u16 versions[] = {version, 0};
        MemoryReader reader(bytes);
        if (!reader.Open(Archive::GameFormat, kMagic, versions))
            return false;
        for (const Handle<Fighter>& actor : m_ahActor)
            reader->GetHandleFixup()->RegisterObject(CLASS_ACTOR, actor->m_GUID, actor.Ptr());
        u32 tail = 0;
        read->Serialize(*reader);
        reader->Serialize(tail);
        if (reader->Close())
            read->Fixup(*reader);
        m_sRefusal = reader->FailureReason() ? reader->FailureReason() : "";
        return !reader->IsFailed() && tail == kNextTag;
    }

    TestKinds m_kinds;
    std::string m_sRefusal;
    AITaskGen::Maker m_pfnPreviousGen = nullptr;
    AIAction::Maker m_pfnPreviousAction = nullptr;
};
}

// Each version stores what it stores; the rest of a read controller keeps its start values.
TEST_F(AIRecord, EachVersionReadsBackWhatItStores)
{
    for (const u16 v : {u16(139), u16(140), u16(143), u16(146), u16(147), u16(169)})
    {
        SCOPED_TRACE(v);
        Handle<AIController> written = HandleAs<AIController>(BaseController::Create(CLASS_AI_CONTROLLER));
        Fill(*written);
        Handle<AIController> read;
        ASSERT_TRUE(Read(Write(*written, v), v, read));
        EXPECT_EQ(read->m_bActive, v >= 140 ? 0 : 1);
        EXPECT_EQ(read->m_Senses.m_fTimeSinceScan, v >= 140 ? 0.25f : 1.0f);
        ASSERT_EQ(read->m_pTaskGen != nullptr, v >= 140);
        if (v >= 140)
        {
            EXPECT_EQ(static_cast<TestGen*>(read->m_pTaskGen)->m_dwValue, 0xC0DEu);
            // From 147 the fixup gives the generator its brain again.
            EXPECT_EQ(static_cast<TestGen*>(read->m_pTaskGen)->m_nBrainsSet, v >= 147 ? 1 : 0);
            ASSERT_EQ(read->m_aTaskBrainRes.Count(), 1);
            EXPECT_EQ(read->m_aTaskBrainRes[0].m_iTaskClassID, 7);
        }
        else
        {
            // The senses are bound to the controller and the owner at fixup instead.
            EXPECT_EQ(read->m_Senses.m_hController, read);
        }
        EXPECT_EQ(read->m_aTappedButtons.Count(), v >= 143 ? 1 : 0);
        ASSERT_EQ(read->m_pTask != nullptr, v >= 143);
        if (v >= 143)
        {
            const auto& task = static_cast<const TestTask&>(*read->m_pTask);
            EXPECT_EQ(task.m_iTag, 42);
            EXPECT_EQ(task.m_iPriority, 6);
            EXPECT_EQ(task.m_fRunTime, 1.25f);
            ASSERT_NE(task.m_pAction, nullptr);
            EXPECT_EQ(task.m_pAction->GetClassID(), AIAction::CLASS_AIACTION_FACE);
            EXPECT_EQ(read->m_aTappedButtons[0].m_fPressTime, 4.5f);
        }
        EXPECT_EQ(read->m_bManipulated, v >= 146 ? 1 : 0);
        EXPECT_EQ(read->m_fStickHoldTime, v >= 146 ? 0.2f : 0.0f);
        EXPECT_EQ(read->m_LockInfo.m_bLocked, v >= 146 ? 1 : 0);
        EXPECT_EQ(read->m_bTaskGenActive, v >= 169 ? 0 : 1);
        written->Destroy();
        read->Destroy();
    }
}

// A part of the record whose handles name no object where a step needs one (only damage leaves
// one so) refuses the record, naming the controller's actor and the part: the senses without an
// owner (neither stored nor found through their controller), the task without its owner, the lock
// without its object.
TEST_F(AIRecord, APartWhoseHandlesNameNoObjectRefusesTheRecord)
{
    const struct
    {
        const char* part;
        std::function<void(AIController&)> damage;
    } rows[] = {
        {"its senses' owner", [&](AIController& ai) { ai.m_Senses.m_hController = m_hAI; }},
        {"its task's owner", [](AIController& ai) { ai.m_pTask->m_hOwner = Handle<Actor>(); }},
        {"the object it is locked to", [](AIController& ai) { ai.m_LockInfo.m_hObject = Handle<Entity>(); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.part);
        Handle<AIController> written = HandleAs<AIController>(BaseController::Create(CLASS_AI_CONTROLLER));
        Fill(*written);
        row.damage(*written);
        Handle<AIController> read;
        EXPECT_FALSE(Read(Write(*written, 169), 169, read));
        EXPECT_EQ(m_sRefusal, "the AI controller of Actor " + GuidText(m_ahActor[A]->m_GUID) + " names no object for " +
                                  row.part);
        written->Destroy();
        read->Destroy();
    }
}

// A stored task, action or generator of a kind this build cannot make fails the load, naming the
// class: its record has no length, so nothing after it could be read.
TEST_F(AIRecord, AKindThatCannotBeMadeFailsTheLoadNamingIt)
{
    const struct
    {
        const char* what;
        std::function<void()> unregister;
        const char* report;
    } rows[] = {
        {"task", [] { AITask::Register(AITask::CLASS_AITASK_FACE, nullptr); },
         "AIController::Serialize: unknown task class 2"},
        {"action", [] { AIAction::Register(AIAction::CLASS_AIACTION_FACE, nullptr); },
         "AITask::Serialize: unknown AI action class 3"},
        {"generator", [] { AITaskGen::Register(AITaskGen::CLASS_AITASKGEN_BRAIN, nullptr); },
         "AIController::Serialize: unknown task generator class 1"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        Handle<AIController> written = HandleAs<AIController>(BaseController::Create(CLASS_AI_CONTROLLER));
        Fill(*written);
        const Bytes bytes = Write(*written, 169);
        row.unregister();
        DialogRecorder dialogs;
        Handle<AIController> read;
        EXPECT_FALSE(Read(bytes, 169, read));
        EXPECT_TRUE(dialogs.Saw(row.report));
        written->Destroy();
        read->Destroy();
        AITask::Register(AITask::CLASS_AITASK_FACE, &MakeTestTask<2>);
        AIAction::Register(AIAction::CLASS_AIACTION_FACE, &MakeAction);
        AITaskGen::Register(AITaskGen::CLASS_AITASKGEN_BRAIN, &MakeGen);
    }
}

// A task stored with no action (0) or with the move base (2, never made as an action of its own)
// loads without an action: no action record follows, and the kind's own fields come next.
TEST_F(AIRecord, ATaskStoredWithTheMoveBaseLoadsWithoutAnAction)
{
    for (const u32 dwAction : {u32(AIAction::CLASS_AIACTION), u32(AIAction::CLASS_AIACTION_MOVE)})
    {
        SCOPED_TRACE(dwAction);
        const u16 versions[] = {169, 0};
        const Bytes bytes = WriteArchive(Archive::GameFormat, kMagic, versions, [&](Archive& ar) {
            Handle<Actor> hOwner(m_ahActor[0].Ptr());
            Handle<ControlledObject> hOrigin(m_ahActor[1].Ptr());
            u8 status = AITASK_STATUS_SUCCEDED;
            s32 priority = 6;
            f32 runTime = 1.25f;
            u32 action = dwAction;
            s32 tag = 42;
            u32 tail = kNextTag;
            hOwner.Serialize(ar);
            ar.Serialize(status);
            hOrigin.Serialize(ar);
            ar.Serialize(priority);
            ar.Serialize(runTime);
            ar.Serialize(action);
            ar.Serialize(tag);
            ar.Serialize(tail);
        });
        TestTask task(AITask::CLASS_AITASK_FACE);
        task.m_pAction = new TestAction;
        u32 tail = 0;
        DialogRecorder dialogs;
        EXPECT_TRUE(ReadArchive(
            bytes, kMagic, versions,
            [&](Archive& ar) {
                task.Serialize(ar);
                ar.Serialize(tail);
            },
            Archive::GameFormat));
        EXPECT_TRUE(dialogs.Quiet());
        EXPECT_EQ(tail, kNextTag);
        EXPECT_EQ(task.m_pAction, nullptr);
        EXPECT_EQ(task.m_aiStatus, AITASK_STATUS_SUCCEDED);
        EXPECT_EQ(task.m_iPriority, 6);
        EXPECT_EQ(task.m_fRunTime, 1.25f);
        EXPECT_EQ(task.m_iTag, 42);
    }
}

// The protect controller's record is the base controller's; the basic character controller adds
// its three numbers.
TEST_F(AIRecord, TheProtectAndBasicControllersStoreTheirRecords)
{
    Handle<BaseController> protect = BaseController::Create(CLASS_AI_PROTECT_CONTROLLER);
    Handle<BaseController> base = BaseController::Create(CLASS_AI_PROTECT_CONTROLLER);
    protect->m_Priority = base->m_Priority = 77;
    protect->m_GUID = base->m_GUID;
    const u16 versions[] = {169, 0};
    const auto write = [&](BaseController& c) {
        return WriteArchive(Archive::GameFormat, kMagic, versions, [&](Archive& ar) { c.BaseController::Serialize(ar); });
    };
    EXPECT_EQ(WriteArchive(Archive::GameFormat, kMagic, versions, [&](Archive& ar) { protect->Serialize(ar); }),
              write(*base));
    auto basic = HandleAs<BasicCharacterController>(BaseController::Create(CLASS_BASIC_CHARACTER_CONTROLLER));
    basic->m_fSpeed = 740.0f;
    basic->m_fStickMagnitude = 0.3f;
    const Bytes bytes = WriteArchive(Archive::GameFormat, kMagic, versions, [&](Archive& ar) { basic->Serialize(ar); });
    EXPECT_EQ(bytes.size(), write(*basic).size() + 12);
    auto again = HandleAs<BasicCharacterController>(BaseController::Create(CLASS_BASIC_CHARACTER_CONTROLLER));
    EXPECT_TRUE(ReadArchive(bytes, kMagic, versions, [&](Archive& ar) { again->Serialize(ar); }, Archive::GameFormat));
    EXPECT_EQ(again->m_fSpeed, 740.0f);
    EXPECT_EQ(again->m_fStickMagnitude, 0.3f);
}
